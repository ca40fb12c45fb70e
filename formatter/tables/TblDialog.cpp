/*
 * Edits one field definition in a modal dialog. onInitDialog copies the field into the controls,
 * and onOK checks name, type, length and flag in turn, returning to the control at fault when a
 * check fails. The field is written only after every check and question has passed, so a cancelled
 * dialog leaves it as it was. Changes of type or length to an existing field are noted in
 * m_bChanged.
 */
#include "formatter/tables/TblDialog.h"

#include <cctype>
#include <charconv>

#include "common/core/Station.h"
#include "common/station/StationServices.h"
#include "formatter/DialogStyles.h"
#include "platform/dao/NameUtil.h"
#include "platform/sys/Format.h"
#include "platform/win/Controls.h"
#include "platform/win/DialogUnits.h"

namespace win = platform::win;

namespace {
using namespace dlgstyle;
constexpr int kMsgNameRule = 11360, kMsgByteRange = 11361;

win::ComboBox& Types(const win::Dialog& d) { return dynamic_cast<win::ComboBox&>(*d.item(CTblDialog::IdType)); }

std::string Trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t");
  // Text of blanks only ends here; substr would throw for a start of npos.
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

int Ask(const char* text) {
  return StationMessage(text, kProductName, msgbox::YesNo | msgbox::IconQuestion);
}

}  // namespace

CTblDialog::CTblDialog(CTblField& field, const std::vector<CTblField>& fields, bool isNew)
    : m_field(field), m_fields(fields), m_bNew(isNew) {}

CTblDialog::~CTblDialog() { destroy(); }

int CTblDialog::Run(win::Window* owner) { return doModal(owner, "Field Editor", win::Rect{0, 0, 100, 100}); }

void CTblDialog::buildControls() {
  win::DialogLayout l(*this);
  l.add<win::Static>(Static, {7, 9, 60, 17}, Child, "Field Name:");
  l.add<win::Edit>(IdName, {62, 7, 140, 19}, EditStyle);
  l.add<win::Static>(Static, {7, 25, 60, 33}, Child, "Type:");
  l.add<win::ComboBox>(IdType, {62, 23, 140, 100}, DropStyle);
  l.add<win::Static>(Static, {7, 41, 60, 49}, Child, "Length:");
  l.add<win::Edit>(IdLength, {62, 39, 95, 51}, EditStyle);
  l.add<win::Static>(Static, {7, 57, 60, 65}, Child, "Flag:");
  l.add<win::Edit>(IdFlag, {62, 55, 95, 67}, EditStyle);
  l.add<win::Static>(Static, {7, 73, 60, 81}, Child, "Prompt:");
  l.add<win::Edit>(IdPrompt, {62, 71, 230, 83}, EditStyle);
  l.add<win::Button>(win::IDOK, {180, 7, 230, 21}, DefaultStyle, "OK");
  l.add<win::Button>(win::IDCANCEL, {180, 25, 230, 39}, Tab, "CANCEL");
  l.sizeWindow({237, 92});
}

bool CTblDialog::onInitDialog() {
  win::ComboBox& types = Types(*this);
  for (int typ = 1; typ <= tbldefs::kTypeCount; ++typ) {
    const int at = types.addString(tbldefs::TypeName(typ));
    // The type code travels with the item, so onOK does not depend on its position in the box.
    types.setItemData(at, static_cast<std::uintptr_t>(typ));
    if (typ == m_field.typ) types.setCurSel(at);
  }
  setItemText(IdName, m_field.id);
  setItemText(IdLength, platform::sys::formatText("%d", m_field.ln));
  setItemText(IdFlag, platform::sys::formatText("%d", m_field.flg));
  setItemText(IdPrompt, m_field.pr);
  // Only a new field is named here: an existing one's column holds data.
  item(IdName)->enable(m_bNew);
  return true;
}

// Accepts a whole decimal number from 0 to 255 and nothing else: " 40 " gives 40, while "12a"
// stops before the end, "300" is out of range and "+5" is refused because from_chars takes no plus
// sign. On failure `value` is unchanged and the control gets the focus.
bool CTblDialog::TakeByte(int id, const char* what, int& value) {
  const std::string text = Trimmed(itemText(id));
  int n = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < 0 || n > 255) {
    StationLangMessageOver(this, kMsgByteRange, -1, msgbox::IconExclamation, {std::string(what)});
    item(id)->setFocus();
    return false;
  }
  value = n;
  return true;
}

void CTblDialog::onOK() {
  std::string name = Trimmed(itemText(IdName));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The rule applies to new names only; an existing field cannot be renamed here, so its name must
  // not block the dialog.
  if (m_bNew && !tbldefs::ValidFieldName(name)) {
    StationLangMessageOver(this, kMsgNameRule, -1, msgbox::IconExclamation);
    item(IdName)->setFocus();
    return;
  }
  for (const CTblField& other : m_fields) {
    // Compared by address, so a field that is itself an element of the list does not clash with
    // its own name.
    if (&other == &m_field || !platform::dao::equalsNoCase(other.id, name)) continue;
    StationMessage("ID already used", "", msgbox::Ok);
    item(IdName)->setFocus();
    return;
  }
  const int sel = Types(*this).curSel();
  // Nothing is selected when the stored type is outside 1-8; the field then keeps that type.
  const int typ = sel >= 0 ? static_cast<int>(Types(*this).itemData(sel)) : m_field.typ;
  int ln = 0, flg = 0;
  // Read into locals, and the flag is not checked once the length has failed, so the user gets one
  // message at a time.
  if (!TakeByte(IdLength, "Length", ln) || !TakeByte(IdFlag, "Flag", flg)) return;
  if (typ == 1 && ln == 0) {
    StationMessage("Length zero is invalid for string type", "", msgbox::Ok);
    item(IdLength)->setFocus();
    return;
  }
  if (!m_bNew) {
    if (typ != m_field.typ && Ask("Are you sure you want to change field type, data may be lost?") != msgbox::IdYes) {
      item(IdType)->setFocus();
      return;
    }
    // Asked only when a String stays a String, the one type whose length sets the column size: 40
    // to 20 asks, 40 to 60 does not.
    if (typ == 1 && m_field.typ == 1 && ln < m_field.ln &&
        Ask("Are you sure you want to shorten field, data may be lost?") != msgbox::IdYes) {
      item(IdLength)->setFocus();
      return;
    }
    // A new flag or prompt alone leaves this false, since neither affects the column.
    m_bChanged = typ != m_field.typ || ln != m_field.ln;
  }
  m_field.id = name;
  m_field.typ = typ;
  m_field.ln = ln;
  m_field.flg = flg;
  m_field.pr = itemText(IdPrompt);
  // A field is never left without a prompt; its name stands in.
  if (m_field.pr.empty()) m_field.pr = name;
  endDialog(win::IDOK);
}
