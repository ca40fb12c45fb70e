/*
 * Checks how paths written with either separator are normalised, split, joined and compared, and
 * how a file is found when the case of its name is wrong. The first tests work on text alone;
 * FindNoCaseTest builds a small folder tree on disk, named after the process id.
 */
#include "platform/sys/Path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace platform::sys;
namespace fs = std::filesystem;

namespace {

TEST(PathTest, NormaliseJoinAndSplit) {
  EXPECT_EQ(normalizePath("Reports\\Ticket.RPT"), "Reports/Ticket.RPT");
  EXPECT_EQ(normalizePath("\\\\srv\\x"), "//srv/x");

  // The root keeps its slash as a folder ("/b.txt" gives "/"), while other folders lose theirs. A
  // path ending in a separator has an empty name.
  const struct {
    const char* path;
    bool full;
    const char* folder;
    const char* name;
  } split[] = {
      {"/a/b/c.txt", true, "/a/b", "c.txt"},
      {"\\a\\b.txt", true, "/a", "b.txt"},
      {"/b.txt", true, "/", "b.txt"},
      {"/", true, "/", ""},
      {"a/b/", false, "a/b", ""},
      {"b.txt", false, "", "b.txt"},
      {"", false, "", ""},
  };
  for (const auto& c : split) {
    EXPECT_EQ(isFullPath(c.path), c.full) << c.path;
    EXPECT_EQ(folderPart(c.path), c.folder) << c.path;
    EXPECT_EQ(namePart(c.path), c.name) << c.path;
  }

  // Exactly one separator joins the parts, whatever slashes either side brings. A name with a
  // leading separator stays below the folder, and an empty name adds no slash.
  const struct {
    const char *folder, *name, *joined;
  } joins[] = {
      {"/data", "qetdata.mdb", "/data/qetdata.mdb"},
      {"/data/", "qetdata.mdb", "/data/qetdata.mdb"},
      {"/data//", "\\Reports\\X.RPT", "/data/Reports/X.RPT"},
      {"/", "x", "/x"},
      {"", "x", "x"},
      {"/data", "", "/data"},
      {"C:\\Scales", "Media\\40", "C:/Scales/Media/40"},
  };
  for (const auto& c : joins) EXPECT_EQ(joinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST(PathTest, NamesCompareWithoutCase) {
  EXPECT_TRUE(namesEqualNoCase("QETDATA.MDB", "qetdata.mdb"));
  EXPECT_TRUE(namesEqualNoCase("Caf\u00C9 \u0160", "caf\u00E9 \u0161"));
  EXPECT_FALSE(namesEqualNoCase("qetdata.mdb", "qetdata.mdb2"));
  // These signs are 0x20 apart, just like É and é, so folding by that distance alone would wrongly
  // make them equal.
  EXPECT_FALSE(namesEqualNoCase("a\u00D7", "a\u00F7"));  // multiplication and division signs
}

class FindNoCaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("halvik-path-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Reports");
    // "dup.txt" and "DUP.txt" are two files only where the file system tells case apart; the tests
    // of duplicates need that.
    for (const char* f : {"QETDATA.MDB", "Reports/Ticket.RPT", "dup.txt", "DUP.txt"}) {
      std::ofstream(dir_ / f) << "x";
    }
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string at(const std::string& rel) const { return (dir_ / rel).string(); }
  fs::path dir_;
};

TEST_F(FindNoCaseTest, FindsTheFileAsItIsOnDisk) {
  const std::string d = dir_.string();
  EXPECT_EQ(findNoCase(d, "qetdata.mdb"), at("QETDATA.MDB"));
  EXPECT_EQ(findNoCase(d + "/", "QETDATA.MDB"), at("QETDATA.MDB"));
  EXPECT_EQ(findNoCase(d, "reports\\ticket.rpt"), at("Reports/Ticket.RPT"));
  EXPECT_EQ(findNoCase(d, "REPORTS"), at("Reports"));
  EXPECT_EQ(findNoCase(d, "dup.txt"), at("dup.txt"));  // the exact one wins
  // Neither file matches exactly, and "DUP.txt" sorts first because 'D' has a lower byte value
  // than 'd'.
  EXPECT_EQ(findNoCase(d, "Dup.TXT"), at("DUP.txt"));  // else the first by name
  EXPECT_EQ(findNoCase(d, "missing.mdb"), std::nullopt);
  EXPECT_EQ(findNoCase(d, "nothere/ticket.rpt"), std::nullopt);
  EXPECT_EQ(findNoCase(d + "/none", "qetdata.mdb"), std::nullopt);
}

}  // namespace
