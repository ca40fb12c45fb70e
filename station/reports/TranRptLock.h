#pragma once
// The report table TRANRPT is one for every station of the database: a
// station holds this lock from filling it until its reports have read it.
// Another station waits for it, bounded, while messages are handled.
#include <string>

#include "platform/ipc/NamedMutex.h"

namespace platform::win {
class Window;
}

inline constexpr int kMsgTranRptBusy = 11111;     // message and help line: the table stayed in use
inline constexpr int kEventTranRptBusy = 10060;   // system log: gave up waiting ("%d ms")
inline constexpr unsigned kTranRptWaitMs = 30000;

// The lock's name: one per station database file.
std::string TranRptLockName();

class CTranRptLock {
 public:
  CTranRptLock() = default;
  CTranRptLock(const CTranRptLock&) = delete;
  CTranRptLock& operator=(const CTranRptLock&) = delete;

  // Takes the lock, waiting at most kTranRptWaitMs with growing pauses; on
  // giving up shows message kMsgTranRptBusy over `owner`, writes event
  // kEventTranRptBusy and returns false.
  bool Acquire(platform::win::Window* owner);
  bool Held() const { return m_mutex.held(); }

 private:
  platform::ipc::NamedMutex m_mutex;
};
