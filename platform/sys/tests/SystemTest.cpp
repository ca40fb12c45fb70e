/*
 * Checks the standard folders, the clock and the system information against the running machine.
 * Folder and time zone tests change environment variables through EnvGuard, which restores them
 * when the test ends, so the order of the tests does not matter. Expected values are fixed where
 * the test controls the input and loose bounds where the machine decides.
 */
#include "platform/sys/Clock.h"
#include "platform/sys/Folders.h"
#include "platform/sys/SystemInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

using namespace platform::sys;
namespace fs = std::filesystem;

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  void set(const char* name, const char* value) {
    // Saves a variable the first time it is set; a later set in the same test must not replace the
    // outside value with the test's own.
    if (!saved_.count(name)) {
      // The text is copied at once, because a following setenv may overwrite what getenv points
      // at.
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  // An empty optional means the variable did not exist, so it is unset and not made an empty
  // string. tzset then makes the C library read the restored TZ.
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1); else ::unsetenv(name.c_str());
    }
    ::tzset();
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(FoldersTest, ProgramFolderIsWhereTheTestRuns) {
  // The name is that of the test program itself; renaming the build target breaks this line.
  EXPECT_EQ(fs::path(programFile()).filename(), "platform_sys_tests");
  EXPECT_EQ(programFolder(), fs::path(programFile()).parent_path().string());
  EXPECT_TRUE(fs::is_directory(programFolder()));
}

// Goes through three sources of folders, weakest first: defaults below the home folder and
// user-dirs.dirs, then the XDG variables, then the HALVIK_ variables and TMPDIR. Overrides given
// with a trailing slash come back without it.
TEST(FoldersTest, OverridesThenXdgThenHome) {
  const fs::path home = fs::temp_directory_path() / ("halvik-home-" + std::to_string(::getpid()));
  fs::create_directories(home / ".config");
  std::ofstream(home / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                    "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                                    "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n";
  EnvGuard env;
  env.set("HOME", home.c_str());
  // Cleared first, so that settings of the machine running the test cannot decide the result.
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HALVIK_APPDATA_DIR", "HALVIK_COMMON_APPDATA_DIR",
                        "HALVIK_PICTURES_DIR", "HALVIK_DOCUMENTS_DIR", "TMPDIR", "HALVIK_CDBURN_DIR"}) {
    env.set(v, nullptr);
  }
  const std::string h = home.string();
  EXPECT_EQ(homeFolder(), h);
  EXPECT_EQ(userAppDataFolder(), h + "/.local/share");
  EXPECT_EQ(commonAppDataFolder(), "/var/lib");
  EXPECT_EQ(picturesFolder(), h + "/Bilder");
  EXPECT_EQ(documentsFolder(), "/srv/docs");
  EXPECT_EQ(tempFolder(), "/tmp");
  EXPECT_EQ(cdBurnFolder(), "");  // no burning area unless the site names one

  env.set("XDG_DATA_HOME", "/xdg/data");
  env.set("XDG_CONFIG_HOME", "/nowhere");  // no user-dirs.dirs there
  EXPECT_EQ(userAppDataFolder(), "/xdg/data");
  EXPECT_EQ(picturesFolder(), h + "/Pictures");
  EXPECT_EQ(documentsFolder(), h + "/Documents");

  env.set("HALVIK_APPDATA_DIR", "/t/app/");
  env.set("HALVIK_COMMON_APPDATA_DIR", "/t/common");
  env.set("HALVIK_PICTURES_DIR", "/t/pic");
  env.set("HALVIK_DOCUMENTS_DIR", "/t/doc");
  env.set("TMPDIR", "/t/tmp/");
  env.set("HALVIK_CDBURN_DIR", "/media/burn/");
  EXPECT_EQ(userAppDataFolder(), "/t/app");
  EXPECT_EQ(commonAppDataFolder(), "/t/common");
  EXPECT_EQ(picturesFolder(), "/t/pic");
  EXPECT_EQ(documentsFolder(), "/t/doc");
  EXPECT_EQ(tempFolder(), "/t/tmp");
  EXPECT_EQ(cdBurnFolder(), "/media/burn");
  fs::remove_all(home);
}

TEST(ClockTest, TicksAdvanceInMilliseconds) {
  const std::uint32_t t0 = tickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // For example, 0x0000000E - 0xFFFFFFF0 is 30 in 32-bit unsigned arithmetic.
  const std::uint32_t elapsed = tickCount() - t0;  // unsigned difference survives the wrap
  EXPECT_GE(elapsed, 30u);
  // The upper bound is wide because a busy machine may wake the thread late.
  EXPECT_LT(elapsed, 5000u);
}

std::time_t realSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

TEST(ClockTest, LocalTimeFollowsTheTimeZone) {
  EnvGuard env;
  // POSIX counts the offset westwards, so "-2" means UTC+2, which is 120 minutes below.
  env.set("TZ", "XYZ-2");  // two hours east of UTC, no daylight time
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Not std::time(): it may read a coarser clock that lags by a few milliseconds.
    const std::time_t before = realSeconds();
    const LocalTime t = localTime();
    // Had the second changed, localTime() could belong to either one; the comparison is then tried
    // again, up to three times.
    if (realSeconds() != before) continue;  // the second changed in between
    std::tm utc{};
    ::gmtime_r(&before, &utc);
    EXPECT_EQ(t.utcOffsetMinutes, 120);
    // The modulo covers midnight: 23 UTC gives 25 % 24 = 1.
    EXPECT_EQ(t.hour, (utc.tm_hour + 2) % 24);
    EXPECT_EQ(t.minute, utc.tm_min);
    EXPECT_EQ(t.second, utc.tm_sec);
    EXPECT_GE(t.year, 2024);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31);
    EXPECT_TRUE(t.dayOfWeek >= 0 && t.dayOfWeek <= 6 && t.millisecond >= 0 && t.millisecond < 1000);
    return;
  }
  FAIL() << "the clock never held still for a second";
}

TEST(SystemInfoTest, UserNameAndFreeSpace) {
  EXPECT_FALSE(userName().empty());
  const auto free = freeDiskSpace(fs::temp_directory_path().string());
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0u);
  EXPECT_FALSE(freeDiskSpace("/no/such/folder").has_value());
}

}  // namespace
