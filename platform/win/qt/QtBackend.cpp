/*
 * Mirrors the core's windows in Qt widgets and carries the user's input back. Changes in the core
 * mark peers dirty; pump then lets Qt deliver its events, runs the queued user actions and syncs
 * the marked peers. InputFilter sits on the application object and turns Qt events into actions
 * that look their window up by handle when they run. wait sleeps in Qt's event loop until an
 * event, a descriptor or the timeout ends the sleep. Impl holds what they share: the peers by
 * handle, the dirty and fetcher sets, the actions, the notifiers and the tray icons.
 */
#include "platform/win/qt/QtBackend.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/win/DialogUnits.h"
#include "platform/win/Tray.h"
#include "platform/win/qt/Peers.h"

namespace platform::win::qt {

namespace {

// QApplication keeps references to argc and argv for its whole life, so they live in static
// storage rather than in the constructor.
int qtArgc = 1;
char qtName[] = "halvik";
char* qtArgv[] = {qtName, nullptr};

}  // namespace

// Letters and digits have the same codes as their ASCII characters, so Key_A + 2 gives 'C'. Keys
// outside the table give 0, and the caller then goes by the text the key made.
int virtualKey(int k) {
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return VK_F1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
  }
}

// Keys, focus, closing and resizing of the peers' widgets, turned into the
// core's input.
class InputFilter : public QObject {
 public:
  explicit InputFilter(QtBackend::Impl& impl) : impl_(impl) {}
  // Runs for each event of the application, since the filter is installed on qApp. Returning true
  // keeps the event from the widget, false lets Qt go on with it. The actions carry a handle and
  // not a pointer, because the window may be destroyed before they run.
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return key(o, static_cast<QKeyEvent*>(e));
      case QEvent::ShortcutOverride:
        // Keys of the framework's windows are the framework's (accelerators included).
        if (impl_.windowOf(o)) {
          // Accepting the override tells Qt not to match its own shortcuts; the key then arrives
          // as a plain KeyPress.
          e->accept();
          return true;
        }
        return false;
      case QEvent::FocusIn:
        // Only a click counts as the user's wish. syncFocus sets the focus with OtherFocusReason,
        // so what the core asked for does not come back here as input.
        if (static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason)
          if (Window* w = impl_.windowOf(o)) {
            Handle h = w->handle();
            impl_.act([h] {
              if (Window* t = Window::fromHandle(h)) t->setFocus();
            });
          }
        return false;
      case QEvent::Close:
        if (Window* w = topOf(o)) {
          // Qt must not hide the widget by itself: the core gets SC_CLOSE and decides whether the
          // window goes.
          e->ignore();
          Handle h = w->handle();
          impl_.act([h] {
            if (Window* t = Window::fromHandle(h)) t->send(WM_SYSCOMMAND, SC_CLOSE, 0);
          });
          return true;
        }
        return false;
      case QEvent::WindowStateChange:
        if (Window* w = topOf(o)) {
          bool minimized = static_cast<QWidget*>(o)->isMinimized();
          bool maximized = static_cast<QWidget*>(o)->isMaximized();
          Handle h = w->handle();
          // Comparing with the core's state drops the echo of a change the core made itself. A
          // minimized window that comes back maximized takes the first branch and sends
          // SC_RESTORE, not SC_MAXIMIZE.
          if (minimized != w->minimized()) {
            impl_.act([h, minimized] {
              if (Window* t = Window::fromHandle(h)) t->send(WM_SYSCOMMAND, minimized ? SC_MINIMIZE : SC_RESTORE, 0);
            });
          } else if (!minimized && maximized != w->maximized()) {
            impl_.act([h, maximized] {
              if (Window* t = Window::fromHandle(h)) t->send(WM_SYSCOMMAND, maximized ? SC_MAXIMIZE : SC_RESTORE, 0);
            });
          }
        }
        return false;
      case QEvent::WindowActivate:
        if (Window* w = topOf(o)) {
          Handle h = w->handle();
          impl_.act([h] {
            if (Window* t = Window::fromHandle(h)) Loop::current().setActive(t);
          });
        }
        return false;
      case QEvent::Resize:
      case QEvent::Move:
        // Spontaneous events come from the window system, so this takes in the user's dragging and
        // leaves out geometry set by the program.
        if (e->spontaneous())
          if (Window* w = topOf(o)) userGeometry(*w, static_cast<QWidget*>(o));
        return false;
      default:
        return false;
    }
  }

 private:
  // The top-level window whose frame `o` is.
  Window* topOf(QObject* o) {
    auto* widget = qobject_cast<QWidget*>(o);
    if (!widget || !widget->isWindow()) return nullptr;
    Window* w = impl_.windowOf(o);
    if (!w || w->parent()) return nullptr;
    Peer* p = impl_.peer(*w);
    return p && p->frame == widget ? w : nullptr;
  }
  // The core's rectangle leaves the menu bar out, so its height comes off the bottom. A frame at
  // (10,10) of 300 by 222 with a bar 22 high becomes {10,10,310,210}.
  void userGeometry(Window& w, QWidget* frame) {
    Peer* p = impl_.peer(w);
    int bar = p && p->menuBar ? p->menuBar->sizeHint().height() : 0;
    QRect g = frame->geometry();
    Rect r{g.x(), g.y(), g.x() + g.width(), g.y() + g.height() - bar};
    Handle h = w.handle();
    impl_.act([h, r] {
      if (Window* t = Window::fromHandle(h); t && !(t->rect() == r)) t->move(r);
    });
  }
  // Gives the core a virtual key, the modifiers and a character, and returns true so the widget
  // never edits its own text; the new text reaches it through a sync. Shift+Tab arrives as
  // Key_Backtab and leaves as VK_TAB with ModShift.
  bool key(QObject* o, QKeyEvent* k) {
    Window* w = impl_.windowOf(o);
    if (!w) return false;
    int vk = virtualKey(k->key());
    char32_t ch = 0;
    QString text = k->text();
    if (!text.isEmpty()) {
      char32_t c = text.toUcs4().value(0);
      if (c == '\n') c = '\r';
      ch = c;
      if (vk == 0) vk = 0xE7;  // a character without a key of its own
    }
    unsigned mods = 0;
    if (k->modifiers() & Qt::ShiftModifier) mods |= ModShift;
    if (k->modifiers() & Qt::ControlModifier) mods |= ModCtrl;
    if (k->modifiers() & Qt::AltModifier) mods |= ModAlt;
    if (k->key() == Qt::Key_Backtab) mods |= ModShift;
    // Ctrl+letter makes its control character (Ctrl+C copies), whether or not
    // the platform gave the text.
    if ((mods & ModCtrl) && vk >= 'A' && vk <= 'Z') ch = static_cast<char32_t>(vk - 'A' + 1);
    if (mods & ModAlt) ch = 0;
    if (vk == 0) return true;
    bool down = k->type() == QEvent::KeyPress;
    impl_.act([vk, mods, ch, down] {
      if (down) Loop::current().keyDown(vk, mods, ch);
      else Loop::current().keyUp(vk, mods);
    });
    return true;
  }
  QtBackend::Impl& impl_;
};

// ---------------------------------------------------------------- Impl

Peer* QtBackend::Impl::peer(Handle h) const {
  auto it = peers.find(h.value);
  return it == peers.end() ? nullptr : it->second.get();
}

// Climbs from an inner widget, such as a list's viewport, to the one marked with a handle. The
// property is looked at before isWindow, so a frame finds its own window, while an unmarked Qt
// dialog stops the climb and does not pass for its parent's.
Window* QtBackend::Impl::windowOf(QObject* o) const {
  for (auto* w = qobject_cast<QWidget*>(o); w; w = w->parentWidget()) {
    QVariant v = w->property("halvikWindow");
    if (v.isValid()) return Window::fromHandle(Handle{v.toUInt()});
    if (w->isWindow()) return nullptr;
  }
  return nullptr;
}

void QtBackend::Impl::syncDirty() {
  // A sync may ask the core (colours), which may change more windows.
  for (int round = 0; round < 8 && !dirty.empty(); ++round) {
    std::set<std::uint32_t> now;
    // Swapped out first, so marks made during a sync go into a fresh set and not into the one
    // being walked.
    now.swap(dirty);
    // Parents before children: handles grow with creation.
    for (std::uint32_t h : now) {
      Window* w = Window::fromHandle(Handle{h});
      Peer* p = peer(Handle{h});
      if (w && p && p->frame) p->sync(*w);
    }
  }
  // Walks a copy, because a fetch may lead to a window being destroyed, and destroyed erases from
  // fetchers.
  for (std::uint32_t h : std::vector<std::uint32_t>(fetchers.begin(), fetchers.end()))
    if (Window* w = Window::fromHandle(Handle{h}))
      if (Peer* p = peer(Handle{h})) p->fetch(*w);
  if (focusDirty) syncFocus();
}

void QtBackend::Impl::syncFocus() {
  focusDirty = false;
  Window* f = Window::focus();
  Peer* p = f ? peer(*f) : nullptr;
  if (!p || !p->client) return;
  QWidget* target = p->client;
  if (QApplication::focusWidget() == target) return;
  // A Qt widget gets keys only in the active window, so the frame is activated before its widget
  // takes the focus.
  if (Window* top = f->topLevel())
    if (Peer* tp = peer(*top); tp && tp->frame && tp->frame->isVisible()) tp->frame->activateWindow();
  target->setFocus(Qt::OtherFocusReason);
}

void QtBackend::Impl::syncTray() {
  trayDirty = false;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  std::vector<TrayIconState> icons = trayIcons();
  std::set<std::pair<std::uint32_t, unsigned>> keep;
  for (const TrayIconState& s : icons) {
    auto key = std::make_pair(s.owner.value, s.id);
    keep.insert(key);
    QSystemTrayIcon*& icon = tray[key];
    if (!icon) {
      icon = new QSystemTrayIcon;
      QPixmap px(22, 22);
      px.fill(QColor(0, 96, 160));
      icon->setIcon(QIcon(px));
      Handle owner = s.owner;
      unsigned id = s.id;
      QObject::connect(icon, &QSystemTrayIcon::activated, icon, [this, owner, id](QSystemTrayIcon::ActivationReason r) {
        unsigned msg = r == QSystemTrayIcon::DoubleClick ? WM_LBUTTONDBLCLK
                       : r == QSystemTrayIcon::Context   ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
        act([owner, id, msg] { clickTrayIcon(owner, id, msg); });
      });
      icon->show();
    }
    icon->setToolTip(qs(s.tip));
  }
  for (auto it = tray.begin(); it != tray.end();) {
    if (keep.count(it->first)) {
      ++it;
      continue;
    }
    delete it->second;
    it = tray.erase(it);
  }
}

// ---------------------------------------------------------------- backend

QtBackend::QtBackend() : impl_(std::make_unique<Impl>(*this)) {
  if (!QApplication::instance()) {
    impl_->app = new QApplication(qtArgc, qtArgv);
    QApplication::setQuitOnLastWindowClosed(false);
    QFont f = qtFont(Font::point(90, "Arial"));
    QApplication::setFont(f);
  }
  impl_->keyFilter = new InputFilter(*impl_);
  qApp->installEventFilter(impl_->keyFilter);
  impl_->wakeTimer = new QTimer;
  impl_->wakeTimer->setSingleShot(true);
  Impl* impl = impl_.get();
  QObject::connect(impl_->wakeTimer, &QTimer::timeout, impl_->wakeTimer, [impl] { impl->woke = true; });
}

// The order matters: peers go while the filter and the application still exist, widgets left to
// deleteLater are freed by the DeferredDelete round, and the application object goes last because
// no widget may outlive it.
QtBackend::~QtBackend() {
  impl_->modals.clear();
  impl_->peers.clear();
  for (auto& [k, icon] : impl_->tray) delete icon;
  for (auto& [fd, n] : impl_->notifiers) {
    delete n.first;
    delete n.second;
  }
  delete impl_->wakeTimer;
  delete impl_->keyFilter;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete impl_->app;
}

void QtBackend::created(Window& w) {
  // A window whose parent has no peer (made before this backend) gets none.
  if (w.parent() && !impl_->peer(*w.parent())) return;
  auto& p = impl_->peers[w.handle().value];
  p = makePeer(*impl_, w);
  w.backendData = p.get();
  if (p->wantsFetch()) impl_->fetchers.insert(w.handle().value);
  impl_->markDirty(w.handle());
  if (w.parent()) impl_->markDirty(w.parent()->handle());
}

void QtBackend::destroyed(Window& w) {
  auto it = impl_->peers.find(w.handle().value);
  if (it == impl_->peers.end()) return;
  if (it->second->hook) it->second->hook->unhook();
  impl_->peers.erase(it);
  impl_->dirty.erase(w.handle().value);
  impl_->fetchers.erase(w.handle().value);
  w.backendData = nullptr;
  if (!w.parent()) impl_->trayDirty = true;
}

MediaInfo QtBackend::probeMedia(const std::string& path) { return qtProbeMedia(path); }
bool QtBackend::playsMedia(MediaSurface& surface) { return qtPlaysMedia(surface); }
std::unique_ptr<DeviceContext> QtBackend::memoryContext(const Bitmap& bitmap) { return makeMemoryContext(bitmap); }

void QtBackend::changed(Window& w, Change c) {
  impl_->markDirty(w.handle());
  if (c == Change::Focus) impl_->focusDirty = true;
  if (c == Change::ZOrder) {
    // Qt stacks by raising: bottom first, so the top one ends up on top.
    const std::vector<Window*>& order = w.parent() ? w.parent()->children() : std::vector<Window*>{&w};
    for (auto it = order.rbegin(); it != order.rend(); ++it)
      if (Peer* p = impl_->peer(**it); p && p->frame) p->frame->raise();
  }
  // In a right-to-left parent the widgets count from the right edge, so a new width moves the
  // children as well.
  if (c == Change::Geometry || c == Change::Style)
    for (Window* child : w.children()) impl_->markDirty(child->handle());
}

std::unique_ptr<DeviceContext> QtBackend::paintContext(Window& w) {
  Peer* p = impl_->peer(w);
  Surface* s = p ? p->surface() : nullptr;
  if (!s) return std::make_unique<RecordingContext>();
  const Message* m = Window::currentMessage();
  // Full only while this window's own WM_PAINT is handled and no other context holds the surface;
  // a context taken at another time, or a second one within the paint, is not.
  bool fullPaint = m && m->id == WM_PAINT && m->window == w.handle() && s->users == 0;
  return makePainterContext(*s, p->client, fullPaint);
}

std::unique_ptr<DeviceContext> QtBackend::measureContext(Window&) { return makeMeasureContext(); }

Size QtBackend::dialogBaseUnits(Window& w) {
  // The font the peers show the window's text in (see Peer::sync).
  QFont f = QApplication::font();
  if (QWidget* shown = widget(w)) f = shown->font();
  if (const Font* own = w.font()) f = qtFont(*own, own->height ? std::abs(own->height) : 0);
  QFontMetrics fm(f);
  DialogUnits u = DialogUnits::fromLetters(fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")), fm.height());
  return Size{u.baseX(), u.baseY()};
}

// Qt's events fill the queue, the queue feeds the core, and the sync at the end shows the outcome
// in the same pass.
void QtBackend::pump() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  impl_->closeAbandoned();
  Loop& loop = Loop::current();
  // One user action at a time, each once the messages of the one before
  // have been handled, so that input keeps its order.
  while (!impl_->actions.empty() && loop.pending() == 0) {
    // Taken off the queue before it runs, since an action that opens a modal loop pumps again and
    // would otherwise run itself twice.
    auto fn = std::move(impl_->actions.front());
    impl_->actions.pop_front();
    fn();
  }
  impl_->syncDirty();
  if (impl_->trayDirty) impl_->syncTray();
}

int QtBackend::wait(std::vector<WaitDescriptor>& fds, int timeoutMs) {
  // A poll without sleeping comes first. Queued actions also end the call here, because no Qt
  // event would wake the loop for them.
  int ready = Backend::wait(fds, 0);
  if (ready > 0 || timeoutMs == 0 || !impl_->actions.empty()) return ready;
  // Sleep in Qt's event loop: its own events, a descriptor or the timeout wake it.
  std::set<int> seen;
  for (const WaitDescriptor& d : fds) {
    seen.insert(d.fd);
    // Notifiers are kept from call to call, one for reading and one for writing on each
    // descriptor, and switched on just for the sleep.
    auto& n = impl_->notifiers[d.fd];
    Impl* impl = impl_.get();
    if (!n.first) {
      n.first = new QSocketNotifier(d.fd, QSocketNotifier::Read);
      n.second = new QSocketNotifier(d.fd, QSocketNotifier::Write);
      for (QSocketNotifier* s : {n.first, n.second})
        QObject::connect(s, &QSocketNotifier::activated, s, [impl] { impl->woke = true; });
    }
    n.first->setEnabled((d.events & WATCH_READ) != 0);
    n.second->setEnabled((d.events & WATCH_WRITE) != 0);
  }
  for (auto it = impl_->notifiers.begin(); it != impl_->notifiers.end();) {
    if (seen.count(it->first)) {
      ++it;
      continue;
    }
    delete it->second.first;
    delete it->second.second;
    it = impl_->notifiers.erase(it);
  }
  impl_->woke = false;
  if (timeoutMs > 0) impl_->wakeTimer->start(timeoutMs);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  impl_->wakeTimer->stop();
  // Left on, a descriptor with unread data would fire again in each processEvents of pump.
  for (auto& [fd, n] : impl_->notifiers) {
    n.first->setEnabled(false);
    n.second->setEnabled(false);
  }
  // An event may end the sleep with nothing ready, so the poll tells the result and may give 0.
  return Backend::wait(fds, 0);
}

Rect QtBackend::workArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return Backend::workArea();
  QRect g = screen->availableGeometry();
  // QRect's right() is left + width - 1, but Rect's right edge is exclusive: a screen 1920 wide
  // from 0 gives 1920, not 1919.
  return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

int QtBackend::scrollBarExtent() { return qt::scrollBarExtent(); }

void QtBackend::captureChanged(Window* w) {
  if (QWidget* grabbed = QWidget::mouseGrabber()) grabbed->releaseMouse();
  if (!w) return;
  if (QWidget* c = clientWidget(*w); c && c->isVisible()) c->grabMouse();
}

namespace {

// FDiag runs from top left to bottom right, hence NWSE; BDiag is the other diagonal.
Qt::CursorShape cursorShape(Cursor c) {
  switch (c) {
    case Cursor::IBeam: return Qt::IBeamCursor;
    case Cursor::Wait: return Qt::WaitCursor;
    case Cursor::Cross: return Qt::CrossCursor;
    case Cursor::UpArrow: return Qt::UpArrowCursor;
    case Cursor::SizeAll: return Qt::SizeAllCursor;
    case Cursor::SizeNWSE: return Qt::SizeFDiagCursor;
    case Cursor::SizeNESW: return Qt::SizeBDiagCursor;
    case Cursor::SizeWE: return Qt::SizeHorCursor;
    case Cursor::SizeNS: return Qt::SizeVerCursor;
    case Cursor::No: return Qt::ForbiddenCursor;
    case Cursor::Hand: return Qt::PointingHandCursor;
    case Cursor::AppStarting: return Qt::BusyCursor;
    case Cursor::Arrow: break;
  }
  return Qt::ArrowCursor;
}

}  // namespace

void QtBackend::setCursor(Window* under, Cursor c) {
  if (!under) return;
  if (QWidget* wdg = clientWidget(*under); wdg && wdg->cursor().shape() != cursorShape(c)) wdg->setCursor(cursorShape(c));
}

void QtBackend::setBusy(bool on) {
  // Qt stacks override cursors, so each call with true needs one with false.
  if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

void QtBackend::setClipboardText(const std::string& text) {
  Backend::setClipboardText(text);
  QApplication::clipboard()->setText(qs(text));
}

std::string QtBackend::clipboardText() { return us(QApplication::clipboard()->text()); }

void QtBackend::trayChanged() { impl_->trayDirty = true; }

void QtBackend::modal(ModalRequest& request) { impl_->openModal(request); }

QWidget* QtBackend::widget(const Window& w) const {
  Peer* p = impl_->peer(w);
  return p ? p->frame.data() : nullptr;
}

QWidget* QtBackend::clientWidget(const Window& w) const {
  Peer* p = impl_->peer(w);
  return p ? p->client : nullptr;
}

std::vector<std::string> QtBackend::paintedTexts(const Window& w) const {
  Peer* p = impl_->peer(w);
  Surface* s = p ? p->surface() : nullptr;
  return s ? s->texts : std::vector<std::string>{};
}

bool QtBackend::saveScreenshot(const Window& w, const std::string& path) const {
  QWidget* q = widget(w);
  return q && q->grab().save(qs(path), "PNG");
}

}  // namespace platform::win::qt
