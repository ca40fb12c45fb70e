#pragma once
// CSelectTblDlg: dialog 511 "Select Table to Customize", the choice of the
// table whose field definitions the table definition editor opens: the
// transaction tables as one entry (30), the data tables 0-15, then every
// other catalog table that has field definitions of its own.
#include <vector>

#include "platform/win/Dialog.h"

class CSelectTblDlg : public platform::win::Dialog {
 public:
  static constexpr int IdList = 525, IdId = 521;
  CSelectTblDlg();
  ~CSelectTblDlg() override;
  int Run(platform::win::Window* owner);

  // The entries in list order: the table number each carries.
  static std::vector<int> Entries();
  // The chosen table number; -1 until an entry is chosen.
  int Table() const { return m_nTable; }

 protected:
  void buildControls() override;
  bool onInitDialog() override;
  void onOK() override;

 private:
  void OnSelChange();
  int m_nTable = -1;
};
