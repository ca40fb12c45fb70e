#pragma once
// Termination requests of the operating system (SIGTERM, SIGINT) as WM_CLOSE
// to a program's main window, so that a stopped program shuts down the way
// its close box does. The signal handler only writes a byte to a pipe; the
// loop reads it and posts WM_CLOSE, so nothing runs inside the handler.
#include <memory>

namespace platform::win {

class Window;

class CloseOnSignals {
 public:
  // From now on SIGTERM and SIGINT post WM_CLOSE to `target` (one object
  // per process; the signals' earlier handlers come back with its end).
  explicit CloseOnSignals(Window& target);
  ~CloseOnSignals();
  CloseOnSignals(const CloseOnSignals&) = delete;
  CloseOnSignals& operator=(const CloseOnSignals&) = delete;
  bool active() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::win
