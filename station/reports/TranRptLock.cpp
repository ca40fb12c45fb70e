#include "station/reports/TranRptLock.h"

#include <algorithm>
#include <system_error>

#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/ui/QetWnd.h"
#include "platform/sys/Format.h"

std::string TranRptLockName() { return "TRANRPT " + StationConfig().strDbPath; }

bool CTranRptLock::Acquire(platform::win::Window* owner) {
  unsigned waited = 0, pause = 50;
  for (;;) {
    std::error_code ec;
    m_mutex = platform::ipc::NamedMutex::create(TranRptLockName(), ec);
    // A lock file that cannot be made (a name too long, a runtime folder
    // refused) falls back to the one name all stations share.
    if (ec) m_mutex = platform::ipc::NamedMutex::create("TRANRPT", ec);
    if (m_mutex.held()) return true;
    if (waited >= kTranRptWaitMs) break;
    pause = std::min(pause * 2, 1000u);
    WaitPumping(pause);
    waited += pause;
  }
  if (ISysLogWriter* log = StationGlobals().pSysLog)
    log->Write(kEventTranRptBusy, false, platform::sys::formatText("%d ms", {static_cast<int>(waited)}));
  StationLangMessageOver(owner, kMsgTranRptBusy, kMsgTranRptBusy, msgbox::Ok | msgbox::IconExclamation);
  return false;
}
