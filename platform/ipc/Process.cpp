/*
 * Starts children with posix_spawn and collects their ends without leaving zombies. A ChildProcess
 * owns its pid until wait() has stored a status; a handle dropped earlier passes the pid to a
 * mutex-guarded list shared by the process, which start() and reapEndedChildren() sweep. Reaping
 * goes through tryReap(), which does not block, while awaitEnd() just waits and leaves the child
 * for it to collect. Once a status is stored, the pid is no longer waited on or signalled.
 */
#include "platform/ipc/Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform::ipc {
namespace {

std::mutex detachedLock;
std::vector<pid_t> detachedChildren;

void handOver(pid_t pid) {
  std::lock_guard<std::mutex> guard(detachedLock);
  detachedChildren.push_back(pid);
}

ExitStatus statusOf(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
  }
  return status;
}

// waitpid without blocking: the status when the child has ended.
std::optional<ExitStatus> tryReap(pid_t pid) {
  int raw = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &raw, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid) return statusOf(raw);
  if (r < 0 && errno == ECHILD) return ExitStatus{};  // reaped elsewhere: nothing more to learn
  return std::nullopt;
}

// Blocks up to timeout until pid can be reaped, using a process descriptor
// where the kernel has them, else short sleeps.
void awaitEnd(pid_t pid, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
#ifdef SYS_pidfd_open
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd p{pidfd, POLLIN, 0};
      // poll() takes a negative timeout as wait forever, so a deadline already passed is clamped
      // to 0. After EINTR the loop works out what is left: 100 ms interrupted after 30 gives about
      // 70 for the next poll.
      int rc = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
      if (rc >= 0 || errno != EINTR) break;
    }
    ::close(pidfd);
    return;
  }
#endif
  while (Clock::now() < deadline) {
    siginfo_t info{};
    // WNOWAIT leaves the ended child in place so that tryReap() can still fetch its status. With
    // WNOHANG the call also returns 0 when nothing has ended; si_pid then stays 0, hence the
    // second test.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far goes to the detached list first, or overwriting pid_ would lose it and
    // leave a zombie.
    detach();
    pid_ = other.pid_;
    status_ = other.status_;
    other.pid_ = -1;
    other.status_.reset();
  }
  return *this;
}

ChildProcess::~ChildProcess() { detach(); }

ChildProcess ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& workingFolder, std::error_code& ec) {
  ec.clear();
  reapEndedChildren();
  ChildProcess child;

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int err = 0;
  // Only the standard descriptors are handed on: a lock file or socket of
  // ours must not live on in the child.
  err = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (err == 0 && !workingFolder.empty()) {
    err = posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and no blocked signals.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  // posix_spawn() returns its error number instead of setting errno, so the same err carries
  // failures of the file actions and of the spawn.
  if (err == 0) err = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    ec = {err, std::generic_category()};
    return child;
  }
  child.pid_ = pid;
  return child;
}

std::optional<ExitStatus> ChildProcess::wait(std::chrono::milliseconds timeout) {
  // A reaped pid must not be waited on again, since the kernel may give it to another process; the
  // stored status answers instead.
  if (status_ || pid_ <= 0) return status_;
  status_ = tryReap(pid_);
  if (!status_ && timeout.count() > 0) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      awaitEnd(pid_, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
      status_ = tryReap(pid_);
      if (status_ || Clock::now() >= deadline) break;
      // The process descriptor turns readable as the main thread ends; the
      // process can be reaped only once its last thread is gone too.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return status_;
}

bool ChildProcess::killNow() {
  // After reaping, the number may belong to an unrelated process, so no signal is sent.
  if (pid_ <= 0 || status_) return false;
  return ::kill(pid_, SIGKILL) == 0;
}

bool ChildProcess::terminate() {
  if (pid_ <= 0 || status_) return false;
  return ::kill(pid_, SIGTERM) == 0;
}

void ChildProcess::detach() {
  if (pid_ > 0 && !status_) handOver(pid_);
  pid_ = -1;
  status_.reset();
}

int reapEndedChildren() {
  std::lock_guard<std::mutex> guard(detachedLock);
  int reaped = 0;
  auto ended = [&](pid_t pid) {
    // A pid that was reaped elsewhere also yields a status here, so it leaves the list instead of
    // being tried at every sweep.
    if (!tryReap(pid)) return false;
    ++reaped;
    return true;
  };
  detachedChildren.erase(std::remove_if(detachedChildren.begin(), detachedChildren.end(), ended),
                         detachedChildren.end());
  return reaped;
}

}  // namespace platform::ipc
