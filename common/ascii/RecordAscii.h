#pragma once
// Record ASCII lines: the header and value lines of CTblData records in
// record export files (CTblData::WriteAscii, WriteExport, SetFromCsv), and
// the free-space test of the export folder that WriteExport makes.

#include <cstdint>
#include <optional>
#include <string>

// Bytes free on the disk that holds a folder; nothing when it cannot be
// asked.
using FreeSpaceQuery = std::optional<std::uint64_t> (*)(const std::string& folder);

// The query the free-space test uses: the system's unless another was set.
// Returns the one it replaces; null puts the system's back.
FreeSpaceQuery SetFreeSpaceQuery(FreeSpaceQuery query);

// A value line needs at least this much room on the export disk.
inline constexpr std::uint64_t EXPORT_MIN_FREE_BYTES = 4096;

// Whether the disk of `folder` (empty: the current folder) has at least
// EXPORT_MIN_FREE_BYTES free; false when the disk cannot be asked.
bool ExportSpaceAvailable(const std::string& folder);
