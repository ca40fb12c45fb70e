// Library versions through DllGetVersion (ours carry the build's one
// version), and opening an address through a stand-in opener.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ipc/ShellOpen.h"
#include "platform/sys/FileVersion.h"
#include "weighing/devices/ShellFunctions.h"

namespace {

TEST(ShellFunctions, LibraryVersions) {
  // The major version is in the high word and the minor in the low one: 0x50050 is 5.80 and
  // 0x40046 is 4.70. Versions can therefore be compared as plain numbers, as with 4.71 below.
  EXPECT_EQ(GetDllVersionIn("Ver580.dll", HALVIK_TEST_DIR "/version"), 0x50050u);
  EXPECT_EQ(GetDllVersionIn("Ver470.dll", HALVIK_TEST_DIR "/version"), 0x40046u);
  EXPECT_LT(GetDllVersionIn("Ver470.dll", HALVIK_TEST_DIR "/version"), 0x40047u);
  // Zero means that no version could be had, and sorts below any real one.
  EXPECT_EQ(GetDllVersionIn("NoVer.dll", HALVIK_TEST_DIR "/version"), 0u);
  EXPECT_EQ(GetDllVersionIn("Missing.dll", HALVIK_TEST_DIR "/version"), 0u);
  // The system's own libraries report the build's version, and carry its
  // whole record.
  for (const char* lib : {"HXConfig.dll", "HXConfigu.dll", "REDev.dll", "weighing_devices.dll"}) {
    EXPECT_EQ(GetDllVersionIn(lib, HALVIK_BIN_DIR), 0x10007u) << lib;
  }
  platform::sys::FileVersionInfo info = platform::sys::readFileVersion(HALVIK_BIN_DIR "/libHXConfig.so");
  ASSERT_EQ(info.status, platform::sys::VersionStatus::found);
  EXPECT_EQ(info.version, (platform::sys::FileVersion{1, 7, 128, 0}));
  info = platform::sys::readFileVersion(HALVIK_BIN_DIR "/devsim");
  ASSERT_EQ(info.status, platform::sys::VersionStatus::found);
  EXPECT_EQ(info.version, (platform::sys::FileVersion{1, 7, 128, 0}));
}

TEST(ShellFunctions, OpenUrlHandsTheAddressToTheOpener) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "halvik-openurl";
  std::filesystem::create_directories(dir);
  const std::filesystem::path opener = dir / "opener", seen = dir / "seen";
  std::filesystem::remove(seen);
  {
    // The inner block closes the file before it is run, as a script still open for writing may not
    // start.
    std::ofstream script(opener);
    // Writes a bar after each argument, so a single bar at the end proves that the address arrived
    // whole, its space and semicolon untouched by a shell.
    script << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << seen.string() << "'\n";
  }
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  platform::ipc::setShellOpener(opener.string(), std::chrono::seconds(5));
  EXPECT_EQ(OpenUrl("https://example.org/a b?c=1;d", 1), 1);
  std::ifstream in(seen);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "https://example.org/a b?c=1;d|");
  EXPECT_EQ(OpenUrl("--help"), 0);
  EXPECT_EQ(OpenUrl("http://x\n"), 0);
  platform::ipc::setShellOpener("/bin/false", std::chrono::seconds(5));
  EXPECT_EQ(OpenUrl("https://example.org"), 0);
  platform::ipc::setShellOpener(dir.string() + "/missing", std::chrono::seconds(5));
  EXPECT_EQ(OpenUrl("https://example.org"), 0);
  // The opener is a process-wide setting and is put back before its folder goes.
  platform::ipc::setShellOpener("xdg-open");
  std::filesystem::remove_all(dir);
}

}  // namespace
