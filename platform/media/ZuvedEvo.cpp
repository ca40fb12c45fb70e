// ZUVedEvo stand-in: no camera here. A capture writes a generated picture,
// with the target's caption, item name and the time written on it, into the
// folder of the current target, named <table>_<name>_<n>.png with the name
// encoded as the station's media names are (every byte outside A-Z, a-z,
// 0-9 and '-' as %HH), and tells the target's window.
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/media/MediaExports.h"
#include "platform/sys/Files.h"
#include "platform/win/Backend.h"
#include "platform/win/DeviceContext.h"
#include "platform/win/ImageFile.h"
#include "platform/win/Loop.h"
#include "platform/win/Window.h"

#define ZUV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Target {
  std::string folder;
  int table = 0;
  std::string name;
  std::string caption;
  std::uint32_t window = 0;
};
Target& Current() {
  static Target t;
  return t;
}

std::string Encoded(const std::string& name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// A 160 by 120 picture: a band whose colour follows the capture's time and
// device, so two captures differ.
platform::win::Bitmap Generated(int device) {
  auto b = platform::win::Bitmap::filled(160, 120, 32, 0x00404040u, "capture");
  const auto t = static_cast<std::uint32_t>(std::time(nullptr));
  for (int y = 20; y < 100; ++y)
    for (int x = 10; x < 150; ++x)
      b.pixels[y * 160 + x] = ((t * 37u + x) & 0xFF) | (((y * 2u) & 0xFF) << 8) | ((device * 60u & 0xFF) << 16);
  return b;
}

// The caption, the item and the time in white on the picture's dark top and
// bottom. Text is drawn where the display backend has glyphs (Qt); the
// headless backend's context records it.
platform::win::Bitmap Labelled(const platform::win::Bitmap& picture, const std::string& caption,
                               const std::string& name) {
  namespace win = platform::win;
  win::Loop* loop = win::Loop::currentOrNull();
  if (!loop) return picture;
  auto dc = loop->backend().memoryContext(picture);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char when[32];
  std::strftime(when, sizeof when, "%m/%d/%Y %H:%M:%S", &local);
  dc->selectFont(win::Font::point(90, "Arial", win::FW_BOLD));
  dc->setBkMode(win::TRANSPARENT);
  dc->setTextColor(0xFFFFFF);
  win::Rect top{4, 2, picture.width - 4, 20}, item{4, 100, picture.width - 4, 118};
  dc->drawText(caption, top, win::DT_LEFT | win::DT_SINGLELINE | win::DT_END_ELLIPSIS | win::DT_NOPREFIX);
  dc->drawText(name + "  " + when, item, win::DT_LEFT | win::DT_SINGLELINE | win::DT_END_ELLIPSIS | win::DT_NOPREFIX);
  const win::Bitmap* out = dc->bitmap();
  return out ? *out : picture;
}

}  // namespace

ZUV_EXPORT int Init(std::uint32_t, int, int) { return 1; }

ZUV_EXPORT int SetPath(const char* folder, int table, const char* name, const char* caption, std::uint32_t window) {
  Target& t = Current();
  t.folder = folder ? folder : "";
  if (!t.folder.empty() && t.folder.back() != '/') t.folder += '/';
  t.table = table;
  t.name = name ? name : "";
  t.caption = caption ? caption : "";
  t.window = window;
  return 1;
}

ZUV_EXPORT int DeInit() {
  Current() = Target();
  return 1;
}

// Stores one picture for the current target; 1 when stored.
ZUV_EXPORT int Capture(const char*, int, const char*, const char*, int, int device, int) {
  const Target& t = Current();
  if (t.folder.empty()) return 0;
  const std::string bytes = platform::win::pngBytes(Labelled(Generated(device), t.caption, t.name));
  if (bytes.empty()) return 0;
  const std::string stem = t.folder + std::to_string(t.table) + "_" + Encoded(t.name) + "_";
  for (int n = 1; n <= 99999; ++n) {
    const std::error_code ec = platform::sys::createExclusive(stem + std::to_string(n) + ".png", bytes);
    if (ec == std::errc::file_exists) continue;
    if (ec) return 0;
    if (platform::win::Window* w = platform::win::Window::fromHandle(platform::win::Handle{t.window}))
      w->post(kWmMediaCaptured);
    return 1;
  }
  return 0;
}

// One device, ended by a carriage return.
ZUV_EXPORT int List(char16_t* buffer, int capacity) {
  const std::u16string names = u"Test camera\r";
  if (!buffer || capacity <= 0) return 0;
  const int n = std::min<int>(static_cast<int>(names.size()), capacity - 1);
  for (int i = 0; i < n; ++i) buffer[i] = names[i];
  buffer[n] = u'\0';
  return 1;
}
