#pragma once
// CTransBitmap: a bitmap drawn with its background colour (the colour of its
// top-left pixel) left out, so the destination shows through there.
#include "platform/win/DeviceContext.h"

class CTransBitmap {
 public:
  CTransBitmap() = default;
  explicit CTransBitmap(platform::win::Bitmap bitmap) : m_bitmap(std::move(bitmap)) {}
  // Takes bitmap resource `id`; false when there is none.
  bool LoadBitmap(int id);
  bool IsLoaded() const { return m_bitmap.width > 0 && m_bitmap.height > 0; }
  int GetWidth() const { return m_bitmap.width; }
  int GetHeight() const { return m_bitmap.height; }
  // Draws the bitmap at (x, y) of `dc`: the picture XOR the destination,
  // AND the mask, XOR the picture again, in a memory copy of the destination
  // copied back. A destination whose pixels cannot be read (a window) is
  // taken to be its background colour.
  void DrawTransparent(platform::win::DeviceContext& dc, int x, int y);
  // The mask: 1 (white) where the picture has its background colour.
  const platform::win::Bitmap& GetMask();

 private:
  platform::win::Bitmap m_bitmap;
  platform::win::Bitmap m_mask;
};
