/*
 * Answers questions about the user, disk space, memory and processes from system calls and the
 * text files under /proc. memoryStatus() only collects its inputs; memoryStatusFrom() does the
 * arithmetic on plain text, so it can be run on made-up values. Failed lookups give an empty name,
 * a zero field or nullopt rather than an exception of their own.
 */
#include "platform/sys/SystemInfo.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace platform::sys {

std::string userName() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // A missing entry also returns 0 but leaves found null, so both are tested. pw_name points into
  // buf, and the returned string copies it before buf goes away.
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name) {
    return found->pw_name;
  }
  const char* user = std::getenv("USER");
  return user ? user : "";
}

std::string realUserName() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return "";
}

std::optional<std::uint64_t> freeDiskSpace(const std::string& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  // Block counts are in units of f_frsize: 1000 blocks of 4096 bytes give 4096000. Widening first
  // keeps the product in 64 bits.
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

}  // namespace platform::sys

namespace platform::sys {
namespace {

// The value of a "Name:   123 kB" line, in bytes; nullopt when missing.
std::optional<std::uint64_t> kbField(const std::string& text, const std::string& name) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // The colon is part of the comparison, so a longer field name with the same beginning does not
    // match.
    if (line.compare(0, name.size() + 1, name + ":") != 0) continue;
    std::istringstream fields(line.substr(name.size() + 1));
    std::uint64_t kb = 0;
    if (!(fields >> kb)) return std::nullopt;
    return kb * 1024;
  }
  return std::nullopt;
}

std::string slurp(const char* path) {
  std::ifstream in(path);
  std::ostringstream out;
  // A file that cannot be opened gives "", which later reads as missing fields.
  out << in.rdbuf();
  return out.str();
}

}  // namespace

MemoryStatus memoryStatusFrom(const std::string& meminfo, const std::string& selfStatus, std::uint64_t addressLimit) {
  MemoryStatus m;
  m.totalPhysical = kbField(meminfo, "MemTotal").value_or(0);
  m.freePhysical = kbField(meminfo, "MemAvailable").value_or(kbField(meminfo, "MemFree").value_or(0));
  // Must come before the load is worked out, since the unsigned subtraction would wrap if free
  // exceeded total. With 16000 total and 4000 free, the load is 75.
  if (m.freePhysical > m.totalPhysical) m.freePhysical = m.totalPhysical;
  if (m.totalPhysical > 0)
    m.load = static_cast<unsigned>((m.totalPhysical - m.freePhysical) * 100 / m.totalPhysical);
  m.totalPaging = kbField(meminfo, "SwapTotal").value_or(0);
  m.freePaging = kbField(meminfo, "SwapFree").value_or(0);
  m.totalVirtual = addressLimit ? addressLimit : (std::uint64_t{1} << 47);
  const std::uint64_t used = kbField(selfStatus, "VmSize").value_or(0);
  // A process that maps more than the limit gets 0 instead of a wrapped difference.
  m.freeVirtual = used < m.totalVirtual ? m.totalVirtual - used : 0;
  return m;
}

MemoryStatus memoryStatus() {
  rlimit limit{};
  std::uint64_t as = 0;
  // Without a limit, as stays 0, which memoryStatusFrom() reads as none.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) as = limit.rlim_cur;
  return memoryStatusFrom(slurp("/proc/meminfo"), slurp("/proc/self/status"), as);
}

int currentProcessId() { return static_cast<int>(::getpid()); }

std::optional<std::uint64_t> processStartTime(int pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!in || !std::getline(in, stat)) return std::nullopt;
  // The command name (field 2) is in parentheses and may hold blanks; the
  // start time is field 22, the 20th after the closing parenthesis.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 1));
  std::string field;
  // The first field read here is field 3, so the twentieth is field 22. A shorter line puts the
  // stream in a failed state, which the check after the loop catches.
  for (int i = 0; i < 20 && rest >> field; ++i) {
  }
  if (!rest) return std::nullopt;
  char* end = nullptr;
  const unsigned long long ticks = std::strtoull(field.c_str(), &end, 10);
  if (end == field.c_str()) return std::nullopt;
  return ticks;
}

}  // namespace platform::sys
