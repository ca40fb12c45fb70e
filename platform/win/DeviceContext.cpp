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
    if (tabStops.size() > 1) {
      for (int stop : tabStops)
        if (stop > at) {
          next = stop;
          stopped = true;
          break;
        }
    }
    if (!stopped) next = (at >= 0 ? at / every + 1 : -((-at - 1) / every)) * every;
    x = tabOrigin + next;
    start = tab + 1;
  }
  return Size{x - p.x, lineHeight};
}

RecordingContext::RecordingContext(Size ppi) : ppi_(ppi) {}

int RecordingContext::setMapMode(int mode) {
  int old = mode_;
  mode_ = mode;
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
    windowExt_ = {1, 1};
    viewportExt_ = {1, 1};
  } else if (perInch) {
    windowExt_ = {perInch, perInch};
    viewportExt_ = {ppi_.cx, -ppi_.cy};
  }
  return old;
}

void RecordingContext::setWindowExt(Size s) {
  if (mode_ == MM_ISOTROPIC || mode_ == MM_ANISOTROPIC) windowExt_ = {s.cx ? s.cx : 1, s.cy ? s.cy : 1};
}

void RecordingContext::setViewportExt(Size s) {
  if (mode_ != MM_ISOTROPIC && mode_ != MM_ANISOTROPIC) return;
  viewportExt_ = {s.cx ? s.cx : 1, s.cy ? s.cy : 1};
  if (mode_ == MM_ISOTROPIC) {
    // One logical unit is as long on both axes: the smaller scale wins.
    double sx = static_cast<double>(viewportExt_.cx) / windowExt_.cx;
    double sy = static_cast<double>(viewportExt_.cy) / windowExt_.cy;
    double m = std::min(std::abs(sx), std::abs(sy));
    viewportExt_.cx = static_cast<int>((sx < 0 ? -m : m) * windowExt_.cx);
    viewportExt_.cy = static_cast<int>((sy < 0 ? -m : m) * windowExt_.cy);
  }
}

Point RecordingContext::toDevice(Point p) const {
  auto conv = [](int v, int org, int wext, int vext, int vorg) {
    return static_cast<int>(static_cast<long long>(v - org) * vext / wext) + vorg;
  };
  return Point{conv(p.x, windowOrg_.x, windowExt_.cx, viewportExt_.cx, viewportOrg_.x),
               conv(p.y, windowOrg_.y, windowExt_.cy, viewportExt_.cy, viewportOrg_.y)};
}

Point RecordingContext::toLogical(Point p) const {
  auto conv = [](int v, int vorg, int vext, int wext, int org) {
    return static_cast<int>(static_cast<long long>(v - vorg) * wext / vext) + org;
  };
  return Point{conv(p.x, viewportOrg_.x, viewportExt_.cx, windowExt_.cx, windowOrg_.x),
               conv(p.y, viewportOrg_.y, viewportExt_.cy, windowExt_.cy, windowOrg_.y)};
}

Rect RecordingContext::toDevice(const Rect& r) const {
  Point a = toDevice(Point{r.left, r.top});
  Point b = toDevice(Point{r.right, r.bottom});
  return Rect{a.x, a.y, b.x, b.y};
}

Pen RecordingContext::selectPen(const Pen& p) { return std::exchange(pen_, p); }
Brush RecordingContext::selectBrush(const Brush& b) { return std::exchange(brush_, b); }
Font RecordingContext::selectFont(const Font& f) { return std::exchange(font_, f); }
Color RecordingContext::setTextColor(Color c) { return std::exchange(text_, c); }
Color RecordingContext::setBkColor(Color c) { return std::exchange(bk_, c); }
int RecordingContext::setBkMode(int mode) { return std::exchange(bkMode_, mode); }

DrawOp RecordingContext::op(DrawOp::Kind k, const Rect& r) {
  DrawOp o{k, r, toDevice(r), {}, 0, text_, bk_, bkMode_, font_, pen_, brush_, {}, {}};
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
  o.color = pen_.color;
  ops_.push_back(o);
}

void RecordingContext::ellipse(const Rect& r) {
  DrawOp o = op(DrawOp::Ellipse, r);
  o.color = pen_.color;
  ops_.push_back(o);
}

void RecordingContext::lineTo(Point p) {
  DrawOp o = op(DrawOp::Line, Rect{pos_.x, pos_.y, p.x, p.y});
  o.color = pen_.color;
  ops_.push_back(o);
  pos_ = p;
}

int RecordingContext::charWidth() const { return std::max(1, fontHeight(*this, font_) / 2); }

Size RecordingContext::textExtent(const std::string& text) const {
  return Size{static_cast<int>(charCount(text)) * charWidth(), fontHeight(*this, font_)};
}

TextMetrics RecordingContext::textMetrics() const {
  TextMetrics m;
  m.height = fontHeight(*this, font_);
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
  int h = fontHeight(*this, font_);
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
