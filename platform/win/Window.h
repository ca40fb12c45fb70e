#pragma once
// The window: a node of the window tree whose whole state lives here; a
// display backend only mirrors it. Handlers are found through a message map
// that each class fills in its constructor (see MessageMap below).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/DeviceContext.h"
#include "platform/win/Message.h"

namespace platform::win {

class Window;
class Menu;
class DeviceContext;
struct AcceleratorTable;

struct CreateParams {
  std::string className;
  std::string title;
  std::uint32_t style = WS_CHILD | WS_VISIBLE;
  std::uint32_t exStyle = 0;
  Rect rect;
  Window* parent = nullptr;  // none: a top-level window
  int id = 0;                // control id of a child
};

// What changed, told to the display backend.
// Paint: something the window shows changed (a backend that mirrors native
// controls reads their state again).
enum class Change { Text, Geometry, Visible, Enabled, Focus, ZOrder, Style, State, Menu, Paint };

// A hook on another window's messages: several may hook one window, the most
// recent sees each message first and passes on what it does not consume; the
// last passes to the window's own procedure. All hooks of a window are
// removed before the window's own procedure sees WM_NCDESTROY.
class MessageFilter {
 public:
  MessageFilter() = default;
  MessageFilter(const MessageFilter&) = delete;
  MessageFilter& operator=(const MessageFilter&) = delete;
  virtual ~MessageFilter();
  // Hooks `window` (an invalid handle unhooks). Returns false for a handle
  // that is not a window.
  bool hook(Handle window);
  void unhook();
  Handle hooked() const { return window_; }
  virtual LResult filterMessage(Message& m) { return passOn(m); }

 protected:
  // The next hook of the chain, or the window's own procedure.
  LResult passOn(Message& m);

 private:
  Handle window_;
};

class Window {
 public:
  Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  // Destroys the window if it still exists; the handlers of derived classes
  // no longer run by then (derived classes that need them call destroy()
  // in their own destructor).
  virtual ~Window();

  // Creates the window: WM_NCCREATE, WM_CREATE (a handler answering -1
  // fails the creation), then shown when WS_VISIBLE. Needs a Loop on the thread.
  bool create(const CreateParams& params);
  bool create(const std::string& className, const std::string& title, std::uint32_t style,
              const Rect& rect, Window* parent, int id = 0);
  // Destroys this window and its children (WM_DESTROY top-down, WM_NCDESTROY
  // bottom-up). Safe inside the window's own handlers: the object stays until
  // the outermost handler returns.
  bool destroy();
  // Deleted with `delete` once its window is destroyed and no handler of it
  // is running (controls made by makeChild are).
  void setAutoDelete(bool on) { autoDelete_ = on; }
  // Destroys the window and deletes the object once no handler of it runs:
  // what a window that ends itself inside its own handler uses (deleting a
  // window whose handler is running aborts the program).
  void deleteLater();
  bool autoDelete() const { return autoDelete_; }
  // Whether a handler of this window is running now (deleting it would abort).
  bool handling() const { return depth_ > 0; }

  Handle handle() const { return handle_; }
  bool alive() const { return static_cast<bool>(handle_); }
  static Window* fromHandle(Handle h);

  // ---- tree
  Window* parent() const { return parent_; }
  // Children in z-order, top first (also the tab order).
  const std::vector<Window*>& children() const { return children_; }
  Window* child(int id) const;            // direct child by control id
  Window* descendant(int id) const;       // any depth
  Window* topLevel();
  bool isDescendantOf(const Window* w) const;
  // Puts this window on top of its siblings.
  void bringToTop();
  // Puts this window right below `sibling` (nullptr: to the bottom).
  void placeBelow(Window* sibling);

  // ---- state
  int id() const { return id_; }
  void setId(int id) { id_ = id; }
  const std::string& className() const { return className_; }
  const std::string& text() const { return text_; }
  void setText(const std::string& text);  // WM_SETTEXT
  std::uint32_t style() const { return style_; }
  std::uint32_t exStyle() const { return exStyle_; }
  void setStyle(std::uint32_t style);
  void setExStyle(std::uint32_t exStyle);
  bool hasStyle(std::uint32_t bits) const { return (style_ & bits) == bits; }

  // Geometry: rect() relative to the parent's client area; clientRect() at
  // (0, 0), without the window's own scroll bars that are shown.
  Rect rect() const { return rect_; }
  Rect clientRect() const;
  void move(const Rect& r);  // WM_MOVE, WM_SIZE (the client size)
  Rect screenRect() const;
  // Moves the window so that it is centred over `other` (nullptr: over the
  // active top-level window), keeping its size.
  void centerOver(Window* other);

  bool shown() const { return (style_ & WS_VISIBLE) != 0; }  // own flag
  bool visible() const;                                       // own flag and every ancestor's
  void show(bool on);                                         // WM_SHOWWINDOW
  bool enabled() const { return (style_ & WS_DISABLED) == 0; }
  bool enabledInTree() const;
  void enable(bool on);                                        // WM_ENABLE
  bool rightToLeft() const { return (exStyle_ & WS_EX_LAYOUTRTL) != 0; }
  void setRightToLeft(bool on);
  bool minimized() const { return minimized_; }
  void setMinimized(bool on);
  // Maximised: the window fills its parent's client area (a top-level one,
  // the desktop's work area); its normal rectangle is kept for the restore.
  // A maximised window that is minimised comes back maximised.
  bool maximized() const { return maximized_; }
  void setMaximized(bool on);
  // Where the window is when neither minimised nor maximised.
  Rect normalRect() const { return maximized_ ? normalRect_ : rect_; }
  // Applies a show command (SW_*): SW_SHOWDEFAULT uses the loop's start
  // show command. Returns whether the window was shown before.
  bool showWindow(int command);
  // What a program saves and restores: the show command (SW_SHOWNORMAL,
  // SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED, SW_HIDE) and the normal rectangle.
  struct Placement {
    int show = SW_SHOWNORMAL;
    Rect normal;
    bool restoreMaximized = false;  // minimised from maximised
    bool operator==(const Placement&) const = default;
  };
  Placement placement() const;
  // Moves the normal rectangle and applies the show command (a minimised
  // placement shows minimised, to come back maximised with restoreMaximized).
  void setPlacement(const Placement& p);
  // Restore from minimized, show and raise to the top of the desktop.
  void restoreAndRaise();

  // The font the window draws its text with (WM_SETFONT); nullptr: the default.
  void setFont(const Font& f);
  const Font* font() const { return font_ ? &*font_ : nullptr; }

  // ---- focus
  bool setFocus();  // WM_KILLFOCUS to the old, WM_SETFOCUS to the new
  bool hasFocus() const;
  static Window* focus();

  // ---- messages
  LResult send(unsigned msg, WParam w = 0, LParam l = 0);
  LResult send(Message& m);
  bool post(unsigned msg, WParam w = 0, LParam l = 0);
  // WM_COMMAND(id, code, this) to the parent: how controls notify.
  LResult notifyParent(unsigned code);
  // WM_NOTIFY to the parent with a header (filled here with from/id/code).
  LResult notifyParent(NotifyHeader& header, int code);

  // Offered every input message aimed at this window or a descendant before it
  // is dispatched, innermost window first; true consumes the message. The
  // default translates the window's accelerators.
  virtual bool preTranslate(Message& m);
  // Dialog keyboard handling in any window: Tab and Shift+Tab move through
  // the tab stops, arrows through a group, Enter gives the default command
  // (DM_GETDEFID or IDOK), Esc IDCANCEL; other keys go to their control.
  // True when the message was handled here.
  bool dialogMessage(Message& m);
  // The tracking limits a user's resizing keeps to (WM_GETMINMAXINFO).
  MinMaxInfo minMaxInfo();
  // Next or previous tab stop among the descendants, wrapping.
  Window* nextTabStop(Window* from, bool backwards);

  // ---- mouse
  // Takes the mouse capture (see Loop::setCapture); returns the window that had it.
  Window* setCapture();
  static void releaseCapture();
  static Window* capture();
  bool hasCapture() const { return capture() == this; }
  // The cursor the window's WM_SETCURSOR shows when neither it nor a parent
  // sets one (the window class's cursor).
  void setDefaultCursor(Cursor c) { defaultCursor_ = c; }
  Cursor defaultCursor() const { return defaultCursor_; }

  // ---- timers (WM_TIMER with wParam = id)
  bool setTimer(unsigned id, unsigned ms);         // periodic
  // A timer that calls `callback` (window, id, time) in place of the window's
  // WM_TIMER handlers (its WM_TIMER carries the callback in lParam).
  using TimerCallback = std::function<void(Window&, unsigned, std::uint64_t)>;
  bool setTimer(unsigned id, unsigned ms, TimerCallback callback);
  bool setOneShotTimer(unsigned id, unsigned ms);  // fires once
  bool killTimer(unsigned id);

  // ---- painting
  void invalidate();  // a WM_PAINT follows when the queue is empty
  bool needsPaint() const { return needsPaint_; }
  void update();      // paints now when invalid
  // The device context of a WM_PAINT handler (from the display backend).
  std::unique_ptr<DeviceContext> beginPaint();
  std::unique_ptr<DeviceContext> getDC();

  // ---- window scroll bars (WS_HSCROLL, WS_VSCROLL)
  // A bar of the style is shown along the right (vertical) or bottom
  // (horizontal) edge until setScrollInfo gives it a range that fits its
  // page (max - min + 1 <= page, or max < min), and shown again when a range
  // does not fit. The client area shrinks by the bars shown; a change of the
  // client size that way sends WM_SIZE. Controls scroll themselves: their
  // bars take nothing from the client area.
  struct ScrollInfo {
    int min = 0, max = 0, page = 0, pos = 0, trackPos = 0;
  };
  void setScrollInfo(int bar, const ScrollInfo& info);
  ScrollInfo scrollInfo(int bar) const { return bar == SB_HORZ ? hScroll_ : vScroll_; }
  bool scrollBarShown(int bar) const;

  // ---- menus and accelerators
  void setMenu(Menu* menu);  // not owned
  Menu* menu() const { return menu_; }
  void setAccelerators(const AcceleratorTable* table) { accelerators_ = table; }
  // Runs the enabling pass of the menu and, when the item is enabled, sends
  // its WM_COMMAND (as a menu choice does). False when missing or grayed.
  bool chooseMenuItem(int commandId);

  // ---- dropped files: WM_DROPFILES when WS_EX_ACCEPTFILES is set
  void acceptFiles(bool on);
  bool dropFiles(const std::vector<std::string>& files, Point at = {});

  // A child made and owned by this window's tree: deleted when its window is.
  template <class T, class... Args>
  T* makeChild(Args&&... args) {
    T* w = new T(std::forward<Args>(args)...);
    w->setAutoDelete(true);
    return w;
  }

  // The message being handled, as the framework's current-message record.
  static const Message* currentMessage();

  // For the display backend: a place to keep its mirror object.
  void* backendData = nullptr;

 protected:
  // Filters, then this; the default runs the message map and falls back to
  // defaultProc. Controls put their built-in behaviour in defaultProc.
  virtual LResult windowProc(Message& m);
  virtual LResult defaultProc(Message& m);
  // True for a window whose scroll bars are its own business (a control).
  virtual bool scrollsItself() const { return false; }
  // From inside a message map handler: the next entry for the same message
  // further down the chain (the base class's handler), else defaultProc.
  LResult chain(Message& m);
  // Tells the display backend.
  void changed(Change what);

  struct Entry {
    enum Kind { Msg, Command, Control, Notify, ReflectCommand, ReflectNotify, UpdateCommand } kind;
    unsigned msg = 0;
    int from = 0, to = 0;
    int code = 0;
    std::function<LResult(Message&)> fn;
  };
  void addEntry(Entry e) { entries_.push_back(std::move(e)); }
  bool runMap(Message& m, LResult& result, int below = -1);
  bool runMapKind(Entry::Kind kind, Message& m, LResult& result);
  template <class T>
  friend class MessageMap;
  friend class MessageFilter;
  friend class Loop;

 public:
  // Command enabling (menus): the handlers for a command's update pass.
  struct CommandState {
    int id = 0;
    bool enabled = true;
    bool checked = false;
    bool handled = false;
  };
  bool updateCommand(CommandState& state);

 private:
  LResult dispatchFiltered(Message& m);
  void destroyTree();
  void finalRelease();
  bool reflectToChild(Message& m, LResult& result);

  Handle handle_;
  Window* parent_ = nullptr;
  std::vector<Window*> children_;
  std::vector<MessageFilter*> filters_;  // most recent first
  std::vector<Entry> entries_;
  std::string className_;
  std::string text_;
  std::uint32_t style_ = 0;
  std::uint32_t exStyle_ = 0;
  Rect rect_;
  int id_ = 0;
  bool autoDelete_ = false;
  bool destroying_ = false;
  bool deletePending_ = false;
  bool inDestructor_ = false;
  bool needsPaint_ = false;
  bool minimized_ = false;
  bool maximized_ = false;
  Rect normalRect_;
  Cursor defaultCursor_ = Cursor::Arrow;
  int depth_ = 0;  // handlers of this window now running
  void clientSizeChanged(const Rect& before);
  ScrollInfo hScroll_, vScroll_;
  bool hBarFits_ = false, vBarFits_ = false;  // the last range set fits its page
  Menu* menu_ = nullptr;
  std::optional<Font> font_;
  const AcceleratorTable* accelerators_ = nullptr;
};

// Builds the message map of a window class from member functions, in the
// class's constructor:
//   MessageMap<MyView>(this).on(WM_PAINT, &MyView::onPaint).command(221, &MyView::onOk);
// Entries added by a derived class are searched before those of its base, so
// a derived class overrides per message and can reach the base's handler with
// chain(m).
template <class T>
class MessageMap {
 public:
  explicit MessageMap(T* self) : self_(self) {}
  using Handler = LResult (T::*)(Message&);
  using Plain = void (T::*)();
  using WithId = void (T::*)(int id);
  using NotifyFn = LResult (T::*)(NotifyHeader&);
  using UpdateFn = void (T::*)(Window::CommandState&);

  MessageMap& on(unsigned msg, Handler fn) { return add(Window::Entry::Msg, msg, 0, 0, 0, bind(fn)); }
  MessageMap& on(unsigned msg, Plain fn) { return add(Window::Entry::Msg, msg, 0, 0, 0, bind(fn)); }
  // WM_COMMAND from a menu, an accelerator or a button click (code 0 or 1).
  MessageMap& command(int id, Plain fn) { return add(Window::Entry::Command, WM_COMMAND, id, id, 0, bind(fn)); }
  MessageMap& command(int id, Handler fn) { return add(Window::Entry::Command, WM_COMMAND, id, id, 0, bind(fn)); }
  MessageMap& commandRange(int from, int to, WithId fn) {
    return add(Window::Entry::Command, WM_COMMAND, from, to, 0, bindId(fn));
  }
  // WM_COMMAND with a control notification code (EN_CHANGE, CBN_SELCHANGE, ...).
  MessageMap& control(unsigned code, int id, Plain fn) {
    return add(Window::Entry::Control, WM_COMMAND, id, id, static_cast<int>(code), bind(fn));
  }
  MessageMap& controlRange(unsigned code, int from, int to, WithId fn) {
    return add(Window::Entry::Control, WM_COMMAND, from, to, static_cast<int>(code), bindId(fn));
  }
  MessageMap& notify(int code, int id, NotifyFn fn) { return notifyRange(code, id, id, fn); }
  MessageMap& notifyRange(int code, int from, int to, NotifyFn fn) {
    T* s = self_;
    return add(Window::Entry::Notify, WM_NOTIFY, from, to, code,
               [s, fn](Message& m) { return (s->*fn)(notifyOf(m)); });
  }
  // A control's own handling of the notifications it sends to its parent;
  // runs before the parent's handlers.
  MessageMap& reflectNotify(int code, NotifyFn fn) {
    T* s = self_;
    return add(Window::Entry::ReflectNotify, WM_NOTIFY, 0, 0, code,
               [s, fn](Message& m) { return (s->*fn)(notifyOf(m)); });
  }
  MessageMap& reflectCommand(unsigned code, Plain fn) {
    return add(Window::Entry::ReflectCommand, WM_COMMAND, 0, 0, static_cast<int>(code), bind(fn));
  }
  // The enabling pass of a command (menus): fn sets enabled/checked.
  MessageMap& updateCommand(int id, UpdateFn fn) {
    T* s = self_;
    return add(Window::Entry::UpdateCommand, 0, id, id, 0, [s, fn](Message& m) {
      (s->*fn)(*reinterpret_cast<Window::CommandState*>(m.lParam));
      return LResult{1};
    });
  }

 private:
  std::function<LResult(Message&)> bind(Handler fn) {
    T* s = self_;
    return [s, fn](Message& m) { return (s->*fn)(m); };
  }
  std::function<LResult(Message&)> bind(Plain fn) {
    T* s = self_;
    return [s, fn](Message&) { (s->*fn)(); return LResult{0}; };
  }
  std::function<LResult(Message&)> bindId(WithId fn) {
    T* s = self_;
    return [s, fn](Message& m) { (s->*fn)(static_cast<int>(loWord(m.wParam))); return LResult{0}; };
  }
  MessageMap& add(Window::Entry::Kind kind, unsigned msg, int from, int to, int code,
                  std::function<LResult(Message&)> fn) {
    static_cast<Window*>(self_)->addEntry(Window::Entry{kind, msg, from, to, code, std::move(fn)});
    return *this;
  }
  T* self_;
};

bool isWindow(Handle h);

}  // namespace platform::win
