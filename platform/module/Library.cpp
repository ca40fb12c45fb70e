/*
 * Turns a Windows-style library name into a file name, loads that file and looks up its exports.
 * The naming constructors go through load(), which checks the name and the folder before it opens
 * anything; a refusal or failure leaves a null handle and a text in error_. A move hands the
 * handle over, so one object closes it. Addresses from symbol() must not be used once unload() or
 * the destructor has run.
 */
#include "platform/module/Library.h"

#include "platform/sys/Folders.h"
#include "platform/sys/Path.h"

#include <dlfcn.h>
#include <utility>

namespace platform::module {

std::string libraryFileName(std::string_view name) {
  // The explicit length 3 keeps the NUL in the set; a NUL inside a name would otherwise cut the
  // path short at c_str().
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
      name.find("..") != std::string_view::npos) {
    return {};
  }
  if (name.size() >= 4 && platform::sys::namesEqualNoCase(name.substr(name.size() - 4), ".dll")) {
    name.remove_suffix(4);
  }
  if (name.empty()) return {};
  return "lib" + std::string(name) + ".so";
}

Library::Library(std::string_view name) { load(name, platform::sys::programFolder()); }

Library::Library(std::string_view name, const std::string& folder) { load(name, folder); }

Library::~Library() { unload(); }

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)) {}

Library& Library::operator=(Library&& other) noexcept {
  // Without this test a self-move would close the library it has to keep.
  if (this != &other) {
    unload();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
  }
  return *this;
}

void Library::load(std::string_view name, const std::string& folder) {
  const std::string file = libraryFileName(name);
  if (file.empty()) {
    error_ = "refused library name: " + std::string(name);
    return;
  }
  if (!platform::sys::isFullPath(folder)) {
    error_ = "library folder is not a full path: " + folder;
    return;
  }
  const std::string full = platform::sys::joinPath(folder, file);
  // RTLD_NOW makes an unresolved function fail here instead of at its first call.
  handle_ = ::dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = ::dlerror();
    error_ = why ? why : "cannot load " + full;
    return;
  }
  path_ = full;
}

void* Library::symbol(const std::string& name) const {
  return handle_ && !name.empty() ? ::dlsym(handle_, name.c_str()) : nullptr;
}

void Library::unload() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

}  // namespace platform::module
