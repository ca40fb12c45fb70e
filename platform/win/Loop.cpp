/*
 * Runs a thread's window messages: posted messages, input, timers, file descriptors and repaints
 * all reach windows through this loop. pumpMessages takes the queue first, then one due timer,
 * then one repaint; run, waitPumping, runModal and advance repeat it and differ in how they wait
 * and when they end. Queue, timers and watches name windows by handle and look them up again at
 * use, since a handler may destroy a window or pump messages itself. The state belongs to the
 * loop's thread; other threads hand messages over through a locked second queue and an eventfd
 * that ends the wait.
 */
#include "platform/win/Loop.h"

#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <limits>
#include <stdexcept>

#include "platform/win/Text.h"

namespace platform::win {

namespace {
// The innermost loop of this thread. Each loop remembers the one before it and puts it back when
// it ends, so nested loops must end in reverse order.
thread_local Loop* currentLoop = nullptr;
// What nextDeadline answers without timers. The waiting loops test for it before they work out a
// timeout.
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

Message makeMessage(Handle window, unsigned msg, WParam w, LParam l) {
  Message m;
  m.window = window;
  m.id = msg;
  m.wParam = w;
  m.lParam = l;
  return m;
}

// Picks the keyboard and mouse messages that dispatch offers to preTranslate; others go straight
// to their window.
bool isInput(unsigned id) {
  return (id >= WM_KEYDOWN && id <= WM_SYSCHAR) || (id >= WM_MOUSEMOVE && id <= WM_MBUTTONDBLCLK);
}
}  // namespace

Loop::Loop(std::unique_ptr<Clock> clock, std::unique_ptr<Backend> backend)
    : clock_(clock ? std::move(clock) : std::make_unique<RealClock>()),
      backend_(backend ? std::move(backend) : std::make_unique<HeadlessBackend>()) {
  previous_ = currentLoop;
  currentLoop = this;
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // The distance between wall time and the loop's own time. It stays nearly the same until
  // somebody sets the clock, which is how checkWallClock notices.
  wallOffset_ = clock_->wallTime() - static_cast<std::int64_t>(clock_->now());
  if (!clock_->manual()) {
    clockFd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    armClockWatch();
  }
}

void Loop::armClockWatch() {
  if (clockFd_ < 0) return;
  // A deadline far away that the kernel cancels when the clock is set.
  itimerspec deadline{};
  deadline.it_value.tv_sec = ::time(nullptr) + 10L * 365 * 24 * 3600;
  // Cancelling works only for an absolute time on the real-time clock, hence CLOCK_REALTIME above
  // and TFD_TIMER_ABSTIME here.
  if (::timerfd_settime(clockFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &deadline, nullptr) < 0) {
    ::close(clockFd_);
    // From here on pollDescriptors leaves the timer out, and a clock change is found only by the
    // comparison at the start of pumpMessages.
    clockFd_ = -1;
  }
}

// Posts WM_TIMECHANGE to the top-level windows when the wall clock jumped. With an offset of 6000
// before and 11000 now, moved is 5000, beyond the tolerance of 1000 for a real clock. wasSet skips
// the comparison, so that a small correction reported by the kernel counts too.
void Loop::checkWallClock(bool wasSet) {
  std::int64_t offset = clock_->wallTime() - static_cast<std::int64_t>(clock_->now());
  std::int64_t moved = offset - wallOffset_;
  std::int64_t tolerance = clock_->manual() ? 0 : 1000;
  if (!wasSet && moved <= tolerance && moved >= -tolerance) return;
  // Stored only when a change is announced: one jump is told once, while small drifts add up until
  // they pass the tolerance.
  wallOffset_ = offset;
  for (Window* w : topLevels_) post(w->handle(), WM_TIMECHANGE);
}

Loop::~Loop() {
  // Top-level windows still open are destroyed while the loop still exists.
  while (!topLevels_.empty()) {
    Window* w = topLevels_.front();
    // A window that refuses to be destroyed is taken off the list by hand, or this loop would meet
    // it again forever.
    if (!w->destroy()) topLevels_.erase(topLevels_.begin());
  }
  // Only after the windows are gone, so that their handlers still find this loop through
  // current().
  currentLoop = previous_;
  if (wakeFd_ >= 0) ::close(wakeFd_);
  if (clockFd_ >= 0) ::close(clockFd_);
}

Loop& Loop::current() {
  if (!currentLoop) throw std::logic_error("no window loop on this thread");
  return *currentLoop;
}

Loop* Loop::currentOrNull() { return currentLoop; }

// Null puts in a HeadlessBackend, so the rest of the loop can use backend_ without a check.
void Loop::setBackend(std::unique_ptr<Backend> backend) {
  backend_ = backend ? std::move(backend) : std::make_unique<HeadlessBackend>();
}

void Loop::removeObserver(WindowObserver* o) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

// The backend hears first, then the observers. The round runs over a copy of the list, so an
// observer may add or remove observers meanwhile; one removed during the round is still called in
// it and must live that long.
void Loop::notifyCreated(Window& w) {
  backend_->created(w);
  for (WindowObserver* o : std::vector<WindowObserver*>(observers_)) o->created(w);
}
void Loop::notifyDestroyed(Window& w) {
  backend_->destroyed(w);
  for (WindowObserver* o : std::vector<WindowObserver*>(observers_)) o->destroyed(w);
}
void Loop::notifyChanged(Window& w, Change c) {
  backend_->changed(w, c);
  for (WindowObserver* o : std::vector<WindowObserver*>(observers_)) o->changed(w, c);
}

// ---------------------------------------------------------------- windows

Handle Loop::registerWindow(Window* w) {
  // Unique in the process, so that a handle of one loop never names a window
  // of another.
  static std::atomic<std::uint32_t> next{0x100};
  Handle h{next++};
  windows_[h.value] = w;
  // The newest top-level window comes first. The parent must be set before registering, as it
  // decides whether the window is listed here.
  if (!w->parent()) topLevels_.insert(topLevels_.begin(), w);
  return h;
}

// Finds the entry by the window's handle, so the window must still have it at this point.
void Loop::unregisterWindow(Window* w) {
  windows_.erase(w->handle().value);
  topLevels_.erase(std::remove(topLevels_.begin(), topLevels_.end(), w), topLevels_.end());
}

Window* Loop::window(Handle h) const {
  if (!h) return nullptr;
  auto it = windows_.find(h.value);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<Window*> Loop::topLevelWindows() const { return topLevels_; }

Window* Loop::activeWindow() const { return window(active_); }

// Makes the top-level window of w the active one and tells both sides. Null only clears the active
// window, without any WM_ACTIVATE.
void Loop::setActive(Window* w) {
  if (!w) {
    active_ = Handle{};
    return;
  }
  w = w->topLevel();
  if (active_ == w->handle()) return;
  Window* old = window(active_);
  // Changed before the messages go out, so that their handlers already see the new active window.
  active_ = w->handle();
  if (old) old->send(WM_ACTIVATE, 0, w->handle().toParam());
  w->send(WM_ACTIVATE, 1, old ? old->handle().toParam() : 0);
}

// Forgets the timers, watches and roles of a window that goes away. Messages still queued for it
// stay; dispatch drops them when the handle no longer leads to a window.
void Loop::dropWindow(Handle h) {
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->first.first == h.value) it = timers_.erase(it);
    else ++it;
  }
  for (auto it = watches_.begin(); it != watches_.end();) {
    if (it->second.window == h) it = watches_.erase(it);
    else ++it;
  }
  if (focus_ == h) focus_ = Handle{};
  if (active_ == h) active_ = Handle{};
  if (underMouse_ == h) underMouse_ = Handle{};
  if (capture_ == h) {
    capture_ = Handle{};
    backend_->captureChanged(nullptr);
  }
}

// ---------------------------------------------------------------- queue

bool Loop::post(Handle window, unsigned msg, WParam w, LParam l) {
  if (!this->window(window)) return false;
  return postTo(window, msg, w, l);
}

// An empty handle marks a message for the thread: dispatch gives it to threadHandler_, or ends the
// loop if it is WM_QUIT.
bool Loop::postThread(unsigned msg, WParam w, LParam l) { return postTo(Handle{}, msg, w, l); }

bool Loop::postTo(Handle window, unsigned msg, WParam w, LParam l) {
  Message m = makeMessage(window, msg, w, l);
  m.time = now();
  queue_.push_back(m);
  return true;
}

// Must not touch windows_ or queue_, which have no lock. The handle is therefore checked, and the
// time stamped, only when takeCrossThread runs on the loop's thread.
void Loop::postFromOtherThread(Handle window, unsigned msg, WParam w, LParam l) {
  Message m = makeMessage(window, msg, w, l);
  {
    std::lock_guard<std::mutex> lock(crossMutex_);
    crossQueue_.push_back(m);
  }
  std::uint64_t one = 1;
  // A full counter still wakes the loop.
  if (wakeFd_ >= 0 && ::write(wakeFd_, &one, sizeof one) < 0) return;
}

void Loop::takeCrossThread() {
  std::uint64_t count;
  // The read resets the counter and must come before the swap. The other way round, a message
  // added between the two would lose its wake-up and lie there until something else woke the loop.
  if (wakeFd_ >= 0 && ::read(wakeFd_, &count, sizeof count) < 0) count = 0;
  std::deque<Message> taken;
  {
    std::lock_guard<std::mutex> lock(crossMutex_);
    taken.swap(crossQueue_);
  }
  for (Message& m : taken) {
    if (!window(m.window)) continue;
    m.time = now();
    queue_.push_back(m);
  }
}

// Only sets a flag that the loops test between messages. run clears it when it returns; runModal
// leaves it set, so that the loops around it end too.
void Loop::quit(int code) {
  quit_ = true;
  exitCode_ = code;
}

// Sends the message to its window. For a key with a character, say A without Shift, WM_KEYDOWN
// carries 65 and the WM_CHAR behind it 97. A key taken by preTranslate never comes here and so
// makes no character.
void Loop::deliver(Message& m) {
  Window* w = window(m.window);
  if (!w) return;
  if ((m.id == WM_KEYDOWN || m.id == WM_SYSKEYDOWN) && m.character != 0) {
    // The character the key makes follows it at once.
    Message c = m;
    c.id = m.id == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    c.wParam = static_cast<WParam>(m.character);
    c.character = 0;
    // At the front, ahead of a key-up already waiting. The copy keeps the window of the key, so
    // the character goes there even if the key moves the focus.
    queue_.push_front(c);
  }
  w->send(m);
}

// Settles which window a message is for, offers input to preTranslate, then delivers it. Focus and
// capture are looked up now and not when the input was posted, because messages handled in between
// may have changed them.
void Loop::dispatch(Message& m) {
  if (m.toFocus) {
    // Input goes where the focus is when it is read, as typed keys do.
    Window* target = focusWindow();
    // Without a focus window the active one gets the key; with neither, the input is dropped.
    if (!target) target = activeWindow();
    if (!target) return;
    m.window = target->handle();
    m.toFocus = false;
  }
  if (m.fromMouse) {
    m.fromMouse = false;
    Window* target = window(m.window);
    if (!target) return;
    if (Window* c = capture(); c && c != target) {
      // The same place of the screen, in the capture window's coordinates.
      Point at = pointOfParam(m.lParam);
      Rect from = target->screenRect(), to = c->screenRect();
      // With the target at 100,50 on the screen and the capture window at 40,30, the point 5,5
      // becomes 65,25.
      m.lParam = paramOfPoint(Point{at.x + from.left - to.left, at.y + from.top - to.top});
      m.window = c->handle();
    } else if (!c && (m.id == WM_MOUSEMOVE || m.id == WM_LBUTTONDOWN || m.id == WM_RBUTTONDOWN || m.id == WM_MBUTTONDOWN)) {
      // Set before WM_SETCURSOR is sent, as setCursor names the window under the mouse to the
      // backend.
      underMouse_ = target->handle();
      Handle h = target->handle();
      target->send(WM_SETCURSOR, h.value, static_cast<LParam>(HTCLIENT | (m.id << 16)));
      // The cursor handler may have destroyed the window.
      if (!window(h)) return;
    }
    // While the mouse is captured, the capture window counts as the one under it.
    underMouse_ = m.window;
  }
  if (!m.window) {
    if (m.id == WM_QUIT) {
      quit(static_cast<int>(m.wParam));
      return;
    }
    if (threadHandler_) threadHandler_(m);
    return;
  }
  Window* w = window(m.window);
  if (!w) return;
  if (isInput(m.id)) {
    // A stack, because a handler can pump messages and so dispatch further input inside this one.
    // Pop takes the entry off on each way out, exceptions included.
    current_.push_back(&m);
    struct Pop {
      Loop& l;
      ~Pop() { l.current_.pop_back(); }
    } pop{*this};
    // From the target up through its parents; the first that returns true has used up the message.
    for (Window* p = w; p; p = p->parent()) {
      // Kept from before the call: p may be destroyed in preTranslate, and its parent may be read
      // only if the handle still leads to a window.
      Handle ph = p->handle();
      if (p->preTranslate(m)) return;
      if (!window(m.window) || !window(ph)) return;
    }
  }
  deliver(m);
}

// ---------------------------------------------------------------- timers

void Loop::setTimer(Handle h, unsigned id, unsigned ms, bool oneShot,
                    std::function<void(Window&, unsigned, std::uint64_t)> callback) {
  // The same window and id name the same timer, so setting it again replaces the callback and
  // starts the period anew.
  Timer& t = timers_[{h.value, id}];
  t.callback = std::move(callback);
  // A period of 0 would leave a repeating timer due again at once.
  t.period = std::max(ms, 1u);
  t.deadline = now() + t.period;
  t.oneShot = oneShot;
  t.serial = ++timerSerial_;
}

bool Loop::killTimer(Handle h, unsigned id) { return timers_.erase({h.value, id}) > 0; }

std::uint64_t Loop::nextDeadline() const {
  std::uint64_t next = kNever;
  for (const auto& [key, t] : timers_) next = std::min(next, t.deadline);
  return next;
}

// Fires at most one timer due at upTo or before, and tells whether there was one.
bool Loop::fireOneTimer(std::uint64_t upTo) {
  // The earliest due timer; equal deadlines in the order they were set.
  auto best = timers_.end();
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.deadline > upTo) continue;
    if (best == timers_.end() || it->second.deadline < best->second.deadline ||
        (it->second.deadline == best->second.deadline && it->second.serial < best->second.serial))
      best = it;
  }
  if (best == timers_.end()) return false;
  Handle h{best->first.first};
  unsigned id = best->first.second;
  Timer& t = best->second;
  // A copy, since the handler may kill or replace this very timer while the callback runs.
  auto callback = t.callback;
  if (t.oneShot) {
    // Removed before the dispatch, so that the handler can set the same id again.
    timers_.erase(best);
  } else {
    // Counted from the deadline and not from now, to keep the beat: period 100, due at 1000 and
    // fired at 1030, is next due at 1100. Fired at 1250, it has missed 1100 and is next due at
    // 1350.
    t.deadline += t.period;
    // A real clock that fell behind does not fire the missed ticks in a burst.
    if (t.deadline <= now()) t.deadline = now() + t.period;
    // A new serial puts it behind other timers with the same deadline, so each gets its turn.
    t.serial = ++timerSerial_;
  }
  Message m;
  m.window = h;
  m.id = WM_TIMER;
  m.wParam = id;
  m.time = now();
  // A timer with a callback: the window runs it in place of its handlers.
  LParam saved = firingCallback_;
  if (callback) m.lParam = firingCallback_ = reinterpret_cast<LParam>(&callback);
  dispatch(m);
  // The earlier value comes back because this timer may have fired inside the handler of another.
  firingCallback_ = saved;
  return true;
}

// ---------------------------------------------------------------- paint

bool Loop::paintOne() {
  // Sends one WM_PAINT at most, so that messages and timers get their turn between repaints.
  // Entries of windows destroyed or painted since are skipped.
  while (!dirty_.empty()) {
    Handle h = dirty_.front();
    dirty_.pop_front();
    Window* w = window(h);
    if (!w || !w->needsPaint_) continue;
    if (!w->visible()) {
      w->needsPaint_ = false;  // painted again when shown
      continue;
    }
    // Cleared before the send; clearing it afterwards would wipe out a request made during the
    // painting.
    w->needsPaint_ = false;
    w->send(WM_PAINT);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- descriptors

int Loop::watch(int fd, unsigned events, Handle window, unsigned msg) {
  int id = nextWatch_++;
  watches_[id] = Watch{fd, events, window, msg, false};
  return id;
}

void Loop::unwatch(int watchId) { watches_.erase(watchId); }

void Loop::changeWatch(int watchId, unsigned events) {
  auto it = watches_.find(watchId);
  if (it != watches_.end()) it->second.events = events;
}

int Loop::pollDescriptors(int timeoutMs) {
  std::vector<WaitDescriptor> fds;
  // Runs parallel to fds: 0 stands for the wake descriptor, -1 for the clock and other values for
  // watches.
  std::vector<int> ids;
  if (wakeFd_ >= 0) {
    fds.push_back(WaitDescriptor{wakeFd_, WATCH_READ, 0});
    ids.push_back(0);
  }
  if (clockFd_ >= 0) {
    fds.push_back(WaitDescriptor{clockFd_, WATCH_READ, 0});
    ids.push_back(-1);
  }
  for (const auto& [id, w] : watches_) {
    // Events of 0 pause a watch without giving up its id; changeWatch can turn it on again.
    if (w.events == 0) continue;
    fds.push_back(WaitDescriptor{w.fd, w.events & (WATCH_READ | WATCH_WRITE), 0});
    ids.push_back(id);
  }
  if (fds.empty() && timeoutMs <= 0) return 0;
  // The backend sleeps (in its own event loop, if it has one).
  int n = backend_->wait(fds, timeoutMs);
  if (n <= 0) return 0;
  int handled = 0;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].ready == 0) continue;
    if (ids[i] == 0) {
      takeCrossThread();
      ++handled;
      continue;
    }
    if (ids[i] == -1) {
      // Read fails with ECANCELED once the clock was set; the watch is armed again.
      std::uint64_t expirations = 0;
      bool set = ::read(clockFd_, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
      armClockWatch();
      if (set) checkWallClock(true);
      ++handled;
      continue;
    }
    // Looked up by id, and copied below, because each dispatch may remove watches, this one
    // included.
    auto it = watches_.find(ids[i]);
    if (it == watches_.end()) continue;  // removed by an earlier handler
    Watch w = it->second;
    Message m;
    m.window = w.window;
    m.id = w.msg;
    // The message carries the descriptor in wParam and the events that are ready in lParam.
    m.wParam = static_cast<WParam>(w.fd);
    m.lParam = static_cast<LParam>(fds[i].ready);
    m.time = now();
    dispatch(m);
    ++handled;
  }
  return handled;
}

// ---------------------------------------------------------------- loops

int Loop::pumpMessages() {
  checkWallClock(false);
  int handled = 0;
  // Fixed at the start: a timer that falls due during this call waits for the next one, so a short
  // period with a slow handler cannot keep the pump from returning.
  std::uint64_t upTo = now();
  int sincePoll = 0;
  while (!quit_) {
    backend_->pump();
    // Descriptors are looked at whenever the queue runs dry, and now and then
    // while it does not.
    if (queue_.empty() || ++sincePoll >= 32) {
      handled += pollDescriptors(0);
      sincePoll = 0;
    }
    if (!queue_.empty()) {
      // Taken off the queue before the dispatch, as the handler may pump the same queue.
      Message m = queue_.front();
      queue_.pop_front();
      dispatch(m);
      ++handled;
      continue;
    }
    if (fireOneTimer(upTo)) {
      ++handled;
      continue;
    }
    if (paintOne()) {
      ++handled;
      continue;
    }
    break;
  }
  return handled;
}

// Keeps handling messages for ms milliseconds of real time. With a manual clock it pumps once and
// returns, since waiting would not move the time.
void Loop::waitPumping(std::uint32_t ms) {
  std::uint64_t start = now();
  for (;;) {
    pumpMessages();
    if (quit_ || manualClock()) return;
    std::uint64_t elapsed = now() - start;
    if (elapsed >= ms) return;
    std::uint64_t wake = std::min(nextDeadline(), start + ms);
    std::uint64_t t = now();
    // Sleeps until the next timer or the end, but at most 1000 at a time. For 250 from 1000 with a
    // timer at 1100 it sleeps 100, fires the timer, then sleeps 150.
    int timeout = wake > t ? static_cast<int>(std::min<std::uint64_t>(wake - t, 1000)) : 0;
    pollDescriptors(timeout);
  }
}

int Loop::run() {
  while (!quit_) {
    pumpMessages();
    if (quit_) break;
    std::uint64_t next = nextDeadline();
    if (manualClock()) {
      // Manual time does not pass by itself, so without a watch to wake it the wait might never
      // end.
      if (watches_.empty()) throw std::runtime_error("loop has nothing to wait for with a manual clock");
      pollDescriptors(-1);
      continue;
    }
    std::uint64_t t = now();
    int timeout = next == kNever ? 1000 : static_cast<int>(std::min<std::uint64_t>(next > t ? next - t : 0, 1000));
    pollDescriptors(timeout);
  }
  // Cleared so that run can be called again on this loop.
  quit_ = false;
  return exitCode_;
}

// Pumps until done() says yes or the loop is told to quit; the caller must tell the two apart.
// turn runs once per pass, before done is asked.
void Loop::runModal(const std::function<bool()>& done, const std::function<void()>& turn) {
  ++modalDepth_;
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{modalDepth_};
  while (!quit_) {
    if (turn) turn();
    if (done()) return;
    int handled = pumpMessages();
    if (done() || quit_) return;
    if (manualClock()) {
      // With a manual clock nothing more will come by itself, so after a last turn an unanswered
      // question is an error and not an endless loop.
      if (handled == 0 && queue_.empty()) {
        if (turn) turn();
        if (done()) return;
        throw std::runtime_error("modal loop: nothing left to happen and no answer");
      }
      continue;
    }
    std::uint64_t next = nextDeadline();
    std::uint64_t t = now();
    // At most 50, so that turn and done are asked again soon even when no message arrives.
    int timeout = next == kNever ? 50 : static_cast<int>(std::min<std::uint64_t>(next > t ? next - t : 0, 50));
    pollDescriptors(timeout);
  }
}

// Moves a manual clock on by ms, stopping at each deadline so that timers fire at their own time.
// From 0 with a timer of period 30, advance(100) stops at 30, 60 and 90, then at 100.
void Loop::advance(std::uint64_t ms) {
  auto* manual = dynamic_cast<ManualClock*>(clock_.get());
  if (!manual) throw std::logic_error("Loop::advance needs a manual clock");
  std::uint64_t target = manual->now() + ms;
  for (;;) {
    pumpMessages();
    std::uint64_t next = nextDeadline();
    if (next > target || quit_) break;
    manual->set(next);
  }
  manual->set(target);
  pumpMessages();
}

// Puts a question to the backend and blocks in a modal loop until it is answered, with the owner's
// top-level window disabled meanwhile. A popup menu leaves the owner enabled.
int Loop::ask(ModalRequest& request) {
  Window* owner = request.owner ? request.owner->topLevel() : nullptr;
  // An owner that is disabled already, as by an outer question, is not enabled when this one ends.
  bool reenable = owner && owner->enabled() && request.kind != ModalRequest::Kind::PopupMenu;
  Handle ownerHandle = owner ? owner->handle() : Handle{};
  if (reenable) owner->enable(false);
  // The owner is enabled again however the question ends.
  struct Reenable {
    Loop& loop;
    bool on;
    Handle h;
    ~Reenable() {
      // Found again by handle, since the owner may be destroyed while the question is open.
      if (Window* w = on ? loop.window(h) : nullptr) w->enable(true);
    }
  } again{*this, reenable, ownerHandle};
  runModal([&] { return request.done; }, [&] {
    if (!request.done) backend_->modal(request);
  });
  // Reached without an answer only when the loop was told to quit; the caller still gets a result.
  if (!request.done) request.complete(HeadlessBackend::defaultAnswer(request));
  return request.result;
}

// ---------------------------------------------------------------- input

void Loop::postInput(unsigned msg, int vk, unsigned modifiers, char32_t character) {
  Message m;
  m.toFocus = true;
  m.id = msg;
  m.wParam = static_cast<WParam>(vk);
  m.modifiers = modifiers;
  m.character = character;
  m.time = now();
  queue_.push_back(m);
}

// Keys pressed with Alt, and F10 even alone, are system keys with messages of their own.
void Loop::keyDown(int vk, unsigned modifiers, char32_t character) {
  bool sys = (modifiers & ModAlt) || vk == VK_F10;
  postInput(sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, modifiers, character);
}

void Loop::keyUp(int vk, unsigned modifiers) {
  bool sys = (modifiers & ModAlt) || vk == VK_F10;
  postInput(sys ? WM_SYSKEYUP : WM_KEYUP, vk, modifiers, 0);
}

void Loop::pressKey(int vk, unsigned modifiers) {
  char32_t ch = 0;
  if (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB || vk == VK_SPACE) {
    ch = static_cast<char32_t>(vk);
  } else if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with C gives 67 - 65 + 1 = 3, the control character; plain C gives 67 + 32 = 99, the
    // small letter.
    ch = (modifiers & ModCtrl) ? static_cast<char32_t>(vk - 'A' + 1)
                               : static_cast<char32_t>((modifiers & ModShift) ? vk : vk + 32);
  } else if (vk >= '0' && vk <= '9' && !(modifiers & ModCtrl)) {
    ch = static_cast<char32_t>(vk);
  }
  // Without a character, deliver adds no WM_SYSCHAR to the key.
  if (modifiers & ModAlt) ch = 0;
  keyDown(vk, modifiers, ch);
  keyUp(vk, modifiers);
}

void Loop::typeText(const std::string& utf8) {
  for (char32_t c : toUtf32(utf8)) {
    int vk = 0xE7;  // a character without a key of its own
    unsigned mods = 0;
    if (c >= 'a' && c <= 'z') vk = static_cast<int>(c - 32);
    else if (c >= 'A' && c <= 'Z') {
      vk = static_cast<int>(c);
      mods = ModShift;
    } else if (c >= '0' && c <= '9') vk = static_cast<int>(c);
    else if (c == ' ') vk = VK_SPACE;
    else if (c == '\r' || c == '\n') {
      vk = VK_RETURN;
      // A line feed is typed as the Return key, which makes a carriage return.
      c = '\r';
    } else if (c == '\t') vk = VK_TAB;
    keyDown(vk, mods, c);
    keyUp(vk, mods);
  }
}

// Only queues the two messages, like the other input methods here; windows see them at the next
// pump.
void Loop::click(Window& w, Point at, bool right) {
  mouseDown(w, at, right ? Button::Right : Button::Left);
  mouseUp(w, at, right ? Button::Right : Button::Left);
}

namespace {

WParam buttonFlag(Loop::Button b) {
  return b == Loop::Button::Left ? MK_LBUTTON : b == Loop::Button::Right ? MK_RBUTTON : MK_MBUTTON;
}
unsigned buttonMessage(Loop::Button b, unsigned left, unsigned right, unsigned middle) {
  return b == Loop::Button::Left ? left : b == Loop::Button::Right ? right : middle;
}
// Alt has no flag in wParam and travels only in the message's modifiers.
WParam keyFlags(unsigned modifiers) {
  return ((modifiers & ModShift) ? MK_SHIFT : 0) | ((modifiers & ModCtrl) ? MK_CONTROL : 0);
}

}  // namespace

void Loop::postMouse(Window& w, unsigned msg, Point at, WParam keys, unsigned modifiers) {
  if (!w.alive()) return;
  Message m;
  m.window = w.handle();
  m.id = msg;
  m.wParam = keys;
  m.lParam = paramOfPoint(at);
  m.modifiers = modifiers;
  // Makes dispatch apply the capture and the cursor when the message is read.
  m.fromMouse = true;
  m.time = now();
  queue_.push_back(m);
}

void Loop::mouseInput(Window& w, unsigned msg, Point at, WParam keys, unsigned modifiers) {
  // Replaces the remembered buttons with what the caller reports, where mouseDown and mouseUp
  // change one button at a time.
  buttons_ = keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
  postMouse(w, msg, at, keys, modifiers);
}

void Loop::mouseDown(Window& w, Point at, Button b, unsigned modifiers) {
  buttons_ |= buttonFlag(b);
  postMouse(w, buttonMessage(b, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN), at, buttons_ | keyFlags(modifiers), modifiers);
}

void Loop::mouseUp(Window& w, Point at, Button b, unsigned modifiers) {
  // Taken out before the message is made: releasing the left button while the right is held
  // reports only MK_RBUTTON.
  buttons_ &= ~buttonFlag(b);
  postMouse(w, buttonMessage(b, WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP), at, buttons_ | keyFlags(modifiers), modifiers);
}

void Loop::mouseMove(Window& w, Point at, unsigned modifiers) {
  postMouse(w, WM_MOUSEMOVE, at, buttons_ | keyFlags(modifiers), modifiers);
}

// Queues press, release, double click and release; the double-click message stands in place of the
// second press.
void Loop::doubleClick(Window& w, Point at, Button b, unsigned modifiers) {
  mouseDown(w, at, b, modifiers);
  mouseUp(w, at, b, modifiers);
  buttons_ |= buttonFlag(b);
  postMouse(w, buttonMessage(b, WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK), at, buttons_ | keyFlags(modifiers), modifiers);
  mouseUp(w, at, b, modifiers);
}

// Null, or a window no longer alive, releases the capture. Returns the window that had it before.
Window* Loop::setCapture(Window* w) {
  Window* old = capture();
  Handle next = w && w->alive() ? w->handle() : Handle{};
  if (next == capture_) return old;
  // Changed before WM_CAPTURECHANGED goes out, so that the old window's handler sees the new
  // state.
  capture_ = next;
  backend_->captureChanged(capture());
  if (old) old->send(WM_CAPTURECHANGED, 0, next.toParam());
  return old;
}

Cursor Loop::setCursor(Cursor c) {
  Cursor old = cursor_;
  cursor_ = c;
  backend_->setCursor(underMouse(), c);
  return old;
}

// Counts nested calls and tells the backend only when the count leaves or reaches 0. On, on, off,
// off counts 1, 2, 1, 0, and the backend hears the first and the last. An off too many is ignored.
void Loop::setBusy(bool on) {
  int before = busy_;
  busy_ = on ? busy_ + 1 : (busy_ > 0 ? busy_ - 1 : 0);
  if ((before > 0) != (busy_ > 0)) backend_->setBusy(busy_ > 0);
}

// Answers from the modifiers of the input message being handled and not from the keyboard, so
// queued input gives the same answer whenever it is read. Without such a message no key is held.
bool Loop::keyHeld(int vk) const {
  const Message* m = currentMsg();
  if (!m) return false;
  switch (vk) {
    case VK_SHIFT:
      return (m->modifiers & ModShift) != 0;
    case VK_CONTROL:
      return (m->modifiers & ModCtrl) != 0;
    case VK_MENU:
      return (m->modifiers & ModAlt) != 0;
    default:
      return false;
  }
}

// These two act on the calling thread's loop and throw std::logic_error if it has none.
void PumpMessages() { Loop::current().pumpMessages(); }
void WaitPumping(std::uint32_t ms) { Loop::current().waitPumping(ms); }

}  // namespace platform::win
