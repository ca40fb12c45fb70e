/*
 * Waits for inotify events on a thread that sleeps in poll on two descriptors, the inotify one and
 * an eventfd. Writing to the eventfd is how stop wakes the thread. It is closed after the join,
 * because the thread polls it until then.
 */
#include "platform/sys/FolderWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform::sys {

FolderWatcher::~FolderWatcher() { stop(); }

bool FolderWatcher::start(const std::string& folder, std::function<void()> changed) {
  stop();
  quitFd_ = ::eventfd(0, EFD_CLOEXEC);
  if (quitFd_ < 0) return false;
  changed_ = std::move(changed);
  // Set before the thread starts: run clears it on failure, and a later store would hide that.
  watching_ = true;
  thread_ = std::thread(&FolderWatcher::run, this, folder);
  return true;
}

void FolderWatcher::stop() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    ssize_t written = ::write(quitFd_, &one, sizeof one);
    (void)written;
    thread_.join();
  }
  if (quitFd_ >= 0) ::close(quitFd_);
  quitFd_ = -1;
  watching_ = false;
}

void FolderWatcher::run(std::string folder) {
  // Non-blocking, so the loop that drains events ends when none are left instead of hanging in
  // read, deaf to the quit event.
  const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) {
    watching_ = false;
    return;
  }
  const std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                             IN_ATTRIB | IN_ONLYDIR;
  if (::inotify_add_watch(fd, folder.c_str(), mask) < 0) {
    ::close(fd);
    watching_ = false;
    return;
  }
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {quitFd_, POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (fds[1].revents & POLLIN) != 0) break;
    if ((fds[0].revents & POLLIN) == 0) continue;
    // One notice a batch of events: the receiver looks at the whole folder.
    bool any = false;
    while (::read(fd, buffer, sizeof buffer) > 0) any = true;
    if (any && changed_) changed_();
  }
  ::close(fd);
  watching_ = false;
}

}  // namespace platform::sys
