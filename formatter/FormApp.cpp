/*
 * Starts the program and ends it again around a single frame. InitInstance stops at the first step
 * that fails and leaves no frame behind; ExitInstance lets go of the frame, the instance mutex and
 * the process set-up in that order, and the destructor runs it as well.
 */
#include "formatter/FormApp.h"

#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/station/StationServices.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "formatter/FormFrame.h"
#include "platform/win/Loop.h"

CFormApp::CFormApp() = default;

CFormApp::~CFormApp() { ExitInstance(); }

bool CFormApp::InitInstance(const std::vector<std::string>& arguments, bool shift) {
  if (!m_start.Begin(shift)) return false;

  // Only M tokens count: the formatter sends to no other targets.
  StationServices().SetStationName(std::string(kProductName));
  m_cmdLine.SetArguments(arguments);
  // An empty token ends the command line.
  for (std::string token = m_cmdLine.GetCmdLineToken(); !token.empty(); token = m_cmdLine.GetCmdLineToken())
    if (token[0] == 'M' || token[0] == 'm') StationServices().SetMailslotName(token);
  if (!StationServices().CheckSingleInstance()) return false;

  m_pFrame = std::make_unique<CFormFrame>();
  if (!m_pFrame->CreateFrame(platform::win::Loop::current().startShowCommand())) {
    m_pFrame.reset();
    return false;
  }
  return true;
}

int CFormApp::ExitInstance() {
  m_pFrame.reset();
  StationServices().CloseInstanceMutex();
  m_start.End();
  return 0;
}
