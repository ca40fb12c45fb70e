#pragma once
#include <cstdint>
#include <optional>
#include <string>

// User and disk queries: the stand-in for the system's user-name and
// free-disk-space calls.
namespace platform::sys {

// The name the current user logged in with (the password database's entry
// for the effective user, else $USER); "" when none can be found.
std::string userName();
// The password database's name of the process's real user; never taken from
// the environment. "" when the uid has no entry.
std::string realUserName();

// Bytes free on the disk that holds folder, as far as the current user may
// use them; nothing when the folder cannot be queried.
std::optional<std::uint64_t> freeDiskSpace(const std::string& folder);

// The memory status of the machine and of this process, in bytes: physical
// memory from /proc/meminfo (free: MemAvailable, else MemFree), swap for the
// paging file, and for virtual memory the process's address-space limit
// (RLIMIT_AS; without one, the 47-bit user address space) less what the
// process maps (VmSize). Fields that cannot be read are 0.
struct MemoryStatus {
  unsigned load = 0;  // per cent of physical memory in use
  std::uint64_t totalPhysical = 0, freePhysical = 0;
  std::uint64_t totalPaging = 0, freePaging = 0;
  std::uint64_t totalVirtual = 0, freeVirtual = 0;
};
MemoryStatus memoryStatus();

// This process's id.
int currentProcessId();
// When process `pid` started (clock ticks since boot, /proc/PID/stat), which
// tells a live process from a later one that took its id; nothing when no
// process has that id.
std::optional<std::uint64_t> processStartTime(int pid);
// The same from the texts of /proc/meminfo and /proc/self/status and an
// address-space limit (0: none).
MemoryStatus memoryStatusFrom(const std::string& meminfo, const std::string& selfStatus, std::uint64_t addressLimit);

}  // namespace platform::sys
