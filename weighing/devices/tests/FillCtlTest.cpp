// The fill controller's state machine against a device that records what is
// sent: the command sequences of each kind of fill, retries and time-outs,
// pause, resume and abort, the notices to the window that started the fill,
// and the checks before a fill starts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/core/Station.h"
#include "common/values/UnitSettings.h"
#include "platform/win/Loop.h"
#include "weighing/devices/FillCtl.h"
#include "weighing/devices/HdrWindow.h"

namespace {

namespace win = platform::win;

// Stands in for the scale side of the controller. Each command becomes one text line in `sent`, so
// a whole sequence can be compared at once, and every send reports success.
class FakeFillDevice : public IFillDevice {
 public:
  bool SendCmd(std::string_view name, const std::uint8_t* data, int len) override {
    std::string line(name);
    // A command without data is recorded as its bare name with no trailing space; with data it
    // keeps the carriage return, as in "FILLSPD 1\r". The length is passed on because the data
    // need not end in a zero.
    if (data && len > 0) line += " " + std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(len));
    sent.push_back(line);
    return true;
  }
  // Every command counts as configured except FILLPST, which a test switches on through hasPause;
  // only then does the controller send the pause time.
  bool IsCmd(std::string_view name) const override { return name != "FILLPST" || hasPause; }
  void SetEnqAllowed(bool allowed) override { enquiries = allowed; }
  void ForceLastMode(std::uint8_t mode) override { lastMode = mode; }
  std::vector<std::string> sent;
  bool hasPause = false;
  bool enquiries = true;
  // -1 means that no mode has been forced yet.
  int lastMode = -1;
};

// The window that starts the fill. It keeps the low 16 bits of wParam, the command number, in
// order of arrival. Tests clear the list between phases because it only grows.
class Owner : public win::Window {
 public:
  Owner() { win::MessageMap<Owner>(this).on(win::WM_COMMAND, &Owner::OnCommand); }
  std::vector<int> notices;

 private:
  win::LResult OnCommand(win::Message& m) {
    notices.push_back(static_cast<int>(m.wParam & 0xFFFF));
    return 0;
  }
};

class FillCtlTest : public ::testing::Test {
 protected:
  // The unit settings outlive a single test, so they are reset on both sides of it. The weights
  // below are given in pounds, hence the storage unit.
  void SetUp() override {
    UnitSettings().Reset();
    UnitSettings().SetStorageUnit(WTU_POUND);
    ASSERT_TRUE(owner.create("Owner", "", 0, {}, nullptr));
  }
  void TearDown() override { UnitSettings().Reset(); }

  // Replaces the controller, so fields such as m_bNetFill must be set after this call. The device
  // keeps its recorded lines; tests that compare the full list reset it first. Bin 3 and 25000 lb
  // give "FILLPRST 03 25000".
  void Make(CFillCtl::Profile profile = {}) {
    fill = std::make_unique<CFillCtl>(device, profile);
    fill->m_byBin = 3;
    fill->m_preset = CWtValue(25000, WTU_POUND);
  }
  void Status(const char* status, const std::string& message = "D") {
    fill->OnStatus(status, reinterpret_cast<const std::uint8_t*>(message.data()), static_cast<int>(message.size()));
    // Notices to the window are posted, not sent, so they reach Owner only when the loop is
    // pumped.
    loop.pumpMessages();
  }
  // Quiet polls, each command answered as a controller does (FILLDONE, the
  // indicator's new mode after NET), until the fill runs; the commands sent.
  std::vector<std::string> RunToStart() {
    // Must stop at state 23: a FILLDONE before it acknowledges a command, but one in state 23
    // completes the fill. The limit of 40 keeps a stuck controller from hanging the test.
    for (int i = 0; i < 40 && fill->GetState() != 23; ++i) {
      const std::size_t before = device.sent.size();
      fill->NextStep();
      // Noted before the answer is given, so this is the state while waiting for the reply, for
      // example "Fill Rst-" after FILLRST.
      states.push_back(std::string(FillStateText(fill->GetState())));
      // A step that sent nothing has nothing to be answered; go on to the next poll.
      if (device.sent.size() == before) continue;
      if (device.sent.back() == "NET") fill->OnModeChange(2);
      else Status("FILLDONE");
    }
    return device.sent;
  }

  win::Loop loop{std::make_unique<win::ManualClock>()};
  FakeFillDevice device;
  Owner owner;
  // Declared after the loop, device and owner, so it is destroyed before them.
  std::unique_ptr<CFillCtl> fill;
  std::vector<std::string> states;
};

TEST_F(FillCtlTest, CommandSequencesByKindOfFill) {
  struct Case {
    const char* what;
    CFillCtl::Profile profile;
    bool netFill;
    bool hasPause;
    std::vector<std::string> sent;
  };
  // The profile values are the pause time, two speeds, gate B instead of A, and zero first. Bins
  // go out with two digits and weights right-aligned in five places, so a pre-act of 0 for bin 3
  // reads "03     0".
  const Case cases[] = {
      {"single speed", {}, false, false,
       {"FILLRST", "FILLSPD 1\r", "FILLDROP 1\r", "FILLPRST 03 25000\r", "FILLSPRC 03     0\r", "FILLSTRT"}},
      {"two speeds, gate B", {30, true, true, false}, false, false,
       {"FILLRST", "FILLSPD 2\r", "FILLGATE 2\r", "FILLFPRC 01     0\r", "FILLDROP 1\r", "FILLPRST 03 25000\r",
        "FILLSPRC 03     0\r", "FILLSTRT"}},
      {"two speeds, gate A", {30, true, false, false}, false, false,
       {"FILLRST", "FILLSPD 2\r", "FILLGATE 1\r", "FILLFPRC 01     0\r", "FILLDROP 1\r", "FILLPRST 03 25000\r",
        "FILLSPRC 03     0\r", "FILLSTRT"}},
      {"pause time", {45, false, true, false}, false, true,
       {"FILLRST", "FILLSPD 1\r", "FILLDROP 1\r", "FILLPRST 03 25000\r", "FILLSPRC 03     0\r", "FILLPST 45\r",
        "FILLSTRT"}},
      {"net fill", {}, true, false,
       {"FILLRST", "FILLSPD 1\r", "FILLDROP 1\r", "FILLPRST 03 25000\r", "FILLSPRC 03     0\r", "NET", "FILLSTRT"}},
  };
  for (const Case& c : cases) {
    device = FakeFillDevice{};
    device.hasPause = c.hasPause;
    Make(c.profile);
    fill->m_bNetFill = c.netFill;
    // `true` means already confirmed, which skips question 900. Enquiries are held back from here
    // until state 23, so that they don't mix with the set-up commands.
    ASSERT_TRUE(fill->StartFill(&owner, true)) << c.what;
    EXPECT_FALSE(device.enquiries) << c.what;
    EXPECT_EQ(RunToStart(), c.sent) << c.what;
    EXPECT_EQ(fill->GetState(), 23) << c.what;
    EXPECT_TRUE(device.enquiries) << c.what;  // they alternate with FILLENQ while it runs
  }
}

TEST_F(FillCtlTest, RunningToCompletion) {
  Make();
  ASSERT_TRUE(fill->StartFill(&owner, true));
  RunToStart();
  EXPECT_EQ(states.front(), "Fill Rst-");
  Status("FILLRUN");
  EXPECT_EQ(FillStateText(fill->GetState()), "Filling");
  // The flag is set by a change of state, not by each status: the second FILLRUN finds the fill
  // already running and leaves it clear.
  EXPECT_TRUE(fill->StateChanged());
  fill->ClearStateChanged();
  Status("FILLRUN");
  EXPECT_FALSE(fill->StateChanged());
  // The reply text drops the two leading characters and the carriage return: "SD012300045\r" gives
  // "012300045".
  Status("FILLDONE", "SD012300045\r");
  EXPECT_EQ(fill->ReplyText(), "012300045");
  EXPECT_EQ(FillStateText(fill->GetState()), "Complete");
  EXPECT_EQ(owner.notices, (std::vector<int>{fillcmd::Done}));

  // A fill that ends before any running status was seen is done too.
  owner.notices.clear();
  ASSERT_TRUE(fill->StartFill(&owner, true));
  RunToStart();
  Status("FILLDONE", "SD001200003\r");
  EXPECT_EQ(FillStateText(fill->GetState()), "Complete");
  EXPECT_EQ(fill->ReplyText(), "001200003");
  EXPECT_EQ(owner.notices, (std::vector<int>{fillcmd::Done}));

  // A net fill switches back to gross and tells the window once gross is
  // reported.
  device = FakeFillDevice{};
  owner.notices.clear();
  Make();
  fill->m_bNetFill = true;
  ASSERT_TRUE(fill->StartFill(&owner, true));
  RunToStart();
  Status("FILLRUN");
  Status("FILLDONE");
  // The fill itself is over, but Done is held back: the next step sends GRS, and only the report
  // of mode 0 releases the notice.
  EXPECT_EQ(fill->GetState(), 25);
  fill->NextStep();
  EXPECT_EQ(device.sent.back(), "GRS");
  EXPECT_EQ(device.lastMode, 4);
  EXPECT_TRUE(owner.notices.empty());
  fill->OnModeChange(0);
  loop.pumpMessages();
  EXPECT_EQ(owner.notices, (std::vector<int>{fillcmd::Done}));
}

TEST_F(FillCtlTest, ZeroFirstWithTheDefaultZeroing) {
  Make({30, false, true, true});
  ASSERT_TRUE(fill->StartFill(&owner, true));
  fill->NextStep();
  EXPECT_EQ(device.sent, (std::vector<std::string>{"ZRO"}));
  EXPECT_EQ(FillStateText(fill->GetState()), "Zero-");
  // Polling again neither repeats ZRO nor moves on. Only OnZeroWeight leads to state 1, where a
  // fill without zeroing begins.
  fill->NextStep();  // waits for an exact zero
  EXPECT_EQ(device.sent.size(), 1u);
  fill->OnZeroWeight();
  EXPECT_EQ(fill->GetState(), 1);
  RunToStart();
  Status("FILLRUN");
  Status("FILLDONE");
  EXPECT_EQ(FillStateText(fill->GetState()), "Dft Complete");
}

TEST_F(FillCtlTest, ErrorsAndTimeoutsRetryThreeTimesThenStop) {
  Make();
  ASSERT_TRUE(fill->StartFill(&owner, true));
  // Acknowledges the commands before the preset and leaves FILLPRST itself unanswered, in state
  // 12. State 11 is the one that sends it.
  for (int i = 0; i < 8 && fill->GetState() != 12; ++i) {
    fill->NextStep();
    if (fill->GetState() != 12) Status("FILLDONE");
  }
  ASSERT_EQ(fill->GetState(), 12);
  // Each error goes from 12 back to 11 and the next step sends the preset again: one first try and
  // three repeats make four. The fourth error ends the fill in state 0.
  for (int i = 0; i < 3; ++i) {
    Status("FILLERR");
    EXPECT_EQ(fill->GetState(), 11);
    fill->NextStep();
  }
  EXPECT_EQ(device.sent.back(), "FILLPRST 03 25000\r");
  int presets = 0;
  for (const std::string& s : device.sent) presets += s.starts_with("FILLPRST");
  EXPECT_EQ(presets, 4);  // first and three repeats
  Status("FILLERR");
  EXPECT_EQ(fill->GetState(), 0);
  EXPECT_TRUE(device.enquiries);
  EXPECT_EQ(owner.notices, (std::vector<int>{fillcmd::Stopped}));

  // Silence: the reply timer of 3 s sends again, the fourth time-out stops.
  device = FakeFillDevice{};
  owner.notices.clear();
  Make();
  ASSERT_TRUE(fill->StartFill(&owner, true));
  for (int i = 0; i < 3; ++i) {
    fill->NextStep();
    // The reply timer runs on the manual clock, so no real time passes. Advancing must follow
    // NextStep, which sends the command and starts the wait.
    loop.advance(kFillReplyMs);
    EXPECT_EQ(fill->GetState(), 1) << i;
  }
  fill->NextStep();
  loop.advance(kFillReplyMs);
  EXPECT_EQ(device.sent, (std::vector<std::string>(4, "FILLRST")));
  EXPECT_EQ(fill->GetState(), 0);
  EXPECT_EQ(owner.notices, (std::vector<int>{fillcmd::Stopped}));
}

TEST_F(FillCtlTest, PauseResumeAbortAndStrayStatuses) {
  Make();
  // Statuses with no started fill change nothing.
  for (const char* stray : {"FILLRUN", "FILLDPG", "FILLDRP", "FILLRDY"}) {
    Status(stray);
    EXPECT_EQ(fill->GetState(), 0) << stray;
  }
  EXPECT_TRUE(owner.notices.empty());

  ASSERT_TRUE(fill->StartFill(&owner, true));
  RunToStart();
  Status("FILLRUN");
  Status("FILLRDY");
  EXPECT_EQ(fill->GetState(), 31);
  // Dumping changes the state but posts no notice, so only Ready and DropPause arrive.
  Status("FILLDPG");
  EXPECT_EQ(FillStateText(fill->GetState()), "Dumping");
  Status("FILLDRP");
  EXPECT_EQ(FillStateText(fill->GetState()), "Drop Ps");
  EXPECT_EQ(owner.notices, (std::vector<int>{fillcmd::Ready, fillcmd::DropPause}));
  owner.notices.clear();
  // Resume only changes the state; FILLSTRT goes out with the next poll. FILLDONE then
  // acknowledges it and FILLRUN brings the fill back to running.
  fill->Resume();
  fill->NextStep();
  EXPECT_EQ(device.sent.back(), "FILLSTRT");
  Status("FILLDONE");
  Status("FILLRUN");

  // Esc: FILLPS at once; its reply asks the window; No resumes.
  EXPECT_TRUE(fill->Pause());
  EXPECT_EQ(device.sent.back(), "FILLPS");
  Status("FILLRUN");  // ignored while pausing
  EXPECT_EQ(fill->GetState(), 28);
  // While pausing, FILLDONE is the reply to FILLPS and does not complete the fill.
  Status("FILLDONE");
  EXPECT_EQ(FillStateText(fill->GetState()), "Paused");
  EXPECT_EQ(owner.notices, (std::vector<int>{fillcmd::Paused}));
  fill->Resume();
  fill->NextStep();
  EXPECT_EQ(device.sent.back(), "FILLSTRT");
  Status("FILLDONE");
  Status("FILLRUN");
  // Yes: FILLSTOP, and its reply stops the fill.
  owner.notices.clear();
  EXPECT_TRUE(fill->Pause());
  Status("FILLDONE");
  // Abort marks the operator's stop at once, but FILLSTOP waits for the next poll and the Stopped
  // notice for its reply.
  fill->Abort();
  EXPECT_TRUE(fill->StoppedByOperator());
  fill->NextStep();
  EXPECT_EQ(device.sent.back(), "FILLSTOP");
  Status("FILLDONE");
  EXPECT_EQ(fill->GetState(), 0);
  EXPECT_EQ(owner.notices, (std::vector<int>{fillcmd::Paused, fillcmd::Stopped}));
  // A pause outside a running fill ends it.
  EXPECT_FALSE(fill->Pause());
}

TEST_F(FillCtlTest, NoticesForAGoneWindowAreDroppedAndTheTimeoutStillWorks) {
  Make();
  auto window = std::make_unique<Owner>();
  ASSERT_TRUE(window->create("Owner", "", 0, {}, nullptr));
  ASSERT_TRUE(fill->StartFill(window.get(), true));
  window.reset();
  // Four rounds use up the first try and its three repeats, so the last time-out also tries to
  // notify the destroyed window.
  for (int i = 0; i < 4; ++i) {
    fill->NextStep();
    loop.advance(kFillReplyMs);
  }
  EXPECT_EQ(fill->GetState(), 0);  // ended by its own timer
}

TEST_F(FillCtlTest, ChecksBeforeAFillStarts) {
  Make();
  struct Case {
    const char* what;
    int bin, drops;
    double preset, fast, slow;
    int answer;      // to question 900
    bool confirmed;
    bool started;
    const char* shown;  // the text the box showed (part of it)
  };
  // A pre-act must be below the preset: 25000 against 25000 is already refused. The refused rows
  // are all confirmed, which shows that confirming skips only question 900 and not the checks.
  const Case cases[] = {
      {"bin 0", 0, 1, 25000, 0, 0, 0, true, false, "914"},
      {"bin 17", 17, 1, 25000, 0, 0, 0, true, false, "914"},
      {"11 drops", 3, 11, 25000, 0, 0, 0, true, false, "916"},
      {"no preset", 3, 1, 0, 0, 0, 0, true, false, "918"},
      {"fast pre-act", 3, 1, 25000, 25000, 0, 0, true, false, "920"},
      {"slow pre-act", 3, 1, 25000, 0, 30000, 0, true, false, "922"},
      {"asked, no", 3, 1, 25000, 100, 50, msgbox::IdNo, false, false, "900"},
      {"asked, yes", 3, 1, 25000, 100, 50, msgbox::IdYes, false, true, "900"},
      {"confirmed", 3, 1, 25000, 100, 50, 0, true, true, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    // Answers the boxes in place of an operator and records their texts. An answer of 0 in the
    // table stands for OK.
    loop.headless()->setResponder([&asked, &c](win::ModalRequest& r) -> std::optional<int> {
      asked.push_back(r.text);
      return c.answer ? c.answer : msgbox::IdOk;
    });
    fill->m_byBin = static_cast<std::uint8_t>(c.bin);
    fill->m_byNumDrops = static_cast<std::uint8_t>(c.drops);
    fill->m_preset = CWtValue(c.preset, WTU_POUND);
    fill->m_fastPreact = CWtValue(c.fast, WTU_POUND);
    fill->m_slowPreact = CWtValue(c.slow, WTU_POUND);
    EXPECT_EQ(fill->StartFill(&owner, c.confirmed), c.started) << c.what;
    // At most one box appears: the first failed check ends the start before question 900 is asked.
    EXPECT_EQ(asked.size(), c.shown ? 1u : 0u) << c.what;
    EXPECT_EQ(fill->GetState(), c.started ? 1 : 0) << c.what;
    // All cases share one controller, and a started one is left in state 1; pausing there ends the
    // fill at once.
    fill->Pause();  // back to idle for the next case
  }
}

}  // namespace
