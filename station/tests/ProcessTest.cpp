// The program itself, headless, on a station of its own with a simulated
// indicator and an operator logged in at start: it wakes the device, and
// both a close asked for by another program (WM_CLOSE) and SIGTERM shut it
// down in order with exit code 0, leaving no login behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "common/station/ConfigDll.h"
#include "platform/ipc/Process.h"
#include "platform/win/Desktop.h"
#include "platform/win/Loop.h"
#include "station/SessionMarker.h"
#include "station/tests/StationTestSupport.h"
#include "tools/devsim/Simulator.h"

namespace {

namespace win = platform::win;
using namespace std::chrono_literals;
using stationtest::StationFolder;

class ProcessTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    devsim::Config config;
    config.intervalMs = 100;
    sim = std::make_unique<devsim::Simulator>(config);
    ASSERT_TRUE(sim->start());
    sim->setWeight(880);
    folder = std::make_unique<StationFolder>("process", "bin", sim->port());
    folder->AddOperatorOf("OPW", "OPER");
    SetSystemLibraryFolder(HALVIK_BIN_DIR);
    StationFolder::WriteDefaultConfig("OPW");
  }
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (sim->received().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  std::unique_ptr<devsim::Simulator> sim;
  std::unique_ptr<StationFolder> folder;
};

TEST_P(ProcessTest, ShutsDownInOrder) {
  const bool bySignal = GetParam();
  std::error_code ec;
  auto child = platform::ipc::ChildProcess::start(std::string(HALVIK_BIN_DIR) + "/Halvik", {"--display=headless"}, "", ec);
  ASSERT_TRUE(child.started()) << ec.message();
  ASSERT_TRUE(WaitFor(stationtest::kInitText)) << sim->received();
  // Logged in: the workstation's row names the operator, the record keeps it,
  // and the program's marker of the session is there.
  const std::string marker = SessionMarkerPath("Halvik", 1);
  for (int i = 0; i < 100 && !ReadSessionMarker(marker); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(ReadSessionMarker(marker));
  EXPECT_EQ(ReadSessionMarker(marker)->oper, "OPW");
  EXPECT_EQ(folder->Column("SELECT OPER FROM WKSTN WHERE WKSTN = 1"), std::vector<std::string>{"OPW"});
  EXPECT_EQ(StationFolder::ReadConfigRecord()->savedText.get(), "OPW");
  if (bySignal) {
    ASSERT_TRUE(child.terminate());
  } else {
    win::Loop loop;
    win::Desktop desktop(loop);
    std::optional<win::DesktopWindow> main;
    for (int i = 0; i < 100 && !main; ++i) {
      main = desktop.findByTitlePrefix("Halvik  Dovrenna");
      if (!main) loop.waitPumping(50);
    }
    ASSERT_TRUE(main);
    ASSERT_TRUE(desktop.post(*main, win::WM_CLOSE));
  }
  const auto status = child.wait(20s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(WaitFor(stationtest::kDeinitText)) << sim->received();
  // The program's own events (the update program it starts after the login
  // writes its 271 and 272 in between or after).
  const auto events = folder->Column("SELECT EVENT FROM SYSLOG WHERE EVENT <> 271 And EVENT <> 272 ORDER BY ID");
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), "201");
  EXPECT_EQ(events.back(), "202");
  EXPECT_TRUE(folder->Column("SELECT WKSTN FROM WKSTN").empty());
  EXPECT_EQ(StationFolder::ReadConfigRecord()->savedText.get(), "");
  EXPECT_FALSE(ReadSessionMarker(marker));
  const auto all = folder->Column("SELECT EVENT FROM SYSLOG ORDER BY ID");
  EXPECT_EQ(std::count(all.begin(), all.end(), "207"), 1);
}

// A run that is killed leaves its marker and its kept operator; the next
// start logs that operator in again (event 239) and not the automatic one.
TEST_F(ProcessTest, AKilledRunIsResumedAtTheNextStart) {
  const std::string marker = SessionMarkerPath("Halvik", 1);
  std::error_code ec;
  auto first = platform::ipc::ChildProcess::start(std::string(HALVIK_BIN_DIR) + "/Halvik", {"--display=headless"}, "", ec);
  ASSERT_TRUE(first.started()) << ec.message();
  for (int i = 0; i < 200 && !ReadSessionMarker(marker); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(ReadSessionMarker(marker));
  ASSERT_TRUE(first.killNow());
  ASSERT_TRUE(first.wait(20s));
  EXPECT_EQ(StationFolder::ReadConfigRecord()->savedText.get(), "OPW");

  auto second = platform::ipc::ChildProcess::start(std::string(HALVIK_BIN_DIR) + "/Halvik", {"--display=headless"}, "", ec);
  ASSERT_TRUE(second.started()) << ec.message();
  auto events = [&] { return folder->Column("SELECT EVENT FROM SYSLOG ORDER BY ID"); };
  for (int i = 0; i < 200; ++i) {
    const auto e = events();
    if (std::count(e.begin(), e.end(), "201") == 2 && ReadSessionMarker(marker) &&
        ReadSessionMarker(marker)->pid == second.pid())
      break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(second.terminate());
  const auto status = second.wait(20s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  const auto all = events();
  EXPECT_EQ(std::count(all.begin(), all.end(), "239"), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), "207"), 1);  // only the first run's
  EXPECT_FALSE(ReadSessionMarker(marker));
}

INSTANTIATE_TEST_SUITE_P(CloseAndSignal, ProcessTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sigterm" : "WmClose"; });

}  // namespace
