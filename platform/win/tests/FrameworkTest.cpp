// The window framework driven the way the system's views use it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/Loop.h"
#include "platform/win/Menu.h"

using namespace platform::win;

namespace {

constexpr int kOk = 221, kCancel = 222, kRefresh = 10005;

// A main window whose accelerators give F5 a command.
class Frame : public Window {
 public:
  Frame() {
    table_.keys.push_back({VK_F5, 0, kRefresh});
    setAccelerators(&table_);
    MessageMap<Frame>(this).command(kRefresh, &Frame::onRefresh);
  }
  int refreshes = 0;

 private:
  void onRefresh() { ++refreshes; }
  AcceleratorTable table_;
};

// A view with the keyboard conventions of the system's views: Enter and Esc
// become commands 221 and 222, F2-F12 go on to the main window, everything
// else is dialog navigation.
class View : public Window {
 public:
  View() {
    MessageMap<View>(this)
        .command(kOk, &View::onOk)
        .command(kCancel, &View::onCancel)
        .control(BN_CLICKED, 100, &View::onButton)
        .control(EN_CHANGE, 101, &View::onEditChange);
  }
  bool preTranslate(Message& m) override {
    if (m.id == WM_KEYDOWN || m.id == WM_KEYUP) {
      int vk = static_cast<int>(m.wParam);
      if (vk == VK_RETURN || vk == VK_ESCAPE) {
        if (m.id == WM_KEYDOWN) post(WM_COMMAND, vk == VK_RETURN ? kOk : kCancel, 0);
        return true;
      }
      if (vk >= VK_F2 && vk <= VK_F12) return false;
    }
    return dialogMessage(m);
  }
  std::vector<int> commands;
  int changes = 0;

 private:
  void onOk() { commands.push_back(kOk); }
  void onCancel() { commands.push_back(kCancel); }
  void onButton() { commands.push_back(100); }
  void onEditChange() { ++changes; }
};

struct Fixture : ::testing::Test {
  Loop loop{std::make_unique<ManualClock>()};
  HeadlessBackend& headless = *loop.headless();
};

using ViewTest = Fixture;

TEST_F(ViewTest, KeysReachTheEditTheViewAndTheMainWindow) {
  Frame frame;
  ASSERT_TRUE(frame.create("Main", "Halvik", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 800, 600}, nullptr));
  View view;
  ASSERT_TRUE(view.create("View", "", WS_CHILD | WS_VISIBLE, {0, 0, 800, 600}, &frame, 1));
  Edit edit;
  Button button;
  ASSERT_TRUE(edit.create(&view, 101, {10, 10, 200, 30}, WS_VISIBLE | WS_TABSTOP | ES_UPPERCASE));
  ASSERT_TRUE(button.create(&view, 100, {10, 40, 100, 70}, WS_VISIBLE | WS_TABSTOP, "Go"));
  edit.setFocus();

  loop.typeText("ab1");
  loop.pumpMessages();
  EXPECT_EQ(edit.text(), "AB1");
  EXPECT_EQ(view.changes, 3);
  EXPECT_TRUE(edit.modified());

  loop.pressKey(VK_BACK);
  loop.pressKey(VK_RETURN);
  loop.pumpMessages();
  EXPECT_EQ(edit.text(), "AB");
  EXPECT_EQ(view.commands, (std::vector<int>{kOk}));

  loop.pressKey(VK_ESCAPE);
  loop.pressKey(VK_F5);
  loop.pumpMessages();
  EXPECT_EQ(view.commands, (std::vector<int>{kOk, kCancel}));
  EXPECT_EQ(frame.refreshes, 1);

  // Tab moves to the button, Space clicks it, Shift+Tab goes back.
  loop.pressKey(VK_TAB);
  loop.pumpMessages();
  EXPECT_TRUE(button.hasFocus());
  loop.pressKey(VK_SPACE);
  loop.pumpMessages();
  EXPECT_EQ(view.commands.back(), 100);
  loop.pressKey(VK_TAB, ModShift);
  loop.pumpMessages();
  EXPECT_TRUE(edit.hasFocus());
  EXPECT_EQ(edit.sel(), (std::pair<int, int>{0, 2}));  // entered by Tab: all selected
  EXPECT_EQ(edit.text(), "AB");                        // no stray characters from the keys

  // A Tab posted to the view itself moves on from the focused control.
  view.post(WM_KEYDOWN, VK_TAB, 0);
  loop.pumpMessages();
  EXPECT_TRUE(button.hasFocus());
}

// Windows that count their timers.
class Ticker : public Window {
 public:
  Ticker() { MessageMap<Ticker>(this).on(WM_TIMER, &Ticker::onTimer); }
  std::vector<unsigned> ticks;

 private:
  LResult onTimer(Message& m) {
    ticks.push_back(static_cast<unsigned>(m.wParam));
    return 0;
  }
};

using TimerTest = Fixture;

TEST_F(TimerTest, TimersRunWhileAMessageBoxIsOpen) {
  Ticker w;
  ASSERT_TRUE(w.create("Ticker", "t", WS_VISIBLE, {0, 0, 10, 10}, nullptr));
  w.setTimer(701, 100);
  std::size_t ticksWhenAsked = 99;
  headless.setResponder([&](ModalRequest& r) -> std::optional<int> {
    EXPECT_EQ(loop.modalDepth(), 1);
    EXPECT_FALSE(w.enabled());  // the owner is disabled while the box is open
    loop.advance(1000);
    ticksWhenAsked = w.ticks.size();
    return r.kind == ModalRequest::Kind::MessageBox ? IDNO : IDCANCEL;
  });
  int answer = messageBox(&w, "Delete the record?", "Halvik", MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(ticksWhenAsked, 10u);
  EXPECT_EQ(w.ticks.size(), 10u);
  EXPECT_TRUE(w.enabled());
  ASSERT_EQ(headless.asked().size(), 1u);
  EXPECT_EQ(headless.asked()[0].text, "Delete the record?");
  EXPECT_EQ(headless.asked()[0].flags, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(headless.asked()[0].result, IDNO);
}

TEST_F(TimerTest, PeriodicOneShotKilledAndDestroyed) {
  Ticker a, b;
  ASSERT_TRUE(a.create("T", "a", 0, {}, nullptr));
  ASSERT_TRUE(b.create("T", "b", 0, {}, nullptr));
  a.setTimer(1, 30);
  a.setOneShotTimer(2, 50);
  b.setTimer(3, 40);
  loop.advance(120);
  // 30: 1; 40: 3; 50: 2; 60: 1; 80: 3; 90: 1; 120: 1, 3
  EXPECT_EQ(a.ticks, (std::vector<unsigned>{1, 2, 1, 1, 1}));
  EXPECT_EQ(b.ticks, (std::vector<unsigned>{3, 3, 3}));
  EXPECT_TRUE(a.killTimer(1));
  b.destroy();
  loop.advance(1000);
  EXPECT_EQ(a.ticks.size(), 5u);
  EXPECT_EQ(b.ticks.size(), 3u);
  // Resetting a timer restarts its period.
  a.setTimer(9, 100);
  loop.advance(90);
  a.setTimer(9, 100);
  loop.advance(90);
  EXPECT_EQ(a.ticks.size(), 5u);
  loop.advance(10);
  EXPECT_EQ(a.ticks.back(), 9u);
}

TEST_F(TimerTest, CallbackTimersRunInPlaceOfTheHandlers) {
  Ticker w;
  ASSERT_TRUE(w.create("T", "", 0, {}, nullptr));
  std::vector<std::uint64_t> calls;
  w.setTimer(702, 100, [&](Window& win, unsigned id, std::uint64_t time) {
    EXPECT_EQ(&win, &w);
    EXPECT_EQ(id, 702u);
    calls.push_back(time);
  });
  loop.advance(250);
  EXPECT_EQ(calls, (std::vector<std::uint64_t>{100, 200}));
  EXPECT_TRUE(w.ticks.empty());
  // A WM_TIMER posted with some lParam is an ordinary one.
  w.post(WM_TIMER, 5, 12345);
  loop.pumpMessages();
  EXPECT_EQ(w.ticks, (std::vector<unsigned>{5}));
}

TEST_F(TimerTest, ModalQuestionNobodyAnswersFailsInsteadOfHanging) {
  Window owner;
  ASSERT_TRUE(owner.create("Main", "", WS_VISIBLE, {}, nullptr));
  headless.setResponder([](ModalRequest&) { return std::nullopt; });
  EXPECT_THROW(messageBox(&owner, "?"), std::runtime_error);
  EXPECT_TRUE(owner.enabled());
  // Without a responder the default button answers.
  headless.setResponder(nullptr);
  EXPECT_EQ(messageBox(nullptr, "?", "", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(messageBox(nullptr, "?", "", MB_OKCANCEL), IDOK);
}

// Destroys itself (or its parent) inside a handler and is deleted afterwards.
class SelfDestroying : public Window {
 public:
  explicit SelfDestroying(bool* deleted) : deleted_(deleted) {
    MessageMap<SelfDestroying>(this).command(7, &SelfDestroying::onClose).on(WM_DESTROY, &SelfDestroying::onDestroy);
  }
  ~SelfDestroying() override { *deleted_ = true; }
  int destroys = 0;
  int afterDestroy = 0;

 private:
  void onClose() {
    destroy();
    // Still a valid object here: deletion waits for the handler to return.
    afterDestroy = destroys;
    post(WM_USER + 1);  // to a dead handle: dropped
  }
  void onDestroy() { ++destroys; }
  bool* deleted_;
};

using LifetimeTest = Fixture;

TEST_F(LifetimeTest, WindowDestroyedInsideItsOwnHandler) {
  bool deleted = false;
  auto* w = new SelfDestroying(&deleted);
  w->setAutoDelete(true);
  ASSERT_TRUE(w->create("Self", "x", WS_VISIBLE, {}, nullptr));
  Handle h = w->handle();
  Window child;
  ASSERT_TRUE(child.create("C", "", WS_CHILD, {}, w, 3));
  w->setTimer(1, 10);
  EXPECT_TRUE(isWindow(h));
  loop.post(h, WM_COMMAND, 7, 0);
  loop.post(h, WM_COMMAND, 7, 0);  // arrives after the window is gone
  loop.pumpMessages();
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(isWindow(h));
  EXPECT_FALSE(child.alive());  // children go with it
  loop.advance(100);            // its timer went with it
}

// A view that ends itself on its close command, as views do.
class Closing : public Window {
 public:
  explicit Closing(bool* deleted) : deleted_(deleted) { MessageMap<Closing>(this).command(271, &Closing::onClose); }
  ~Closing() override { *deleted_ = true; }

 private:
  void onClose() {
    deleteLater();
    EXPECT_FALSE(*deleted_);
  }
  bool* deleted_;
};

TEST_F(LifetimeTest, DeleteLaterInsideAHandler) {
  bool deleted = false;
  auto* v = new Closing(&deleted);
  ASSERT_TRUE(v->create("View", "", WS_VISIBLE, {}, nullptr));
  v->send(WM_COMMAND, 271, 0);
  EXPECT_TRUE(deleted);
  bool never = false;
  (new Closing(&never))->deleteLater();  // never created: deleted at once
  EXPECT_TRUE(never);
}

// A button whose click makes its parent destroy the button.
class Owner : public Window {
 public:
  Owner() { MessageMap<Owner>(this).control(BN_CLICKED, 5, &Owner::onClick); }
  Button* button = nullptr;

 private:
  void onClick() { button->destroy(); }
};

TEST_F(LifetimeTest, ControlDestroyedInsideTheNotificationItSent) {
  Owner owner;
  ASSERT_TRUE(owner.create("O", "", WS_VISIBLE, {}, nullptr));
  owner.button = owner.makeChild<Button>();
  ASSERT_TRUE(owner.button->create(&owner, 5, {0, 0, 10, 10}, WS_VISIBLE | WS_TABSTOP, "X"));
  owner.button->setFocus();
  loop.pressKey(VK_SPACE);
  loop.pumpMessages();
  EXPECT_TRUE(owner.children().empty());
  EXPECT_EQ(Window::focus(), nullptr);
}

// Message maps chain from derived to base.
class Base : public Window {
 public:
  Base() { MessageMap<Base>(this).on(WM_USER + 1, &Base::onUser).command(5, &Base::onFive); }
  std::vector<std::string> log;

 private:
  LResult onUser(Message&) {
    log.push_back("base user");
    return 1;
  }
  void onFive() { log.push_back("base five"); }
};

class Derived : public Base {
 public:
  Derived() { MessageMap<Derived>(this).on(WM_USER + 1, &Derived::onUser); }

 private:
  LResult onUser(Message& m) {
    log.push_back("derived user");
    return chain(m) + 10;
  }
};

using MessageMapTest = Fixture;

TEST_F(MessageMapTest, DerivedEntriesComeFirstAndChainToTheBase) {
  Derived d;
  ASSERT_TRUE(d.create("D", "", 0, {}, nullptr));
  EXPECT_EQ(d.send(WM_USER + 1), 11);
  d.send(WM_COMMAND, makeWParam(5, 0), 0);
  d.send(WM_COMMAND, makeWParam(5, 1), 0);  // accelerator
  EXPECT_EQ(d.log, (std::vector<std::string>{"derived user", "base user", "base five", "base five"}));
  EXPECT_EQ(d.send(WM_USER + 2), 0);
}

// A hook that records and may swallow a message.
class Hook : public MessageFilter {
 public:
  Hook(std::string name, std::vector<std::string>& log, unsigned swallow = 0)
      : name_(std::move(name)), log_(log), swallow_(swallow) {}
  LResult filterMessage(Message& m) override {
    if (m.id >= WM_USER) log_.push_back(name_);
    if (m.id == WM_NCDESTROY) log_.push_back(name_ + " saw the end");
    if (swallow_ && m.id == swallow_) return 42;
    return passOn(m);
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  unsigned swallow_;
};

class Recorder : public Window {
 public:
  explicit Recorder(std::vector<std::string>& log) : log_(log) {
    MessageMap<Recorder>(this).on(WM_USER + 1, &Recorder::onUser).on(WM_NCDESTROY, &Recorder::onEnd);
  }

 private:
  LResult onUser(Message&) {
    log_.push_back("window");
    return 1;
  }
  LResult onEnd(Message&) {
    log_.push_back("window end");
    return 0;
  }
  std::vector<std::string>& log_;
};

using FilterTest = Fixture;

TEST_F(FilterTest, HooksChainMostRecentFirstAndGoBeforeTheLastMessage) {
  std::vector<std::string> log;
  Recorder w(log);
  ASSERT_TRUE(w.create("R", "", 0, {}, nullptr));
  Hook first("first", log), second("second", log), eater("eater", log, WM_USER + 2);
  ASSERT_TRUE(first.hook(w.handle()));
  ASSERT_TRUE(second.hook(w.handle()));
  w.send(WM_USER + 1);
  EXPECT_EQ(log, (std::vector<std::string>{"second", "first", "window"}));
  log.clear();
  first.unhook();
  ASSERT_TRUE(eater.hook(w.handle()));
  EXPECT_EQ(w.send(WM_USER + 2), 42);
  w.send(WM_USER + 1);
  EXPECT_EQ(log, (std::vector<std::string>{"eater", "eater", "second", "window"}));
  log.clear();
  w.destroy();
  EXPECT_EQ(log, (std::vector<std::string>{"window end"}));
  EXPECT_FALSE(second.hooked());
  EXPECT_FALSE(eater.hooked());
  EXPECT_FALSE(first.hook(Handle{12345}));
}

// Readiness of a descriptor arrives as a message to its window.
class Reader : public Window {
 public:
  Reader() { MessageMap<Reader>(this).on(WM_USER + 50, &Reader::onReady); }
  std::string got;

 private:
  LResult onReady(Message& m) {
    char buf[16];
    ssize_t n = ::read(static_cast<int>(m.wParam), buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    return 0;
  }
};

TEST(LoopTest, DescriptorWatchAndWaitPumpingSleeps) {
  Loop loop;  // real clock
  Reader r;
  ASSERT_TRUE(r.create("Reader", "", 0, {}, nullptr));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  loop.watch(fds[0], WATCH_READ, r.handle(), WM_USER + 50);
  ASSERT_EQ(::write(fds[1], "abc", 3), 3);
  loop.pumpMessages();
  EXPECT_EQ(r.got, "abc");
  // A 30 ms wait with a 10 ms timer: the timer fires about three times and the
  // wait takes about 30 ms of real time, sleeping in between.
  Ticker t;
  ASSERT_TRUE(t.create("T", "", 0, {}, nullptr));
  t.setTimer(1, 10);
  std::uint64_t start = loop.now();
  clock_t cpu = ::clock();
  WaitPumping(30);
  std::uint64_t took = loop.now() - start;
  EXPECT_GE(took, 30u);
  EXPECT_LT(took, 500u);
  EXPECT_GE(t.ticks.size(), 2u);
  EXPECT_LE(t.ticks.size(), 4u);
  EXPECT_LT(static_cast<double>(::clock() - cpu) / CLOCKS_PER_SEC, 0.02);
  ::close(fds[0]);
  ::close(fds[1]);
}

// Counts the commands a worker thread posts.
class Counter : public Window {
 public:
  Counter() { MessageMap<Counter>(this).command(10302, &Counter::onChanged); }
  int count = 0;

 private:
  void onChanged() {
    if (++count == 100) Loop::current().quit(0);
  }
};

TEST(LoopTest, AnotherThreadPostsAndWakesTheLoop) {
  Loop loop;
  Counter w;
  ASSERT_TRUE(w.create("UpdMain", "", 0, {}, nullptr));
  Handle h = w.handle();
  std::thread watcher([&loop, h] {
    for (int i = 0; i < 100; ++i) loop.postFromOtherThread(h, WM_COMMAND, 10302, 0);
  });
  std::uint64_t start = loop.now();
  EXPECT_EQ(loop.run(), 0);
  watcher.join();
  EXPECT_EQ(w.count, 100);
  EXPECT_LT(loop.now() - start, 900u);  // woken at once, not at the end of a second's sleep
  loop.postFromOtherThread(Handle{999999}, WM_COMMAND, 10302, 0);  // no such window: dropped
  loop.pumpMessages();
  EXPECT_EQ(w.count, 100);
}

TEST(LoopTest, QuitEndsRunAndModalLoopsLeaveItPending) {
  Loop loop{std::make_unique<ManualClock>()};
  Window w;
  ASSERT_TRUE(w.create("W", "", 0, {}, nullptr));
  loop.headless()->setResponder([&](ModalRequest&) -> std::optional<int> {
    loop.quit(3);
    return std::nullopt;
  });
  messageBox(&w, "quitting");
  EXPECT_TRUE(loop.quitting());
  EXPECT_EQ(loop.run(), 3);
}

}  // namespace
