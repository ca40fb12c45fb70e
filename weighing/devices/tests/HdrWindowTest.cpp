// The header weight display: layout by display count, what a display paints
// by its state, the logo, the weight sounds and speech, and the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/station/SysSettings.h"
#include "common/ui/QetWnd.h"
#include "platform/module/Library.h"
#include "platform/win/Loop.h"
#include "weighing/devices/HdrWindow.h"
#include "weighing/devices/MediaDlls.h"

namespace {

namespace win = platform::win;

// Runs a real header under a main window on the headless backend, so tests read recorded drawing
// operations and child texts. Time and messages move when a test advances or pumps `loop`.
class HdrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings below are shared by the whole process, and some tests change the formats and
    // bNet, so they are set before the windows that use them exist.
    SetColourScheme(true);
    SysSettings().byDateFmt = 1;
    SysSettings().byTimeFmt = 1;
    SysSettings().bNet = false;
    ASSERT_TRUE(main.create("Main", "Halvik", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 1000, 2500}, nullptr));
    header = CHdrWindow::Create({0, 0, 1000, 2500}, &main);
    ASSERT_NE(header, nullptr);
    loop.pumpMessages();
  }
  void TearDown() override { header.reset(); }
  win::HeadlessBackend& headless() { return *loop.headless(); }
  // Has display n format its text, then returns its latest recorded paint. No messages are pumped
  // in between, so the text must be painted by the time FormatWeightText returns. A missing
  // recording fails the test but still yields a valid, empty one.
  const win::RecordingContext& Paint(std::uint8_t n) {
    header->FormatWeightText(n);
    const win::RecordingContext* rc = headless().lastPaint(*header->Display(n)->pDisplay);
    EXPECT_NE(rc, nullptr);
    static const win::RecordingContext none;
    return rc ? *rc : none;
  }
  // Finds the first text by its place. The right and bottom bits must match exactly: DT_RIGHT
  // alone is the big weight, both bits the status line, DT_BOTTOM alone the state at the bottom
  // left. Asking for DT_RIGHT thus skips the status line, which is right-aligned too.
  static const win::DrawOp* Text(const win::RecordingContext& rc, unsigned alignment) {
    for (const win::DrawOp& op : rc.ops())
      if (op.kind == win::DrawOp::Text && (op.flags & (win::DT_RIGHT | win::DT_BOTTOM)) == alignment) return &op;
    return nullptr;
  }

  // Declared first, so destroyed last: the windows below go while their backend still lives.
  win::Loop loop{std::make_unique<win::ManualClock>()};
  win::Window main;
  std::unique_ptr<CHdrWindow> header;
};

// Scale numbers count from 0. The cases share one growing header, so their order matters: scale 4
// takes it from four displays straight to six, then 6 and 7 add one each.
TEST_F(HdrTest, LayoutByDisplayCount) {
  // The header is a fifth of the given height: 1000 x 500.
  EXPECT_EQ(header->rect(), (win::Rect{0, 0, 1000, 500}));
  EXPECT_EQ(header->DisplayCount(), 2);
  EXPECT_EQ(main.descendant(hdr::kOperatorId)->text(), "Not Logged In");
  EXPECT_EQ(main.descendant(hdr::kOperatorId)->rect(), (win::Rect{0, 0, 300, 120}));
  EXPECT_EQ(main.descendant(hdr::kTitleId)->rect(), (win::Rect{300, 0, 700, 120}));
  EXPECT_EQ(main.descendant(hdr::kClockId)->rect(), (win::Rect{700, 0, 1000, 120}));

  struct Case {
    int scale;           // the scale given a display
    int count;           // displays after it
    int small;           // tenths of a point of the small texts
    int lastLeft, lastTop, lastWidth, lastHeight;  // the last display's place
  };
  const Case cases[] = {
      {1, 2, 90, 755, 175, 240, 300},  // one row, halves
      {2, 3, 90, 755, 175, 240, 300},
      {3, 4, 90, 755, 175, 240, 300},
      {4, 6, 70, 755, 315, 240, 185},  // a fifth scale makes six displays in two rows
      {6, 7, 70, 755, 315, 240, 185},
      {7, 8, 70, 755, 315, 240, 185},
  };
  for (const Case& c : cases) {
    header->SetDevice(static_cast<std::uint8_t>(c.scale), 1, 0);
    EXPECT_EQ(header->DisplayCount(), c.count) << c.scale;
    const CHdrWtInfo& last = *header->Display(static_cast<std::uint8_t>(c.count - 1));
    // Left 755 and width 240 hold for all these counts. Two rows move the top from 175 to 315 and
    // cut the height from 300 to 185, ending at the header's lower edge, 500.
    EXPECT_EQ(last.pDisplay->rect(),
              (win::Rect{c.lastLeft, c.lastTop, c.lastLeft + c.lastWidth, c.lastTop + c.lastHeight}))
        << c.count;
    EXPECT_EQ(header->Display(0)->lFontSize, c.count > 4 ? 140 : 190) << c.count;
    const win::DrawOp* status = Text(Paint(0), win::DT_RIGHT | win::DT_BOTTOM);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->font.pointSize, c.small) << c.count;
  }
  // Display 5, made by the fifth scale, has no scale of its own.
  EXPECT_EQ(header->Display(5)->byDevice, 0);
  EXPECT_EQ(header->Display(4)->byDevice, 1);
  header->SetDevice(8, 1, 0);  // a ninth scale is not shown
  EXPECT_EQ(header->DisplayCount(), 8);
}

// The rows also fix what wins when states meet. "not selected" is in motion too, yet takes the
// unselected colour and loses its status line. "filling" has the weight state of "badge", yet the
// fill text replaces the badge. "over" and "no data" replace the number itself.
TEST_F(HdrTest, WhatADisplayPaints) {
  header->SetDevice(0, 3, 0);
  header->SetScaleCount(1);
  CHdrWtInfo& d = *header->Display(0);
  struct Case {
    const char* what;
    std::uint8_t status, mode, wtState, fillState, direction;
    bool selected;
    const char* weight;
    std::int32_t noData;
    const char* big;
    int colour;
    const char* statusLine;  // nullptr: none
    const char* state;       // bottom left, nullptr: none
  };
  const Case cases[] = {
      {"stable", 0, 0, 0, 0, 0, true, "1500", 0, "1500 lb  ", hdr::kColourStable, "<3>", nullptr},
      {"motion", 1, 0, 0, 0, 0, true, "1500", 0, "1500 lb  ", hdr::kColourMotion, "MO <3>", nullptr},
      {"zero", 2, 1, 0, 0, 0, true, "0", 0, "0 lb  ", hdr::kColourZero, "CZ TARE <3>", nullptr},
      {"below zero", 4, 2, 0, 0, 0, true, "-20", 0, "-20 lb  ", hdr::kColourBelowZero, "BZ NET <3>", nullptr},
      {"over", 8, 0, 0, 0, 0, true, "99999", 0, " - OC -  ", hdr::kColourOverCapacity, "OC <3>", nullptr},
      {"not selected", 1, 0, 0, 0, 0, false, "1500", 0, "1500 lb  ", hdr::kColourNotSelected, nullptr, nullptr},
      {"no data", 16, 0, 0, 0, 0, true, "1500", 1, "No Data  ", hdr::kColourStable, "<3>", nullptr},
      {"badge", 0, 0, 3, 0, 1, true, "800", 0, "800 lb  ", hdr::kColourStable, "<3>", "TRUCK7"},
      {"error", 0, 0, 6, 0, 2, true, "800", 0, "800 lb  ", hdr::kColourStable, "<3>", "Err"},
      {"filling", 0, 0, 3, 24, 0, true, "800", 0, "800 lb  ", hdr::kColourStable, "<3>", "Filling"},
  };
  for (const Case& c : cases) {
    d.byStatus = c.status;
    d.byMode = c.mode;
    d.byWtState = c.wtState;
    d.byFillState = c.fillState;
    d.byDirection = c.direction;
    d.strWeight = c.weight;
    d.byUnit = WTU_POUND;
    d.lNoData = c.noData;
    // Filled in for every row, so the rows without a state text also show that a badge alone is
    // not painted.
    d.strBadge = "TRUCK7";
    // Taking the selection off display 0 needs a second scale: with a count of 2, SelectNext can
    // reach display 1. The test before SelectNext keeps it from stepping past a selection that is
    // already right.
    header->SetScaleCount(c.selected ? 1 : 2);
    if (header->SelectedDisplay() != (c.selected ? 0 : 1)) header->SelectNext();
    const win::RecordingContext& rc = Paint(0);
    ASSERT_FALSE(rc.ops().empty()) << c.what;
    // The background must come first, or it would cover the texts.
    EXPECT_EQ(rc.ops()[0].kind, win::DrawOp::Rectangle) << c.what;
    EXPECT_EQ(rc.ops()[0].brush.color, ColourItem(hdr::kColourWeightBack)) << c.what;
    const win::DrawOp* big = Text(rc, win::DT_RIGHT);
    ASSERT_NE(big, nullptr) << c.what;
    EXPECT_EQ(big->text, c.big) << c.what;
    EXPECT_EQ(big->color, ColourItem(c.colour)) << c.what;
    EXPECT_EQ(big->font.face, "Rockwell") << c.what;
    EXPECT_EQ(d.strDisplay, c.big) << c.what;
    const win::DrawOp* line = Text(rc, win::DT_RIGHT | win::DT_BOTTOM);
    if (c.statusLine) {
      ASSERT_NE(line, nullptr) << c.what;
      EXPECT_EQ(line->text, c.statusLine) << c.what;
      EXPECT_EQ(line->color, ColourItem(hdr::kColourStable)) << c.what;
    } else {
      EXPECT_EQ(line, nullptr) << c.what;
    }
    const win::DrawOp* state = Text(rc, win::DT_BOTTOM);
    if (c.state) {
      ASSERT_NE(state, nullptr) << c.what;
      EXPECT_EQ(state->text, c.state) << c.what;
    } else {
      EXPECT_EQ(state, nullptr) << c.what;
    }
    std::vector<std::string> texts = rc.texts();
    const bool in = std::find(texts.begin(), texts.end(), "IN") != texts.end();
    const bool out = std::find(texts.begin(), texts.end(), "OUT") != texts.end();
    EXPECT_EQ(in, c.direction == 1) << c.what;
    EXPECT_EQ(out, c.direction == 2) << c.what;
  }
  // The display without a scale: the product name in item 15, padded.
  const win::DrawOp* other = Text(Paint(1), win::DT_RIGHT);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->text, "Halvik    ");
  EXPECT_EQ(other->color, ColourItem(hdr::kColourNoDevice));
}

TEST_F(HdrTest, LogoOnlyUnderThreeDisplays) {
  // Forces a new paint before looking, since lastPaint could otherwise return the recording from
  // before a layout change.
  auto logoDrawn = [this] {
    header->invalidate();
    loop.pumpMessages();
    const win::RecordingContext* rc = headless().lastPaint(*header);
    if (!rc) return false;
    for (const win::DrawOp& op : rc->ops())
      if (op.kind == win::DrawOp::Bitmap) {
        // Centred on the lower edge: 1000 / 2 less 247 / 2 = 123 gives left 377, and 500 - 53
        // gives top 447.
        EXPECT_EQ(op.rect.left, 500 - 123);
        EXPECT_EQ(op.rect.top, 500 - 53);
        EXPECT_EQ(op.color, ColourItem(hdr::kColourWindow));
        EXPECT_EQ(op.background, ColourItem(hdr::kColourLogo));
        return true;
      }
    return false;
  };
  EXPECT_TRUE(logoDrawn());
  EXPECT_EQ(HeaderLogo().width, 247);
  EXPECT_EQ(HeaderLogo().height, 53);
  EXPECT_EQ(HeaderLogo().bitsPerPixel, 1);
  header->SetDevice(2, 1, 0);
  EXPECT_FALSE(logoDrawn());
}

TEST_F(HdrTest, TitleAndOperator) {
  header->SetTitle("North Gate");
  EXPECT_EQ(main.descendant(hdr::kTitleId)->text(), "North Gate");
  SysSettings().bNet = true;
  StationGlobals().byWorkstation = 3;
  // Set again because SetTitle is what adds the workstation number, and it does so under bNet.
  header->SetTitle("North Gate");
  EXPECT_EQ(main.descendant(hdr::kTitleId)->text(), "North Gate  (3)");
  StationGlobals().byWorkstation = 1;
  header->SetOperator("JD", "John Doe");
  EXPECT_EQ(main.descendant(hdr::kOperatorId)->text(), "JD: John Doe");
}

TEST_F(HdrTest, ClockByFormatsAndWorkstationRefresh) {
  struct Case {
    std::uint8_t dateFmt, timeFmt;
    const char* shown;
  };
  const Case cases[] = {
      {1, 1, "12/19/2026   02:05:09 PM"},
      {2, 2, "19/12/2026   14:05:09"},
      {3, 2, "2026/12/19   14:05:09"},
  };
  for (const Case& c : cases) {
    SysSettings().byDateFmt = c.dateFmt;
    SysSettings().byTimeFmt = c.timeFmt;
    // The new header is created before the assignment destroys the old one, so for a moment both
    // are children of `main`. The clock is looked up after that.
    header = CHdrWindow::Create({0, 0, 1000, 2500}, &main);
    int second = 8;
    // Readings start at second 9 and step by one, so the expected :09 also shows that the first
    // tick reads the source once. The lambdas refer to locals of this pass, so the loop must not
    // be advanced on this header once the pass has ended.
    header->SetTimeSource([&second] {
      CDateTime t;
      t.SetDateTime(2026, 12, 19, 14, 5, ++second);
      return t;
    });
    int refreshes = 0;
    header->SetWkstnRefresh([&refreshes] { ++refreshes; });
    loop.advance(1000);
    EXPECT_EQ(main.descendant(hdr::kClockId)->text(), c.shown);
    loop.advance(1000);
    EXPECT_NE(main.descendant(hdr::kClockId)->text(), c.shown);  // a second later
    if (c.dateFmt == 1) {
      // The refresh needs more than the interval: 1000 + 1000 + (interval - 2000) is exactly the
      // interval and does nothing, and the next second fires it. Counting restarts from there, so
      // another full interval is again one second short.
      loop.advance(hdr::kWkstnRefreshMs - 2000);
      EXPECT_EQ(refreshes, 0);  // exactly 45 minutes: not yet
      loop.advance(1000);
      EXPECT_EQ(refreshes, 1);
      loop.advance(hdr::kWkstnRefreshMs);
      EXPECT_EQ(refreshes, 1);
      loop.advance(1000);
      EXPECT_EQ(refreshes, 2);
    }
  }
}

// The sounds and speech of one display against a sound library that records
// its calls.
class HdrSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder must be set before CSndDll is constructed, which loads from it, and is cleared
    // afterwards so that it does not redirect later users.
    SetMediaLibraryFolder(HALVIK_TEST_DIR "/redev");
    snd = std::make_unique<CSndDll>();
    SetMediaLibraryFolder({});
    ASSERT_TRUE(snd->IsLoaded());
    // Opens the same library again to reach its recorder. This works if both opens share one
    // loaded copy, as calls made through `snd` are read back here.
    lib = std::make_unique<platform::module::Library>("REDev.dll", HALVIK_TEST_DIR "/redev");
    calls = lib->function<const char*()>("RecordedCalls");
    clear = lib->function<void()>("ClearCalls");
    sayResult = lib->function<void(int)>("SetSayNumResult");
    ASSERT_TRUE(calls && clear && sayResult);
    d.SetSndDll(snd.get());
    d.byDevice = 3;
    d.byUnit = WTU_POUND;
    d.byVoice = 1;
    // Entry 0 marks the arrival, the others are later sounds. Entry 2 stays unset, and entry 3 is
    // in short tons: 10 tn is 20000 lb, so triggers are converted before comparing.
    d.sounds[0] = {true, CWtValue(1000, WTU_POUND), "arrive.wav", 1};
    d.sounds[1] = {true, CWtValue(5000, WTU_POUND), "two.wav", 1};
    d.sounds[3] = {true, CWtValue(10, WTU_SHORTTON), "four.wav", 2};
  }
  void TearDown() override { sayResult(2); }
  // Returns just the calls of one check: the record is cleared first and copied out before the
  // next step clears it.
  std::string Weigh(const char* weight, std::uint8_t status) {
    clear();
    d.strWeight = weight;
    d.byStatus = status;
    d.CheckForSound();
    return calls();
  }

  win::Loop loop{std::make_unique<win::ManualClock>(5000)};
  std::unique_ptr<CSndDll> snd;
  std::unique_ptr<platform::module::Library> lib;
  const char* (*calls)() = nullptr;
  void (*clear)() = nullptr;
  void (*sayResult)(int) = nullptr;
  CHdrWtInfo d;
};

// The steps form one sequence, each relying on the state the last one left. The check that plays
// the arrival does not speak, even at a stable 1500. One later sound plays per visit, the
// highest-numbered first: 21000 passes both 5000 and 20000 and plays four.wav. Falling below the
// arrival trigger starts over.
TEST_F(HdrSoundTest, SoundsAndSpeechFollowTheWeight) {
  struct Step {
    const char* weight;
    std::uint8_t status;
    int sayResult;
    std::uint64_t advance;  // ms before the step
    const char* calls;
  };
  const Step steps[] = {
      {"", 0, 2, 0, ""},                                             // no weight yet
      {"1000", 0, 2, 0, ""},                                         // exactly the trigger: not arrived
      {"1200", 1, 2, 0, "Play 3 arrive.wav 1\n"},                    // arrival, sound 1
      {"1000", 1, 2, 0, ""},                                         // stays arrived at the trigger
      {"6000", 0, 2, 0, "Play 3 two.wav 1\nSayNum 3 F 6000.0\n"},    // one later sound, then speech
      {"6000", 1, 2, 500, "SayNum 3 F -99.9\n"},                     // motion while speaking, once
      {"6100", 1, 2, 0, ""},
      {"6000", 0, 2, 0, ""},                                         // the spoken weight again
      {"25000", 0, 0, 0, "SayNum 3 F 25000.0\n"},                    // no later sound again; speech fails
      {"25000", 0, 2, 0, "SayNum 3 F 25000.0\n"},                    // so it is spoken again
      {"25000", 1, 2, 5000, ""},                                     // motion after the speech ended
      {"-500", 0, 2, 0, ""},                                         // left: below the trigger
      {"1500", 0, 2, 0, "Play 3 arrive.wav 1\n"},                    // arrives again
      {"21000", 0, 2, 0, "Play 3 four.wav 2\nSayNum 3 F 21000.0\n"}, // sound 4 (10 tn) before sound 2
  };
  for (const Step& s : steps) {
    // Time moves before the check and decides whether speech is still running: 500 ms after
    // speaking, motion brings the -99.9 call; after 5000 ms it does not.
    loop.advance(s.advance);
    // After a result of 0 the weight does not count as spoken and is tried again at the next
    // check; after 2 it does.
    sayResult(s.sayResult);
    EXPECT_EQ(Weigh(s.weight, s.status), s.calls) << s.weight << " status " << int(s.status);
  }
  // Another unit: the speech is in pounds, the triggers converted.
  d.byUnit = WTU_KILOGRAM;
  d.bArrived = false;
  EXPECT_EQ(Weigh("400", 0), "");  // 400 kg = 881.8 lb: below sound 1's 1000 lb
  EXPECT_EQ(Weigh("1000", 0), "Play 3 arrive.wav 1\n");
  // Already arrived and stable, so it speaks: 1000 kg x 2.20462 = 2204.6 lb. Sound 2 stays quiet
  // below its 5000 lb.
  EXPECT_EQ(Weigh("1000", 0), "SayNum 3 F 2204.6\n");
}

TEST(HdrWeight, GetWeightReadsTheText) {
  CHdrWtInfo d;
  std::uint8_t status = 0, mode = 0;
  d.byUnit = WTU_KILOGRAM;
  d.byStatus = 5;
  d.byMode = 2;
  d.strWeight = "-12.5";
  CWtValue w = d.GetWeight(status, mode);
  EXPECT_DOUBLE_EQ(w.GetValue(), -12.5);
  EXPECT_EQ(w.GetUnit(), WTU_KILOGRAM);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(mode, 2);
  // An empty text leaves the last parsed weight standing instead of reading as zero.
  d.strWeight.clear();
  EXPECT_DOUBLE_EQ(d.GetWeight(status, mode).GetValue(), -12.5);  // the previous weight
  EXPECT_EQ(FillStateText(39), "Drop Ps");
  EXPECT_EQ(FillStateText(40), "");
}

}  // namespace
