// ZADoreZuv stand-in: shows PNG, JPEG and uncompressed BMP pictures in a
// surface window inside the
// window it is given and keeps the state of a clip (prepared, running,
// paused, stopped) without sound or moving pictures. Every change of state
// is posted to the notice window given to Prepare.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

std::optional<win::Bitmap> LoadJpeg(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  jpeg_decompress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
  err.mgr.output_message = [](j_common_ptr) {};
  // Everything with a destructor lives before the jump point: a decoding
  // error jumps back past no constructor.
  std::optional<win::Bitmap> out;
  win::Bitmap b;
  std::vector<JSAMPLE> row;
  if (setjmp(err.jump) == 0) {
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    b = win::Bitmap::filled(static_cast<int>(info.output_width), static_cast<int>(info.output_height), 32, 0xFFFFFF,
                            path);
    row.assign(static_cast<std::size_t>(info.output_width) * 3, 0);
    while (info.output_scanline < info.output_height) {
      const int y = static_cast<int>(info.output_scanline);
      JSAMPROW rows[1] = {row.data()};
      jpeg_read_scanlines(&info, rows, 1);
      for (int x = 0; x < b.width; ++x)
        b.pixels[static_cast<std::size_t>(y) * b.width + x] =
            row[x * 3] | (row[x * 3 + 1] << 8) | (static_cast<std::uint32_t>(row[x * 3 + 2]) << 16);
    }
    jpeg_finish_decompress(&info);
    out = std::move(b);
  }
  jpeg_destroy_decompress(&info);
  std::fclose(f);
  return out;
}

// An uncompressed 24- or 32-bit BMP.
std::optional<win::Bitmap> LoadBmp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (d[at + 3] << 24));
  };
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M' || u32(30) != 0) return std::nullopt;
  const auto offset = u32(10);
  const auto width = static_cast<std::int32_t>(u32(18)), height = static_cast<std::int32_t>(u32(22));
  const int bits = d[28] | (d[29] << 8);
  if ((bits != 24 && bits != 32) || width <= 0 || height == 0 || width > 16384 || std::abs(height) > 16384)
    return std::nullopt;
  const std::size_t stride = (static_cast<std::size_t>(width) * (bits / 8) + 3) / 4 * 4;
  const int rows = std::abs(height);
  if (offset + stride * rows > d.size()) return std::nullopt;
  win::Bitmap b = win::Bitmap::filled(width, rows, 32, 0xFFFFFF, path);
  for (int y = 0; y < rows; ++y) {
    const std::size_t line = offset + stride * static_cast<std::size_t>(height > 0 ? rows - 1 - y : y);
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &d[line + static_cast<std::size_t>(x) * (bits / 8)];
      b.pixels[static_cast<std::size_t>(y) * width + x] = p[2] | (p[1] << 8) | (static_cast<std::uint32_t>(p[0]) << 16);
    }
  }
  return b;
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
  const std::string ext = UpperExtension(p.path);
  p.picture = ext == "PNG" ? win::loadPngFile(p.path) : ext == "JPG" ? LoadJpeg(p.path)
              : ext == "BMP" ? LoadBmp(p.path) : std::nullopt;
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
