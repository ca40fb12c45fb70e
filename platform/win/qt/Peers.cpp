/*
 * Shows the core's windows as Qt widgets. makePeer chooses a peer for a window; its build creates
 * the widget once and its sync copies the core's state onto it. What the user does goes back
 * through impl.act as plain values plus a handle, and the window is looked up again when that work
 * runs, because it may be gone by then. The syncing flag marks changes made by sync, so that
 * signals they cause are not taken for user input. Top-level, owner-drawn and unknown windows
 * paint into a Surface, while the others are native widgets whose WM_PAINT merely marks them
 * dirty. A parent's peer has to be there before its children are built, since its client widget
 * becomes their parent.
 */
#include "platform/win/qt/Peers.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/DialogUnits.h"
#include "platform/win/Grid.h"
#include "platform/win/HtmlView.h"
#include "platform/win/ListView.h"
#include "platform/win/MediaSurface.h"
#include "platform/win/Menu.h"
#include "platform/win/RichEdit.h"

namespace platform::win::qt {

namespace {
// The key under which a widget carries its core window's handle. mark and the peers that tag a
// viewport must use the same one.
constexpr char kHandleProperty[] = "halvikWindow";
}  // namespace

void mark(QWidget* w, Handle h) { w->setProperty(kHandleProperty, QVariant::fromValue<uint>(h.value)); }

namespace {

unsigned modifiersOf(Qt::KeyboardModifiers m) {
  return ((m & Qt::ShiftModifier) ? ModShift : 0u) | ((m & Qt::ControlModifier) ? ModCtrl : 0u) |
         ((m & Qt::AltModifier) ? ModAlt : 0u);
}


// Reads the colours a WM_CTLCOLOR* handler sets on the context.
class ColorProbe : public RecordingContext {
 public:
  Color setTextColor(Color c) override {
    text = c;
    textSet = true;
    return RecordingContext::setTextColor(c);
  }
  Color setBkColor(Color c) override {
    bk = c;
    bkSet = true;
    return RecordingContext::setBkColor(c);
  }
  // The flags stand beside the values because 0 is black, a colour a handler may well set.
  Color text = 0, bk = 0;
  bool textSet = false, bkSet = false;
};

// Swallows the core's WM_PAINT of a control drawn by a native widget: the
// paint request becomes a sync of the widget.
class PaintHook : public MessageFilter {
 public:
  PaintHook(QtBackend::Impl& impl, Handle h) : impl_(impl), h_(h) {}
  LResult filterMessage(Message& m) override {
    if (m.id == WM_PAINT) {
      // Returning without passOn keeps the message from the core's own drawing code; other
      // messages go on unchanged.
      impl_.markDirty(h_);
      return 0;
    }
    return passOn(m);
  }

 private:
  QtBackend::Impl& impl_;
  Handle h_;
};

}  // namespace

// ---------------------------------------------------------------- base

Peer::~Peer() {
  // Deleting the frame takes its child widgets with it, so the client and the menu bar inside it
  // need no delete of their own.
  if (frame) delete frame.data();
}

// Applies the core's rectangle to the frame. For a top-level window the core's height leaves out
// the menu bar, which Qt has to fit inside the frame, so the bar is added; a child is placed as it
// stands, mirrored if its parent runs right to left.
void Peer::geometryFromCore(Window& w) {
  Rect r = w.rect();
  if (!w.parent()) {
    // A maximised frame is sized by the window system.
    if (w.maximized() || frame->isMaximized()) return;
    int bar = menuBar ? menuBar->sizeHint().height() : 0;
    // A window 400 by 300 with a bar 22 high gets a frame 400 by 322. The lower limit of 1 keeps
    // an empty rectangle from giving a frame without size.
    QSize size(std::max(1, r.width()), std::max(1, r.height() + bar));
    // Without a sizing border the user keeps the size; with one, the
    // tracking limits the window answers.
    if (!w.hasStyle(WS_THICKFRAME)) {
      frame->setFixedSize(size);
    } else {
      MinMaxInfo mm = w.minMaxInfo();
      frame->setMinimumSize(std::max(0, mm.minTrackSize.x), std::max(0, mm.minTrackSize.y));
      // A maximum is set if both of its sides are above 0; otherwise the frame keeps the one it
      // has.
      if (mm.maxTrackSize.x > 0 && mm.maxTrackSize.y > 0) frame->setMaximumSize(mm.maxTrackSize.x, mm.maxTrackSize.y);
    }
    // Qt sizes a window never given a size itself when it is shown.
    if (frame->geometry() != QRect(QPoint(r.left, r.top), size) || !frame->testAttribute(Qt::WA_Resized))
      frame->setGeometry(QRect(QPoint(r.left, r.top), size));
    return;
  }
  int x = r.left;
  // A right-to-left parent counts x from its right edge.
  if (w.parent()->rightToLeft()) x = w.parent()->rect().width() - r.right;
  QRect want(x, r.top, std::max(0, r.width()), std::max(0, r.height()));
  // Setting the geometry again without need would cause resize work at each sync, hence the
  // comparison.
  if (frame->geometry() != want) frame->setGeometry(want);
}

// The part of sync common to the peers. It clears syncing at its end, so a derived sync that goes
// on to change its widget must set the flag again after calling this. Values are compared before
// being set, which spares repaints and change events when nothing differs.
void Peer::sync(Window& w) {
  syncing = true;
  geometryFromCore(w);
  frame->setEnabled(w.enabled());
  Qt::LayoutDirection dir = w.rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
  if (frame->layoutDirection() != dir) frame->setLayoutDirection(dir);
  if (const Font* f = w.font()) {
    // A height of 0 passes 0 on, and qtFont then goes by the point size.
    QFont q = qtFont(*f, f->height ? std::abs(f->height) : 0);
    if (frame->font() != q) frame->setFont(q);
  }
  if (!w.parent()) {
    if (frame->windowTitle() != qs(w.text())) frame->setWindowTitle(qs(w.text()));
    // The shown test matters because showMinimized, showMaximized and showNormal also make a
    // window visible; a hidden one must not appear through a change of state.
    if (w.minimized() != frame->isMinimized() && w.shown()) {
      if (w.minimized()) frame->showMinimized();
      else if (w.maximized()) frame->showMaximized();
      else frame->showNormal();
    } else if (w.shown() && !w.minimized() && w.maximized() != frame->isMaximized()) {
      if (w.maximized()) frame->showMaximized();
      else frame->showNormal();
    }
  }
  // A child of a hidden parent is not visible even when it is itself switched on, so isVisibleTo
  // asks for the child's own state. For a top-level window isVisible is compared as well.
  if (frame->isVisibleTo(frame->parentWidget()) != w.shown() || (!w.parent() && frame->isVisible() != w.shown()))
    frame->setVisible(w.shown());
  syncing = false;
}

// Asks the parent window for the control's colours as Windows does: the message carries a context,
// here a probe that notes the colours set on it, and the answer is a brush for the background.
// Both are then put into the widget's palette.
void Peer::applyControlColors(Window& w, unsigned msg, QWidget* target) {
  if (!w.parent()) return;
  ColorProbe probe;
  auto* brush = reinterpret_cast<const Brush*>(w.parent()->send(msg, reinterpret_cast<WParam>(&probe), w.handle().toParam()));
  // The parent's handler runs program code that may destroy the control, so the widget is left
  // alone once the handle no longer resolves.
  if (!Window::fromHandle(handle)) return;
  // Starts from the palette of the surrounding widget, so roles the handler did not touch match
  // their neighbourhood.
  QPalette pal = target->parentWidget() ? target->parentWidget()->palette() : QPalette();
  bool custom = false;
  if (brush && !brush->null) {
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) pal.setColor(role, qtColor(brush->color));
    custom = true;
  }
  if (probe.textSet) {
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) pal.setColor(role, qtColor(probe.text));
    custom = true;
  }
  // A control without special colours is normally skipped. One that still fills its background
  // from an earlier brush goes through once more and gets the default palette back.
  if (custom || target->autoFillBackground()) {
    target->setAutoFillBackground(brush && !brush->null);
    target->setPalette(custom ? pal : QPalette());
  }
}

// ---------------------------------------------------------------- painted windows

namespace {

// Shows the surface image of a painted window and turns Qt's mouse events into Windows messages
// for the core. It draws nothing of the window's content itself; that happens in the image,
// through the contexts made on surface.
class SurfaceWidget : public QWidget {
 public:
  SurfaceWidget(QWidget* parent, QtBackend::Impl& impl, Handle h) : QWidget(parent), impl_(impl), h_(h) {
    // Qt does not erase the background of such a widget, so paintEvent must cover its whole area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    // Moves without a button too: they ask the window for its cursor.
    setMouseTracking(true);
    mark(this, h);
  }
  Surface surface;

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    if (surface.image.isNull()) p.fillRect(e->rect(), palette().window());
    else p.drawImage(0, 0, surface.image);
    // The widget can be larger than the image until the core has painted at the new size. The
    // strip outside the image is filled with the window colour; a null image counts as size 0, so
    // the whole widget is filled.
    if (surface.image.width() < width() || surface.image.height() < height()) {
      QRegion rest = QRegion(rect()) - QRegion(surface.image.rect());
      for (const QRect& r : rest) p.fillRect(r, palette().window());
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    // A button other than right or middle counts as the left one.
    mouse(e, e->button() == Qt::RightButton ? WM_RBUTTONDOWN : e->button() == Qt::MiddleButton ? WM_MBUTTONDOWN : WM_LBUTTONDOWN);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    mouse(e, e->button() == Qt::RightButton ? WM_RBUTTONUP : e->button() == Qt::MiddleButton ? WM_MBUTTONUP : WM_LBUTTONUP);
  }
  // The second press of a right double click is sent as another WM_RBUTTONDOWN, so quick right
  // clicks are not lost.
  void mouseDoubleClickEvent(QMouseEvent* e) override { mouse(e, e->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDBLCLK); }
  void mouseMoveEvent(QMouseEvent* e) override { mouse(e, WM_MOUSEMOVE); }

 private:
  // Builds the message's key state and hands the event over to the core's turn. Just values are
  // captured: the widget may be deleted before the lambda runs, so the handle is resolved afresh
  // in there.
  void mouse(QMouseEvent* e, unsigned msg) {
    QPoint at = e->position().toPoint();
    WParam keys = ((e->buttons() & Qt::LeftButton) ? MK_LBUTTON : 0) | ((e->buttons() & Qt::RightButton) ? MK_RBUTTON : 0) |
                  ((e->buttons() & Qt::MiddleButton) ? MK_MBUTTON : 0) |
                  ((e->modifiers() & Qt::ShiftModifier) ? MK_SHIFT : 0) | ((e->modifiers() & Qt::ControlModifier) ? MK_CONTROL : 0);
    unsigned mods = modifiersOf(e->modifiers());
    Handle h = h_;
    QtBackend::Impl* impl = &impl_;
    impl_.act([h, msg, keys, at, mods, impl] {
      Window* w = Window::fromHandle(h);
      if (!w) return;
      // Owner-drawn controls keep the meaning of a click on their rows.
      if (auto* lv = dynamic_cast<ListView*>(w)) {
        // The header strip at the top of an owner-drawn list is taken as 20 pixels, or none if the
        // style hides it. A column is clicked on release of the button, a row on the press.
        int header = lv->hasStyle(LVS_NOCOLUMNHEADER) ? 0 : 20;
        int row = lv->hitTest(Point{at.x(), at.y()}).item;
        if (at.y() >= 0 && at.y() < header && msg == WM_LBUTTONUP) {
          int x = 0;
          // x is the left edge of column c. With widths 50 and 80, a click at 60 fails for column
          // 0 (0 to 49) and falls in column 1 (50 to 129).
          for (int c = 0; c < lv->columnCount(); x += lv->column(c).width, ++c)
            if (at.x() >= x && at.x() < x + lv->column(c).width) lv->clickColumn(c);
        } else if (row >= 0 && row < lv->itemCount()) {
          if (msg == WM_LBUTTONDOWN) lv->clickItem(row, mods);
          if (msg == WM_LBUTTONDBLCLK) lv->doubleClickItem(row);
          if (msg == WM_RBUTTONUP) lv->rightClickItem(row, Point{at.x(), at.y()});
        }
        impl->markDirty(h);
        return;
      }
      if (auto* lb = dynamic_cast<ListBox*>(w)) {
        // With top row 3, rows 16 high and a click at y 40, the row is 3 + 40 / 16 = 5. The lower
        // limit of 1 avoids a division by zero.
        int row = lb->topIndex() + at.y() / std::max(1, lb->itemHeight());
        if (row < lb->count()) {
          if (msg == WM_LBUTTONDOWN) lb->clickItem(row, mods);
          if (msg == WM_LBUTTONDBLCLK) lb->doubleClickItem(row);
        }
        return;
      }
      // An owner-drawn button has no native widget to take part in focus changes, so the press
      // sets the core's focus before the message goes out.
      if (msg == WM_LBUTTONDOWN && dynamic_cast<Button*>(w)) w->setFocus();
      Loop::current().mouseInput(*w, msg, Point{at.x(), at.y()}, keys, mods);
    });
  }
  QtBackend::Impl& impl_;
  Handle h_;
};

unsigned scrollCode(int action);

// A painted window: its WM_PAINT draws into an image that the widget shows.
class PaintedPeer : public Peer {
 public:
  using Peer::Peer;
  void build(Window& w, QWidget* parent) override {
    // A child is a single widget that is both frame and client. A top-level window gets a frame
    // with the surface inside it, which leaves room for the menu bar above the surface.
    if (parent) {
      surface_ = new SurfaceWidget(parent, impl, handle);
      frame = client = surface_;
      return;
    }
    // "#32770" is the class name Windows gives to dialogs; these and popups become Qt dialogs.
    Qt::WindowFlags flags = (w.className() == "#32770" || w.hasStyle(WS_POPUP)) ? Qt::Dialog : Qt::Window;
    // A popup without a caption (a splash window) has no frame; topmost stays on top.
    if (w.hasStyle(WS_POPUP) && !w.hasStyle(WS_CAPTION)) flags |= Qt::FramelessWindowHint;
    if (w.exStyle() & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    auto* top = new QWidget(nullptr, flags);
    // Closing hides the frame and does not delete it; it goes when the peer does.
    top->setAttribute(Qt::WA_DeleteOnClose, false);
    mark(top, handle);
    surface_ = new SurfaceWidget(top, impl, handle);
    frame = top;
    client = surface_;
  }
  // makePeer puts a PaintHook on native peers. Saying no here lets WM_PAINT reach the window's own
  // drawing code.
  bool native() const override { return false; }
  // Gives the image to paint on, first brought to the window's current size. Null means that the
  // window is gone.
  Surface* surface() override {
    Window* w = window();
    if (!w) return nullptr;
    QSize want(std::max(1, w->rect().width()), std::max(1, w->rect().height()));
    // The image is replaced only while no context is using it, since an open painter still points
    // at the old one. The new size then waits for a later call.
    if (surface_->surface.image.size() != want && surface_->surface.users == 0) {
      QImage next(want, QImage::Format_RGB32);
      next.fill(surface_->palette().color(QPalette::Window));
      if (!surface_->surface.image.isNull()) {
        // The old picture is carried over, so an enlarged window keeps its content until it is
        // painted again.
        QPainter p(&next);
        p.drawImage(0, 0, surface_->surface.image);
      }
      surface_->surface.image = next;
    }
    return &surface_->surface;
  }
  void sync(Window& w) override {
    // The menu bar first: the frame's height includes it.
    if (!w.parent()) syncMenu(w);
    Peer::sync(w);
    int bar = 0;
    if (!w.parent()) {
      bar = menuBar ? menuBar->sizeHint().height() : 0;
      if (menuBar) menuBar->setGeometry(0, 0, w.rect().width(), bar);
      // The surface starts below the menu bar, so y 0 in the core's client area is y 0 of this
      // widget.
      surface_->setGeometry(0, bar, w.rect().width(), w.rect().height());
    }
    // After the geometry, because the bars and the corner are placed by the client rectangle
    // inside the surface.
    syncBar(w, SB_VERT, vbar_);
    syncBar(w, SB_HORZ, hbar_);
    syncCorner(w);
  }

 private:
  // The window's own scroll bars, along the right and bottom edges, outside
  // its client area; a bar whose range fits is hidden.
  void syncBar(Window& w, int which, QScrollBar*& bar) {
    if (!w.scrollBarShown(which)) {
      // Hidden, not deleted: the bar may be the one whose signal runs now.
      if (bar) bar->hide();
      return;
    }
    if (!bar) {
      bar = new QScrollBar(which == SB_VERT ? Qt::Vertical : Qt::Horizontal, surface_);
      QScrollBar* b = bar;
      Handle h = handle;
      QtBackend::Impl* im = &impl;
      // Sends the action to the core and marks the window dirty, so that a later sync sets the bar
      // to the position the core accepted.
      auto send = [h, im, which](unsigned code, int thumb) {
        im->act([h, which, code, thumb] {
          if (Window* t = Window::fromHandle(h)) scrollWindowBar(*t, which, code, thumb);
        });
        im->markDirty(h);
      };
      QObject::connect(b, &QScrollBar::actionTriggered, b, [this, b, send](int action) {
        // sliderPosition is already at the new place when actionTriggered is emitted, while value
        // still has the old one. The flag keeps out changes made by the sync itself.
        if (!syncing) send(scrollCode(action), b->sliderPosition());
      });
      // Letting go of the thumb is no slider action in Qt, so the final position has a signal of
      // its own.
      QObject::connect(b, &QScrollBar::sliderReleased, b, [b, send] { send(SB_THUMBPOSITION, b->sliderPosition()); });
    }
    syncing = true;
    Window::ScrollInfo info = w.scrollInfo(which);
    // Windows counts the page as part of the range, Qt does not. For 0 to 99 with a page of 10 the
    // last position is 99 - 9 = 90; a page larger than the range leaves the maximum at the
    // minimum.
    bar->setRange(info.min, std::max(info.min, info.max - std::max(info.page - 1, 0)));
    bar->setPageStep(std::max(1, info.page));
    bar->setValue(info.pos);
    const Rect client = w.clientRect();
    const int extent = scrollBarExtent();
    if (which == SB_VERT) bar->setGeometry(client.right, 0, extent, client.height());
    else bar->setGeometry(0, client.bottom, client.width(), extent);
    // Above the child windows, which share the surface with the bars.
    bar->raise();
    bar->show();
    syncing = false;
  }
  // The square between two bars shows the face colour, not the painting.
  void syncCorner(Window& w) {
    const bool both = w.scrollBarShown(SB_VERT) && w.scrollBarShown(SB_HORZ);
    if (!both) {
      if (corner_) corner_->hide();
      return;
    }
    if (!corner_) {
      corner_ = new QWidget(surface_);
      corner_->setAutoFillBackground(true);
    }
    const Rect client = w.clientRect();
    // Runs from the client area's lower right corner to that of the window, which is the square
    // both bars leave free.
    corner_->setGeometry(client.right, client.bottom, w.rect().width() - client.right, w.rect().height() - client.bottom);
    corner_->raise();
    corner_->show();
  }
  QScrollBar* vbar_ = nullptr;
  QScrollBar* hbar_ = nullptr;
  QWidget* corner_ = nullptr;
  void syncMenu(Window& w);
  SurfaceWidget* surface_ = nullptr;
  Menu* shownMenu_ = nullptr;
};

// Fills a Qt menu from a framework menu; commands go to the owner.
void fillMenu(QMenu* q, Menu& m, Handle owner, QtBackend::Impl& impl) {
  // The same menu is filled at each opening; without this its entries would pile up.
  q->clear();
  for (int i = 0; i < m.count(); ++i) {
    Menu::Item& it = m.at(i);
    if (it.separator) {
      q->addSeparator();
    } else if (it.popup) {
      QMenu* sub = q->addMenu(qs(it.text));
      Menu* pm = it.popup.get();
      QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, pm, owner, &impl] {
        if (Window* w = Window::fromHandle(owner)) pm->updateItems(*w);
        fillMenu(sub, *pm, owner, impl);
      });
      sub->setEnabled(!it.grayed);
    } else {
      QAction* a = q->addAction(qs(it.text));
      a->setEnabled(!it.grayed);
      // An item is made checkable while it is checked, so the unchecked ones show no empty box.
      a->setCheckable(it.checked);
      a->setChecked(it.checked);
      int id = it.id;
      QObject::connect(a, &QAction::triggered, a, [id, owner, &impl] {
        impl.act([id, owner] {
          if (Window* w = Window::fromHandle(owner)) w->chooseMenuItem(id);
        });
      });
    }
  }
}

void PaintedPeer::syncMenu(Window& w) {
  Menu* m = w.menu();
  // The bar is rebuilt when the window has another menu, not at each sync. Changes inside a popup
  // are picked up when it opens. The second test catches a bar that is missing or left over.
  if (m == shownMenu_ && (menuBar != nullptr) == (m != nullptr)) return;
  shownMenu_ = m;
  if (!m) {
    // Set to null right away, since geometryFromCore asks this pointer for the bar's height.
    delete menuBar;
    menuBar = nullptr;
    return;
  }
  if (!menuBar) {
    menuBar = new QMenuBar(frame);
    mark(menuBar, handle);
    // A child added to a frame that is already visible stays hidden until it is shown.
    menuBar->show();
  }
  menuBar->clear();
  Handle owner = handle;
  QtBackend::Impl* im = &impl;
  for (int i = 0; i < m->count(); ++i) {
    Menu::Item& it = m->at(i);
    if (it.popup) {
      QMenu* q = menuBar->addMenu(qs(it.text));
      Menu* pm = it.popup.get();
      QObject::connect(q, &QMenu::aboutToShow, q, [q, pm, owner, im] {
        if (Window* ow = Window::fromHandle(owner)) {
          // The program hears of the opening first, so that changes it makes to the items are
          // included when they are updated and copied to Qt.
          ow->send(WM_INITMENUPOPUP, 0, 0);
          pm->updateItems(*ow);
        }
        fillMenu(q, *pm, owner, *im);
      });
      // Filled now as well, so the menu is not empty before its first opening.
      fillMenu(q, *pm, owner, impl);
    } else if (!it.separator) {
      QAction* a = menuBar->addAction(qs(it.text));
      int id = it.id;
      QObject::connect(a, &QAction::triggered, a, [id, owner, im] {
        im->act([id, owner] {
          if (Window* ow = Window::fromHandle(owner)) ow->chooseMenuItem(id);
        });
      });
    }
  }
}

// ---------------------------------------------------------------- native controls

template <class W>
class NativePeer : public Peer {
 public:
  using Peer::Peer;

 protected:
  // Runs what the user did on the control, in the core's turn.
  template <class F>
  void user(F fn) {
    Handle h = handle;
    QtBackend::Impl* im = &impl;
    impl.act([h, im, fn] {
      if (auto* w = dynamic_cast<W*>(Window::fromHandle(h))) {
        fn(*w);
        im->markDirty(h);
      }
    });
  }
  // Creates the widget of a control that consists of one, tagged with the handle and used as both
  // frame and client. Qt's parent widget receives it; a control built from several parts adds them
  // as children.
  template <class Q>
  Q* make(QWidget* parent) {
    auto* q = new Q(parent);
    mark(q, handle);
    frame = client = q;
    return q;
  }
};

class StaticPeer : public NativePeer<Static> {
 public:
  using NativePeer::NativePeer;
  void build(Window&, QWidget* parent) override { label_ = make<QLabel>(parent); label_->setTextFormat(Qt::PlainText); }
  void sync(Window& w) override {
    Peer::sync(w);
    // The two lowest style bits hold the alignment; the value for left is 0 and falls to the
    // default.
    unsigned a = w.style() & 0x3;
    label_->setAlignment((a == SS_CENTER ? Qt::AlignHCenter : a == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // Left, centred and right statics break their text at words, as the
    // platform's do; a text that fits stays on its one line.
    label_->setWordWrap((w.style() & 0xF) <= SS_RIGHT);
    // A plain text label would show the & of an access key, so it is taken out first.
    label_->setText(withoutMnemonic(w.text()));
    applyControlColors(w, WM_CTLCOLORSTATIC, label_);
  }

 private:
  QLabel* label_ = nullptr;
};

// A core character index (the core keeps "\r\n") as a position in Qt's
// text, which has one character per line end; and back.
int qtPosition(const QString& withCr, int index) {
  int crs = 0;
  int limit = std::clamp(index, 0, static_cast<int>(withCr.size()));
  for (int i = 0; i < limit; ++i)
    if (withCr[i] == '\r' && i + 1 < withCr.size() && withCr[i + 1] == '\n') ++crs;
  return limit - crs;
}
// The reverse of qtPosition: in "ab\r\ncd" position 3 steps over a, b and the pair as one, which
// gives 4. A position past the end gives the text's length.
int corePosition(const QString& withCr, int position) {
  int i = 0;
  for (int seen = 0; i < withCr.size() && seen < position; ++i) {
    if (withCr[i] == '\r' && i + 1 < withCr.size() && withCr[i + 1] == '\n') ++i;
    ++seen;
  }
  return i;
}

// Shows a core edit as a line edit or, for the multiline style, as a plain text edit; just one of
// the two pointers is set. The core holds the text and the selection: sync writes both to the
// widget, while caret and selection changes made in the widget go back as setSel calls.
class EditPeer : public NativePeer<Edit> {
 public:
  using NativePeer::NativePeer;
  void build(Window& w, QWidget* parent) override {
    if (w.hasStyle(ES_MULTILINE)) {
      multi_ = make<QPlainTextEdit>(parent);
      // Qt's own menu and drops would alter the widget's text without the core knowing; the next
      // sync would undo it.
      multi_->setContextMenuPolicy(Qt::NoContextMenu);
      multi_->setAcceptDrops(false);
      // In a scrolling view the mouse events arrive at the viewport, so it carries the handle too.
      multi_->viewport()->setProperty(kHandleProperty, QVariant::fromValue<uint>(handle.value));
      QObject::connect(multi_, &QPlainTextEdit::cursorPositionChanged, multi_, [this] {
        if (syncing) return;
        QTextCursor c = multi_->textCursor();
        int a = c.anchor(), b = c.position();
        user([a, b](Edit& e) {
          // The conversion is done in the core's turn, against the text as it is then, because the
          // widget's positions count a line end once.
          QString t = qs(e.text());
          int x = corePosition(t, a), y = corePosition(t, b);
          // The anchor can lie behind the caret after selecting backwards, so the two are put in
          // order.
          e.setSel(std::min(x, y), std::max(x, y));
        });
      });
    } else {
      line_ = make<QLineEdit>(parent);
      line_->setContextMenuPolicy(Qt::NoContextMenu);
      line_->setAcceptDrops(false);
      QObject::connect(line_, &QLineEdit::selectionChanged, line_, [this] { fromQt(); });
      QObject::connect(line_, &QLineEdit::cursorPositionChanged, line_, [this] { fromQt(); });
    }
  }
  void sync(Window& w) override {
    Peer::sync(w);
    auto& e = static_cast<Edit&>(w);
    // Peer::sync has just cleared the flag. Without setting it again, the changes below would come
    // back as the user's selection.
    syncing = true;
    auto [s, t] = e.sel();
    QWidget* target = line_ ? static_cast<QWidget*>(line_) : multi_;
    if (line_) {
      line_->setEchoMode(e.password() ? QLineEdit::Password : QLineEdit::Normal);
      unsigned a = w.style() & 0x3;
      line_->setAlignment(a == ES_CENTER ? Qt::AlignHCenter : a == ES_RIGHT ? Qt::AlignRight : Qt::AlignLeft);
      line_->setReadOnly(e.readOnly());
      // setText moves the caret and drops the selection, so it is called when the text really
      // differs.
      if (line_->text() != qs(w.text())) line_->setText(qs(w.text()));
      if (s != t) line_->setSelection(s, t - s);
      else line_->setCursorPosition(t);
    } else {
      multi_->setReadOnly(e.readOnly());
      QString core = qs(w.text());
      QString text = QString(core).replace("\r\n", "\n");
      // Compared in Qt's form: toPlainText has single line ends, and a comparison with the core's
      // "\r\n" text would differ each time and reset the view.
      if (multi_->toPlainText() != text) multi_->setPlainText(text);
      QTextCursor c = multi_->textCursor();
      // The first call places the anchor and the second drags the caret with KeepAnchor, which
      // makes the selection from s to t.
      c.setPosition(qtPosition(core, s));
      c.setPosition(qtPosition(core, t), QTextCursor::KeepAnchor);
      multi_->setTextCursor(c);
    }
    syncing = false;
    // As on Windows, a read-only edit asks for its colours with the message of a static control.
    applyControlColors(w, e.readOnly() ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, target);
  }
  QString qtText() const { return line_ ? line_->text() : multi_->toPlainText(); }

 private:
  void fromQt() {
    if (syncing) return;
    // selectionStart is -1 without a selection, so the length decides whether the range or the
    // caret is reported.
    int a = line_->selectionStart(), n = static_cast<int>(line_->selectedText().size()), c = line_->cursorPosition();
    user([a, n, c](Edit& e) {
      if (n > 0) e.setSel(a, a + n);
      else e.setSel(c, c);
    });
  }
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* multi_ = nullptr;
};

// Shows the text of a rich edit with the colours of its runs. The document is built from the
// core's text, and shown_ and runs_ remember what it was built from, so that an ordinary sync just
// moves the selection.
class RichEditPeer : public NativePeer<RichEdit> {
 public:
  using NativePeer::NativePeer;
  void build(Window&, QWidget* parent) override {
    edit_ = make<QTextEdit>(parent);
    edit_->setContextMenuPolicy(Qt::NoContextMenu);
    edit_->setAcceptDrops(false);
    edit_->setAcceptRichText(false);
    edit_->viewport()->setProperty(kHandleProperty, QVariant::fromValue<uint>(handle.value));
  }
  void sync(Window& w) override {
    Peer::sync(w);
    auto& e = static_cast<RichEdit&>(w);
    syncing = true;
    edit_->setReadOnly(e.readOnly());
    // The core keeps "\r\n"; Qt's document counts one character per line end.
    std::string text = w.text();
    // setPlainText throws away formats and caret, hence the test before it. The runs are compared
    // by their number.
    if (text != shown_ || e.runs().size() != runs_) {
      shown_ = text;
      runs_ = e.runs().size();
      QString plain = qs(text);
      edit_->setPlainText(QString(plain).replace("\r\n", "\n"));
      // A cursor of its own on the document formats the text without moving the visible caret.
      QTextCursor c(edit_->document());
      // New text takes the format at the old caret: start every sync from
      // the control's own colour, then colour the runs.
      c.select(QTextCursor::Document);
      c.setCharFormat(QTextCharFormat());
      edit_->setCurrentCharFormat(QTextCharFormat());
      for (const RichEdit::Run& r : e.runs()) {
        if (r.format.autoColor) continue;
        // Runs are counted in the core's characters, including each \r, so both ends are converted
        // separately.
        int from = qtPosition(plain, r.start), to = qtPosition(plain, r.start + r.length);
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setForeground(qtColor(r.format.color));
        // Merging changes the foreground and leaves the other character properties as they are.
        c.mergeCharFormat(f);
      }
    }
    QTextCursor c = edit_->textCursor();
    QString plain = qs(text);
    // Done at each sync, also when the text is unchanged, since the selection may have moved by
    // itself.
    c.setPosition(qtPosition(plain, e.sel().first));
    c.setPosition(qtPosition(plain, e.sel().second), QTextCursor::KeepAnchor);
    edit_->setTextCursor(c);
    syncing = false;
  }

 private:
  QTextEdit* edit_ = nullptr;
  std::string shown_;
  std::size_t runs_ = 0;
};

class ButtonPeer : public NativePeer<Button> {
 public:
  using NativePeer::NativePeer;
  void build(Window& w, QWidget* parent) override {
    auto& b = static_cast<Button&>(w);
    switch (b.kind()) {
      case BS_GROUPBOX:
        group_ = make<QGroupBox>(parent);
        // A group box takes no clicks, so it skips the focus and signal set-up and leaves button_
        // null.
        return;
      case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE:
        button_ = make<QCheckBox>(parent);
        break;
      case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON:
        button_ = make<QRadioButton>(parent);
        // Qt would switch off the other radio buttons under the same parent. The core decides
        // which belong together, so that is turned off.
        button_->setAutoExclusive(false);
        break;
      default:
        button_ = make<QPushButton>(parent);
        // In a Qt dialog push buttons otherwise become default by themselves when focused; sync
        // sets the default from the button's style.
        static_cast<QPushButton*>(button_)->setAutoDefault(false);
        break;
    }
    button_->setFocusPolicy(Qt::ClickFocus);
    // Qt has already toggled the box when this arrives. The core's click then decides, and the
    // sync that follows writes the core's check state over Qt's.
    QObject::connect(button_, &QAbstractButton::clicked, button_, [this] {
      if (!syncing) user([](Button& b) { b.click(); });
    });
  }
  void sync(Window& w) override {
    Peer::sync(w);
    auto& b = static_cast<Button&>(w);
    syncing = true;
    if (group_) {
      group_->setTitle(withoutMnemonic(w.text()));
    } else {
      button_->setText(qs(w.text()));
      if (auto* c = dynamic_cast<QCheckBox*>(button_)) {
        // Set before the state, so that a partly checked state is one the box can take.
        c->setTristate(b.kind() == BS_3STATE || b.kind() == BS_AUTO3STATE);
        c->setCheckState(b.check() == BST_CHECKED ? Qt::Checked : b.check() == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Unchecked);
      } else if (auto* r = dynamic_cast<QRadioButton*>(button_)) {
        r->setChecked(b.check() == BST_CHECKED);
      } else if (auto* p = dynamic_cast<QPushButton*>(button_)) {
        p->setDefault(b.kind() == BS_DEFPUSHBUTTON);
      }
    }
    syncing = false;
    // Group boxes and kinds above BS_DEFPUSHBUTTON, such as check boxes and radio buttons, ask for
    // static colours; push buttons ask for button colours.
    applyControlColors(w, group_ || b.kind() > BS_DEFPUSHBUTTON ? WM_CTLCOLORSTATIC : WM_CTLCOLORBTN, frame);
  }

 private:
  QAbstractButton* button_ = nullptr;
  QGroupBox* group_ = nullptr;
};

// A combo box whose rows are read from the core when its list opens.
class Combo : public QComboBox {
 public:
  Combo(QWidget* parent) : QComboBox(parent) {}
  // opening runs before the list appears, so rows can still be changed; closing runs once it is
  // hidden. Either may be empty.
  std::function<void()> opening, closing;
  void showPopup() override {
    if (opening) opening();
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    if (closing) closing();
  }
};

class ComboPeer : public NativePeer<ComboBox> {
 public:
  using NativePeer::NativePeer;
  void build(Window& w, QWidget* parent) override {
    combo_ = make<Combo>(parent);
    // A plain drop list has no line edit, which is why lineEdit is tested for null below.
    combo_->setEditable(!static_cast<ComboBox&>(w).dropList());
    // Qt would otherwise add typed text as a new row that the core does not have.
    combo_->setInsertPolicy(QComboBox::NoInsert);
    if (QLineEdit* e = combo_->lineEdit()) {
      e->setContextMenuPolicy(Qt::NoContextMenu);
      e->setAcceptDrops(false);
    }
    combo_->setFocusPolicy(Qt::ClickFocus);
    // The rows are read at once and not in the core's turn, because the list is shown as soon as
    // this returns. The notice to the core can wait.
    combo_->opening = [this] {
      if (auto* c = dynamic_cast<ComboBox*>(window())) rows(*c);
      user([](ComboBox& c) { c.showDropDown(true); });
    };
    combo_->closing = [this] { user([](ComboBox& c) { c.showDropDown(false); }); };
    QObject::connect(combo_, &QComboBox::activated, combo_, [this](int i) {
      if (!syncing) user([i](ComboBox& c) { c.choose(i); });
    });
  }
  void sync(Window& w) override {
    Peer::sync(w);
    auto& c = static_cast<ComboBox&>(w);
    // The core's height includes the dropped-down list.
    int h = std::min(w.rect().height(), combo_->sizeHint().height());
    if (combo_->height() != h) combo_->resize(combo_->width(), h);
    syncing = true;
    rows(c);
    // The rows must be in place first, as an index without a row would clear the choice.
    combo_->setCurrentIndex(c.curSel());
    if (combo_->isEditable() && combo_->currentText() != qs(w.text())) combo_->setEditText(qs(w.text()));
    syncing = false;
    applyControlColors(w, WM_CTLCOLOREDIT, combo_);
  }

 private:
  // Rebuilds the rows if their number or a text differs. An unchanged list is left alone, so a
  // sync does not disturb one that is open.
  void rows(ComboBox& c) {
    bool same = combo_->count() == c.count();
    for (int i = 0; same && i < c.count(); ++i) same = combo_->itemText(i) == qs(c.itemText(i));
    if (same) return;
    // Called from sync, where the flag is already set, and from the opening list, where it is not;
    // the former value is put back for that reason.
    bool was = syncing;
    syncing = true;
    QString edit = combo_->currentText();
    combo_->clear();
    for (int i = 0; i < c.count(); ++i) combo_->addItem(qs(c.itemText(i)));
    combo_->setCurrentIndex(c.curSel());
    if (combo_->isEditable()) combo_->setEditText(qs(c.text()));
    syncing = was;
  }
  Combo* combo_ = nullptr;
};

// Mouse presses on a view's rows become the control's own user calls.
class RowClicks : public QObject {
 public:
  std::function<bool(QEvent*)> handler;
  // Returning true keeps the event from the view; without a handler events pass through.
  bool eventFilter(QObject*, QEvent* e) override { return handler && handler(e); }
};

// Rows with tabs drawn at the list box's tab stops.
class TabbedRows : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  std::vector<int> stops;  // pixels; empty: rows drawn as they are
  // A row with tabs is drawn in two steps: the style paints the item without its text, then the
  // pieces are drawn at their stops. Rows without tabs go the normal way.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QString text = index.data(Qt::DisplayRole).toString();
    if (stops.empty() || !text.contains('\t')) {
      QStyledItemDelegate::paint(p, option, index);
      return;
    }
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    o.text.clear();
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
    QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &o, w);
    QFontMetrics fm(o.font);
    p->save();
    p->setFont(o.font);
    p->setPen(o.palette.color((o.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    // piece.x counts from the text area's left edge. The width left is at least 0, so a piece that
    // starts past the edge gets no room; the + 1 is there because QRect's right is its last pixel.
    for (const TabbedPiece& piece : layoutTabbedText(us(text), stops, [&](const std::string& t) { return fm.horizontalAdvance(qs(t)); }))
      p->drawText(QRect(r.left() + piece.x, r.top(), std::max(0, r.right() - r.left() - piece.x + 1), r.height()),
                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, qs(piece.text));
    p->restore();
  }
};

// Shows a core list box in a QListWidget that does no selecting of its own. Clicks are caught
// before the view sees them and passed to the core, and the selection that results comes back with
// the next sync.
class ListBoxPeer : public NativePeer<ListBox> {
 public:
  using NativePeer::NativePeer;
  void build(Window&, QWidget* parent) override {
    list_ = make<QListWidget>(parent);
    rows_ = new TabbedRows(list_);
    list_->setItemDelegate(rows_);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::ClickFocus);
    list_->viewport()->setProperty(kHandleProperty, QVariant::fromValue<uint>(handle.value));
    clicks_ = new RowClicks;
    clicks_->setParent(list_);
    // Consumes presses and double clicks on the viewport; other events, such as the wheel, reach
    // the view. The values are read out here because the event is gone when the core's turn comes.
    clicks_->handler = [this](QEvent* e) {
      if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) return false;
      auto* m = static_cast<QMouseEvent*>(e);
      int row = list_->indexAt(m->position().toPoint()).row();
      unsigned mods = modifiersOf(m->modifiers());
      bool twice = e->type() == QEvent::MouseButtonDblClick;
      user([row, mods, twice](ListBox& b) {
        b.setFocus();
        // A click below the last row gives row -1: it sets the focus and selects nothing.
        if (row < 0) return;
        if (twice) b.doubleClickItem(row);
        else b.clickItem(row, mods);
      });
      return true;
    };
    list_->viewport()->installEventFilter(clicks_);
  }
  void sync(Window& w) override {
    Peer::sync(w);
    auto& b = static_cast<ListBox&>(w);
    syncing = true;
    bool same = list_->count() == b.count();
    // Stops at the first difference. The count was compared before, so item(i) exists for each i
    // reached.
    for (int i = 0; same && i < b.count(); ++i) same = list_->item(i)->text() == qs(b.itemText(i));
    if (!same) {
      list_->clear();
      for (int i = 0; i < b.count(); ++i) list_->addItem(qs(b.itemText(i)));
    }
    // The view takes no selection from the user; the core's is set on its model.
    QItemSelection sel;
    for (int i = 0; i < b.count(); ++i)
      if (b.selected(i)) sel.select(list_->model()->index(i, 0), list_->model()->index(i, 0));
    // One call replaces the whole selection. It works on the model, which NoSelection does not
    // prevent, as that mode limits the user's actions.
    list_->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    if (b.caretIndex() >= 0 && b.caretIndex() < b.count()) {
      // NoUpdate moves the current row without touching the selection just set.
      list_->setCurrentRow(b.caretIndex(), QItemSelectionModel::NoUpdate);
      list_->scrollToItem(list_->item(b.caretIndex()));
    }
    std::vector<int> stops;
    if (b.hasStyle(LBS_USETABSTOPS)) {
      QFontMetrics fm(list_->font());
      // Tab stops are given in dialog units, which depend on the font: the average width comes
      // from the 52 letters and the height from the font.
      DialogUnits units = DialogUnits::fromLetters(fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")), fm.height());
      stops = b.tabStopPixels(units, std::max(1, w.rect().width()));
    }
    // The delegate is not told of new stops by the view, so the viewport is repainted when they
    // differ.
    if (stops != rows_->stops) {
      rows_->stops = stops;
      list_->viewport()->update();
    }
    syncing = false;
    applyControlColors(w, WM_CTLCOLORLISTBOX, list_);
  }
  std::vector<int> tabStops() const { return rows_->stops; }

 private:
  QListWidget* list_ = nullptr;
  TabbedRows* rows_ = nullptr;
  RowClicks* clicks_ = nullptr;
};

// ---------------------------------------------------------------- list view

class ListModel : public QAbstractTableModel {
 public:
  explicit ListModel(Handle h) : h_(h) {}
  ListView* view() const { return dynamic_cast<ListView*>(Window::fromHandle(h_)); }
  int rowCount(const QModelIndex& parent = {}) const override {
    ListView* v = view();
    return parent.isValid() || !v ? 0 : v->itemCount();
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    ListView* v = view();
    // A list without columns still has the text of its items, so it is given one.
    return parent.isValid() || !v ? 0 : std::max(1, v->columnCount());
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    ListView* v = view();
    if (!v || o != Qt::Horizontal || section >= v->columnCount()) return {};
    if (role == Qt::DisplayRole) return qs(v->column(section).text);
    if (role == Qt::TextAlignmentRole) return alignment(v->column(section).format);
    return {};
  }
  QVariant data(const QModelIndex& i, int role) const override {
    ListView* v = view();
    if (!v || !i.isValid()) return {};
    // The view selects nothing itself, so a selected row is shown by its background and text
    // colours.
    bool selected = v->itemState(i.row(), LVIS_SELECTED) != 0;
    switch (role) {
      case Qt::DisplayRole:
        return text(*v, i.row(), i.column());
      case Qt::DecorationRole:
        return i.column() == 0 ? picture(*v, i.row()) : QVariant();
      case Qt::TextAlignmentRole:
        return i.column() < v->columnCount() ? alignment(v->column(i.column()).format) : QVariant();
      case Qt::BackgroundRole:
        return selected ? QVariant(QApplicationPalette().color(QPalette::Highlight)) : QVariant();
      case Qt::ForegroundRole:
        return selected ? QVariant(QApplicationPalette().color(QPalette::HighlightedText)) : QVariant();
      default:
        return {};
    }
  }
  // Owner data: cells asked of the parent in the core's turn (fetch), shown
  // from here; a row not yet asked for is remembered as wanted.
  std::map<int, std::vector<QString>> cache;
  std::map<int, int> images;  // owner data: the picture of each cached row
  // The small image list's pictures, made again when the list changes.
  void syncPictures(ListView& v) {
    ImageList* list = v.imageList(LVSIL_SMALL);
    int n = list ? list->count() : 0;
    if (list == pictureList_ && n == static_cast<int>(pictures_.size())) return;
    pictureList_ = list;
    pictures_.clear();
    for (int k = 0; k < n; ++k) {
      const Bitmap& b = *list->image(k);
      QImage img(b.width, b.height, QImage::Format_ARGB32);
      std::optional<Color> mask = list->maskColor(k);
      for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
          // The top byte is masked off, so that the comparison with the mask colour rests on the
          // colour alone. Matching pixels become transparent.
          std::uint32_t p = b.at(x, y) & 0xFFFFFF;
          img.setPixelColor(x, y, mask && p == *mask ? QColor(0, 0, 0, 0) : qtColor(p));
        }
      pictures_.push_back(QPixmap::fromImage(img));
    }
  }
  // Mutable because data is const and yet has to note a row that it could not show.
  mutable std::set<int> wanted;
  // Makes the view ask again for the numbers of rows and columns; changed cells alone are reported
  // by rowsChanged.
  void reset() {
    beginResetModel();
    endResetModel();
  }
  void rowsChanged(int from, int to) { emit dataChanged(index(from, 0), index(to, columnCount() - 1)); }

 private:
  static QPalette QApplicationPalette() { return QPalette(); }
  static QVariant alignment(int format) {
    return QVariant::fromValue<int>((format == LVCFMT_RIGHT ? Qt::AlignRight : format == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) |
                                    Qt::AlignVCenter);
  }
  QVariant picture(ListView& v, int row) const {
    if (pictures_.empty()) return {};
    // -1 stands for no picture. For owner data the number comes from images, so that painting does
    // not call the program.
    int k = -1;
    if (!v.ownerData()) {
      k = v.itemImage(row);
    } else if (auto it = images.find(row); it != images.end()) {
      k = it->second;
    }
    return k >= 0 && k < static_cast<int>(pictures_.size()) ? QVariant(pictures_[static_cast<std::size_t>(k)]) : QVariant();
  }
  ImageList* pictureList_ = nullptr;
  std::vector<QPixmap> pictures_;
  QVariant text(ListView& v, int row, int col) const {
    if (!v.ownerData()) return qs(v.itemText(row, col));
    auto it = cache.find(row);
    // The cell stays blank for now. The next fetch asks for the row and reports it changed, which
    // has the view paint it again.
    if (it == cache.end()) {
      wanted.insert(row);
      return {};
    }
    return col < static_cast<int>(it->second.size()) ? it->second[static_cast<std::size_t>(col)] : QString();
  }
  Handle h_;
};

// Connects a QTableView and its ListModel to a core list view. sync sets sizes, scrolling and
// pictures and marks owner data as stale; fetch then asks the program for the rows in sight.
// Clicks, column changes and scrolling go back through user.
class ListViewPeer : public NativePeer<ListView> {
 public:
  using NativePeer::NativePeer;
  void build(Window& w, QWidget* parent) override {
    table_ = make<QTableView>(parent);
    model_ = new ListModel(handle);
    model_->setParent(table_);
    table_->setModel(model_);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setFocusPolicy(Qt::ClickFocus);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The style's own minimum could make rows taller than the core's, and the two would no longer
    // agree on which rows are in sight.
    table_->verticalHeader()->setMinimumSectionSize(1);
    table_->verticalHeader()->setDefaultSectionSize(static_cast<ListView&>(w).itemHeight());
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setSectionsClickable(!w.hasStyle(LVS_NOSORTHEADER));
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->viewport()->setProperty(kHandleProperty, QVariant::fromValue<uint>(handle.value));
    if (w.hasStyle(LVS_NOCOLUMNHEADER)) table_->horizontalHeader()->hide();
    QObject::connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, table_, [this](int c) {
      user([c](ListView& v) { v.clickColumn(c); });
    });
    QObject::connect(table_->horizontalHeader(), &QHeaderView::sectionResized, table_, [this](int c, int, int size) {
      // sync sets column widths too, which emits the same signal; the flag keeps those from going
      // back.
      if (!syncing) user([c, size](ListView& v) { v.setColumnWidth(c, size); });
    });
    QObject::connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, table_, [this](int) {
      if (syncing) return;
      // rowAt gives -1 in an empty table, which counts as top row 0.
      int top = std::max(0, table_->rowAt(0));
      user([top](ListView& v) {
        if (v.topIndex() != top) v.scrollTo(top);
      });
    });
    clicks_ = new RowClicks;
    clicks_->setParent(table_);
    clicks_->handler = [this](QEvent* e) {
      if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) return false;
      auto* m = static_cast<QMouseEvent*>(e);
      QPoint at = m->position().toPoint();
      QModelIndex index = table_->indexAt(at);
      int row = index.row(), column = std::max(0, index.column());
      // The point in the core's terms (its header and row heights), so that
      // the core's hit-testing finds the same cell.
      QRect cell = table_->visualRect(index);
      // Without a cell under the mouse the offset is not used, as the row is then -1.
      QPoint inCell = index.isValid() ? at - cell.topLeft() : QPoint();
      unsigned mods = modifiersOf(m->modifiers());
      bool twice = e->type() == QEvent::MouseButtonDblClick;
      bool right = m->button() == Qt::RightButton;
      user([row, column, inCell, mods, twice, right, at](ListView& v) {
        v.setFocus();
        Point core{at.x(), at.y()};
        if (row >= 0) {
          Rect r = v.cellRect(row, column);
          // Limited to the core's cell, which may be smaller than Qt's: an offset of 18 in a core
          // cell 16 high becomes 15, still inside the row.
          core = Point{r.left + std::min(inCell.x(), r.width() - 1), r.top + std::min(inCell.y(), r.height() - 1)};
        }
        // A right click goes to the core without a row as well, since a list can have a menu for
        // its empty area. A left click there just sets the focus.
        if (right) v.rightClickItem(row, core);
        else if (row < 0) return;
        else if (twice) v.doubleClickItem(row, column);
        else v.clickItem(row, mods, column);
      });
      return true;
    };
    table_->viewport()->installEventFilter(clicks_);
  }
  void sync(Window& w) override {
    Peer::sync(w);
    auto& v = static_cast<ListView&>(w);
    syncing = true;
    // A new number of rows or columns needs a model reset, while other changes only have the cells
    // read again. rows_ and cols_ start at -1, so the first sync is a reset.
    bool shape = rows_ != v.itemCount() || cols_ != v.columnCount();
    rows_ = v.itemCount();
    cols_ = v.columnCount();
    // Cells shown stay until asked again, so a repaint does not flicker.
    if (v.ownerData()) stale_ = true;
    if (shape) {
      // The cached rows are dropped with the old shape, because a row number may now stand for
      // other data.
      model_->cache.clear();
      model_->images.clear();
      model_->reset();
    } else {
      model_->rowsChanged(0, std::max(0, rows_ - 1));
      // dataChanged does not cover the header, whose texts may have changed.
      table_->horizontalHeader()->viewport()->update();
    }
    model_->syncPictures(v);
    if (ImageList* list = v.imageList(LVSIL_SMALL)) {
      QSize s(list->imageSize().cx, list->imageSize().cy);
      // Compared first, as a new icon size makes the view lay itself out again.
      if (table_->iconSize() != s) table_->setIconSize(s);
    }
    for (int c = 0; c < cols_; ++c)
      if (table_->columnWidth(c) != v.column(c).width) table_->setColumnWidth(c, v.column(c).width);
    if (v.itemHeight() != table_->verticalHeader()->defaultSectionSize())
      table_->verticalHeader()->setDefaultSectionSize(v.itemHeight());
    // The core's top row is shown when it is out of sight.
    int first = table_->rowAt(0), last = table_->rowAt(table_->viewport()->height() - 1);
    // Below the last row rowAt gives -1; the rows then end in sight and the last one is taken.
    if (last < 0) last = rows_ - 1;
    if (v.topIndex() < rows_ && (first < 0 || v.topIndex() < first || v.topIndex() > last))
      table_->scrollTo(model_->index(v.topIndex(), 0), QAbstractItemView::PositionAtTop);
    // Moves the view's current cell to the core's focused item without selecting it.
    if (v.focusedItem() >= 0) table_->selectionModel()->setCurrentIndex(model_->index(v.focusedItem(), 0), QItemSelectionModel::NoUpdate);
    syncing = false;
    table_->viewport()->update();
    applyControlColors(w, WM_CTLCOLORLISTBOX, table_);
  }
  // Asks the program for the cells that painting missed, or for the whole visible range after a
  // sync. The calls to the parent run program code that may destroy this control and with it the
  // peer, so the handle is checked after each of them before anything else is touched.
  void fetch(Window& w) override {
    auto& v = static_cast<ListView&>(w);
    if (!v.ownerData()) return;
    if (stale_) {
      stale_ = false;
      // Every row in sight is asked again.
      int first = std::max(0, table_->rowAt(0));
      int last = table_->rowAt(table_->viewport()->height() - 1);
      // With rows not filling the view, or not laid out yet, the last row is estimated from the
      // height: 200 pixels and rows of 20 reach 10 rows past the first.
      if (last < 0) last = std::min(rows_ - 1, first + table_->viewport()->height() / std::max(1, v.itemHeight()));
      model_->cache.clear();
      model_->images.clear();
      for (int r = first; r <= last && r < rows_; ++r) model_->wanted.insert(r);
    }
    if (model_->wanted.empty()) return;
    std::set<int> rows;
    // Takes the wishes out before the program is called. Rows noted meanwhile go into the emptied
    // set and wait for the next fetch.
    rows.swap(model_->wanted);
    // The set is sorted, so its ends are the lowest and the highest row.
    int from = *rows.begin(), to = *rows.rbegin();
    Handle self = handle;
    ListViewCacheHint hint;
    hint.from = from;
    hint.to = to;
    // The hint comes before the questions, so that the program can load the range in one go.
    v.notifyParent(hint, LVN_ODCACHEHINT);
    if (!Window::fromHandle(self)) return;
    // Only the rows near those in sight stay cached.
    for (auto it = model_->cache.begin(); it != model_->cache.end();)
      it = (it->first < from - 200 || it->first > to + 200) ? model_->cache.erase(it) : std::next(it);
    // The same window as for the cells: for rows 500 to 530, those from 300 to 730 stay.
    for (auto it = model_->images.begin(); it != model_->images.end();)
      it = (it->first < from - 200 || it->first > to + 200) ? model_->images.erase(it) : std::next(it);
    for (int r : rows) {
      // The program may have shortened the list since the row was noted.
      if (r >= v.itemCount()) continue;
      std::vector<QString> cells;
      for (int c = 0; c < std::max(1, v.columnCount()); ++c) {
        cells.push_back(qs(v.itemText(r, c)));
        if (!Window::fromHandle(self)) return;
      }
      model_->cache[r] = std::move(cells);
      if (v.imageList(LVSIL_SMALL)) {
        model_->images[r] = v.itemImage(r);
        if (!Window::fromHandle(self)) return;
      }
    }
    // Has the view read and paint the range again, this time from the cache.
    model_->rowsChanged(from, to);
  }
  bool wantsFetch() const override { return true; }

 private:
  QTableView* table_ = nullptr;
  ListModel* model_ = nullptr;
  RowClicks* clicks_ = nullptr;
  int rows_ = -1, cols_ = -1;
  // True from the start, so the first fetch asks for what is in sight even before a sync has
  // marked it.
  bool stale_ = true;
};

// ---------------------------------------------------------------- grid

class GridModel : public QAbstractTableModel {
 public:
  explicit GridModel(Handle h) : h_(h) {}
  Grid* grid() const { return dynamic_cast<Grid*>(Window::fromHandle(h_)); }
  int rowCount(const QModelIndex& p = {}) const override { return p.isValid() || !grid() ? 0 : grid()->rows(); }
  int columnCount(const QModelIndex& p = {}) const override { return p.isValid() || !grid() ? 0 : grid()->cols(); }
  QVariant data(const QModelIndex& i, int role) const override {
    Grid* g = grid();
    if (!g) return {};
    // Fixed rows and columns are ordinary cells of the model, set off by the button colour; Qt's
    // own headers are hidden by the peer.
    bool fixed = i.row() < g->fixedRows() || i.column() < g->fixedCols();
    if (role == Qt::DisplayRole) return qs(g->textMatrix(i.row(), i.column()));
    if (role == Qt::BackgroundRole && fixed) return QPalette().color(QPalette::Button);
    if (role == Qt::TextAlignmentRole) {
      int a = g->colAlignment(i.column());
      return QVariant::fromValue<int>((a == GRID_ALIGN_RIGHT_CENTER ? Qt::AlignRight : Qt::AlignLeft) |
                                      (a == GRID_ALIGN_LEFT_TOP ? Qt::AlignTop : Qt::AlignVCenter));
    }
    return {};
  }
  void reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  Handle h_;
};

// Shows a core grid in a QTableView. No signal of the view is connected here, just a filter for
// mouse presses, so sync can change the widget without setting the syncing flag.
class GridPeer : public NativePeer<Grid> {
 public:
  using NativePeer::NativePeer;
  void build(Window&, QWidget* parent) override {
    table_ = make<QTableView>(parent);
    model_ = new GridModel(handle);
    model_->setParent(table_);
    table_->setModel(model_);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::ClickFocus);
    table_->viewport()->setProperty(kHandleProperty, QVariant::fromValue<uint>(handle.value));
    clicks_ = new RowClicks;
    clicks_->setParent(table_);
    clicks_->handler = [this](QEvent* e) {
      if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) return false;
      QModelIndex i = table_->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
      bool twice = e->type() == QEvent::MouseButtonDblClick;
      int r = i.row(), c = i.column();
      user([r, c, twice](Grid& g) {
        g.setFocus();
        if (r < 0) return;
        // Needs no cell: the first press of the double click has already sent clickCell for it.
        if (twice) g.doubleClick();
        else g.clickCell(r, c);
      });
      return true;
    };
    table_->viewport()->installEventFilter(clicks_);
  }
  void sync(Window& w) override {
    Peer::sync(w);
    auto& g = static_cast<Grid&>(w);
    // The whole model is read again at each sync, and the sizes and the current cell are therefore
    // set after it.
    model_->reset();
    // The core's sizes are 15 to the pixel: a column width of 960 is shown as 64 pixels. Rows keep
    // at least one pixel.
    for (int c = 0; c < g.cols(); ++c) table_->setColumnWidth(c, g.colWidth(c) / 15);
    for (int r = 0; r < g.rows(); ++r) table_->setRowHeight(r, std::max(1, g.rowHeight(r) / 15));
    // An empty grid has no valid cell to make current or scroll to.
    if (g.rows() > 0 && g.cols() > 0) {
      table_->selectionModel()->setCurrentIndex(model_->index(g.row(), g.col()), QItemSelectionModel::NoUpdate);
      table_->scrollTo(model_->index(g.topRow(), g.col()), QAbstractItemView::PositionAtTop);
    }
  }

 private:
  QTableView* table_ = nullptr;
  GridModel* model_ = nullptr;
  RowClicks* clicks_ = nullptr;
};

// ---------------------------------------------------------------- common controls

class TabPeer : public NativePeer<TabControl> {
 public:
  using NativePeer::NativePeer;
  void build(Window&, QWidget* parent) override {
    bar_ = make<QTabBar>(parent);
    bar_->setDrawBase(true);
    bar_->setExpanding(false);
    bar_->setFocusPolicy(Qt::ClickFocus);
    // This signal comes from a click and gives -1 beside the tabs. The core chooses the tab, and
    // sync then sets the bar to it.
    QObject::connect(bar_, &QTabBar::tabBarClicked, bar_, [this](int i) {
      if (!syncing && i >= 0) user([i](TabControl& t) { t.choose(i); });
    });
  }
  void sync(Window& w) override {
    Peer::sync(w);
    auto& t = static_cast<TabControl&>(w);
    syncing = true;
    while (bar_->count() > t.itemCount()) bar_->removeTab(bar_->count() - 1);
    while (bar_->count() < t.itemCount()) bar_->addTab(QString());
    // The two loops above match the number of tabs first, so each index here exists; tabs are
    // reused and not rebuilt.
    for (int i = 0; i < t.itemCount(); ++i) bar_->setTabText(i, qs(t.itemText(i)));
    if (t.curSel() >= 0) bar_->setCurrentIndex(t.curSel());
    syncing = false;
  }

 private:
  QTabBar* bar_ = nullptr;
};

// An up-down control made of two tool buttons. It has no state to show, so the common sync is
// enough.
class UpDownPeer : public NativePeer<UpDown> {
 public:
  using NativePeer::NativePeer;
  void build(Window& w, QWidget* parent) override {
    auto* box = make<QWidget>(parent);
    bool horizontal = w.hasStyle(UDS_HORZ);
    QBoxLayout* l = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(box)) : new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // The buttons are laid out in this order: side by side they step -1 on the left and 1 on the
    // right, stacked they step 1 on top and -1 below.
    for (int step : {horizontal ? -1 : 1, horizontal ? 1 : -1}) {
      auto* b = new QToolButton(box);
      b->setArrowType(horizontal ? (step < 0 ? Qt::LeftArrow : Qt::RightArrow) : (step > 0 ? Qt::UpArrow : Qt::DownArrow));
      // A button held down sends clicked repeatedly, so the value runs on as it does on Windows.
      b->setAutoRepeat(true);
      b->setFocusPolicy(Qt::NoFocus);
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      l->addWidget(b);
      QObject::connect(b, &QToolButton::clicked, b, [this, step] { user([step](UpDown& u) { u.spin(step); }); });
    }
  }
};

// Shows the picker's text in a label, with the focused part marked, and a button that opens a
// small editor. The core keeps the value and the fields; the label is just a picture of them.
class DatePeer : public NativePeer<DateTimePicker> {
 public:
  using NativePeer::NativePeer;
  void build(Window&, QWidget* parent) override {
    auto* box = make<QFrame>(parent);
    box->setFrameShape(QFrame::StyledPanel);
    box->setAutoFillBackground(true);
    box->setBackgroundRole(QPalette::Base);
    // Keys typed here go to the core's fields.
    box->setFocusPolicy(Qt::StrongFocus);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(3, 0, 0, 0);
    l->setSpacing(0);
    text_ = new QLabel(box);
    // Rich text is needed for the marked field, so the shown text has to be escaped before it goes
    // in.
    text_->setTextFormat(Qt::RichText);
    text_->setFocusPolicy(Qt::NoFocus);
    l->addWidget(text_, 1);
    auto* b = new QToolButton(box);
    b->setArrowType(Qt::DownArrow);
    b->setFocusPolicy(Qt::NoFocus);
    l->addWidget(b);
    QObject::connect(b, &QToolButton::clicked, b, [this, b] { choose(b); });
  }
  void sync(Window& w) override {
    Peer::sync(w);
    auto& d = static_cast<DateTimePicker&>(w);
    QString shown = qs(d.displayText());
    plain_ = shown;
    // The focused field is marked while the picker has the focus.
    DateTimePicker::Field f = d.focusedSpan();
    QString html;
    // Cuts the text in three around the field. For "12.05.2024" with start 3 and length 2 the
    // parts are "12.", the marked "05" and ".2024".
    if (d.hasFocus() && !d.isNone() && f.length > 0) {
      QPalette pal = frame->palette();
      html = shown.left(f.start).toHtmlEscaped() +
             QString("<span style=\"background-color:%1; color:%2\">%3</span>")
                 .arg(pal.color(QPalette::Highlight).name(), pal.color(QPalette::HighlightedText).name(),
                      shown.mid(f.start, f.length).toHtmlEscaped()) +
             shown.mid(f.start + f.length).toHtmlEscaped();
    } else {
      html = shown.toHtmlEscaped();
    }
    // A picker set to none shows its text in the disabled colour.
    if (d.isNone()) html = QString("<span style=\"color:%1\">%2</span>").arg(frame->palette().color(QPalette::Disabled, QPalette::Text).name(), html);
    if (text_->text() != html) text_->setText(html);
  }
  QString shownText() const { return plain_; }

 private:
  // The value chosen in a small popup: a calendar and a time editor.
  void choose(QWidget* anchor) {
    auto* d = dynamic_cast<DateTimePicker*>(window());
    if (!d) return;
    DateTime t;
    d->get(t);
    auto* pop = new QDialog(frame, Qt::Popup);
    // The popup frees itself on closing, and as a child of the frame it goes with the picker too.
    pop->setAttribute(Qt::WA_DeleteOnClose);
    auto* l = new QVBoxLayout(pop);
    auto* edit = new QDateTimeEdit(QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second)), pop);
    edit->setCalendarPopup(true);
    l->addWidget(edit);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pop);
    l->addWidget(ok);
    QObject::connect(ok, &QDialogButtonBox::rejected, pop, &QDialog::reject);
    QObject::connect(ok, &QDialogButtonBox::accepted, pop, [this, pop, edit] {
      QDateTime v = edit->dateTime();
      // Read into plain values before the popup closes, as edit is deleted along with it and pick
      // runs later.
      DateTime n{v.date().year(), v.date().month(), v.date().day(), v.time().hour(), v.time().minute(), v.time().second()};
      user([n](DateTimePicker& p) { p.pick(n); });
      pop->accept();
    });
    pop->move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    pop->show();
  }
  QLabel* text_ = nullptr;
  QString plain_;
};

// A text browser that loads nothing from outside the view's folder.
class FolderBrowser : public QTextBrowser {
 public:
  FolderBrowser(QWidget* parent, Handle h) : QTextBrowser(parent), h_(h) {}
  // Decides which file the browser may read for a link in a page. A file URL must lie under the
  // view's folder and a relative one is resolved by the view; other URLs, such as http, leave path
  // empty and yield nothing.
  QVariant loadResource(int type, const QUrl& url) override {
    auto* v = dynamic_cast<HtmlView*>(Window::fromHandle(h_));
    if (!v) return {};
    std::optional<std::string> path;
    if (url.isLocalFile()) {
      // Pages and pictures come as files: each must lie inside the folder.
      std::string file = us(url.toLocalFile());
      // The slash at the end matters: with the folder /a/help a file under /a/helpers would
      // otherwise pass the prefix test.
      std::string root = v->folder() + "/";
      if (file.compare(0, root.size(), root) == 0) path = v->resolveInFolder(file.substr(root.size()));
    } else if (url.isRelative()) {
      path = v->resolve(us(url.toString()));
    }
    if (!path) return {};
    // The base class is given the path the view returned, not the URL that came in.
    return QTextBrowser::loadResource(type, QUrl::fromLocalFile(qs(*path)));
  }

 private:
  Handle h_;
};

class HtmlPeer : public NativePeer<HtmlView> {
 public:
  using NativePeer::NativePeer;
  void build(Window&, QWidget* parent) override {
    // Set up by hand and not with make, because this widget's constructor also takes the handle.
    browser_ = new FolderBrowser(parent, handle);
    mark(browser_, handle);
    frame = client = browser_;
    // Following links is left to the core: the browser reports a click, followLink decides, and
    // the new page arrives through sync.
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);
    QObject::connect(browser_, &QTextBrowser::anchorClicked, browser_, [this](const QUrl& url) {
      std::string href = us(url.toString());
      user([href](HtmlView& v) { v.followLink(href); });
    });
  }
  void sync(Window& w) override {
    Peer::sync(w);
    auto& v = static_cast<HtmlView&>(w);
    // Page and fragment together identify what is shown. As long as they match, the browser is
    // left alone and keeps its scroll position.
    std::string want = v.page().empty() ? std::string{} : v.pagePath() + "#" + v.fragment();
    if (want == shown_) return;
    shown_ = want;
    if (v.page().empty()) {
      browser_->clear();
      return;
    }
    browser_->setSource(QUrl::fromLocalFile(qs(v.pagePath())));
    // After setSource, since the anchor is looked for in the loaded page.
    if (!v.fragment().empty()) browser_->scrollToAnchor(qs(v.fragment()));
  }

 private:
  FolderBrowser* browser_ = nullptr;
  std::string shown_;
};

class ProgressPeer : public NativePeer<ProgressBar> {
 public:
  using NativePeer::NativePeer;
  void build(Window&, QWidget* parent) override { bar_ = make<QProgressBar>(parent); bar_->setTextVisible(false); }
  void sync(Window& w) override {
    Peer::sync(w);
    auto& p = static_cast<ProgressBar&>(w);
    // The core's range may run from high to low; Qt needs the smaller end first. The range is set
    // before the value so that the value falls inside it.
    bar_->setRange(std::min(p.range().first, p.range().second), std::max(p.range().first, p.range().second));
    bar_->setValue(p.pos());
  }

 private:
  QProgressBar* bar_ = nullptr;
};

// Draws a status bar as a row of labels, one for each part. In simple mode there is a single label
// over the whole client area, with the text and style stored under SB_SIMPLEID.
class StatusPeer : public NativePeer<StatusBar> {
 public:
  using NativePeer::NativePeer;
  void build(Window&, QWidget* parent) override {
    box_ = make<QFrame>(parent);
    box_->setAutoFillBackground(true);
    clicks_ = new RowClicks;
    clicks_->setParent(box_);
    clicks_->handler = [this](QEvent* e) {
      if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) return false;
      for (std::size_t i = 0; i < panes_.size(); ++i) {
        // The handler is given the event without the label that received it, so the label under
        // the mouse is searched for. The event is not consumed.
        if (!panes_[i]->underMouse()) continue;
        int pane = static_cast<int>(i);
        bool twice = e->type() == QEvent::MouseButtonDblClick;
        user([pane, twice](StatusBar& b) { b.clickPane(pane, twice); });
      }
      return false;
    };
  }
  void sync(Window& w) override {
    Peer::sync(w);
    auto& s = static_cast<StatusBar&>(w);
    int n = s.simple() ? 1 : s.partCount();
    // Labels are added and removed at the end, so a label's place in panes_ stays the number of
    // its pane.
    while (static_cast<int>(panes_.size()) > n) {
      delete panes_.back();
      panes_.pop_back();
    }
    while (static_cast<int>(panes_.size()) < n) {
      auto* l = new QLabel(box_);
      l->setFrameShape(QFrame::Panel);
      l->setFrameShadow(QFrame::Sunken);
      l->setTextFormat(Qt::PlainText);
      l->setIndent(2);
      int pane = static_cast<int>(panes_.size());
      // All labels share one filter object, which belongs to the box and not to a label.
      l->installEventFilter(clicks_);
      l->setProperty("pane", pane);
      l->show();
      panes_.push_back(l);
    }
    for (int i = 0; i < n; ++i) {
      QLabel* l = panes_[static_cast<std::size_t>(i)];
      Rect r = s.simple() ? s.clientRect() : s.paneRect(i);
      // Leaves a gap of two pixels to the next pane and one above and below: a part 100 by 20 gets
      // a label 98 by 18.
      l->setGeometry(qtRect(r).adjusted(0, 1, -2, -1));
      unsigned style = s.paneStyle(s.simple() ? SB_SIMPLEID : i);
      l->setFrameShape((style & SBT_NOBORDERS) ? QFrame::NoFrame : QFrame::Panel);
      l->setFrameShadow((style & SBT_POPOUT) ? QFrame::Raised : QFrame::Sunken);
      l->setText(qs(s.paneText(s.simple() ? SB_SIMPLEID : i)));
    }
  }
  std::vector<QLabel*> panes() const { return panes_; }

 private:
  QFrame* box_ = nullptr;
  std::vector<QLabel*> panes_;
  RowClicks* clicks_ = nullptr;
};

class SliderPeer : public NativePeer<Slider> {
 public:
  using NativePeer::NativePeer;
  void build(Window& w, QWidget* parent) override {
    slider_ = make<QSlider>(parent);
    slider_->setOrientation(w.hasStyle(TBS_VERT) ? Qt::Vertical : Qt::Horizontal);
    slider_->setFocusPolicy(Qt::ClickFocus);
    slider_->setTickPosition(w.hasStyle(TBS_NOTICKS) ? QSlider::NoTicks : QSlider::TicksBelow);
    // valueChanged also fires when sync sets the range or the value, so the flag has to be checked
    // here.
    QObject::connect(slider_, &QSlider::valueChanged, slider_, [this](int v) {
      if (!syncing) user([v](Slider& s) { s.dragTo(v); });
    });
  }
  void sync(Window& w) override {
    Peer::sync(w);
    auto& s = static_cast<Slider&>(w);
    syncing = true;
    slider_->setRange(s.range().first, s.range().second);
    slider_->setTickInterval(s.ticFreq());
    slider_->setValue(s.pos());
    syncing = false;
  }

 private:
  QSlider* slider_ = nullptr;
};

// Used by the scroll bars of painted windows and by the scroll bar control. The codes serve both
// directions, as Windows gives the horizontal names the same values as the vertical ones.
unsigned scrollCode(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return SB_ENDSCROLL;
  }
}

class ScrollBarPeer : public NativePeer<ScrollBar> {
 public:
  using NativePeer::NativePeer;
  void build(Window& w, QWidget* parent) override {
    bar_ = make<QScrollBar>(parent);
    bar_->setOrientation(w.hasStyle(SBS_VERT) ? Qt::Vertical : Qt::Horizontal);
    QObject::connect(bar_, &QScrollBar::actionTriggered, bar_, [this](int action) {
      if (syncing) return;
      unsigned code = scrollCode(action);
      // The place the thumb is being moved to; value is not updated until the signal's handlers
      // have run.
      int thumb = bar_->sliderPosition();
      user([code, thumb](ScrollBar& s) { s.scroll(code, thumb); });
    });
    QObject::connect(bar_, &QScrollBar::sliderReleased, bar_, [this] {
      int thumb = bar_->sliderPosition();
      user([thumb](ScrollBar& s) { s.scroll(SB_THUMBPOSITION, thumb); });
    });
  }
  void sync(Window& w) override {
    Peer::sync(w);
    auto info = static_cast<ScrollBar&>(w).info();
    syncing = true;
    // The same conversion as for a window's own bars: the page is taken off the end, so 0 to 99
    // with a page of 10 ends at 90.
    bar_->setRange(info.min, std::max(info.min, info.max - std::max(info.page - 1, 0)));
    bar_->setPageStep(std::max(1, info.page));
    bar_->setValue(info.pos);
    syncing = false;
  }

 private:
  QScrollBar* bar_ = nullptr;
};

// Says whether the program draws the control itself. The three classes keep this in different
// places: the button in its kind, the list box in a method, the list view in a style bit.
bool ownerDrawn(Window& w) {
  if (auto* b = dynamic_cast<Button*>(&w)) return b->kind() == BS_OWNERDRAW;
  if (auto* l = dynamic_cast<ListBox*>(&w)) return l->ownerDrawn();
  if (dynamic_cast<ListView*>(&w)) return w.hasStyle(LVS_OWNERDRAWFIXED);
  return false;
}

}  // namespace

int scrollBarExtent() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

// Tests from the special to the general: windows that paint themselves first, then the control
// classes, and a painted peer for the rest. The first cast that fits wins, so a class derived from
// another in this list has to be tested before its base.
std::unique_ptr<Peer> makePeer(QtBackend::Impl& impl, Window& w) {
  std::unique_ptr<Peer> p;
  if (!w.parent() || ownerDrawn(w)) p = std::make_unique<PaintedPeer>(impl, w);
  else if (dynamic_cast<MediaSurface*>(&w)) p = makeMediaPeer(impl, w);
  else if (dynamic_cast<RichEdit*>(&w)) p = std::make_unique<RichEditPeer>(impl, w);
  else if (dynamic_cast<Edit*>(&w)) p = std::make_unique<EditPeer>(impl, w);
  else if (dynamic_cast<Static*>(&w)) p = std::make_unique<StaticPeer>(impl, w);
  else if (dynamic_cast<Button*>(&w)) p = std::make_unique<ButtonPeer>(impl, w);
  else if (dynamic_cast<ComboBox*>(&w)) p = std::make_unique<ComboPeer>(impl, w);
  else if (dynamic_cast<ListBox*>(&w)) p = std::make_unique<ListBoxPeer>(impl, w);
  else if (dynamic_cast<ListView*>(&w)) p = std::make_unique<ListViewPeer>(impl, w);
  else if (dynamic_cast<Grid*>(&w)) p = std::make_unique<GridPeer>(impl, w);
  else if (dynamic_cast<HtmlView*>(&w)) p = std::make_unique<HtmlPeer>(impl, w);
  else if (dynamic_cast<TabControl*>(&w)) p = std::make_unique<TabPeer>(impl, w);
  else if (dynamic_cast<UpDown*>(&w)) p = std::make_unique<UpDownPeer>(impl, w);
  else if (dynamic_cast<DateTimePicker*>(&w)) p = std::make_unique<DatePeer>(impl, w);
  else if (dynamic_cast<ProgressBar*>(&w)) p = std::make_unique<ProgressPeer>(impl, w);
  else if (dynamic_cast<StatusBar*>(&w)) p = std::make_unique<StatusPeer>(impl, w);
  else if (dynamic_cast<Slider*>(&w)) p = std::make_unique<SliderPeer>(impl, w);
  else if (dynamic_cast<ScrollBar*>(&w)) p = std::make_unique<ScrollBarPeer>(impl, w);
  else p = std::make_unique<PaintedPeer>(impl, w);
  Peer* parent = w.parent() ? impl.peer(*w.parent()) : nullptr;
  // The parent's client, not its frame, is the Qt parent, so the child's coordinates start below a
  // menu bar. Without a parent peer the widget gets a null parent.
  p->build(w, parent ? parent->client : nullptr);
  if (p->native()) {
    // Hooked after build, so that a WM_PAINT turned into a sync finds the widget in place. The
    // peer owns the hook.
    p->hook = std::make_unique<PaintHook>(impl, w.handle());
    p->hook->hook(w.handle());
  }
  return p;
}

}  // namespace platform::win::qt
