#pragma once
// The memory report's text.
#include <cstdint>
#include <string>

#include "platform/sys/SystemInfo.h"

namespace support {

// A byte count in megabytes to one decimal: its tenths of a megabyte with a
// point before the last digit ("98.5", ".5").
std::string megabytes(std::uint64_t bytes);
// The seven lines of the memory report, CR LF separated.
std::string memoryReport(const platform::sys::MemoryStatus& m);

}  // namespace support
