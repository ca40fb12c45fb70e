// The station's device layer over the default database's profiles, talking
// to the simulator in the mode made for each: what one sends the other reads.
#include <algorithm>
#include <memory>

#include "tools/devsim/Simulator.h"
#include "weighing/devices/FillCtl.h"
#include "weighing/devices/HdrWindow.h"
#include "weighing/devices/tests/DeviceFixture.h"

namespace {

using namespace devtest;

struct Status {
  std::string name, message;
};

// Takes the controller's place on the device and records what it is told. State 0 and no poll due
// mean it asks for nothing itself, so the test decides when a command goes out. The message is
// copied by its length and may hold any bytes.
class RecordingFill : public IFillCtl {
 public:
  int GetState() const override { return 0; }
  bool PollDue() const override { return false; }
  void NextStep() override {}
  void OnModeChange(std::uint8_t mode) override { modes.push_back(mode); }
  void OnStatus(const std::string& status, const std::uint8_t* message, int length) override {
    statuses.push_back({status, std::string(reinterpret_cast<const char*>(message), static_cast<size_t>(length))});
  }
  void OnZeroWeight() override {}
  std::vector<Status> statuses;
  std::vector<std::uint8_t> modes;
};

// One list for all kinds of events, so that a test checks their order along with their texts.
class RecordingBadges : public IBadgeTran {
 public:
  void BadgeRcvd(int, CDevCommPort*, const std::string& text) override { got.push_back("badge " + text); }
  void InputRcvd(const std::string& text, bool second) override {
    got.push_back((second ? "input2 " : "input ") + text);
  }
  void RestartSequence() override { got.push_back("restart"); }
  void Swipe() override {}
  void LogRunaway() override {}
  void Idle() override {}
  std::vector<std::string> got;
};

class StationProfilesTest : public DeviceTest {
 protected:
  // A simulator of `mode` on a pseudo-terminal, and the device of profile
  // `id` on it.
  CDevCommPort& Connect(const char* id, devsim::Mode mode) {
    devsim::Config config;
    config.mode = mode;
    // One hour, far longer than a test runs.
    config.intervalMs = 3600000;  // nothing streams, the flow runs by hand
    config.tcp = false;
    config.pty = true;
    sim = std::make_unique<devsim::Simulator>(config);
    std::string error;
    // A check that returns on failure can't be used here, because the function has to return a
    // device.
    EXPECT_TRUE(sim->start(&error)) << error;
    UseProfile(id);
    // The path is asked for after start(), so the simulator must run before the device that opens
    // it is added.
    dev.SetStr("PORT", sim->ptyPath());
    return Add(0);
  }
  // Polls the device until `done`.
  bool PollUntil(CDevCommPort& d, const std::function<bool()>& done) {
    // The device is read before the condition is tested in each round, so a reply already waiting
    // is seen at once.
    return PumpUntil([&] {
      Read(d);
      return done();
    });
  }
  std::unique_ptr<devsim::Simulator> sim;
};

TEST_F(StationProfilesTest, FillControllerCommandsAndReplies) {
  CDevCommPort& d = Connect("FILLCTL", devsim::Mode::Fill);
  RecordingFill fill;
  d.SetFillCtl(&fill);
  sim->setWeight(12000);
  // Sends a command and returns the status the device made of the reply.
  auto ask = [&](const char* name, const std::string& data = {}) -> Status {
    // The count before sending tells the reply to this command from a status recorded earlier. If
    // none comes in time, the name "none" fails the caller's comparison and nothing reads from an
    // empty list.
    size_t before = fill.statuses.size();
    EXPECT_TRUE(d.SendCmd(name, reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<int>(data.size())));
    if (!PollUntil(d, [&] { return fill.statuses.size() > before; })) return {"none", ""};
    return fill.statuses.back();
  };
  // The data is passed as it goes on the line: bin in two digits, value six wide, and the closing
  // CR, which the profile's text doesn't add for commands with data.
  EXPECT_EQ(ask("FILLPRST", "03 25000\r").name, "FILLDONE");
  EXPECT_EQ(sim->fill().bin(), 3);
  EXPECT_EQ(sim->fill().preset(), 25000);
  EXPECT_EQ(ask("FILLSPRC", "03    50\r").name, "FILLDONE");
  EXPECT_EQ(ask("FILLSTRT").name, "FILLDONE");
  sim->fillStep(2);
  EXPECT_EQ(ask("FILLENQ").name, "FILLRUN");
  // These steps bring the fill to its end. The first enquiry afterwards then reports ready and the
  // second one done, so the order of the two asks matters.
  sim->fillStep(100);
  sim->fillReady();
  EXPECT_EQ(ask("FILLENQ").name, "FILLRDY");
  Status done = ask("FILLENQ");
  EXPECT_EQ(done.name, "FILLDONE");
  // The first two characters are the status code; the nine digits after it end in the 50 sent with
  // FILLSPRC.
  EXPECT_EQ(done.message.substr(2, 9), "000000050");  // the learned pre-acts
  sim->fillFail(1);
  EXPECT_EQ(ask("FILLENQ").name, "FILLERR");

  // The indicator's commands switch the mode its strings report.
  d.SendCmd("NET");
  // The device learns of the new mode from a weight string, so the command alone isn't enough and
  // an enquiry has to follow.
  d.Enquire();
  ASSERT_TRUE(PollUntil(d, [&] { return !fill.modes.empty(); }));
  EXPECT_EQ(fill.modes.back(), 2);
  // 24950 is the preset of 25000 less the pre-act of 50.
  EXPECT_EQ(d.GetWeight().GetValue(), 24950);
}

TEST_F(StationProfilesTest, TerminalEntriesKeysAndTexts) {
  CDevCommPort& d = Connect("TR810", devsim::Mode::Terminal);
  RecordingBadges tran;
  d.SetBadgeTran(&tran);
  sim->sendEntry("TRUCK7");
  sim->sendEntry("[ESC]");
  sim->sendEntry("12", 2);
  sim->sendEntry(">f<");
  sim->sendCard("004711");
  sim->sendKey('\x18');
  // All six go out before the device is read, so this also shows that messages queued behind each
  // other are cut apart correctly and kept in order.
  ASSERT_TRUE(PollUntil(d, [&] { return tran.got.size() == 6; }));
  EXPECT_EQ(tran.got, (std::vector<std::string>{"input TRUCK7", "input [ESC]", "input2 12", "input >f<",
                                                "input 004711", "restart"}));
  sim->sendKey('\x0f');  // the zero key: the indicator gets its zero command
  EXPECT_TRUE(PollUntil(d, [&] { return sim->received().find("Z\r") != std::string::npos; }));

  d.SendCmd("BDGREDO");
  ASSERT_TRUE(PumpUntil([&] { return !sim->screens().empty(); }));
  EXPECT_EQ(sim->screens().back(), "  UNKNOWN MATERIAL\n   PLEASE RE-ENTER");
}

TEST_F(StationProfilesTest, BadgeReaderBadgesAndTexts) {
  CDevCommPort& d = Connect("TRF", devsim::Mode::Quiet);
  sim->sendBadge("004711");
  Poll p;
  // The poll result is assigned inside the condition, so p still holds the badge once the wait
  // ends.
  ASSERT_TRUE(PumpUntil([&] { return (p = Read(d)).kind == 1; }));
  EXPECT_EQ(p.text, "004711");
  d.SendCmd("TRFPROC");
  d.SendCmd("TRFDONE");
  ASSERT_TRUE(PumpUntil([&] { return sim->screens().size() == 2; }));
  EXPECT_EQ(sim->screens(), (std::vector<std::string>{"     PROCESSING\n    PLEASE WAIT",
                                                      "     THANK YOU\n  PLEASE DRIVE OFF"}));
}

TEST_F(StationProfilesTest, TallyPrinterSequenceNumber) {
  CDevCommPort& d = Connect("TALLY", devsim::Mode::Tally);
  sim->setWeight(24950);
  sim->tallyPrint();  // printed with the printer's own key
  d.Enquire();
  ASSERT_TRUE(PollUntil(d, [&] { return d.IsTallyPrinted(); }));
  EXPECT_EQ(d.GetWeight().GetValue(), 24950);
  d.RequestTallySeq();
  // Asking for the number clears the printed mark at once; it comes back with the reply that
  // brings the number.
  EXPECT_FALSE(d.IsTallyPrinted());
  // Moves the loop's clock on without waiting, so that the next enquiry isn't too close to the
  // last.
  loop.advance(500);
  d.Enquire();  // the sequence enquiry in place of the plain one
  ASSERT_TRUE(PollUntil(d, [&] { return d.GetTallySeq() != 0; }));
  EXPECT_EQ(d.GetTallySeq(), 2);
  EXPECT_TRUE(d.IsTallyPrinted());
  EXPECT_FALSE(d.IsWaitingTallySeq());
  sim->setTallyOffline(true);
  loop.advance(500);
  d.Enquire();
  ASSERT_TRUE(PollUntil(d, [&] { return d.IsTallyOffline(); }));
}

TEST_F(StationProfilesTest, ScoreboardAndPrinter) {
  CDevCommPort& board = Connect("SCORE", devsim::Mode::Scoreboard);
  // The fixture has one profile and one device record, so the board must be added before they are
  // changed for the scale. ID 2 keeps the two devices apart.
  UseProfile("CONT");
  dev.SetByte("ID", 2);
  CDevCommPort& scale = Unconnected();
  scale.AddChildDevNode(&board);
  // The weight is fed to the scale, and the board shows it as the scale's child: the simulator
  // gets 12340 without a command from the test.
  Feed(scale, std::string("\x02   12340LG \r\n"));
  ASSERT_TRUE(PumpUntil([&] { return !sim->scoreboardShown().empty(); }));
  EXPECT_EQ(sim->scoreboardText(), "   12340");
  board.SendCmd("SBBLANK");
  ASSERT_TRUE(PumpUntil([&] { return sim->scoreboardShown().size() == 2; }));
  EXPECT_EQ(sim->scoreboardText(), "        ");

  // Connect() puts a new simulator into sim, which would destroy the board's while its device is
  // still open. Moving it out keeps it alive to the end of the test.
  std::unique_ptr<devsim::Simulator> boardSim = std::move(sim);
  CDevCommPort& printer = Connect("PRINTER", devsim::Mode::Printer);
  printer.SendCmd("PRTSTRT");
  // The text is sent in two pieces and must arrive as one job, since a job ends at its stop and
  // not at a line end.
  printer.SendStr("TICKET 12");
  printer.SendStr("\r\n");
  printer.SendCmd("PRTSTOP");
  ASSERT_TRUE(PumpUntil([&] { return !sim->printJobs().empty(); }));
  EXPECT_EQ(sim->printJobs(), std::vector<std::string>{"TICKET 12\r\n"});
}

}  // namespace

namespace {

// Whole fills through the device's own controller over TCP: the commands
// reach the simulator with their data, the flow runs to the preset, and the
// window that started the fill hears 2001 with the learned pre-acts.
TEST_F(StationProfilesTest, FillsRunToTheirPresetThroughTheDevicesController) {
  struct Case {
    const char* what;
    bool twoSpeed, netFill;
    std::vector<std::string> commands;  // the command lines, in order, up to the start
  };
  // The values set on the controller below show up here: bin 3 and preset 25000 make FP03 25000,
  // and the pause time of 25 makes FT25. FG2 and FF are sent for two speeds only, N for a net fill
  // only, just before the start.
  const Case cases[] = {
      {"single speed", false, false, {"FR", "FS1", "FN1", "FP03 25000", "FL03    50", "FT25", "FB"}},
      {"two speeds", true, false,
       {"FR", "FS2", "FG2", "FF01     5", "FN1", "FP03 25000", "FL03    50", "FT25", "FB"}},
      {"net fill", false, true, {"FR", "FS1", "FN1", "FP03 25000", "FL03    50", "FT25", "N", "FB"}},
  };
  for (const Case& c : cases) {
    devsim::Config config;
    config.mode = devsim::Mode::Fill;
    config.intervalMs = 3600000;  // the flow runs by hand
    sim = std::make_unique<devsim::Simulator>(config);
    std::string error;
    ASSERT_TRUE(sim->start(&error)) << error;
    UseProfile("FILLCTL");
    prof.SetBool("FILL2SP", c.twoSpeed);
    prof.SetLong("FILLPSTM", 25);
    dev.SetStr("IPADDR", "127.0.0.1");
    dev.SetLong("IPPORT", sim->port());
    dev.SetByte("COMMTYPE", 1);
    // Each case gets its own device list, because the device makes its controller from the profile
    // as set for that case.
    auto own = std::make_unique<CDevList>(owner.handle());
    ASSERT_TRUE(own->AddDevice(dev, prof));
    CDevCommPort& d = *own->At(0);
    // The TCP connection is made while messages are pumped, so the fill can't be started right
    // after AddDevice().
    ASSERT_TRUE(PumpUntil([&] { return d.IsConnected(); })) << c.what;
    CFillCtl* fill = d.GetFillCtl();
    ASSERT_NE(fill, nullptr);
    // 12 and 3 are the learned pre-acts the simulator will report; the 12 is looked for again in
    // the reply text at the end.
    sim->fillLearned(12, 3);
    fill->m_byBin = 3;
    fill->m_preset = CWtValue(25000, WTU_POUND);
    fill->m_fastPreact = CWtValue(5, WTU_POUND);
    fill->m_slowPreact = CWtValue(50, WTU_POUND);
    fill->m_bNetFill = c.netFill;
    // Drops notices from connecting or from the case before, so the list compared below belongs to
    // this fill.
    owner.commands.clear();
    ASSERT_TRUE(fill->StartFill(&owner, true)) << c.what;
    std::vector<std::string> states;
    // Notes a state only when it differs from the last one, so repeated polls in the same state
    // leave a single entry.
    auto note = [&] {
      std::string text(FillStateText(fill->GetState()));
      if (states.empty() || states.back() != text) states.push_back(text);
    };
    ASSERT_TRUE(PollUntil(d, [&] {
      note();
      if (fill->GetState() == 18) d.Enquire();  // the indicator reports its new mode
      return fill->GetState() == 23 || fill->GetState() == 24;
    })) << c.what;
    // The command lines the simulator received, CRs as separators.
    std::vector<std::string> lines;
    std::string got = sim->received(), line;
    for (char ch : got) {
      if (ch == '\r') {
        // F? enquiries are left out because their number depends on timing. Bytes of 05 are
        // dropped below for the same reason; they have no CR and would otherwise stick to the next
        // command.
        if ((line.starts_with("F") && line != "F?") || line == "N") lines.push_back(line);
        line.clear();
      } else if (ch != '\x05') {
        line += ch;
      }
    }
    EXPECT_EQ(lines, c.commands) << c.what;
    // The flow is moved only after the command lines were compared, so the setup is checked before
    // the fill can finish.
    sim->fillStep(1000);
    ASSERT_TRUE(PollUntil(d, [&] {
      const int st = fill->GetState();
      if (st == 26) loop.advance(300);  // the weight enquiry goes at most every 300 ms
      if (st == 23 || st == 24 || st == 26) d.Enquire();
      note();
      loop.pumpMessages();
      return !owner.commands.empty();
    })) << c.what;
    // The whole list is compared, so a second notice or a different one fails as well.
    EXPECT_EQ(owner.commands, (std::vector<unsigned>{2001})) << c.what;

    EXPECT_EQ(FillStateText(fill->GetState()), "Complete") << c.what;
    EXPECT_EQ(fill->ReplyText().substr(0, 4), "0012") << c.what;
    EXPECT_EQ(states.front(), "Fill Rst-") << c.what;  // the first quiet poll sent FILLRST
    // Closes the device before the next case replaces the simulator it is connected to.
    own.reset();
  }
}

}  // namespace
