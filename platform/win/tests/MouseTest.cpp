// The mouse: capture, the buttons and keys of its messages, double clicks,
// cursor shapes; the device context's clip and saved states.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/win/Controls.h"
#include "platform/win/Loop.h"

using namespace platform::win;

namespace {

struct Seen {
  unsigned msg;
  WParam keys;
  Point at;
  bool operator==(const Seen&) const = default;
};

// A pane that takes the capture on a button down and lets it go on the up,
// as a window dragging something does.
class Pane : public Window {
 public:
  Pane() {
    MessageMap<Pane>(this)
        .on(WM_LBUTTONDOWN, &Pane::onDown)
        .on(WM_LBUTTONUP, &Pane::onUp)
        .on(WM_MOUSEMOVE, &Pane::onMouse)
        .on(WM_LBUTTONDBLCLK, &Pane::onMouse)
        .on(WM_RBUTTONDOWN, &Pane::onMouse)
        .on(WM_RBUTTONUP, &Pane::onMouse)
        .on(WM_CAPTURECHANGED, &Pane::onCaptureChanged);
  }
  bool grab = true;
  std::vector<Seen> seen;
  std::vector<Handle> lostTo;
  bool ctrlHeld = false;

 private:
  LResult onDown(Message& m) {
    onMouse(m);
    if (grab) setCapture();
    return 0;
  }
  LResult onUp(Message& m) {
    onMouse(m);
    if (hasCapture()) releaseCapture();
    return 0;
  }
  LResult onMouse(Message& m) {
    seen.push_back({m.id, m.wParam, pointOfParam(m.lParam)});
    ctrlHeld = Loop::current().keyHeld(VK_CONTROL);
    return 0;
  }
  LResult onCaptureChanged(Message& m) {
    lostTo.push_back(Handle::fromParam(m.lParam));
    return 0;
  }
};

struct MouseTest : ::testing::Test {
  MouseTest() {
    main.create("Main", "Editor", WS_OVERLAPPED | WS_VISIBLE, {100, 100, 600, 400}, nullptr);
    left.create("Pane", "", WS_CHILD | WS_VISIBLE, {10, 10, 210, 110}, &main, 1);
    right.create("Pane", "", WS_CHILD | WS_VISIBLE, {300, 10, 400, 110}, &main, 2);
  }
  Loop loop{std::make_unique<ManualClock>()};
  Pane main, left, right;
};

TEST_F(MouseTest, CapturedMovesAndTheButtonUpReachTheWindowWhereverTheMouseIs) {
  loop.mouseDown(left, {20, 30});
  // Over the other pane (its 5,5 is 295,5 of the left one) and off the
  // left pane's top-left corner.
  loop.mouseMove(right, {5, 5});
  loop.mouseMove(left, {-15, -4});
  loop.mouseMove(main, {0, 0});
  loop.mouseUp(right, {50, 60});
  loop.pumpMessages();
  EXPECT_TRUE(right.seen.empty());
  EXPECT_TRUE(main.seen.empty());
  EXPECT_EQ(left.seen, (std::vector<Seen>{{WM_LBUTTONDOWN, MK_LBUTTON, {20, 30}},
                                          {WM_MOUSEMOVE, MK_LBUTTON, {295, 5}},
                                          {WM_MOUSEMOVE, MK_LBUTTON, {-15, -4}},
                                          {WM_MOUSEMOVE, MK_LBUTTON, {-10, -10}},
                                          {WM_LBUTTONUP, 0, {340, 60}}}));
  EXPECT_EQ(Window::capture(), nullptr);
  EXPECT_EQ(left.lostTo, (std::vector<Handle>{Handle{}}));
  // Without capture the mouse goes to the window it is over.
  loop.mouseMove(right, {5, 5});
  loop.pumpMessages();
  EXPECT_EQ(right.seen, (std::vector<Seen>{{WM_MOUSEMOVE, 0, {5, 5}}}));
}

TEST_F(MouseTest, CaptureMovesBetweenWindowsAndEndsWithTheWindow) {
  EXPECT_EQ(left.setCapture(), nullptr);
  EXPECT_TRUE(left.hasCapture());
  EXPECT_EQ(right.setCapture(), &left);
  EXPECT_EQ(left.lostTo, (std::vector<Handle>{right.handle()}));
  EXPECT_EQ(Window::capture(), &right);
  // Taking it again changes nothing and tells nobody.
  right.setCapture();
  EXPECT_TRUE(right.lostTo.empty());
  right.destroy();
  EXPECT_EQ(Window::capture(), nullptr);
  loop.mouseMove(left, {1, 2});
  loop.pumpMessages();
  EXPECT_EQ(left.seen.size(), 1u);
}

TEST_F(MouseTest, ButtonsAndModifiersAreCarriedInEachMessage) {
  left.grab = false;
  struct Step {
    const char* name;
    std::function<void()> input;
    std::vector<Seen> want;
    bool ctrl;
  } steps[] = {
      {"shift down", [&] { loop.mouseDown(left, {1, 1}, Loop::Button::Left, ModShift); }, {{WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, {1, 1}}}, false},
      {"move held", [&] { loop.mouseMove(left, {2, 1}); }, {{WM_MOUSEMOVE, MK_LBUTTON, {2, 1}}}, false},
      {"ctrl right down", [&] { loop.mouseDown(left, {3, 1}, Loop::Button::Right, ModCtrl); },
       {{WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON | MK_CONTROL, {3, 1}}}, true},
      {"left up", [&] { loop.mouseUp(left, {3, 2}); }, {{WM_LBUTTONUP, MK_RBUTTON, {3, 2}}}, false},
      {"right up", [&] { loop.mouseUp(left, {3, 3}, Loop::Button::Right); }, {{WM_RBUTTONUP, 0, {3, 3}}}, false},
      {"double click", [&] { loop.doubleClick(left, {7, 8}, Loop::Button::Left, ModCtrl); },
       {{WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, {7, 8}},
        {WM_LBUTTONUP, MK_CONTROL, {7, 8}},
        {WM_LBUTTONDBLCLK, MK_LBUTTON | MK_CONTROL, {7, 8}},
        {WM_LBUTTONUP, MK_CONTROL, {7, 8}}},
       true},
  };
  for (auto& s : steps) {
    SCOPED_TRACE(s.name);
    left.seen.clear();
    s.input();
    loop.pumpMessages();
    EXPECT_EQ(left.seen, s.want);
    EXPECT_EQ(left.ctrlHeld, s.ctrl);
  }
  EXPECT_EQ(loop.buttonsHeld(), 0u);
}

// A frame that shows a cross over its child 5 and lets the others choose.
class Frame : public Window {
 public:
  Frame() { MessageMap<Frame>(this).on(WM_SETCURSOR, &Frame::onSetCursor); }
  int asked = 0;

 private:
  LResult onSetCursor(Message& m) {
    ++asked;
    Window* over = fromHandle(Handle::fromParam(static_cast<LParam>(m.wParam)));
    if (over && over->id() == 5 && hiWord(static_cast<WParam>(m.lParam)) == WM_MOUSEMOVE) {
      Loop::current().setCursor(Cursor::Cross);
      return 1;
    }
    return chain(m);
  }
};

TEST(CursorTest, WindowsAndTheirParentsChooseTheCursorOnEachMove) {
  Loop loop{std::make_unique<ManualClock>()};
  Frame frame;
  ASSERT_TRUE(frame.create("Frame", "", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 400, 300}, nullptr));
  Window cells, plain;
  cells.create("Cells", "", WS_CHILD | WS_VISIBLE, {0, 0, 100, 100}, &frame, 5);
  plain.create("Plain", "", WS_CHILD | WS_VISIBLE, {100, 0, 200, 100}, &frame, 6);
  Edit edit;
  edit.create(&frame, 7, {0, 100, 200, 120});
  plain.setDefaultCursor(Cursor::Hand);
  struct Case {
    Window* over;
    Cursor want;
  } cases[] = {{&cells, Cursor::Cross}, {&edit, Cursor::IBeam}, {&plain, Cursor::Hand}, {&frame, Cursor::Arrow}};
  for (const Case& c : cases) {
    loop.mouseMove(*c.over, {3, 3});
    loop.pumpMessages();
    EXPECT_EQ(loop.cursor(), c.want) << c.over->className();
    EXPECT_EQ(loop.underMouse(), c.over);
  }
  EXPECT_EQ(frame.asked, 4);
  // While a window has the capture nobody is asked.
  cells.setCapture();
  loop.setCursor(Cursor::SizeWE);
  loop.mouseMove(edit, {3, 3});
  loop.pumpMessages();
  EXPECT_EQ(loop.cursor(), Cursor::SizeWE);
  EXPECT_EQ(frame.asked, 4);
  Window::releaseCapture();
}

TEST(DeviceStateTest, SavedStatesComeBackAndTheClipCutsDrawing) {
  RecordingContext dc;
  dc.selectPen(Pen{PS_SOLID, 2, rgb(255, 0, 0)});
  dc.setTextColor(rgb(0, 0, 255));
  EXPECT_EQ(dc.saveDC(), 1);
  EXPECT_FALSE(dc.clipBox());
  ASSERT_TRUE(dc.intersectClip({10, 10, 110, 60}));
  dc.setMapMode(MM_ANISOTROPIC);
  dc.setWindowExt({1, 1});
  dc.setViewportExt({2, 2});
  dc.selectFont(Font::fixedPitch());
  dc.moveTo({1, 1});
  EXPECT_EQ(dc.saveDC(), 2);
  // Narrowed in logical units of the new mapping (doubled on the device).
  ASSERT_TRUE(dc.intersectClip({0, 0, 30, 20}));
  EXPECT_EQ(dc.deviceClip(), (Rect{10, 10, 60, 40}));
  EXPECT_EQ(dc.clipBox(), (Rect{5, 5, 30, 20}));
  dc.fillRect({0, 0, 5, 5}, Brush{0});
  EXPECT_EQ(dc.ops().back().clip, (Rect{10, 10, 60, 40}));
  // A rectangle outside: nothing is left to draw in.
  EXPECT_FALSE(dc.intersectClip({100, 100, 120, 120}));
  EXPECT_TRUE(dc.clipBox()->empty());

  // Back one level: the first clip, the mapping and the font of then.
  ASSERT_TRUE(dc.restoreDC(-1));
  EXPECT_EQ(dc.deviceClip(), (Rect{10, 10, 110, 60}));
  EXPECT_EQ(dc.mapMode(), MM_ANISOTROPIC);
  EXPECT_EQ(dc.font(), Font::fixedPitch());
  EXPECT_EQ(dc.position(), (Point{1, 1}));
  // Back to the first save: nothing of what came after it stays.
  EXPECT_EQ(dc.saveDC(), 2);
  ASSERT_TRUE(dc.restoreDC(1));
  EXPECT_FALSE(dc.deviceClip());
  EXPECT_EQ(dc.mapMode(), MM_TEXT);
  EXPECT_EQ(dc.pen().color, rgb(255, 0, 0));
  EXPECT_EQ(dc.textColor(), rgb(0, 0, 255));
  EXPECT_EQ(dc.toDevice(Point{10, 10}), (Point{10, 10}));
  EXPECT_EQ(dc.font(), Font{});
  // No save left, or one that never was.
  EXPECT_FALSE(dc.restoreDC(-1));
  EXPECT_FALSE(dc.restoreDC(0));
  EXPECT_EQ(dc.saveDC(), 1);
  EXPECT_FALSE(dc.restoreDC(2));
  EXPECT_FALSE(dc.restoreDC(-2));
  dc.intersectClip({0, 0, 5, 5});
  dc.removeClip();
  EXPECT_FALSE(dc.clipBox());
}

}  // namespace
