#include "common/lists/ListBitmaps.h"

#include <cstdint>

#include "platform/win/Resources.h"

namespace win = platform::win;

namespace {

constexpr std::uint32_t kMask = 0xFF00FF;

// A strip of two pictures of `size`: a filled card of `colour` with a darker
// edge, and the same card crossed out in red.
win::Bitmap Strip(int size, std::uint32_t colour) {
  win::Bitmap b = win::Bitmap::filled(2 * size, size, 32, kMask);
  const std::uint32_t edge = (colour >> 1) & 0x7F7F7F;
  for (int pic = 0; pic < 2; ++pic) {
    for (int y = 2; y < size - 2; ++y) {
      for (int x = 1; x < size - 1; ++x) {
        const bool border = y == 2 || y == size - 3 || x == 1 || x == size - 2;
        std::uint32_t c = border ? edge : colour;
        if (pic == 1 && (x - y == -1 || x - y == 0 || x + y == size - 1 || x + y == size)) c = 0x0000C0;
        b.pixels[static_cast<std::size_t>(y * b.width + pic * size + x)] = c;
      }
    }
  }
  return b;
}

}  // namespace

void RegisterListBitmaps() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!win::loadBitmapResource(502)) win::addBitmapResource(502, Strip(32, 0xE0C080));
  // One colour a table, so the lists tell apart at a glance.
  static constexpr std::uint32_t kColours[] = {0x3080E0, 0x40B040, 0xD08030, 0xB050B0, 0x2090C0, 0x8080FF,
                                               0x808080, 0x909090, 0xA0A0A0, 0xB0B0B0, 0x707070, 0x606060,
                                               0x909060, 0x609090, 0x906090, 0x607090, 0x30A0A0, 0xA03030,
                                               0x3030A0, 0x20A060, 0xA06020};
  for (int id = 504; id <= 524; ++id) {
    if (!win::loadBitmapResource(id)) win::addBitmapResource(id, Strip(16, kColours[id - 504]));
  }
}
