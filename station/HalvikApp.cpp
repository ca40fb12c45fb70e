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

CHalvikApp::~CHalvikApp() { ExitInstance(); }

bool CHalvikApp::InitInstance(const std::vector<std::string>& arguments, bool shift) {
  GetProgramFolder();
  // The pictures the windows draw (the system menu's) lie beside the program.
  platform::win::addBitmapResourcesFrom(StationConfig().strProgramFolder + "pictures");
  m_pStrings = std::make_unique<CLangStrings>();
  InstallLangStrings(m_pStrings.get());
  m_pMsgHost = std::make_unique<CLangMessageHost>();
  StationGlobals().pMsgHost = m_pMsgHost.get();
  SetAppTitle(std::string(kProductName));

  ReadConfig();

  // Shift held at start turns the stored engine choice round.
  const bool stored36 = StationConfig().byDbType == 1;
  m_nDaoVersion = (stored36 != shift) ? kDaoVersion36 : kDaoVersion35;
  if (shift)
    StationMessage(stored36 ? "Forced Access 97 only support" : "Forced Access 2000 or Access 97 support", kProductName,
                   msgbox::Ok | msgbox::IconInformation);

  // The support files' check; without the about library there is nothing to check.
  platform::module::Library about = LoadSystemLibrary("HXAbout.dll");
  if (auto* check = about.function<int(int, void*)>("CheckVersions")) {
    if (check(m_nDaoVersion == kDaoVersion36 ? 1 : 0, nullptr) == 0) return false;
  }

  StationServices().SetOwnCommandLine(arguments);
  m_cmdLine.SetArguments(arguments);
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
  if (StationGlobals().pMsgHost == m_pMsgHost.get()) StationGlobals().pMsgHost = nullptr;
  m_pMsgHost.reset();
  if (m_pStrings && TheLangStrings() == m_pStrings.get()) InstallLangStrings(nullptr);
  m_pStrings.reset();
  return 0;
}
