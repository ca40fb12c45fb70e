/*
 * Edits one step in a modal dialog whose pick lists follow the box being worked in. Focus on the
 * condition, field or output box sets the mode, which decides the tables offered and the box an
 * insert goes to. Leaving a box keeps its text, from which FillTableList later selects the
 * matching table and field. The step is changed in onOK alone, so a cancelled dialog leaves it
 * untouched.
 */
#include "formatter/lists/SeqItemDlg.h"

#include "common/core/Station.h"
#include "common/station/SysSettings.h"
#include "formatter/DialogStyles.h"
#include "formatter/display/PickLists.h"
#include "formatter/lists/RowDialogs.h"
#include "formatter/lists/SeqFmtWnd.h"
#include "platform/win/Controls.h"
#include "platform/win/DialogUnits.h"

namespace win = platform::win;
using namespace dlgstyle;

namespace {

// The code is what a step stores, not the place in the list: code 8 stands at index 7. Entries can
// therefore be reordered, while changing a code changes what stored steps mean.
constexpr CSeqItemDlg::Action kActions[] = {
    {0, "Display Prompt, Input Data, Move to next item"},
    {1, "Display info, time delay, then goto specified label"},
    {2, "Display prompt, input data, if 'Y' do next item else goto specified label"},
    {3, "Display prompt, input data, if 'Y' goto specified label else next item"},
    {4, "Display info then go on to next item"},
    {5, "No display just go to specified label"},
    {6, "Display stop"},
    {8, "Display info, time delay, then goto next item"},
    {20, "Process weighing operation"},
    {21, "Reprint transaction ticket"},
    {22, "Process weighing operation without exit"},
    {25, "Exit Scale"},
    {30, "Blank Scoreboard"},
    {31, "Activate Scoreboard"},
    {32, "Disable weight echo"},
    {33, "Enable weight echo"},
    {40, "Set time delay"},
    {42, "Accept Badge Data"},
    {45, "Play WAV file"},
    {48, "Set use average tare flag"},
    {38, "Set list 2"},
    {41, "Set field value"},
    {35, "Set restart key"},
    {50, "Display info and end sequence"},
};

// The control has to exist already; one of another type makes the reference cast throw
// std::bad_cast.
win::ComboBox& Combo(const win::Dialog& d, int id) { return dynamic_cast<win::ComboBox&>(*d.item(id)); }

}  // namespace

const CSeqItemDlg::Action* CSeqItemDlg::Actions(int& count) {
  count = static_cast<int>(std::size(kActions));
  return kActions;
}

// The step is held by reference and must outlive the dialog. Only the three edit boxes change the
// mode, so a click in a list or on the insert button leaves the target box as it was.
CSeqItemDlg::CSeqItemDlg(CSeqItem& item) : m_item(item) {
  win::MessageMap<CSeqItemDlg>(this)
      .control(win::LBN_SELCHANGE, IdTables, &CSeqItemDlg::OnTableChange)
      .control(win::LBN_SELCHANGE, IdFields, &CSeqItemDlg::OnFieldChange)
      .control(win::LBN_DBLCLK, IdFields, &CSeqItemDlg::InsertInExpression)
      .control(win::BN_CLICKED, IdInsert, &CSeqItemDlg::InsertInExpression)
      .control(win::EN_SETFOCUS, IdCond, &CSeqItemDlg::OnCondFocus)
      .control(win::EN_SETFOCUS, IdField, &CSeqItemDlg::OnFieldFocus)
      .control(win::EN_SETFOCUS, IdOutput, &CSeqItemDlg::OnOutputFocus)
      .control(win::EN_KILLFOCUS, IdCond, &CSeqItemDlg::OnCondLeft)
      .control(win::EN_KILLFOCUS, IdField, &CSeqItemDlg::OnFieldLeft)
      .control(win::EN_KILLFOCUS, IdOutput, &CSeqItemDlg::OnOutputLeft);
}

// The window is destroyed while the members its focus handlers use are still there.
CSeqItemDlg::~CSeqItemDlg() { destroy(); }

// The rectangle is only a starting size; buildControls sets the real one with sizeWindow.
int CSeqItemDlg::Run(win::Window* owner) { return doModal(owner, "Sequence Item", win::Rect{0, 0, 100, 100}); }

void CSeqItemDlg::buildControls() {
  win::DialogLayout l(*this);
  rowdlg::AddPickControls(l);
  l.add<win::Static>(Static, {7, 116, 260, 124}, Child, "Condition Expression: (Blank True) or :label");
  l.add<win::Edit>(IdCond, {7, 125, 380, 137}, EditStyle);
  l.add<win::Static>(Static, {7, 143, 90, 151}, Child, "Field Name or Goto");
  l.add<win::Edit>(IdField, {92, 141, 220, 153}, EditStyle);
  l.add<win::Static>(Static, {7, 159, 100, 167}, Child, "Output Expression");
  l.add<win::Edit>(IdOutput, {7, 168, 380, 180}, EditStyle);
  l.add<win::Static>(Static, {7, 187, 70, 195}, Child, "Table Lookup");
  // The height of a drop-down box includes its opened list, hence 100 units for what shows as a
  // single line.
  l.add<win::ComboBox>(IdLookup, {72, 185, 180, 285}, DropStyle);
  l.add<win::Static>(Static, {7, 203, 70, 211}, Child, "Action:");
  l.add<win::ComboBox>(IdAction, {72, 201, 380, 321}, DropStyle);
  l.add<win::Button>(win::IDOK, {270, 220, 320, 234}, DefaultStyle, "OK");
  l.add<win::Button>(win::IDCANCEL, {330, 220, 380, 234}, Tab, "CANCEL");
  l.sizeWindow({387, 241});
}

bool CSeqItemDlg::onInitDialog() {
  // The pick lists come first: the focus set further down calls SetMode, which uses them.
  m_pPicks = std::make_unique<CPickLists>(*this);
  m_pPicks->SetSources(SysSettings().pRecord.get(), StationGlobals().pDatabase);
  dynamic_cast<win::Edit&>(*item(IdCond)).setLimitText(200);
  dynamic_cast<win::Edit&>(*item(IdOutput)).setLimitText(200);
  // The kept texts are filled by hand, since no box has been left yet and FillTableList reads them
  // below.
  m_strCond = m_item.cond;
  m_strField = m_item.fld;
  m_strOutput = m_item.lbl;
  setItemText(IdId, std::to_string(m_item.num));
  setItemText(IdCond, m_item.cond);
  setItemText(IdField, m_item.fld);
  setItemText(IdOutput, m_item.lbl);
  win::ComboBox& lookup = Combo(*this, IdLookup);
  // "default" takes index 0 and stands for table -1, so table t is at t + 1: table 3 is choice 4,
  // and onOK takes the 1 off again.
  lookup.addString("default");
  for (int t = 0; t < kDataTables; ++t) lookup.addString(m_pPicks->DataPrompt(t));
  // A stored table outside -1 to 15 shows no choice and is kept at OK.
  if (m_item.tbl >= -1 && m_item.tbl < kDataTables) lookup.setCurSel(m_item.tbl + 1);
  win::ComboBox& action = Combo(*this, IdAction);
  for (const Action& a : kActions) {
    const int at = action.addString(a.text);
    // The code travels as item data, so onOK need not know the order of the list. A stored code
    // that is not listed, such as 7, leaves the box without a choice.
    action.setItemData(at, a.code);
    if (a.code == m_item.flg) action.setCurSel(at);
  }
  // The mode and its tables are set before the focus moves, so the focus message finds Field mode
  // ready and does not fill the lists twice.
  m_mode = Mode::Field;
  FillTableList();
  auto& field = dynamic_cast<win::Edit&>(*item(IdField));
  field.setFocus();
  field.setSel(0, -1);
  // False tells the dialog that the focus is already set; true would let it move to the first
  // control.
  return false;
}

void CSeqItemDlg::SetMode(Mode mode) {
  // Coming back to the same box keeps the table and field picked in the lists, unless there are no
  // tables yet.
  if (m_mode == mode && !m_pPicks->Tables().empty()) return;
  m_mode = mode;
  FillTableList();
}

void CSeqItemDlg::FillTableList() {
  std::vector<PickTable> entries;
  int select = -1;
  std::string field;
  if (m_mode == Mode::Field) {
    // The transaction's fields, by their names.
    if (auto tran = m_pPicks->RecordTableEntry(CPickLists::Transaction, true)) {
      tran->caption = "Transaction";
      entries.push_back(*tran);
      select = 0;
    }
    // A field box holds a bare name, so its whole text is looked up, without a split at a dot.
    field = m_strField;
  } else {
    const bool condition = m_mode == Mode::Condition;
    entries.push_back(CPickLists::ConfigurationEntry(condition));
    for (int t = 0; t < kDataTables; ++t)
      if (auto e = m_pPicks->RecordTableEntry(t, false)) entries.push_back(*e);
    if (auto e = m_pPicks->RecordTableEntry(25, false, " ")) entries.push_back(*e);
    entries.push_back(CPickLists::MemoryEntry());
    entries.push_back(CPickLists::MathOperatorsEntry());
    const std::string& kept = condition ? m_strCond : m_strOutput;
    // For "MAT.RATEWT>5" the table sought is "MAT" and the field part "RATEWT>5"; an empty box
    // starts at "CFG".
    const std::string key = rowdlg::TableKey(kept, "CFG");
    // The first entry with that name wins. The comparison is exact, and without a match the
    // selection stays -1.
    for (std::size_t i = 0; i < entries.size() && select < 0; ++i)
      if (entries[i].name == key) select = static_cast<int>(i);
    field = rowdlg::FieldPart(kept);
  }
  m_pPicks->SetTables(std::move(entries), select, field);
}

void CSeqItemDlg::OnTableChange() { m_pPicks->FillFieldList(); }
void CSeqItemDlg::OnFieldChange() { m_pPicks->ShowFieldName(); }
// The message for the box being left comes before the one for the box entered, so the kept text is
// current when a change of mode refills the lists.
void CSeqItemDlg::OnCondLeft() { m_strCond = itemText(IdCond); }
void CSeqItemDlg::OnFieldLeft() { m_strField = itemText(IdField); }
void CSeqItemDlg::OnOutputLeft() { m_strOutput = itemText(IdOutput); }

void CSeqItemDlg::InsertInExpression() {
  const std::string text = m_pPicks->FieldNameText();
  // The field box holds one name and is replaced whole, while an expression takes the name at its
  // caret or selection. InsertInto then focuses the box whose mode is already set, so the lists
  // stay as they are.
  if (m_mode == Mode::Condition) rowdlg::InsertInto(*this, IdCond, text, false);
  else if (m_mode == Mode::Field) rowdlg::InsertInto(*this, IdField, text, true);
  else rowdlg::InsertInto(*this, IdOutput, text, false);
}

void CSeqItemDlg::onOK() {
  // The boxes are read directly and not through the kept texts, because Enter can confirm without
  // the focus leaving a box.
  m_item.cond = itemText(IdCond);
  m_item.fld = itemText(IdField);
  m_item.lbl = itemText(IdOutput);
  // No lookup or no action chosen: the stored values stay.
  const int lookup = Combo(*this, IdLookup).curSel();
  if (lookup >= 0) m_item.tbl = lookup - 1;
  win::ComboBox& action = Combo(*this, IdAction);
  if (action.curSel() >= 0) m_item.flg = static_cast<std::uint8_t>(action.itemData(action.curSel()));
  endDialog(win::IDOK);
}
