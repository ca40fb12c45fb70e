#pragma once
// Dialog 559 "Import Table Selection": which tables of a folder of table
// files to import. Every table but the system tables is selected at first;
// a selected system table is kept only when the operator agrees to it.
#include <vector>

#include "platform/win/Dialog.h"

class CImportTableDlg : public platform::win::Dialog {
 public:
  static constexpr int kResourceId = 559;
  static constexpr int kListId = 10311;
  static constexpr int kSelectAllId = 10312;
  static constexpr int kClearAllId = 10313;

  CImportTableDlg();
  // The chosen table ids in list order (valid after OK).
  const std::vector<int>& Chosen() const { return m_chosen; }
  // Runs the dialog; false on Cancel.
  bool Run(platform::win::Window* owner);

 protected:
  void buildControls() override;
  bool onInitDialog() override;
  void onOK() override;

 private:
  platform::win::LResult OnSelectAll(platform::win::Message& m);
  platform::win::LResult OnClearAll(platform::win::Message& m);
  std::vector<int> m_chosen;
};
