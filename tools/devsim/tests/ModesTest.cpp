// The receiving modes over TCP: what the station sends and what comes back.
#include <gtest/gtest.h>

#include "tools/devsim/Simulator.h"
#include "tools/devsim/tests/TcpEnd.h"

namespace {

using namespace devsim;
using devsimtest::TcpEnd;

// A started simulator with one station connected.
struct Rig {
  explicit Rig(Config config) : sim(std::move(config)) {
    std::string error;
    // Each step needs the one before, and && stops at the first failure. A client's connect can
    // return before the simulator has taken the connection, hence the wait of up to 2000 ms.
    started = sim.start(&error) && end.connect(sim.port()) && sim.waitForConnections(1, 2000);
    EXPECT_TRUE(started) << error;
  }
  // Declared before end, so it is destroyed after it: the station's side goes first.
  Simulator sim;
  TcpEnd end;
  bool started = false;
};

Config quiet(Mode mode) {
  Config c;
  c.mode = mode;
  c.intervalMs = 3600000;  // the flow and the stream only by hand
  return c;
}

// Replies must come back in the order of the commands, whether these arrive together or in pieces.
// The lone F that ends the first write has no CR, so it has to be kept until "B\r" completes it.
TEST(FillModeTest, AnswersEnquiriesAndCommandsInTheirOrder) {
  Rig rig(quiet(Mode::Fill));
  ASSERT_TRUE(rig.started);
  rig.sim.setWeight(12000);
  // The set-up in one write, a command split over two.
  rig.end.socket.send("\x05" "FR\rFS1\rFN1\rFP03 25000\rFL03    50\rF");
  rig.end.socket.send("B\r");
  // The reply carries the pre-act of 50. It is expected twice, for FL03 and for FB; the four
  // commands before them still report zeros.
  const std::string done = "SD000000050\r";
  EXPECT_TRUE(rig.end.expect("\x02   12000LG \r\nSD000000000\rSD000000000\rSD000000000\rSD000000000\r" + done + done));
  // Three intervals of 200 bring 12000 to 12600, with the M of a running flow.
  rig.sim.fillStep(3);
  // The enquiry byte needs no CR. N has no reply of its own, but shows in the next weight string,
  // where G has become N.
  rig.end.socket.send("\x05" "F?\rN\r\x05");
  EXPECT_TRUE(rig.end.expect("\x02   12600LGM\r\nSR\r\x02   12600LNM\r\n"));
  // The refused FH leaves the flow running; the second one pauses it.
  rig.sim.fillFail(1);
  rig.end.socket.send("FH\rFH\r");
  EXPECT_TRUE(rig.end.expect("SE\r" + done));
  rig.sim.fillMute(1);
  rig.end.socket.send("FB\rF?\r");
  EXPECT_TRUE(rig.end.expect("SI\r"));  // the start was lost: still paused
  EXPECT_EQ(rig.sim.fill().log().back(), "FILLSTRT (lost)");
  // Waits a little before looking, since a byte that should not come cannot be waited for.
  rig.end.idle(20);
  EXPECT_EQ(rig.end.got, "");  // nothing unasked
}

TEST(FillModeTest, TheFlowRunsOnTheInterval) {
  Config config = quiet(Mode::Fill);
  // Here the simulator's own timer runs the flow. At 1000 per interval the cut at 5000 less 250
  // comes on the fifth step, which adds only 750.
  config.intervalMs = 5;
  config.fillRate = 1000;
  Rig rig(config);
  ASSERT_TRUE(rig.started);
  rig.end.socket.send("FP01 5000\rFL01 250\rFB\r");
  EXPECT_TRUE(rig.end.pumpUntil([&] { return rig.sim.fill().phase() == FillController::Phase::Done; }));
  EXPECT_EQ(rig.sim.reading().weight, 4750);
  EXPECT_FALSE(rig.sim.reading().motion);
}

// The station's idle text and please-wait text for a terminal.
const std::string kIdle = std::string("\x10S*\r|\x01\rHALVIK WEIGH STATION\x7f|\x01\x16\r") + std::string(20, ' ') +
                          "\x7f\x10" "E1\r";

// With a weight string every 2 ms, display texts, a print job and keys must all get through beside
// the stream.
TEST(TerminalModeTest, ShowsTextsAndSendsKeysBetweenItsWeightStrings) {
  Config config = quiet(Mode::Terminal);
  config.intervalMs = 2;
  Rig rig(config);
  ASSERT_TRUE(rig.started);
  rig.end.socket.send(kIdle + "\x1b@TICKET 7\r\n\x0c|\x01\r    PLEASE WAIT     \x7f");
  // Three texts count as screens: the two of kIdle and the please-wait text. The print job and the
  // \x10 sequences do not.
  ASSERT_TRUE(rig.end.pumpUntil([&] { return rig.sim.screens().size() == 3; }));
  EXPECT_EQ(rig.sim.displayLines(), (std::vector<std::string>{"    PLEASE WAIT     ", std::string(20, ' ')}));
  // What is neither a display text nor a print job is collected here, joined in the order
  // received.
  EXPECT_EQ(rig.sim.otherReceived(), "\x10S*\r\x10" "E1\r");
  EXPECT_EQ(rig.sim.printJobs(), std::vector<std::string>{"TICKET 7\r\n"});

  rig.sim.sendEntry("TRUCK7");
  rig.sim.sendEntry("[NO ENTRY]", 2);
  rig.sim.sendCard("004711");
  rig.sim.sendKey('\x0f');
  rig.sim.sendKey('\x18');
  const std::string keys = std::string("\x1b" "1*TRUCK7\r\x1b" "2*[NO ENTRY]\r\x1b" "3*A004711\r") +
                           "\x1b" "1*[\x0f]\r\x1b" "1*[\x18]\r";
  // The weight does not change during the test, so this one string matches all the weight strings
  // in the stream.
  const std::string weight = rig.sim.currentString();
  EXPECT_TRUE(rig.end.pumpUntil([&] { return rig.end.got.find("\x18]\r" + weight) != std::string::npos; }));
  // Without the weight strings what is left is the keys, whole and in order.
  std::string rest = rig.end.got;
  // Looks again from the front after each removal. A damaged weight string would not match, would
  // stay in rest and would fail the comparison.
  for (size_t at; (at = rest.find(weight)) != std::string::npos;) rest.erase(at, weight.size());
  EXPECT_EQ(rest, keys);
}

// The scoreboard takes what lies between \x02 and CR; the \x07 outside goes to otherReceived, and
// a lone \x0c shows as an empty text. The printer records each line, but a job only when its
// framing is complete, so NEXT is a line and not a job.
TEST(ReceivingModesTest, ScoreboardAndPrinterRecordWhatTheyAreSent) {
  Rig board(quiet(Mode::Scoreboard));
  Rig printer(quiet(Mode::Printer));
  ASSERT_TRUE(board.started && printer.started);
  board.end.socket.send("\x02   12340\r\x07\x02  ----  \r\x02\x0c\r");
  printer.end.socket.send("\x1b@TICKET 12\r\nNET   24950\r\n\x0cNEXT\r\n");
  EXPECT_TRUE(board.end.pumpUntil([&] { return board.sim.scoreboardShown().size() == 3; }));
  EXPECT_EQ(board.sim.scoreboardShown(), (std::vector<std::string>{"   12340", "  ----  ", ""}));
  EXPECT_EQ(board.sim.otherReceived(), "\x07");
  EXPECT_TRUE(printer.end.pumpUntil([&] { return printer.sim.printedLines().size() == 3; }));
  EXPECT_EQ(printer.sim.printedLines(), (std::vector<std::string>{"TICKET 12", "NET   24950", "NEXT"}));
  EXPECT_EQ(printer.sim.printJobs(), std::vector<std::string>{"TICKET 12\r\nNET   24950\r\n"});
  printer.sim.clearReceived();
  EXPECT_TRUE(printer.sim.printedLines().empty());
  // Both ends get time for a stray reply before their buffers are compared.
  board.end.idle(10);
  printer.end.idle(10);
  EXPECT_EQ(board.end.got + printer.end.got, "");  // neither answers
}

TEST(TallyModeTest, AnswersItsSequenceEnquiryAndReportsPrints) {
  Rig rig(quiet(Mode::Tally));
  ASSERT_TRUE(rig.started);
  rig.sim.setWeight(24950);
  struct Case {
    // Run before the bytes are sent; an empty function means there is nothing to prepare.
    std::function<void()> before;
    const char* send;
    const char* reply;
  };
  // The rows share one printer. Each \x14 takes a number and so does tallyPrint, which makes 1, 2
  // and 3. The STORED line received from the station sets the P marker but takes no number. P
  // appears in one string only: of the two enquiries sent together, the second no longer has it.
  const Case cases[] = {
      {nullptr, "\x05", "\x02   24950LG   \r\n"},
      {nullptr, "\x14", "\x02   24950LG  P000001\r\n"},  // prints and tells its number
      {nullptr, "\x05", "\x02   24950LG   \r\n"},          // the marker was reported once
      {[&] { rig.sim.setTallyOffline(true); }, "\x05", "\x02   24950LG O \r\n"},
      {[&] { rig.sim.setTallyOffline(false); }, "24950 LB  12:00 STORED\r\n\x05", "\x02   24950LG  P\r\n"},
      {[&] { rig.sim.tallyPrint(); }, "\x05\x05", "\x02   24950LG  P\r\n\x02   24950LG   \r\n"},
      {nullptr, "\x14", "\x02   24950LG  P000003\r\n"},
  };
  for (const Case& c : cases) {
    // A row without preparation holds an empty std::function, and calling that would throw.
    if (c.before) c.before();
    rig.end.socket.send(c.send);
    EXPECT_TRUE(rig.end.expect(c.reply)) << showBytes(c.send) << " got " << showBytes(rig.end.got);
  }
  EXPECT_EQ(rig.sim.tallySeq(), 3);
  EXPECT_EQ(rig.sim.printedLines(), std::vector<std::string>{"24950 LB  12:00 STORED"});

  rig.sim.setTallySilent(true);
  rig.end.socket.send("\x14");
  rig.end.idle(30);
  EXPECT_EQ(rig.end.got, "");
  // While silent, the enquiry neither gets an answer nor takes a number.
  EXPECT_EQ(rig.sim.tallySeq(), 3);
}

}  // namespace
