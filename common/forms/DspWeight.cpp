/*
 * Shows weights and rates as a number in a display unit, with a locked box naming the unit and a
 * spin to change it. The shared base builds and drives the controls, while each derived class
 * converts between its item and the text. ShowValue keeps the exact text it wrote in m_strShown,
 * and a later difference from the edit's text is how typing is noticed. That text belongs to the
 * unit in m_byUnit, so ChangeUnit must store a typed number under the old unit before it redraws
 * in the new one.
 */
#include "common/forms/DspWeight.h"

#include "common/core/Station.h"
#include "common/records/FldRate.h"
#include "common/records/FldWeight.h"
#include "common/records/TblData.h"
#include "common/text/LangMsgBox.h"
#include "common/ui/LockedEdit.h"
#include "common/ui/NumEdit.h"
#include "common/values/NumText.h"
#include "common/values/UnitSettings.h"

using namespace platform::win;

bool OperatorHasWtuRight() {
  // The profile is null while nobody is logged in, which counts as not having the right.
  const CTblData* profile = StationGlobals().pProfile;
  return profile && profile->GetBool("WTU");
}

// ---------------------------------------------------------------- shared

void CDspUnitField::MakeControls(Window* pPage, bool spin) {
  const int ch = FormCharHeight();
  // The unit box is 32 pixels wide and the spin 15, both to the right of the control's length:
  // with x 100 and length 80 the box spans 180 to 212 and the spin 212 to 227.
  const int x = m_ptCtl.x, y = m_ptCtl.y, w = m_nCtlLen;
  m_pEdit = std::make_unique<CNumEdit>();
  m_pEdit->create(pPage, CtlId(), CtlRect(),
                  WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_RIGHT | (ReadOnly() ? ES_READONLY : 0));
  m_pEdit->m_bNegative = (m_byFlags & dspflag::Password) ? 1 : 0;
  m_pUnitBox = std::make_unique<CLockedEdit>();
  m_pUnitBox->create(pPage, kUnitBoxIdBase + m_nIndex, Rect{x + w, y, x + w + 32, y + ch},
                     WS_CHILD | WS_VISIBLE | WS_BORDER | ES_READONLY);
  m_pUnitBox->m_bGrey = ReadOnly() ? 1 : 0;
  if (spin) {
    m_pSpin = std::make_unique<UpDown>();
    m_pSpin->create(pPage, kUnitSpinIdBase + m_nIndex, Rect{x + w + 32, y, x + w + 47, y + ch},
                    WS_CHILD | WS_VISIBLE | UDS_WRAP | (ReadOnly() ? WS_DISABLED : 0));
  }
}

void CDspUnitField::DestroyCtl() {
  m_pSpin.reset();
  m_pUnitBox.reset();
  m_pEdit.reset();
  DestroyPrompt();
}

void CDspUnitField::Show(int flag) {
  for (Window* w : {static_cast<Window*>(m_pEdit.get()), static_cast<Window*>(m_pUnitBox.get()),
                    static_cast<Window*>(m_pSpin.get()), static_cast<Window*>(m_pPrompt.get())})
    ShowWindow(w, flag == 1);
}

void CDspUnitField::Enable(bool enable) {
  EnableWindow(m_pEdit.get(), enable);
  EnableWindow(m_pUnitBox.get(), enable);
  EnableWindow(m_pSpin.get(), enable && !ReadOnly());
  EnableWindow(m_pPrompt.get(), enable);
}

void CDspUnitField::SetFocus() {
  if (m_pEdit) m_pEdit->setFocus();
}

// Without an edit the result is 0, the same as a typed zero, so callers that store the number test
// m_pEdit first.
double CDspUnitField::TypedNumber() const { return m_pEdit ? ParseDecimalText(m_pEdit->text()) : 0.0; }

// ---------------------------------------------------------------- weight

namespace {
// The unit after (step > 0) or before a unit of the weight cycle; the long
// ton is not in it and stays.
std::uint8_t CycleWeightUnit(std::uint8_t unit, int step) {
  static constexpr std::uint8_t cycle[] = {WTU_SHORTTON, WTU_POUND, WTU_KILOGRAM, WTU_TONNE};
  for (int i = 0; i < 4; ++i)
    if (cycle[i] == unit) return step > 0 ? cycle[(i + 1) % 4] : step < 0 ? cycle[(i + 3) % 4] : unit;
  return unit;
}
}  // namespace

CDspWeight::~CDspWeight() { DestroyCtl(); }

CFldWeight* CDspWeight::Wt() const {
  return m_pItem && m_pItem->GetType() == FLD_WEIGHT ? static_cast<CFldWeight*>(m_pItem) : nullptr;
}

void CDspWeight::CreateCtl(Window* pPage) {
  // Set before anything is drawn, since ShowValue formats in this unit. Creating the controls
  // again also drops a unit the operator had spun to.
  m_byUnit = UnitSettings().GetCurrentUnit();
  MakeControls(pPage, OperatorHasWtuRight());
  ShowByMark();
}

void CDspWeight::ShowValue(const CWtValue& value) {
  if (!m_pEdit) return;
  const CUnitSettings& units = UnitSettings();
  // The Upper flag shows five decimals without rounding to the division. Otherwise, with an
  // increment of 20 and no decimals, 12347 pounds shows as 12340.
  m_strShown = (m_byFlags & dspflag::Upper)
                   ? FormatFixed(value.GetAs(m_byUnit), 5)
                   : FormatFixed(value.GetAs(m_byUnit, units.GetIncrement(m_byUnit)), units.GetDecimals(m_byUnit));
  m_pEdit->setText(m_strShown);
  m_pUnitBox->setText(std::string(WtUnitText(m_byUnit)));
}

void CDspWeight::ShowStored() {
  if (CFldWeight* w = Wt()) ShowValue(w->GetStored());
}

void CDspWeight::ShowCurrent() {
  if (CFldWeight* w = Wt()) ShowValue(w->GetNew());
}

bool CDspWeight::IsChanged() {
  CFldWeight* w = Wt();
  if (!w) return false;
  // Compares texts, not weights: a stored 12347 shown as 12340 would otherwise count as changed
  // though nobody typed.
  return w->GetChanged() || (m_pEdit && m_pEdit->text() != m_strShown);
}

bool CDspWeight::IsCtlModified() { return m_pEdit && m_pEdit->modified(); }

void CDspWeight::ReadEditCtl() {
  // Takes the number as displayed, rounding included, so calling this on an untouched field would
  // replace 12347 with 12340. Check IsChanged first.
  if (CFldWeight* w = Wt(); w && m_pEdit) w->SetNew(CWtValue(TypedNumber(), m_byUnit));
}

void CDspWeight::OnCommand(Window* pPage) {
  CFldWeight* w = Wt();
  // Leaving an unchanged field does nothing, so a stored weight that is off the division raises no
  // message.
  if (!w || !m_pEdit || !IsChanged()) return;
  const CWtValue value(TypedNumber(), m_byUnit);
  if (m_byFlags & dspflag::Upper) {
    m_pEdit->setText(FormatFixed(value.GetValue(), 5));
    return;
  }
  const CUnitSettings& units = UnitSettings();
  const double division = units.GetIncrement(m_byUnit);
  // With a division of 20, a typed 12345 is refused and 12340 accepted.
  if (!value.IsRounded(m_byUnit, division)) {
    CLangMsgBox box(kMsgWeightOffDivision, m_pEdit->text(), division);
    box.SetHelpLine(kHelpWeightOffDivision);
    box.Show(pPage, msgbox::IconExclamation);
    // The refused number was not passed to SetNew, so the item still has its earlier value when
    // ShowByMark redraws.
    SetFocus();
    ShowByMark();
    return;
  }
  // m_strShown is left as it was, so an accepted new number still differs from it and IsChanged
  // keeps reporting it.
  m_pEdit->setText(FormatFixed(value.GetAs(m_byUnit, division), units.GetDecimals(m_byUnit)));
}

void CDspWeight::ChangeUnit(int step) {
  CFldWeight* w = Wt();
  if (!w) return;
  const std::uint8_t old = m_byUnit;
  // The default step is 4000 and would pass for a step forward, so it is tested before the cycle.
  m_byUnit = step == kDefaultUnitStep ? UnitSettings().GetCurrentUnit() : CycleWeightUnit(m_byUnit, step);
  // Must be tested before redrawing, which overwrites both texts. A 2 typed in short tons and spun
  // to pounds is stored as 2 short tons and shown as 4000 pounds.
  if (m_pEdit && m_pEdit->text() != m_strShown) {
    // The operator typed a number: it stays a weight in the unit it was typed in.
    w->SetNew(CWtValue(TypedNumber(), old));
    ShowCurrent();
  } else {
    ShowByMark();
  }
}

// ---------------------------------------------------------------- rate

CDspRate::~CDspRate() { DestroyCtl(); }

CFldRate* CDspRate::Rate() const {
  return m_pItem && m_pItem->GetType() == FLD_RATE ? static_cast<CFldRate*>(m_pItem) : nullptr;
}

void CDspRate::CreateCtl(Window* pPage) {
  m_byUnit = UnitSettings().GetDefaultRateUnit();
  MakeControls(pPage, true);
  ShowByMark();
}

void CDspRate::ShowValue(const CRateValue& value) {
  if (!m_pEdit) return;
  m_strShown = FormatG(value.GetIn(m_byUnit));
  m_pEdit->setText(m_strShown);
  m_pUnitBox->setText(std::string(RateUnitText(m_byUnit)));
}

void CDspRate::ShowStored() {
  if (CFldRate* r = Rate()) ShowValue(r->GetStored());
}

void CDspRate::ShowCurrent() {
  if (CFldRate* r = Rate()) ShowValue(r->GetNew());
}

bool CDspRate::IsChanged() {
  CFldRate* r = Rate();
  if (!r) return false;
  // A rate shown in another unit reads back a hair off its stored value
  // (10 /tn is 11.2 /ton only to rounding): only a number the operator typed
  // counts.
  return r->GetChanged() ||
         (m_pEdit && m_pEdit->text() != m_strShown && CRateValue(TypedNumber(), m_byUnit) != r->GetStored());
}

void CDspRate::ReadEditCtl() {
  if (CFldRate* r = Rate(); r && m_pEdit) r->SetNew(CRateValue(TypedNumber(), m_byUnit));
}

void CDspRate::ChangeUnit(int step) {
  CFldRate* r = Rate();
  if (!r) return;
  const std::uint8_t old = m_byUnit;
  // Units run from 0 to 4 and wrap at both ends: up from 4 gives 0, down from 0 gives 4. A step of
  // 0 keeps the unit.
  if (step == kDefaultUnitStep) m_byUnit = UnitSettings().GetDefaultRateUnit();
  else if (step < 0) m_byUnit = static_cast<std::uint8_t>(m_byUnit == 0 ? 4 : m_byUnit - 1);
  else if (step > 0) m_byUnit = static_cast<std::uint8_t>(m_byUnit == 4 ? 0 : m_byUnit + 1);
  // The typed number is still in the old unit, so the stored rate is converted to that unit for
  // the comparison.
  if (m_pEdit && m_pEdit->text() != m_strShown && TypedNumber() != r->GetStored().GetIn(old)) {
    r->SetNew(CRateValue(TypedNumber(), old));
    ShowCurrent();
  } else {
    ShowStored();
  }
}
