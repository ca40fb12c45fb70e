// Cutting weight strings: framing, stop characters and offsets, the value
// field, markers, and the weight states with their log rows and command 300.
#include "weighing/devices/tests/DeviceFixture.h"

#include "common/station/SysSettings.h"
#include "common/values/UnitSettings.h"

namespace devtest {
namespace {

// The continuous indicator's string: STX, sign, 7 digits, unit, mode, status, CR LF.
std::string Cont(const char* weight7, char unit = 'L', char mode = 'G', char status = ' ') {
  // With a seven character weight this makes 14 bytes, and the length the tests expect is 13, one
  // less. Counted from 0, the digits end at byte 8, and unit, mode and status sit at 9, 10 and 11.
  return std::string("\x02 ") + weight7 + unit + mode + status + "\r\n";
}

// One port serves all the cuts, so bytes left over from one pass would spoil the next. The cuts
// run from 0 to 28, which includes an empty first or second feed.
TEST_F(DeviceTest, ContinuousStringsSplitAnywhereGiveOneWeightEach) {
  UseProfile("CONT");
  CDevCommPort& d = Unconnected();
  const std::string two = Cont("   1234") + Cont("   5678", 'K', 'N', 'M');
  for (std::size_t cut = 0; cut <= two.size(); ++cut) {
    // At cut 28 the second feed is empty and the first poll must hold the result; that is why the
    // checks below choose between the two polls.
    Poll a = Feed(d, two.substr(0, cut));
    Poll b = Feed(d, two.substr(cut));
    // Two strings completed in one poll: the caller gets the second.
    const Poll& last = b.kind == 1 ? b : a;
    EXPECT_EQ(last.text, "    5678") << cut;  // the sign byte and seven digits
    EXPECT_EQ(last.length, 13) << cut;
    EXPECT_EQ(last.unit, WTU_KILOGRAM);
    EXPECT_EQ(last.mode, 2);
    EXPECT_EQ(last.status, devstat::Motion);
    EXPECT_EQ(d.GetWeight().GetValue(), 5678);
  }
}

// Each row changes the CONT profile, feeds one string to a new port and compares the text cut out
// and its number. WTLEN 0 lets strings of differing lengths through.
TEST_F(DeviceTest, ValueFieldAndStopOptions) {
  struct Case {
    const char* name;
    std::function<void(CTblData&)> set;
    std::string bytes;
    std::string text;  // "" when the string is dropped
    double weight;
  } cases[] = {
      {"zero suppression, stop at CR",
       [](CTblData& p) {
         // Suppression turns the three leading zeros of 0001234 into spaces and keeps the field
         // seven characters wide.
         p.SetStr("WTSTOP", "^M"); p.SetByte("STOPOFF", 0); p.SetLong("VALSTOP", 7); p.SetBool("ZSPR", true);
         p.SetLong("WTLEN", 0);
       },
       "\x02" "0001234 LG\r", "   1234", 1234},
      {"stop offset 1 takes the check byte", [](CTblData& p) { p.SetLong("VALSTOP", 7); p.SetLong("WTLEN", 12); },
       "\x02 001234LG \rX", " 001234", 1234},
      {"stop offset 49 counts as 0",
       [](CTblData& p) { p.SetByte("STOPOFF", 49); p.SetLong("WTLEN", 0); p.SetLong("VALSTOP", 6); },
       "\x02    77\r", "    77", 77},
      {"inserted point", [](CTblData& p) { p.SetByte("INSDEC", 2); p.SetLong("VALSTOP", 6); p.SetLong("WTLEN", 0);
                                            // Bytes 1 to 6 are 012345; two places from the right
                                            // the point goes in, which gives 0123.45.
                                            p.SetByte("STOPOFF", 0); },
       "\x02" "012345\r", "0123.45", 123.45},
      {"value up to the byte before the stop", [](CTblData& p) { p.SetLong("VALSTOP", 255); p.SetByte("STOPOFF", 0);
                                                                   // The stop is byte 7, so the value is bytes 1 to 6.
                                                                   // The minus counts although two spaces part it from
                                                                   // the digits.
                                                                   p.SetLong("WTLEN", 0); },
       "\x02-  250\r", "-  250", -250},
      {"wrong length dropped", [](CTblData& p) { p.SetLong("WTLEN", 12); }, Cont("   1234"), "", 0},
      {"point extends the field and moves the markers",
       [](CTblData& p) {
         // VALSTOP 8 alone would end the text at 00012.5; the point in the string stretches it to
         // byte 9. WTLEN 13 likewise still accepts this string, which is one byte longer than the
         // plain one of length 13.
         p.SetBool("DPOFFSET", true); p.SetLong("VALSTOP", 8); p.SetLong("WTLEN", 13);
       },
       "\x02 00012.50KGM\r\n", " 00012.50", 12.5},
      {"no start bytes, stop at LF", [](CTblData& p) { p.SetStr("WTSTART", ""); p.SetStr("WTSTOP", "^J");
                                                         // Without a start byte the value begins at byte 0,
                                                         // so bytes 0 to 7 hold the five spaces and 880.
                                                         p.SetByte("STOPOFF", 0); p.SetLong("VALSTART", 0);
                                                         p.SetLong("VALSTOP", 7); p.SetLong("WTLEN", 15); },
       "     880 lb G \r\n", "     880", 880},
      {"a leading plus is the number", [](CTblData&) {}, "\x02+0812.50LG \r\n", "+0812.50", 812.5},
      {"a value without a digit is no weight", [](CTblData&) {}, "\x02 -------LG \r\n", "", 0},
      {"an error text is no weight", [](CTblData&) {}, "\x02 ERROR  LG \r\n", "", 0},
  };
  for (const Case& c : cases) {
    UseProfile("CONT");
    c.set(prof);
    // Ports join the list in table order, and the checks after the loop read entry 6, the seventh
    // row. A row put in before the point case means changing that index.
    CDevCommPort& d = Unconnected();
    Poll p = Feed(d, c.bytes);
    EXPECT_EQ(p.kind, c.text.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(p.text, c.text) << c.name;
    if (!c.text.empty()) {
      EXPECT_DOUBLE_EQ(d.GetWeight().GetValue(), c.weight) << c.name;
    }
  }
  // The point moved every marker by one: unit K at 10, mode G at 11, motion at 12.
  CDevCommPort& dp = *list.At(6);
  EXPECT_EQ(dp.GetUnit(), WTU_KILOGRAM);
  EXPECT_EQ(dp.GetStatus(), devstat::Motion);
}

// All rows go through one port, so each also shows that the previous markers do not stick: the
// last row expects status 0 straight after an over capacity reading.
TEST_F(DeviceTest, EveryMarkerKind) {
  UseProfile("CONT");
  CDevCommPort& d = Unconnected();
  struct Case {
    char unit, mode, status;
    std::uint8_t wantUnit, wantMode, wantStatus;
  } cases[] = {
      {'L', 'G', ' ', WTU_POUND, 0, 0},
      {'K', 'T', 'M', WTU_KILOGRAM, 1, devstat::Motion},
      {'K', 'N', 'Z', WTU_KILOGRAM, 2, devstat::CenterZero},
      {'L', 'G', 'U', WTU_POUND, 0, devstat::BelowZero},
      {'L', 'G', 'O', WTU_POUND, 0, devstat::OverCap},
      {'x', '?', ' ', WTU_POUND, 0, 0},  // no unit marker: lb; no mode marker: gross
  };
  for (const Case& c : cases) {
    Poll p = Feed(d, Cont("    100", c.unit, c.mode, c.status));
    EXPECT_EQ(p.unit, c.wantUnit) << c.unit;
    EXPECT_EQ(p.mode, c.wantMode) << c.mode;
    EXPECT_EQ(p.status, c.wantStatus) << c.status;
  }
}

// The message is three bytes long, while the beam and mode positions lie at 240 and 249, far past
// its end.
TEST_F(DeviceTest, MarkersAndBeamPastTheMessageDoNotMatch) {
  UseProfile("CONT");
  prof.SetLong("WTLEN", 0);
  prof.SetByte("STOPOFF", 0);
  prof.SetBool("BEAM", true);
  prof.SetByte("BBPOS", 240);
  prof.SetStr("BBCHR", "B");
  prof.SetByte("MPOS", 249);
  prof.SetStr("MCHR", "");  // an empty marker text: no marker
  // Position 0 does exist in the message, so here it is the empty text alone that must keep the
  // marker from matching.
  prof.SetByte("ZPOS", 0);
  prof.SetStr("ZCHR", "");
  prof.SetLong("VALSTOP", 255);
  CDevCommPort& d = Unconnected();
  // The literal is split because a hex escape takes every hex digit that follows: joined, it would
  // be the single byte 0x25 and the start byte would be lost.
  Poll p = Feed(d, std::string("\x02" "5\r"));
  EXPECT_EQ(p.kind, 1);
  EXPECT_EQ(p.status, 0);
  EXPECT_FALSE(d.IsBeamBroken());
  // Messages that never end are abandoned at 250 bytes (a weight string,
  // then an other message) and the next string is read.
  Poll q = Feed(d, std::string("\x02") + std::string(499, '1') + "\x02    12\r");
  // The start byte and 499 ones make 500 bytes, exactly two abandoned messages of 250, so the good
  // string begins right after the second.
  EXPECT_EQ(q.text, "    12");
}

TEST_F(DeviceTest, NoDataAfterFiftyEmptyPolls) {
  UseProfile("CONT");
  CDevCommPort& d = Unconnected();
  Feed(d, Cont("    100"));
  // Empty polls 1 to 50 still report status 0; the 51st is the first to report no data.
  for (int i = 1; i <= 50; ++i) ASSERT_EQ(Read(d).status, 0) << i;
  EXPECT_EQ(Read(d).status, devstat::NoData);
  EXPECT_EQ(d.GetStatus(), devstat::NoData);
}

// Sets a threshold of 500 kg and an off-scale weight of 100 kg, the two limits that the weights in
// the tests below are chosen around.
class WeightStateTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    UnitSettings().SetStorageUnit(WTU_KILOGRAM);
    SysSettings().byMrec = 1;
    dev.SetWt("THRES", CWtValue(500, WTU_KILOGRAM));
    dev.SetWt("OFFSCALE", CWtValue(100, WTU_KILOGRAM));
    dev.SetByte("LOGWT", 2);
    UseProfile("CONT");
  }
  // Feeds one reading and pumps the loop before returning the state, so that a command posted by
  // the reading has reached the owner when a test looks. The padding to seven characters keeps the
  // markers in place; kg must not need more.
  std::uint8_t Weigh(CDevCommPort& d, int kg, bool motion) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%7d", kg);
    Feed(d, Cont(digits, 'K', 'G', motion ? 'M' : ' '));
    loop.pumpMessages();
    return d.GetState();
  }
};

TEST_F(WeightStateTest, ArrivalStillInProcessDoneUnloadedAndGone) {
  CDevCommPort& d = Unconnected();
  EXPECT_EQ(Weigh(d, 0, false), wtstate::Idle);
  EXPECT_EQ(Weigh(d, 600, true), wtstate::Arrived);
  EXPECT_EQ(Weigh(d, 700, true), wtstate::Arrived);
  EXPECT_EQ(Weigh(d, 700, false), wtstate::Still);
  EXPECT_TRUE(owner.commands.empty());
  // The first steady reading only gives Still; the second one sends the weighing command.
  EXPECT_EQ(Weigh(d, 700, false), wtstate::InProcess);
  EXPECT_EQ(owner.commands, std::vector<unsigned>{devcmd::ID_TRAN_WEIGH});
  d.m_strLogText = "T42";  // the engine stored a transaction for this vehicle
  d.ResetState();
  EXPECT_EQ(d.GetState(), wtstate::Done);
  // The done weight is 700: at 300 the scale is 400 below it, less than the threshold of 500, and
  // at 150 it is 550 below. At 50 it is under the off-scale weight as well.
  EXPECT_EQ(Weigh(d, 300, false), wtstate::Done);  // not yet THRES below the done weight
  EXPECT_EQ(Weigh(d, 150, false), wtstate::Unloaded);
  EXPECT_EQ(Weigh(d, 50, false), wtstate::Idle);
  ASSERT_EQ(log.rows.size(), 1u);
  EXPECT_EQ(log.rows[0].event, devevent::WeightLog);
  EXPECT_EQ(log.rows[0].text, "1 {T42} {700 kg} {700 kg}");
  EXPECT_EQ(owner.commands.size(), 1u);
}

// Log choice 0 writes nothing, 1 writes only for a vehicle without a transaction text, and 2
// writes either way. Both readings are in motion, hence the event for a vehicle that never stood
// still.
TEST_F(WeightStateTest, WeightLogChoices) {
  struct Case {
    std::uint8_t logwt;
    const char* logText;
    int event;  // 0: no row
    const char* text;
  } cases[] = {
      {1, "", devevent::WeightLogNoStill, "1 {} {800 kg}"},
      {1, "V7", 0, ""},  // a transaction was stored for the vehicle
      {2, "V7", devevent::WeightLogNoStill, "1 {V7} {800 kg}"},
      {0, "", 0, ""},
  };
  for (const Case& c : cases) {
    dev.SetByte("LOGWT", c.logwt);
    CDevCommPort& d = Unconnected();
    log.rows.clear();
    Weigh(d, 800, true);
    d.m_strLogText = c.logText;
    // 20 kg is under the off-scale weight of 100, so the vehicle counts as gone and its row is
    // due. The log text has to be set before this reading.
    Weigh(d, 20, true);
    if (c.event == 0) {
      EXPECT_TRUE(log.rows.empty()) << int(c.logwt) << c.logText;
    } else {
      ASSERT_EQ(log.rows.size(), 1u);
      EXPECT_EQ(log.rows[0].event, c.event);
      EXPECT_EQ(log.rows[0].text, c.text);
    }
  }
}

TEST_F(WeightStateTest, ThresholdOffDoesNothing) {
  dev.SetWt("THRES", CWtValue(0, WTU_KILOGRAM));
  CDevCommPort& d = Unconnected();
  for (int kg : {900, 900, 900, 0}) EXPECT_EQ(Weigh(d, kg, false), wtstate::Idle);
  EXPECT_TRUE(owner.commands.empty());
  EXPECT_TRUE(log.rows.empty());
}

TEST_F(WeightStateTest, OffscaleZeroIsTheThreshold) {
  dev.SetWt("OFFSCALE", CWtValue(0, WTU_KILOGRAM));
  CDevCommPort& d = Unconnected();
  EXPECT_EQ(d.GetOffScale().GetValue(), 500);
  EXPECT_EQ(Weigh(d, 600, true), wtstate::Arrived);
  // Exactly 500 already counts as off the scale when the threshold stands in for the off-scale
  // weight.
  EXPECT_EQ(Weigh(d, 500, true), wtstate::Idle);
}

}  // namespace
}  // namespace devtest
