// The media files of a completion. The file work is done with the standard
// library's file system calls in this one place until the platform's file
// helpers (find, move without overwrite) take it over.

#include <filesystem>
#include <system_error>

#include "weighing/tran/TranUtl.h"

namespace fs = std::filesystem;

bool CTranUtl::MoveMediaFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (fs::exists(to, ec)) return false;  // never over another file
  fs::rename(from, to, ec);
  if (!ec) return true;
  // Another file system: copy, then remove the original.
  if (!fs::copy_file(from, to, fs::copy_options::none, ec)) return false;
  fs::remove(from, ec);
  return true;
}

int CTranUtl::MoveItemMedia(const std::string& fromFolder, const std::string& prefix, const std::string& toFolder,
                            const std::string& toStem) {
  std::error_code ec;
  if (!fs::is_directory(fromFolder, ec)) return 0;
  int moved = 0;
  bool folderMade = false;
  for (const fs::directory_entry& entry : fs::directory_iterator(fromFolder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    if (!folderMade) {
      fs::create_directories(toFolder, ec);
      folderMade = true;
    }
    const std::string tail = name.substr(name.rfind('_'));
    if (MoveMediaFile(entry.path().string(), toFolder + toStem + tail)) ++moved;
  }
  return moved;
}
