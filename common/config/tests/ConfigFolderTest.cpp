/*
 * Checks the folder rules and the file functions against real files in temporary folders. The path
 * tests lay a database file in one candidate folder after another and compare the path that comes
 * back. The replacement tests also count the folder's entries, so that a leftover temporary file
 * would show.
 */
#include "common/config/ConfigFolder.h"

#include "common/config/tests/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(ConfigFolderTest, ADebugFolderStandsForItsParent) {
  const struct {
    const char *folder, *module;
  } cases[] = {
      {"/opt/Scales/Debug", "/opt/Scales"},
      {"/opt/Scales/DEBUG", "/opt/Scales"},
      {"\\opt\\Scales\\debug", "/opt/Scales"},
      {"/opt/Scales", "/opt/Scales"},
      {"/opt/xdebug", "/opt/xdebug"},
      {"/debug", "/debug"},  // too short to have a parent
  };
  for (const auto& c : cases) EXPECT_EQ(ModuleFolderOf(c.folder), c.module) << c.folder;
}

// Member order matters: root comes first because the paths derive from it, and the variables take
// their values from those paths. Destruction runs backwards, so the environment is restored before
// the folder is removed.
class ConfigPathTest : public ::testing::Test {
 protected:
  TestFolder root;
  std::string module = root / "prog/Scales";
  std::string common = root / "common";
  std::string user = root / "user";
  ScopedEnv commonEnv{"HALVIK_COMMON_APPDATA_DIR", common.c_str()};
  ScopedEnv userEnv{"HALVIK_APPDATA_DIR", user.c_str()};
  ScopedEnv configEnv{"HALVIK_CONFIG_DIR", nullptr};

  void SetUp() override { fs::create_directories(module); }
  // The content is arbitrary, as the folder rules look only at whether a file exists and at its
  // name.
  static void touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    writeBytes(path, "x");
  }
};

// The steps build on each other: each database added outranks the result before it while the
// earlier files stay in place.
TEST_F(ConfigPathTest, TheDatabaseDecidesTheFolder) {
  // Nothing anywhere: the user's folder, which is not created.
  EXPECT_EQ(ConfigPathIn(module, "HALVIK.CFG"), user + "/Dovrenna Scale Mfg/Scales/HALVIK.CFG");
  EXPECT_FALSE(fs::exists(user));

  // A database under the common folder, in any letter case.
  touch(common + "/dovrenna scale mfg/SCALES/QetData.Mdb");
  // The folders come back as spelled on disk, but the record file does not exist yet, so its name
  // stays as asked for.
  EXPECT_EQ(ConfigPathIn(module, "HALVIK.CFG"), common + "/dovrenna scale mfg/SCALES/HALVIK.CFG");

  // A database beside the library wins; a record file there is found in any case.
  touch(module + "/QETDATA.MDB");
  EXPECT_EQ(ConfigPathIn(module, "HALVIKU.CFG"), module + "/HALVIKU.CFG");
  touch(module + "/halviku.cfg");
  EXPECT_EQ(ConfigPathIn(module, "HALVIKU.CFG"), module + "/halviku.cfg");
}

// Both higher-ranking folders exist and hold an .mdb file, yet the search must still fall through
// to the user's folder.
TEST_F(ConfigPathTest, OnlyQetdataCountsAsTheDatabase) {
  touch(module + "/OTHER.MDB");
  touch(common + "/Dovrenna Scale Mfg/Scales/OTHER.MDB");
  EXPECT_EQ(ConfigPathIn(module, "HALVIK.CFG"), user + "/Dovrenna Scale Mfg/Scales/HALVIK.CFG");
}

TEST_F(ConfigPathTest, TheOverrideFolderComesFirst) {
  touch(module + "/QETDATA.MDB");
  configEnv.put((root / "mine").c_str());
  EXPECT_EQ(ConfigPath("HALVIK.CFG"), root / "mine/HALVIK.CFG");
  configEnv.put("");
  // An empty value counts as unset. The path then depends on where the test program lies, so only
  // the difference from the override is checked.
  EXPECT_NE(ConfigPath("HALVIK.CFG"), root / "mine/HALVIK.CFG");
}

TEST(ReplaceFileTest, ReplacesWholeOwnerOnlyAndLeavesNothingElse) {
  TestFolder dir;
  const std::string path = dir / "REC.CFG";
  writeBytes(path, "old contents");
  // Starts with wider permissions, so that the check for 0600 shows the mode is not carried over
  // from the old file.
  fs::permissions(path, fs::perms(0644));

  // The length 9 counts the NUL inside (3 + 1 + 5); without it the string would end at "new".
  ASSERT_TRUE(ReplaceFileOwnerOnly(path, std::string("new\0bytes", 9)));
  EXPECT_EQ(readBytes(path), std::string("new\0bytes", 9));
  EXPECT_EQ(modeOf(path), fs::perms(0600));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  EXPECT_FALSE(ReplaceFileOwnerOnly(dir / "missing/REC.CFG", "x"));
  EXPECT_FALSE(fs::exists(dir / "missing"));
  fs::create_directory(dir / "a folder");  // a folder in the way is not replaced
  EXPECT_FALSE(ReplaceFileOwnerOnly(dir / "a folder", "x"));
  // The two entries are REC.CFG and the folder in the way: the failed replacement left no
  // temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(ReplaceFileTest, ReadsTheStartOfRegularFilesOnly) {
  TestFolder dir;
  writeBytes(dir / "f", "0123456789");
  EXPECT_EQ(ReadFileStart(dir / "f", 4), "0123");
  EXPECT_EQ(ReadFileStart(dir / "f", 40), "0123456789");
  EXPECT_EQ(ReadFileStart(dir / "missing", 4), std::nullopt);
  EXPECT_EQ(ReadFileStart(dir.path().string(), 4), std::nullopt);
}

}  // namespace
