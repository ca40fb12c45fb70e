/*
 * Checks that the runtime folder and its subfolders are created with access for their owner alone.
 * The fixture points HALVIK_RUNTIME_DIR at "rt" below a temporary base, a path that does not exist
 * until a test or the code under test makes it.
 */
#include "platform/sys/RuntimeDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class RuntimeDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("halvik-rt-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    ::setenv("HALVIK_RUNTIME_DIR", (base_ / "rt").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("HALVIK_RUNTIME_DIR");
    fs::remove_all(base_);
  }
  fs::path base_;
};

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits, so the result compares directly with 0700.
  return st.st_mode & 0777;
}

TEST_F(RuntimeDirTest, CreatesPrivateFoldersAndTightensOpenOnes) {
  fs::create_directories(base_);
  std::string rt = platform::sys::runtimeFolder();
  EXPECT_EQ(rt, (base_ / "rt").string());
  EXPECT_EQ(modeOf(rt), 0700u);

  std::string slots = platform::sys::runtimeSubFolder("mailslot");
  EXPECT_EQ(slots, rt + "/mailslot");
  EXPECT_EQ(modeOf(slots), 0700u);

  ::chmod(slots.c_str(), 0777);
  // Asking again for an existing folder must also bring its mode back to 0700.
  platform::sys::runtimeSubFolder("mailslot");
  EXPECT_EQ(modeOf(slots), 0700u);
}

TEST_F(RuntimeDirTest, RefusesAFileInPlaceOfTheFolder) {
  fs::create_directories(base_);
  { std::FILE* f = std::fopen((base_ / "rt").c_str(), "w"); std::fclose(f); }
  EXPECT_THROW(platform::sys::runtimeFolder(), std::runtime_error);
}

}  // namespace
