#pragma once
// CUtilMenuWindow: the utilities menu. It lists the utility functions the
// logged-in operator's rights allow and opens the chosen one as its child
// over its whole client area: the post and clear window in one of its
// modes, the transaction utility list, the send queue lists or the system
// log window.
#include <memory>
#include <vector>

#include "common/ui/QetWnd.h"
#include "platform/win/Controls.h"

inline constexpr int kUtilMenuWindowId = 6;
inline constexpr int kUtilMenuListId = 10;
inline constexpr int kUtilMenuHelp = 543;
inline constexpr int kUtilEntryFirst = 5000, kUtilEntryLast = 5018;

class CUtilMenuWindow : public CQetWnd {
 public:
  CUtilMenuWindow();
  ~CUtilMenuWindow() override;

  bool Create(const platform::win::Rect& rect, platform::win::Window* owner);

  void OnUnitChange() override;
  void OnEndSelectWnd() override { OnCloseChild(); }

  // Fills the list from the rights and settings (on creation and 10124).
  void FillMenu();
  // Opens utility `index` (command - 5000) as the child window.
  void OpenEntry(int index);
  void OnCloseChild();

  platform::win::ListBox& Menu() { return m_menu; }
  // The commands of the rows shown, in list order.
  std::vector<int> MenuCommands() const;
  platform::win::Window* Child() const { return m_pChild.get(); }

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  platform::win::LResult OnSetFocus(platform::win::Message& m);
  void OnEntry(int command);
  void OnOK();
  void OnCancel();
  void OnChangeOperator();
  void OnRelayout();
  void OnNextPage();
  void LayOut();

  platform::win::Window* m_pOwner = nullptr;
  platform::win::ListBox m_menu;
  std::unique_ptr<platform::win::Window> m_pChild;
};

// Opens the utilities menu (command 356) over `rect` as the owner's view.
std::unique_ptr<CUtilMenuWindow> OpenUtilMenuWindow(const platform::win::Rect& rect, platform::win::Window* owner);
