#pragma once
// Display fields: one row of a display form, shown as a prompt and the
// controls of one typed field item of the form's record. A field creates
// and destroys its controls in any parent window (a form's page), copies the
// item's stored or new value into them, tells whether they differ from the
// item, reads them back into the item's new value, and shows, enables and
// focuses itself. One class per field type; weights and rates are in
// DspWeight.h.
//
// Control ids, for field number n: 600 + n the main control, 1600 + n the
// unit box and 2600 + n the unit spin of a weight or rate, 5600 + n the spin
// of a Byte edit, 9600 + n the lookup button of a String, 10101 + n the check
// box of a Time, 62000 a highlighted prompt; a command button has its
// command id.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/records/FldItem.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"

class CTextEdit;
class CNumEdit;
class CSchemeButton;
class CFldGrid;
class CIdAutoComplete;
class CFldString;

// ---- control ids and flag bits
inline constexpr int kCtlIdBase = 600;
inline constexpr int kUnitBoxIdBase = 1600;
inline constexpr int kUnitSpinIdBase = 2600;
inline constexpr int kByteSpinIdBase = 5600;
inline constexpr int kLookupIdBase = 9600;
inline constexpr int kTimeCheckIdBase = 10101;
inline constexpr int kTitlePromptId = 62000;

namespace dspflag {
inline constexpr std::uint8_t RightPrompt = 0x01;  // prompt right-aligned
inline constexpr std::uint8_t Keep = 0x02;         // kept when the form clears its fields
inline constexpr std::uint8_t Grid = 0x04;         // String: lines in a line grid
inline constexpr std::uint8_t Password = 0x08;     // String: hidden; numbers: negatives; grid: one line high
inline constexpr std::uint8_t Upper = 0x10;        // String: typed in capitals; Weight: five decimals
inline constexpr std::uint8_t Title = 0x20;        // prompt id 62000, title colour
inline constexpr std::uint8_t ReadOnly = 0x40;     // every control of the field is locked
}  // namespace dspflag

// ---- process-wide settings of the fields
// Height of a character cell of the main window's font (18 until set).
int FormCharHeight();
void SetFormCharHeight(int height);
// Time fields use the date-time picker (on) or a text edit (off). On at start.
bool DatePickerAvailable();
void SetDatePickerAvailable(bool on);

class CDspField {
 public:
  CDspField(CFldItem* pItem, int index, std::string prompt, platform::win::Point ptPrompt,
            platform::win::Point ptCtl, std::uint16_t promptLen, std::uint16_t ctlLen, std::uint8_t flags);
  virtual ~CDspField();
  CDspField(const CDspField&) = delete;
  CDspField& operator=(const CDspField&) = delete;

  virtual int GetType() const { return m_pItem ? m_pItem->GetType() : 0; }
  virtual std::string GetName() const { return m_pItem ? m_pItem->GetName() : std::string{}; }
  virtual void CreateCtl(platform::win::Window* pPage) = 0;
  virtual void DestroyCtl() = 0;
  virtual void ShowStored() = 0;
  virtual void ShowCurrent() = 0;
  virtual bool IsChanged() = 0;
  virtual void ReadEditCtl() = 0;
  virtual void Show(int flag) = 0;
  virtual void Enable(bool enable) = 0;
  virtual void SetFocus() = 0;
  // The field was left; message boxes are owned by `pPage`.
  virtual void OnCommand(platform::win::Window* pPage) = 0;
  virtual void OnDateButton() {}
  virtual bool IsCtlModified() { return false; }
  virtual void MoveField(int width, int height) { (void)width, (void)height; }

  // The prompt (a static text) and then, with a control position, the controls.
  void CreatePrompt(platform::win::Window* pPage);
  void SetCtlText(const std::string& text);

  CFldItem* GetItem() const { return m_pItem; }
  int GetIndex() const { return m_nIndex; }
  std::uint8_t GetFlags() const { return m_byFlags; }
  const std::string& GetPromptText() const { return m_strPrompt; }
  platform::win::Static* GetPrompt() const { return m_pPrompt.get(); }
  platform::win::Window* GetCtl() const { return m_pCtl.get(); }
  CDspField* m_pNext = nullptr;  // next field of the form (the form owns the chain)

 protected:
  bool ReadOnly() const { return (m_byFlags & dspflag::ReadOnly) != 0; }
  int CtlId() const { return kCtlIdBase + m_nIndex; }
  platform::win::Rect CtlRect(int heightCells = 1) const;
  // The value shown when the controls are made: new when marked, else stored.
  void ShowByMark();
  void DestroyPrompt();
  // Shows (flag 1, or any non-zero with `anyNonZero`) or hides a control.
  static void ShowWindow(platform::win::Window* w, bool show);
  static void EnableWindow(platform::win::Window* w, bool enable);
  virtual bool HasPrompt() const { return true; }
  virtual std::string PromptCaption() const;

  CFldItem* m_pItem;
  platform::win::Point m_ptPrompt;
  std::string m_strPrompt;
  platform::win::Point m_ptCtl;
  int m_nIndex;
  std::uint16_t m_nPromptLen;
  std::uint16_t m_nCtlLen;
  std::unique_ptr<platform::win::Static> m_pPrompt;
  std::uint8_t m_byFlags;
  std::unique_ptr<platform::win::Window> m_pCtl;  // the main control, for the classes that hold one
};

// A text: an edit, or a line grid (flag 0x04); a lookup button and ID
// completion when the prompt names a lookup ("Vehicle~0").
class CDspString : public CDspField {
 public:
  static constexpr std::uint8_t kNoLookup = 255;
  CDspString(CFldItem* pItem, int index, std::string prompt, platform::win::Point ptPrompt, platform::win::Point ptCtl,
             std::uint16_t promptLen, std::uint16_t ctlLen, std::uint8_t flags);
  ~CDspString() override;

  void CreateCtl(platform::win::Window* pPage) override;
  void DestroyCtl() override;
  void ShowStored() override;
  void ShowCurrent() override;
  bool IsChanged() override;
  void ReadEditCtl() override;
  void Show(int flag) override;
  void Enable(bool enable) override;
  void SetFocus() override;
  void OnCommand(platform::win::Window* pPage) override;

  // A catalog table id, a chooser letter ('O', 'L', 'M', 'N') or kNoLookup.
  std::uint8_t GetLookup() const { return m_byLookup; }
  CTextEdit* GetEdit() const;
  platform::win::Button* GetLookupButton() const { return m_pButton.get(); }
  CFldGrid* GetGrid() const { return m_pGrid.get(); }
  CIdAutoComplete* GetAutoComplete() const { return m_pAuto.get(); }

 private:
  CFldString* Str() const;
  std::string ControlText() const;
  void ShowText(const std::string& text);

  std::unique_ptr<platform::win::Button> m_pButton;
  std::unique_ptr<CFldGrid> m_pGrid;
  std::uint8_t m_byLookup = kNoLookup;
  std::unique_ptr<CIdAutoComplete> m_pAuto;
};

// A number: LongInt ("%d") and Double (by the item's flags: 0x20 "%.2f",
// 0x40 "%.4f", else "%.12g").
class CDspNumber : public CDspField {
 public:
  using CDspField::CDspField;
  void CreateCtl(platform::win::Window* pPage) override;
  void DestroyCtl() override;
  void Show(int flag) override;
  void Enable(bool enable) override;
  void SetFocus() override;
  CNumEdit* GetEdit() const;
};

class CDspLongInt : public CDspNumber {
 public:
  using CDspNumber::CDspNumber;
  void ShowStored() override;
  void ShowCurrent() override;
  bool IsChanged() override;
  void ReadEditCtl() override;
  void OnCommand(platform::win::Window*) override {}

 private:
  void ShowValue(std::int32_t value);
};

class CDspDouble : public CDspNumber {
 public:
  using CDspNumber::CDspNumber;
  void ShowStored() override;
  void ShowCurrent() override;
  bool IsChanged() override;
  void ReadEditCtl() override;
  // Shows the typed number again in the field's format.
  void OnCommand(platform::win::Window* pPage) override;

 private:
  void ShowValue(double value);
};

// A byte: a check box for one bit (flag value 1-8: bit value - 1, several
// fields sharing one item), a combo box ("Mode|Off|On|Auto": the selection
// is the value, none 255), or an edit with a spin limited to a range
// ("Count~2-9", "Count~9", else 0-255).
class CDspByte : public CDspField {
 public:
  enum Kind { EditKind = 0, ComboKind = 1 };  // 2 + bit: a check box
  CDspByte(CFldItem* pItem, int index, std::string prompt, platform::win::Point ptPrompt, platform::win::Point ptCtl,
           std::uint16_t promptLen, std::uint16_t ctlLen, std::uint8_t flags);
  ~CDspByte() override;

  void CreateCtl(platform::win::Window* pPage) override;
  void DestroyCtl() override;
  void ShowStored() override;
  void ShowCurrent() override;
  bool IsChanged() override;
  void ReadEditCtl() override;
  void Show(int flag) override;
  void Enable(bool enable) override;
  void SetFocus() override;
  void OnCommand(platform::win::Window*) override {}
  // The spin of the edit moved by `delta`: the new value, within the range.
  void OnSpin(int delta);

  int GetKind() const { return m_byKind; }
  int GetMin() const { return m_byMin; }
  int GetMax() const { return m_byMax; }
  const std::string& GetList() const { return m_strList; }
  CNumEdit* GetEdit() const { return m_pEdit.get(); }
  platform::win::ComboBox* GetCombo() const { return m_pCombo.get(); }
  platform::win::UpDown* GetSpin() const { return m_pSpin.get(); }
  CSchemeButton* GetCheck() const { return m_pCheck.get(); }

 private:
  std::uint8_t Value(bool current) const;
  void ShowValue(std::uint8_t value);
  int EditValue() const;  // the typed number within the range

  std::uint8_t m_byKind = EditKind;
  std::uint8_t m_byMin = 0;
  std::uint8_t m_byMax = 255;
  std::string m_strList;
  std::unique_ptr<CNumEdit> m_pEdit;
  std::unique_ptr<platform::win::ComboBox> m_pCombo;
  std::unique_ptr<platform::win::UpDown> m_pSpin;
  std::unique_ptr<CSchemeButton> m_pCheck;
};

class CDspBool : public CDspField {
 public:
  using CDspField::CDspField;
  void CreateCtl(platform::win::Window* pPage) override;
  void DestroyCtl() override;
  void ShowStored() override;
  void ShowCurrent() override;
  bool IsChanged() override;
  void ReadEditCtl() override;
  void Show(int flag) override;
  void Enable(bool enable) override;
  void SetFocus() override;
  void OnCommand(platform::win::Window*) override {}
  CSchemeButton* GetCheck() const;

 private:
  void ShowValue(bool value);
};

// A date and time: a check box (the prompt) and a date-time picker shown
// while it is checked, or, with the picker switched off, a text edit.
class CDspTime : public CDspField {
 public:
  using CDspField::CDspField;
  ~CDspTime() override;
  void CreateCtl(platform::win::Window* pPage) override;
  void DestroyCtl() override;
  void ShowStored() override;
  void ShowCurrent() override;
  bool IsChanged() override;
  void ReadEditCtl() override;
  void Show(int flag) override;
  void Enable(bool enable) override;
  void SetFocus() override;
  void OnCommand(platform::win::Window*) override {}
  // The check box was clicked: the picker shows while it is checked.
  void OnDateButton() override;

  CTextEdit* GetEdit() const;
  platform::win::DateTimePicker* GetPicker() const { return m_pPicker.get(); }
  CSchemeButton* GetCheck() const { return m_pCheck.get(); }
  // What the controls hold: the edit's text (empty: the empty date), or the
  // picker's value (null when unchecked).
  CDateTime ControlValue() const;

 protected:
  bool HasPrompt() const override;

 private:
  void ShowValue(const CDateTime& value);

  std::unique_ptr<platform::win::DateTimePicker> m_pPicker;
  std::unique_ptr<CSchemeButton> m_pCheck;
};

// A push button (DSP name "*<command id>") whose click is its command.
class CDspCmdBtn : public CDspField {
 public:
  CDspCmdBtn(std::string name, int index, std::string prompt, platform::win::Point ptPrompt, platform::win::Point ptCtl,
             std::uint16_t promptLen, std::uint16_t ctlLen, std::uint8_t flags);
  int GetType() const override { return FLD_CMDBTN; }
  std::string GetName() const override { return m_strName; }
  int GetCommandId() const { return m_nCommandId; }
  void CreateCtl(platform::win::Window* pPage) override;
  void DestroyCtl() override;
  void ShowStored() override {}
  void ShowCurrent() override {}
  bool IsChanged() override { return false; }
  void ReadEditCtl() override {}
  void Show(int flag) override;
  void Enable(bool enable) override;
  void SetFocus() override;
  void OnCommand(platform::win::Window*) override {}
  // Places the button by its per-mille position in a view of that size.
  void MoveField(int width, int height) override;
  platform::win::Button* GetButton() const;

 protected:
  bool HasPrompt() const override { return false; }

 private:
  std::string m_strName;
  int m_nCommandId = 0;
};

// A text of its own: the prompt shows the label's text (with a colon after
// it when the DSP name begins with '@', without one when the name is empty).
class CDspLabel : public CDspField {
 public:
  CDspLabel(std::string name, int index, std::string prompt, platform::win::Point ptPrompt, platform::win::Point ptCtl,
            std::uint16_t promptLen, std::uint16_t ctlLen, std::uint8_t flags);
  ~CDspLabel() override;
  void CreateCtl(platform::win::Window*) override {}
  void DestroyCtl() override;
  void ShowStored() override;
  void ShowCurrent() override;
  bool IsChanged() override { return false; }
  void ReadEditCtl() override {}
  void Show(int flag) override;
  void Enable(bool enable) override;
  void SetFocus() override;
  void OnCommand(platform::win::Window*) override {}

 private:
  std::unique_ptr<CFldString> m_pOwnItem;
};
