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
#include "common/app/ProgramStart.h"

class CMainWindow;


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
  int DaoVersion() const { return m_start.DaoVersion(); }

 private:
  CCmdLineScanner m_cmdLine;
  CProgramStart m_start;
  std::unique_ptr<CMainWindow> m_pMainWnd;
};
