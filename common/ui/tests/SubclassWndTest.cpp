// Hooks on another window's messages: their order, unhooking, the window's
// end, and the message as the current one while a hook handles it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ui/SubclassWnd.h"
#include "platform/win/Loop.h"

namespace win = platform::win;

namespace {

constexpr unsigned kProbe = win::WM_USER + 50;

// The window's own procedure records what reaches it.
class Target : public win::Window {
 public:
  Target() {
    win::MessageMap<Target>(this).on(kProbe, &Target::OnProbe).on(win::WM_NCDESTROY, &Target::OnNcDestroy);
  }
  std::vector<std::string>* log = nullptr;
  std::vector<std::string>* hooksAtEnd = nullptr;
  std::vector<class Hook*> hooks;

 private:
  win::LResult OnProbe(win::Message& m) {
    log->push_back("window:" + std::to_string(m.wParam));
    return 7;
  }
  win::LResult OnNcDestroy(win::Message& m);
};

class Hook : public CSubclassWnd {
 public:
  Hook(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
  bool consume = false;
  unsigned currentId = 0;
  win::Handle currentWindow;
  win::LResult WindowProc(unsigned message, win::WParam w, win::LParam l) override {
    if (message == kProbe) {
      m_log.push_back(m_name);
      if (const win::Message* m = win::Window::currentMessage()) currentId = m->id, currentWindow = m->window;
      if (consume) return 1;
      return CSubclassWnd::WindowProc(message, w + 1, l);  // passes on a changed parameter
    }
    return CSubclassWnd::WindowProc(message, w, l);
  }

 private:
  std::string m_name;
  std::vector<std::string>& m_log;
};

win::LResult Target::OnNcDestroy(win::Message& m) {
  for (Hook* h : hooks) hooksAtEnd->push_back(h->IsHooked() ? "hooked" : "off");
  return chain(m);
}

class SubclassWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target = std::make_unique<Target>();
    target->log = &log;
    target->hooksAtEnd = &atEnd;
    ASSERT_TRUE(target->create("Target", "", win::WS_OVERLAPPED, {0, 0, 100, 100}, nullptr));
  }
  win::Loop loop{std::make_unique<win::ManualClock>()};
  std::vector<std::string> log, atEnd;
  std::unique_ptr<Target> target;
};

TEST_F(SubclassWndTest, NewestHookSeesFirstAndEachPassesOn) {
  Hook first("first", log), second("second", log);
  EXPECT_EQ(first.HookWindow(target.get()), 1);
  second.HookWindow(target->handle());
  EXPECT_EQ(target->send(kProbe, 10), 7);
  EXPECT_EQ(log, (std::vector<std::string>{"second", "first", "window:12"}));
  // While a hook handles it, the message is the framework's current one.
  EXPECT_EQ(second.currentId, kProbe);
  EXPECT_EQ(second.currentWindow, target->handle());

  // A hook that consumes stops the chain.
  log.clear();
  second.consume = true;
  EXPECT_EQ(target->send(kProbe, 0), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"second"}));

  // Unhooking one leaves the other working; unhooking both, the window alone.
  second.HookWindow(nullptr);
  EXPECT_FALSE(second.IsHooked());
  log.clear();
  target->send(kProbe, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "window:1"}));
  first.HookWindow(nullptr);
  log.clear();
  target->send(kProbe, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"window:0"}));
}

TEST_F(SubclassWndTest, DestroyedWindowIsUnhookedBeforeItsLastMessage) {
  auto a = std::make_unique<Hook>("a", log);
  auto b = std::make_unique<Hook>("b", log);
  a->HookWindow(target.get());
  b->HookWindow(target.get());
  target->hooks = {a.get(), b.get()};
  target->destroy();
  EXPECT_EQ(atEnd, (std::vector<std::string>{"off", "off"}));
  EXPECT_FALSE(a->IsHooked());
  // The hooks may go after their window, and a window may go after its hooks.
  a.reset();
  b.reset();
  Hook late("late", log);
  late.HookWindow(target->handle());  // a handle that is gone hooks nothing
  EXPECT_FALSE(late.IsHooked());
}

TEST_F(SubclassWndTest, DeletingAHookTakesItOutOfTheChain) {
  Hook keep("keep", log);
  keep.HookWindow(target.get());
  {
    Hook gone("gone", log);
    gone.HookWindow(target.get());
  }
  target->send(kProbe, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"keep", "window:1"}));
}

}  // namespace
