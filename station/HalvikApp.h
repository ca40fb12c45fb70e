#pragma once
// CHalvikApp: the weighing program's start. It prepares the process before
// the main window exists (program folder, language texts, the
// workstation's configuration, the database engine choice, the support-file
// check, the station name and mailslots from the command line, the
// single-instance guard) and then makes the main window.
#include <memory>
#include <string>
#include <vector>

#include "common/app/CmdLineScanner.h"

class CLangStrings;
class CLangMessageHost;
class CMainWindow;

// The engine versions the database may be opened for.
inline constexpr int kDaoVersion35 = 0x500;  // Access 97 only
inline constexpr int kDaoVersion36 = 0x601;  // Access 2000 or Access 97

class CHalvikApp {
 public:
  CHalvikApp();
  ~CHalvikApp();

  // Starts the program with its arguments (the switches of the display
  // already taken out); `shift` is Shift held at start. False: the process
  // ends at once.
  bool InitInstance(const std::vector<std::string>& arguments, bool shift);
  int ExitInstance();

  CMainWindow* MainWindow() const { return m_pMainWnd.get(); }
  int DaoVersion() const { return m_nDaoVersion; }

 private:
  CCmdLineScanner m_cmdLine;
  std::unique_ptr<CLangStrings> m_pStrings;
  std::unique_ptr<CLangMessageHost> m_pMsgHost;
  std::unique_ptr<CMainWindow> m_pMainWnd;
  int m_nDaoVersion = kDaoVersion35;
};
