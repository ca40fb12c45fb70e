#include "platform/win/DialogUnits.h"

#include <cstdlib>

#include "platform/win/Loop.h"

namespace platform::win {

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int mulDiv(int a, int b, int c) {
  long long n = static_cast<long long>(a) * b;
  long long half = c / 2;
  long long q = (n >= 0 ? n + half : n - half) / c;
  return static_cast<int>(q);
}

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace

Font dialogFont() { return Font::point(80, "MS Shell Dlg"); }

DialogUnits DialogUnits::fromLetters(int widthOf52Letters, int height) {
  return DialogUnits((widthOf52Letters / 26 + 1) / 2, height);
}

DialogUnits DialogUnits::measure(DeviceContext& dc, const Font& font) {
  Font old = dc.selectFont(font);
  Size letters = dc.textExtent(kLetters);
  TextMetrics tm = dc.textMetrics();
  dc.selectFont(old);
  return fromLetters(letters.cx, tm.height);
}

DialogUnits DialogUnits::of(Window& w) {
  Loop* loop = Loop::currentOrNull();
  if (!loop || !w.alive()) {
    RecordingContext dc;
    return measure(dc, w.font() ? *w.font() : dialogFont());
  }
  Size base = loop->backend().dialogBaseUnits(w);
  return DialogUnits(base.cx, base.cy);
}

int DialogUnits::toPixelsX(int units) const { return mulDiv(units, baseX_, 4); }
int DialogUnits::toPixelsY(int units) const { return mulDiv(units, baseY_, 8); }
int DialogUnits::toUnitsX(int pixels) const { return mulDiv(pixels, 4, baseX_); }
int DialogUnits::toUnitsY(int pixels) const { return mulDiv(pixels, 8, baseY_); }

Rect DialogUnits::toPixels(const Rect& u) const {
  return Rect{toPixelsX(u.left), toPixelsY(u.top), toPixelsX(u.right), toPixelsY(u.bottom)};
}

Rect DialogUnits::toUnits(const Rect& p) const {
  return Rect{toUnitsX(p.left), toUnitsY(p.top), toUnitsX(p.right), toUnitsY(p.bottom)};
}

DialogLayout::DialogLayout(Window& window) : window_(window), units_(DialogUnits::of(window)) {}
DialogLayout::DialogLayout(Window& window, DialogUnits units) : window_(window), units_(units) {}

bool DialogLayout::place(int id, const Rect& units) {
  Window* c = window_.child(id);
  if (!c) return false;
  rects_[id] = units;
  c->move(units_.toPixels(units));
  return true;
}

Rect DialogLayout::unitsOf(int id) const {
  auto it = rects_.find(id);
  return it == rects_.end() ? Rect{} : it->second;
}

void DialogLayout::sizeWindow(Size units) {
  Rect r = window_.rect();
  Size px = units_.toPixels(units);
  window_.move(Rect{r.left, r.top, r.left + px.cx, r.top + px.cy});
}

void DialogLayout::relayout(const DialogUnits& units) {
  units_ = units;
  for (const auto& [id, rect] : rects_)
    if (Window* c = window_.child(id)) c->move(units_.toPixels(rect));
}

}  // namespace platform::win
