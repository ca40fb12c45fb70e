#pragma once
// The support files a program of the station needs, and their check.
#include <cstdint>
#include <string>
#include <vector>

namespace support {

struct SupportFile {
  const char* name;
  std::uint32_t minHigh, minLow;  // major << 16 | minor, build << 16 | revision
  int rank;                       // 70 or more: required at start
  int folderKind;                 // 0 the program folder, 1 the system library folder
  const char* subFolder;          // below the kind's folder; "*...": only there
};

// The table of this build (8-bit or wide names).
const std::vector<SupportFile>& supportTable();

// The folders the rows are looked for in: the program folder (kind 0) and
// the system library folder (kind 1).
struct SupportFolders {
  std::string program, system;
};
SupportFolders supportFolders();
// Tests put both elsewhere (empty: the real ones again).
void setSupportFolders(const std::string& program, const std::string& system);

// 0 present and current, -1 older than the minimum, -2 missing or unreadable;
// the list's line for the row.
int checkFile(const SupportFile& row, const SupportFolders& folders, std::string* line);

}  // namespace support
