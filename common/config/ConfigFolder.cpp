/*
 * Locates the configuration files by probing folders for the station database, and reads or
 * replaces such files. ConfigPath takes the environment override first and otherwise hands the
 * module folder to ConfigPathIn, which tries the candidate folders in turn. Lookups go through
 * findNoCase, so the spelling on disk wins over the one asked for. No result is kept here, so a
 * path can change between calls when a database appears or the environment changes.
 */
#include "common/config/ConfigFolder.h"

#include "platform/sys/AtomicFile.h"

#include "platform/sys/Folders.h"
#include "platform/sys/Path.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace platform::sys;

namespace {

constexpr char kDatabaseFile[] = "qetdata.mdb";
constexpr char kMakerFolder[] = "Dovrenna Scale Mfg";

// folder/fileName, with the name as it already lies there in any case.
std::string inFolder(const std::string& folder, std::string_view fileName) {
  if (auto found = findNoCase(folder, fileName)) return *found;
  return joinPath(folder, fileName);
}

// The folder of the module folder's name under base, as it lies on disk
// (every part matched without regard to case) or as written.
std::string makerFolder(const std::string& base, const std::string& name) {
  const std::string sub = joinPath(kMakerFolder, name);
  if (auto found = findNoCase(base, sub)) return *found;
  return joinPath(base, sub);
}

}  // namespace

std::string ModuleFolderOf(std::string_view folder) {
  const std::string path = normalizePath(folder);
  // The length check keeps substr in range and leaves a bare "/debug" (6 characters) alone;
  // "/x/debug" has 8 and becomes "/x".
  if (path.size() >= 7 && namesEqualNoCase(std::string_view(path).substr(path.size() - 6), "/debug")) {
    return folderPart(path);
  }
  return path;
}

std::string ModuleFolder() { return ModuleFolderOf(programFolder()); }

std::string ConfigPathIn(std::string_view moduleFolder, std::string_view fileName) {
  const std::string module = normalizePath(moduleFolder);
  if (findNoCase(module, kDatabaseFile)) return inFolder(module, fileName);
  const std::string name = namePart(module);
  const std::string common = makerFolder(commonAppDataFolder(), name);
  // When makerFolder found nothing on disk, common is only the path as written, so this probe
  // fails too and the user's folder is taken.
  if (findNoCase(common, kDatabaseFile)) return inFolder(common, fileName);
  return inFolder(makerFolder(userAppDataFolder(), name), fileName);
}

std::string ConfigPath(std::string_view fileName) {
  const char* dir = std::getenv("HALVIK_CONFIG_DIR");
  if (dir && *dir) return inFolder(normalizePath(dir), fileName);
  return ConfigPathIn(ModuleFolder(), fileName);
}

std::optional<std::string> ReadFileStart(const std::string& path, std::size_t maxBytes) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(maxBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(maxBytes));
  // A file shorter than maxBytes is no error: the buffer is cut to the bytes read.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

bool ReplaceFileOwnerOnly(const std::string& path, std::string_view bytes) {
  return platform::sys::replaceFileAtomically(path, bytes, 0600);
}
