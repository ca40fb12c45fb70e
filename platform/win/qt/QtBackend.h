#pragma once
// The Qt 6 display backend: every window and control of the framework gets a
// Qt widget that mirrors its state, user input comes back as the framework's
// own calls and messages, and the loop sleeps in Qt's event loop. This header
// carries no Qt header: programs include it to choose their backend.
#include <memory>
#include <string>

#include "platform/win/Backend.h"

class QWidget;

namespace platform::win::qt {

// The display a program asked for: `--display=qt|headless|auto` on its command
// line, else the environment variable HALVIK_DISPLAY with the same values.
enum class DisplayChoice { Auto, Qt, Headless };
DisplayChoice requestedDisplay(int argc, char** argv);
// Whether a desktop display is there (DISPLAY, WAYLAND_DISPLAY, or a Qt
// platform named in QT_QPA_PLATFORM).
bool displayAvailable();
// The backend for a program: Qt when asked for, or on Auto when a display
// is there; headless otherwise. nullptr means headless (the Loop's default).
std::unique_ptr<Backend> chooseBackend(int argc, char** argv);

class QtBackend : public Backend {
 public:
  // Makes the Qt application object when the process has none.
  QtBackend();
  ~QtBackend() override;

  void created(Window& w) override;
  void destroyed(Window& w) override;
  void changed(Window& w, Change c) override;
  std::unique_ptr<DeviceContext> paintContext(Window& w) override;
  std::unique_ptr<DeviceContext> measureContext(Window& w) override;
  Size dialogBaseUnits(Window& w) override;
  void modal(ModalRequest& request) override;
  void pump() override;
  int wait(std::vector<WaitDescriptor>& fds, int timeoutMs) override;
  void setBusy(bool on) override;
  void setClipboardText(const std::string& text) override;
  std::string clipboardText() override;
  void trayChanged() override;
  void captureChanged(Window* w) override;
  Rect workArea() override;
  int scrollBarExtent() override;
  void setCursor(Window* under, Cursor c) override;
  MediaInfo probeMedia(const std::string& path) override;
  bool playsMedia(MediaSurface& surface) override;
  std::unique_ptr<DeviceContext> memoryContext(const Bitmap& bitmap) override;

  // The widget that shows a window (its frame for a top-level one), and the
  // widget its children and its painting go into; nullptr when none.
  QWidget* widget(const Window& w) const;
  QWidget* clientWidget(const Window& w) const;
  // Texts a painted window drew in its last paint, for checks.
  std::vector<std::string> paintedTexts(const Window& w) const;
  // Renders a window with its children into a PNG file.
  bool saveScreenshot(const Window& w, const std::string& path) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::win::qt
