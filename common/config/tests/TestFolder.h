/*
 * Gives tests a private temporary folder, environment variables that are put back afterwards, and
 * helpers for raw bytes and permission bits. Both classes act in the constructor and undo it in
 * the destructor, so a test that returns early on a failed assertion still cleans up. Copying is
 * barred because a copy would undo the same thing a second time.
 */
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

// A fresh folder of the test's own, removed with everything in it.
class TestFolder {
 public:
  TestFolder() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    do {
      // create_directory returns false when the name is already taken, and the loop then draws
      // another number.
      path_ = base / ("halvik-cfg-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
  }
  ~TestFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Sets (or with nullptr unsets) an environment variable for a test's life.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before put changes the variable; when there was none, old_ stays
    // empty and the destructor unsets the variable.
    if (const char* old = std::getenv(name)) old_ = old;
    put(value);
  }
  ~ScopedEnv() { put(old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void put(const char* value) {
    if (value) {
      ::setenv(name_.c_str(), value, 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes can be read back right
  // after.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::filesystem::perms modeOf(const std::string& path) {
  return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}
