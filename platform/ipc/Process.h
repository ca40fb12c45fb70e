#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace platform::ipc {

struct ExitStatus {
  bool exited = false;  // ended by exit(); code holds its value
  int code = 0;
  int signal = 0;       // when not exited: the signal that ended it
};

// A process started by this one. The program runs straight from its file
// (no shell, no search path); each argument arrives as one argv entry exactly
// as given. The child gets this process's environment and standard input,
// output and error, and no other descriptor.
//
// A child that nobody waits for is reaped once it has ended, at the next
// start() or reapEndedChildren(), so that it does not linger as a zombie.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Leaves the child running (see above).
  ~ChildProcess();

  // Starts program with argv = { program, arguments... }, in workingFolder
  // when that is not empty. On failure (missing or not executable program,
  // missing folder) ec tells why and the result is not running.
  static ChildProcess start(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& workingFolder, std::error_code& ec);

  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }

  // Waits up to timeout for the child to end; its status, or nullopt when it
  // still runs. After a status has been returned it is returned again.
  std::optional<ExitStatus> wait(std::chrono::milliseconds timeout);

  // Ends the child at once (SIGKILL: no clean-up of its own runs); false
  // when wait() has already seen it end, or it was never started.
  bool killNow();
  // Asks the child to end (SIGTERM: its own shut-down runs); false as killNow.
  bool terminate();

  // Gives up the handle: the child runs on and is reaped when it ends.
  void detach();

 private:
  int pid_ = -1;
  std::optional<ExitStatus> status_;
};

// Reaps detached children that have ended; returns how many were reaped.
int reapEndedChildren();

}  // namespace platform::ipc
