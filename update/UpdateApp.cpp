/*
 * Brings the update program up in three stages, the common start, the instance guard and the main
 * window, and takes them down in reverse. When InitInstance returns false, the stages already
 * passed stay up until ExitInstance runs.
 */
#include "update/UpdateApp.h"

#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/station/StationServices.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "platform/win/Loop.h"
#include "update/UpdMainWindow.h"

CUpdateApp::CUpdateApp() = default;

CUpdateApp::~CUpdateApp() { ExitInstance(); }

std::string CUpdateApp::InstanceMutexName() { return std::string(kProductName) + " Update"; }

bool CUpdateApp::InitInstance(const std::vector<std::string>& items, bool shift) {
  if (!m_start.Begin(shift)) return false;
  StationServices().SetStationName("");

  int show = platform::win::Loop::current().startShowCommand();
  // With items the mutex is never created, so such a run neither sees nor blocks an interactive
  // one.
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

// Runs more than once, from main and again from the destructor, so each step must bear repeating.
// The window goes before the guard is released, so no second interactive start gets past the guard
// while it still exists.
int CUpdateApp::ExitInstance() {
  m_pMainWnd.reset();
  m_mutex.release();
  m_start.End();
  return 0;
}
