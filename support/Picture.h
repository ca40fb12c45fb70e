#pragma once
// The product picture the about box and the splash screen show: a truck on
// a scale deck under a sky, drawn into a bitmap of the given size. Each
// library keeps its own copy (its bitmap 123).
#include <algorithm>
#include <functional>
#include <string>

#include "platform/win/Controls.h"
#include "platform/win/DeviceContext.h"

namespace support {

inline platform::win::Bitmap productPicture(int width, int height, const std::string& name) {
  platform::win::Bitmap b;
  b.width = width;
  b.height = height;
  b.name = name;
  b.pixels.resize(static_cast<std::size_t>(width) * height);
  auto rgb = [](int r, int g, int bl) {
    return static_cast<std::uint32_t>(std::clamp(bl, 0, 255) << 16 | std::clamp(g, 0, 255) << 8 | std::clamp(r, 0, 255));
  };
  const int ground = height * 3 / 4;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t c = y < ground ? rgb(40 + 60 * y / ground, 80 + 80 * y / ground, 160 + 80 * y / ground)
                                   : rgb(90, 96, 90);
      // The scale deck, and the truck standing on it.
      const bool deck = y >= ground - height / 30 && y < ground && x > width / 8 && x < width * 7 / 8;
      const bool trailer = y >= ground - height * 3 / 10 && y < ground - height / 12 && x > width / 5 && x < width * 3 / 5;
      const bool cab = y >= ground - height / 5 && y < ground - height / 12 && x >= width * 3 / 5 && x < width * 3 / 4;
      const int wheelY = ground - height / 24;
      auto wheel = [&](int cx) {
        const int r = std::max(2, height / 24), dx = x - cx, dy = y - wheelY;
        return dx * dx + dy * dy <= r * r;
      };
      if (deck) c = rgb(150, 150, 150);
      if (trailer) c = rgb(200, 40, 30);
      if (cab) c = rgb(230, 230, 230);
      if (wheel(width / 4) || wheel(width / 2) || wheel(width * 2 / 3)) c = rgb(20, 20, 20);
      b.pixels[static_cast<std::size_t>(y) * width + x] = c;
    }
  return b;
}

// A control that shows a bitmap stretched over its client area (painted by
// the control itself under every backend).
class PictureControl : public platform::win::Control {
 public:
  PictureControl() : Control("HalvikPicture") {
    platform::win::MessageMap<PictureControl>(this)
        .on(platform::win::WM_PAINT, &PictureControl::onPaint)
        .on(platform::win::WM_LBUTTONDOWN, &PictureControl::onClick);
  }
  // What a left click on the picture does (nothing when not set).
  std::function<void()> onLeftClick;
  void setPicture(const platform::win::Bitmap* b) {
    picture_ = b;
    invalidate();
  }

 private:
  platform::win::LResult onPaint(platform::win::Message&) {
    auto dc = beginPaint();
    if (picture_) dc->stretchBitmap(*picture_, clientRect(), {0, 0, picture_->width, picture_->height});
    return 0;
  }
  platform::win::LResult onClick(platform::win::Message&) {
    if (onLeftClick) onLeftClick();
    return 0;
  }
  const platform::win::Bitmap* picture_ = nullptr;
};

}  // namespace support
