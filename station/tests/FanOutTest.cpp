// Two stations on one host share a scale: station A (the program, its own
// process) owns the simulated indicator and sends its weights; station B
// (the main window in this process) shows that scale, zeroes it through A,
// and takes nothing from a workstation that does not own it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/station/StationRecord.h"
#include "common/station/StationServices.h"
#include "platform/ipc/Mailslot.h"
#include "platform/ipc/Process.h"
#include "station/tests/MainWindowFixture.h"

namespace {

namespace win = platform::win;
using namespace std::chrono_literals;

class FanOutTest : public stationtest::MainWindowFixture {
 protected:
  void TearDown() override {
    if (a.started()) {
      a.terminate();
      a.wait(20s);
    }
    RegisterViewMaker(306, {});
    MainWindowFixture::TearDown();
  }
  platform::ipc::ChildProcess a;
};

TEST_F(FanOutTest, AStationShowsTheScaleAnotherStationShares) {
  programName = "bin";
  std::error_code ec;
  std::optional<platform::ipc::MailslotReader> third;
  Start(nullptr, [&] {
    folder->ShareTheScale(1, 2);
    folder->AddOperatorOf("OPB", "OPER");
    StationConfig().strAutoLoginOperator = "OPB";
    StationGlobals().byWorkstation = 2;
    StationServices().SetMailslotName("M:FANOUT");
    platform::ipc::ReaderOptions options;
    options.exactSize = kStationRecordSize;
    third = platform::ipc::MailslotReader::create("FANOUT", options, ec);
    a = platform::ipc::ChildProcess::start(std::string(HALVIK_BIN_DIR) + "/Halvik", {"--display=headless", "M:FANOUT"},
                                           "", ec);
  });
  ASSERT_TRUE(a.started()) << ec.message();
  ASSERT_TRUE(third && third->isOpen()) << ec.message();
  ASSERT_NE(Slot(), nullptr);
  EXPECT_EQ(Slot()->byCommRef, 255);  // another station's scale

  // A's weights reach B's header.
  sim->setWeight(4560);
  // (The other station is a process of its own: its start may take a while.)
  EXPECT_TRUE(PumpUntil([&] { return Slot()->lNoData == 0 && Slot()->strWeight.find("4560") != std::string::npos; }, 20))
      << Slot()->strWeight;
  // Every reader of the name gets them: a third one too.
  std::optional<CStationRecord> weight;
  for (int i = 0; i < 100 && !weight; ++i) {
    while (auto bytes = third->read())
      if (auto r = DecodeStationRecord(bytes->data(), bytes->size()); r && r->byKind == stationkind::SharedWeight)
        weight = r;
    if (!weight) loop->waitPumping(50);
  }
  ASSERT_TRUE(weight);
  EXPECT_EQ(weight->byWorkstation, 1);
  EXPECT_EQ(weight->byFromDevice, 1);

  // B's zero goes to the indicator through A.
  loop->pumpMessages();
  main->send(win::WM_COMMAND, maincmd::Zero);
  EXPECT_TRUE(PumpUntil([&] { return sim->received().find("Z\r") != std::string::npos; }, 10)) << sim->received();

  // A weight of that scale from a workstation that does not own it is not taken.
  sim->setWeight(0);
  ASSERT_TRUE(PumpUntil([&] { return Slot()->strWeight.find("4560") == std::string::npos; }));
  CStationRecord forged;
  forged.byWorkstation = 7;
  forged.byFromDevice = 1;
  forged.byKind = stationkind::SharedWeight;
  forged.strText = "  99990 lb";
  const StationRecordBytes bytes = EncodeStationRecord(forged);
  auto writer = platform::ipc::MailslotWriter::open("\\\\*\\mailslot\\FANOUT", ec);
  ASSERT_FALSE(ec) << ec.message();
  writer.write(bytes.data(), bytes.size());
  EXPECT_TRUE(PumpUntil([&] {
    const auto events = folder->Column("SELECT EVENT FROM SYSLOG WHERE WKSTN = 2 ORDER BY ID");
    return std::find(events.begin(), events.end(), "10005") != events.end();
  }));
  loop->waitPumping(500);
  EXPECT_EQ(Slot()->strWeight.find("99990"), std::string::npos) << Slot()->strWeight;

  // A ends: about ten seconds later B shows that the scale has gone silent.
  ASSERT_TRUE(a.terminate());
  ASSERT_TRUE(a.wait(20s));
  const auto stopped = std::chrono::steady_clock::now();
  for (int i = 0; i < 300 && Slot()->lNoData == 0; ++i) loop->waitPumping(50);
  EXPECT_EQ(Slot()->lNoData, 1);
  const auto silentAfter = std::chrono::steady_clock::now() - stopped;
  EXPECT_GE(silentAfter, 8s);
  EXPECT_LE(silentAfter, 15s);
}

}  // namespace
