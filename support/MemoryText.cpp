/*
 * Turns a memory status into fixed-width text: memoryReport formats each byte count through
 * megabytes and pads it to eight characters, so the figures form a column.
 */
#include "support/MemoryText.h"

#include <cstdio>

namespace support {

std::string megabytes(std::uint64_t bytes) {
  // bytes * 10 / 1048576 without the product overflowing.
  constexpr std::uint64_t kMb = 1048576;
  // Whole megabytes and the remainder are scaled separately: 1572864 bytes give 1 * 10 + 524288 *
  // 10 / 1048576 = 15, shown as "1.5". Further decimals are cut off, not rounded.
  const std::uint64_t tenths = bytes / kMb * 10 + bytes % kMb * 10 / kMb;
  const std::string digits = std::to_string(tenths);
  return digits.substr(0, digits.size() - 1) + "." + digits.back();
}

std::string memoryReport(const platform::sys::MemoryStatus& m) {
  char buf[128];
  std::string out;
  std::snprintf(buf, sizeof buf, "Memory in use (approximate):    %3u%%\r\n\r\n", m.load);
  out += buf;
  // The tail adds the blank line that closes a pair.
  auto line = [&](const char* label, std::uint64_t bytes, const char* tail) {
    std::snprintf(buf, sizeof buf, "%s%8sM\r\n%s", label, megabytes(bytes).c_str(), tail);
    out += buf;
  };
  line("Total physical memory:     ", m.totalPhysical, "");
  line("Free physical memory:      ", m.freePhysical, "\r\n");
  line("Total paging file:         ", m.totalPaging, "");
  line("Free paging file:          ", m.freePaging, "\r\n");
  line("Total virtual memory:      ", m.totalVirtual, "");
  line("Free virtual memory:       ", m.freeVirtual, "\r\n");
  return out;
}

}  // namespace support
