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

int fontHeight(const DeviceContext& dc, const Font& f) {
  if (f.height != 0) return std::abs(f.height);
  int pixels = (f.pointSize * dc.pixelsPerInch().cy + 360) / 720;
  Point a = dc.toLogical(Point{0, 0});
  Point b = dc.toLogical(Point{0, pixels});
  return std::max(1, std::abs(b.y - a.y));
}

Font Font::fixedPitch() {
  Font f;
  f.face = "Courier New";
  f.height = 13;
  return f;
}

RecordingContext::RecordingContext(Size ppi) : ppi_(ppi) {}

int RecordingContext::saveDC() {
  saved_.push_back(state_);
  return static_cast<int>(saved_.size());
}

bool RecordingContext::restoreDC(int level) {
  int depth = static_cast<int>(saved_.size());
  int target = level < 0 ? depth + level + 1 : level;
  if (level == 0 || target < 1 || target > depth) return false;
  state_ = saved_[static_cast<std::size_t>(target - 1)];
  saved_.resize(static_cast<std::size_t>(target - 1));
  return true;
}

bool RecordingContext::intersectClip(const Rect& r) {
  Rect d = toDevice(r);
  Rect n{std::min(d.left, d.right), std::min(d.top, d.bottom), std::max(d.left, d.right), std::max(d.top, d.bottom)};
  if (state_.clip) {
    const Rect& c = *state_.clip;
    n = Rect{std::max(n.left, c.left), std::max(n.top, c.top), std::min(n.right, c.right), std::min(n.bottom, c.bottom)};
    if (n.empty()) n = Rect{n.left, n.top, n.left, n.top};
  }
  state_.clip = n;
  return !n.empty();
}

void RecordingContext::removeClip() { state_.clip.reset(); }

std::optional<Rect> RecordingContext::clipBox() const {
  if (!state_.clip) return std::nullopt;
  Point a = toLogical(Point{state_.clip->left, state_.clip->top});
  Point b = toLogical(Point{state_.clip->right, state_.clip->bottom});
  return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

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
    double m = std::min(std::abs(sx), std::abs(sy));
    state_.viewportExt.cx = static_cast<int>((sx < 0 ? -m : m) * state_.windowExt.cx);
    state_.viewportExt.cy = static_cast<int>((sy < 0 ? -m : m) * state_.windowExt.cy);
  }
}

Point RecordingContext::toDevice(Point p) const {
  auto conv = [](int v, int org, int wext, int vext, int vorg) {
    return static_cast<int>(static_cast<long long>(v - org) * vext / wext) + vorg;
  };
  return Point{conv(p.x, state_.windowOrg.x, state_.windowExt.cx, state_.viewportExt.cx, state_.viewportOrg.x),
               conv(p.y, state_.windowOrg.y, state_.windowExt.cy, state_.viewportExt.cy, state_.viewportOrg.y)};
}

Point RecordingContext::toLogical(Point p) const {
  auto conv = [](int v, int vorg, int vext, int wext, int org) {
    return static_cast<int>(static_cast<long long>(v - vorg) * wext / vext) + org;
  };
  return Point{conv(p.x, state_.viewportOrg.x, state_.viewportExt.cx, state_.windowExt.cx, state_.windowOrg.x),
               conv(p.y, state_.viewportOrg.y, state_.viewportExt.cy, state_.windowExt.cy, state_.windowOrg.y)};
}

Rect RecordingContext::toDevice(const Rect& r) const {
  Point a = toDevice(Point{r.left, r.top});
  Point b = toDevice(Point{r.right, r.bottom});
  return Rect{a.x, a.y, b.x, b.y};
}

Pen RecordingContext::selectPen(const Pen& p) { return std::exchange(state_.pen, p); }
Brush RecordingContext::selectBrush(const Brush& b) { return std::exchange(state_.brush, b); }
Font RecordingContext::selectFont(const Font& f) { return std::exchange(state_.font, f); }
Color RecordingContext::setTextColor(Color c) { return std::exchange(state_.text, c); }
Color RecordingContext::setBkColor(Color c) { return std::exchange(state_.bk, c); }
int RecordingContext::setBkMode(int mode) { return std::exchange(state_.bkMode, mode); }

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
  DrawOp o = op(DrawOp::Line, Rect{state_.pos.x, state_.pos.y, p.x, p.y});
  o.color = state_.pen.color;
  ops_.push_back(o);
  state_.pos = p;
}

int RecordingContext::charWidth() const { return std::max(1, fontHeight(*this, state_.font) / 2); }

Size RecordingContext::textExtent(const std::string& text) const {
  return Size{static_cast<int>(charCount(text)) * charWidth(), fontHeight(*this, state_.font)};
}

TextMetrics RecordingContext::textMetrics() const {
  TextMetrics m;
  m.height = fontHeight(*this, state_.font);
  m.ascent = m.height * 4 / 5;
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
      std::size_t perLine = static_cast<std::size_t>(std::max(1, width / cw));
      for (const auto& l : lines) {
        std::u32string rest = l;
        while (rest.size() > perLine) {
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
      l = fit >= 3 ? l.substr(0, fit - 3) + U"..." : std::u32string(U"...").substr(0, fit);
    }
  }
  int total = h * static_cast<int>(lines.size());
  int maxw = 0;
  for (const auto& l : lines) maxw = std::max(maxw, static_cast<int>(l.size()) * cw);
  int dir = r.bottom >= r.top ? 1 : -1;
  if (flags & DT_CALCRECT) {
    r.right = r.left + maxw;
    r.bottom = r.top + dir * total;
    return total;
  }
  int y = r.top;
  if (flags & DT_SINGLELINE) {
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
