/*
 * Provides two drawing targets: RecordingContext keeps a list of the operations asked of it, each
 * with a copy of the drawing state, and MemoryContext also carries out fills, rectangles, lines
 * and bitmap copies on the pixels of its own bitmap. Both work from one state that holds the
 * mapping, the clip and the selected tools, and that saveDC and restoreDC stack. Coordinates go
 * from logical to device units, are sorted and cut to the bitmap, and then pass the clip test
 * pixel by pixel. Recorded text is measured by a fixed rule based on the font height, not by real
 * glyphs.
 */
#include "platform/win/DeviceContext.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/win/Text.h"

namespace platform::win {

Font Font::point(int tenths, const std::string& face, int weight) {
  Font f;
  f.face = face;
  f.pointSize = tenths;
  f.weight = weight;
  return f;
}

// A height other than 0 wins, whatever its sign. Otherwise the size in tenths of a point becomes
// pixels at 720 tenths an inch, rounded by the 360: 100 tenths at 96 pixels an inch give 9960 /
// 720 = 13. Converting two points back to logical units and subtracting cancels the origins. The
// result is at least 1.
int fontHeight(const DeviceContext& dc, const Font& f) {
  if (f.height != 0) return std::abs(f.height);
  int pixels = (f.pointSize * dc.pixelsPerInch().cy + 360) / 720;
  Point a = dc.toLogical(Point{0, 0});
  Point b = dc.toLogical(Point{0, pixels});
  return std::max(1, std::abs(b.y - a.y));
}

// Draws the pieces between tabs one by one and returns the distance advanced from p.x. A single
// tab stop is a repeating interval; with none, or one that is not positive, the interval is eight
// average characters. Stops count from tabOrigin, not from p.x.
Size DeviceContext::tabbedTextOut(Point p, const std::string& text, const std::vector<int>& tabStops, int tabOrigin) {
  const int lineHeight = textMetrics().height;
  int every = tabStops.size() == 1 ? tabStops.front() : 0;
  if (every <= 0) every = std::max(1, 8 * textMetrics().aveCharWidth);
  int x = p.x;
  for (std::size_t start = 0;;) {
    const std::size_t tab = text.find('\t', start);
    const std::string piece = text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    if (!piece.empty()) {
      textOut(Point{x, p.y}, piece);
      x += textExtent(piece).cx;
    }
    if (tab == std::string::npos) break;
    const int at = x - tabOrigin;
    int next = 0;
    bool stopped = false;
    // The first stop strictly right of the text is taken, so text ending exactly on a stop moves
    // on to the next. Beyond the last stop the repeating interval takes over.
    if (tabStops.size() > 1) {
      for (int stop : tabStops)
        if (stop > at) {
          next = stop;
          stopped = true;
          break;
        }
    }
    // The smallest multiple of `every` greater than `at`. With 64, a position of 64 gives 128.
    // Division truncates towards zero, so negative positions need their own form: -64 gives 0 and
    // -65 gives -64.
    if (!stopped) next = (at >= 0 ? at / every + 1 : -((-at - 1) / every)) * every;
    x = tabOrigin + next;
    start = tab + 1;
  }
  return Size{x - p.x, lineHeight};
}

// Any depth other than 1 becomes 32, and negative sizes become 0. A pixel takes one array element
// even at depth 1, where any nonzero value is stored as 1.
Bitmap Bitmap::filled(int width, int height, int bitsPerPixel, std::uint32_t value, std::string name) {
  Bitmap b;
  b.width = std::max(0, width);
  b.height = std::max(0, height);
  b.bitsPerPixel = bitsPerPixel == 1 ? 1 : 32;
  b.pixels.assign(static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height), b.bitsPerPixel == 1 ? (value ? 1u : 0u) : value);
  b.name = std::move(name);
  return b;
}

std::uint32_t Bitmap::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
  // Guards against a pixel array shorter than width times height.
  return i < pixels.size() ? pixels[i] : 0;
}

// The new context takes over the pixels per inch, so physical mapping modes and point sizes come
// out the same in both.
std::unique_ptr<DeviceContext> DeviceContext::memoryContext(const Bitmap& bitmap) {
  return std::make_unique<MemoryContext>(bitmap, pixelsPerInch());
}

Font Font::fixedPitch() {
  Font f;
  f.face = "Courier New";
  f.height = 13;
  return f;
}

RecordingContext::RecordingContext(Size ppi) : ppi_(ppi) {}

// The returned level is the new depth, counted from 1, and can be given to restoreDC.
int RecordingContext::saveDC() {
  saved_.push_back(state_);
  return static_cast<int>(saved_.size());
}

// Negative levels count back from the newest: with three saved, -1 is level 3 and -3 is level 1.
// Restoring a level also drops it and all those saved after it. A level of 0 or out of range
// changes nothing.
bool RecordingContext::restoreDC(int level) {
  int depth = static_cast<int>(saved_.size());
  int target = level < 0 ? depth + level + 1 : level;
  if (level == 0 || target < 1 || target > depth) return false;
  state_ = saved_[static_cast<std::size_t>(target - 1)];
  saved_.resize(static_cast<std::size_t>(target - 1));
  return true;
}

// The clip is kept in device coordinates, so a later change of mapping does not move it. The
// corners are sorted because a mapping may flip an axis.
bool RecordingContext::intersectClip(const Rect& r) {
  Rect d = toDevice(r);
  Rect n{std::min(d.left, d.right), std::min(d.top, d.bottom), std::max(d.left, d.right), std::max(d.top, d.bottom)};
  if (state_.clip) {
    const Rect& c = *state_.clip;
    n = Rect{std::max(n.left, c.left), std::max(n.top, c.top), std::min(n.right, c.right), std::min(n.bottom, c.bottom)};
    // Rectangles that do not meet would leave right before left. They collapse to an empty clip,
    // which stays set and is not the same as having no clip.
    if (n.empty()) n = Rect{n.left, n.top, n.left, n.top};
  }
  state_.clip = n;
  return !n.empty();
}

void RecordingContext::removeClip() { state_.clip.reset(); }

// Converts with the mapping now in force, so the same clip can give another box after a mapping
// change.
std::optional<Rect> RecordingContext::clipBox() const {
  if (!state_.clip) return std::nullopt;
  Point a = toLogical(Point{state_.clip->left, state_.clip->top});
  Point b = toLogical(Point{state_.clip->right, state_.clip->bottom});
  return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The physical modes put logical units per inch against pixels per inch, with y negated so that it
// grows upwards: in MM_LOENGLISH at 96 pixels an inch, y = 100 becomes -96. Other modes keep the
// extents they find, and the origins are never touched.
int RecordingContext::setMapMode(int mode) {
  int old = state_.mode;
  state_.mode = mode;
  int perInch = 0;
  switch (mode) {
    case MM_LOMETRIC: perInch = 254; break;
    case MM_HIMETRIC: perInch = 2540; break;
    case MM_LOENGLISH: perInch = 100; break;
    case MM_HIENGLISH: perInch = 1000; break;
    case MM_TWIPS: perInch = 1440; break;
    default: break;
  }
  if (mode == MM_TEXT) {
    state_.windowExt = {1, 1};
    state_.viewportExt = {1, 1};
  } else if (perInch) {
    state_.windowExt = {perInch, perInch};
    state_.viewportExt = {ppi_.cx, -ppi_.cy};
  }
  return old;
}

// Ignored in the modes with fixed extents. Zero becomes 1 because toDevice divides by it. In
// MM_ISOTROPIC this has to come before setViewportExt, which fits the viewport to the window
// extent it finds.
void RecordingContext::setWindowExt(Size s) {
  if (state_.mode == MM_ISOTROPIC || state_.mode == MM_ANISOTROPIC) state_.windowExt = {s.cx ? s.cx : 1, s.cy ? s.cy : 1};
}

void RecordingContext::setViewportExt(Size s) {
  if (state_.mode != MM_ISOTROPIC && state_.mode != MM_ANISOTROPIC) return;
  state_.viewportExt = {s.cx ? s.cx : 1, s.cy ? s.cy : 1};
  if (state_.mode == MM_ISOTROPIC) {
    // One logical unit is as long on both axes: the smaller scale wins.
    double sx = static_cast<double>(state_.viewportExt.cx) / state_.windowExt.cx;
    double sy = static_cast<double>(state_.viewportExt.cy) / state_.windowExt.cy;
    // A window of 100 by 100 and a viewport of 200 by -50 have scales of 2 and -0.5; 0.5 wins and
    // the viewport becomes 50 by -50. The signs are kept so that the axes keep their direction.
    double m = std::min(std::abs(sx), std::abs(sy));
    state_.viewportExt.cx = static_cast<int>((sx < 0 ? -m : m) * state_.windowExt.cx);
    state_.viewportExt.cy = static_cast<int>((sy < 0 ? -m : m) * state_.windowExt.cy);
  }
}

// The product is formed in 64 bits, as coordinate times extent can exceed an int. The quotient
// truncates towards zero: at 254 units to 96 pixels, both 2 and -2 land on the origin's pixel.
Point RecordingContext::toDevice(Point p) const {
  auto conv = [](int v, int org, int wext, int vext, int vorg) {
    return static_cast<int>(static_cast<long long>(v - org) * vext / wext) + vorg;
  };
  return Point{conv(p.x, state_.windowOrg.x, state_.windowExt.cx, state_.viewportExt.cx, state_.viewportOrg.x),
               conv(p.y, state_.windowOrg.y, state_.windowExt.cy, state_.viewportExt.cy, state_.viewportOrg.y)};
}

// Undoes toDevice only roughly, since both truncate: at 254 units to 96 pixels, 10 becomes pixel
// 3, and pixel 3 becomes 7.
Point RecordingContext::toLogical(Point p) const {
  auto conv = [](int v, int vorg, int vext, int wext, int org) {
    return static_cast<int>(static_cast<long long>(v - vorg) * wext / vext) + org;
  };
  return Point{conv(p.x, state_.viewportOrg.x, state_.viewportExt.cx, state_.windowExt.cx, state_.windowOrg.x),
               conv(p.y, state_.viewportOrg.y, state_.viewportExt.cy, state_.windowExt.cy, state_.windowOrg.y)};
}

// The corners are not sorted. Under a mapping with y upwards, bottom may come out above top, so
// code that walks pixels must normalize the result first.
Rect RecordingContext::toDevice(const Rect& r) const {
  Point a = toDevice(Point{r.left, r.top});
  Point b = toDevice(Point{r.right, r.bottom});
  return Rect{a.x, a.y, b.x, b.y};
}

// This and the setters below hand back the old value, which the caller passes in again to restore
// it.
Pen RecordingContext::selectPen(const Pen& p) { return std::exchange(state_.pen, p); }
Brush RecordingContext::selectBrush(const Brush& b) { return std::exchange(state_.brush, b); }
Font RecordingContext::selectFont(const Font& f) { return std::exchange(state_.font, f); }
Color RecordingContext::setTextColor(Color c) { return std::exchange(state_.text, c); }
Color RecordingContext::setBkColor(Color c) { return std::exchange(state_.bk, c); }
int RecordingContext::setBkMode(int mode) { return std::exchange(state_.bkMode, mode); }

// Copies the state as it is now, so later selections do not alter operations already recorded.
// Callers then replace the fields that differ.
DrawOp RecordingContext::op(DrawOp::Kind k, const Rect& r) {
  DrawOp o{k, r, toDevice(r), {}, 0, state_.text, state_.bk, state_.bkMode, state_.font, state_.pen, state_.brush, {}, {}, state_.clip};
  return o;
}

void RecordingContext::fillRect(const Rect& r, const Brush& b) {
  DrawOp o = op(DrawOp::FillRect, r);
  o.brush = b;
  o.color = b.color;
  ops_.push_back(o);
}

void RecordingContext::rectangle(const Rect& r) {
  DrawOp o = op(DrawOp::Rectangle, r);
  o.color = state_.pen.color;
  ops_.push_back(o);
}

void RecordingContext::ellipse(const Rect& r) {
  DrawOp o = op(DrawOp::Ellipse, r);
  o.color = state_.pen.color;
  ops_.push_back(o);
}

void RecordingContext::lineTo(Point p) {
  // The rectangle holds the start and end points as they are, not a bounding box, so the direction
  // of the line survives.
  DrawOp o = op(DrawOp::Line, Rect{state_.pos.x, state_.pos.y, p.x, p.y});
  o.color = state_.pen.color;
  ops_.push_back(o);
  state_.pos = p;
}

// Each character counts as half the font height: a height of 13 gives 6. It is never 0, because
// drawText divides by it.
int RecordingContext::charWidth() const { return std::max(1, fontHeight(*this, state_.font) / 2); }

Size RecordingContext::textExtent(const std::string& text) const {
  return Size{static_cast<int>(charCount(text)) * charWidth(), fontHeight(*this, state_.font)};
}

TextMetrics RecordingContext::textMetrics() const {
  TextMetrics m;
  m.height = fontHeight(*this, state_.font);
  m.ascent = m.height * 4 / 5;
  // Taken as the remainder, so ascent and descent add up to the height despite the rounding: 13
  // splits into 10 and 3.
  m.descent = m.height - m.ascent;
  m.aveCharWidth = charWidth();
  m.maxCharWidth = charWidth() * 2;
  return m;
}

void RecordingContext::textOut(Point p, const std::string& text) {
  Size s = textExtent(text);
  DrawOp o = op(DrawOp::Text, Rect{p.x, p.y, p.x + s.cx, p.y + s.cy});
  o.text = text;
  ops_.push_back(o);
}

// Splits the text into lines, wraps and shortens them as the flags ask, then records one operation
// per line and returns the total height. With DT_CALCRECT it records nothing and sets the right
// and bottom of `r` instead. DT_SINGLELINE drops line breaks and rules out wrapping.
int RecordingContext::drawText(const std::string& text, Rect& r, unsigned flags) {
  int h = fontHeight(*this, state_.font);
  int cw = charWidth();
  int width = std::abs(r.right - r.left);
  std::vector<std::u32string> lines;
  std::u32string all = toUtf32(text);
  if (flags & DT_SINGLELINE) {
    std::u32string one;
    for (char32_t c : all)
      if (c != '\r' && c != '\n') one.push_back(c);
    lines.push_back(one);
  } else {
    std::u32string cur;
    for (char32_t c : all) {
      if (c == '\r') continue;
      if (c == '\n') {
        lines.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    lines.push_back(cur);
    if (flags & DT_WORDBREAK) {
      std::vector<std::u32string> wrapped;
      // At least one character per line, or the loop below would make no progress in a very narrow
      // rectangle.
      std::size_t perLine = static_cast<std::size_t>(std::max(1, width / cw));
      for (const auto& l : lines) {
        std::u32string rest = l;
        while (rest.size() > perLine) {
          // The search includes the character just past the limit, so a word that fills the line
          // exactly stays whole: "hello world" at 5 gives "hello" and "world". Without a usable
          // space the word is cut at the limit. The space at the cut is dropped.
          std::size_t cut = rest.rfind(U' ', perLine);
          if (cut == std::u32string::npos || cut == 0) cut = perLine;
          wrapped.push_back(rest.substr(0, cut));
          rest = rest.substr(cut + (rest[cut] == U' ' ? 1 : 0));
        }
        wrapped.push_back(rest);
      }
      lines = wrapped;
    }
  }
  if (flags & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
    std::size_t fit = static_cast<std::size_t>(std::max(0, width / cw));
    for (auto& l : lines) {
      if (l.size() <= fit) continue;
      // All three flags shorten at the end. Room for 8 characters keeps 5 and adds the dots; room
      // for 2 leaves only two dots.
      l = fit >= 3 ? l.substr(0, fit - 3) + U"..." : std::u32string(U"...").substr(0, fit);
    }
  }
  int total = h * static_cast<int>(lines.size());
  int maxw = 0;
  for (const auto& l : lines) maxw = std::max(maxw, static_cast<int>(l.size()) * cw);
  // A rectangle whose bottom value is less than its top belongs to a mapping with y upwards, where
  // following lines need smaller y values.
  int dir = r.bottom >= r.top ? 1 : -1;
  if (flags & DT_CALCRECT) {
    r.right = r.left + maxw;
    r.bottom = r.top + dir * total;
    return total;
  }
  int y = r.top;
  if (flags & DT_SINGLELINE) {
    // Only single lines are aligned vertically. A height of 20 and a font of 12 leave 8, so a
    // centred line starts 4 in. Text taller than the rectangle gives a negative space and sticks
    // out.
    int space = std::abs(r.bottom - r.top) - h;
    if (flags & DT_VCENTER) y = r.top + dir * (space / 2);
    else if (flags & DT_BOTTOM) y = r.top + dir * space;
  }
  for (const auto& l : lines) {
    int w = static_cast<int>(l.size()) * cw;
    int x = r.left;
    if (flags & DT_CENTER) x = r.left + (width - w) / 2;
    else if (flags & DT_RIGHT) x = r.right - w;
    DrawOp o = op(DrawOp::Text, Rect{x, y, x + w, y + dir * h});
    o.text = toUtf8(l);
    o.flags = flags;
    ops_.push_back(o);
    y += dir * h;
  }
  return total;
}

void RecordingContext::drawBitmap(const Bitmap& b, Point at) {
  // The bitmap's pixel size is used as logical units here, and the operation keeps the bitmap's
  // name rather than its pixels.
  DrawOp o = op(DrawOp::Bitmap, Rect{at.x, at.y, at.x + b.width, at.y + b.height});
  o.bitmap = b.name;
  o.source = Rect{0, 0, b.width, b.height};
  ops_.push_back(o);
}

void RecordingContext::stretchBitmap(const Bitmap& b, const Rect& dest, const Rect& source) {
  DrawOp o = op(DrawOp::StretchBitmap, dest);
  o.bitmap = b.name;
  o.source = source;
  ops_.push_back(o);
}

std::vector<std::string> RecordingContext::texts() const {
  std::vector<std::string> out;
  for (const DrawOp& o : ops_)
    if (o.kind == DrawOp::Text) out.push_back(o.text);
  return out;
}

}  // namespace platform::win

namespace platform::win {

namespace {

Rect normalized(const Rect& r) {
  return Rect{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

bool knownRop(std::uint32_t rop) { return rop == SRCCOPY || rop == SRCAND || rop == SRCINVERT; }

// Callers let only known operations through, so the default case is SRCCOPY. The mask keeps the
// result within the destination's depth.
std::uint32_t combine(std::uint32_t rop, std::uint32_t src, std::uint32_t dst, std::uint32_t mask) {
  switch (rop) {
    case SRCAND: return (src & dst) & mask;
    case SRCINVERT: return (src ^ dst) & mask;
    default: return src & mask;
  }
}

}  // namespace

// Refuses, and records nothing, when the source has no bitmap or the operation is unknown.
bool RecordingContext::bitBlt(const Rect& dest, DeviceContext& source, Point sourceAt, std::uint32_t rop) {
  const Bitmap* b = source.bitmap();
  if (!b || !knownRop(rop)) return false;
  DrawOp o = op(DrawOp::BitBlt, dest);
  o.bitmap = b->name;
  o.flags = rop;
  o.source = Rect{sourceAt.x, sourceAt.y, sourceAt.x + std::abs(dest.width()), sourceAt.y + std::abs(dest.height())};
  record(o);
  return true;
}

// Works on a copy, so drawing leaves the caller's bitmap as it was. The resize makes the array
// match the dimensions, which lets later code index it after checking coordinates alone.
MemoryContext::MemoryContext(const Bitmap& bitmap, Size ppi) : RecordingContext(ppi), bitmap_(bitmap) {
  bitmap_.pixels.resize(static_cast<std::size_t>(std::max(0, bitmap_.width)) * static_cast<std::size_t>(std::max(0, bitmap_.height)), 0);
}

bool MemoryContext::inClip(int x, int y) const {
  if (x < 0 || y < 0 || x >= bitmap_.width || y >= bitmap_.height) return false;
  return !deviceClip() || deviceClip()->contains(Point{x, y});
}

std::uint32_t MemoryContext::value(Color c) const {
  if (bitmap_.bitsPerPixel != 1) return c & 0xFFFFFF;
  // A colour in a monochrome bitmap: the nearer of black and white.
  int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  // The weights add up to 100, so white reaches 25500 and the threshold is half of that. Pure
  // green (15045) becomes 1, pure red (7650) becomes 0.
  return (r * 30 + g * 59 + b * 11) >= 12750 ? 1u : 0u;
}

void MemoryContext::plot(int x, int y, Color c) {
  if (!inClip(x, y)) return;
  bitmap_.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap_.width) + static_cast<std::size_t>(x)] = value(c);
}

// Keeps the pixel loops no larger than the bitmap, however big the rectangle. One that lies wholly
// outside can come out reversed, and the loops then do not run.
Rect MemoryContext::onBitmap(const Rect& device) const {
  Rect r = normalized(device);
  return Rect{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, bitmap_.width), std::min(r.bottom, bitmap_.height)};
}

void MemoryContext::fillDevice(const Rect& d, Color c) {
  Rect r = onBitmap(d);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) plot(x, y, c);
}

void MemoryContext::fillRect(const Rect& r, const Brush& b) {
  RecordingContext::fillRect(r, b);
  if (!b.null) fillDevice(toDevice(r), b.color);
}

// Fills first, then draws a border one pixel wide over the fill. Right and bottom are exclusive,
// hence the - 1.
void MemoryContext::rectangle(const Rect& r) {
  RecordingContext::rectangle(r);
  Rect d = normalized(toDevice(r));
  if (!brush().null) fillDevice(d, brush().color);
  if (pen().style == PS_NULL || d.empty()) return;
  // Only the length of the loops is cut to the bitmap. The edges keep their true place, so one
  // outside the bitmap is dropped by plot instead of appearing along the rim.
  Rect on = onBitmap(d);
  for (int x = on.left; x < on.right; ++x) {
    plot(x, d.top, pen().color);
    plot(x, d.bottom - 1, pen().color);
  }
  for (int y = on.top; y < on.bottom; ++y) {
    plot(d.left, y, pen().color);
    plot(d.right - 1, y, pen().color);
  }
}

void MemoryContext::lineTo(Point p) {
  // Both ends are taken before the recording lineTo moves the current position.
  Point a = RecordingContext::toDevice(position());
  Point b = RecordingContext::toDevice(p);
  RecordingContext::lineTo(p);
  if (pen().style == PS_NULL) return;
  // Lines far off the bitmap (a mapping gone wild) are only recorded.
  constexpr int kFar = 1 << 20;
  if (std::max({std::abs(a.x), std::abs(a.y), std::abs(b.x), std::abs(b.y)}) > kFar) return;
  // The last point is left out, as lines are drawn.
  int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  // Bresenham's line: `err` decides at each step whether to move in x, in y or in both. From (0,0)
  // to (3,1) it starts at 2 and plots (0,0), (1,0) and (2,1).
  int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1, err = dx + dy;
  while (!(a.x == b.x && a.y == b.y)) {
    plot(a.x, a.y, pen().color);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      a.x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      a.y += sy;
    }
  }
}

// Only the position goes through the mapping; each bitmap pixel covers one device pixel at any
// scale. The temporary context lets the bitmap serve as a blit source.
void MemoryContext::drawBitmap(const Bitmap& b, Point at) {
  RecordingContext::drawBitmap(b, at);
  MemoryContext src(b);
  Point d = RecordingContext::toDevice(at);
  MemoryContext::bitBltDevice(Rect{d.x, d.y, d.x + b.width, d.y + b.height}, src, Point{0, 0}, SRCCOPY);
}

void MemoryContext::stretchBitmap(const Bitmap& b, const Rect& dest, const Rect& source) {
  RecordingContext::stretchBitmap(b, dest, source);
  Rect d = normalized(toDevice(dest));
  Rect on = onBitmap(d);
  if (d.empty() || source.width() == 0 || source.height() == 0) return;
  for (int y = on.top; y < on.bottom; ++y)
    for (int x = on.left; x < on.right; ++x) {
      // Each target pixel takes the source pixel at the same proportion: a source 2 wide on a
      // target 4 wide is read at 0, 0, 1, 1.
      int sx = source.left + static_cast<int>(static_cast<long long>(x - d.left) * source.width() / d.width());
      int sy = source.top + static_cast<int>(static_cast<long long>(y - d.top) * source.height() / d.height());
      std::uint32_t p = b.at(sx, sy);
      // In a monochrome source, set bits take the background colour and clear bits the text
      // colour.
      if (b.bitsPerPixel == 1) p = p ? bkColor() : textColor();
      plot(x, y, p);
    }
}

bool MemoryContext::bitBlt(const Rect& dest, DeviceContext& source, Point sourceAt, std::uint32_t rop) {
  if (!RecordingContext::bitBlt(dest, source, sourceAt, rop)) return false;
  // Each corner goes through its own context's mapping, but the size comes from the destination
  // alone, so pixels are copied one to one without scaling.
  return bitBltDevice(normalized(toDevice(dest)), source, source.toDevice(sourceAt), rop);
}

bool MemoryContext::bitBltDevice(const Rect& d, DeviceContext& source, Point s, std::uint32_t rop) {
  const Bitmap* src = source.bitmap();
  if (!src || !knownRop(rop)) return false;
  bool monoDest = bitmap_.bitsPerPixel == 1, monoSrc = src->bitsPerPixel == 1;
  Color srcBk = source.bkColor() & 0xFFFFFF;
  std::uint32_t mask = monoDest ? 1u : 0xFFFFFFu;
  Rect on = onBitmap(d);
  for (int y = on.top; y < on.bottom; ++y)
    for (int x = on.left; x < on.right; ++x) {
      if (!inClip(x, y)) continue;
      // Offsets count from the uncut rectangle, so the image keeps its place when its left or top
      // part lies off the bitmap.
      int sx = s.x + (x - d.left), sy = s.y + (y - d.top);
      // Target pixels that have no source pixel behind them stay as they were.
      if (sx < 0 || sy < 0 || sx >= src->width || sy >= src->height) continue;
      std::uint32_t v = src->at(sx, sy);
      // Towards colour, bits take this context's background (1) or text colour (0). Towards
      // monochrome, pixels that equal the source context's background become 1 and all others 0,
      // which makes a mask of the image.
      if (monoSrc && !monoDest) v = v ? bkColor() & 0xFFFFFF : textColor() & 0xFFFFFF;
      else if (!monoSrc && monoDest) v = (v & 0xFFFFFF) == srcBk ? 1u : 0u;
      std::uint32_t& px = bitmap_.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap_.width) + static_cast<std::size_t>(x)];
      px = combine(rop, v, px, mask);
    }
  return true;
}

}  // namespace platform::win
