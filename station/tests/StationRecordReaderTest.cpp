/*
 * Feeds records straight into CStationRecordReader and compares the calls it makes on its sink,
 * kept as lines of text. Scales and devices are registered first, since they decide which senders
 * Handle accepts. A record then ends in a sink call, a log line or nothing, and Tick stands in for
 * passing time, so no test has to wait.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station/StationRecordReader.h"

namespace {

// Records what the reader asks of the window, one line per call.
struct Sink : IStationRecordSink {
  // Compared as a whole, so an extra call or a changed order fails a test too.
  std::vector<std::string> calls;
  void RemoteWeight(std::uint8_t slot, const CStationRecord& r) override {
    calls.push_back("weight " + std::to_string(slot) + " " + r.strText);
  }
  void RemoteNoData(std::uint8_t slot) override { calls.push_back("nodata " + std::to_string(slot)); }
  void ZeroRequest(std::uint8_t d) override { calls.push_back("zero " + std::to_string(d)); }
  void TranStored(std::uint8_t d, std::optional<double> t) override {
    // The cast drops the fraction, so 1042.0 is written as "1042"; an empty optional becomes
    // "none".
    calls.push_back("stored " + std::to_string(d) + " " + (t ? std::to_string(static_cast<long long>(*t)) : "none"));
  }
  void TranNumber() override { calls.push_back("tran"); }
  void TerminalDone(std::uint8_t d) override { calls.push_back("trfdone " + std::to_string(d)); }
  void DeviceText(std::uint8_t d, const std::string& text) override { calls.push_back("text " + std::to_string(d) + " " + text); }
  void AnswerPresence() override { calls.push_back("presence"); }
  void Log(int event, const std::string& text) override { calls.push_back("log " + std::to_string(event) + " " + text); }
};

// Rec(2, 4, 13, 0, 3) is kind 2 from workstation 4, sequence 13, for device 3.
CStationRecord Rec(std::uint8_t kind, std::uint8_t ws, std::uint32_t seq, std::uint8_t from, std::uint8_t to,
                   std::string text = {}) {
  CStationRecord r;
  r.byKind = kind;
  r.byWorkstation = ws;
  r.nSequence = seq;
  r.byFromDevice = from;
  r.byToDevice = to;
  r.strText = std::move(text);
  return r;
}

// This station shows scale 5 of workstation 2 in slot 1, and shares its own
// scale 3 with workstations 2 and 4.
class ReaderTest : public ::testing::Test {
 protected:
  ReaderTest() {
    reader.AddRemoteScale(5, 1, {2});
    reader.AddSharedDevice(3, {2, 4});
    // Drops anything logged while registering, so each test starts from an empty list.
    sink.calls.clear();
  }
  Sink sink;
  // Must stay declared after `sink`, which it is constructed with.
  CStationRecordReader reader{sink};
};

// One reader takes all the cases, so each has its own sequence number and none can pass for a
// repeat. A refusal logs kind, sender and device: "1 3 5" is a weight from workstation 3 for scale
// 5. Kinds 25 and 100 act even from workstation 9, which is registered nowhere.
TEST_F(ReaderTest, TakesOnlyWhatTheSenderMaySend) {
  struct Case {
    CStationRecord record;
    std::vector<std::string> calls;
  } cases[] = {
      {Rec(1, 2, 10, 5, 0, "  1200"), {"weight 1 " "  1200"}},
      {Rec(1, 3, 11, 5, 0, "  9999"), {"log 10005 1 3 5"}},  // not the scale's owner
      {Rec(1, 2, 12, 6, 0, "  9999"), {}},                    // a scale not shown here
      {Rec(2, 4, 13, 0, 3), {"zero 3"}},
      {Rec(2, 7, 14, 0, 3), {"log 10005 2 7 3"}},             // a workstation that does not show scale 3
      {Rec(2, 2, 15, 0, 9), {"log 10005 2 2 9"}},             // no such shared device
      {Rec(151, 2, 16, 0, 3), {"trfdone 3"}},
      {Rec(155, 2, 17, 0, 3, "^M^J"), {"text 3 ^M^J"}},
      {Rec(26, 2, 18, 0, 3, "1042"), {"stored 3 1042"}},
      {Rec(26, 2, 19, 0, 3, "*"), {"stored 3 none"}},
      {Rec(26, 2, 20, 0, 3, "1 Or 1=1"), {"stored 3 none"}},  // parsed as a number only
      {Rec(25, 9, 21, 0, 0), {"tran"}},
      {Rec(100, 9, 22, 0, 0), {"presence"}},
      {Rec(101, 9, 23, 0, 0, "F"), {}},
  };
  for (const Case& c : cases) {
    sink.calls.clear();
    reader.Handle(c.record);
    EXPECT_EQ(sink.calls, c.calls) << "kind " << int(c.record.byKind) << " seq " << c.record.nSequence;
  }
}

// Workstation 2's weight numbered 40 still acts after its zero numbered 40, so records that differ
// in kind and devices are not repeats of each other.
TEST_F(ReaderTest, ARecordActsOncePerSenderAndSequence) {
  reader.Handle(Rec(2, 2, 40, 0, 3));
  reader.Handle(Rec(2, 2, 40, 0, 3));  // the same record again
  reader.Handle(Rec(2, 4, 40, 0, 3));  // another sender's counter may match
  reader.Handle(Rec(1, 2, 40, 5, 0, "10"));
  reader.Handle(Rec(1, 2, 40, 5, 0, "10"));
  reader.Handle(Rec(1, 2, 41, 5, 0, "20"));
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"zero 3", "zero 3", "weight 1 10", "weight 1 20"}));
}

TEST_F(ReaderTest, ARefusedSenderIsLoggedOnce) {
  // The sequence numbers differ, so it is the repeated refusal that is kept out of the log, not a
  // repeated record.
  for (std::uint32_t seq = 1; seq <= 5; ++seq) reader.Handle(Rec(155, 8, seq, 0, 3, "X"));
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"log 10005 155 8 3"}));
}

TEST_F(ReaderTest, ASilentRemoteScaleShowsNoDataAfterTenSeconds) {
  reader.Handle(Rec(1, 2, 1, 5, 0, "10"));
  sink.calls.clear();
  // 100 ticks stay quiet and the 101st reports, which is about ten seconds at 100 ms a tick. A
  // later weight brings the scale back without registering it again.
  for (int tick = 0; tick < 100; ++tick) reader.Tick();
  EXPECT_TRUE(sink.calls.empty());
  reader.Tick();
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"nodata 1"}));
  reader.Handle(Rec(1, 2, 2, 5, 0, "30"));
  EXPECT_EQ(sink.calls.back(), "weight 1 30");
}

// Uses no fixture because the lines logged while registering are what it checks. "6 2" means scale
// 6 with two owners; neither of them can then send its weight.
TEST(StationRecordReader, AScaleWithoutASingleOwnerTakesNoWeights) {
  Sink sink;
  CStationRecordReader reader(sink);
  reader.AddRemoteScale(5, 0, {});
  reader.AddRemoteScale(6, 1, {2, 3});
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"log 10006 5 0", "log 10006 6 2"}));
  sink.calls.clear();
  reader.Handle(Rec(1, 2, 1, 6, 0, "10"));
  reader.Handle(Rec(1, 3, 1, 6, 0, "10"));
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"log 10005 1 2 6", "log 10005 1 3 6"}));
}

}  // namespace
