#include "update/UpdateApp.h"

#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/station/StationServices.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "platform/win/Loop.h"
#include "update/UpdMainWindow.h"

namespace {
constexpr int kDao35 = 0x500, kDao36 = 0x601;
}

CUpdateApp::CUpdateApp() = default;

CUpdateApp::~CUpdateApp() { ExitInstance(); }

std::string CUpdateApp::InstanceMutexName() { return std::string(kProductName) + " Update"; }

bool CUpdateApp::InitInstance(const std::vector<std::string>& items, bool shift) {
  GetProgramFolder();
  m_pStrings = std::make_unique<CLangStrings>();
  InstallLangStrings(m_pStrings.get());
  m_pMsgHost = std::make_unique<CLangMessageHost>();
  StationGlobals().pMsgHost = m_pMsgHost.get();
  SetAppTitle(std::string(kProductName));
  StationServices().SetStationName("");
  ReadConfig();

  const bool stored36 = StationConfig().byDbType == 1;
  m_nDaoVersion = (stored36 != shift) ? kDao36 : kDao35;
  if (shift)
    StationMessage(stored36 ? "Forced Access 97 only support" : "Forced Access 2000 or Access 97 support", kProductName,
                   msgbox::Ok | msgbox::IconInformation);

  platform::module::Library about = LoadSystemLibrary("HXAbout.dll");
  if (auto* check = about.function<int(int, void*)>("CheckVersions")) {
    if (check(m_nDaoVersion == kDao36 ? 1 : 0, nullptr) == 0) return false;
  }

  int show = platform::win::Loop::current().startShowCommand();
  if (items.empty()) {
    std::error_code ec;
    m_mutex = platform::ipc::NamedMutex::create(InstanceMutexName(), ec);
    if (m_mutex.alreadyExisted()) {
      StationServices().Desktop().RaiseWindowsTitled(kUpdateProgramTitle);
      return false;
    }
  } else {
    show = platform::win::SW_SHOWMINNOACTIVE;
  }

  m_pMainWnd = std::make_unique<CUpdMainWindow>(items);
  if (!m_pMainWnd->CreateFrame(show)) {
    m_pMainWnd.reset();
    return false;
  }
  return true;
}

int CUpdateApp::ExitInstance() {
  m_pMainWnd.reset();
  m_mutex.release();
  if (StationGlobals().pMsgHost == m_pMsgHost.get()) StationGlobals().pMsgHost = nullptr;
  m_pMsgHost.reset();
  if (m_pStrings && TheLangStrings() == m_pStrings.get()) InstallLangStrings(nullptr);
  m_pStrings.reset();
  return 0;
}
