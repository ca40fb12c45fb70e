#include "platform/win/ImageList.h"

#include <algorithm>
#include <string>

namespace platform::win {

ImageList::ImageList(int width, int height) : size_{std::max(1, width), std::max(1, height)} {}

int ImageList::add(const Bitmap& strip) { return addStrip(strip, std::nullopt); }
int ImageList::addMasked(const Bitmap& strip, Color transparent) { return addStrip(strip, transparent & 0xFFFFFF); }

int ImageList::addStrip(const Bitmap& strip, std::optional<Color> mask) {
  if (strip.width <= 0 || strip.height <= 0) return -1;
  int first = count();
  int pieces = std::max(1, strip.width / size_.cx);
  for (int p = 0; p < pieces; ++p) {
    Bitmap b = Bitmap::filled(size_.cx, size_.cy, 32, mask ? *mask : 0xFFFFFF, strip.name + (pieces > 1 ? "#" + std::to_string(p) : ""));
    for (int y = 0; y < size_.cy && y < strip.height; ++y)
      for (int x = 0; x < size_.cx && p * size_.cx + x < strip.width; ++x) {
        std::uint32_t v = strip.at(p * size_.cx + x, y);
        if (strip.bitsPerPixel == 1) v = v ? 0xFFFFFF : 0;
        b.pixels[static_cast<std::size_t>(y * size_.cx + x)] = v & 0xFFFFFF;
      }
    images_.push_back(Image{std::move(b), mask});
  }
  return first;
}

bool ImageList::remove(int index) {
  if (index < 0 || index >= count()) return false;
  images_.erase(images_.begin() + index);
  return true;
}

const Bitmap* ImageList::image(int index) const {
  return index >= 0 && index < count() ? &images_[static_cast<std::size_t>(index)].bitmap : nullptr;
}

std::optional<Color> ImageList::maskColor(int index) const {
  return index >= 0 && index < count() ? images_[static_cast<std::size_t>(index)].mask : std::nullopt;
}

bool ImageList::draw(DeviceContext& dc, int index, Point at) const {
  const Bitmap* b = image(index);
  if (!b) return false;
  std::optional<Color> mask = maskColor(index);
  if (!mask) {
    dc.drawBitmap(*b, at);
    return true;
  }
  // Transparent: the picture inverted in, its mask anded, inverted again.
  auto picture = dc.memoryContext(*b);
  auto bits = dc.memoryContext(Bitmap::filled(b->width, b->height, 1, 0));
  picture->setBkColor(*mask);
  Rect all{0, 0, b->width, b->height};
  bits->bitBlt(all, *picture, {0, 0}, SRCCOPY);
  Color text = dc.setTextColor(0), bk = dc.setBkColor(0xFFFFFF);
  Rect dest{at.x, at.y, at.x + b->width, at.y + b->height};
  dc.bitBlt(dest, *picture, {0, 0}, SRCINVERT);
  dc.bitBlt(dest, *bits, {0, 0}, SRCAND);
  dc.bitBlt(dest, *picture, {0, 0}, SRCINVERT);
  dc.setTextColor(text);
  dc.setBkColor(bk);
  return true;
}

}  // namespace platform::win
