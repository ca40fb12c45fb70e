#pragma once
// Weight and rate display fields: the value shown in a display unit the
// operator can spin through, next to a locked box with the unit's name.
// A weight is shown rounded to the scale division of its display unit, and a
// typed weight off that division is refused when the field is left (message
// 160, help line 161). A weight spin is made only for an operator with the
// WTU right; the rate spin always.
#include <cstdint>
#include <memory>
#include <string>

#include "common/forms/DspField.h"
#include "common/values/WtValue.h"

class CLockedEdit;
class CFldWeight;
class CFldRate;

// The message and help line of a refused weight.
inline constexpr int kMsgWeightOffDivision = 160;
inline constexpr int kHelpWeightOffDivision = 161;
// ChangeUnit's step that asks for the default unit.
inline constexpr int kDefaultUnitStep = 4000;

// Whether the logged-in operator may change the weight unit (none logged in: no).
bool OperatorHasWtuRight();

class CDspUnitField : public CDspField {
 public:
  using CDspField::CDspField;
  void DestroyCtl() override;
  void Show(int flag) override;
  void Enable(bool enable) override;
  void SetFocus() override;

  std::uint8_t GetDisplayUnit() const { return m_byUnit; }
  CNumEdit* GetEdit() const { return m_pEdit.get(); }
  CLockedEdit* GetUnitBox() const { return m_pUnitBox.get(); }
  platform::win::UpDown* GetSpin() const { return m_pSpin.get(); }

 protected:
  void MakeControls(platform::win::Window* pPage, bool spin);
  double TypedNumber() const;

  std::uint8_t m_byUnit = 0;
  std::unique_ptr<CNumEdit> m_pEdit;
  std::unique_ptr<CLockedEdit> m_pUnitBox;
  std::unique_ptr<platform::win::UpDown> m_pSpin;
};

class CDspWeight : public CDspUnitField {
 public:
  using CDspUnitField::CDspUnitField;
  ~CDspWeight() override;
  void CreateCtl(platform::win::Window* pPage) override;
  void ShowStored() override;
  void ShowCurrent() override;
  bool IsChanged() override;
  void ReadEditCtl() override;
  // Refuses a typed weight off the division of the display unit.
  void OnCommand(platform::win::Window* pPage) override;
  bool IsCtlModified() override;
  // The next (step > 0) or previous unit of short ton, pound, kilogram,
  // tonne; kDefaultUnitStep: the current weight unit. A typed number is kept
  // in the unit it was typed in.
  void ChangeUnit(int step);
  const std::string& GetShownText() const { return m_strShown; }

 private:
  CFldWeight* Wt() const;
  void ShowValue(const CWtValue& value);
  std::string m_strShown;
};

class CDspRate : public CDspUnitField {
 public:
  using CDspUnitField::CDspUnitField;
  ~CDspRate() override;
  void CreateCtl(platform::win::Window* pPage) override;
  void ShowStored() override;
  void ShowCurrent() override;
  bool IsChanged() override;
  void ReadEditCtl() override;
  void OnCommand(platform::win::Window*) override {}
  // Through the five rate units, wrapping; kDefaultUnitStep: the default rate unit.
  void ChangeUnit(int step);

 private:
  CFldRate* Rate() const;
  void ShowValue(const CRateValue& value);
  std::string m_strShown;
};
