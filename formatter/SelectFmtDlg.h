#pragma once
// CSelectFmtDlg: the three choosers of the Customize menu, one fixed table
// each: dialog 517 the display forms (number and table), 519 the
// maintenance lists (number and table), 518 the calculations (key).
#include <string>

#include "platform/win/Dialog.h"

struct CSelectFmtRow {
  const char* caption;  // with "\n\" references to captions and texts
  int number;           // form or list number; -1 for a calculation
  int table;            // table number; -1 none
  const char* key;      // calculation key, or null
};

class CSelectFmtDlg : public platform::win::Dialog {
 public:
  static constexpr int IdList = 525, IdId = 521;
  explicit CSelectFmtDlg(int dialog);
  ~CSelectFmtDlg() override;
  int Run(platform::win::Window* owner);
  static const CSelectFmtRow* Rows(int dialog, int& count);

  // After OK.
  int Number() const { return m_nNumber; }
  int Table() const { return m_nTable; }
  const std::string& Key() const { return m_strKey; }
  const std::string& Caption() const { return m_strCaption; }

 protected:
  void buildControls() override;
  bool onInitDialog() override;
  void onOK() override;

 private:
  void OnSelChange();
  void OnDblClick() { onOK(); }
  int m_nDialog;
  int m_nNumber = -1, m_nTable = -1;
  std::string m_strKey, m_strCaption;
};
