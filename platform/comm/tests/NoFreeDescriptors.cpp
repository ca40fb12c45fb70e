/*
 * Uses up the process's descriptors by opening /dev/null until open fails, and on destruction
 * closes them and restores the saved limits.
 */
#include "platform/comm/tests/NoFreeDescriptors.h"

#include <sys/resource.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace commtest {

NoFreeDescriptors::NoFreeDescriptors() {
  rlimit old{};
  ::getrlimit(RLIMIT_NOFILE, &old);
  oldSoft_ = old.rlim_cur;
  oldHard_ = old.rlim_max;
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  rlimit low = old;
  // The limit is one above the largest number allowed: with 20 as the highest open, it becomes 36
  // and descriptors up to 35 remain to be taken.
  low.rlim_cur = static_cast<rlim_t>(highest) + 16;
  ::setrlimit(RLIMIT_NOFILE, &low);
  for (;;) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    taken_.push_back(fd);
  }
}

NoFreeDescriptors::~NoFreeDescriptors() {
  for (int fd : taken_) ::close(fd);
  rlimit old{};
  old.rlim_cur = static_cast<rlim_t>(oldSoft_);
  old.rlim_max = static_cast<rlim_t>(oldHard_);
  ::setrlimit(RLIMIT_NOFILE, &old);
}

}  // namespace commtest
