// The media files of a completion: an item's files, found by their literal
// name prefix, moved to the transaction's names, never over another file.

#include <filesystem>
#include <system_error>

#include "platform/sys/Files.h"
#include "weighing/tran/TranUtl.h"

bool CTranUtl::MoveMediaFile(const std::string& from, const std::string& to) {
  return !platform::sys::moveFile(from, to);  // never replaces; across file systems too
}

int CTranUtl::MoveItemMedia(const std::string& fromFolder, const std::string& prefix, const std::string& toFolder,
                            const std::string& toStem) {
  std::error_code ec;
  const std::string pattern = fromFolder + (fromFolder.ends_with('/') ? "*" : "/*");
  const std::vector<platform::sys::FoundFile> files = platform::sys::findFiles(pattern, ec);
  if (ec) return 0;
  int moved = 0;
  bool folderMade = false;
  for (const platform::sys::FoundFile& file : files) {
    if (file.folder || !file.name.starts_with(prefix)) continue;  // the literal prefix, never a pattern
    if (!folderMade) {
      std::filesystem::create_directories(toFolder, ec);
      folderMade = true;
    }
    const std::string tail = file.name.substr(file.name.rfind('_'));
    if (MoveMediaFile(file.path, toFolder + toStem + tail)) ++moved;
  }
  return moved;
}
