#pragma once
// CConfigFrame: the configuration program's main window. It opens the
// station database, logs the supervisor in (automatic login or the login
// window), and holds one work window at a time between the header and the
// status bar: the login window, the configuration menu, a configuration
// page or the operator list. Everything but closing, logging in and help
// needs a profile of level 100 or more. A networked station answers and
// sends presence queries; on close the frame may start another program.
#include <memory>
#include <string>

#include "common/app/StationFrame.h"
#include "platform/win/Menu.h"
#include "setup/ConfigSeams.h"

class CConfigMenuWnd;
class CConfigPageWnd;
class CConfigExitOthersDlg;
class CHdrWindow;

namespace cfgcmd {
inline constexpr int General = 101, Scale = 102, Hardware = 103, Operation = 104, Operators = 105, TareExpiry = 106,
                     Report = 297, PostLogin = 299, Exit = 301, Reprint = 303, Menu = 305, HelpContents = 307,
                     HelpTopic = 308, About = 309, NextUnit = 351, NextPage = 352, Logout = 359, Link1 = 361,
                     Link2 = 362, Halvik = 366, Formatter = 367, ReadMe = 394, Properties = 401, ChildDone = 226,
                     ExitOthers = 631, PaneFirst = 641, PaneLast = 652, Colours = 10239, NextLanguage = 40001,
                     DisplayMemory = 40015, Help = 57670, HelpIndex = 57667, HelpFinder = 57671,
                     ContextHelp = 57669;
}  // namespace cfgcmd

namespace cfgevent {
inline constexpr int Start = 203, Exit = 204, Login = 207, NoRight = 208, TimeChanged = 219;
}  // namespace cfgevent

inline constexpr int kSupervisorLevel = 100;

class CConfigFrame : public CStationFrame, public IConfigToolHost {
 public:
  CConfigFrame();
  ~CConfigFrame() override;

  bool CreateFrame(int showCommand);

  // IConfigToolHost
  platform::win::Window& Owner() override { return *this; }
  platform::dao::Database& Database() override { return m_db; }
  bool OpenStationDatabase(platform::dao::Database& db, bool exclusive, const std::string& path) override;

  // A profile of level 100 or more is logged in (and the database is open).
  bool IsSupervisor() const;
  CConfigMenuWnd* MenuWindow() const { return m_pMenuWnd.get(); }
  CConfigPageWnd* PageWindow() const { return m_pPageWnd.get(); }
  platform::win::Window* LoginWindow() const { return m_pLoginWnd.get(); }
  platform::win::Window* OperatorList() const { return m_pOperList.get(); }
  CHdrWindow* Header() const { return m_pHeader.get(); }
  platform::win::Menu& MainMenu() { return *m_pMenu; }
  int NextProgram() const { return m_nNextProgram; }
  // The work area: the client area less the status bar.
  platform::win::Rect WorkArea() const;

  // Presence (networked stations).
  void ReadMailslot() override;
  CConfigExitOthersDlg* ExitOthers() const { return m_pExitOthers; }

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnClose(platform::win::Message& m);
  platform::win::LResult OnPaint(platform::win::Message& m);
  platform::win::LResult OnSetFocusMsg(platform::win::Message& m);
  platform::win::LResult OnCommand(platform::win::Message& m);
  void OnUpdate(platform::win::Window::CommandState& state);
  bool Allowed(int command) const;

  void BuildResourceMenu();
  void BuildMenuFromTable(int menuNumber);
  void BuildButtonBar();
  void UpdateMenuPane();
  void AutoLogin();
  void OpenLoginWindow();
  void OnPostLogin();
  void OnConfigMenu();
  void OnConfigPage(int command);
  void OnLogout();
  void OnExit();
  void OnAbout();
  void OnToggleLayout();
  void OnSetDisplayMemory();
  void OnExitOthers();
  void OnTool(int command);
  void OnConfigReport();
  void CloseWorkWindows();
  void LayOut() override;

  std::unique_ptr<CConfigMenuWnd> m_pMenuWnd;
  std::unique_ptr<platform::win::Window> m_pLoginWnd;
  std::unique_ptr<CConfigPageWnd> m_pPageWnd;
  std::unique_ptr<platform::win::Window> m_pOperList;
  int m_nNextProgram = 0;
  CConfigExitOthersDlg* m_pExitOthers = nullptr;
  std::unique_ptr<platform::win::Menu> m_pMenu;

  std::unique_ptr<CHdrWindow> m_pHeader;
  platform::win::AcceleratorTable m_accel;
};
