/*
 * Brings the configuration program up in a fixed order (process start, station name,
 * single-instance guard, frame) and takes it down in reverse. InitInstance returns false at the
 * first step that fails, and ExitInstance, which the destructor also calls, does the clearing up.
 */
#include "setup/ConfigApp.h"

#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/station/StationServices.h"
#include "platform/win/ImageFile.h"
#include "platform/win/Loop.h"
#include "setup/ConfigFrame.h"

CConfigApp::CConfigApp() = default;

CConfigApp::~CConfigApp() { ExitInstance(); }

bool CConfigApp::InitInstance(const std::vector<std::string>& arguments, bool shift) {
  if (!m_start.Begin(shift)) return false;
  // The pictures of the configuration menu lie beside the program.
  platform::win::addBitmapResourcesFrom(StationConfig().strProgramFolder + "setup-pictures");

  StationServices().SetStationName(std::string(kProductName));
  m_cmdLine.SetArguments(arguments);
  // An empty token ends the scan. The station name must be settled before the instance check,
  // because the guard is for that station.
  for (std::string token = m_cmdLine.GetCmdLineToken(); !token.empty(); token = m_cmdLine.GetCmdLineToken())
    if (token[0] == 'M' || token[0] == 'm') StationServices().SetMailslotName(token);
  if (!StationServices().CheckSingleInstance()) return false;

  m_pFrame = std::make_unique<CConfigFrame>();
  if (!m_pFrame->CreateFrame(platform::win::Loop::current().startShowCommand())) {
    m_pFrame.reset();
    return false;
  }
  return true;
}

// Can run twice, once by a caller and again from the destructor, so each step here must bear
// repeating.
int CConfigApp::ExitInstance() {
  m_pFrame.reset();
  StationServices().CloseInstanceMutex();
  m_start.End();
  return 0;
}

void CConfigApp::WinHelp(unsigned long data, unsigned command) {
  CallHelp(HelpObject(), static_cast<long>(data), static_cast<int>(command), nullptr);
}
