/*
 * Edits one display row in a modal dialog, with a table list and a field list that follow the box
 * being worked on. Entering a box sets m_mode and refills the lists; leaving it copies its text
 * into a member, because the lists are chosen from those copies and not from the controls.
 * InsertInExpression carries a pick back into the box of the current mode. The caller's row stays
 * unchanged until onOK has passed its range checks and stored the string text.
 */
#include "formatter/display/DspFieldDlg.h"

#include <cstdlib>

#include "common/core/Station.h"
#include "common/records/TblData.h"
#include "formatter/DialogStyles.h"
#include "platform/sys/Format.h"
#include "platform/win/Controls.h"
#include "platform/win/DialogUnits.h"

namespace win = platform::win;
using platform::sys::formatText;

namespace {

using namespace dlgstyle;

// "[%s] takes a number from 0 to 255, not [%s]."
constexpr int kMsgByteRange = 11320;

win::Edit* EditOf(const win::Dialog& d, int id) { return dynamic_cast<win::Edit*>(d.item(id)); }

// A number box: its whole-number value, 0 when it holds no number.
long NumberIn(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

}  // namespace

// The row is held by reference and written by onOK, so it has to outlive the dialog.
CDspFieldDlg::CDspFieldDlg(CTblData* settings, platform::dao::Database* db, DspRow& item, int table)
    : m_pSettings(settings), m_pDb(db), m_item(item), m_nTable(table), m_picks(*this) {
  m_picks.SetSources(settings, db);
  win::MessageMap<CDspFieldDlg>(this)
      .control(win::LBN_SELCHANGE, IdTables, &CDspFieldDlg::OnTableChange)
      .control(win::LBN_SELCHANGE, IdFields, &CDspFieldDlg::OnFieldChange)
      .control(win::LBN_DBLCLK, IdFields, &CDspFieldDlg::InsertInExpression)
      .control(win::BN_CLICKED, IdInsert, &CDspFieldDlg::InsertInExpression)
      .control(win::BN_CLICKED, IdNewString, &CDspFieldDlg::OnNewString)
      .control(win::EN_SETFOCUS, IdCond, &CDspFieldDlg::OnCondFocus)
      .control(win::EN_SETFOCUS, IdFld, &CDspFieldDlg::OnFldFocus)
      .control(win::EN_SETFOCUS, IdStr, &CDspFieldDlg::OnStrFocus)
      .control(win::EN_KILLFOCUS, IdCond, &CDspFieldDlg::OnCondLeave)
      .control(win::EN_KILLFOCUS, IdFld, &CDspFieldDlg::OnFldLeave)
      .control(win::EN_KILLFOCUS, IdStr, &CDspFieldDlg::OnStringLeave);
}

// Takes the window down while the members still exist, since its message handlers use them.
CDspFieldDlg::~CDspFieldDlg() { destroy(); }

// The rectangle is just a start value; buildControls sets the real size with sizeWindow.
int CDspFieldDlg::Run(win::Window* owner) { return doModal(owner, kTitle, win::Rect{0, 0, 100, 100}); }

void CDspFieldDlg::buildControls() {
  win::DialogLayout l(*this);
  l.add<win::Static>(Static, {7, 5, 130, 13}, Child, "Table:");
  l.add<win::ListBox>(IdTables, {7, 14, 130, 100}, ListStyle);
  l.add<win::Static>(Static, {137, 5, 260, 13}, Child, "Field:");
  l.add<win::ListBox>(IdFields, {137, 14, 260, 100}, ListStyle);
  l.add<win::Static>(Static, {267, 5, 330, 13}, Child, "ID:");
  l.add<win::Edit>(IdId, {267, 14, 330, 26}, EditStyle | win::ES_READONLY);
  l.add<win::Static>(Static, {267, 32, 360, 40}, Child, "Field Name:");
  l.add<win::Edit>(IdFieldName, {267, 41, 380, 53}, EditStyle | win::ES_READONLY);
  l.add<win::Button>(IdInsert, {267, 58, 360, 72}, Tab, "Insert in Expression");
  l.add<win::Static>(Static, {7, 105, 250, 113}, Child, "Condition Expression: (Blank Always output)");
  l.add<win::Edit>(IdCond, {7, 114, 380, 126}, EditStyle);
  l.add<win::Static>(Static, {7, 131, 80, 139}, Child, "Field Name");
  l.add<win::Edit>(IdFld, {7, 140, 180, 152}, EditStyle);
  l.add<win::Static>(Static, {7, 157, 80, 165}, Child, "String");
  l.add<win::Edit>(IdStr, {7, 166, 60, 178}, EditStyle);
  l.add<win::Edit>(IdStrText, {65, 166, 320, 178}, EditStyle);
  l.add<win::Button>(IdNewString, {325, 165, 380, 179}, Tab, "New String");
  const char* labels[] = {"Prompt X", "Input X", "Prompt Length", "Input Length", "Y"};
  // IdX1 + i needs the IDs 501 to 505 to run in the order of the labels: X1, X2, L1, L2, Y.
  // Renumbering one of them would put a box under the wrong label.
  for (int i = 0; i < 5; ++i) {
    const int x = 7 + i * 62;
    l.add<win::Static>(Static, {x, 184, x + 58, 192}, Child, labels[i]);
    l.add<win::Edit>(IdX1 + i, {x, 193, x + 50, 205}, EditStyle);
  }
  l.add<win::Static>(Static, {317, 184, 370, 192}, Child, "Flags:");
  l.add<win::Edit>(IdFlags, {317, 193, 367, 205}, EditStyle);
  l.add<win::Button>(win::IDOK, {270, 214, 320, 228}, DefaultStyle, "OK");
  l.add<win::Button>(win::IDCANCEL, {330, 214, 380, 228}, Tab, "CANCEL");
  l.sizeWindow({387, 235});
}

bool CDspFieldDlg::onInitDialog() {
  EditOf(*this, IdCond)->setLimitText(80);
  EditOf(*this, IdStr)->setLimitText(200);
  m_strCond = m_item.cond;
  // m_strOpenFld keeps the opening value while m_strFld follows the box. FillTableList goes by it
  // to decide whether the display codes start out selected.
  m_strFld = m_strOpenFld = m_item.fld;
  m_strStr = std::to_string(m_item.str);
  m_mode = Mode::Field;
  setItemText(IdId, std::to_string(m_item.cnt));
  setItemText(IdCond, m_item.cond);
  setItemText(IdFld, m_item.fld);
  setItemText(IdStr, m_strStr);
  // Works from m_strStr, which therefore has to be set first.
  ShowStringText();
  setItemText(IdX1, std::to_string(m_item.x1));
  setItemText(IdX2, std::to_string(m_item.x2));
  setItemText(IdL1, std::to_string(m_item.l1));
  setItemText(IdL2, std::to_string(m_item.l2));
  setItemText(IdY, formatText("%g", m_item.y));
  setItemText(IdFlags, std::to_string(m_item.flg));
  FillTableList();
  win::Edit* fld = EditOf(*this, IdFld);
  fld->setFocus();
  fld->setSel(0, -1);
  // Set once more because the focus handlers change the mode as well.
  m_mode = Mode::Field;
  // As in a Windows dialog procedure, false keeps the focus set here instead of giving it to the
  // first control.
  return false;
}

void CDspFieldDlg::SetMode(Mode mode) {
  m_mode = mode;
  FillTableList();
}

// The text the field list should mark for the current mode. A condition gives the part after its
// first dot, so "CFG.ABC" yields "ABC"; without a dot the whole text is used.
std::string CDspFieldDlg::FieldToSelect() const {
  switch (m_mode) {
    case Mode::Condition: {
      const std::size_t dot = m_strCond.find('.');
      return dot == std::string::npos ? m_strCond : m_strCond.substr(dot + 1);
    }
    case Mode::Field: return m_strFld;
    case Mode::String: return m_strStr;
  }
  return {};
}

void CDspFieldDlg::FillTableList() {
  std::vector<PickTable> entries;
  int select = -1;
  switch (m_mode) {
    case Mode::Condition: {
      std::string key = m_strCond;
      const std::size_t dot = key.find('.');
      // An empty condition starts on the CFG entry. Otherwise the part before the first dot names
      // the table, and a key that matches no entry leaves select at -1.
      if (key.empty()) key = "CFG";
      else if (dot != std::string::npos && dot > 0) key = key.substr(0, dot);
      entries = {CPickLists::ConfigurationEntry(true), CPickLists::OperatorProfileEntry(),
                 CPickLists::MathOperatorsEntry()};
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == key) select = static_cast<int>(i);
      break;
    }
    case Mode::Field: {
      const std::optional<PickTable> record = m_picks.RecordTableEntry(m_nTable, true);
      // A row opened on a directive gets the key "^", which no record table has to match; the
      // display codes entry is then picked further down.
      const std::string key = CPickLists::IsDirectiveCode(m_strOpenFld) ? "^" : record ? record->name : "";
      if (record) {
        bool chosen;
        // For tables 0 to 15 a setting named after the number decides, T3TBL for table 3: the
        // entry is chosen when the setting equals the key, or when it is empty and the key is the
        // record's own name. Table 1 is chosen whatever its setting says.
        if (m_nTable >= 0 && m_nTable < 16) {
          const std::string setting =
              m_pSettings ? m_pSettings->GetStr(formatText("T%dTBL", m_nTable)) : std::string();
          chosen = m_nTable == 1 || setting == key || (setting.empty() && record->name == key);
        } else if (m_nTable == 25) {
          chosen = key == "ORDMTL";
        } else {
          chosen = key == record->name;
        }
        if (chosen) select = 0;
        entries.push_back(*record);
      }
      entries.push_back(CPickLists::DisplayCodesEntry());
      // Of two chosen entries the later one counts.
      if (key == "^") select = static_cast<int>(entries.size()) - 1;
      break;
    }
    case Mode::String: {
      const long n = NumberIn(m_strStr);
      entries = {CPickLists::PromptsEntry(), CPickLists::TranTypesEntry(), CPickLists::StringsEntry()};
      // 0 to 15 select the prompts, 89 to 98 the transaction types and 99 upwards the strings.
      // Negative numbers and 16 to 88 select no table. Text without a number counts as 0 and so
      // lands on the prompts.
      if (n >= 0 && n < 16) select = 0;
      else if (n > 88 && n < 99) select = 1;
      else if (n > 98) select = 2;
      break;
    }
  }
  m_picks.SetTables(std::move(entries), select, FieldToSelect());
}

void CDspFieldDlg::InsertInExpression() {
  const std::string text = m_picks.FieldNameText();
  switch (m_mode) {
    case Mode::Condition: {
      win::Edit* cond = EditOf(*this, IdCond);
      // A condition can be built from several picks, so the text replaces just the selection in
      // the box, and m_strCond is read back from the result. The other two boxes hold a single
      // value and are overwritten.
      cond->replaceSel(text);
      m_strCond = cond->text();
      cond->setFocus();
      break;
    }
    case Mode::Field:
      setItemText(IdFld, text);
      m_strFld = text;
      item(IdFld)->setFocus();
      break;
    case Mode::String:
      setItemText(IdStr, text);
      m_strStr = text;
      item(IdStr)->setFocus();
      ShowStringText();
      break;
  }
}

// The mode is set before the refill because FieldToSelect goes by it. The table list is left as it
// is; just the field list follows the typed number.
void CDspFieldDlg::OnStringLeave() {
  m_mode = Mode::String;
  m_strStr = itemText(IdStr);
  ShowStringText();
  m_picks.FillFieldList(FieldToSelect());
}

void CDspFieldDlg::ShowStringText() {
  const std::string& text = m_strStr;
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  // strtol leaves end at the start when it finds no number, so "abc" or an empty box clears the
  // text instead of showing string 0. "12x" shows string 12.
  setItemText(IdStrText, end != text.c_str() ? pickstr::StringText(m_pDb, static_cast<int>(n)) : std::string());
}

// Puts an unused number in the row and leaves its text empty for typing. The typed text is stored
// by onOK, not here.
void CDspFieldDlg::OnNewString() {
  m_strStr = std::to_string(pickstr::NewStringNumber(m_pDb));
  setItemText(IdStr, m_strStr);
  setItemText(IdStrText, "");
  item(IdStrText)->setFocus();
}

// On a refused value out is left unchanged. An empty box passes as 0.
bool CDspFieldDlg::ByteIn(int id, const char* label, std::uint8_t& out) {
  const std::string text = itemText(id);
  const long n = NumberIn(text);
  if (n < 0 || n > 255) {
    // Cutting to the low eight bits would store another value than typed.
    StationLangMessageOver(this, kMsgByteRange, -1, msgbox::Ok | msgbox::IconExclamation,
                           {platform::sys::FormatArg(std::string(label)), platform::sys::FormatArg(text)});
    if (win::Edit* e = EditOf(*this, id)) {
      e->setFocus();
      e->setSel(0, -1);
    }
    return false;
  }
  out = static_cast<std::uint8_t>(n);
  return true;
}

void CDspFieldDlg::onOK() {
  std::uint8_t l1 = 0, l2 = 0, flg = 0;
  // The checks come before any write, so a bad number changes neither the row nor the string
  // table. The chain stops at the first bad box, which gives one message at a time.
  if (!ByteIn(IdL1, "Prompt Length", l1) || !ByteIn(IdL2, "Input Length", l2) || !ByteIn(IdFlags, "Flags", flg))
    return;
  const int str = static_cast<int>(NumberIn(itemText(IdStr)));
  const pickstr::StoreResult stored = pickstr::StoreStringText(m_pDb, str, itemText(IdStrText), this);
  // The row keeps its string only when the text could be handled: the
  // dialog stays open when the string table is not there or the write failed.
  if (stored == pickstr::StoreResult::NoTable || stored == pickstr::StoreResult::Failed) return;
  // No step from here on can refuse, so the row is changed as a whole or not at all. Boxes without
  // a number give 0.
  m_item.cond = itemText(IdCond);
  m_item.fld = itemText(IdFld);
  m_item.str = str;
  m_item.x1 = static_cast<std::int32_t>(NumberIn(itemText(IdX1)));
  m_item.x2 = static_cast<std::int32_t>(NumberIn(itemText(IdX2)));
  m_item.l1 = l1;
  m_item.l2 = l2;
  m_item.y = std::strtod(itemText(IdY).c_str(), nullptr);
  m_item.flg = flg;
  endDialog(win::IDOK);
}
