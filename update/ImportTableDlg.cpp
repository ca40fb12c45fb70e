/*
 * Lets the operator pick the tables to import and hands back their ids. Each list line carries its
 * table id as item data, so the other methods go by that id and never by the text or position of a
 * line. Opening the dialog fills the list and applies the same selection as the Select All button.
 * OK turns the selected lines into m_chosen, asking about each system table on the way.
 */
#include "update/ImportTableDlg.h"

#include <string>

#include "common/core/Station.h"
#include "common/records/TableCatalog.h"
#include "platform/win/Controls.h"
#include "update/TableFiles.h"

namespace win = platform::win;

namespace {
constexpr int kMsgImportSystemTable = 7302;
constexpr int kHelpImportSystemTable = 7303;
constexpr int kWidth = 420, kHeight = 360;

// Falls back to the table's name when it has no title, since a std::string must not be built from
// a null pointer.
std::string Title(int id) {
  const char* title = GetTableTitle(id);
  return title ? title : GetTableName(id);
}
}  // namespace

CImportTableDlg::CImportTableDlg() {
  win::MessageMap<CImportTableDlg>(this)
      .command(kSelectAllId, &CImportTableDlg::OnSelectAll)
      .command(kClearAllId, &CImportTableDlg::OnClearAll);
}

// Cancel does not pass through onOK, so m_chosen then still holds what it held before; read it
// only after true.
bool CImportTableDlg::Run(win::Window* owner) {
  return doModal(owner, "Import Table Selection", win::Rect{0, 0, kWidth, kHeight}) == win::IDOK;
}

void CImportTableDlg::buildControls() {
  makeChild<win::Static>()->create(this, -1, {10, 8, kWidth - 110, 50}, win::WS_VISIBLE,
                                   "For an update from a previous version of Halvik or a full restore of all data "
                                   "from a backup accept the default selections by clicking \"OK\".");
  makeChild<win::ListBox>()->create(this, kListId, {10, 56, kWidth - 110, kHeight - 40},
                                    win::WS_VISIBLE | win::WS_TABSTOP | win::WS_VSCROLL | win::WS_BORDER |
                                        win::LBS_EXTENDEDSEL | win::LBS_NOTIFY);
  makeChild<win::Static>()->create(this, -1, {10, kHeight - 34, kWidth - 110, kHeight - 14}, win::WS_VISIBLE,
                                   "* System tables should not normally be imported");
  // The left edge of the button column: 420 - 95 = 325, so the buttons reach from 325 to 410,
  // beside a list that ends at 310.
  const int x = kWidth - 95;
  makeChild<win::Button>()->create(this, win::IDOK, {x, 10, x + 85, 32}, win::WS_VISIBLE | win::WS_TABSTOP | win::BS_DEFPUSHBUTTON, "OK");
  makeChild<win::Button>()->create(this, win::IDCANCEL, {x, 38, x + 85, 60}, win::WS_VISIBLE | win::WS_TABSTOP, "Cancel");
  makeChild<win::Button>()->create(this, kSelectAllId, {x, 80, x + 85, 102}, win::WS_VISIBLE | win::WS_TABSTOP, "Select All");
  makeChild<win::Button>()->create(this, kClearAllId, {x, 108, x + 85, 130}, win::WS_VISIBLE | win::WS_TABSTOP, "Clear All");
}

bool CImportTableDlg::onInitDialog() {
  auto* list = dynamic_cast<win::ListBox*>(item(kListId));
  for (int id : TableFileOrder()) {
    // The star is for the reader only. The id is stored at the index addString returned, which
    // ties it to the right line.
    const int at = list->addString(IsSystemTable(id) ? "* " + Title(id) : Title(id));
    list->setItemData(at, static_cast<std::uintptr_t>(id));
  }
  win::Message m;
  // The handler does not look at its message, so an empty one will do.
  OnSelectAll(m);
  return true;
}

// System tables are actively deselected, so pressing the button also undoes a system table picked
// by hand.
win::LResult CImportTableDlg::OnSelectAll(win::Message&) {
  auto* list = dynamic_cast<win::ListBox*>(item(kListId));
  // From the bottom up, so that the caret ends on the first line.
  for (int i = list->count() - 1; i >= 0; --i) list->setSel(i, !IsSystemTable(static_cast<int>(list->itemData(i))));
  return 0;
}

win::LResult CImportTableDlg::OnClearAll(win::Message&) {
  // For a multiple-selection list box, index -1 addresses all lines at once.
  dynamic_cast<win::ListBox*>(item(kListId))->setSel(-1, false);
  return 0;
}

void CImportTableDlg::onOK() {
  auto* list = dynamic_cast<win::ListBox*>(item(kListId));
  // Emptied first, so a second run of the same dialog does not add to the earlier choice.
  m_chosen.clear();
  for (int i : list->selItems()) {
    const int id = static_cast<int>(list->itemData(i));
    // Any answer but Yes leaves out this one table; the loop goes on, and the dialog still ends
    // with OK, even if nothing was chosen.
    if (IsSystemTable(id) &&
        StationLangMessageOver(this, kMsgImportSystemTable, kHelpImportSystemTable, msgbox::YesNo | msgbox::IconQuestion,
                               {Title(id)}) != msgbox::IdYes)
      continue;
    m_chosen.push_back(id);
  }
  endDialog(win::IDOK);
}
