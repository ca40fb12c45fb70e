// Window placement: maximised and minimised states, the normal rectangle, the
// start show command, and a placement saved and restored.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/win/Controls.h"
#include "platform/win/Loop.h"

using namespace platform::win;

namespace {

class Sized : public Window {
 public:
  Sized() { MessageMap<Sized>(this).on(WM_SIZE, &Sized::onSize); }
  std::vector<std::pair<WParam, Point>> sizes;

 private:
  LResult onSize(Message& m) {
    sizes.emplace_back(m.wParam, pointOfParam(m.lParam));
    return 0;
  }
};

struct PlacementTest : ::testing::Test {
  Loop loop{std::make_unique<ManualClock>()};
  const Rect normal{50, 60, 450, 360};
  const Rect screen{0, 0, 1024, 768};  // the headless work area
};

TEST_F(PlacementTest, MaximisingKeepsTheNormalRectangleThroughMinimiseAndRestore) {
  Sized w;
  ASSERT_TRUE(w.create("Main", "Halvik", WS_OVERLAPPED | WS_VISIBLE | WS_THICKFRAME, normal, nullptr));
  EXPECT_EQ(loop.workArea(), screen);
  w.send(WM_SYSCOMMAND, SC_MAXIMIZE);
  EXPECT_TRUE(w.maximized());
  EXPECT_EQ(w.rect(), screen);
  EXPECT_EQ(w.normalRect(), normal);
  EXPECT_EQ(w.sizes.back(), (std::pair<WParam, Point>{SIZE_MAXIMIZED, {1024, 768}}));
  EXPECT_EQ(w.placement(), (Window::Placement{SW_SHOWMAXIMIZED, normal, false}));

  // Minimised from maximised: restoring gives the maximised window back.
  w.send(WM_SYSCOMMAND, SC_MINIMIZE);
  EXPECT_EQ(w.placement(), (Window::Placement{SW_SHOWMINIMIZED, normal, true}));
  w.send(WM_SYSCOMMAND, SC_RESTORE);
  EXPECT_TRUE(w.maximized());
  EXPECT_FALSE(w.minimized());
  EXPECT_EQ(w.rect(), screen);
  w.send(WM_SYSCOMMAND, SC_RESTORE);
  EXPECT_FALSE(w.maximized());
  EXPECT_EQ(w.rect(), normal);
  EXPECT_EQ(w.sizes.back(), (std::pair<WParam, Point>{SIZE_RESTORED, {400, 300}}));
  EXPECT_EQ(w.placement(), (Window::Placement{SW_SHOWNORMAL, normal, false}));
  w.show(false);
  EXPECT_EQ(w.placement().show, SW_HIDE);

  // A maximised child fills its parent's client area.
  Window child;
  ASSERT_TRUE(child.create("Pane", "", WS_CHILD | WS_VISIBLE, {5, 5, 50, 50}, &w, 1));
  child.setMaximized(true);
  EXPECT_EQ(child.rect(), (Rect{0, 0, 400, 300}));
  child.showWindow(SW_SHOWNORMAL);
  EXPECT_EQ(child.rect(), (Rect{5, 5, 50, 50}));
}

TEST_F(PlacementTest, APlacementSavedFromOneWindowIsRestoredOnTheNext) {
  struct Case {
    const char* name;
    std::function<void(Window&)> state;
  } cases[] = {
      {"normal", [](Window&) {}},
      {"maximised", [](Window& w) { w.showWindow(SW_SHOWMAXIMIZED); }},
      {"minimised", [](Window& w) { w.showWindow(SW_MINIMIZE); }},
      {"minimised from maximised", [](Window& w) { w.showWindow(SW_SHOWMAXIMIZED), w.showWindow(SW_MINIMIZE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window first;
    ASSERT_TRUE(first.create("Main", "", WS_OVERLAPPED | WS_VISIBLE, normal, nullptr));
    c.state(first);
    Window::Placement saved = first.placement();
    first.destroy();
    Window next;
    ASSERT_TRUE(next.create("Main", "", WS_OVERLAPPED, {0, 0, 100, 100}, nullptr));
    next.setPlacement(saved);
    EXPECT_EQ(next.placement(), saved);
    EXPECT_TRUE(next.shown());
    EXPECT_EQ(next.normalRect(), normal);
    next.showWindow(SW_RESTORE);
    next.showWindow(SW_RESTORE);
    EXPECT_EQ(next.rect(), normal);
  }
  // A new normal rectangle for a maximised window takes effect on its restore.
  Window w;
  ASSERT_TRUE(w.create("Main", "", WS_OVERLAPPED | WS_VISIBLE, normal, nullptr));
  w.setMaximized(true);
  w.setPlacement(Window::Placement{SW_SHOWMAXIMIZED, {1, 2, 301, 202}, false});
  EXPECT_EQ(w.rect(), screen);
  w.setPlacement(Window::Placement{SW_SHOWNORMAL, {1, 2, 301, 202}, false});
  EXPECT_EQ(w.rect(), (Rect{1, 2, 301, 202}));
}

TEST_F(PlacementTest, TheStartShowCommandIsWhatTheDefaultShowApplies) {
  EXPECT_EQ(loop.startShowCommand(), SW_SHOWNORMAL);
  Window plain;
  ASSERT_TRUE(plain.create("Main", "", WS_OVERLAPPED, normal, nullptr));
  EXPECT_FALSE(plain.showWindow(SW_SHOWDEFAULT));
  EXPECT_TRUE(plain.shown());
  EXPECT_FALSE(plain.maximized());
  loop.setStartShowCommand(SW_SHOWMAXIMIZED);
  Window big;
  ASSERT_TRUE(big.create("Main", "", WS_OVERLAPPED, normal, nullptr));
  big.showWindow(SW_SHOWDEFAULT);
  EXPECT_TRUE(big.shown());
  EXPECT_TRUE(big.maximized());
  EXPECT_EQ(big.normalRect(), normal);
}

// The headless bars are 17 pixels thick. A bar of the style is shown until a
// range that fits hides it; each change of the client size that way is a
// WM_SIZE (with the client size), and a child maximised fills what is left.
TEST_F(PlacementTest, TheWindowsOwnScrollBarsTakeTheirRoomFromTheClientArea) {
  Sized w;
  ASSERT_TRUE(w.create("Main", "", WS_OVERLAPPED | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, {0, 0, 400, 300}, nullptr));
  EXPECT_EQ(w.clientRect(), (Rect{0, 0, 383, 283}));
  w.setScrollInfo(SB_HORZ, {0, 382, 383, 0, 0});  // 383 columns on a page of 383
  EXPECT_EQ(w.clientRect(), (Rect{0, 0, 383, 300}));
  w.setScrollInfo(SB_VERT, {3, 2, 0, 0, 0});  // empty
  w.setScrollInfo(SB_VERT, {3, 2, 0, 0, 0});  // nothing changes: no message
  EXPECT_EQ(w.clientRect(), (Rect{0, 0, 400, 300}));
  w.setScrollInfo(SB_HORZ, {0, 400, 400, 0, 0});  // one column more than the page
  EXPECT_EQ(w.sizes, (std::vector<std::pair<WParam, Point>>{{0, {383, 300}}, {0, {400, 300}}, {0, {400, 283}}}));
  w.move({0, 0, 500, 300});
  EXPECT_EQ(w.sizes.back(), (std::pair<WParam, Point>{0, {500, 283}}));

  Sized child;
  ASSERT_TRUE(child.create("Pane", "", WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, &w));
  child.setMaximized(true);
  EXPECT_EQ(child.rect(), (Rect{0, 0, 500, 283}));

  // A control's bars are drawn by the control itself.
  ListBox list;
  ASSERT_TRUE(list.create(&w, 5, {0, 0, 100, 80}, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL));
  EXPECT_EQ(list.clientRect(), (Rect{0, 0, 100, 80}));
}

}  // namespace
