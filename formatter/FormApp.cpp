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
  GetProgramFolder();
  m_pStrings = std::make_unique<CLangStrings>();
  InstallLangStrings(m_pStrings.get());
  m_pMsgHost = std::make_unique<CLangMessageHost>();
  StationGlobals().pMsgHost = m_pMsgHost.get();
  SetAppTitle(std::string(kProductName));
  ReadConfig();

  // The engine choice, as the weighing program makes it.
  const bool stored36 = StationConfig().byDbType == 1;
  const bool use36 = stored36 != shift;
  if (shift)
    StationMessage(stored36 ? "Forced Access 97 only support" : "Forced Access 2000 or Access 97 support", kProductName,
                   msgbox::Ok | msgbox::IconInformation);
  platform::module::Library about = LoadSystemLibrary("HXAbout.dll");
  if (auto* check = about.function<int(int, void*)>("CheckVersions"))
    if (check(use36 ? 1 : 0, nullptr) == 0) return false;

  // Only M tokens count: the formatter sends to no other targets.
  StationServices().SetStationName(std::string(kProductName));
  m_cmdLine.SetArguments(arguments);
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
  if (StationGlobals().pMsgHost == m_pMsgHost.get()) StationGlobals().pMsgHost = nullptr;
  m_pMsgHost.reset();
  if (m_pStrings && TheLangStrings() == m_pStrings.get()) InstallLangStrings(nullptr);
  m_pStrings.reset();
  return 0;
}
