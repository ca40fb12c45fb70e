// The edit and button subclasses of the forms: character filters, the
// lookup key, blinking and their colours.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/station/ConfigBinding.h"
#include "common/ui/LockedEdit.h"
#include "common/ui/NumEdit.h"
#include "common/ui/QetWnd.h"
#include "common/ui/SchemeButton.h"
#include "common/ui/TextEdit.h"
#include "platform/win/Loop.h"

namespace win = platform::win;

namespace {

// The page the controls sit on: records commands (not notifications), colours nothing.
class Page : public win::Window {
 public:
  Page() { win::MessageMap<Page>(this).on(win::WM_COMMAND, &Page::OnCommand); }
  std::vector<std::pair<int, win::LParam>> commands;

 private:
  win::LResult OnCommand(win::Message& m) {
    // A high word of 0 marks a menu-style command, which is how the edits send their lookup;
    // control notifications with a nonzero code are left out.
    if (win::hiWord(m.wParam) == 0) commands.emplace_back(static_cast<int>(win::loWord(m.wParam)), m.lParam);
    return 0;
  }
};

// Gives each test a visible page with the colour scheme on, plus helpers that create a focused
// control, type into it and read back what it painted.
class ControlSubclassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetColourScheme(true);
    ASSERT_TRUE(page.create("Page", "", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 400, 300}, nullptr));
  }
  template <class C>
  void Make(C& c, int id) {
    ASSERT_TRUE(c.create(&page, id, {0, 0, 100, 20}, win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP));
    c.setFocus();
  }
  // Sends WM_CHAR straight to the window, so control characters such as \x16 (Ctrl+V) and \b reach
  // its handler like letters do.
  void Type(win::Window& w, const std::u32string& chars) {
    for (char32_t c : chars) w.send(win::WM_CHAR, static_cast<win::WParam>(c));
  }
  // Invalidating first makes sure there is something to paint; pumping then delivers the paint,
  // and its recorded drawing is returned.
  const win::RecordingContext& Paint(win::Window& w) {
    w.invalidate();
    loop.pumpMessages();
    return *loop.headless()->lastPaint(w);
  }
  // The first text drawn, or nullptr when the paint drew none.
  static const win::DrawOp* TextOp(const win::RecordingContext& rc) {
    for (const auto& op : rc.ops())
      if (op.kind == win::DrawOp::Text) return &op;
    return nullptr;
  }

  // Declared before the page so that it is built first and destroyed last.
  win::Loop loop{std::make_unique<win::ManualClock>()};
  Page page;
};

TEST_F(ControlSubclassTest, NumberEditLetsOnlyNumbersThrough) {
  struct Case {
    bool negative;
    std::u32string typed;
    std::string shown;
  };
  // The third case types 1, 2 and 3 among dropped characters, then the backspace removes the 3 and
  // leaves "12".
  for (const Case& c : {Case{false, U"-12.5", "12.5"}, Case{true, U"-12.5", "-12.5"},
                        Case{false, U"1a2\x16 3\b", "12"}}) {  // Ctrl+V, space and letters dropped
    CNumEdit e;
    e.m_bNegative = c.negative;
    Make(e, 601);
    // With text on the clipboard, a Ctrl+V that got through would show up as "99".
    loop.setClipboardText("99");
    Type(e, c.typed);
    EXPECT_EQ(e.text(), c.shown);
  }
  CNumEdit e;
  Make(e, 602);
  EXPECT_EQ(e.send(win::WM_GETDLGCODE), static_cast<win::LResult>(win::DLGC_WANTARROWS | win::DLGC_WANTCHARS));
}

TEST_F(ControlSubclassTest, NumberEditTakesNoPaste) {
  // Neither the control character nor a menu's WM_PASTE brings the clipboard in.
  CNumEdit e;
  Make(e, 601);
  loop.setClipboardText("12abc");
  Type(e, U"7\x16");
  e.send(win::WM_PASTE);
  EXPECT_EQ(e.text(), "7");
}

TEST_F(ControlSubclassTest, NumberEditSelectsItsTextOnFocusWhenConfigured) {
  for (int autoSelect : {0, 1}) {
    StationConfig().lAutoSelectNumberFields = autoSelect;
    CNumEdit e;
    Make(e, 601);
    e.setText("123");
    // An empty selection at 1 differs from both the full range and the start, so it shows whether
    // focus touched it.
    e.setSel(1, 1);
    // Make has already focused the edit, so the focus must leave before it can arrive again.
    page.setFocus();
    e.setFocus();
    EXPECT_EQ(e.sel(), autoSelect ? std::make_pair(0, 3) : std::make_pair(1, 1));
  }
  // The configuration is shared, so the setting is put back for the tests that follow.
  StationConfig().lAutoSelectNumberFields = 0;
}

TEST_F(ControlSubclassTest, TextEditUpperCaseAndLookupKey) {
  CTextEdit upper;
  upper.m_bUpper = 1;
  upper.m_nCommandId = 9601;
  Make(upper, 601);
  // The é stays lower case because only a to z are converted, and \x01 adds no text.
  Type(upper, U"abcé\x01");
  EXPECT_EQ(upper.text(), "ABCé");

  CTextEdit lookup;
  lookup.m_nCommandId = 9602;
  Make(lookup, 602);
  Type(lookup, U"ab\x01");
  EXPECT_EQ(lookup.text(), "ab");
  ASSERT_EQ(page.commands.size(), 2u);  // Ctrl+A of both fields opened their lookups
  EXPECT_EQ(page.commands[0].first, 9601);
  EXPECT_EQ(page.commands[1].first, 9602);
  EXPECT_EQ(page.commands[1].second, lookup.handle().toParam());
}

TEST_F(ControlSubclassTest, TextEditBlinksWhiteAndRedOnItsTimer) {
  CTextEdit e;
  Make(e, 601);
  e.setText("NO CREDIT");
  const win::DrawOp* t = TextOp(Paint(e));
  ASSERT_NE(t, nullptr);
  // Kept as a value for the comparison at the end, since t points into the recording of this one
  // paint.
  const win::Color normal = t->color;

  e.m_bBlink = 1;
  e.m_nBlinkTimer = 714;
  e.setTimer(714, 300);
  // Each pass paints before advancing 300 ms, so the paints see phases 0, 1 and 0. The last
  // advance leaves the phase at 1.
  std::vector<win::Color> seen;
  for (int i = 0; i < 3; ++i) {
    seen.push_back(TextOp(Paint(e))->color);
    loop.advance(300);
  }
  EXPECT_EQ(seen, (std::vector<win::Color>{win::rgb(255, 255, 255), win::rgb(255, 0, 0), win::rgb(255, 255, 255)}));
  EXPECT_EQ(Paint(e).ops()[0].brush, WhiteBrush());

  e.m_bBlink = 0;
  e.killTimer(714);
  e.m_nBlinkTimer = 0;
  // The phase still stands at red here, so the normal colour shows that the cleared flag alone
  // ends the blinking colours.
  EXPECT_EQ(TextOp(Paint(e))->color, normal);
}

TEST_F(ControlSubclassTest, LockedEditTakesNoTypingAndGreysWhenReadOnly) {
  CLockedEdit e;
  Make(e, 1601);
  e.setText("lb");
  // Both the letters and the backspace must be swallowed, or "lb" would grow or shrink.
  Type(e, U"kg\b");
  EXPECT_EQ(e.text(), "lb");
  EXPECT_EQ(Paint(e).ops()[0].brush, WhiteBrush());
  // Only the flag changes; the next paint has to pick up the grey background and black text by
  // itself.
  e.m_bGrey = 1;
  const auto& rc = Paint(e);
  EXPECT_EQ(rc.ops()[0].brush.color, kButtonFaceColour);
  EXPECT_EQ(TextOp(rc)->color, win::rgb(0, 0, 0));
}

TEST_F(ControlSubclassTest, SchemeButtonFollowsTheColourScheme) {
  CSchemeButton b;
  // Created directly because Make passes neither the check box style nor a caption.
  ASSERT_TRUE(b.create(&page, 10101, {0, 0, 100, 20}, win::WS_CHILD | win::WS_VISIBLE | win::BS_AUTOCHECKBOX, "Now"));
  for (bool scheme : {true, false}) {
    // Switched while the button exists, which shows that the brush is not fixed at creation.
    SetColourScheme(scheme);
    const auto& rc = Paint(b);
    ASSERT_FALSE(rc.ops().empty());
    EXPECT_EQ(rc.ops()[0].brush.color, scheme ? StationConfig().colours[0] : win::Color{0xFFFFFF});
    if (const win::DrawOp* t = TextOp(rc)) {
      EXPECT_EQ(t->bkMode, win::TRANSPARENT);
    }
  }
  SetColourScheme(true);
}

}  // namespace
