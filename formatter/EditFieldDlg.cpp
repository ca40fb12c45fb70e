/*
 * Edits one field of an output format in a modal dialog: its condition and output expressions,
 * length, decimals, flags and print styles. The members carry the values in and out: onInitDialog
 * copies them to the controls and onOK copies them back. The chosen table fills the field list,
 * the chosen field and record number make the reference text, and Insert puts that text in the
 * expression last worked on. When a changed expression is left, it is compiled and evaluated
 * through the transaction's table set, and the result or the error text appears below it.
 */
#include "formatter/EditFieldDlg.h"
#include "formatter/DialogStyles.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "common/core/Station.h"
#include "common/expr/Expression.h"
#include "common/expr/FormulaErrors.h"
#include "common/expr/TblSet.h"
#include "common/records/FldItem.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/station/StationServices.h"
#include "common/station/SysSettings.h"
#include "platform/sys/Format.h"
#include "platform/win/Controls.h"
#include "platform/win/DialogUnits.h"
#include "weighing/tran/TranUtl.h"

namespace win = platform::win;
using platform::sys::formatText;

namespace {

using namespace dlgstyle;

// The position in this list is the value of the flags byte, so the order is part of the stored
// data: choosing "kg" stores 3.
constexpr const char* kUnits[] = {"Default", "tn", "lb", "kg", "t", "Account Specify", "Order Specify"};
// The caption goes in the field list and the symbol in the expression. ShowFieldName uses the list
// position as the index here, so the list has to keep this order and must not be sorted.
constexpr const char* kOperators[][2] = {
    {"Add", "+"},          {"Subtract", "-"},          {"Multiply", "*"},
    {"Divide", "/"},       {"Equals", "="},            {"Less Than", "<"},
    {"Less Than or Equal", "<="}, {"Greater Than", ">"}, {"Greater Than or Equal", ">="},
    {"Not Equal", "<>"},   {"And", "&&"},              {"Or", "||"},
    {"Open parenthesis", "("}, {"Close parenthesis", ")"}};

std::string Trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Compares without regard to case. The casts matter because toupper is undefined for negative
// values, which a plain char above 127 can be.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// These three need the control to exist already, so they are usable only once buildControls has
// run. A control of another type throws std::bad_cast.
win::ListBox& List(const win::Dialog& d, int id) { return dynamic_cast<win::ListBox&>(*d.item(id)); }
win::ComboBox& Combo(const win::Dialog& d, int id) { return dynamic_cast<win::ComboBox&>(*d.item(id)); }
win::Button& Check(const win::Dialog& d, int id) { return dynamic_cast<win::Button&>(*d.item(id)); }

}  // namespace

// Splits a reference of the form 'nTABLE.FIELD, where the record number and the table are
// optional. "'3INP.GROSS" gives record 3, table INP and field GROSS; plain "GROSS" gives table
// TRAN1. A reference with nothing after the dot is not valid.
CFieldRef ParseFieldRef(std::string_view text) {
  CFieldRef ref;
  if (text.empty()) return ref;
  std::size_t at = 0;
  if (text[0] == '\'') {
    // The scan stops at the first character that is no digit. For "'12INP.X" it stops at 3, so the
    // number is the two characters from position 1; with no digits at all atoi gives 0.
    at = 1;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    ref.record = std::atoi(std::string(text.substr(1, at - 1)).c_str());
  }
  const std::string_view rest = text.substr(at);
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) {
    ref.table = "TRAN1";
    ref.field = rest;
  } else {
    ref.table = rest.substr(0, dot);
    ref.field = rest.substr(dot + 1);
  }
  ref.valid = !ref.field.empty();
  return ref;
}

CEditFieldDlg::CEditFieldDlg() {
  win::MessageMap<CEditFieldDlg>(this)
      .control(win::LBN_SELCHANGE, IdTables, &CEditFieldDlg::FillFieldList)
      .control(win::LBN_SELCHANGE, IdFields, &CEditFieldDlg::ShowFieldName)
      .control(win::LBN_DBLCLK, IdFields, &CEditFieldDlg::OnFieldDblClick)
      .control(win::CBN_SELCHANGE, IdMultiple, &CEditFieldDlg::ShowFieldName)
      .control(win::BN_CLICKED, IdInsert, &CEditFieldDlg::InsertInExpression)
      .control(win::EN_SETFOCUS, IdCond, &CEditFieldDlg::OnCondFocus)
      .control(win::EN_SETFOCUS, IdExp, &CEditFieldDlg::OnExpFocus)
      .control(win::EN_KILLFOCUS, IdCond, &CEditFieldDlg::OnCondLeft)
      .control(win::EN_KILLFOCUS, IdExp, &CEditFieldDlg::OnExpLeft)
      .control(win::EN_KILLFOCUS, IdLength, &CEditFieldDlg::OnNumbersLeft)
      .control(win::EN_KILLFOCUS, IdDecimals, &CEditFieldDlg::OnNumbersLeft)
      .control(win::EN_KILLFOCUS, IdFlags, &CEditFieldDlg::OnNumbersLeft)
      .control(win::CBN_SELCHANGE, IdUnits, &CEditFieldDlg::OnUnits);
}

CEditFieldDlg::~CEditFieldDlg() { destroy(); }

// The rectangle is only a starting size, as buildControls sizes the window to its layout. The
// expression members already follow the boxes during editing, so they count as a result only when
// this returns IDOK.
int CEditFieldDlg::Run(win::Window* owner) {
  return doModal(owner, m_bNew ? "New Field" : "Edit Field", win::Rect{0, 0, 100, 100});
}

// Rectangles are left, top, right, bottom. The height of a combo box includes its dropped list,
// and the order of creation is also the tab order. The ID and field name boxes are disabled
// because only code fills them.
void CEditFieldDlg::buildControls() {
  win::DialogLayout l(*this);
  l.add<win::Static>(Static, {7, 7, 70, 17}, Child, "Multiple Record:");
  l.add<win::ComboBox>(IdMultiple, {72, 5, 140, 120}, DropStyle);
  l.add<win::Static>(Static, {7, 22, 100, 30}, Child, "Table:");
  l.add<win::ListBox>(IdTables, {7, 31, 130, 120}, ListStyle);
  l.add<win::Static>(Static, {140, 22, 260, 30}, Child, "Field:");
  l.add<win::ListBox>(IdFields, {140, 31, 263, 120}, ListStyle);
  l.add<win::Static>(Static, {270, 7, 300, 15}, Child, "ID:");
  l.add<win::Edit>(IdId, {270, 16, 330, 28}, EditStyle | win::WS_DISABLED);
  l.add<win::Static>(Static, {270, 34, 340, 42}, Child, "Field Name:");
  l.add<win::Edit>(IdFieldName, {270, 43, 380, 55}, EditStyle | win::WS_DISABLED);
  l.add<win::Button>(IdInsert, {270, 60, 360, 74}, Tab, "Insert in Expression");
  l.add<win::Static>(Static, {7, 125, 200, 133}, Child, "Condition Expression: (blank = always output)");
  l.add<win::Edit>(IdCond, {7, 134, 380, 146}, EditStyle);
  l.add<win::Static>(IdCondResult, {7, 148, 380, 156}, Child);
  l.add<win::Static>(Static, {7, 160, 200, 168}, Child, "Output Expression:");
  l.add<win::Edit>(IdExp, {7, 169, 380, 181}, EditStyle);
  l.add<win::Static>(IdExpResult, {7, 183, 380, 191}, Child);
  l.add<win::Static>(Static, {7, 197, 60, 205}, Child, "Output Length:");
  l.add<win::Edit>(IdLength, {62, 195, 90, 207}, EditStyle);
  l.add<win::Static>(Static, {95, 197, 145, 205}, Child, "Decimal Point:");
  l.add<win::Edit>(IdDecimals, {147, 195, 170, 207}, EditStyle);
  l.add<win::Static>(IdUnitsLabel, {175, 197, 200, 205}, Child, "Units:");
  l.add<win::ComboBox>(IdUnits, {202, 195, 280, 280}, DropStyle);
  l.add<win::Static>(IdFlagsLabel, {285, 197, 310, 205}, Child, "Flags:");
  l.add<win::Edit>(IdFlags, {312, 195, 340, 207}, EditStyle);
  l.add<win::Button>(IdBold, {7, 212, 60, 222}, CheckStyle, "Bold");
  l.add<win::Button>(IdItalic, {62, 212, 115, 222}, CheckStyle, "Italic");
  l.add<win::Button>(IdUnderline, {117, 212, 180, 222}, CheckStyle, "Underline");
  l.add<win::Button>(IdDoubleWide, {182, 212, 245, 222}, CheckStyle, "Double Wide");
  l.add<win::Button>(IdBarCode, {247, 212, 300, 222}, CheckStyle, "Bar Code");
  l.add<win::Button>(win::IDOK, {270, 230, 320, 244}, DefaultStyle, "OK");
  l.add<win::Button>(win::IDCANCEL, {330, 230, 380, 244}, Tab, "CANCEL");
  l.sizeWindow({387, 251});
}

// The order matters: length, decimals and flags must be in their boxes before CheckOutput formats
// the sample with them, and the field list must be filled before a field can be selected in it.
bool CEditFieldDlg::onInitDialog() {
  dynamic_cast<win::Edit&>(*item(IdCond)).setLimitText(80);
  dynamic_cast<win::Edit&>(*item(IdExp)).setLimitText(80);
  setItemText(IdId, std::to_string(m_nId));
  setItemText(IdCond, m_strCond);
  setItemText(IdExp, m_strExp);
  setItemText(IdLength, std::to_string(m_byLn));
  setItemText(IdDecimals, std::to_string(m_byDp));
  setItemText(IdFlags, std::to_string(m_byFlg));
  const int bits[] = {IdBold, IdItalic, IdUnderline, IdDoubleWide, IdBarCode};
  // Bit i of the style byte belongs to entry i of the array: a style of 5 (bits 0 and 2) checks
  // Bold and Underline. onOK packs the bits in the same order.
  for (int i = 0; i < 5; ++i) Check(*this, bits[i]).setCheck((m_bySty >> i) & 1);
  if (m_bNoUnits) {
    item(IdUnits)->show(false);
    item(IdUnitsLabel)->show(false);
  } else {
    win::ComboBox& units = Combo(*this, IdUnits);
    for (const char* u : kUnits) units.addString(u);
    // A flags value of 7 or more matches no unit, so the list shows "Default" while the Flags box
    // keeps the number.
    units.setCurSel(m_byFlg < 7 ? m_byFlg : 0);
  }
  win::ComboBox& multiple = Combo(*this, IdMultiple);
  multiple.addString("Single/Total");
  for (int n = 1; n <= 30; ++n) multiple.addString(std::to_string(n));
  // Only a lone field reference can be traced back to a table and field; for a longer expression
  // the lists start at their defaults. Entry 0 is "Single/Total", so the record number is also the
  // list position.
  const CFieldRef ref = IsSimpleExpression(m_strExp) ? ParseFieldRef(m_strExp) : CFieldRef{};
  multiple.setCurSel(ref.valid && ref.record >= 1 && ref.record <= 30 ? ref.record : 0);
  FillTableList(ref);
  FillFieldList();
  if (ref.valid) {
    win::ListBox& fields = List(*this, IdFields);
    if (m_pFieldRecord) {
      int n = 0;
      // Counts only the fields that FillFieldList put in the list, so n is a list position. If the
      // second field is secret, the third one stands at position 1.
      for (const auto& f : *m_pFieldRecord) {
        if (f->IsSecret()) continue;
        if (SameName(f->GetName(), ref.field)) fields.setCurSel(n);
        ++n;
      }
    }
  }
  ShowFieldName();
  CheckCondition();
  CheckOutput();
  if (auto* exp = dynamic_cast<win::Edit*>(item(IdExp))) {
    exp->setFocus();
    exp->setSel(0, -1);
  }
  m_nTarget = IdExp;
  // False tells Windows that the focus is already set; with true it would move it to the first
  // control of the tab order.
  return false;
}

// Offers the tables switched on in the settings, then the fixed ones, and selects the table of the
// reference, or Transaction when none matches. Without settings only the fixed entries appear.
void CEditFieldDlg::FillTableList(const CFieldRef& ref) {
  win::ListBox& tables = List(*this, IdTables);
  tables.resetContent();
  const std::string refTable = ref.valid ? ref.table : std::string();
  int chosen = -1, transaction = -1;
  // The table number travels as the item's data, since list positions shift with the settings;
  // FillFieldList and ShowFieldName read it back from there.
  auto add = [&](const std::string& caption, int number, const std::string& name) {
    const int at = tables.addString(caption);
    tables.setItemData(at, static_cast<std::uintptr_t>(number));
    // Only the table the reference names is chosen.
    if (!refTable.empty() && SameName(name, refTable)) chosen = at;
    if (number == 30) transaction = at;
  };
  const CSysSettings& s = SysSettings();
  auto on = [this](const std::string& key) { return m_pSettings && m_pSettings->GetBool(key); };
  auto text = [this](const std::string& key) { return m_pSettings ? m_pSettings->GetStr(key) : std::string(); };
  // A name from the settings takes precedence over the catalog name, and it is this name the
  // reference is compared with.
  for (int n = 0; n < 16; ++n) {
    if (!on(formatText("T%d", n))) continue;
    std::string name = text(formatText("T%dTBL", n));
    if (name.empty()) name = GetTableName(n);
    add(s.dataCaptions[static_cast<std::size_t>(n)], n, name);
  }
  if (on("T2")) add(s.dataCaptions[2] + "/" + s.dataCaptions[1], 25, "ORDMTL");
  if (on("T3")) add(s.dataCaptions[3] + "/" + s.dataCaptions[1], 26, "ACCTMTL");
  // The trailer tables have numbers 34 + k, so TRL2 is 36 and TRL3 is 37.
  for (int k = 2; k <= 3; ++k)
    if (on(formatText("TRL%d", k)))
      add(s.trailerCaptions[static_cast<std::size_t>(k)], 34 + k, formatText("TRL%d", k));
  add("Transaction", 30, "TRAN1");
  add("In-process", 40, "INP");
  add("Configuration", 45, "CFG");
  add("Operator", 55, "OPER");
  add("Memory", 81, "MEM");
  add("Math Operators", kMathOperators, "*");
  tables.setCurSel(chosen >= 0 ? chosen : transaction);
}

// Rebuilds the field list for the selected table. The record is kept in m_pFieldRecord so that
// ShowFieldName can turn a list position back into a field name; for the operators it stays null.
void CEditFieldDlg::FillFieldList() {
  win::ListBox& tables = List(*this, IdTables);
  win::ListBox& fields = List(*this, IdFields);
  fields.resetContent();
  m_pFieldRecord.reset();
  const int sel = tables.curSel();
  if (sel < 0) return;
  const int number = static_cast<int>(tables.itemData(sel));
  if (number == kMathOperators) {
    for (const auto& op : kOperators) fields.addString(op[0]);
  } else if (m_pDb) {
    m_pFieldRecord = std::make_unique<CTblData>(m_pDb, number == 81 ? "MEM" : GetTableName(number));
    m_pFieldRecord->Init(number);
    // Secret fields (passwords) are not offered.
    for (const auto& f : *m_pFieldRecord)
      if (!f->IsSecret()) fields.addString(f->GetCaption().empty() ? f->GetName() : f->GetCaption());
  }
  // Selecting from code sends no LBN_SELCHANGE, so the name box is refreshed by hand.
  if (fields.count() > 0) fields.setCurSel(0);
  ShowFieldName();
}

// Builds the text that Insert will use, in the form ParseFieldRef reads. With record 3 chosen, a
// transaction field GROSS becomes "'3GROSS" and the same field of INP "'3INP.GROSS". Operators
// give their symbol and take no record number.
void CEditFieldDlg::ShowFieldName() {
  win::ListBox& tables = List(*this, IdTables);
  win::ListBox& fields = List(*this, IdFields);
  const int t = tables.curSel(), f = fields.curSel();
  std::string name;
  if (t >= 0 && f >= 0) {
    const int number = static_cast<int>(tables.itemData(t));
    if (number == kMathOperators) {
      name = kOperators[f][1];
    } else if (m_pFieldRecord) {
      int n = 0;
      for (const auto& item : *m_pFieldRecord) {
        if (item->IsSecret()) continue;
        // Secret fields are skipped before counting, which keeps n in step with the list
        // positions.
        if (n++ == f) {
          name = number == 30 ? item->GetName() : m_pFieldRecord->GetTableName() + "." + item->GetName();
          break;
        }
      }
      const int record = Combo(*this, IdMultiple).curSel();
      if (record >= 1) name = formatText("'%d%s", record, name);
    }
  }
  setItemText(IdFieldName, name);
}

// Replaces the selection in the target box, which is the expression that last lost the focus,
// since clicking the button takes the focus away from it.
void CEditFieldDlg::InsertInExpression() {
  auto* edit = dynamic_cast<win::Edit*>(item(m_nTarget));
  if (!edit) return;
  const auto [start, end] = edit->sel();
  const bool all = start == 0 && end >= static_cast<int>(edit->text().size()) && !edit->text().empty();
  edit->replaceSel(itemText(IdFieldName));
  // Text that was wholly selected stays so after the insert. Another Insert then replaces the
  // first choice instead of adding to it.
  if (all) edit->setSel(0, -1);
  edit->setFocus();
}

// m_strCond holds the text last checked, so a condition left unchanged is not compiled again.
void CEditFieldDlg::OnCondLeft() {
  m_nTarget = IdCond;
  const std::string typed = itemText(IdCond);
  const std::string trimmed = Trim(typed);
  if (trimmed != typed) setItemText(IdCond, trimmed);
  if (trimmed != m_strCond) {
    m_strCond = trimmed;
    CheckCondition();
  }
}

// A changed expression also proposes an output length: the literal "NET" in quotes has 5
// characters and gives 3, and a single field gives its own length unless that is 0. An unchanged
// expression returns early, which keeps a length typed by hand. The length is set before
// CheckOutput because the sample is formatted with it.
void CEditFieldDlg::OnExpLeft() {
  m_nTarget = IdExp;
  const std::string trimmed = Trim(itemText(IdExp));
  if (trimmed == m_strExp) return;
  m_strExp = trimmed;
  if (trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"') {
    setItemText(IdLength, std::to_string(trimmed.size() - 2));
  } else if (IsSimpleExpression(trimmed)) {
    const CFieldRef ref = ParseFieldRef(trimmed);
    const int table = ref.valid ? FindTableByName(ref.table.c_str()) : -1;
    if (table >= 0 && m_pDb) {
      CTblData record(m_pDb, ref.table);
      record.Init(table);
      if (const CFldItem* f = record.FindField(ref.field); f && f->GetLength() != 0)
        setItemText(IdLength, std::to_string(f->GetLength()));
    }
  }
  CheckOutput();
}

// Writes the list position to the Flags box first, because CheckOutput and onOK read the flags
// from there and not from the list.
void CEditFieldDlg::OnUnits() {
  const int sel = Combo(*this, IdUnits).curSel();
  setItemText(IdFlags, std::to_string(sel < 0 ? 0 : sel));
  CheckOutput();
}

// Blank or non-numeric text counts as 0.
int CEditFieldDlg::NumberIn(int id) const { return std::atoi(itemText(id).c_str()); }

// Compiles the text to postfix and evaluates it. On failure it sets error and returns the message;
// otherwise it returns "True" or "False" for a condition, or the value formatted with the length,
// decimals and flags now in the boxes. Without a table set it returns an empty text and reports no
// error.
std::string CEditFieldDlg::Value(const std::string& text, bool condition, bool& error) {
  error = false;
  CTblSet* set = m_pTran ? m_pTran->m_pSet.get() : nullptr;
  if (!set) return {};
  CFormulaErrors errors;
  const std::string postfix = set->ParseFormula(text, &errors);
  if (errors.error) {
    error = true;
    return errors.text;
  }
  CFormulaResult result = set->EvalFormula(postfix, false, &errors);
  if (errors.error || !result) {
    error = true;
    return errors.text;
  }
  if (condition) return result->IsNonZero() ? "True" : "False";
  std::string out;
  result->Format(out, NumberIn(IdLength), NumberIn(IdDecimals), static_cast<unsigned>(NumberIn(IdFlags)));
  // A secret field's value is never shown.
  if (!result.IsTemporary() && result->IsSecret()) out.assign(out.size(), '*');
  return out;
}

// A blank condition means that the field is output without a test, hence "True". The error flag is
// kept for onOK, which asks about it before closing.
void CEditFieldDlg::CheckCondition() {
  if (!m_pTran) return;
  const std::string cond = Trim(itemText(IdCond));
  if (cond.empty()) {
    m_bCondError = false;
    setItemText(IdCondResult, "True");
    return;
  }
  setItemText(IdCondResult, Value(cond, true, m_bCondError));
}

void CEditFieldDlg::CheckOutput() {
  if (!m_pTran) return;
  const std::string exp = Trim(itemText(IdExp));
  if (exp.empty()) {  // stored as "*" at OK: nothing to compile
    m_bExpError = false;
    setItemText(IdExpResult, "");
    return;
  }
  setItemText(IdExpResult, Value(exp, false, m_bExpError));
}

// Rechecks pending edits first, so that the error flags belong to the current texts, then asks,
// and only then stores the values.
void CEditFieldDlg::onOK() {
  // The texts as they stand now, also when the last edit was not left.
  if (Trim(itemText(IdCond)) != m_strCond) OnCondLeft();
  if (Trim(itemText(IdExp)) != m_strExp) OnExpLeft();
  // Yes puts the focus in the faulty box and keeps the dialog open. No lets the expression be
  // stored with its error.
  auto ask = [this](const char* text, int id) {
    if (StationMessage(text, kProductName, msgbox::YesNo | msgbox::IconQuestion) != msgbox::IdYes) return false;
    item(id)->setFocus();
    return true;
  };
  if (m_bCondError && ask("Condition Expression Error\r\n\r\nCorrect the error now?", IdCond)) return;
  if (m_bExpError && ask("Output Expression Error\r\n\r\nCorrect the error now?", IdExp)) return;
  m_strCond = Trim(itemText(IdCond));
  m_strExp = Trim(itemText(IdExp));
  if (m_strExp.empty()) m_strExp = "\"*\"";
  // The length has to fit a byte: 300 is stored as 255 and -5 becomes 0. A length of 0 then turns
  // into 1, unless m_bWidth0 permits zero width.
  const int ln = std::clamp(NumberIn(IdLength), 0, 255);
  m_byLn = static_cast<std::uint8_t>(ln == 0 && !m_bWidth0 ? 1 : ln);
  m_byDp = static_cast<std::uint8_t>(std::clamp(NumberIn(IdDecimals), 0, 255));
  m_byFlg = static_cast<std::uint8_t>(std::clamp(NumberIn(IdFlags), 0, 255));
  const int bits[] = {IdBold, IdItalic, IdUnderline, IdDoubleWide, IdBarCode};
  m_bySty = 0;
  for (int i = 0; i < 5; ++i)
    if (Check(*this, bits[i]).check() == 1) m_bySty = static_cast<std::uint8_t>(m_bySty | (1 << i));
  endDialog(win::IDOK);
}
