/*
 * Exercises the file functions on real files: wildcard matching, listing, copying, exclusive
 * creation, moving and deleting. The fixture makes a new temporary folder before a test and
 * removes it afterwards, so short names such as "a" can be reused between tests. Results are error
 * codes that test false on success, so EXPECT_FALSE around a call means it worked. Several failure
 * cases also look at the disk afterwards, because a refused operation must leave existing files as
 * they were.
 */
#include "platform/sys/Files.h"
#include "platform/sys/Path.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace platform::sys;
namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/files-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string at(const std::string& name) const { return dir + "/" + name; }
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // the next call looks at the file.
  void write(const std::string& name, const std::string& bytes) { std::ofstream(at(name), std::ios::binary) << bytes; }
  std::string read(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir;
};

}  // namespace

// The pattern must cover the whole name, so "QET*.MDB" rejects "QETDATA.MDB.bak". A final ".*"
// also matches a name with no dot ("ticket.*" and "TICKET"), '?' takes exactly one character in
// these cases, and case is ignored beyond ASCII too (É and é).
TEST(WildcardTest, MatchesAsTheWindowsFileFunctions) {
  const struct {
    const char *pattern, *name;
    bool match;
  } cases[] = {
      {"*.*", "QETDATA.MDB", true},   {"*.*", "README", true},          {"*", ".hidden", true},
      {"QET*.MDB", "qet2026.mdb", true}, {"QET*.MDB", "QET.MDB", true},  {"QET*.MDB", "QETDATA.MDB.bak", false},
      {"qet?.mdb", "QET1.MDB", true}, {"qet?.mdb", "QET12.MDB", false}, {"*_40_*", "VEH_40_1.jpg", true},
      {"*_40_*", "VEH_401.jpg", false}, {"ticket.*", "TICKET", true},   {"CAFÉ*", "café.txt", true},
      {"a*b*c", "aXbYbZc", true},     {"a*b*c", "aXbYbZ", false},       {"", "x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(wildcardMatchNoCase(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST_F(FilesTest, FindListsMatchesWithTheirSizeAndLastWriteTime) {
  write("QETDATA.MDB", "1234");
  write("qet1.mdb", "12");
  write("Qet2.MDB", "");
  write("README", "r");
  fs::create_directory(at("Media"));
  // Two days apart, the times differ by far more than the resolution of any file system's time
  // stamps.
  const auto older = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(at("qet1.mdb"), older);

  std::error_code ec;
  auto all = findFiles(at("*.*"), ec);
  EXPECT_FALSE(ec);
  std::vector<std::string> names;
  for (const auto& f : all) names.push_back(f.name);
  // The order is by byte value: capitals come before small letters, so "QETDATA.MDB" precedes
  // "Qet2.MDB" and "qet1.mdb" is last. Folders are listed as well, but not "." and "..".
  EXPECT_EQ(names, (std::vector<std::string>{"Media", "QETDATA.MDB", "Qet2.MDB", "README", "qet1.mdb"}));
  EXPECT_TRUE(all[0].folder);

  auto qet = findFiles(dir + "\\QET*.mdb", ec);  // '\' is a folder separator too
  ASSERT_EQ(qet.size(), 3u);
  EXPECT_EQ(qet[0].path, at("QETDATA.MDB"));
  EXPECT_EQ(qet[0].size, 4u);
  EXPECT_FALSE(qet[0].folder);
  // The last-write times order the files as the file system does.
  EXPECT_EQ(qet[2].name, "qet1.mdb");
  EXPECT_LT(qet[2].lastWrite, qet[0].lastWrite);
  // The file clock may count from another epoch than system_clock; a wrong conversion would put
  // this time far from now.
  EXPECT_GT(qet[0].lastWrite, std::chrono::system_clock::now() - std::chrono::hours(1));

  EXPECT_TRUE(findFiles(at("*.RPT"), ec).empty());
  EXPECT_FALSE(ec);  // no match is not an error
  EXPECT_TRUE(findFiles(at("missing/*.*"), ec).empty());
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST_F(FilesTest, CopyKeepsBytesModeAndTimeAndNeverOverwrites) {
  // The length is given because the text holds a zero byte; without it the string would end after
  // "bin".
  std::string bytes("bin\0ary\xff", 8);
  write("a.jpg", bytes);
  ::chmod(at("a.jpg").c_str(), 0640);
  // A time five hours back tells a kept time from the moment of copying.
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(5);
  fs::last_write_time(at("a.jpg"), when);

  EXPECT_FALSE(copyFileNoOverwrite(at("a.jpg"), at("b.jpg")));
  EXPECT_EQ(read("b.jpg"), bytes);
  EXPECT_EQ(fs::status(at("b.jpg")).permissions(), fs::perms(0640));
  EXPECT_EQ(fs::last_write_time(at("b.jpg")), when);

  write("c.jpg", "keep");
  EXPECT_EQ(copyFileNoOverwrite(at("a.jpg"), at("c.jpg")), std::errc::file_exists);
  EXPECT_EQ(read("c.jpg"), "keep");

  fs::create_directory(at("sub"));
  const struct {
    std::string from;
    std::errc why;
  } failures[] = {
      {at("missing.jpg"), std::errc::no_such_file_or_directory},
      {at("sub"), std::errc::is_a_directory},
  };
  for (const auto& f : failures) {
    // Both cases use the same target, so the second is meaningful only because the first left
    // nothing behind.
    EXPECT_EQ(copyFileNoOverwrite(f.from, at("made.jpg")), f.why) << f.from;
    EXPECT_FALSE(fs::exists(at("made.jpg"))) << f.from;
  }
  EXPECT_EQ(copyFileNoOverwrite(at("a.jpg"), at("nofolder/x.jpg")), std::errc::no_such_file_or_directory);
}

TEST_F(FilesTest, CreateExclusiveClaimsANameOnce) {
  // The mode is passed explicitly here; the later calls leave it at its default.
  EXPECT_FALSE(createExclusive(at("VEH_A_1.jpg"), "first", 0600));
  EXPECT_EQ(read("VEH_A_1.jpg"), "first");
  EXPECT_EQ(fs::status(at("VEH_A_1.jpg")).permissions(), fs::perms(0600));
  EXPECT_EQ(createExclusive(at("VEH_A_1.jpg"), "second"), std::errc::file_exists);
  EXPECT_EQ(read("VEH_A_1.jpg"), "first");
  EXPECT_EQ(createExclusive(at("nofolder/x"), "x"), std::errc::no_such_file_or_directory);
  ::symlink(at("target-of-link").c_str(), at("link").c_str());
  EXPECT_EQ(createExclusive(at("link"), "x"), std::errc::file_exists);  // a link is not followed
  // The link points at a name that does not exist, so a call that followed it would have created
  // this file.
  EXPECT_FALSE(fs::exists(at("target-of-link")));
}

TEST_F(FilesTest, MoveNeverReplacesAndCrossesFileSystems) {
  write("a", "A");
  write("b", "B");
  // A plain rename would silently replace "b"; here both files must keep their contents.
  EXPECT_EQ(moveFile(at("a"), at("b")), std::errc::file_exists);
  EXPECT_EQ(read("a"), "A");
  EXPECT_EQ(read("b"), "B");
  EXPECT_FALSE(moveFile(at("a"), at("c")));
  EXPECT_FALSE(fs::exists(at("a")));
  EXPECT_EQ(read("c"), "A");
  EXPECT_EQ(moveFile(at("a"), at("d")), std::errc::no_such_file_or_directory);
  fs::create_directories(at("f1/x"));
  EXPECT_FALSE(moveFile(at("f1"), at("f2")));
  EXPECT_TRUE(fs::is_directory(at("f2/x")));

  // Shared memory is another file system here: the file is copied, then removed.
  struct stat here {}, shm {};
  // Where both folders are on one device, or /dev/shm does not exist, the cross-device part is
  // skipped.
  if (::stat(dir.c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev) {
    // The process id keeps parallel runs apart. This file lies outside the fixture's folder, so
    // TearDown does not reach it and the test removes it itself.
    const std::string away = "/dev/shm/files-test-" + std::to_string(::getpid());
    EXPECT_FALSE(moveFile(at("c"), away));
    EXPECT_FALSE(fs::exists(at("c")));
    std::ifstream in(away);
    std::string got;
    in >> got;
    EXPECT_EQ(got, "A");
    EXPECT_EQ(moveFile(at("f2"), away + ".dir"), std::errc::cross_device_link);  // folders stay
    EXPECT_TRUE(fs::exists(at("f2")));
    fs::remove(away);
  }
}

TEST_F(FilesTest, DeleteRemovesFilesOnly) {
  write("a", "A");
  EXPECT_FALSE(deleteFile(at("a")));
  EXPECT_FALSE(fs::exists(at("a")));
  EXPECT_EQ(deleteFile(at("a")), std::errc::no_such_file_or_directory);
  fs::create_directory(at("sub"));
  // The folder is empty, so std::remove would have deleted it; deleteFile must refuse it even so.
  EXPECT_EQ(deleteFile(at("sub")), std::errc::is_a_directory);
  EXPECT_TRUE(fs::is_directory(at("sub")));
}
