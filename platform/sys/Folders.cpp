/*
 * Works out folder paths from environment variables, with fallbacks from the XDG settings, the
 * home folder or fixed paths. Most lookups end in folderFrom, which lets the override win and
 * trims trailing slashes. Nothing is cached, so a changed variable shows at the next call.
 */
#include "platform/sys/Folders.h"

#include "platform/sys/Path.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform::sys {
namespace {

// An unset variable and an empty one look the same to callers, so both lead to the fallback.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An override from the environment, else the fallback.
std::string folderFrom(const char* variable, std::string fallback) {
  std::string v = env(variable);
  return withoutTrailingSlash(v.empty() ? std::move(fallback) : std::move(v));
}

// The value of XDG_<key>_DIR in user-dirs.dirs (lines of the form
// XDG_PICTURES_DIR="$HOME/Pictures"), or "" when it is not set there.
std::string xdgUserDir(const std::string& key) {
  std::string config = env("XDG_CONFIG_HOME");
  if (config.empty()) config = homeFolder() + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  const std::string prefix = "XDG_" + key + "_DIR=\"";
  for (std::string line; std::getline(in, line);) {
    // The first line with the key decides; later ones are not read, even if its value is unusable.
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const std::size_t end = line.find('"', prefix.size());
    if (end == std::string::npos) return {};
    std::string value = line.substr(prefix.size(), end - prefix.size());
    // With a home of /home/u, "$HOME/Pictures" becomes "/home/u/Pictures". A value that is still
    // not a full path is dropped.
    if (value.compare(0, 5, "$HOME") == 0) value = homeFolder() + value.substr(5);
    return isFullPath(value) ? value : std::string();
  }
  return {};
}

}  // namespace

std::string programFile() {
  std::vector<char> buf(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    // readlink cuts a long path silently and adds no terminating zero. A completely filled buffer
    // may therefore hold a cut path, and the call is repeated with twice the room.
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

std::string programFolder() { return folderPart(programFile()); }

std::string homeFolder() {
  std::string home = env("HOME");
  if (home.empty()) {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) {
      // pw_dir points into buf, so the text is copied before buf goes out of scope.
      home = found->pw_dir;
    }
  }
  return withoutTrailingSlash(home.empty() ? "/" : home);
}

std::string commonAppDataFolder() { return folderFrom("HALVIK_COMMON_APPDATA_DIR", "/var/lib"); }

std::string userAppDataFolder() {
  std::string xdg = env("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as it would depend on the current folder.
  return folderFrom("HALVIK_APPDATA_DIR", isFullPath(xdg) ? xdg : homeFolder() + "/.local/share");
}

std::string documentsFolder() {
  std::string xdg = xdgUserDir("DOCUMENTS");
  return folderFrom("HALVIK_DOCUMENTS_DIR", xdg.empty() ? homeFolder() + "/Documents" : xdg);
}

std::string picturesFolder() {
  std::string xdg = xdgUserDir("PICTURES");
  return folderFrom("HALVIK_PICTURES_DIR", xdg.empty() ? homeFolder() + "/Pictures" : xdg);
}

std::string tempFolder() { return folderFrom("TMPDIR", "/tmp"); }

std::string cdBurnFolder() { return folderFrom("HALVIK_CDBURN_DIR", ""); }

}  // namespace platform::sys
