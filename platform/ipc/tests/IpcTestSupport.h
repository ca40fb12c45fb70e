#pragma once
// Helpers shared by the ipc tests: a private runtime folder per test, forked
// children and a pipe to hear from them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ipctest {

class RuntimeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    base_ = std::filesystem::temp_directory_path() /
            ("halvik-ipc-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(base_);
    ::setenv("HALVIK_RUNTIME_DIR", (base_ / "rt").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("HALVIK_RUNTIME_DIR");
    std::filesystem::remove_all(base_);
  }
  std::filesystem::path runtime() const { return base_ / "rt"; }
  std::filesystem::path base_;
};

// A one-way pipe: the child posts one byte, the parent waits for it.
class Signal {
 public:
  Signal() {
    if (::pipe(fds_) != 0) ADD_FAILURE() << "pipe";
  }
  ~Signal() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void post(char c = 'y') { (void)!::write(fds_[1], &c, 1); }
  // The posted byte, or 0 when none came within timeout.
  char wait(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    pollfd p{fds_[0], POLLIN, 0};
    char c = 0;
    if (::poll(&p, 1, static_cast<int>(timeout.count())) == 1 && ::read(fds_[0], &c, 1) == 1) return c;
    return 0;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Runs body in a forked child that ends with body's result as its exit code
// (no destructors run in the child).
inline pid_t forkChild(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

// The child's exit code, or 128 + the signal that ended it.
inline int waitExit(pid_t pid) {
  int raw = 0;
  if (::waitpid(pid, &raw, 0) != pid) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

inline bool readable(int fd, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
}

}  // namespace ipctest
