#pragma once
// CCalcWnd: the calculation editor. One row of CALC, found by its ID, is
// shown as an indented IF / THEN / END IF text in a multi-line edit box; a
// save checks the text's structure, converts it back into the stored form
// and rewrites the row with event 220 in one transaction.
#include <memory>
#include <string>

#include "formatter/FmtEditor.h"
#include "platform/win/Controls.h"

class CIdRecordset;
class CTblData;

// The edit box: Enter, Tab and the arrows stay in the text.
class CCalcEdit : public platform::win::Edit {};

class CCalcWnd : public CFmtEditor {
 public:
  static constexpr int kEditId = 321;
  static constexpr int kEscCommand = 222;
  // The calculation ID and its description come from the frame's last
  // choice, or are given.
  static CCalcWnd* Make(CFormFrame& frame, const platform::win::Rect& rect, int identity);
  static CCalcWnd* Make(CFormFrame& frame, const platform::win::Rect& rect, const std::string& id,
                        const std::string& description);
  CCalcWnd(CFormFrame* pFrame, int identity);
  ~CCalcWnd() override;

  // Reads the row and shows it; false when it could not be read.
  bool Load();
  void FormatCalc();
  // Converts the edit box's text into the converted body; false (after the
  // messages) on a structure fault.
  bool CheckIfEndIf();
  // The edit box's text differs from what was shown.
  bool CanSave() const;
  bool Save() override;
  int CanClose() override;

  const std::string& CalcId() const { return m_strId; }
  const std::string& StoredText() const { return m_strStored; }
  const std::string& ShownText() const { return m_strShown; }
  CCalcEdit& EditBox() { return m_edit; }

 protected:
  bool Write() override;
  bool preTranslate(platform::win::Message& m) override;

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  void OnEditChange();
  std::string StoredBody() const;
  std::unique_ptr<CIdRecordset> OpenRow();

  std::string m_strId, m_strDesc;
  std::unique_ptr<CTblData> m_pRecord;
  CCalcEdit m_edit;
  std::string m_strStored, m_strShown, m_strBody;
  bool m_bFilling = false;
};
