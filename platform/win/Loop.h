#pragma once
// The user-interface thread's loop: the message queue, timers, descriptor
// watches, the clock, the window registry, modal loops and input. One Loop per
// thread, made before any window (Loop::current()).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/Backend.h"
#include "platform/win/Clock.h"
#include "platform/win/Window.h"

namespace platform::win {

// Descriptor readiness (lParam of a watch message, as poll() events).
constexpr unsigned WATCH_READ = 0x001, WATCH_WRITE = 0x004, WATCH_ERROR = 0x008, WATCH_HANGUP = 0x010;

class Loop {
 public:
  // No clock: real time. No backend: headless.
  explicit Loop(std::unique_ptr<Clock> clock = nullptr, std::unique_ptr<Backend> backend = nullptr);
  ~Loop();
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  static Loop& current();           // throws std::logic_error without one
  static Loop* currentOrNull();

  Clock& clock() { return *clock_; }
  std::uint64_t now() const { return clock_->now(); }
  bool manualClock() const { return clock_->manual(); }
  Backend& backend() { return *backend_; }
  HeadlessBackend* headless() { return dynamic_cast<HeadlessBackend*>(backend_.get()); }
  void setBackend(std::unique_ptr<Backend> backend);

  // ---- queue
  // False when the handle is not a window (the message is dropped).
  bool post(Handle window, unsigned msg, WParam w = 0, LParam l = 0);
  // Thread messages (no window) go to this handler.
  void setThreadHandler(std::function<void(Message&)> handler) { threadHandler_ = std::move(handler); }
  bool postThread(unsigned msg, WParam w = 0, LParam l = 0);
  // The one call that other threads may make: queues a message for a window
  // of this loop's thread and wakes the loop (the handle is checked when it
  // is handled there).
  void postFromOtherThread(Handle window, unsigned msg, WParam w = 0, LParam l = 0);
  void quit(int code = 0);
  bool quitting() const { return quit_; }
  int exitCode() const { return exitCode_; }
  std::size_t pending() const { return queue_.size(); }

  // Dispatches every waiting message, due timer, ready descriptor and paint,
  // and returns when none is left (or a quit is pending). Returns how many
  // were handled.
  int pumpMessages();
  // Pumps for `ms` milliseconds, sleeping (in poll) until the next timer
  // deadline or descriptor event between; with a manual clock it pumps once
  // and returns.
  void waitPumping(std::uint32_t ms);
  // Runs until quit(); returns its code.
  int run();
  // A nested loop until done() (modal dialogs, message boxes): every timer,
  // watch and posted message of the thread keeps running. `turn` runs on each
  // round. A quit ends it and stays pending for the outer loop. With a manual
  // clock, a round where nothing happens and done() stays false throws
  // std::runtime_error (a modal question nobody answers).
  void runModal(const std::function<bool()>& done, const std::function<void()>& turn = {});
  int modalDepth() const { return modalDepth_; }
  // Manual clock only: moves time by `ms`, stopping at each timer deadline on
  // the way to fire it and pump.
  void advance(std::uint64_t ms);

  // Hands a message to its window without pre-translation (after it).
  void deliver(Message& m);
  // Pre-translation, then delivery: what the loop does with a posted message.
  void dispatch(Message& m);

  // ---- descriptor watches: readiness of fd posted to `window` as message
  // `msg` with wParam = fd and lParam = the ready events; the descriptor is
  // polled again once that message has been handled.
  int watch(int fd, unsigned events, Handle window, unsigned msg);
  void unwatch(int watchId);
  void changeWatch(int watchId, unsigned events);

  // ---- input (what a backend, or a test, feeds in). Keys go to the focus
  // window, else the active top-level window.
  void keyDown(int vk, unsigned modifiers = 0, char32_t character = 0);
  void keyUp(int vk, unsigned modifiers = 0);
  // Down and up; the character is the one the key makes (Enter 13, Esc 27, ...).
  void pressKey(int vk, unsigned modifiers = 0);
  // Each character as a key down (with the character) and up.
  void typeText(const std::string& utf8);
  // A click of the mouse on a window at a point of its client area
  // (WM_LBUTTONDOWN/UP or WM_RBUTTONDOWN/UP, lParam = y << 16 | x).
  void click(Window& w, Point at = {}, bool right = false);
  // The mouse over window `w` at a point of its client area (it may lie
  // outside it). While a window has the capture, the message goes to that
  // window at the same place of the screen, in its own client coordinates.
  // wParam carries the MK_* flags of the buttons still held and of Shift and
  // Ctrl; without capture, the window under the mouse is first sent
  // WM_SETCURSOR (moves and button downs).
  enum class Button { Left, Right, Middle };
  void mouseDown(Window& w, Point at, Button b = Button::Left, unsigned modifiers = 0);
  void mouseUp(Window& w, Point at, Button b = Button::Left, unsigned modifiers = 0);
  void mouseMove(Window& w, Point at, unsigned modifiers = 0);
  // What a user's double click makes: down, up, double click, up.
  void doubleClick(Window& w, Point at, Button b = Button::Left, unsigned modifiers = 0);
  // One mouse message as a display backend reads it (the MK_* flags its own).
  void mouseInput(Window& w, unsigned msg, Point at, WParam keys, unsigned modifiers);
  // The buttons held (MK_LBUTTON, MK_RBUTTON, MK_MBUTTON) after the input so far.
  WParam buttonsHeld() const { return buttons_; }

  // ---- capture: the window that gets the mouse wherever it is.
  // Returns the window that had it. The one losing it gets WM_CAPTURECHANGED
  // (lParam: the new one's handle).
  Window* setCapture(Window* w);
  Window* capture() const { return window(capture_); }

  // ---- cursor: the shape shown over the windows; returns the one before.
  Cursor setCursor(Cursor c);
  Cursor cursor() const { return cursor_; }
  // The window the last mouse message was for.
  Window* underMouse() const { return window(underMouse_); }
  // The wait cursor: shown while any WaitCursor lives.
  void setBusy(bool on);
  bool busy() const { return busy_ > 0; }
  // The modifier state of the key message being handled (GetKeyState-style).
  bool keyHeld(int vk) const;

  // ---- desktop
  // The show command the program was started with (SW_SHOWNORMAL unless
  // set): what SW_SHOWDEFAULT applies.
  int startShowCommand() const { return startShow_; }
  void setStartShowCommand(int command) { startShow_ = command; }
  // When the wall clock jumps (set by hand or by a time service), every
  // top-level window is posted WM_TIMECHANGE; the loop wakes for it. With a
  // real clock a set of the system clock counts, and a drift of more than a
  // second between the wall clock and the loop's time; with a manual clock,
  // any setWallTime that changes the time.
  // Where maximised top-level windows go (the backend's screen, less panels).
  Rect workArea() const { return backend_->workArea(); }

  // ---- windows
  Window* window(Handle h) const;
  std::vector<Window*> topLevelWindows() const;
  Window* focusWindow() const { return window(focus_); }
  Window* activeWindow() const;
  void setActive(Window* w);

  // Observers of every window (besides the backend); not owned.
  void addObserver(WindowObserver* o) { observers_.push_back(o); }
  void removeObserver(WindowObserver* o);

  // ---- clipboard (text)
  void setClipboardText(const std::string& text) { backend_->setClipboardText(text); }
  std::string clipboardText() { return backend_->clipboardText(); }

  // Asks the backend a modal question and runs the loop until it is answered.
  int ask(ModalRequest& request);

 private:
  friend class Window;
  struct Timer {
    std::uint64_t deadline = 0;
    unsigned period = 0;
    bool oneShot = false;
    std::uint64_t serial = 0;
    std::function<void(Window&, unsigned, std::uint64_t)> callback;
  };
  struct Watch {
    int fd = -1;
    unsigned events = 0;
    Handle window;
    unsigned msg = 0;
    bool outstanding = false;
  };
  bool postTo(Handle window, unsigned msg, WParam w, LParam l);
  // Whether lParam is the callback of the timer being fired now.
  bool isTimerCallback(LParam p) const { return p != 0 && p == firingCallback_; }
  LParam firingCallback_ = 0;
  Handle registerWindow(Window* w);
  void unregisterWindow(Window* w);
  void setTimer(Handle h, unsigned id, unsigned ms, bool oneShot,
                std::function<void(Window&, unsigned, std::uint64_t)> callback = {});
  bool killTimer(Handle h, unsigned id);
  void dropWindow(Handle h);  // timers, watches, focus
  void setFocusHandle(Handle h) { focus_ = h; }
  bool fireOneTimer(std::uint64_t upTo);
  bool paintOne();
  int pollDescriptors(int timeoutMs);
  std::uint64_t nextDeadline() const;  // UINT64_MAX: none
  void postInput(unsigned msg, int vk, unsigned modifiers, char32_t character);
  const Message* currentMsg() const { return current_.empty() ? nullptr : current_.back(); }

  void notifyCreated(Window& w);
  void notifyDestroyed(Window& w);
  void notifyChanged(Window& w, Change c);

  std::unique_ptr<Clock> clock_;
  std::vector<WindowObserver*> observers_;
  std::vector<Window*> topLevels_;  // z-order, top first
  std::deque<Handle> dirty_;
  std::unique_ptr<Backend> backend_;
  std::deque<Message> queue_;
  std::unordered_map<std::uint32_t, Window*> windows_;
  std::map<std::pair<std::uint32_t, unsigned>, Timer> timers_;
  std::uint64_t timerSerial_ = 0;
  std::map<int, Watch> watches_;
  int nextWatch_ = 1;
  std::function<void(Message&)> threadHandler_;
  std::vector<const Message*> current_;
  Handle focus_, active_, capture_, underMouse_;
  WParam buttons_ = 0;
  int startShow_ = SW_SHOWNORMAL;
  Cursor cursor_ = Cursor::Arrow;
  void postMouse(Window& w, unsigned msg, Point at, WParam keys, unsigned modifiers);
  bool quit_ = false;
  int exitCode_ = 0;
  int modalDepth_ = 0;
  int busy_ = 0;
  Loop* previous_ = nullptr;
  void takeCrossThread();
  std::mutex crossMutex_;
  std::deque<Message> crossQueue_;
  int wakeFd_ = -1;
  int clockFd_ = -1;  // a timer that ends when the system clock is set
  std::int64_t wallOffset_ = 0;
  void armClockWatch();
  void checkWallClock(bool wasSet);
};

// Shows the wait cursor for its lifetime.
class WaitCursor {
 public:
  WaitCursor() { Loop::current().setBusy(true); }
  ~WaitCursor() {
    if (Loop* l = Loop::currentOrNull()) l->setBusy(false);
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The process-wide pumping functions of the system, on the thread's loop.
void PumpMessages();
void WaitPumping(std::uint32_t ms);

}  // namespace platform::win
