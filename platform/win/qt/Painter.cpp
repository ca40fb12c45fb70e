/*
 * Draws the core's device contexts with Qt. PainterContext takes logical coordinates, pens, fonts
 * and colours from RecordingContext, turns them into device pixels and draws through the painter
 * of a PaintTarget. Several contexts may share one surface and so one painter, which is why the
 * drawing operations set clip and tools again instead of relying on what was left there. Face
 * names go through mapFace and qtFont, so measuring and drawing use the same font. Measuring and
 * colour memory contexts are the same class over a small surface of their own, whose image must
 * exist before the painter opens on it.
 */
#include <QFontDatabase>
#include <QFontMetrics>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/win/qt/Peers.h"

namespace platform::win::qt {

// Drops the mark before an access key and keeps a doubled one as a single character: "&File" gives
// "File" and "A && B" gives "A & B". A lone & at the very end stays.
QString withoutMnemonic(const std::string& text) {
  QString in = qs(text), out;
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == '&' && i + 1 < in.size()) ++i;
    out += in[i];
  }
  return out;
}

namespace {

std::string lower(std::string s) {
  // The step through unsigned char is needed because tolower is undefined for negative values,
  // which bytes above 127 can be in a char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The windows name must be written in lower case, since mapFace compares it with a lowered key.
struct FaceName {
  const char* windows;
  const char* installed;
};
// Metric-compatible stand-ins (fonts-liberation2) for the faces the programs name.
constexpr FaceName kFaces[] = {
    {"arial", "Liberation Sans"},          {"helvetica", "Liberation Sans"},
    {"ms sans serif", "Liberation Sans"},  {"microsoft sans serif", "Liberation Sans"},
    {"ms shell dlg", "Liberation Sans"},   {"ms shell dlg 2", "Liberation Sans"},
    {"tahoma", "Liberation Sans"},         {"verdana", "Liberation Sans"},
    {"segoe ui", "Liberation Sans"},       {"system", "Liberation Sans"},
    {"arial narrow", "Liberation Sans Narrow"},
    {"courier new", "Liberation Mono"},    {"courier", "Liberation Mono"},
    {"lucida console", "Liberation Mono"}, {"fixedsys", "Liberation Mono"},
    {"times new roman", "Liberation Serif"}, {"times", "Liberation Serif"},
    {"ms serif", "Liberation Serif"},
};

}  // namespace

// Takes style words off the end of the name in whatever order they stand, then looks up the rest.
// "Arial Bold Italic" loses " italic", then " bold", and "arial" is found as Liberation Sans with
// both flags set.
FaceMatch mapFace(const std::string& face) {
  FaceMatch m;
  std::string key = lower(face);
  for (;;) {
    if (endsWith(key, " bold")) {
      m.bold = true;
      key.resize(key.size() - 5);
    } else if (endsWith(key, " italic")) {
      m.italic = true;
      key.resize(key.size() - 7);
    } else {
      break;
    }
  }
  for (const FaceName& f : kFaces)
    if (key == f.windows) {
      m.family = QString::fromLatin1(f.installed);
      // Debian's second Liberation release has no narrow face.
      if (m.family == "Liberation Sans Narrow" && !QFontDatabase::hasFamily(m.family)) m.family = "Liberation Sans";
      return m;
    }
  // A face outside the table keeps its own spelling. The key was cut only at its end and lowered
  // byte by byte, so its length is also the length of the wanted part of face: "Foo Bold" gives
  // "Foo". An empty name falls back to Liberation Sans.
  m.family = key.empty() ? QString("Liberation Sans") : qs(face.substr(0, key.size()));
  return m;
}

// Goes back from an installed family to a Windows name. Several names share one family, so the way
// back is not exact: Tahoma maps to Liberation Sans, which returns as Arial.
std::string windowsFace(const QString& family) {
  if (family == "Liberation Sans") return "Arial";
  if (family == "Liberation Sans Narrow") return "Arial Narrow";
  if (family == "Liberation Mono") return "Courier New";
  if (family == "Liberation Serif") return "Times New Roman";
  return us(family);
}

// With a pixelHeight above 0 that height sets the size, and the sign of f.height says whether it
// is a cell or an em; otherwise pointSize, in tenths, is used. A height of 16 gives 16 * 87 / 100
// = 13 pixels, a height of -13 passed as 13 stays 13.
QFont qtFont(const Font& f, int pixelHeight) {
  FaceMatch m = mapFace(f.face);
  QFont q(m.family);
  q.setStyleHint(m.family == "Liberation Mono" ? QFont::TypeWriter
                 : m.family == "Liberation Serif" ? QFont::Serif : QFont::SansSerif);
  if (pixelHeight > 0) {
    // A positive Windows height is the character cell, about 1.15 em for
    // these faces; a negative one and a point size are the em itself.
    q.setPixelSize(f.height > 0 ? std::max(1, pixelHeight * 87 / 100) : pixelHeight);
  } else {
    // Qt refuses sizes of zero or less, so the smallest value is a tenth of a point.
    q.setPointSizeF(std::max(1, f.pointSize) / 10.0);
  }
  // Weights from 600 up count as bold. The next line then puts in the exact weight where it is
  // neither normal nor bold, unless the face name itself asked for bold.
  q.setBold(m.bold || f.weight >= 600);
  if (!m.bold && f.weight != FW_NORMAL && f.weight != FW_BOLD) q.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight, 100, 900)));
  q.setItalic(m.italic || f.italic);
  q.setUnderline(f.underline);
  return q;
}

namespace {

// In a one-bit bitmap the zero bits take the text colour and the set bits the background colour,
// as GDI does when it copies to a colour surface. Pixels missing from a short buffer read as 0.
QImage toImage(const Bitmap& b, Color text, Color background) {
  QImage img(b.width, b.height, QImage::Format_RGB32);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width) + static_cast<std::size_t>(x);
      std::uint32_t p = i < b.pixels.size() ? b.pixels[i] : 0;
      if (b.bitsPerPixel == 1) p = p ? background : text;
      img.setPixel(x, y, qtColor(p).rgb());
    }
  return img;
}

// A window's surface as a paint target: the first context on it opens its
// painter, the last one ends it and has the widget shown again.
class SurfaceTarget : public PaintTarget {
 public:
  // The surface is held by reference and must outlive this target. The count in users decides who
  // opens the painter, so a nested context draws with the one already open.
  SurfaceTarget(Surface& s, QWidget* widget, bool clearTexts) : surface_(s), widget_(widget) {
    if (surface_.users++ == 0) surface_.painter = std::make_unique<QPainter>(&surface_.image);
    if (clearTexts) surface_.texts.clear();
  }
  ~SurfaceTarget() override {
    // A painter has to end before its image is replaced or shown, and that waits for the last
    // user. The widget, if there is one, is then asked to repaint.
    if (--surface_.users == 0) {
      surface_.painter->end();
      surface_.painter.reset();
      if (widget_) widget_->update();
    }
  }
  QPainter* painter() override { return surface_.painter.get(); }
  // No device of its own: fonts are measured with Qt's default metrics.
  QPaintDevice* metricsDevice() override { return nullptr; }
  void drewText(const QString& t) override { surface_.texts.push_back(us(t)); }

 private:
  Surface& surface_;
  QWidget* widget_;
};

// Works on a target that it owns or one that the caller keeps; owned_ is empty in the second case,
// and the target must then outlive the context. Without a painter the operations draw nothing,
// while measuring still works.
class PainterContext : public RecordingContext {
 public:
  PainterContext(PaintTarget& target, Size pixelsPerInch, std::unique_ptr<PaintTarget> owned = nullptr)
      : RecordingContext(pixelsPerInch), owned_(std::move(owned)), target_(target) {}

  void fillRect(const Rect& r, const Brush& b) override {
    applyClip();
    if (!b.null && painting()) painter().fillRect(device(r), qtColor(b.color));
  }
  void rectangle(const Rect& r) override {
    if (!painting()) return;
    applyClip();
    setTools();
    QRect d = device(r);
    // Qt's outline runs one pixel past the given width and height. A box 10 wide would touch
    // pixels 0 to 10, so it is drawn one smaller and stays within 0 to 9.
    painter().drawRect(d.adjusted(0, 0, -1, -1));
  }
  void ellipse(const Rect& r) override {
    if (!painting()) return;
    applyClip();
    setTools();
    painter().drawEllipse(device(r).adjusted(0, 0, -1, -1));
  }
  void lineTo(Point p) override {
    if (painting()) {
      applyClip();
      setTools();
      painter().setBrush(Qt::NoBrush);
      Point a = toDevice(position()), b = toDevice(p);
      painter().drawLine(a.x, a.y, b.x, b.y);
    }
    // The position moves even when nothing is painted, so that a following lineTo starts at the
    // right place.
    moveTo(p);
  }
  void textOut(Point p, const std::string& text) override {
    QFont f = deviceFont();
    QFontMetrics fm = metrics(f);
    Point d = toDevice(p);
    QRect box(d.x, d.y, fm.horizontalAdvance(qs(text)), fm.height());
    drawString(box, qs(text), Qt::AlignLeft | Qt::AlignTop, f);
  }
  // Translates the DT_ flags into Qt's, measures, and then either draws or, with DT_CALCRECT, just
  // writes the needed size back. The result is the text's height in logical units in both cases.
  int drawText(const std::string& text, Rect& r, unsigned flags) override {
    QFont f = deviceFont();
    QFontMetrics fm = metrics(f);
    QRect box = device(r);
    QString t = qs(text);
    int qtFlags = 0;
    if (!(flags & DT_NOPREFIX)) qtFlags |= Qt::TextShowMnemonic;
    if (flags & DT_EXPANDTABS) qtFlags |= Qt::TextExpandTabs;
    if (flags & DT_SINGLELINE) {
      // On a single line a line break becomes a space and a carriage return vanishes, so "a\r\nb"
      // is shown as "a b".
      t.remove('\r');
      t.replace('\n', ' ');
      qtFlags |= Qt::TextSingleLine;
    } else if (flags & DT_WORDBREAK) {
      qtFlags |= Qt::TextWordWrap;
    }
    qtFlags |= (flags & DT_CENTER) ? Qt::AlignHCenter : (flags & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    if (flags & DT_SINGLELINE)
      qtFlags |= (flags & DT_VCENTER) ? Qt::AlignVCenter : (flags & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    else
      qtFlags |= Qt::AlignTop;
    if (flags & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
      t = fm.elidedText(t, (flags & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight, box.width(), qtFlags);
    // An empty box would leave no room to measure in, so a very large one stands in for it. With a
    // box that has a size, wrapping follows its width.
    QRect need = fm.boundingRect(box.isEmpty() ? QRect(box.topLeft(), QSize(100000, 100000)) : box, qtFlags, t);
    // The difference of two converted points removes the origin, and abs covers mappings whose y
    // axis runs upwards. textExtent and textMetrics convert lengths in the same way.
    int logicalHeight = std::abs(toLogical(Point{0, need.height()}).y - toLogical(Point{0, 0}).y);
    if (flags & DT_CALCRECT) {
      // The left and top edges of r stay as given; the far corner is moved to fit the text.
      Point end = toLogical(Point{box.left() + need.width(), box.top() + need.height()});
      r.right = end.x;
      r.bottom = end.y;
      return logicalHeight;
    }
    drawString(box, t, qtFlags, f, (flags & DT_NOCLIP) == 0);
    return logicalHeight;
  }
  Size textExtent(const std::string& text) const override {
    QFontMetrics fm = metrics(deviceFont());
    Point a = toLogical(Point{0, 0});
    Point b = toLogical(Point{fm.horizontalAdvance(qs(text)), fm.height()});
    return Size{std::abs(b.x - a.x), std::abs(b.y - a.y)};
  }
  TextMetrics textMetrics() const override {
    QFontMetrics fm = metrics(deviceFont());
    auto logical = [&](int px) { return std::abs(toLogical(Point{0, px}).y - toLogical(Point{0, 0}).y); };
    TextMetrics m;
    m.height = logical(fm.height());
    m.ascent = logical(fm.ascent());
    m.descent = logical(fm.descent());
    m.externalLeading = logical(fm.leading());
    m.aveCharWidth = std::abs(toLogical(Point{fm.averageCharWidth(), 0}).x - toLogical(Point{0, 0}).x);
    m.maxCharWidth = std::abs(toLogical(Point{fm.maxWidth(), 0}).x - toLogical(Point{0, 0}).x);
    return m;
  }
  void drawBitmap(const Bitmap& b, Point at) override {
    if (!painting()) return;
    applyClip();
    Point d = toDevice(at);
    painter().drawImage(QPoint(d.x, d.y), toImage(b, textColor(), bkColor()));
  }
  void stretchBitmap(const Bitmap& b, const Rect& dest, const Rect& source) override {
    if (!painting()) return;
    applyClip();
    // The destination goes through the mapping, while the source rectangle is taken as pixels of
    // the bitmap.
    painter().drawImage(device(dest), toImage(b, textColor(), bkColor()), qtRect(source));
  }
  // Returns false when this context cannot do the copy: the source has no bitmap, there is no
  // painter, or the raster operation is not one of the three below. Asking a QtMemoryContext for
  // its bitmap also reads back what was drawn on it.
  bool bitBlt(const Rect& dest, DeviceContext& source, Point sourceAt, std::uint32_t rop) override {
    const Bitmap* b = source.bitmap();
    if (!b || !painting()) return false;
    QPainter::CompositionMode mode;
    switch (rop) {
      case SRCCOPY: mode = QPainter::CompositionMode_Source; break;
      case SRCAND: mode = QPainter::RasterOp_SourceAndDestination; break;
      case SRCINVERT: mode = QPainter::RasterOp_SourceXorDestination; break;
      default: return false;
    }
    applyClip();
    QRect d = device(dest);
    // The source point goes through the source's own mapping. The size comes from the destination,
    // so the pixels are copied without stretching.
    Point s = source.toDevice(sourceAt);
    QPainter& p = painter();
    // Saved and restored because the painter is shared: a leftover composition mode would change
    // later drawing.
    p.save();
    p.setCompositionMode(mode);
    p.drawImage(d.topLeft(), toImage(*b, textColor(), bkColor()), QRect(s.x, s.y, d.width(), d.height()));
    p.restore();
    return true;
  }
  std::unique_ptr<DeviceContext> memoryContext(const Bitmap& bitmap) override;

 private:
  bool painting() { return target_.painter() != nullptr; }
  QPainter& painter() { return *target_.painter(); }
  QFontMetrics metrics(const QFont& f) const {
    QPaintDevice* d = target_.metricsDevice();
    return d ? QFontMetrics(f, d) : QFontMetrics(f);
  }
  // QRect names its last pixel, not the edge after it, hence the -1: logical 0 to 10 at one to one
  // becomes pixels 0 to 9. min and max put the corners in order when the mapping flips an axis.
  QRect device(const Rect& r) const {
    Point a = toDevice(Point{r.left, r.top}), b = toDevice(Point{r.right, r.bottom});
    return QRect(QPoint(std::min(a.x, b.x), std::min(a.y, b.y)), QPoint(std::max(a.x, b.x) - 1, std::max(a.y, b.y) - 1));
  }
  QFont deviceFont() const {
    int h = fontHeight(*this, font());
    int px = std::abs(toDevice(Point{0, h}).y - toDevice(Point{0, 0}).y);
    // The height is at least 1, which keeps qtFont on its pixel branch. The sign lost in abs is
    // read there from the font itself.
    QFont f = qtFont(font(), std::max(1, px));
    if (font().escapement) f.setStyleStrategy(QFont::PreferAntialias);
    return f;
  }
  // The painter is shared by the contexts of one surface: each operation
  // sets this context's clip.
  void applyClip() {
    if (!painting()) return;
    if (const auto& c = deviceClip()) painter().setClipRect(qtRect(*c));
    else painter().setClipping(false);
  }
  void setTools() {
    const Pen& pen = this->pen();
    if (pen.style == PS_NULL) {
      painter().setPen(Qt::NoPen);
    } else {
      QPen p(qtColor(pen.color));
      // Qt treats width 0 as a special hairline, so pens start at one pixel.
      p.setWidth(std::max(1, pen.width));
      p.setStyle(pen.style == PS_DASH ? Qt::DashLine : pen.style == PS_DOT ? Qt::DotLine : Qt::SolidLine);
      painter().setPen(p);
    }
    if (brush().null) painter().setBrush(Qt::NoBrush);
    else painter().setBrush(qtColor(brush().color));
  }
  void drawString(const QRect& box, const QString& t, int flags, const QFont& f, bool clip = true) {
    if (!painting()) return;
    QPainter& p = painter();
    applyClip();
    p.save();
    p.setFont(f);
    // Intersecting needs a clip to intersect with. If the context has none, the box itself becomes
    // the clip; the restore below brings the earlier state back.
    if (clip) p.setClipRect(box, deviceClip() ? Qt::IntersectClip : Qt::ReplaceClip);
    if (font().escapement) {
      p.translate(box.topLeft());
      // Escapement counts tenths of a degree anticlockwise and Qt turns clockwise, so 900 becomes
      // a turn of -90 about the top left corner of the box.
      p.rotate(-font().escapement / 10.0);
      p.translate(-box.topLeft());
    }
    if (bkMode() == OPAQUE) p.fillRect(p.boundingRect(box, flags, t), qtColor(bkColor()));
    p.setPen(qtColor(textColor()));
    p.drawText(box, flags, t);
    p.restore();
    target_.drewText(t);
  }

  std::unique_ptr<PaintTarget> owned_;
  PaintTarget& target_;
};

}  // namespace

namespace {

// A context over a surface of its own (declared first, so it is made before
// the painter context that draws on it).
struct OwnSurface {
  // Making the target raises users from 0 to 1, so the painter is open as soon as this base is
  // built, and it stays open for the context's life.
  explicit OwnSurface(QImage image) {
    surface.image = std::move(image);
    target = std::make_unique<SurfaceTarget>(surface, nullptr, false);
  }
  // Declared before target, so the target is destroyed first and ends the painter while the image
  // still exists.
  Surface surface;
  std::unique_ptr<SurfaceTarget> target;
};

// One pixel is enough, since this context serves to measure fonts at 96 pixels per inch.
class MeasureContext : private OwnSurface, public PainterContext {
 public:
  MeasureContext() : OwnSurface(QImage(1, 1, QImage::Format_RGB32)), PainterContext(*target, Size{96, 96}) {}
};

// A colour memory context drawn with Qt (text included); its pixels are
// read back from the image.
class QtMemoryContext : private OwnSurface, public PainterContext {
 public:
  explicit QtMemoryContext(const Bitmap& b)
      : OwnSurface(toImage(b, 0, 0xFFFFFF)), PainterContext(*target, Size{96, 96}), pixels_(b) {}
  // Copies the image back into pixels_ on each call, so the pointer shows the state as of that
  // call. It needs a buffer of width times height entries, which memoryContext provides by
  // resizing.
  const Bitmap* bitmap() override {
    // Everything drawn so far is in the image once the painter has flushed.
    surface.painter->end();
    const QImage& img = surface.image;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        pixels_.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels_.width) + static_cast<std::size_t>(x)] =
            fromQt(img.pixelColor(x, y));
    // The painter begins again with default settings. That loses nothing, as the drawing
    // operations set their clip, pen, brush and font themselves.
    surface.painter->begin(&surface.image);
    return &pixels_;
  }

 private:
  Bitmap pixels_;
};

std::unique_ptr<DeviceContext> PainterContext::memoryContext(const Bitmap& bitmap) {
  // Monochrome bitmaps (masks) are the core's: their pixels are bits.
  if (bitmap.bitsPerPixel == 1 || bitmap.width <= 0 || bitmap.height <= 0) return DeviceContext::memoryContext(bitmap);
  Bitmap b = bitmap;
  b.pixels.resize(static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height), 0);
  return std::make_unique<QtMemoryContext>(b);
}

}  // namespace

// The reference is taken before the pointer is moved: the order in which arguments are evaluated
// is not fixed, so *target in the call itself might read an empty pointer.
std::unique_ptr<DeviceContext> makePainterContext(Surface& s, QWidget* widget, bool clearTexts) {
  auto target = std::make_unique<SurfaceTarget>(s, widget, clearTexts);
  PaintTarget& t = *target;
  return std::make_unique<PainterContext>(t, Size{96, 96}, std::move(target));
}

std::unique_ptr<DeviceContext> makePainterContext(PaintTarget& target, Size pixelsPerInch) {
  return std::make_unique<PainterContext>(target, pixelsPerInch);
}

std::unique_ptr<DeviceContext> makeMeasureContext() { return std::make_unique<MeasureContext>(); }

// The temporary context just gives access to memoryContext; a colour context made there holds its
// own copy of the bitmap.
std::unique_ptr<DeviceContext> makeMemoryContext(const Bitmap& bitmap) { return MeasureContext().memoryContext(bitmap); }

}  // namespace platform::win::qt
