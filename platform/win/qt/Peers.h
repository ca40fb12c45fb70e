#pragma once
// Inside the Qt backend: the peers (the Qt widgets of the framework's
// windows), the painter context and the conversions between the two worlds.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "platform/win/Loop.h"
#include "platform/win/Window.h"
#include "platform/win/qt/QtBackend.h"

class QMenuBar;
class QSocketNotifier;
class QTimer;
class QSystemTrayIcon;

namespace platform::win::qt {

inline QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string us(const QString& s) { return s.toUtf8().toStdString(); }
inline QColor qtColor(Color c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline Color fromQt(const QColor& c) { return rgb(c.red(), c.green(), c.blue()); }
inline QRect qtRect(const Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }
// "&File" shown without its mnemonic mark ("&&" is a plain '&').
QString withoutMnemonic(const std::string& text);

// The installed face that stands in for a Windows face name ("Arial" ->
// "Liberation Sans"); a face with " Bold" / " Italic" at its end sets those.
struct FaceMatch {
  QString family;
  bool bold = false;
  bool italic = false;
};
FaceMatch mapFace(const std::string& face);
// The Windows face name of an installed family (the reverse of mapFace).
std::string windowsFace(const QString& family);
// A Qt font for a framework font; pixelHeight > 0 gives its height in pixels
// (for a positive Font::height the character cell, else the em), else its
// point size is used.
QFont qtFont(const Font& f, int pixelHeight = 0);

class Peer;

// What a dialog answered; its handlers hold it, so it outlives the question.
struct Answer {
  bool answered = false;
  int result = IDCANCEL;
  ModalRequest values;  // what the dialog chose (paths, colour, font, ...)
  void answer(int r) {
    if (answered) return;
    answered = true;
    result = r;
  }
};

struct OpenModal {
  const ModalRequest* request = nullptr;  // identity only
  int depth = 0;
  QPointer<QWidget> dialog;
  std::shared_ptr<Answer> state = std::make_shared<Answer>();
  ~OpenModal() {
    if (dialog) {
      dialog->blockSignals(true);
      dialog->hide();
      dialog->deleteLater();
    }
  }
};

// A drawing surface of a painted window: the image its WM_PAINT draws into,
// shown by the widget.
struct Surface {
  QImage image;
  std::unique_ptr<QPainter> painter;
  int users = 0;
  std::vector<std::string> texts;  // drawn since the last full paint began
};

// A device context drawing with QPainter onto a surface; logical
// coordinates, mapping modes and the selected objects are the recording
// context's, text is measured with Qt's font metrics.
std::unique_ptr<DeviceContext> makePainterContext(Surface& s, QWidget* widget, bool clearTexts);
// A context that only measures text with Qt's font metrics.
std::unique_ptr<DeviceContext> makeMeasureContext();

// Where a painter context draws when it is not a window's surface (the
// printing layer's pages): the painter of the moment (nullptr: nothing is
// drawn now, text is still measured), the device text is measured on
// (nullptr: the screen), and each text drawn.
class PaintTarget {
 public:
  virtual ~PaintTarget() = default;
  virtual QPainter* painter() = 0;
  virtual QPaintDevice* metricsDevice() = 0;
  virtual void drewText(const QString&) {}
};
// The same context over a target that outlives it, for a device of the
// given resolution.
std::unique_ptr<DeviceContext> makePainterContext(PaintTarget& target, Size pixelsPerInch);

struct QtBackend::Impl {
  explicit Impl(QtBackend& b) : backend(b) {}
  QtBackend& backend;
  std::unordered_map<std::uint32_t, std::unique_ptr<Peer>> peers;
  std::set<std::uint32_t> dirty;
  std::set<std::uint32_t> fetchers;  // peers that ask for rows each turn
  bool focusDirty = false;
  bool trayDirty = false;
  // User input waiting to reach the core, in the order it came.
  std::deque<std::function<void()>> actions;
  QObject* app = nullptr;  // the application object, when this backend made it
  QObject* keyFilter = nullptr;
  QTimer* wakeTimer = nullptr;
  std::map<int, std::pair<QSocketNotifier*, QSocketNotifier*>> notifiers;
  bool woke = false;
  using OpenModal = qt::OpenModal;
  std::vector<std::unique_ptr<OpenModal>> modals;
  std::map<std::pair<std::uint32_t, unsigned>, QSystemTrayIcon*> tray;
  int busy = 0;

  Peer* peer(Handle h) const;
  Peer* peer(const Window& w) const { return peer(w.handle()); }
  void markDirty(Handle h) { dirty.insert(h.value); }
  // Queues what a user did; it runs in the core when the queue is quiet.
  void act(std::function<void()> fn) { actions.push_back(std::move(fn)); }
  // For a widget (or one inside it) the window it shows, nullptr when none.
  Window* windowOf(QObject* o) const;
  void syncDirty();
  void syncFocus();
  void syncTray();
  void openModal(ModalRequest& r);
  void closeAbandoned();
};

class Peer {
 public:
  Peer(QtBackend::Impl& impl, Window& w) : impl(impl), handle(w.handle()) {}
  virtual ~Peer();
  // Makes the widgets; parent: the parent peer's client widget (nullptr for a top-level).
  virtual void build(Window& w, QWidget* parent) = 0;
  // Brings the widget up to the window's state (runs in the core's turn).
  virtual void sync(Window& w);
  // Whether the core's own WM_PAINT is skipped (a native widget draws itself).
  virtual bool native() const { return true; }
  virtual Surface* surface() { return nullptr; }
  // Rows an owner-data view still has to ask for (when wantsFetch()).
  virtual void fetch(Window&) {}
  virtual bool wantsFetch() const { return false; }
  Window* window() const { return Window::fromHandle(handle); }
  void geometryFromCore(Window& w);
  // Colours the parent gives through WM_CTLCOLOR*: applied to the palette.
  void applyControlColors(Window& w, unsigned msg, QWidget* target);

  QtBackend::Impl& impl;
  Handle handle;
  QPointer<QWidget> frame;   // the outermost widget
  QWidget* client = nullptr; // children and painting
  QMenuBar* menuBar = nullptr;
  bool syncing = false;
  std::unique_ptr<MessageFilter> hook;
};

// Marks a widget as showing the window of handle h (windowOf finds it).
void mark(QWidget* w, Handle h);
// The peer of a media surface (MediaPeer.cpp).
std::unique_ptr<Peer> makeMediaPeer(QtBackend::Impl& impl, Window& w);
// What Qt reads of a media file: pictures through its image reader, clips
// through Qt Multimedia.
MediaInfo qtProbeMedia(const std::string& path);
// Whether Qt plays the surface's clip: one with pictures, or a sound when
// an audio output is there.
bool qtPlaysMedia(MediaSurface& surface);
// A colour memory context drawn with Qt (text included).
std::unique_ptr<DeviceContext> makeMemoryContext(const Bitmap& bitmap);

// The peer for a window, by its class.
std::unique_ptr<Peer> makePeer(QtBackend::Impl& impl, Window& w);
// The thickness of the scroll bars the painted windows show (the style's).
int scrollBarExtent();
// Qt key -> virtual key (0: none), for the key filter.
int virtualKey(int qtKey);

}  // namespace platform::win::qt
