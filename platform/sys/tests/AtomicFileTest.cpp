/*
 * Checks replaceFileAtomically() on a scratch folder named after the process id: contents, file
 * mode, leftovers and two ways to fail.
 */
#include "platform/sys/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AtomicFile, ReplacesWholeWithTheModeAskedForAndLeavesNoTemporaryFile) {
  const fs::path dir = fs::temp_directory_path() / ("halvik-atomic-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path target = dir / "REC.CFG";

  // The explicit length keeps the zero byte and the 'x' after it, which a plain C string would
  // lose.
  ASSERT_TRUE(platform::sys::replaceFileAtomically(target, std::string("old\0x", 5)));
  EXPECT_EQ(contents(target), std::string("old\0x", 5));
  ::chmod(target.c_str(), 0644);
  ASSERT_TRUE(platform::sys::replaceFileAtomically(target, "new"));
  EXPECT_EQ(contents(target), "new");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The old file was set to 0644 just before, so 0600 shows that its mode is not carried over.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A temporary file left behind would make this count 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  EXPECT_FALSE(platform::sys::replaceFileAtomically(dir / "missing" / "REC.CFG", "x"));
  fs::create_directories(dir / "a folder");
  EXPECT_FALSE(platform::sys::replaceFileAtomically(dir / "a folder", "x"));
  EXPECT_TRUE(fs::is_directory(dir / "a folder"));
  fs::remove_all(dir);
}

}  // namespace
