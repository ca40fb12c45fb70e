/*
 * Edits a date and time field in one of two ways: a checkbox with a date picker when the item is a
 * time field and the picker is available, otherwise a plain text edit. CreateCtl makes that
 * choice, and later methods go by which control pointers are set. Values pass from the item
 * through ShowValue to the controls and come back through ControlValue, which IsChanged compares
 * with the stored value and ReadEditCtl hands to the item as its new one. "No date" may be a null
 * status or the empty date, and NoDate accepts both.
 */
#include <cctype>

#include "common/forms/DspField.h"
#include "common/records/FldTime.h"
#include "common/station/SysSettings.h"
#include "common/ui/SchemeButton.h"
#include "common/ui/TextEdit.h"

using namespace platform::win;

namespace {

const CFldTime* TimeItem(const CFldItem* item) {
  return item && item->GetType() == FLD_TIME ? static_cast<const CFldTime*>(item) : nullptr;
}

// No date: a null value or the empty date.
bool NoDate(const CDateTime& t) { return t.GetStatus() == CDateTime::null || t == EmptyDateTime(); }

DateTime ToPicker(const CDateTime& t) {
  return DateTime{t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(), t.GetSecond()};
}

CDateTime FromPicker(const DateTime& t) { return CDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second); }

// The form the field writes, "mm/dd/yyyy hh:mm:ss" exactly.
bool IsShownForm(std::string_view s) {
  // A 0 in the shape stands for any digit and other characters must match exactly. Ranges are not
  // tested, so 99/99/9999 99:99:99 passes too.
  static constexpr std::string_view shape = "00/00/0000 00:00:00";
  if (s.size() != shape.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (shape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != shape[i]) return false;
  return true;
}

// Typed text in the user's locale: a day-first locale swaps the first two
// numbers of a date before the language-neutral reading.
CDateTime ParseTyped(const std::string& text) {
  CDateTime t;
  std::string s = text;
  // Text in the field's own form is month-first whatever the locale, so swapping it would turn an
  // untouched 03/04/2024 into another day.
  if (!IsShownForm(s) && SysSettings().localeFormats &&
      SysSettings().localeFormats().dateOrder == CLocaleFormats::DayMonthYear) {
    std::size_t a = s.find_first_not_of(' ');
    std::size_t sep1 = s.find_first_of("/-.", a);
    std::size_t sep2 = sep1 == std::string::npos ? sep1 : s.find_first_of("/-.", sep1 + 1);
    // At most two characters may precede the first separator, so a year-first 2024-03-05 is left
    // alone. Day-first 25/12/2024 becomes 12/25/2024, and whatever follows the second number is
    // carried over unchanged.
    if (a != std::string::npos && sep2 != std::string::npos && sep1 - a <= 2)
      s = s.substr(sep1 + 1, sep2 - sep1 - 1) + s[sep1] + s.substr(a, sep1 - a) + s.substr(sep2);
  }
  t.ParseDateTime(s);
  return t;
}

}  // namespace

CDspTime::~CDspTime() = default;

// The checkbox carries the prompt text as its own label, so a separate prompt is needed only
// beside the plain edit.
bool CDspTime::HasPrompt() const { return !(TimeItem(m_pItem) && DatePickerAvailable()); }

CTextEdit* CDspTime::GetEdit() const { return static_cast<CTextEdit*>(m_pCtl.get()); }

void CDspTime::CreateCtl(Window* pPage) {
  const CFldTime* item = TimeItem(m_pItem);
  if (!item || !DatePickerAvailable()) {
    auto edit = std::make_unique<CTextEdit>();
    edit->create(pPage, CtlId(), CtlRect(),
                 WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | (ReadOnly() ? ES_READONLY : 0));
    if (m_pItem && m_pItem->GetLength() != 0) edit->setLimitText(m_pItem->GetLength());
    m_pCtl = std::move(edit);
    ShowByMark();
    return;
  }
  // Neither a checkbox nor a picker has a read-only style, so a read-only field disables them
  // instead.
  const std::uint32_t locked = ReadOnly() ? WS_DISABLED : 0;
  m_pCheck = std::make_unique<CSchemeButton>();
  m_pCheck->create(pPage, kTimeCheckIdBase + m_nIndex,
                   Rect{m_ptPrompt.x, m_ptPrompt.y, m_ptPrompt.x + m_nPromptLen, m_ptPrompt.y + FormCharHeight()},
                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_LEFTTEXT | locked, m_strPrompt + ":");
  const std::uint8_t f = item->GetFlags();
  m_pPicker = std::make_unique<DateTimePicker>();
  m_pPicker->create(pPage, CtlId(), CtlRect(),
                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | locked | (f & 0x10 ? DTS_TIMEFORMAT | DTS_UPDOWN : 0));
  std::string format;
  // Bit 0x10 drops the date part and bit 0x20 the time part. With neither set and both settings at
  // 2, the format is dd'/'MM'/'yyyy HH':'mm':'ss, where the quotes keep the separators literal.
  if (!(f & 0x10)) {
    switch (SysSettings().byDateFmt) {
      case 3: format = "yyyy'/'MM'/'dd"; break;
      case 2: format = "dd'/'MM'/'yyyy"; break;
      default: format = "MM'/'dd'/'yyyy"; break;
    }
  }
  if (!(f & 0x20)) format += SysSettings().byTimeFmt == 2 ? " HH':'mm':'ss" : " hh':'mm':'ss tt";
  m_pPicker->setFormat(format);
  const CDateTime& current = item->GetCurrent();
  m_pCheck->setCheck(current.IsValid() && !NoDate(current) ? BST_CHECKED : BST_UNCHECKED);
  ShowByMark();
  // Runs last so that the picker's visibility ends up following the checkbox.
  OnDateButton();
}

void CDspTime::DestroyCtl() {
  m_pCheck.reset();
  m_pPicker.reset();
  m_pCtl.reset();
  DestroyPrompt();
}

void CDspTime::ShowValue(const CDateTime& value) {
  if (m_pCtl) m_pCtl->setText(value.IsValid() && !NoDate(value) ? value.Format() : std::string{});
  if (m_pPicker) {
    bool date = value.IsValid() && !NoDate(value);
    // Without a date the picker keeps its previous value and is only hidden, because ToPicker
    // copies the date parts and has no way to express "none".
    if (date) m_pPicker->set(ToPicker(value));
    m_pCheck->setCheck(date ? BST_CHECKED : BST_UNCHECKED);
    ShowWindow(m_pPicker.get(), date);
  }
}

void CDspTime::ShowStored() {
  if (const CFldTime* item = TimeItem(m_pItem)) ShowValue(item->GetStored());
}

void CDspTime::ShowCurrent() {
  if (const CFldTime* item = TimeItem(m_pItem)) ShowValue(item->GetNew());
}

CDateTime CDspTime::ControlValue() const {
  if (m_pCtl) {
    const std::string& text = m_pCtl->text();
    if (text.find_first_not_of(' ') == std::string::npos) return EmptyDateTime();
    return ParseTyped(text);
  }
  // The checkbox decides whether there is a date: an unticked one gives a null value, whatever the
  // hidden picker still holds.
  if (m_pPicker && m_pCheck && m_pCheck->check() == BST_CHECKED) {
    DateTime t;
    m_pPicker->get(t);
    return FromPicker(t);
  }
  CDateTime none = EmptyDateTime();
  none.SetStatus(CDateTime::null);
  return none;
}

bool CDspTime::IsChanged() {
  const CFldTime* item = TimeItem(m_pItem);
  if (!item) return false;
  if (item->GetChanged()) return true;
  if (!m_pCtl && !m_pPicker) return false;
  CDateTime shown = ControlValue();
  const CDateTime& stored = item->GetStored();
  // An empty edit or a cleared box over a field without a date is no change.
  if (NoDate(shown) && NoDate(stored)) return false;
  return !(shown == stored);
}

void CDspTime::ReadEditCtl() {
  // Before the controls exist ControlValue would return a null date, and passing that on would
  // overwrite the item's value.
  if (!TimeItem(m_pItem) || (!m_pCtl && !m_pPicker)) return;
  static_cast<CFldTime*>(m_pItem)->SetNew(ControlValue());
}

void CDspTime::OnDateButton() {
  // The box must be visible as well as ticked, or a hidden field would get its picker back.
  if (m_pPicker && m_pCheck) ShowWindow(m_pPicker.get(), m_pCheck->check() == BST_CHECKED && m_pCheck->shown());
}

void CDspTime::Show(int flag) {
  ShowWindow(m_pCtl.get(), flag != 0);
  ShowWindow(m_pPrompt.get(), flag != 0);
  ShowWindow(m_pCheck.get(), flag != 0);
  ShowWindow(m_pPicker.get(), flag != 0 && m_pCheck && m_pCheck->check() == BST_CHECKED);
}

void CDspTime::Enable(bool enable) {
  EnableWindow(m_pCtl.get(), enable);
  EnableWindow(m_pPrompt.get(), enable);
  // A read-only picker and checkbox stay disabled even when the form is enabled; the edit can be
  // enabled because ES_READONLY already blocks typing.
  EnableWindow(m_pPicker.get(), enable && !ReadOnly());
  EnableWindow(m_pCheck.get(), enable && !ReadOnly());
}

void CDspTime::SetFocus() {
  if (m_pCtl) m_pCtl->setFocus();
  if (m_pPicker) m_pPicker->setFocus();
}
