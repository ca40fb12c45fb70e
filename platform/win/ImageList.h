#pragma once
// A list of small pictures of one size, drawn by index (list view rows,
// buttons). A picture added with a mask colour is drawn without its pixels
// of that colour.
#include <optional>
#include <vector>

#include "platform/win/DeviceContext.h"

namespace platform::win {

class ImageList {
 public:
  ImageList(int width, int height);
  Size imageSize() const { return size_; }
  int count() const { return static_cast<int>(images_.size()); }
  // Adds the pictures of a strip (as many as it is image widths wide; a
  // narrower or shorter bitmap is one picture, cut or padded to the size).
  // Returns the index of the first, -1 for an empty bitmap.
  int add(const Bitmap& strip);
  // The same, the pixels of `transparent` left out when drawn.
  int addMasked(const Bitmap& strip, Color transparent);
  bool remove(int index);
  void clear() { images_.clear(); }
  // The picture (nullptr for a bad index) and its mask colour, if any.
  const Bitmap* image(int index) const;
  std::optional<Color> maskColor(int index) const;
  // Draws picture `index` with its top-left corner at `at`; false for a bad index.
  bool draw(DeviceContext& dc, int index, Point at) const;

 private:
  struct Image {
    Bitmap bitmap;
    std::optional<Color> mask;
  };
  int addStrip(const Bitmap& strip, std::optional<Color> mask);
  Size size_;
  std::vector<Image> images_;
};

}  // namespace platform::win
