#pragma once
// The display backend: mirrors the state of the windows (it never owns it),
// turns user input into the messages of the framework, paints, and runs the
// modal things (message boxes, dialogs, common dialogs, popup menus).
// See README.md for how a backend attaches.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/DeviceContext.h"
#include "platform/win/MediaSurface.h"
#include "platform/win/Window.h"

namespace platform::win {

class Dialog;
class Menu;

// One modal question. A backend answers it through complete(); the loop runs
// (timers, posted messages, descriptor watches) until it is done.
struct ModalRequest {
  enum class Kind { MessageBox, Dialog, OpenFile, SaveFile, Folder, Color, Font, PrintSetup, PopupMenu };
  Kind kind = Kind::MessageBox;
  Window* owner = nullptr;
  std::string text;      // message box text, folder browser prompt
  std::string caption;   // title
  unsigned flags = 0;    // message box style; file dialog options
  // file dialogs: the filter in "Name|*.EXT;*.EXT2|...||" form, the default
  // extension, the initial and then the chosen path; folder: initial/chosen
  std::string filter, defaultExt, path, folder;
  int filterIndex = 1;
  platform::win::Color color = 0;
  platform::win::Font font;
  // print set-up
  std::string printer;
  int copies = 1;
  bool landscape = false;
  platform::win::Menu* menu = nullptr;        // popup menu: result is the chosen command (0 none)
  platform::win::Dialog* dialog = nullptr;    // modal dialog: result is its EndDialog value
  bool done = false;
  int result = 0;
  void complete(int r) { result = r; done = true; }
};

// Filter parts of a "Name|pattern|Name|pattern||" filter.
struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // "*.ASC"
};
std::vector<FileFilter> parseFilter(const std::string& filter);

// Told about every window's life and state changes.
class WindowObserver {
 public:
  virtual ~WindowObserver() = default;
  virtual void created(Window&) {}
  virtual void destroyed(Window&) {}
  virtual void changed(Window&, Change) {}
};

// A descriptor the loop sleeps on: the events it waits for and, after
// Backend::wait, those that are ready (poll() bits, see WATCH_READ ...).
struct WaitDescriptor {
  int fd = -1;
  unsigned events = 0;
  unsigned ready = 0;
};

class Backend : public WindowObserver {
 public:
  virtual std::unique_ptr<DeviceContext> paintContext(Window& w) = 0;
  // A context that only measures text in the window's terms (nothing is
  // drawn or recorded as a paint); the default is a paint context.
  virtual std::unique_ptr<DeviceContext> measureContext(Window& w) { return paintContext(w); }
  // The dialog base units (average letter width, height) of the text the
  // window's controls show. The default measures the window's font (else
  // the dialog font) on the measuring context.
  virtual Size dialogBaseUnits(Window& w);
  // Where the loop sleeps: until a descriptor is ready, `timeoutMs` has
  // passed (-1: no limit) or the backend has input of its own to pump.
  // Returns how many descriptors are ready. The default is poll(); a backend
  // with an event loop of its own sleeps in that.
  virtual int wait(std::vector<WaitDescriptor>& fds, int timeoutMs);
  // Called on each turn of a modal loop until the request is done.
  virtual void modal(ModalRequest& request) = 0;
  // Turns pending user input into messages (each turn of the loop).
  virtual void pump() {}
  // A long operation runs (the wait cursor) or has ended.
  virtual void setBusy(bool on) { (void)on; }
  // The icons of the notification area changed (see trayIcons()).
  virtual void trayChanged() {}
  // The part of the screen maximised windows fill.
  virtual Rect workArea() { return Rect{0, 0, 1024, 768}; }
  // The thickness of a window's own scroll bar (the width of a vertical
  // one, the height of a horizontal one); the client area gives it up.
  static constexpr int kScrollBarExtent = 17;  // without a display's style
  virtual int scrollBarExtent() { return kScrollBarExtent; }
  // The window that has the mouse capture changed (nullptr: none).
  virtual void captureChanged(Window* w) { (void)w; }
  // The cursor shape over `under` (the window of the last mouse message, or nullptr).
  virtual void setCursor(Window* under, Cursor c) { (void)under, (void)c; }
  // What a media file is as this backend shows or plays it (the default
  // reads its headers: probeMediaFile).
  virtual MediaInfo probeMedia(const std::string& path) { return probeMediaFile(path); }
  // Asked as a surface's clip starts running: whether the backend plays it
  // itself (and then reports its position and end); else the surface runs
  // on the loop's clock.
  virtual bool playsMedia(MediaSurface& surface) { (void)surface; return false; }
  // A memory context for a bitmap drawn without any window (the core's:
  // text is recorded, not drawn).
  virtual std::unique_ptr<DeviceContext> memoryContext(const Bitmap& bitmap);
  virtual void setClipboardText(const std::string& text) { clipboard_ = text; }
  virtual std::string clipboardText() { return clipboard_; }

 private:
  std::string clipboard_;
};

// The backend of tests and unattended runs: no pixels, paints into recording
// contexts kept per window, and asks a scripted responder every modal
// question, recording each one.
class HeadlessBackend : public Backend {
 public:
  // Answers a request: a value ends it with that result; nullopt lets the
  // modal loop turn again (a responder may work the dialog's controls, or
  // advance the clock, and answer later).
  using Responder = std::function<std::optional<int>(ModalRequest&)>;
  void setResponder(Responder r) { responder_ = std::move(r); }
  // Answers queued in order, one per request (IDOK, IDNO, ...).
  void queueAnswers(std::vector<int> answers);

  struct Record {
    ModalRequest::Kind kind;
    std::string text, caption, filter, path;
    unsigned flags = 0;
    int result = 0;
  };
  const std::vector<Record>& asked() const { return asked_; }
  void clearAsked() { asked_.clear(); }
  // Message box texts asked, in order.
  std::vector<std::string> messageBoxTexts() const;

  // What the window painted last (nullptr when it never painted).
  const RecordingContext* lastPaint(const Window& w) const;

  std::unique_ptr<DeviceContext> paintContext(Window& w) override;
  std::unique_ptr<DeviceContext> measureContext(Window&) override { return std::make_unique<RecordingContext>(); }
  void modal(ModalRequest& request) override;
  void destroyed(Window& w) override;
  // The result of a request nobody answers: the default button of a message
  // box, IDCANCEL for everything else.
  static int defaultAnswer(const ModalRequest& request);

 private:
  void finish(ModalRequest& request, int result);
  Responder responder_;
  std::vector<int> queued_;
  std::vector<Record> asked_;
  friend class PaintRecording;
  std::map<std::uint32_t, RecordingContext> paints_;
};

}  // namespace platform::win
