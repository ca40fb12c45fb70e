/*
 * Edits a byte item through one of three controls: a check box for a single bit, a drop-down list
 * whose index is the value, or a number edit with a spin. The constructor picks the kind from the
 * flags and the prompt text, CreateCtl builds it, and from then on the methods go by which control
 * pointer is set. Values travel from item to control in ShowValue and back in ReadEditCtl, while
 * IsChanged compares the two without writing.
 */
#include <algorithm>
#include <mutex>
#include <set>

#include "common/core/Station.h"
#include "common/forms/DspField.h"
#include "common/records/FldNumbers.h"
#include "common/records/FldUnitItem.h"
#include "common/ui/NumEdit.h"
#include "common/ui/SchemeButton.h"

using namespace platform::win;

namespace {

// A flag value that names no bit is told once per field name.
void ReportBadBitFlag(const std::string& name, int value) {
  // Lives as long as the program, so opening the same form again does not repeat the message.
  static std::set<std::string> told;
  if (!told.insert(name).second) return;
  StationMessage("Display field [" + name + "]: flag value " + std::to_string(value) +
                     " names no bit of a byte; the field is shown as a number",
                 "", msgbox::IconExclamation);
}

long Number(std::string_view text) {
  long v = 0;
  ParseIntegerText(text, v);
  return v;
}

}  // namespace

CDspByte::CDspByte(CFldItem* pItem, int index, std::string prompt, Point ptPrompt, Point ptCtl,
                   std::uint16_t promptLen, std::uint16_t ctlLen, std::uint8_t flags)
    : CDspField(pItem, index, std::move(prompt), ptPrompt, ptCtl, promptLen, ctlLen, flags) {
  // 0x40 locks the field; the value of the other bits, 1-8, picks the bit of a check box.
  const int bits = flags & ~dspflag::ReadOnly;
  // The kind is the flag value plus 1, and kind - 2 is the shift used later: value 3 gives kind 4,
  // shift 2 and mask 4.
  if (bits >= 1 && bits <= 8) {
    m_byKind = static_cast<std::uint8_t>(bits + 1);
    if (m_strPrompt.empty()) m_strPrompt = " ";
    return;
  }
  if (bits > 8) ReportBadBitFlag(m_pItem ? m_pItem->GetName() : std::string{}, bits);
  // "Mode|Off|On" leaves the prompt "Mode" and the list "Off|On". The bar is looked for before the
  // tilde, so a prompt with both becomes a list.
  if (std::size_t bar = m_strPrompt.find('|'); bar != std::string::npos) {
    m_byKind = ComboKind;
    m_strList = m_strPrompt.substr(bar + 1);
    m_strPrompt.erase(bar);
  } else if (std::size_t tilde = m_strPrompt.find('~'); tilde != std::string::npos) {
    std::string range = m_strPrompt.substr(tilde + 1);
    m_strPrompt.erase(tilde);
    std::size_t dash = range.find('-');
    // "~5-20" sets both bounds, while "~20" and "~-20" set just the upper one, since a dash in
    // first place separates nothing. Number gets the whole range text for the lower bound and has
    // to stop at the dash.
    if (dash != std::string::npos && dash > 0) {
      m_byMin = static_cast<std::uint8_t>(std::clamp<long>(Number(range), 0, 255));
      m_byMax = static_cast<std::uint8_t>(std::clamp<long>(Number(std::string_view(range).substr(dash + 1)), 0, 255));
    } else {
      m_byMax = static_cast<std::uint8_t>(std::clamp<long>(Number(dash == 0 ? range.substr(1) : range), 0, 255));
    }
    // std::clamp in EditValue and OnSpin is undefined when the lower bound exceeds the upper, so
    // "~20-5" is turned round.
    if (m_byMin > m_byMax) std::swap(m_byMin, m_byMax);
  }
}

CDspByte::~CDspByte() = default;

void CDspByte::CreateCtl(Window* pPage) {
  const int ch = FormCharHeight();
  const std::uint32_t locked = ReadOnly() ? WS_DISABLED : 0;
  // Tested ahead of ComboKind, which therefore has to stay below 2 for the list to be built.
  if (m_byKind >= 2) {
    m_pCheck = std::make_unique<CSchemeButton>();
    m_pCheck->create(pPage, CtlId(), CtlRect(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | locked,
                     m_strPrompt);
  } else if (m_byKind == ComboKind) {
    m_pCombo = std::make_unique<ComboBox>();
    m_pCombo->create(pPage, CtlId(), CtlRect(15), WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | CBS_DROPDOWNLIST | locked);
    // The entries go in unsorted because their position is the byte value: in "Off|On" the entry
    // On stands for 1. With "A||B" the loop adds A, then finds the bar in front and adds "|B" as
    // the last entry.
    std::string_view rest = m_strList;
    while (!rest.empty()) {
      std::size_t bar = rest.find('|');
      if (bar == 0 || bar == std::string_view::npos) {  // a leading bar ends the list: the rest is one item
        m_pCombo->addString(std::string(rest));
        break;
      }
      m_pCombo->addString(std::string(rest.substr(0, bar)));
      rest = rest.substr(bar + 1);
    }
  } else {
    m_pEdit = std::make_unique<CNumEdit>();
    m_pEdit->create(pPage, CtlId(), CtlRect(),
                    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_RIGHT | (ReadOnly() ? ES_READONLY : 0));
    m_pSpin = std::make_unique<UpDown>();
    int x = m_ptCtl.x + m_nCtlLen;
    m_pSpin->create(pPage, kByteSpinIdBase + m_nIndex, Rect{x, m_ptCtl.y, x + 15, m_ptCtl.y + ch},
                    WS_CHILD | WS_VISIBLE | WS_BORDER | locked);
    m_pSpin->setRange(m_byMin, m_byMax);
    // OnSpin steps from the number in the edit, not from this position.
    m_pSpin->setPos(Value(false));
  }
  ShowByMark();
}

void CDspByte::DestroyCtl() {
  m_pCheck.reset();
  m_pCombo.reset();
  m_pSpin.reset();
  m_pEdit.reset();
  DestroyPrompt();
}

std::uint8_t CDspByte::Value(bool current) const {
  if (GetType() != FLD_BYTE) return 0;
  auto* item = static_cast<CFldByte*>(m_pItem);
  return current ? item->GetNew() : item->GetStored();
}

void CDspByte::ShowValue(std::uint8_t value) {
  if (GetType() != FLD_BYTE) return;
  if (m_pCombo) m_pCombo->setCurSel(value);
  if (m_pEdit) m_pEdit->setText(std::to_string(value));
  if (m_pCheck) m_pCheck->setCheck((value >> (m_byKind - 2)) & 1 ? BST_CHECKED : BST_UNCHECKED);
}

void CDspByte::ShowStored() { ShowValue(Value(false)); }
void CDspByte::ShowCurrent() { ShowValue(Value(true)); }

// Needs m_pEdit. With the range 5-20 a typed 99 counts as 20, so against a stored 20 it is no
// change.
int CDspByte::EditValue() const {
  // A typed number is kept within the range, as the spin keeps it.
  return static_cast<int>(std::clamp<long>(Number(m_pEdit->text()), m_byMin, m_byMax));
}

bool CDspByte::IsChanged() {
  if (GetType() != FLD_BYTE) return false;
  if (m_pItem->GetChanged()) return true;
  const std::uint8_t stored = Value(false);
  // No selection counts as 255; ReadEditCtl has to write the same value.
  if (m_pCombo) return (m_pCombo->curSel() < 0 ? 255 : m_pCombo->curSel()) != stored;
  if (m_pEdit) return EditValue() != stored;
  if (m_pCheck) return (m_pCheck->check() == BST_CHECKED) != (((stored >> (m_byKind - 2)) & 1) != 0);
  return false;
}

void CDspByte::ReadEditCtl() {
  if (GetType() != FLD_BYTE) return;
  auto* item = static_cast<CFldByte*>(m_pItem);
  if (m_pCombo) {
    item->SetNew(static_cast<std::uint8_t>(m_pCombo->curSel() < 0 ? 255 : m_pCombo->curSel()));
  } else if (m_pEdit) {
    item->SetNew(static_cast<std::uint8_t>(EditValue()));
  } else if (m_pCheck) {
    // Starts from the current value so that several check boxes on one item keep each other's
    // bits: stored 5 with mask 2 checked becomes 7, and a second box clearing mask 1 then makes it
    // 6.
    std::uint8_t base = item->GetChanged() ? item->GetNew() : item->GetStored();
    std::uint8_t bit = static_cast<std::uint8_t>(1u << (m_byKind - 2));
    item->SetNew(m_pCheck->check() == BST_CHECKED ? static_cast<std::uint8_t>(base | bit)
                                                  : static_cast<std::uint8_t>(base & ~bit));
  }
}

// Takes in the typed number first, so the step counts from what the user sees. The sum is an int,
// so 0 - 1 is clamped to the lower bound instead of wrapping to 255.
void CDspByte::OnSpin(int delta) {
  if (GetType() != FLD_BYTE || !m_pEdit) return;
  ReadEditCtl();
  int value = std::clamp(Value(true) + delta, static_cast<int>(m_byMin), static_cast<int>(m_byMax));
  static_cast<CFldByte*>(m_pItem)->SetNew(static_cast<std::uint8_t>(value));
  ShowCurrent();
}

void CDspByte::Show(int flag) {
  for (Window* w : {static_cast<Window*>(m_pCombo.get()), static_cast<Window*>(m_pEdit.get()),
                    static_cast<Window*>(m_pPrompt.get()), static_cast<Window*>(m_pSpin.get()),
                    static_cast<Window*>(m_pCheck.get())})
    ShowWindow(w, flag == 1);
}

// The edit is locked by ES_READONLY and may stay enabled; the other controls have no such style,
// so enabling them must respect ReadOnly here.
void CDspByte::Enable(bool enable) {
  EnableWindow(m_pEdit.get(), enable);
  EnableWindow(m_pPrompt.get(), enable);
  for (Window* w : {static_cast<Window*>(m_pCombo.get()), static_cast<Window*>(m_pSpin.get()),
                    static_cast<Window*>(m_pCheck.get())})
    EnableWindow(w, enable && !ReadOnly());
}

void CDspByte::SetFocus() {
  if (m_pEdit) m_pEdit->setFocus();
  else if (m_pCombo) m_pCombo->setFocus();
  else if (m_pCheck) m_pCheck->setFocus();
}
