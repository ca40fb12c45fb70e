/*
 * Chooses the per-user runtime folder and makes sure it is a real directory, owned by the
 * effective user and closed to others. Both public functions pass their result through
 * ensurePrivateFolder() on every call, so a folder that changes between calls is checked again.
 */
#include "platform/sys/RuntimeDir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sys {
namespace {

void ensurePrivateFolder(const std::string& path) {
  // Creates one level only, so the parent must exist. An existing entry is accepted here and
  // judged by the checks below.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot create runtime folder " + path + ": " + std::strerror(errno));
  }
  struct stat st {};
  // lstat() does not follow links, so a symbolic link fails the directory test.
  if (::lstat(path.c_str(), &st) != 0) {
    throw std::runtime_error("cannot read runtime folder " + path + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(st.st_mode)) {
    throw std::runtime_error("runtime folder " + path + " is not a folder");
  }
  if (st.st_uid != ::geteuid()) {
    throw std::runtime_error("runtime folder " + path + " belongs to another user");
  }
  // An owned folder with mode 0755 is tightened to 0700; the error comes only when chmod() fails.
  if ((st.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
    throw std::runtime_error("runtime folder " + path + " is open to other users");
  }
}

}  // namespace

std::string runtimeFolder() {
  std::string path;
  if (const char* own = std::getenv("HALVIK_RUNTIME_DIR"); own && *own) {
    path = own;
  } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    ensurePrivateFolder(xdg);
    path = std::string(xdg) + "/halvik";
  } else {
    path = "/tmp/halvik-" + std::to_string(::geteuid());
  }
  ensurePrivateFolder(path);
  return path;
}

std::string runtimeSubFolder(const std::string& sub) {
  std::string path = runtimeFolder() + "/" + sub;
  ensurePrivateFolder(path);
  return path;
}

}  // namespace platform::sys
