#pragma once
// CCustomStrDlg: dialog 513 "Edit Custom String", one entry of the custom
// text editor: its text (with references picked from the ID prompts, the
// transaction labels or the general texts), kind and pre-load flag.
#include <functional>

#include "formatter/tables/StrFmtWnd.h"
#include "platform/win/Dialog.h"

class CCustomStrDlg : public platform::win::Dialog {
 public:
  static constexpr int IdSource = 524, IdTexts = 525, IdItem = 526, IdInsert = 530, IdId = 521, IdExpanded = 541,
                       IdDefault = 540, IdText = 506, IdPreload = 542, IdKind = 543;
  // `taken` tells whether another entry has the number and kind already.
  CCustomStrDlg(CustomStrEntry& entry, int textWidth, std::function<bool(int id, int type)> taken);
  ~CCustomStrDlg() override;
  int Run(platform::win::Window* owner);

  // The source codes of list 524 by position: ID prompts, transaction
  // labels, general texts.
  static constexpr int kSources[3] = {0, 1, 5};

 protected:
  void buildControls() override;
  bool onInitDialog() override;
  void onOK() override;

 private:
  void FillTextList();
  void ShowReference();
  void InsertReference();

  CustomStrEntry& m_entry;
  int m_nWidth;
  std::function<bool(int, int)> m_taken;
};
