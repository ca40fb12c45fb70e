// ZADoreZuv stand-in: the player over the window framework's media surface.
// Prepare makes the surface (hidden) inside the window given to Init and
// opens the file there, which gives a picture's or a clip's size; Play shows
// it at the fitted rectangle; Run, Pause and Stop work a clip's states. The
// surface posts each change of state to the notice window given to Prepare.
#include <cstdint>
#include <string>

#include "platform/media/MediaExports.h"
#include "platform/win/MediaSurface.h"
#include "platform/win/Window.h"

#define ZAD_EXPORT extern "C" __attribute__((visibility("default")))

namespace win = platform::win;

namespace {

struct Player {
  std::uint32_t area = 0;  // the window given to Init
  win::Handle surface;
};
Player& The() {
  static Player p;
  return p;
}

win::MediaSurface* Surface() { return dynamic_cast<win::MediaSurface*>(win::Window::fromHandle(The().surface)); }

// The surface inside `parent`, made there (hidden) when it has none yet.
win::MediaSurface* SurfaceIn(win::Window& parent) {
  win::MediaSurface* s = Surface();
  if (s && s->parent() == &parent) return s;
  if (s) s->destroy();
  s = parent.makeChild<win::MediaSurface>();
  if (!s->create("MediaSurface", "", win::WS_CHILD, parent.clientRect(), &parent, 0)) return nullptr;
  The().surface = s->handle();
  return s;
}

}  // namespace

ZAD_EXPORT int Init(std::uint32_t window) {
  The().area = window;
  return 1;
}

ZAD_EXPORT int Prepare(const char* path, int* width, int* height, std::uint32_t noticeWindow) {
  if (width) *width = 0;
  if (height) *height = 0;
  win::Window* area = win::Window::fromHandle(win::Handle{The().area});
  win::MediaSurface* s = area ? SurfaceIn(*area) : nullptr;
  if (!s || !path) return 0;
  s->show(false);
  s->setNotice(win::Handle{noticeWindow}, kWmMediaEvent);
  if (!s->open(path)) return 0;
  if (width) *width = s->info().size.cx;
  if (height) *height = s->info().size.cy;
  return 1;
}

ZAD_EXPORT int Play(std::uint32_t window, int left, int top, int right, int bottom) {
  win::Window* target = win::Window::fromHandle(win::Handle{window});
  win::MediaSurface* s = Surface();
  if (!target || !s || s->state() == win::MediaState::None) return 0;
  if (s->parent() != target) return 0;  // prepared for another window
  s->move({left, top, right, bottom});
  s->show(true);
  return 1;
}

ZAD_EXPORT int Move(int left, int top, int right, int bottom) {
  if (win::MediaSurface* s = Surface()) s->move({left, top, right, bottom});
  return 1;
}

ZAD_EXPORT int Run() {
  win::MediaSurface* s = Surface();
  return s && s->run() ? 1 : 0;
}

ZAD_EXPORT int Pause() {
  win::MediaSurface* s = Surface();
  return s && s->pause() ? 1 : 0;
}

ZAD_EXPORT int Stop() {
  win::MediaSurface* s = Surface();
  return s && s->stop() ? 1 : 0;
}

ZAD_EXPORT int Close() {
  if (win::MediaSurface* s = Surface()) {
    s->close();
    s->show(false);
  }
  return 1;
}

// The state after the last notice.
ZAD_EXPORT int Event() {
  win::MediaSurface* s = Surface();
  return s ? static_cast<int>(s->state()) : ZadNone;
}

ZAD_EXPORT int DeInit() {
  if (win::MediaSurface* s = Surface()) s->destroy();
  The() = Player();
  return 1;
}
