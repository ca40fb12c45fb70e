// WM_TIMECHANGE reaches every top-level window when the wall clock jumps.
#include <gtest/gtest.h>

#include <memory>

#include "platform/win/Loop.h"

using namespace platform::win;

namespace {

// Checks through a counting window that a jump of the wall clock gives each top-level window one
// WM_TIMECHANGE, while time running on gives none. A ManualClock makes the jumps exact; the second
// test waits on the loop's own clock instead. The clock moves first, then the loop is pumped, and
// only then are the counters read.
class Listener : public Window {
 public:
  Listener() { MessageMap<Listener>(this).on(WM_TIMECHANGE, &Listener::onTimeChange); }
  int changes = 0;

 private:
  void onTimeChange() { ++changes; }
};

TEST(TimeChangeTest, AJumpOfTheWallClockIsPostedToEveryTopLevelWindowOnce) {
  auto owned = std::make_unique<ManualClock>(0, 1'780'000'000'000);
  ManualClock& clock = *owned;
  Loop loop(std::move(owned));
  Listener main, tool, pane;
  ASSERT_TRUE(main.create("Main", "", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 100, 100}, nullptr));
  ASSERT_TRUE(tool.create("Tool", "", WS_POPUP, {0, 0, 10, 10}, nullptr));
  ASSERT_TRUE(pane.create("Pane", "", WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, &main, 1));
  // Time going on as it should is no change.
  loop.advance(5000);
  EXPECT_EQ(main.changes, 0);
  struct Step {
    const char* name;
    std::int64_t wall;
    int total;
  } steps[] = {
      {"an hour ahead", 1'780'003'605'000, 1},
      {"set to the time it is", 1'780'003'605'000, 1},
      {"a day back", 1'779'917'205'000, 2},
      {"a millisecond", 1'779'917'205'001, 3},
  };
  // Totals add up from step to step. After the 5000 ms advance the clock stands at
  // 1'780'000'005'000, so the first step is 3'600'000 ms more. The second pump would show a
  // message posted twice.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    clock.setWallTime(s.wall);
    loop.pumpMessages();
    loop.pumpMessages();
    EXPECT_EQ(clock.wallTime(), s.wall);
    EXPECT_EQ(main.changes, s.total);
    EXPECT_EQ(tool.changes, s.total);
    EXPECT_EQ(pane.changes, 0);
  }
}

TEST(TimeChangeTest, TheRealClockRunningOnIsNoChange) {
  Loop loop;
  Listener main;
  ASSERT_TRUE(main.create("Main", "", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 100, 100}, nullptr));
  loop.waitPumping(30);
  EXPECT_EQ(main.changes, 0);
}

}  // namespace
