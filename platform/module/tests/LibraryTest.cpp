/*
 * Checks the naming rule, then loading against real test libraries. One copy sits in the program
 * folder and another in a separate folder; both export the same function, whose answer, "tests" or
 * "away", tells which was loaded. The failure cases expect a null address from symbol() as well as
 * an unloaded state.
 */
#include "platform/module/Library.h"

#include "platform/sys/Folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::module::Library;
using platform::module::libraryFileName;

namespace {

using Add = int(int, int);
using Where = const char*();

// The suffix matches in any case while the rest keeps its own, as "ZADoreZuv.Dll" shows; names
// that are refused and names with nothing left both give "".
TEST(LibraryTest, NameRule) {
  const struct {
    const char *name, *file;
  } cases[] = {
      {"HXConfig.dll", "libHXConfig.so"},
      {"HXConfigu.dll", "libHXConfigu.so"},
      {"HXSMTP.DLL", "libHXSMTP.so"},
      {"u2lqet", "libu2lqet.so"},
      {"ZADoreZuv.Dll", "libZADoreZuv.so"},
      {"", ""},
      {".dll", ""},
      {"../HXConfig.dll", ""},
      {"..", ""},
      {"sub/HXConfig.dll", ""},
      {"sub\\HXConfig.dll", ""},
      {"/usr/lib/libc.so.6", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(libraryFileName(c.name), c.file) << c.name;
  // The length 13 carries the name past its NUL; as a plain literal it would end at "HX" and be
  // accepted.
  EXPECT_EQ(libraryFileName(std::string("HX\0Config.dll", 13)), "");
}

TEST(LibraryTest, LoadsFromTheProgramFolderAndCallsAnExport) {
  Library lib("HXModTest.dll");
  ASSERT_TRUE(lib.loaded()) << lib.error();
  EXPECT_EQ(lib.path(), platform::sys::programFolder() + "/libHXModTest.so");
  Add* add = lib.function<Add>("hxModTestAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 40), 42);
  EXPECT_STREQ(lib.function<Where>("hxModTestWhere")(), "tests");

  EXPECT_EQ(lib.symbol("hxModTestMissing"), nullptr);
  EXPECT_EQ(lib.symbol(""), nullptr);

  // The handle goes to the new object, so the old one must look unloaded while the export stays
  // reachable through the new one.
  Library moved = std::move(lib);
  EXPECT_FALSE(lib.loaded());
  EXPECT_EQ(lib.symbol("hxModTestAdd"), nullptr);
  EXPECT_NE(moved.symbol("hxModTestAdd"), nullptr);
  moved.unload();
  EXPECT_FALSE(moved.loaded());
  EXPECT_EQ(moved.symbol("hxModTestAdd"), nullptr);
}

TEST(LibraryTest, AMissingLibraryGivesNothing) {
  Library lib("HXNoSuchLibrary.dll");
  EXPECT_FALSE(lib.loaded());
  EXPECT_FALSE(lib.error().empty());
  EXPECT_EQ(lib.symbol("hxModTestAdd"), nullptr);
  // function() casts what symbol() returns, so a missing library gives a null pointer here too.
  EXPECT_EQ(lib.function<Add>("hxModTestAdd"), nullptr);
  EXPECT_FALSE(Library().loaded());
}

TEST(LibraryTest, ALibraryOutsideTheProgramFolderIsNeverLoaded) {
  const std::string away = HXMODTEST_AWAY_DIR;
  // It is there, and loads when a test names its folder explicitly.
  Library there("HXModAway.dll", away);
  ASSERT_TRUE(there.loaded()) << there.error();
  EXPECT_STREQ(there.function<Where>("hxModTestWhere")(), "away");

  // By name alone it is looked for beside the program only; paths are refused.
  const std::vector<std::string> names = {"HXModAway.dll", "../platform/module/away/HXModAway.dll",
                                          away + "/libHXModAway.so", "away/HXModAway.dll",
                                          "..\\platform\\module\\away\\HXModAway"};
  // The first name is well formed but has no file beside the program; the other four hold a folder
  // separator and are refused before any load is tried.
  for (const std::string& name : names) {
    Library lib(name);
    EXPECT_FALSE(lib.loaded()) << name;
    EXPECT_EQ(lib.symbol("hxModTestWhere"), nullptr) << name;
  }
  // This library does exist in the program folder, so the failure comes from the relative folder.
  EXPECT_FALSE(Library("HXModTest.dll", "relative/folder").loaded());
}

}  // namespace
