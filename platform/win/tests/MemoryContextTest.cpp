// Memory contexts over bitmaps and their bit-block transfers.
#include <gtest/gtest.h>

#include "platform/win/DeviceContext.h"

using namespace platform::win;

namespace {

constexpr Color kRed = rgb(255, 0, 0), kBlue = rgb(0, 0, 255), kPink = rgb(255, 0, 255), kWhite = rgb(255, 255, 255);

// A 4 x 4 picture on a pink background with a red cross in the middle.
Bitmap picture() {
  Bitmap b = Bitmap::filled(4, 4, 32, kPink, "cross");
  for (int i = 0; i < 4; ++i) {
    b.pixels[static_cast<std::size_t>(1 * 4 + i)] = kRed;
    b.pixels[static_cast<std::size_t>(i * 4 + 1)] = kRed;
  }
  return b;
}

std::vector<std::uint32_t> row(MemoryContext& dc, int y, int from, int to) {
  std::vector<std::uint32_t> out;
  for (int x = from; x < to; ++x) out.push_back(dc.pixel({x, y}));
  return out;
}

TEST(MemoryContextTest, APictureIsDrawnTransparentlyThroughAMaskFromItsCorner) {
  RecordingContext screen;
  auto image = screen.memoryContext(picture());
  // The mask: 1 where the picture shows its background colour (its top-left pixel).
  auto mask = image->memoryContext(Bitmap::filled(4, 4, 1, 0));
  image->setBkColor(image->bitmap()->at(0, 0));
  ASSERT_TRUE(mask->bitBlt({0, 0, 4, 4}, *image, {0, 0}, SRCCOPY));
  EXPECT_EQ(mask->bitmap()->pixels, (std::vector<std::uint32_t>{1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 1}));

  // Onto a blue surface, at (2, 1): invert, and, invert.
  MemoryContext target(Bitmap::filled(8, 6, 32, kBlue));
  ASSERT_TRUE(target.bitBlt({2, 1, 6, 5}, *image, {0, 0}, SRCINVERT));
  ASSERT_TRUE(target.bitBlt({2, 1, 6, 5}, *mask, {0, 0}, SRCAND));
  ASSERT_TRUE(target.bitBlt({2, 1, 6, 5}, *image, {0, 0}, SRCINVERT));
  using Row = std::vector<std::uint32_t>;
  EXPECT_EQ(row(target, 0, 0, 8), Row(8, kBlue));
  EXPECT_EQ(row(target, 1, 0, 8), (Row{kBlue, kBlue, kBlue, kRed, kBlue, kBlue, kBlue, kBlue}));
  EXPECT_EQ(row(target, 2, 0, 8), (Row{kBlue, kBlue, kRed, kRed, kRed, kRed, kBlue, kBlue}));
  EXPECT_EQ(row(target, 5, 0, 8), Row(8, kBlue));

  // The same three transfers on a screen are recorded with their operations.
  screen.bitBlt({2, 1, 6, 5}, *image, {0, 0}, SRCINVERT);
  screen.bitBlt({2, 1, 6, 5}, *mask, {0, 0}, SRCAND);
  screen.bitBlt({2, 1, 6, 5}, *image, {0, 0}, SRCINVERT);
  ASSERT_EQ(screen.ops().size(), 3u);
  EXPECT_EQ(screen.ops()[1].kind, DrawOp::BitBlt);
  EXPECT_EQ(screen.ops()[1].flags, SRCAND);
  EXPECT_EQ(screen.ops()[2].bitmap, "cross");
  EXPECT_EQ(screen.ops()[2].source, (Rect{0, 0, 4, 4}));
}

TEST(MemoryContextTest, EachOperationCombinesSourceAndDestination) {
  struct Case {
    const char* name;
    std::uint32_t rop;
    int sourceDepth, destDepth;
    std::uint32_t source, dest, want;
  } cases[] = {
      {"copy", SRCCOPY, 32, 32, 0x123456, 0xABCDEF, 0x123456},
      {"and", SRCAND, 32, 32, 0x00FF0F, 0x0F0FFF, 0x000F0F},
      {"xor", SRCINVERT, 32, 32, 0x00FF0F, 0x0F0FFF, 0x0FF0F0},
      // A monochrome source in colour: 0 is the text colour (blue), 1 the background (white).
      {"mono 0 copied", SRCCOPY, 1, 32, 0, kRed, kBlue},
      {"mono 1 and", SRCAND, 1, 32, 1, 0x123456, 0x123456},
      {"mono 0 and", SRCAND, 1, 32, 0, 0x00FFFF, 0x000000},
      // Colour into a monochrome bitmap: the source's background colour (pink) is 1.
      {"background to 1", SRCCOPY, 32, 1, kPink, 0, 1},
      {"other to 0", SRCCOPY, 32, 1, kRed, 1, 0},
      {"bits xor", SRCINVERT, 1, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryContext src(Bitmap::filled(2, 2, c.sourceDepth, c.source));
    src.setBkColor(kPink);
    MemoryContext dst(Bitmap::filled(2, 2, c.destDepth, c.dest));
    dst.setTextColor(kBlue);
    dst.setBkColor(kWhite);
    ASSERT_TRUE(dst.bitBlt({0, 0, 2, 2}, src, {0, 0}, c.rop));
    EXPECT_EQ(dst.pixel({1, 1}), c.want);
  }
}

TEST(MemoryContextTest, TransfersKeepToTheBitmapsAndTheClip) {
  MemoryContext src(Bitmap::filled(3, 3, 32, kRed));
  MemoryContext dst(Bitmap::filled(4, 4, 32, kBlue));
  dst.intersectClip({0, 0, 4, 2});
  // Larger than both: only what lies inside the source, the target and the clip changes.
  ASSERT_TRUE(dst.bitBlt({-1, -1, 10, 10}, src, {0, 0}, SRCCOPY));
  using Row = std::vector<std::uint32_t>;
  EXPECT_EQ(row(dst, 0, 0, 4), (Row{kRed, kRed, kBlue, kBlue}));
  EXPECT_EQ(row(dst, 1, 0, 4), (Row{kRed, kRed, kBlue, kBlue}));
  EXPECT_EQ(row(dst, 2, 0, 4), Row(4, kBlue));
  // An operation other than the three, or a source without pixels, does nothing.
  RecordingContext plain;
  EXPECT_FALSE(dst.bitBlt({0, 0, 2, 2}, src, {0, 0}, 0x00EE0086u));
  EXPECT_FALSE(dst.bitBlt({0, 0, 2, 2}, plain, {0, 0}, SRCCOPY));
  EXPECT_EQ(dst.pixel({0, 0}), kRed);

  // Shapes are drawn into the pixels too; text is only recorded.
  MemoryContext canvas(Bitmap::filled(6, 6, 32, kWhite));
  canvas.selectPen(Pen{PS_SOLID, 1, kRed});
  canvas.selectBrush(Brush{kBlue});
  canvas.rectangle({1, 1, 5, 5});
  canvas.moveTo({0, 0});
  canvas.lineTo({0, 6});
  canvas.textOut({0, 0}, "x");
  EXPECT_EQ(row(canvas, 1, 0, 6), (Row{kRed, kRed, kRed, kRed, kRed, kWhite}));
  EXPECT_EQ(row(canvas, 2, 0, 6), (Row{kRed, kRed, kBlue, kBlue, kRed, kWhite}));
  EXPECT_EQ(canvas.texts(), (std::vector<std::string>{"x"}));
  // Shapes far larger than the bitmap cost only the bitmap's pixels.
  canvas.fillRect({-1000000000, -1000000000, 1000000000, 1000000000}, Brush{kRed});
  canvas.rectangle({-1000000000, -1000000000, 1000000000, 1000000000});
  canvas.moveTo({-1000000000, 3});
  canvas.lineTo({1000000000, 3});
  EXPECT_EQ(row(canvas, 5, 0, 6), Row(6, kBlue));
  EXPECT_EQ(row(canvas, 0, 0, 6), Row(6, kBlue));
}

}  // namespace
