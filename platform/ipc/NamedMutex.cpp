/*
 * Keeps a name by holding an exclusive flock() on its lock file: create() opens and locks without
 * waiting, moves hand the descriptor on, and closing it in release() gives the name up.
 */
#include "platform/ipc/NamedMutex.h"

#include "platform/ipc/FileNames.h"
#include "platform/sys/RuntimeDir.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace platform::ipc {

NamedMutex::NamedMutex(NamedMutex&& other) noexcept { *this = std::move(other); }

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    alreadyExisted_ = other.alreadyExisted_;
    other.fd_ = -1;
  }
  return *this;
}

NamedMutex::~NamedMutex() { release(); }

NamedMutex NamedMutex::create(std::string_view name, std::error_code& ec) {
  ec.clear();
  NamedMutex mutex;
  std::string file = encodeFileName(name);
  // An empty result means a name that cannot become a file name: an empty one or, as reported
  // here, one too long.
  if (file.empty()) {
    ec = std::make_error_code(name.empty() ? std::errc::invalid_argument : std::errc::filename_too_long);
    return mutex;
  }
  std::string path;
  try {
    path = platform::sys::runtimeSubFolder("mutex") + "/" + file + ".lock";
  } catch (const std::runtime_error&) {
    ec = std::make_error_code(std::errc::permission_denied);
    return mutex;
  }
  // Close-on-exec matters for the lock as well: a program started with a copy of this descriptor
  // would keep the name taken after release().
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    ec = {errno, std::generic_category()};
    return mutex;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      mutex.alreadyExisted_ = true;
    } else {
      ec = {err, std::generic_category()};
    }
    return mutex;
  }
  mutex.fd_ = fd;
  return mutex;
}

void NamedMutex::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace platform::ipc
