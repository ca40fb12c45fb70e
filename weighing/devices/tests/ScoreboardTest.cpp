// Scoreboards and echoing terminals under a weight indicator, the tally
// printer's sequence enquiry, and delayed sending. The children sit on
// pseudo-terminals of the simulator, which records what they are sent.
#include "common/expr/TblSet.h"
#include "tools/devsim/Simulator.h"
#include "weighing/devices/tests/DeviceFixture.h"

namespace devtest {
namespace {

// Builds one 14-byte frame: two leading bytes, the weight, and five closing bytes. The weight must
// be exactly seven characters, padded on the left as in "   1000", or the fields after it shift.
std::string Cont(const char* weight7) { return std::string("\x02 ") + weight7 + "LG \r\n"; }

class ScoreboardTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    UseProfile("CONT");
  }
  // A simulator that only listens, on a pseudo-terminal.
  devsim::Simulator& Listener() {
    devsim::Config config;
    config.mode = devsim::Mode::Quiet;
    config.tcp = false;
    config.pty = true;
    // Held by pointer, so references handed out earlier stay valid when a test adds a second
    // listener and the vector grows.
    sims.push_back(std::make_unique<devsim::Simulator>(config));
    std::string error;
    EXPECT_TRUE(sims.back()->start(&error)) << error;
    return *sims.back();
  }
  // An indicator without channel, fed by hand.
  CDevCommPort& Scale(int id) {
    dev.SetByte("ID", static_cast<std::uint8_t>(id));
    // RELDEV and TYPE are set back because `dev` and `prof` are shared by all devices a test adds,
    // and Board changes them.
    dev.SetByte("RELDEV", 0);
    prof.SetByte("TYPE", 0);
    return Unconnected();
  }
  // A scoreboard (or with `type` 1 a terminal) under RELDEV, on its own line.
  CDevCommPort& Board(int id, int relDev, devsim::Simulator& sim, int type = 2,
                      const std::function<void(CTblData&)>& more = {}) {
    dev.SetByte("ID", static_cast<std::uint8_t>(id));
    dev.SetByte("RELDEV", static_cast<std::uint8_t>(relDev));
    dev.SetStr("PORT", sim.ptyPath());
    prof.SetByte("TYPE", static_cast<std::uint8_t>(type));
    // Stored texts are escaped: %% stands for one percent sign and ^@ for a zero byte. SBCASH and
    // SBPROC hold formulas, with | between two of them. The semicolons end each output, so sends
    // can be counted.
    prof.SetStr("SBFMT", "%%.0f;");
    prof.SetStr("SBBLANK", "-;");
    prof.SetStr("SBCLR", "CLR;");
    prof.SetStr("SBCASH", "\"CASH 12.50;\"");
    prof.SetStr("SBPROC", "\"A;\"|\"B;\"");
    prof.SetStr("SBIDLE", "IDLE^@JUNK");
    // Runs last, so a test can override the defaults above before the device is made.
    if (more) more(prof);
    return Add(0);
  }
  // Everything the child was sent so far: an end mark is sent after it and
  // waited for.
  std::string Sent(CDevCommPort& child, devsim::Simulator& sim) {
    // The mark takes the same path as the data, so once it arrives everything before it has too.
    // No tested output may therefore contain '#'. Clearing the record makes the next call start
    // from here.
    child.SendStr("#");
    EXPECT_TRUE(PumpUntil([&] { return sim.received().find('#') != std::string::npos; }));
    std::string got = sim.received();
    sim.clearReceived();
    return got.substr(0, got.find('#'));
  }
  void Weigh(CDevCommPort& scale, const char* weight7, std::uint64_t advanceMs = 0) {
    if (advanceMs) loop.advance(advanceMs);
    Feed(scale, Cont(weight7));
  }
  // Scale 1 with scoreboard 2 under it.
  struct WithBoard {
    devsim::Simulator& sim;
    CDevCommPort& scale;
    CDevCommPort& board;
  };
  WithBoard ScaleWithBoard() {
    devsim::Simulator& sim = Listener();
    CDevCommPort& scale = Scale(1);
    CDevCommPort& board = Board(2, 1, sim);
    list.LinkChildren();
    return {sim, scale, board};
  }
  std::vector<std::unique_ptr<devsim::Simulator>> sims;
  CTblSet set{&db, "SB"};
};

TEST_F(ScoreboardTest, WeightsAtALimitedRateAndBlankedOnRequest) {
  auto [sim, scale, board] = ScaleWithBoard();
  Weigh(scale, "   1000");
  // Readings at 0 to 600 ms send at 0, 300 and 600. The changed weights follow at 650, 700, 750
  // and 800: 1001 and 1003 come 50 ms after a send and are dropped, 1002 and 1004 come after 100
  // ms and go out.
  for (int i = 0; i < 12; ++i) Weigh(scale, "   1000", 50);  // steady: every 300 ms
  const char* changing[] = {"   1001", "   1002", "   1003", "   1004"};
  for (const char* w : changing) Weigh(scale, w, 50);  // changing: at most every 100 ms
  EXPECT_EQ(Sent(board, sim), "1000;1000;1000;1002;1004;");

  scale.SetChildValue(false);
  // Blanks are not held to the 100 ms spacing: two go out for readings 10 ms apart.
  Weigh(scale, "   1005", 10);
  Weigh(scale, "   1005", 10);
  scale.SetChildValue(true);
  Weigh(scale, "   1006", 300);
  EXPECT_EQ(Sent(board, sim), "-;-;1006;");
}

TEST_F(ScoreboardTest, MessagesAlternateWithTheWeightEightUpdatesEach) {
  auto [sim, scale, board] = ScaleWithBoard();
  EXPECT_FALSE(scale.SendChildSB("SBERR", &set));  // no such command
  ASSERT_TRUE(scale.SendChildSB("SBPROC", &set));
  // With 300 ms steps no reading is dropped by the rate limit. The message sent at once plus 32
  // updates makes 33 outputs: four runs of eight, then the first message again.
  for (int i = 0; i < 32; ++i) Weigh(scale, "     10", 300);
  auto times = [](const char* t, int n) {
    std::string s;
    while (n--) s += t;
    return s;
  };
  // Message 1 at once and for 7 more updates, the weight for 8, message 2 for 8, ...
  EXPECT_EQ(Sent(board, sim), times("A;", 8) + times("10;", 8) + times("B;", 8) + times("10;", 8) + "A;");

  scale.ClearChildMessages();
  Weigh(scale, "     10", 300);
  EXPECT_EQ(Sent(board, sim), "10;");
  // Without a set the command goes out up to its first zero byte.
  ASSERT_TRUE(scale.SendChildSB("SBIDLE", nullptr));
  EXPECT_EQ(Sent(board, sim), "IDLE");
}

TEST_F(ScoreboardTest, ChargesShowUntilTheLoadDropsByTheWeightChange) {
  // Set before the devices are made, since they are created from this row.
  dev.SetWt("WTCHG", CWtValue(2, WTU_SHORTTON));  // 4000 lb
  auto [sim, scale, board] = ScaleWithBoard();
  Weigh(scale, "  80000");
  scale.ShowChildCharges(1, &set);
  EXPECT_TRUE(scale.IsShowingCharges());
  EXPECT_EQ(Sent(board, sim), "80000;CASH 12.50;");
  Weigh(scale, "  76000", 300);  // not below 80000 - 4000
  EXPECT_TRUE(scale.IsShowingCharges());
  // 80000 - 4000 = 76000 still keeps the charges, and 75900 is the first weight below it. The
  // clear command goes out ahead of that weight. The 76000 shows that weights keep being sent
  // while charges are up.
  Weigh(scale, "  75900", 300);
  EXPECT_FALSE(scale.IsShowingCharges());
  EXPECT_EQ(Sent(board, sim), "76000;CLR;75900;");
  scale.ShowChildCharges(7, &set);  // account: SBACCT is not configured
  EXPECT_EQ(Sent(board, sim), "");
}

TEST_F(ScoreboardTest, SharedBoardFollowsTheSelectedScaleAndTerminalEchoes) {
  devsim::Simulator& sim = Listener();
  devsim::Simulator& termSim = Listener();
  CDevCommPort& one = Scale(1);
  CDevCommPort& two = Scale(2);
  one.m_byHdrIndex = 0;
  two.m_byHdrIndex = 1;
  // With RELDEV 203 the board serves both scales and shows the one whose m_byHdrIndex equals the
  // selected index.
  CDevCommPort& board = Board(3, 203, sim);
  prof.SetBool("TERMIND", true);
  prof.SetBool("TERMECHO", true);
  prof.SetStr("TERMESTR", "W%%.0f;");
  CDevCommPort& term = Board(4, 2, termSim, 1);
  list.LinkChildren();
  int selected = 0;
  list.selectedHdrIndex = [&] { return selected; };
  // The board takes 1111 and leaves 2222 while scale 1 is selected, then the reverse. The terminal
  // belongs to scale 2 and echoes it whatever is selected, so W2222 appears in its output.
  Weigh(one, "   1111");
  Weigh(two, "   2222");
  selected = 1;
  Weigh(one, "   1112", 300);
  Weigh(two, "   2223");
  EXPECT_EQ(Sent(board, sim), "1111;2223;");

  term.SetEcho(false);
  Weigh(two, "   2224", 300);
  term.SetEcho(true);
  Weigh(two, "   2225", 300);
  EXPECT_EQ(Sent(term, termSim), "W2222;W2223;W2225;");
}

TEST_F(ScoreboardTest, TallySequenceEnquirySuspendsEnquiriesUntilANumberArrives) {
  devsim::Simulator& sim = Listener();
  dev.SetStr("PORT", sim.ptyPath());
  prof.SetStr("ENQ", "E");
  CDevCommPort& plain = Add(0);
  plain.RequestTallySeq();  // no tally memory: enquiries go on
  plain.Enquire();
  EXPECT_EQ(Sent(plain, sim), "E");

  plain.SetTallyMem("T^M", 0, 2, 8);
  plain.RequestTallySeq();
  // While the number is awaited both enquiries are swallowed, so the printer's command, with ^M
  // sent as a carriage return, is all that goes out.
  loop.advance(300);
  plain.Enquire();
  loop.advance(300);
  plain.Enquire();
  EXPECT_EQ(Sent(plain, sim), "T\r");
  EXPECT_TRUE(plain.IsWaitingTallySeq());
  Feed(plain, Cont("0000000"));  // number 0: still waiting
  EXPECT_TRUE(plain.IsWaitingTallySeq());
  Feed(plain, Cont("0000042"));
  EXPECT_FALSE(plain.IsWaitingTallySeq());
  EXPECT_EQ(plain.GetTallySeq(), 42);
  EXPECT_TRUE(plain.IsTallyPrinted());
  EXPECT_EQ(plain.GetTallyPrinted().GetValue(), 42);
  loop.advance(300);
  plain.Enquire();
  EXPECT_EQ(Sent(plain, sim), "E");
}

TEST_F(ScoreboardTest, DelayedBytesGoLaterDeferAgainAndAreSentOnClose) {
  devsim::Simulator& sim = Listener();
  dev.SetStr("PORT", sim.ptyPath());
  prof.SetStr("INIT", "ABC%%^PDEF%%^PGHI");
  CDevCommPort& d = Add(0);
  loop.pumpMessages();
  // Adding the device may already have used INIT, so delays noted up to here are dropped.
  owner.delays.clear();
  ASSERT_TRUE(d.SendCmd("INIT"));
  // The stored %%^P becomes a percent sign and byte 0x10, which marks a pause. ABC goes out at
  // once and the rest is held. Each DelaySend sends up to the next mark, so two marks ask for two
  // delays.
  EXPECT_EQ(d.GetDelayed(), "DEF%\x10GHI");
  d.DelaySend();
  EXPECT_EQ(d.GetDelayed(), "GHI");
  d.DelaySend();
  EXPECT_EQ(d.GetDelayed(), "");
  loop.pumpMessages();
  EXPECT_EQ(owner.delays, (std::vector<int>{1, 1}));
  EXPECT_EQ(Sent(d, sim), "ABCDEFGHI");

  // Output is cut at 255 bytes, not wrapped round to a short remainder.
  const std::string longText(300, 'x');
  // Kept in one byte, a length of 300 would become 300 - 256 = 44.
  d.SendBytes(reinterpret_cast<const std::uint8_t*>(longText.data()), 300, nullptr, 0);
  EXPECT_EQ(Sent(d, sim), std::string(255, 'x'));

  // A device on its own closed with bytes held back.
  devsim::Simulator& other = Listener();
  dev.SetStr("PORT", other.ptyPath());
  // Emptied so that opening this device sends nothing of its own ahead of the bytes under test.
  prof.SetStr("INIT", "");
  auto alone = std::make_unique<CDevCommPort>(5, 0, 0, dev, prof, nullptr);
  const char cmd[] = "X%\x10YZ";
  alone->SendBytes(reinterpret_cast<const std::uint8_t*>(cmd), 5, nullptr, 0);
  EXPECT_EQ(alone->GetDelayed(), "YZ");
  alone.reset();
  EXPECT_TRUE(PumpUntil([&] { return other.received().find("XYZ") != std::string::npos; }));
}

}  // namespace
}  // namespace devtest

namespace devtest {
namespace {

// The format gets one double, so it must hold exactly one floating conversion. %d and %s would
// read the argument as another type, * and a second %f would need further arguments, and %n would
// write through one. %% takes none, so "%%7.0f" has no conversion at all.
TEST(ScoreboardFormat, OneConversionForOneNumber) {
  struct Case {
    const char* format;
    bool ok;
  } cases[] = {
      {"%7.0f\r", true}, {"%f", true}, {"%-+ #08.2e", true}, {"%g%%", true}, {"%%7.0f", false},
      {"%d", false},     {"%s", false}, {"%f%f", false},     {"%*f", false},  {"%7.0", false},
      {"", false},       {"%", false},  {"x%n", false},      {"%lf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOneNumberFormat(c.format), c.ok) << c.format;
}

TEST_F(ScoreboardTest, AFormatForNoNumberIsSentAsItIsAndLoggedOnce) {
  devsim::Simulator& sim = Listener();
  CDevCommPort& scale = Scale(1);
  CDevCommPort& board = Board(2, 1, sim, 2, [](CTblData& p) { p.SetStr("SBFMT", "W%%d;"); });
  list.LinkChildren();
  Weigh(scale, "   1000");
  Weigh(scale, "   1010", 400);
  EXPECT_EQ(Sent(board, sim), "W%d;W%d;");
  // Two weights were sent with the bad format, yet it is logged once.
  EXPECT_EQ(log.Count(devevent::BadScoreboardFormat), 1);
}

TEST_F(ScoreboardTest, FormulaCommandsAreCompiledFromTheirStoredText) {
  devsim::Simulator& sim = Listener();
  CDevCommPort& scale = Scale(1);
  CDevCommPort& board = Board(2, 1, sim, 2, [](CTblData& p) {
    // The text must be split at | before %7C is decoded, or the constant's own bar would cut the
    // first formula in two.
    p.SetStr("SBPROC", "\"A%7CB;\"|\"C;\"");
    p.SetStr("SBCASH", "\"PAY%7C12;\"");
  });
  list.LinkChildren();
  ASSERT_TRUE(scale.SendChildSB("SBPROC", &set));
  EXPECT_EQ(Sent(board, sim), "A|B;");  // the constant's %7C, not a second formula
  scale.ShowChildCharges(1, &set);
  EXPECT_EQ(Sent(board, sim), "PAY|12;");
}

TEST_F(ScoreboardTest, ASilentTallyPrinterDoesNotStopTheEnquiries) {
  devsim::Simulator& sim = Listener();
  dev.SetStr("PORT", sim.ptyPath());
  prof.SetStr("ENQ", "E");
  CDevCommPort& scale = Add(0);
  scale.SetTallyMem("T^M", 0, 2, 8);
  scale.RequestTallySeq();
  scale.Enquire();
  EXPECT_EQ(Sent(scale, sim), "T\r");
  // The wait ends ten seconds after the request. It is checked inside Enquire, so the call that
  // finds it over also sends the enquiry; at 9000 ms it still holds back.
  loop.advance(9000);
  scale.Enquire();
  EXPECT_EQ(Sent(scale, sim), "");  // still waiting
  loop.advance(1000);
  scale.Enquire();
  EXPECT_FALSE(scale.IsWaitingTallySeq());
  EXPECT_EQ(Sent(scale, sim), "E");
}

}  // namespace
}  // namespace devtest
