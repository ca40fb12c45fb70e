/*
 * Offers the tables whose field definitions can be edited and keeps the number of the one picked.
 * Entries gathers the table numbers, onInitDialog turns each into a list line carrying its number
 * as item data, and OnSelChange reads that number back, so neither list position nor caption
 * decides what Table returns. OK is disabled until a line is selected, and a double click takes
 * the same path as OK.
 */
#include "formatter/tables/SelectTblDlg.h"

#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "formatter/DialogStyles.h"
#include "platform/sys/Format.h"
#include "platform/win/Controls.h"
#include "platform/win/DialogUnits.h"

namespace win = platform::win;

namespace {

constexpr int kTranTables = 30;
constexpr int kDataTables = 16;
constexpr const char* kTranCaption = "Transaction tables";

win::ListBox& List(const win::Dialog& d) { return dynamic_cast<win::ListBox&>(*d.item(CSelectTblDlg::IdList)); }

}  // namespace

std::vector<int> CSelectTblDlg::Entries() {
  std::vector<int> tables{kTranTables};
  for (int n = 0; n < kDataTables; ++n) tables.push_back(n);
  // After the data and transaction groups, the other tables in catalog
  // order; a table whose records are built from another's definitions
  // (ticket, ASCII, trailer and report copies) is edited there.
  const catalog::TableInfo* rows = catalog::Rows();
  for (int i = 0; i < catalog::RowCount(); ++i) {
    const int id = rows[i].id;
    // Numbers 0-15 are already in the list and 30-33 are covered by the single entry 30: 31 is
    // skipped here, while 34 goes on to the next test.
    if (id < kDataTables || (id >= 30 && id <= 33)) continue;
    if (CTblData::DefinitionTableId(id) != id) continue;
    tables.push_back(id);
  }
  return tables;
}

CSelectTblDlg::CSelectTblDlg() {
  win::MessageMap<CSelectTblDlg>(this)
      .control(win::LBN_SELCHANGE, IdList, &CSelectTblDlg::OnSelChange)
      .control(win::LBN_DBLCLK, IdList, &CSelectTblDlg::onOK);
}

// destroy runs here, while the object is still a CSelectTblDlg, so calls made during it still
// reach this class's overrides.
CSelectTblDlg::~CSelectTblDlg() { destroy(); }

int CSelectTblDlg::Run(win::Window* owner) {
  return doModal(owner, "Select Table to Customize", win::Rect{0, 0, 100, 100});
}

void CSelectTblDlg::buildControls() {
  using namespace dlgstyle;
  win::DialogLayout l(*this);
  l.add<win::ListBox>(IdList, {7, 7, 180, 150}, ListStyle);
  l.add<win::Static>(Static, {187, 7, 230, 15}, Child, "ID:");
  l.add<win::Edit>(IdId, {187, 16, 240, 28}, Child | win::WS_BORDER | win::ES_READONLY);
  l.add<win::Button>(win::IDOK, {187, 110, 240, 124}, DefaultStyle, "OK");
  l.add<win::Button>(win::IDCANCEL, {187, 130, 240, 144}, Tab, "CANCEL");
  l.sizeWindow({247, 157});
}

bool CSelectTblDlg::onInitDialog() {
  win::ListBox& list = List(*this);
  for (int table : Entries()) {
    const char* title = GetTableTitle(table);
    // Entry 30 gets the group caption instead of its own title; a table without a title is listed
    // by its name.
    const int at = list.addString(table == kTranTables ? kTranCaption : title ? title : GetTableName(table));
    list.setItemData(at, static_cast<std::uintptr_t>(table));
  }
  // Nothing is chosen yet, so there is nothing to take.
  item(win::IDOK)->enable(false);
  return true;
}

void CSelectTblDlg::OnSelChange() {
  const int sel = List(*this).curSel();
  item(win::IDOK)->enable(sel >= 0);
  if (sel < 0) return;
  m_nTable = static_cast<int>(List(*this).itemData(sel));
  setItemText(IdId, platform::sys::formatText("%d", m_nTable));
}

void CSelectTblDlg::onOK() {
  // A double click gets here without the OK button, so its disabled state is no guard; with -1 the
  // dialog stays open.
  if (m_nTable < 0) return;
  endDialog(win::IDOK);
}
