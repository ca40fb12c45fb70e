/*
 * Draws a picture so that the pixels of its background colour leave the destination visible, using
 * a mask that is built at first need and kept until LoadBitmap replaces the picture.
 */
#include "common/lists/TransBitmap.h"

#include "platform/win/Resources.h"

namespace win = platform::win;

bool CTransBitmap::LoadBitmap(int id) {
  const win::Bitmap* b = win::loadBitmapResource(id);
  if (!b) return false;
  m_bitmap = *b;
  m_mask = {};
  return IsLoaded();
}

const win::Bitmap& CTransBitmap::GetMask() {
  if (m_mask.pixels.empty() && IsLoaded()) {
    win::RecordingContext screen;
    auto picture = screen.memoryContext(m_bitmap);
    // A copy from colour to monochrome gives 1 where a source pixel equals the source's background
    // colour and 0 elsewhere.
    picture->setBkColor(m_bitmap.at(0, 0));
    auto mono = screen.memoryContext(win::Bitmap::filled(m_bitmap.width, m_bitmap.height, 1, 0, "mask"));
    mono->bitBlt({0, 0, m_bitmap.width, m_bitmap.height}, *picture, {0, 0}, win::SRCCOPY);
    if (const win::Bitmap* m = mono->bitmap()) m_mask = *m;
  }
  return m_mask;
}

void CTransBitmap::DrawTransparent(win::DeviceContext& dc, int x, int y) {
  if (!IsLoaded()) return;
  const int w = m_bitmap.width, h = m_bitmap.height;
  const win::Rect all{0, 0, w, h};
  GetMask();
  auto mem = dc.memoryContext(win::Bitmap::filled(w, h, 32, dc.bkColor(), "transparent"));
  mem->bitBlt(all, dc, {x, y}, win::SRCCOPY);  // leaves the background colour where dc has no pixels
  auto picture = dc.memoryContext(m_bitmap);
  auto mask = dc.memoryContext(m_mask);
  // Mask bit 1 now copies as white and bit 0 as black. With D the destination and P the picture,
  // bit 1 gives ((D^P) & FFFFFF) ^ P = D and bit 0 gives ((D^P) & 0) ^ P = P.
  mem->setBkColor(0xFFFFFF);
  mem->setTextColor(0);
  mem->bitBlt(all, *picture, {0, 0}, win::SRCINVERT);
  mem->bitBlt(all, *mask, {0, 0}, win::SRCAND);
  mem->bitBlt(all, *picture, {0, 0}, win::SRCINVERT);
  dc.bitBlt({x, y, x + w, y + h}, *mem, {0, 0}, win::SRCCOPY);
}
