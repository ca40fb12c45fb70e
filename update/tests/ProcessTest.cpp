// The program as the other programs start it: items on its command line,
// after the placement the starting program hands on, minimised, ending by
// itself after Q.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/ipc/Process.h"
#include "update/tests/UpdateTestSupport.h"

namespace {

using namespace std::chrono_literals;
using updtest::UpdateTest;

TEST_F(UpdateTest, RunsItsItemsAsAProcessAndQuits) {
  // The program looks for its data folder under its own folder's name.
  folder = std::make_unique<stationtest::StationFolder>("update-process", "bin", 1);
  const std::string file = (folder->root / "VEH.ASC").string();
  std::error_code ec;
  auto child = platform::ipc::ChildProcess::start(std::string(HALVIK_BIN_DIR) + "/Update",
                                                  {"--display=headless", "--window=10,20,640,480,1", "/X:0," + file, "/U", "/Q"}, "", ec);
  ASSERT_TRUE(child.started()) << ec.message();
  const auto status = child.wait(30s);
  if (!status) child.killNow();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(std::filesystem::exists(file));
  const auto events = Column("SELECT EVENT FROM SYSLOG WHERE EVENT >= 271 And EVENT <= 272 ORDER BY ID");
  EXPECT_EQ(events, (std::vector<std::string>{"271", "272"}));
  const std::string log = Read(DataFile("UPD_LOG.TXT"));
  EXPECT_NE(log.find("Command item: X:0," + file), std::string::npos) << log;
  EXPECT_NE(log.find("Finished with command line"), std::string::npos);
}

}  // namespace
