// ZADoreZuv stand-in: shows PNG pictures in a surface window inside the
// window it is given and keeps the state of a clip (prepared, running,
// paused, stopped) without sound or moving pictures. Every change of state
// is posted to the notice window given to Prepare.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "platform/media/MediaExports.h"
#include "platform/win/DeviceContext.h"
#include "platform/win/ImageFile.h"
#include "platform/win/Window.h"

#define ZAD_EXPORT extern "C" __attribute__((visibility("default")))

namespace win = platform::win;

namespace {

// The window the player draws a picture in, as large as the fitted rectangle.
class MediaSurface : public win::Window {
 public:
  explicit MediaSurface(win::Bitmap picture) : picture_(std::move(picture)) {
    win::MessageMap<MediaSurface>(this).on(win::WM_PAINT, &MediaSurface::OnPaint);
  }

 private:
  win::LResult OnPaint(win::Message&) {
    auto dc = beginPaint();
    const win::Rect r = clientRect();
    if (picture_.width > 0 && picture_.height > 0)
      dc->stretchBitmap(picture_, r, {0, 0, picture_.width, picture_.height});
    return 0;
  }
  win::Bitmap picture_;
};

struct Player {
  std::uint32_t area = 0;    // the window given to Init
  std::uint32_t notice = 0;  // the window given to Prepare
  std::string path;
  std::optional<win::Bitmap> picture;
  bool clip = false;  // a sound or video file
  int state = ZadNone;
  win::Handle surface;
};
Player& The() {
  static Player p;
  return p;
}

void SetState(int state) {
  Player& p = The();
  p.state = state;
  if (win::Window* w = win::Window::fromHandle(win::Handle{p.notice})) w->post(kWmMediaEvent, state);
}

void DropSurface() {
  if (win::Window* s = win::Window::fromHandle(The().surface)) s->destroy();
  The().surface = {};
}

std::string UpperExtension(const std::string& path) {
  const auto dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
  return ext;
}

}  // namespace

ZAD_EXPORT int Init(std::uint32_t window) {
  The().area = window;
  return 1;
}

ZAD_EXPORT int Prepare(const char* path, int* width, int* height, std::uint32_t noticeWindow) {
  Player& p = The();
  DropSurface();
  p.path = path ? path : "";
  p.notice = noticeWindow;
  p.picture = win::loadPngFile(p.path);
  const std::string ext = UpperExtension(p.path);
  p.clip = ext == "WAV" || ext == "MP3" || ext == "MPG" || ext == "AVI" || ext == "WMV" || ext == "ASF" ||
           ext == "ASX";
  if (width) *width = p.picture ? p.picture->width : 0;
  if (height) *height = p.picture ? p.picture->height : 0;
  if (!p.picture && !p.clip) {
    p.state = ZadNone;
    return 0;
  }
  SetState(ZadPrepared);
  return 1;
}

ZAD_EXPORT int Play(std::uint32_t window, int left, int top, int right, int bottom) {
  Player& p = The();
  if (!p.picture) return p.clip ? 1 : 0;
  win::Window* area = win::Window::fromHandle(win::Handle{window});
  if (!area) return 0;
  DropSurface();
  auto* s = area->makeChild<MediaSurface>(*p.picture);
  if (!s->create("MediaSurface", p.path, win::WS_CHILD | win::WS_VISIBLE, {left, top, right, bottom}, area, 0))
    return 0;
  p.surface = s->handle();
  return 1;
}

ZAD_EXPORT int Move(int left, int top, int right, int bottom) {
  if (win::Window* s = win::Window::fromHandle(The().surface)) s->move({left, top, right, bottom});
  return 1;
}

ZAD_EXPORT int Run() {
  if (!The().clip) return 0;
  SetState(ZadRunning);
  return 1;
}

ZAD_EXPORT int Pause() {
  if (The().state != ZadRunning) return 0;
  SetState(ZadPaused);
  return 1;
}

ZAD_EXPORT int Stop() {
  const int s = The().state;
  if (s != ZadRunning && s != ZadPaused) return 0;
  SetState(ZadStopped);
  return 1;
}

ZAD_EXPORT int Close() {
  DropSurface();
  Player& p = The();
  p.path.clear();
  p.picture.reset();
  p.clip = false;
  p.state = ZadNone;
  return 1;
}

// The state after the last notice.
ZAD_EXPORT int Event() { return The().state; }

ZAD_EXPORT int DeInit() {
  Close();
  The() = Player();
  return 1;
}
