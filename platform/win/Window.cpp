/*
 * Runs the life, the state and the messages of a tree of windows. A sent message passes the
 * window's filters, newest first, then windowProc(), which tries a timer callback, the child that
 * sent a notification, the window's own handler entries and at last defaultProc(). State setters
 * store the new value first and then, for a live window, send messages and report the change to
 * the loop. Handlers may destroy the window they run in, so running handlers are counted and the
 * deletion of an auto-delete window waits for the last one.
 */
#include "platform/win/Window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/win/Loop.h"
#include "platform/win/Menu.h"

namespace platform::win {

namespace {

// Counts the handlers of a window running; deletes an auto-delete window
// whose window went away once the last of them returns.
class Running {
 public:
  explicit Running(Window* w, int& depth, bool& pending, bool& inDestructor)
      : w_(w), depth_(depth), pending_(pending), inDestructor_(inDestructor) {
    ++depth_;
  }
  // With two nested handlers the depth goes 2, 1, 0 and only the outer one deletes. The destructor
  // flag prevents a second delete when ~Window() itself calls destroy(). After the delete the
  // referenced members are gone, so nothing may follow it here.
  ~Running() {
    if (--depth_ == 0 && pending_ && !inDestructor_) delete w_;
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  Window* w_;
  int& depth_;
  bool& pending_;
  bool& inDestructor_;
};

bool isKeyMessage(unsigned id) {
  return id == WM_KEYDOWN || id == WM_KEYUP || id == WM_CHAR || id == WM_SYSKEYDOWN ||
         id == WM_SYSKEYUP || id == WM_SYSCHAR;
}

// Lists a window before its own children and those before its next sibling; nextTabStop() uses
// this as the tab order.
void collect(const Window* w, std::vector<Window*>& out) {
  for (Window* c : w->children()) {
    out.push_back(c);
    collect(c, out);
  }
}

}  // namespace

// ---------------------------------------------------------------- filters

MessageFilter::~MessageFilter() { unhook(); }

// A filter sits on one window at a time, so the old hook goes first, even when the new handle
// turns out to be unknown. A null handle just unhooks and counts as success. The newest filter
// goes to the front and sees messages before the older ones.
bool MessageFilter::hook(Handle window) {
  unhook();
  if (!window) return true;
  Window* w = Window::fromHandle(window);
  if (!w) return false;
  w->filters_.insert(w->filters_.begin(), this);
  window_ = window;
  return true;
}

void MessageFilter::unhook() {
  // Looked up by handle, not by a stored pointer, so a window that is already gone is simply not
  // found.
  if (Window* w = Window::fromHandle(window_)) {
    auto& f = w->filters_;
    f.erase(std::remove(f.begin(), f.end(), this), f.end());
  }
  window_ = Handle{};
}

// Hands the message to the next older filter, or to the window's own procedure after the last one.
// A filter that unhooked itself while handling the message has no window left, so the message
// tells the window; the filter is then not in the list and the message goes straight to
// windowProc().
LResult MessageFilter::passOn(Message& m) {
  Window* w = Window::fromHandle(window_);
  if (!w) w = Window::fromHandle(m.window);
  if (!w) return 0;
  auto& f = w->filters_;
  auto it = std::find(f.begin(), f.end(), this);
  if (it != f.end() && it + 1 != f.end()) return (*(it + 1))->filterMessage(m);
  return w->windowProc(m);
}

// ---------------------------------------------------------------- window

Window::Window() = default;

Window::~Window() {
  // Handlers still on the stack would return into a dead object, so this stops the program instead
  // of going on.
  if (depth_ > 0) {
    std::fprintf(stderr, "window \"%s\" deleted inside its own handler; use deleteLater()\n", className_.c_str());
    std::abort();
  }
  inDestructor_ = true;
  // The derived parts are already destroyed here, so their handlers must not run for the messages
  // that destroy() sends next.
  entries_.clear();
  if (alive()) destroy();
  for (MessageFilter* f : std::vector<MessageFilter*>(filters_)) f->unhook();
}

void Window::deleteLater() {
  // Set before destroy(): if a destruction is already under way, the call below returns false, but
  // the outer destroy() still sees the flag and marks the window for deletion.
  autoDelete_ = true;
  if (alive()) {
    destroy();
  } else if (depth_ == 0) {
    delete this;
  } else {
    // The window is gone but one of its handlers still runs; Running deletes the object when that
    // handler returns.
    deletePending_ = true;
  }
}

Window* Window::fromHandle(Handle h) {
  Loop* loop = Loop::currentOrNull();
  return loop ? loop->window(h) : nullptr;
}

bool isWindow(Handle h) { return Window::fromHandle(h) != nullptr; }

bool Window::create(const std::string& className, const std::string& title, std::uint32_t style,
                    const Rect& rect, Window* parent, int id) {
  CreateParams p;
  p.className = className;
  p.title = title;
  p.style = style;
  p.rect = rect;
  p.parent = parent;
  p.id = id;
  return create(p);
}

// Fails for a window that already exists or a parent that does not. The window is registered and
// linked to its parent before the first message, so handlers of WM_NCCREATE and WM_CREATE can
// already find it by handle. When creation is refused, an auto-delete window is deleted on return,
// so the caller must not use it after false.
bool Window::create(const CreateParams& params) {
  if (alive()) return false;
  if (params.parent && !params.parent->alive()) return false;
  Loop& loop = Loop::current();
  className_ = params.className;
  text_ = params.title;
  style_ = params.style;
  exStyle_ = params.exStyle;
  rect_ = params.rect;
  id_ = params.id;
  parent_ = params.parent;
  if (parent_ && parent_->rightToLeft()) exStyle_ |= WS_EX_LAYOUTRTL;
  handle_ = loop.registerWindow(this);
  // Front of the list is the top of the stacking order, so a new child starts at the bottom.
  if (parent_) parent_->children_.push_back(this);
  loop.notifyCreated(*this);
  Running running(this, depth_, deletePending_, inDestructor_);
  // Unhandled, the two messages give 1 and 0 from defaultProc(), which lets creation go on. A zero
  // from WM_NCCREATE stops it before WM_CREATE is sent.
  if (send(WM_NCCREATE) == 0 || send(WM_CREATE) == -1) {
    destroy();
    return false;
  }
  // A handler may have destroyed the window and still returned a value that accepts the creation.
  if (!alive()) return false;
  if (shown()) {
    invalidate();
    if (!parent_) loop.setActive(this);
  }
  return true;
}

// Takes the window down from the outside in: focus, WM_DESTROY, the children, the filters,
// WM_NCDESTROY and last the handle. Handlers of WM_DESTROY therefore still find the children,
// those of WM_NCDESTROY no longer do. A nested call returns false through destroying_. An
// auto-delete window may already be deleted when this returns.
bool Window::destroy() {
  if (!alive() || destroying_) return false;
  destroying_ = true;
  Running running(this, depth_, deletePending_, inDestructor_);
  Loop& loop = Loop::current();
  // The focus leaves while its window still has a handle, since send() does nothing for a window
  // without one.
  if (Window* f = loop.focusWindow(); f && (f == this || f->isDescendantOf(this))) {
    loop.setFocusHandle(Handle{});
    f->send(WM_KILLFOCUS, 0, 0);
  }
  send(WM_DESTROY);
  // Walks a copy because each destroyed child removes itself from children_.
  for (Window* c : std::vector<Window*>(children_)) c->destroy();
  // Every hook goes before the window's own procedure sees the last message.
  for (MessageFilter* f : std::vector<MessageFilter*>(filters_)) f->unhook();
  {
    Message m;
    m.window = handle_;
    m.id = WM_NCDESTROY;
    m.time = loop.now();
    // Bypasses send(), so the message has to be entered by hand for currentMessage() to report it.
    loop.current_.push_back(&m);
    windowProc(m);
    loop.current_.pop_back();
  }
  loop.dropWindow(handle_);
  loop.notifyDestroyed(*this);
  if (parent_) {
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
  }
  loop.unregisterWindow(this);
  handle_ = Handle{};
  needsPaint_ = false;
  destroying_ = false;
  // Only marks the window. The Running above deletes it on return, or that of an outer handler if
  // one is still on the stack.
  if (autoDelete_) deletePending_ = true;
  return true;
}

Window* Window::child(int id) const {
  for (Window* c : children_)
    if (c->id_ == id) return c;
  return nullptr;
}

// Searches depth first: with equal ids, a match below the first child wins over the second child
// itself.
Window* Window::descendant(int id) const {
  for (Window* c : children_) {
    if (c->id_ == id) return c;
    if (Window* d = c->descendant(id)) return d;
  }
  return nullptr;
}

Window* Window::topLevel() {
  Window* w = this;
  while (w->parent_) w = w->parent_;
  return w;
}

bool Window::isDescendantOf(const Window* w) const {
  for (Window* p = parent_; p; p = p->parent_)
    if (p == w) return true;
  return false;
}

void Window::bringToTop() {
  if (!alive()) return;
  auto& s = parent_ ? parent_->children_ : Loop::current().topLevels_;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  s.insert(s.begin(), this);
  changed(Change::ZOrder);
}

// The sibling is searched after this window left the list, since removal shifts the positions. A
// sibling that is not in the list, null included, puts the window at the bottom.
void Window::placeBelow(Window* sibling) {
  if (!alive()) return;
  auto& s = parent_ ? parent_->children_ : Loop::current().topLevels_;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  auto it = std::find(s.begin(), s.end(), sibling);
  s.insert(it == s.end() ? s.end() : it + 1, this);
  changed(Change::ZOrder);
}

void Window::setText(const std::string& text) {
  if (!alive()) {
    text_ = text;
    return;
  }
  // The argument may be a reference to this window's own text, and the message carries only a
  // pointer; the copy keeps the string steady until the send returns.
  std::string copy = text;
  send(WM_SETTEXT, 0, reinterpret_cast<LParam>(&copy));
}

void Window::setStyle(std::uint32_t style) {
  bool wasShown = shown(), wasEnabled = enabled();
  // Measured before the style changes, because the scroll bar styles take part in clientRect();
  // the comparison at the end then sends WM_SIZE if the client area differs.
  Rect client = clientRect();
  style_ = style;
  if (!alive()) return;
  changed(Change::Style);
  if (wasShown != shown()) changed(Change::Visible);
  if (wasEnabled != enabled()) changed(Change::Enabled);
  invalidate();
  clientSizeChanged(client);
}

void Window::setExStyle(std::uint32_t exStyle) {
  exStyle_ = exStyle;
  if (alive()) changed(Change::Style);
}

// WM_MOVE is sent for a new top left corner and WM_SIZE for a new width or height, the latter with
// the client size, not the outer one. Going from (0,0,100,50) to (10,0,110,50) sends just WM_MOVE.
// Before creation only the rectangle is stored.
void Window::move(const Rect& r) {
  bool moved = r.left != rect_.left || r.top != rect_.top;
  bool sized = r.width() != rect_.width() || r.height() != rect_.height();
  rect_ = r;
  if (!alive()) return;
  changed(Change::Geometry);
  if (moved) send(WM_MOVE, 0, paramOfPoint(Point{r.left, r.top}));
  if (sized) {
    Rect c = clientRect();
    send(WM_SIZE, 0, paramOfPoint(Point{c.width(), c.height()}));
  }
  invalidate();
}

// Starts at 0,0 and leaves out the scroll bars shown: a 200 by 100 window with a vertical bar and
// an extent of 16 gives 184 by 100. A window smaller than its bars gets 0, not a negative size.
Rect Window::clientRect() const {
  int width = rect_.width(), height = rect_.height();
  if (scrollBarShown(SB_HORZ) || scrollBarShown(SB_VERT)) {
    Loop* loop = Loop::currentOrNull();
    const int extent = loop ? loop->backend().scrollBarExtent() : Backend::kScrollBarExtent;
    if (scrollBarShown(SB_VERT)) width -= extent;
    if (scrollBarShown(SB_HORZ)) height -= extent;
  }
  return Rect{0, 0, std::max(0, width), std::max(0, height)};
}

// A bar needs its style bit and a range longer than its page; a window that scrolls itself has
// none here.
bool Window::scrollBarShown(int bar) const {
  if (bar != SB_HORZ && bar != SB_VERT) return false;
  if (!hasStyle(bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL) || scrollsItself()) return false;
  return !(bar == SB_HORZ ? hBarFits_ : vBarFits_);
}

// After a bar came or went: the window hears of a new client size.
void Window::clientSizeChanged(const Rect& before) {
  Rect now = clientRect();
  if (!alive() || (now.width() == before.width() && now.height() == before.height())) return;
  send(WM_SIZE, maximized_ ? SIZE_MAXIMIZED : 0, paramOfPoint(Point{now.width(), now.height()}));
  invalidate();
}

// A rectangle is relative to the parent, so the corner of each ancestor is added: a child at
// (10,5) in a top-level window at (100,200) lies at (110,205). Its size stays the same.
Rect Window::screenRect() const {
  Rect r = rect_;
  for (Window* p = parent_; p; p = p->parent_) {
    r.left += p->rect_.left;
    r.right += p->rect_.left;
    r.top += p->rect_.top;
    r.bottom += p->rect_.top;
  }
  return r;
}

void Window::centerOver(Window* other) {
  if (!other) other = Loop::current().activeWindow();
  if (!other || other == this) return;
  Rect o = other->screenRect();
  Rect mine = screenRect();
  // The centres are compared on the screen, but the difference also holds in the parent's
  // coordinates, so it can be added to rect_ directly. Centres at 200 and 50 move the window by
  // 150.
  int dx = (o.left + o.right) / 2 - (mine.left + mine.right) / 2;
  int dy = (o.top + o.bottom) / 2 - (mine.top + mine.bottom) / 2;
  move(Rect{rect_.left + dx, rect_.top + dy, rect_.right + dx, rect_.bottom + dy});
}

bool Window::visible() const {
  for (const Window* w = this; w; w = w->parent_)
    if (!w->shown()) return false;
  return true;
}

bool Window::enabledInTree() const {
  for (const Window* w = this; w; w = w->parent_)
    if (!w->enabled()) return false;
  return true;
}

// The style bit changes before WM_SHOWWINDOW, so handlers already see the new state. Hiding also
// takes the focus away from the window or a descendant, which could otherwise go on receiving keys
// unseen.
void Window::show(bool on) {
  if (on == shown()) return;
  style_ = on ? (style_ | WS_VISIBLE) : (style_ & ~WS_VISIBLE);
  if (!alive()) return;
  send(WM_SHOWWINDOW, on ? 1 : 0, 0);
  changed(Change::Visible);
  if (on) {
    invalidate();
  } else if (Window* f = focus(); f && (f == this || f->isDescendantOf(this))) {
    Loop::current().setFocusHandle(Handle{});
    f->send(WM_KILLFOCUS, 0, 0);
  }
}

void Window::enable(bool on) {
  if (on == enabled()) return;
  style_ = on ? (style_ & ~WS_DISABLED) : (style_ | WS_DISABLED);
  if (!alive()) return;
  send(WM_ENABLE, on ? 1 : 0, 0);
  changed(Change::Enabled);
  invalidate();
  if (!on) {
    if (Window* f = focus(); f && (f == this || f->isDescendantOf(this))) {
      // Cleared before the message, so a WM_KILLFOCUS handler that asks for the focus no longer
      // finds the old one.
      Loop::current().setFocusHandle(Handle{});
      f->send(WM_KILLFOCUS, 0, 0);
    }
  }
}

void Window::setRightToLeft(bool on) {
  setExStyle(on ? (exStyle_ | WS_EX_LAYOUTRTL) : (exStyle_ & ~WS_EX_LAYOUTRTL));
}

void Window::setMinimized(bool on) {
  if (minimized_ == on) return;
  minimized_ = on;
  if (alive()) changed(Change::Geometry);
}

void Window::setMaximized(bool on) {
  // A window is not left minimised when it is maximised; setPlacement() relies on this order.
  if (on && minimized_) setMinimized(false);
  if (maximized_ == on) return;
  Rect target;
  if (on) {
    // Saved for the way back. The maximised area is the parent's client area for a child and the
    // loop's work area for a top-level window.
    normalRect_ = rect_;
    target = parent_ ? parent_->clientRect() : Loop::current().workArea();
  } else {
    target = normalRect_;
  }
  maximized_ = on;
  // The size message tells the kind; move() sends WM_MOVE and a restored WM_SIZE.
  Rect before = rect_;
  rect_ = target;
  if (!alive()) return;
  changed(Change::Geometry);
  if (before.left != target.left || before.top != target.top) send(WM_MOVE, 0, paramOfPoint(Point{target.left, target.top}));
  Rect client = clientRect();
  send(WM_SIZE, on ? SIZE_MAXIMIZED : SIZE_RESTORED, paramOfPoint(Point{client.width(), client.height()}));
  invalidate();
}

// Returns whether the window was shown before the call, not whether the command worked.
bool Window::showWindow(int command) {
  bool was = shown();
  if (command == SW_SHOWDEFAULT) command = Loop::current().startShowCommand();
  switch (command) {
    case SW_HIDE:
      show(false);
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      // Leaves maximized_ as it is, so a later SW_RESTORE returns a maximised window to the
      // maximised state.
      setMinimized(true);
      show(true);
      break;
    case SW_SHOWMAXIMIZED:
      setMaximized(true);
      show(true);
      break;
    case SW_RESTORE:
      // Back from minimised to how it was before, else from maximised to normal.
      if (minimized_) setMinimized(false);
      else setMaximized(false);
      show(true);
      break;
    case SW_SHOWNORMAL:
      setMinimized(false);
      setMaximized(false);
      show(true);
      break;
    default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE
      show(true);
      break;
  }
  return was;
}

Window::Placement Window::placement() const {
  Placement p;
  p.normal = normalRect();
  p.restoreMaximized = minimized_ && maximized_;
  // Minimised is reported before maximised, and both before shown or hidden.
  p.show = minimized_ ? SW_SHOWMINIMIZED : maximized_ ? SW_SHOWMAXIMIZED : shown() ? SW_SHOWNORMAL : SW_HIDE;
  return p;
}

void Window::setPlacement(const Placement& p) {
  bool wasMax = maximized_;
  // A maximised window keeps its present rectangle; the normal one is only stored for the time it
  // is restored. Otherwise move() sets it, and maximising afterwards saves it from there.
  if (wasMax) normalRect_ = p.normal;
  else move(p.normal);
  switch (p.show) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      // Has to come before setMinimized(true), because maximising ends the minimised state.
      setMaximized(p.restoreMaximized);
      setMinimized(true);
      show(true);
      break;
    default:
      showWindow(p.show);
      break;
  }
}

void Window::restoreAndRaise() {
  if (!alive()) return;
  Window* top = topLevel();
  // Keeps maximized_, so a window that was maximised before it was minimised comes back maximised.
  top->setMinimized(false);
  top->show(true);
  top->bringToTop();
  Loop::current().setActive(top);
}

void Window::setFont(const Font& f) {
  font_ = f;
  if (!alive()) return;
  send(WM_SETFONT, 0, 0);
  changed(Change::Style);
  invalidate();
}

// The loop's focus changes first, then the old window hears WM_KILLFOCUS with the new handle, and
// then this one hears WM_SETFOCUS with the old handle. A window that already has the focus gets no
// messages.
bool Window::setFocus() {
  if (!alive()) return false;
  Loop& loop = Loop::current();
  Handle old = loop.focus_;
  if (old == handle_) return true;
  loop.setFocusHandle(handle_);
  if (Window* o = loop.window(old)) o->send(WM_KILLFOCUS, handle_.value, 0);
  // The WM_KILLFOCUS handler may have moved the focus on or destroyed this window; WM_SETFOCUS
  // would then be wrong. The result is true all the same.
  if (loop.focus_ == handle_ && alive()) {
    send(WM_SETFOCUS, old.value, 0);
    changed(Change::Focus);
    loop.setActive(topLevel());
  }
  return true;
}

bool Window::hasFocus() const { return alive() && Loop::current().focus_ == handle_; }

Window* Window::focus() {
  Loop* loop = Loop::currentOrNull();
  return loop ? loop->focusWindow() : nullptr;
}

const Message* Window::currentMessage() {
  Loop* loop = Loop::currentOrNull();
  return loop ? loop->currentMsg() : nullptr;
}

LResult Window::send(unsigned msg, WParam w, LParam l) {
  Message m;
  m.window = handle_;
  m.id = msg;
  m.wParam = w;
  m.lParam = l;
  return send(m);
}

// Runs the handlers at once and returns their result, or 0 for a window that does not exist. A
// time already in the message is kept, so only messages built without one are stamped.
LResult Window::send(Message& m) {
  if (!alive()) return 0;
  Loop& loop = Loop::current();
  m.window = handle_;
  if (m.time == 0) m.time = loop.now();
  Running running(this, depth_, deletePending_, inDestructor_);
  loop.current_.push_back(&m);
  // Declared after Running and so undone before it: the message leaves the loop's stack before the
  // window may be deleted. It refers to the loop, not to the window.
  struct Pop {
    Loop& l;
    ~Pop() { l.current_.pop_back(); }
  } pop{loop};
  return dispatchFiltered(m);
}

LResult Window::dispatchFiltered(Message& m) {
  // Only the first filter is called; the others and windowProc() get the message if it calls
  // passOn().
  if (!filters_.empty()) return filters_.front()->filterMessage(m);
  return windowProc(m);
}

bool Window::post(unsigned msg, WParam w, LParam l) {
  return alive() && Loop::current().post(handle_, msg, w, l);
}

LResult Window::notifyParent(unsigned code) {
  if (!parent_) return 0;
  // The low word holds the id and the high word the code, with the control's handle in lParam;
  // reflectToChild() finds the sender by that handle.
  return parent_->send(WM_COMMAND, makeWParam(static_cast<unsigned>(id_), code), handle_.toParam());
}

LResult Window::notifyParent(NotifyHeader& header, int code) {
  // The sender's fields are filled in here, so a caller sets only the extra data. The header is
  // passed by address and has to live until the send returns.
  header.from = handle_;
  header.idFrom = id_;
  header.code = code;
  if (!parent_) return 0;
  return parent_->send(WM_NOTIFY, static_cast<WParam>(id_), reinterpret_cast<LParam>(&header));
}

LResult Window::windowProc(Message& m) {
  LResult r = 0;
  // lParam is used as a pointer only when the loop knows it as a timer callback; with another
  // value WM_TIMER goes on to the handler entries.
  if (m.id == WM_TIMER && m.lParam != 0 && Loop::current().isTimerCallback(m.lParam)) {
    (*reinterpret_cast<TimerCallback*>(m.lParam))(*this, static_cast<unsigned>(m.wParam), m.time);
    return 0;
  }
  // The child that sent the notification is asked first. If it has a handler for the code, this
  // window's own entries do not see the message.
  if ((m.id == WM_COMMAND || m.id == WM_NOTIFY) && reflectToChild(m, r)) return r;
  if (runMap(m, r)) return r;
  return defaultProc(m);
}

bool Window::reflectToChild(Message& m, LResult& result) {
  Window* c = nullptr;
  Entry::Kind kind;
  if (m.id == WM_COMMAND) {
    // Commands from menus and accelerators carry no control, so there is no child to ask.
    if (m.lParam == 0) return false;
    c = fromHandle(Handle::fromParam(m.lParam));
    kind = Entry::ReflectCommand;
  } else {
    if (m.lParam == 0) return false;
    c = fromHandle(notifyOf(m).from);
    kind = Entry::ReflectNotify;
  }
  if (!c || c == this) return false;
  // The child's handler is called without send(), so the child has to be guarded here against
  // deletion while it runs.
  Running running(c, c->depth_, c->deletePending_, c->inDestructor_);
  return c->runMapKind(kind, m, result);
}

bool Window::runMapKind(Entry::Kind kind, Message& m, LResult& result) {
  int code = m.id == WM_COMMAND ? static_cast<int>(hiWord(m.wParam)) : notifyOf(m).code;
  // Searches from the end, so an entry added later, such as one from a derived constructor,
  // overrides an earlier one for the same code.
  for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i) {
    const Entry& e = entries_[static_cast<std::size_t>(i)];
    if (e.kind != kind || e.code != code) continue;
    // The handler may change entries_ and so invalidate the reference; the copy stays valid while
    // it runs.
    auto fn = e.fn;
    result = fn(m);
    return true;
  }
  return false;
}

// A negative `below` searches all entries from the newest down; otherwise the search starts just
// under that index. The first match ends it, whatever the handler returns.
bool Window::runMap(Message& m, LResult& result, int below) {
  int start = below < 0 ? static_cast<int>(entries_.size()) - 1 : below - 1;
  for (int i = start; i >= 0; --i) {
    const Entry& e = entries_[static_cast<std::size_t>(i)];
    bool match = false;
    switch (e.kind) {
      case Entry::Msg:
        match = e.msg == m.id;
        break;
      case Entry::Command: {
        if (m.id != WM_COMMAND) break;
        unsigned code = hiWord(m.wParam);
        int id = static_cast<int>(loWord(m.wParam));
        // Code 0 is a menu choice or a click, and code 1 without a control is an accelerator, as
        // preTranslate() sends it. Code 1 with a control handle is a notification and is left to
        // the Control entries.
        match = (code == 0 || (code == 1 && m.lParam == 0)) && id >= e.from && id <= e.to;
        break;
      }
      case Entry::Control: {
        if (m.id != WM_COMMAND) break;
        int id = static_cast<int>(loWord(m.wParam));
        match = static_cast<int>(hiWord(m.wParam)) == e.code && id >= e.from && id <= e.to;
        break;
      }
      case Entry::Notify: {
        if (m.id != WM_NOTIFY || m.lParam == 0) break;
        const NotifyHeader& h = notifyOf(m);
        match = h.code == e.code && h.idFrom >= e.from && h.idFrom <= e.to;
        break;
      }
      default:
        break;
    }
    if (!match) continue;
    auto fn = e.fn;
    // chain() continues below mapPos. Restoring it afterwards lets a handler that chained do so
    // again from its own place.
    int saved = m.mapPos;
    m.mapPos = i;
    result = fn(m);
    m.mapPos = saved;
    return true;
  }
  return false;
}

// Called by a handler to pass the message to the entry it overrides: from entry 4 the search goes
// on at 3. With nothing left below, the message goes to defaultProc().
LResult Window::chain(Message& m) {
  LResult r = 0;
  if (m.mapPos > 0 && runMap(m, r, m.mapPos)) return r;
  return defaultProc(m);
}

bool Window::updateCommand(CommandState& state) {
  Message m;
  m.window = handle_;
  // The handler gets the state through lParam and changes it in place. Without a matching entry
  // the state stays as the caller set it and the result is false.
  m.lParam = reinterpret_cast<LParam>(&state);
  for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i) {
    const Entry& e = entries_[static_cast<std::size_t>(i)];
    if (e.kind != Entry::UpdateCommand || state.id < e.from || state.id > e.to) continue;
    auto fn = e.fn;
    fn(m);
    state.handled = true;
    return true;
  }
  return false;
}

LResult Window::defaultProc(Message& m) {
  switch (m.id) {
    case WM_NCCREATE:
      return 1;
    case WM_SETTEXT:
      text_ = *reinterpret_cast<const std::string*>(m.lParam);
      changed(Change::Text);
      invalidate();
      return 1;
    case WM_GETTEXT:
      *reinterpret_cast<std::string*>(m.lParam) = text_;
      return static_cast<LResult>(text_.size());
    case WM_GETTEXTLENGTH:
      return static_cast<LResult>(text_.size());
    case WM_CLOSE:
      destroy();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before the compare, so 0xF013 is treated as 0xF010.
      switch (m.wParam & 0xFFF0) {
        case SC_RESTORE:
          // From minimised back to how it was; from maximised to its normal rectangle.
          if (minimized_) setMinimized(false);
          else setMaximized(false);
          return 0;
        case SC_MAXIMIZE:
          setMaximized(true);
          return 0;
        case SC_MINIMIZE:
          setMinimized(true);
          return 0;
        case SC_CLOSE:
          // Sent as a message and not done directly, so a WM_CLOSE handler can keep the window
          // open.
          send(WM_CLOSE);
          return 0;
        default:
          return 0;
      }
    case WM_SETCURSOR:
      // A parent that sets the cursor decides; else the window under the
      // mouse (wParam) shows its own in its client area.
      if (parent_ && (style_ & WS_CHILD)) {
        // The parent's handler may destroy this window and so clear handle_; the saved value tells
        // afterwards whether it still exists.
        Handle self = handle_;
        if (parent_->send(WM_SETCURSOR, m.wParam, m.lParam)) return 1;
        if (!fromHandle(self)) return 1;
      }
      // A parent asked by its child gets the child's handle in wParam, so this test fails there
      // and the child goes on to set its own cursor.
      if (Handle::fromParam(static_cast<LParam>(m.wParam)) == handle_ && loWord(static_cast<WParam>(m.lParam)) == HTCLIENT) {
        Loop::current().setCursor(defaultCursor_);
        return 1;
      }
      return 0;
    case WM_CHARTOITEM:
    case WM_VKEYTOITEM: {
      Window* c = fromHandle(Handle::fromParam(m.lParam));
      // Stays -1 when the list has no handler for it, which tells a list box to handle the key in
      // its own way.
      LResult result = -1;
      if (c && c != this) {
        Message r = m;
        // The shifted id keeps a message handed back by the parent apart from the same message
        // sent to the control as a parent itself.
        r.id = WM_REFLECT_BASE + m.id;
        r.window = c->handle();
        Running running(c, c->depth_, c->deletePending_, c->inDestructor_);
        c->runMap(r, result);
      }
      return result;
    }
    case WM_CTLCOLOR:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
    case WM_DRAWITEM:
    case WM_MEASUREITEM: {
      // Offered back to the control it concerns.
      Handle ch;
      if (m.id == WM_DRAWITEM) {
        ch = reinterpret_cast<DrawItem*>(m.lParam)->control;
      } else if (m.id == WM_MEASUREITEM) {
        // The structure names its control only by id, so it is looked up among the direct
        // children.
        if (Window* c = child(reinterpret_cast<MeasureItem*>(m.lParam)->controlId)) ch = c->handle();
      } else {
        ch = Handle::fromParam(m.lParam);
      }
      Window* c = fromHandle(ch);
      if (!c || c == this) return 0;
      Message r = m;
      r.id = WM_REFLECT_BASE + m.id;
      r.window = c->handle();
      LResult result = 0;
      Running running(c, c->depth_, c->deletePending_, c->inDestructor_);
      // Only the control's entries are tried, not its defaultProc(), so an unhandled message gives
      // 0.
      c->runMap(r, result);
      return result;
    }
    default:
      return 0;
  }
}

// Turns a key press into the command of the accelerator table. The menu item gives the first
// enabled state and the update handler may then change it. A disabled command sends nothing, but
// the key still counts as used and does not reach the focused control.
bool Window::preTranslate(Message& m) {
  if (!accelerators_ || (m.id != WM_KEYDOWN && m.id != WM_SYSKEYDOWN)) return false;
  int command = accelerators_->find(static_cast<int>(m.wParam), m.modifiers);
  if (command == 0) return false;
  CommandState st;
  st.id = command;
  if (Menu* mu = menu_) {
    if (Menu::Item* item = mu->find(command)) st.enabled = !item->grayed;
  }
  updateCommand(st);
  if (st.enabled) send(WM_COMMAND, makeWParam(static_cast<unsigned>(command), 1), 0);
  return true;
}

// Goes round all descendants once and returns the first other one that is a tab stop, visible and
// enabled, or null if there is none.
Window* Window::nextTabStop(Window* from, bool backwards) {
  std::vector<Window*> all;
  collect(this, all);
  if (all.empty()) return nullptr;
  int n = static_cast<int>(all.size());
  int pos = -1;
  for (int i = 0; i < n; ++i)
    if (all[static_cast<std::size_t>(i)] == from) pos = i;
  for (int k = 1; k <= n; ++k) {
    // The second remainder makes a negative step positive: with 4 windows, going back from 0 gives
    // 3. When `from` is not in the list, the search starts at the first window, or at the last
    // when going backwards.
    int i = backwards ? (pos < 0 ? n - k : ((pos - k) % n + n) % n) : (pos + k) % n;
    Window* w = all[static_cast<std::size_t>(i)];
    if (w != from && w->hasStyle(WS_TABSTOP) && w->visible() && w->enabledInTree()) return w;
  }
  return nullptr;
}

// Handles the keys of a dialog and returns true when the message is dealt with, false when it is
// not a key or is for a window outside this one. Key-up messages of the navigation keys are
// swallowed as well, so a control does not get a release without its press.
bool Window::dialogMessage(Message& m) {
  if (!isKeyMessage(m.id)) return false;
  Window* target = fromHandle(m.window);
  if (!target || (target != this && !target->isDescendantOf(this))) return false;
  Loop& loop = Loop::current();
  // The control tells which keys it wants for itself; those skip the navigation and are delivered
  // at the end.
  unsigned code = static_cast<unsigned>(target->send(WM_GETDLGCODE, m.wParam, reinterpret_cast<LParam>(&m)));
  if (!alive() || !target->alive()) return true;
  if (m.id == WM_KEYDOWN || m.id == WM_KEYUP) {
    bool down = m.id == WM_KEYDOWN;
    int vk = static_cast<int>(m.wParam);
    bool all = (code & DLGC_WANTALLKEYS) != 0;
    // Navigation starts at the focus when it is inside (a Tab posted to the
    // page window moves on from the focused control).
    Window* origin = target;
    if (Window* f = focus(); f && f->isDescendantOf(this)) origin = f;
    if (vk == VK_TAB && !all && !(code & DLGC_WANTTAB)) {
      if (down) {
        if (Window* next = nextTabStop(origin, (m.modifiers & ModShift) != 0)) {
          next->setFocus();
          // A control that can select text gets all of it selected (0 to -1), so typing after Tab
          // replaces it.
          if (next->alive() && (next->send(WM_GETDLGCODE) & DLGC_HASSETSEL))
            next->send(EM_SETSEL, 0, -1);
        }
      }
      return true;
    }
    if ((vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN) && !all &&
        !(code & DLGC_WANTARROWS) && origin != this && origin->parent()) {
      if (down) {
        // Within the group of the control among its siblings.
        const auto& sib = origin->parent()->children();
        auto it = std::find(sib.begin(), sib.end(), origin);
        std::size_t idx = static_cast<std::size_t>(it - sib.begin());
        // The group runs from the nearest sibling with WS_GROUP, going back from the control, up
        // to the one before the next WS_GROUP.
        std::size_t first = idx, last = idx;
        while (first > 0 && !sib[first]->hasStyle(WS_GROUP)) --first;
        while (last + 1 < sib.size() && !sib[last + 1]->hasStyle(WS_GROUP)) ++last;
        std::size_t count = last - first + 1;
        bool back = vk == VK_LEFT || vk == VK_UP;
        for (std::size_t k = 1; k < count; ++k) {
          // Steps round inside the group: with first 2 and count 3, going back from 2 gives 2 + (0
          // + 3 - 1) % 3 = 4.
          std::size_t i = first + (back ? (idx - first + count - k) % count : (idx - first + k) % count);
          Window* w = sib[i];
          if (!w->visible() || !w->enabledInTree()) continue;
          w->setFocus();
          // Radio buttons are clicked as well, so the arrow keys move the choice together with the
          // focus.
          if (w->alive() && (w->send(WM_GETDLGCODE) & DLGC_RADIOBUTTON)) w->send(BM_CLICK);
          break;
        }
      }
      return true;
    }
    if (vk == VK_RETURN && !all) {
      if (down) {
        int id = IDOK;
        Window* control = nullptr;
        // A push button that has the key is pressed itself. Otherwise the window is asked for its
        // default id; an answer without the marker in its high word leaves IDOK.
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
          control = target;
          id = target->id();
        } else {
          LResult def = send(DM_GETDEFID);
          if (hiWord(static_cast<WParam>(def)) == 0x534B) id = static_cast<int>(loWord(static_cast<WParam>(def)));
          control = descendant(id);
        }
        // A disabled default button uses up the key without sending a command.
        if (control && !control->enabledInTree()) return true;
        send(WM_COMMAND, makeWParam(static_cast<unsigned>(id), 0), control ? control->handle().toParam() : 0);
      }
      return true;
    }
    if (vk == VK_ESCAPE && !all) {
      if (down) {
        // The command is sent even without a cancel button, then with lParam 0 like a menu
        // command.
        Window* control = descendant(IDCANCEL);
        send(WM_COMMAND, makeWParam(IDCANCEL, 0), control ? control->handle().toParam() : 0);
      }
      return true;
    }
  }
  // The remaining keys, characters included, are delivered from here, so a caller that gets true
  // must not deliver the message again.
  loop.deliver(m);
  return true;
}

bool Window::setTimer(unsigned id, unsigned ms) {
  if (!alive()) return false;
  Loop::current().setTimer(handle_, id, ms, false);
  return true;
}

// windowProc() runs the callback in place of the window's WM_TIMER handlers.
bool Window::setTimer(unsigned id, unsigned ms, TimerCallback callback) {
  if (!alive()) return false;
  Loop::current().setTimer(handle_, id, ms, false, std::move(callback));
  return true;
}

MinMaxInfo Window::minMaxInfo() {
  MinMaxInfo info;
  info.maxTrackSize = Point{32767, 32767};
  info.maxSize = info.maxTrackSize;
  // The handler changes the limits in place through the pointer; without a handler the wide
  // defaults remain.
  send(WM_GETMINMAXINFO, 0, reinterpret_cast<LParam>(&info));
  return info;
}

bool Window::setOneShotTimer(unsigned id, unsigned ms) {
  if (!alive()) return false;
  Loop::current().setTimer(handle_, id, ms, true);
  return true;
}

bool Window::killTimer(unsigned id) { return alive() && Loop::current().killTimer(handle_, id); }

void Window::invalidate() {
  // The flag keeps a window from entering the dirty list again while a paint is still due.
  if (!alive() || needsPaint_) return;
  needsPaint_ = true;
  Loop::current().dirty_.push_back(handle_);
  changed(Change::Paint);
}

void Window::update() {
  if (!alive() || !needsPaint_ || !visible()) return;
  // Cleared before painting, so an invalidate() from the paint handler asks for another paint. A
  // hidden window returns above and keeps the flag.
  needsPaint_ = false;
  send(WM_PAINT);
}

Window* Window::setCapture() { return Loop::current().setCapture(this); }
void Window::releaseCapture() {
  if (Loop* l = Loop::currentOrNull()) l->setCapture(nullptr);
}
Window* Window::capture() {
  Loop* l = Loop::currentOrNull();
  return l ? l->capture() : nullptr;
}

std::unique_ptr<DeviceContext> Window::beginPaint() { return Loop::current().backend().paintContext(*this); }
std::unique_ptr<DeviceContext> Window::getDC() { return Loop::current().backend().paintContext(*this); }

void Window::setScrollInfo(int bar, const ScrollInfo& info) {
  ScrollInfo& s = bar == SB_HORZ ? hScroll_ : vScroll_;
  s = info;
  // The last position still shows a full page: 0 to 99 with a page of 10 ends at 90, and a
  // position of 95 is pulled back to it. A page of 0 allows the whole range.
  int hi = std::max(s.min, s.max - std::max(s.page - 1, 0));
  s.pos = std::clamp(s.pos, s.min, hi);
  // Taken before the fit flag changes, since a bar that comes or goes alters the client size.
  Rect client = clientRect();
  if (bar == SB_HORZ || bar == SB_VERT) {
    // 64 bits: a range of the whole int span still counts right.
    const long long range = static_cast<long long>(s.max) - s.min + 1;
    (bar == SB_HORZ ? hBarFits_ : vBarFits_) = range <= 0 || range <= s.page;
  }
  if (!alive()) return;
  changed(Change::State);
  clientSizeChanged(client);
}

void Window::setMenu(Menu* menu) {
  menu_ = menu;
  if (alive()) changed(Change::Menu);
}

bool Window::chooseMenuItem(int commandId) {
  if (!alive() || !menu_) return false;
  Menu::Item* item = menu_->find(commandId);
  if (!item) return false;
  // Brings the items up to date before the grayed test, so the choice follows the present state
  // and not that of the last time the menu was shown.
  menu_->updateItems(*this);
  if (item->grayed) return false;
  send(WM_COMMAND, makeWParam(static_cast<unsigned>(commandId), 0), 0);
  return true;
}

void Window::acceptFiles(bool on) {
  setExStyle(on ? (exStyle_ | WS_EX_ACCEPTFILES) : (exStyle_ & ~WS_EX_ACCEPTFILES));
}

bool Window::dropFiles(const std::vector<std::string>& files, Point at) {
  if (!alive() || !(exStyle_ & WS_EX_ACCEPTFILES)) return false;
  // The message carries only addresses of locals, so a handler that needs the names later has to
  // copy them.
  std::vector<std::string> copy = files;
  DroppedFiles d{&copy, at};
  send(WM_DROPFILES, 0, reinterpret_cast<LParam>(&d));
  return true;
}

void Window::changed(Change what) {
  if (Loop* l = Loop::currentOrNull()) l->notifyChanged(*this, what);
}

}  // namespace platform::win
