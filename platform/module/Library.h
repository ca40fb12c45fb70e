#pragma once
#include <string>
#include <string_view>

// Shared libraries of the system: the stand-in for loading a DLL by name,
// looking its exports up and freeing it. A library the system names in the
// Windows way ("HXConfig.dll") is the file libraryFileName() gives, and it is
// loaded only from the folder of the running program, by absolute path,
// never through a search path. A missing file or export is reported as
// "not loaded" or a null address so that callers can do nothing.
namespace platform::module {

// The file name of a library: "HXConfig.dll" -> "libHXConfig.so",
// "HXConfigu.dll" -> "libHXConfigu.so", "HXConfig" -> "libHXConfig.so"
// (the ".dll" in any case; the case of the rest is kept). A name that holds a
// folder ('/' or '\'), "..", or nothing but ".dll" gives "" (refused).
std::string libraryFileName(std::string_view name);

class Library {
 public:
  Library() = default;
  // Loads the named library from the program's folder.
  explicit Library(std::string_view name);
  // Loads it from folder instead: for tests only.
  Library(std::string_view name, const std::string& folder);
  ~Library();

  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // The file loaded ("" when none) and why loading failed ("" when it did not).
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

  // The address of an export, or null when the library or the export is missing.
  void* symbol(const std::string& name) const;
  template <class F>
  F* function(const std::string& name) const {
    return reinterpret_cast<F*>(symbol(name));
  }

  // Frees the library now (as the destructor does).
  void unload();

 private:
  void load(std::string_view name, const std::string& folder);

  void* handle_ = nullptr;
  std::string path_;
  std::string error_;
};

}  // namespace platform::module
