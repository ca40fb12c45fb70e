#include "properties/ConfigFolder.h"

#include "platform/sys/Folders.h"
#include "platform/sys/Path.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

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
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

namespace {

// Writes bytes to a new file at path (which must not exist) that only its
// owner may read or write.
bool writeNewOwnerOnly(const fs::path& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wbx");
  if (!f) return false;
  std::error_code ec;
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  bool ok = !ec && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace

bool ReplaceFileOwnerOnly(const std::string& path, std::string_view bytes) {
  const fs::path target(path);
  const fs::path folder = target.parent_path();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;

  // The new file is made inside a fresh folder of our own that only we may
  // enter, so nobody can open it before it is owner-only and complete.
  std::random_device random;
  fs::path priv;
  for (int attempt = 0; attempt < 8 && priv.empty(); ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".new-%08x", static_cast<unsigned>(random()));
    const fs::path candidate = folder / (target.filename().string() + suffix);
    if (fs::create_directory(candidate, ec)) {
      priv = candidate;
    } else if (ec) {
      return false;
    }
  }
  if (priv.empty()) return false;

  bool ok = false;
  fs::permissions(priv, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (!ec) {
    const fs::path temp = priv / target.filename();
    if (writeNewOwnerOnly(temp, bytes)) {
      fs::rename(temp, target, ec);
      ok = !ec;
    }
    fs::remove(temp, ec);
  }
  fs::remove(priv, ec);
  return ok;
}
