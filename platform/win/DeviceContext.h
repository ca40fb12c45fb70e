#pragma once
// Drawing: a device-context interface in the terms of the Windows GDI
// (logical coordinates, mapping modes, selected pen, brush and font), with a
// recording implementation that tests inspect. Pages of the printing layer
// implement the same interface.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/Message.h"

namespace platform::win {

// DrawText flags
constexpr unsigned DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
                   DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40,
                   DT_NOCLIP = 0x100, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
                   DT_PATH_ELLIPSIS = 0x4000, DT_END_ELLIPSIS = 0x8000, DT_WORD_ELLIPSIS = 0x40000;
// Mapping modes
constexpr int MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5,
              MM_TWIPS = 6, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;
// Background modes
constexpr int TRANSPARENT = 1, OPAQUE = 2;
// Font weights
constexpr int FW_NORMAL = 400, FW_BOLD = 700;
// Pen styles
constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_NULL = 5;
// Raster operations of bitBlt: the source, source AND destination, source
// XOR destination.
constexpr std::uint32_t SRCCOPY = 0x00CC0020u, SRCAND = 0x008800C6u, SRCINVERT = 0x00660046u;

struct Font {
  std::string face = "Arial";
  int height = 0;       // logical units; 0: from pointSize
  int pointSize = 100;  // tenths of a point (used when height is 0)
  int weight = FW_NORMAL;
  bool italic = false;
  bool underline = false;
  int escapement = 0;   // tenths of a degree
  bool operator==(const Font&) const = default;
  // "Arial Bold" style faces: the face and a bold weight.
  static Font point(int tenths, const std::string& face, int weight = FW_NORMAL);
  // The stock fixed-pitch font: every character as wide as the others, a
  // cell 13 units high.
  static Font fixedPitch();
};

struct Pen {
  int style = PS_SOLID;
  int width = 1;
  Color color = 0;
  bool operator==(const Pen&) const = default;
};

struct Brush {
  Color color = 0xFFFFFF;
  bool null = false;  // hollow
  bool operator==(const Brush&) const = default;
};

// A bitmap held in memory: 1 bit (monochrome: pixel 0 takes the text
// colour, 1 the background colour when drawn) or 32-bit colour.
struct Bitmap {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  std::vector<std::uint32_t> pixels;  // width*height, 0x00BBGGRR, or 0/1
  std::string name;                   // where it came from (resource name, file)
  // A bitmap of one colour (1 bit: 0 or 1).
  static Bitmap filled(int width, int height, int bitsPerPixel, std::uint32_t value, std::string name = {});
  // The pixel at (x, y); 0 outside.
  std::uint32_t at(int x, int y) const;
};

struct TextMetrics {
  int height = 0, ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
  int aveCharWidth = 0, maxCharWidth = 0;
};

class DeviceContext {
 public:
  virtual ~DeviceContext() = default;

  // ---- coordinates
  virtual int setMapMode(int mode) = 0;  // returns the previous
  virtual int mapMode() const = 0;
  virtual void setWindowOrg(Point p) = 0;
  virtual void setWindowExt(Size s) = 0;
  virtual void setViewportOrg(Point p) = 0;
  virtual void setViewportExt(Size s) = 0;
  virtual Point toDevice(Point logical) const = 0;
  virtual Point toLogical(Point device) const = 0;
  // Pixels per logical inch of the device (horizontal, vertical).
  virtual Size pixelsPerInch() const = 0;

  // ---- objects (the previous one is returned)
  virtual Pen selectPen(const Pen& p) = 0;
  virtual Brush selectBrush(const Brush& b) = 0;
  virtual Font selectFont(const Font& f) = 0;
  virtual Color setTextColor(Color c) = 0;
  virtual Color setBkColor(Color c) = 0;
  virtual Color textColor() const = 0;
  virtual Color bkColor() const = 0;
  virtual int setBkMode(int mode) = 0;

  // ---- drawing
  virtual void fillRect(const Rect& r, const Brush& b) = 0;
  virtual void rectangle(const Rect& r) = 0;  // selected pen and brush
  virtual void ellipse(const Rect& r) = 0;
  virtual void moveTo(Point p) = 0;
  virtual void lineTo(Point p) = 0;
  virtual void textOut(Point p, const std::string& text) = 0;
  // Returns the height of the text; with DT_CALCRECT measures into r only.
  virtual int drawText(const std::string& text, Rect& r, unsigned flags) = 0;
  // Text whose tabs move on to tab stops: logical x positions counted from
  // tabOrigin, in ascending order; a tab goes to the first stop beyond the
  // text so far, and past the last stop (or with no stops) to the next
  // multiple of 8 average character widths; a single stop repeats at every
  // multiple of itself. Returns the width and height of the line drawn.
  virtual Size tabbedTextOut(Point p, const std::string& text, const std::vector<int>& tabStops, int tabOrigin);
  virtual Size textExtent(const std::string& text) const = 0;
  virtual TextMetrics textMetrics() const = 0;
  virtual void drawBitmap(const Bitmap& b, Point at) = 0;
  virtual void stretchBitmap(const Bitmap& b, const Rect& dest, const Rect& source) = 0;
  // Whether the device can stretch bitmaps.
  virtual bool canStretch() const { return true; }

  // ---- state: the mapping, the selected objects, the colours, the
  // position and the clip are saved on a stack. saveDC returns the new
  // depth; restoreDC goes back to a depth (1 = the first save) or, negative,
  // that many saves back; false when there is no such save.
  virtual int saveDC() = 0;
  virtual bool restoreDC(int level = -1) = 0;
  // ---- clipping: drawing is cut to the clip rectangle (logical coordinates
  // when set, kept in device coordinates so a later mapping leaves it where
  // it was). intersectClip narrows it and returns whether anything is left.
  virtual bool intersectClip(const Rect& r) = 0;
  virtual void removeClip() = 0;
  // The clip in logical coordinates; nullopt when drawing is not clipped.
  virtual std::optional<Rect> clipBox() const = 0;

  // ---- memory contexts and bit-block transfers
  // A context drawing into a copy of `bitmap` (its size and depth), with the
  // same pixels per inch; its pixels are read back with bitmap().
  virtual std::unique_ptr<DeviceContext> memoryContext(const Bitmap& bitmap);
  // The pixels of a memory context (nullptr for other contexts).
  virtual const Bitmap* bitmap() { return nullptr; }
  // Combines the pixels of memory context `source` from `sourceAt` onward
  // with the rectangle `dest` of this context (SRCCOPY, SRCAND, SRCINVERT).
  // Between depths: a monochrome source gives this context's text colour for
  // 0 and its background colour for 1; a colour source into a monochrome
  // bitmap gives 1 where it has the source's background colour, else 0.
  // False when the source has no pixels or the operation is not one of these.
  virtual bool bitBlt(const Rect& dest, DeviceContext& source, Point sourceAt, std::uint32_t rop) = 0;
};

// Logical height of a font in the context's current mapping.
int fontHeight(const DeviceContext& dc, const Font& f);

// What a RecordingContext saw, in order.
struct DrawOp {
  enum Kind { FillRect, Rectangle, Ellipse, Line, Text, Bitmap, StretchBitmap, BitBlt } kind;
  Rect rect;        // logical: the area, the line (left,top)-(right,bottom), the text rectangle
  Rect device;      // the same in device pixels
  std::string text; // drawn text (after ellipsis)
  unsigned flags = 0;
  Color color = 0;  // brush, pen or text colour
  Color background = 0;
  int bkMode = OPAQUE;
  Font font;
  Pen pen;
  Brush brush;
  std::string bitmap;  // bitmap name
  Rect source;         // bitmaps: the part drawn; bitBlt: the source rectangle (flags: the raster operation)
  std::optional<Rect> clip;  // device clip in force (nullopt: none)
};

// A device context that draws nothing and records every operation; text is
// measured with a simple fixed-pitch model (average width = height / 2).
class RecordingContext : public DeviceContext {
 public:
  explicit RecordingContext(Size pixelsPerInch = {96, 96});
  int setMapMode(int mode) override;
  int mapMode() const override { return state_.mode; }
  void setWindowOrg(Point p) override { state_.windowOrg = p; }
  void setWindowExt(Size s) override;
  void setViewportOrg(Point p) override { state_.viewportOrg = p; }
  void setViewportExt(Size s) override;
  Point toDevice(Point logical) const override;
  Point toLogical(Point device) const override;
  Size pixelsPerInch() const override { return ppi_; }
  Pen selectPen(const Pen& p) override;
  Brush selectBrush(const Brush& b) override;
  Font selectFont(const Font& f) override;
  Color setTextColor(Color c) override;
  Color setBkColor(Color c) override;
  int setBkMode(int mode) override;
  void fillRect(const Rect& r, const Brush& b) override;
  void rectangle(const Rect& r) override;
  void ellipse(const Rect& r) override;
  void moveTo(Point p) override { state_.pos = p; }
  void lineTo(Point p) override;
  void textOut(Point p, const std::string& text) override;
  int drawText(const std::string& text, Rect& r, unsigned flags) override;
  Size textExtent(const std::string& text) const override;
  TextMetrics textMetrics() const override;
  void drawBitmap(const Bitmap& b, Point at) override;
  void stretchBitmap(const Bitmap& b, const Rect& dest, const Rect& source) override;
  void setCanStretch(bool on) { canStretch_ = on; }
  bool canStretch() const override { return canStretch_; }
  int saveDC() override;
  bool restoreDC(int level = -1) override;
  bool intersectClip(const Rect& r) override;
  void removeClip() override;
  std::optional<Rect> clipBox() const override;
  // The device clip (nullopt: none).
  const std::optional<Rect>& deviceClip() const { return state_.clip; }

  // What is selected now.
  const Pen& pen() const { return state_.pen; }
  const Brush& brush() const { return state_.brush; }
  const Font& font() const { return state_.font; }
  Color textColor() const override { return state_.text; }
  Color bkColor() const override { return state_.bk; }
  // Records the transfer (kind BitBlt, flags = the raster operation).
  bool bitBlt(const Rect& dest, DeviceContext& source, Point sourceAt, std::uint32_t rop) override;
  int bkMode() const { return state_.bkMode; }
  Point position() const { return state_.pos; }

  const std::vector<DrawOp>& ops() const { return ops_; }
  // Texts drawn, in order.
  std::vector<std::string> texts() const;
  void clear() { ops_.clear(); }

 protected:
  DrawOp op(DrawOp::Kind k, const Rect& r);
  void record(const DrawOp& o) { ops_.push_back(o); }
  Rect toDevice(const Rect& r) const;

 private:
  int charWidth() const;
  struct State {
    int mode = MM_TEXT;
    Point windowOrg, viewportOrg, pos;
    Size windowExt{1, 1}, viewportExt{1, 1};
    Pen pen;
    Brush brush;
    Font font;
    Color text = 0, bk = 0xFFFFFF;
    int bkMode = OPAQUE;
    std::optional<Rect> clip;
  };
  Size ppi_;
  State state_;
  std::vector<State> saved_;
  bool canStretch_ = true;
  std::vector<DrawOp> ops_;
};

// A memory context of the core: the pixels of its bitmap take fills,
// rectangles, lines, bitmaps and bit-block transfers exactly (text is only
// recorded: it has no glyphs here). Every operation is also recorded.
class MemoryContext : public RecordingContext {
 public:
  explicit MemoryContext(const Bitmap& bitmap, Size pixelsPerInch = {96, 96});
  const Bitmap* bitmap() override { return &bitmap_; }
  std::uint32_t pixel(Point device) const { return bitmap_.at(device.x, device.y); }
  void fillRect(const Rect& r, const Brush& b) override;
  void rectangle(const Rect& r) override;
  void lineTo(Point p) override;
  void drawBitmap(const Bitmap& b, Point at) override;
  void stretchBitmap(const Bitmap& b, const Rect& dest, const Rect& source) override;
  bool bitBlt(const Rect& dest, DeviceContext& source, Point sourceAt, std::uint32_t rop) override;

 private:
  bool bitBltDevice(const Rect& device, DeviceContext& source, Point sourceDevice, std::uint32_t rop);
  Rect onBitmap(const Rect& device) const;  // the part of a device rectangle on the bitmap
  void fillDevice(const Rect& device, Color c);
  void plot(int x, int y, Color c);
  bool inClip(int x, int y) const;
  std::uint32_t value(Color c) const;  // a colour as this bitmap's pixel
  Bitmap bitmap_;
};

}  // namespace platform::win
