#pragma once
#include <string>
#include <string_view>
#include <system_error>

namespace platform::ipc {

// A named mutex shared by the processes of this user on this host, as the
// single-instance guard uses it: create() takes the name, or reports that
// another holder has it already. It is an flock() on a lock file in
// <runtime>/mutex/, so it is released when the holder ends in any way, a
// crash included. Names are compared exactly (case matters). The lock file
// stays behind when released; it is reused by the next holder.
class NamedMutex {
 public:
  NamedMutex() = default;
  NamedMutex(NamedMutex&& other) noexcept;
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  ~NamedMutex();

  // Takes the name for this object. When another holder (another process, or
  // another object of this process) has it, the result is not held and
  // alreadyExisted() is true. ec is set only when the lock file cannot be used.
  static NamedMutex create(std::string_view name, std::error_code& ec);

  bool held() const { return fd_ >= 0; }
  bool alreadyExisted() const { return alreadyExisted_; }

  void release();

 private:
  int fd_ = -1;
  bool alreadyExisted_ = false;
};

}  // namespace platform::ipc
