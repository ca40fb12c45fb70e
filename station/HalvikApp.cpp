/*
 * Brings the program up in steps that can each end the start, and takes it down again.
 * InitInstance prepares the process, applies the command line, checks for a second instance and
 * then makes the main window. ExitInstance undoes this with the window first, because its
 * destructor still uses the station's globals.
 */
#include "station/HalvikApp.h"

#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/station/StationServices.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "platform/win/ImageFile.h"
#include "platform/win/Loop.h"
#include "station/MainWindow.h"

CHalvikApp::CHalvikApp() = default;

// After an explicit ExitInstance its steps run here once more.
CHalvikApp::~CHalvikApp() { ExitInstance(); }

bool CHalvikApp::InitInstance(const std::vector<std::string>& arguments, bool shift) {
  if (!m_start.Begin(shift)) return false;
  // The pictures the windows draw (the system menu's) lie beside the program.
  platform::win::addBitmapResourcesFrom(StationConfig().strProgramFolder + "pictures");

  StationServices().SetOwnCommandLine(arguments);
  m_cmdLine.SetArguments(arguments);
  // The arguments are applied before the instance check and the window, which work with the
  // station they name.
  ApplyCmdLineTokens(m_cmdLine, StationServices());
  if (!StationServices().CheckSingleInstance()) return false;

  m_pMainWnd = std::make_unique<CMainWindow>();
  const int show = platform::win::Loop::current().startShowCommand();
  if (!m_pMainWnd->CreateFrame(show)) {
    m_pMainWnd.reset();
    return false;
  }
  return true;
}

int CHalvikApp::ExitInstance() {
  m_pMainWnd.reset();
  StationServices().CloseInstanceMutex();
  m_start.End();
  return 0;
}
