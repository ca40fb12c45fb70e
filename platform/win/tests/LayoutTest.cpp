// Dialog units, dialogs laid out in code and list box tab stops.
#include <gtest/gtest.h>

#include <memory>

#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/DialogUnits.h"
#include "platform/win/Loop.h"

using namespace platform::win;

namespace {

struct LayoutTest : ::testing::Test {
  Loop loop{std::make_unique<ManualClock>()};
};

TEST(DialogUnitsTest, ConvertsWithTheDialogManagersRounding) {
  DialogUnits u(6, 13);
  struct Case {
    int units, x, y;
  } cases[] = {{0, 0, 0}, {4, 6, 7}, {7, 11, 11}, {10, 15, 16}, {1, 2, 2}, {-7, -11, -11}, {200, 300, 325}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    EXPECT_EQ(u.toPixelsX(c.units), c.x);
    EXPECT_EQ(u.toPixelsY(c.units), c.y);
  }
  EXPECT_EQ(u.toPixels(Rect{7, 7, 57, 21}), (Rect{11, 11, 86, 34}));
  EXPECT_EQ(u.toUnits(Rect{11, 11, 86, 34}), (Rect{7, 7, 57, 21}));
  // The average width of the 52 letters, halved with rounding: 312 pixels
  // give 6, 338 give 7 (6.5 rounds up), 337 give 6.
  EXPECT_EQ(DialogUnits::fromLetters(312, 13), DialogUnits(6, 13));
  EXPECT_EQ(DialogUnits::fromLetters(338, 16), DialogUnits(7, 16));
  EXPECT_EQ(DialogUnits::fromLetters(337, 16), DialogUnits(6, 16));
  // A degenerate font never divides by zero.
  EXPECT_EQ(DialogUnits(0, 0).toUnitsX(10), 40);
}

TEST_F(LayoutTest, MeasuresTheWindowsFontAndPlacesControlsById) {
  Window dlg;
  ASSERT_TRUE(dlg.create("#32770", "Setup", WS_POPUP | WS_VISIBLE, {100, 100, 400, 300}, nullptr));
  // The recording context's model: 8 points at 96 dpi are 11 pixels high,
  // letters half as wide.
  EXPECT_EQ(DialogUnits::of(dlg), DialogUnits(5, 11));
  dlg.setFont(Font::point(160, "MS Shell Dlg"));
  EXPECT_EQ(DialogUnits::of(dlg), DialogUnits(10, 21));

  DialogLayout layout(dlg, DialogUnits(6, 13));
  Edit* edit = layout.add<Edit>(1001, {50, 7, 160, 21}, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
  Button* ok = layout.add<Button>(IDOK, {50, 30, 100, 44}, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, "OK");
  ASSERT_TRUE(edit && ok);
  EXPECT_EQ(edit->rect(), (Rect{75, 11, 240, 34}));
  EXPECT_EQ(ok->text(), "OK");
  EXPECT_EQ(dlg.child(IDOK), ok);
  EXPECT_EQ(layout.unitsOf(IDOK), (Rect{50, 30, 100, 44}));
  EXPECT_EQ(layout.pixelsOf(IDOK), ok->rect());
  EXPECT_EQ(layout.unitsOf(77), Rect{});
  EXPECT_FALSE(layout.place(77, {0, 0, 1, 1}));

  layout.sizeWindow({200, 100});
  EXPECT_EQ(dlg.rect(), (Rect{100, 100, 400, 263}));
  // A larger font moves every control placed here.
  layout.relayout(DialogUnits(8, 16));
  EXPECT_EQ(edit->rect(), (Rect{100, 14, 320, 42}));
  EXPECT_EQ(ok->rect(), (Rect{100, 60, 200, 88}));
  ASSERT_TRUE(layout.place(IDOK, {10, 10, 20, 20}));
  EXPECT_EQ(ok->rect(), (Rect{20, 20, 40, 40}));

  // A control that refuses to be made leaves nothing behind.
  struct Refusing : Edit {
    Refusing() { MessageMap<Refusing>(this).on(WM_CREATE, &Refusing::onCreate); }
    LResult onCreate(Message&) { return -1; }
  };
  EXPECT_EQ(layout.add<Refusing>(1002, {0, 0, 10, 10}), nullptr);
  EXPECT_EQ(dlg.child(1002), nullptr);
  EXPECT_EQ(layout.unitsOf(1002), Rect{});
}

// Where each piece of a row was drawn, from the list box's last paint.
std::vector<std::pair<int, std::string>> pieces(Loop& loop, const ListBox& b, int row) {
  std::vector<std::pair<int, std::string>> out;
  for (const DrawOp& o : loop.headless()->lastPaint(b)->ops())
    if (o.kind == DrawOp::Text && o.rect.top / b.itemHeight() == row) out.emplace_back(o.rect.left, o.text);
  return out;
}

TEST_F(LayoutTest, ListBoxRowsAreDrawnAtTheTabStops) {
  Window parent;
  ASSERT_TRUE(parent.create("Main", "", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 400, 300}, nullptr));
  ListBox list;
  ASSERT_TRUE(list.create(&parent, 101, {0, 0, 300, 200}, WS_CHILD | WS_VISIBLE | LBS_USETABSTOPS));
  list.addString("a\tb\tc");
  list.addString("a long first cell\tb");
  list.addString("\t\tthird");
  list.addString("no tabs");
  // Base units 5 x 11 (the recording model): 40 units are 50 pixels.
  ASSERT_TRUE(list.setTabStops({40, 80}));
  loop.pumpMessages();
  using P = std::vector<std::pair<int, std::string>>;
  EXPECT_EQ(pieces(loop, list, 0), (P{{0, "a"}, {50, "b"}, {100, "c"}}));
  // Text past a stop goes on at the next one, then every 40 units after the last.
  EXPECT_EQ(pieces(loop, list, 1), (P{{0, "a long first cell"}, {100, "b"}}));
  EXPECT_EQ(pieces(loop, list, 2), (P{{100, "third"}}));
  EXPECT_EQ(pieces(loop, list, 3), (P{{0, "no tabs"}}));
  EXPECT_EQ(list.tabStopPixels(DialogUnits(5, 11), 200), (std::vector<int>{50, 100, 150, 200}));

  // One stop repeats; none gives one every 32 units.
  ASSERT_TRUE(list.setTabStops({20}));
  EXPECT_EQ(list.tabStopPixels(DialogUnits(5, 11), 80), (std::vector<int>{25, 50, 75, 100}));
  ASSERT_TRUE(list.setTabStops({}));
  loop.pumpMessages();
  EXPECT_EQ(pieces(loop, list, 0), (P{{0, "a"}, {40, "b"}, {80, "c"}}));
  // Stops must grow; a refused list keeps the stops there were.
  ASSERT_TRUE(list.setTabStops({40, 80}));
  EXPECT_FALSE(list.setTabStops({40, 40}));
  EXPECT_FALSE(list.setTabStops({0}));
  EXPECT_EQ(list.tabStops(), (std::vector<int>{40, 80}));

  // Without the style a tab is just a character of the row.
  list.setStyle(WS_CHILD | WS_VISIBLE);
  loop.pumpMessages();
  EXPECT_EQ(pieces(loop, list, 0), (P{{0, "a\tb\tc"}}));
}

}  // namespace
