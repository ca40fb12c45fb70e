/*
 * Checks that a folder watcher calls back on changes until it is stopped, using real files and
 * short waits. Callbacks come from the watcher's own thread, so the counters are atomic and the
 * test polls them with a time limit instead of expecting an immediate result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "platform/sys/FolderWatcher.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(FolderWatcherTest, ChangesAreToldUntilStopAndAMissingFolderEndsAtOnce) {
  const fs::path dir = fs::temp_directory_path() / ("halvik-watch-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::atomic<int> told{0};
  platform::sys::FolderWatcher watcher;
  ASSERT_TRUE(watcher.start(dir.string(), [&] { ++told; }));
  std::this_thread::sleep_for(100ms);  // the watch is set up on the thread
  std::ofstream(dir / "_J.ASC") << "6006916089";
  // Waits up to 100 * 20 ms = 2 seconds, but goes on as soon as a change is told.
  for (int i = 0; i < 100 && told == 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_GT(told.load(), 0);
  EXPECT_TRUE(watcher.watching());

  // Subfolders are not watched.
  std::this_thread::sleep_for(100ms);
  // One write may be told more than once, so the count is taken after a pause and later compared
  // for equality.
  const int before = told;
  std::ofstream(dir / "sub" / "x.ASC") << "x";
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(told.load(), before);

  // A second watcher of the folder goes on when the first stops.
  std::atomic<int> second{0};
  platform::sys::FolderWatcher other;
  ASSERT_TRUE(other.start(dir.string(), [&] { ++second; }));
  std::this_thread::sleep_for(100ms);
  watcher.stop();
  EXPECT_FALSE(watcher.running());
  std::ofstream(dir / "again.ASC") << "x";
  for (int i = 0; i < 100 && second == 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_GT(second.load(), 0);
  other.stop();
  std::ofstream(dir / "later.ASC") << "x";
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(told.load(), before);

  platform::sys::FolderWatcher missing;
  // Starting on a missing folder still returns true; the failure shows afterwards, when watching()
  // turns false.
  ASSERT_TRUE(missing.start((dir / "none").string(), [&] { ++told; }));
  for (int i = 0; i < 100 && missing.watching(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(missing.watching());
  fs::remove_all(dir);
}

}  // namespace
