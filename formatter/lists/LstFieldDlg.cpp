/*
 * Edits one list column through a modal dialog whose pick lists follow the box last entered.
 * Entering a box sets the mode, the mode chooses the tables offered, and inserting puts the picked
 * name into that mode's box. The kept texts of the three boxes are refreshed when the focus leaves
 * them, and the pick lists are preselected from these. The caller's item changes only at the end
 * of a successful OK.
 */
#include "formatter/lists/LstFieldDlg.h"

#include "common/core/Station.h"
#include "common/station/StationServices.h"
#include "common/station/SysSettings.h"
#include "formatter/DialogStyles.h"
#include "formatter/display/PickLists.h"
#include "formatter/lists/LstFmtWnd.h"
#include "formatter/lists/RowDialogs.h"
#include "platform/sys/Format.h"
#include "platform/win/Controls.h"
#include "platform/win/DialogUnits.h"

namespace win = platform::win;
using namespace dlgstyle;

namespace {
// "[%s] takes a number from 0 to 255, not [%s]."
constexpr int kMsgByteRange = 11320;
}  // namespace

CLstFieldDlg::CLstFieldDlg(CLstItem& item, int table) : m_item(item), m_nTable(table) {
  win::MessageMap<CLstFieldDlg>(this)
      .control(win::LBN_SELCHANGE, IdTables, &CLstFieldDlg::OnTableChange)
      .control(win::LBN_SELCHANGE, IdFields, &CLstFieldDlg::OnFieldChange)
      .control(win::LBN_DBLCLK, IdFields, &CLstFieldDlg::InsertInExpression)
      .control(win::BN_CLICKED, IdInsert, &CLstFieldDlg::InsertInExpression)
      .control(win::BN_CLICKED, IdNewString, &CLstFieldDlg::NewString)
      .control(win::EN_SETFOCUS, IdCond, &CLstFieldDlg::OnCondFocus)
      .control(win::EN_SETFOCUS, IdField, &CLstFieldDlg::OnFieldFocus)
      .control(win::EN_SETFOCUS, IdString, &CLstFieldDlg::OnStringFocus)
      .control(win::EN_KILLFOCUS, IdCond, &CLstFieldDlg::OnCondLeft)
      .control(win::EN_KILLFOCUS, IdField, &CLstFieldDlg::OnFieldLeft)
      .control(win::EN_KILLFOCUS, IdString, &CLstFieldDlg::OnStringLeft);
}

// Destroys the window before the pick lists and kept texts that its handlers use.
CLstFieldDlg::~CLstFieldDlg() { destroy(); }

// The size given here is provisional; buildControls sets the real one through sizeWindow once the
// controls are laid out.
int CLstFieldDlg::Run(win::Window* owner) {
  return doModal(owner, "Edit Maintenance List Field", win::Rect{0, 0, 100, 100});
}

void CLstFieldDlg::buildControls() {
  win::DialogLayout l(*this);
  rowdlg::AddPickControls(l);
  l.add<win::Static>(Static, {7, 116, 260, 124}, Child, "Condition Expression: (Blank Always output)");
  l.add<win::Edit>(IdCond, {7, 125, 380, 137}, EditStyle);
  l.add<win::Static>(Static, {7, 143, 80, 151}, Child, "Field Name");
  l.add<win::Edit>(IdField, {82, 141, 200, 153}, EditStyle);
  l.add<win::Static>(Static, {7, 159, 80, 167}, Child, "String");
  l.add<win::Edit>(IdString, {82, 157, 130, 169}, EditStyle);
  l.add<win::Edit>(IdStringText, {135, 157, 320, 169}, EditStyle);
  l.add<win::Button>(IdNewString, {325, 156, 380, 170}, Tab, "New String");
  l.add<win::Static>(Static, {7, 175, 80, 183}, Child, "Length");
  l.add<win::Edit>(IdLength, {82, 173, 120, 185}, EditStyle);
  l.add<win::Static>(Static, {130, 175, 160, 183}, Child, "Flags:");
  l.add<win::Edit>(IdFlags, {162, 173, 200, 185}, EditStyle);
  l.add<win::Button>(win::IDOK, {270, 192, 320, 206}, DefaultStyle, "OK");
  l.add<win::Button>(win::IDCANCEL, {330, 192, 380, 206}, Tab, "CANCEL");
  l.sizeWindow({387, 213});
}

bool CLstFieldDlg::onInitDialog() {
  m_pPicks = std::make_unique<CPickLists>(*this);
  m_pPicks->SetSources(SysSettings().pRecord.get(), StationGlobals().pDatabase);
  dynamic_cast<win::Edit&>(*item(IdCond)).setLimitText(80);
  dynamic_cast<win::Edit&>(*item(IdString)).setLimitText(200);
  // The kept texts must be set before FillTableList runs, because it reads them, not the boxes, to
  // choose the table and field.
  m_strCond = m_item.cond;
  m_strField = m_item.fld;
  m_strNumber = std::to_string(m_item.str);
  setItemText(IdId, std::to_string(m_item.cnt));
  setItemText(IdCond, m_item.cond);
  setItemText(IdField, m_item.fld);
  setItemText(IdString, m_strNumber);
  ShowStringText();
  setItemText(IdLength, std::to_string(m_item.len));
  setItemText(IdFlags, std::to_string(m_item.flg));
  m_mode = Mode::Field;
  FillTableList();
  auto& field = dynamic_cast<win::Edit&>(*item(IdField));
  field.setFocus();
  field.setSel(0, -1);
  // False tells the dialog manager that the focus has been set here, so it does not move it to the
  // first control.
  return false;
}

void CLstFieldDlg::ShowStringText() {
  setItemText(IdStringText, pickstr::StringText(StationGlobals().pDatabase, std::atoi(m_strNumber.c_str())));
}

// Coming back to the same box, for instance from the pick lists, keeps the table and field chosen
// there. Empty lists are filled again even in the same mode.
void CLstFieldDlg::SetMode(Mode mode) {
  if (m_mode == mode && !m_pPicks->Tables().empty()) return;
  m_mode = mode;
  FillTableList();
}

void CLstFieldDlg::FillTableList() {
  std::vector<PickTable> entries;
  int select = -1;
  std::string field;
  if (m_mode == Mode::Condition) {
    entries = {CPickLists::ConfigurationEntry(), CPickLists::OperatorProfileEntry(),
               CPickLists::MathOperatorsEntry()};
    // The order of the keys must match the order of the entries above; a key that is none of the
    // three leaves no table selected.
    const std::string key = rowdlg::TableKey(m_strCond, "CFG");
    select = key == "CFG" ? 0 : key == "OPPROF" ? 1 : key == "*" ? 2 : -1;
    field = rowdlg::FieldPart(m_strCond);
  } else if (m_mode == Mode::Field) {
    // The list's own table only; its fields go in by their names.
    if (auto table = m_pPicks->RecordTableEntry(m_nTable, true)) {
      entries.push_back(*table);
      select = 0;
    }
    field = m_strField;
  } else {
    entries = {CPickLists::PromptsEntry(), CPickLists::TranTypesEntry(), CPickLists::StringsEntry()};
    const int n = std::atoi(m_strNumber.c_str());
    // The number's range chooses the table: 5 selects the prompts, 90 the transaction types and
    // 120 the strings. Numbers from 16 to 88 and negative ones select none.
    select = n >= 0 && n < 16 ? 0 : n > 88 && n < 99 ? 1 : n > 98 ? 2 : -1;
    field = m_strNumber;
  }
  m_pPicks->SetTables(std::move(entries), select, field);
}

void CLstFieldDlg::OnTableChange() { m_pPicks->FillFieldList(); }
void CLstFieldDlg::OnFieldChange() { m_pPicks->ShowFieldName(); }
// Moving to a list or the Insert button also leaves the box, but the mode stays, so an insertion
// still goes to the box the user came from.
void CLstFieldDlg::OnCondLeft() { m_strCond = itemText(IdCond); }
void CLstFieldDlg::OnFieldLeft() { m_strField = itemText(IdField); }

// Windows reports the lost focus before the new one, so when the user moves on to the condition or
// field box, that box's own handler sets the mode afterwards.
void CLstFieldDlg::OnStringLeft() {
  m_mode = Mode::String;
  m_strNumber = itemText(IdString);
  ShowStringText();
  m_pPicks->FillFieldList(m_strNumber);
}

void CLstFieldDlg::InsertInExpression() {
  const std::string text = m_pPicks->FieldNameText();
  if (m_mode == Mode::Condition) {
    rowdlg::InsertInto(*this, IdCond, text, false);
  } else if (m_mode == Mode::Field) {
    rowdlg::InsertInto(*this, IdField, text, true);
  } else {
    rowdlg::InsertInto(*this, IdString, text, true);
    // ShowStringText looks up the text by the kept number, not by the box, so the number has to be
    // updated first.
    m_strNumber = text;
    ShowStringText();
  }
}

// Only the number is filled in here; the text the user types next is stored by onOK under that
// number.
void CLstFieldDlg::NewString() {
  setItemText(IdString, std::to_string(pickstr::NewStringNumber(StationGlobals().pDatabase)));
  m_strNumber = itemText(IdString);
  setItemText(IdStringText, "");
  item(IdStringText)->setFocus();
}

// Everything that can fail comes first: the two byte ranges, then the string's text. Until all of
// it has succeeded, the item keeps its old values and the dialog stays open.
void CLstFieldDlg::onOK() {
  int len = 0, flg = 0;
  // Stops at the first bad value: a Length of 300 is named in the message with its label, and the
  // focus goes to its box.
  for (auto [id, value, label] : {std::tuple{IdLength, &len, "Length"}, std::tuple{IdFlags, &flg, "Flags"}}) {
    if (!rowdlg::ByteIn(*this, id, *value)) {
      StationLangMessageOver(this, kMsgByteRange, -1, msgbox::Ok | msgbox::IconExclamation,
                             {platform::sys::FormatArg(std::string(label)), platform::sys::FormatArg(itemText(id))});
      item(id)->setFocus();
      return;
    }
  }
  const int number = rowdlg::NumberIn(*this, IdString);
  // The heading text is stored on OK, apart from the list row, which is written later by the list
  // editor's own save.
  const pickstr::StoreResult stored =
      pickstr::StoreStringText(StationGlobals().pDatabase, number, itemText(IdStringText), this);
  // Without the string table (or with a failed write) the dialog stays, so
  // the text typed is not lost.
  if (stored == pickstr::StoreResult::NoTable || stored == pickstr::StoreResult::Failed) return;
  m_item.cond = itemText(IdCond);
  m_item.fld = itemText(IdField);
  m_item.str = number;
  m_item.len = len;
  // The cast loses nothing, as the loop above let only 0 to 255 through.
  m_item.flg = static_cast<std::uint8_t>(flg);
  endDialog(win::IDOK);
}
