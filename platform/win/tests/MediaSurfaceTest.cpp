// The media surface on the headless backend: what each file kind's headers
// give, and a clip's states on the loop's clock with their notices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/win/ImageFile.h"
#include "platform/win/Loop.h"
#include "platform/win/MediaSurface.h"
#include "platform/win/tests/MediaFiles.h"

using namespace platform::win;
namespace mf = mediafiles;

namespace {

using mf::kNotice;
using Listener = mf::Listener;

// The loop is declared first, so it is destroyed last, after both windows; the surface goes before
// the listener that is its parent and the target of its notices.
struct MediaSurfaceTest : ::testing::Test {
  MediaSurfaceTest() {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir = (std::filesystem::temp_directory_path() / ("media-surface-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    listener.create("Listener", "", WS_OVERLAPPED, {0, 0, 300, 200}, nullptr, 0);
    surface.create("MediaSurface", "", WS_CHILD, {10, 10, 110, 85}, &listener, 0);
    surface.setNotice(listener.handle(), kNotice);
  }
  ~MediaSurfaceTest() override {
    // With an error code a failed removal is ignored; the overload without one could throw out of
    // the destructor and end the test program.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string file(const std::string& name, const std::string& bytes) {
    mf::Write(dir + "/" + name, bytes);
    return dir + "/" + name;
  }
  Loop loop{std::make_unique<ManualClock>()};
  std::string dir;
  Listener listener;
  MediaSurface surface;
};

TEST_F(MediaSurfaceTest, HeadersGiveEachKindsSizeAndLength) {
  using K = MediaInfo::Kind;
  // 7 by 5, top-down (a negative height), 24 bits: rows of 24 bytes.
  std::string bmp(54 + 5 * 24, '\0');
  bmp[0] = 'B', bmp[1] = 'M';
  // The pixels start at byte 54, right after the headers; 7 pixels of 3 bytes are 21, padded to 24
  // a row.
  bmp[10] = 54;
  bmp[18] = 7;
  // The bytes FB FF FF FF, low byte first, are -5: the sign marks the row order, and the expected
  // height is 5.
  bmp[22] = static_cast<char>(0xFB);
  bmp[23] = bmp[24] = bmp[25] = static_cast<char>(0xFF);
  bmp[28] = 24;
  struct Case {
    std::string name, bytes;
    K kind;
    int width, height, durationMs;
  };
  // The file's name picks the format its bytes must match, so PNG bytes under a .gif name give
  // None. The cut bitmap keeps its whole header but only 46 of its 120 pixel bytes. The huge GIF
  // states 65535 by 0; its length of 10 is passed because the text contains zero bytes.
  const std::vector<Case> cases = {
      {"p.png", pngBytes(Bitmap::filled(200, 50, 32, 0)), K::Picture, 200, 50, 0},
      {"p.gif", mf::Gif(12, 9), K::Picture, 12, 9, 0},
      {"p.bmp", bmp, K::Picture, 7, 5, 0},
      {"p.jpg", mf::JpegHead(640, 480), K::Picture, 640, 480, 0},
      {"s.wav", mf::Wav(1500), K::Clip, 0, 0, 1500},
      {"c.avi", mf::Avi(32, 24, 10, 5), K::Clip, 32, 24, 2000},
      {"c.mp3", "ID3 something", K::Clip, 0, 0, 0},
      // Damaged or empty files, and files that are not what their names say.
      {"cut.bmp", bmp.substr(0, 100), K::None, 0, 0, 0},
      {"cut.png", pngBytes(Bitmap::filled(4, 4, 32, 0)).substr(0, 20), K::None, 0, 0, 0},
      {"cut.wav", mf::Wav(100).substr(0, 30), K::None, 0, 0, 0},
      {"text.jpg", "no picture", K::None, 0, 0, 0},
      {"png.gif", pngBytes(Bitmap::filled(4, 4, 32, 0)), K::None, 0, 0, 0},
      {"empty.mp3", "", K::None, 0, 0, 0},
      {"huge.gif", std::string("GIF89a\xFF\xFF\x00\x00", 10), K::None, 0, 0, 0},
      {"notes.txt", "text", K::None, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const MediaInfo i = probeMediaFile(file(c.name, c.bytes));
    EXPECT_EQ(i.kind, c.kind) << c.name;
    EXPECT_EQ(i.size, (Size{c.width, c.height})) << c.name;
    EXPECT_EQ(i.durationMs, c.durationMs) << c.name;
  }
  EXPECT_EQ(probeMediaFile(dir + "/missing.png").kind, K::None);
  // Reads the files the loop above left in the directory.
  EXPECT_TRUE(probeMediaFile(dir + "/c.avi").video);
  EXPECT_TRUE(probeMediaFile(dir + "/s.wav").audio);
}

TEST_F(MediaSurfaceTest, AClipRunsPausesStopsAndEndsOnTheLoopsClock) {
  ASSERT_TRUE(surface.open(file("s.wav", mf::Wav(1000))));
  EXPECT_EQ(surface.state(), MediaState::Prepared);
  // Before the first run there is nothing to pause or stop; both calls are refused and send no
  // notice.
  EXPECT_FALSE(surface.pause());
  EXPECT_FALSE(surface.stop());
  ASSERT_TRUE(surface.run());
  EXPECT_FALSE(surface.playedByBackend());
  EXPECT_FALSE(surface.run());
  loop.advance(400);
  EXPECT_EQ(surface.position(), 400);
  ASSERT_TRUE(surface.pause());
  loop.advance(1000);
  EXPECT_EQ(surface.position(), 400);  // a pause holds the place
  ASSERT_TRUE(surface.run());
  loop.advance(300);
  // 400 before the pause and 300 after it; the 1000 in between do not count.
  EXPECT_EQ(surface.position(), 700);
  ASSERT_TRUE(surface.stop());
  EXPECT_EQ(surface.position(), 0);
  ASSERT_TRUE(surface.run());  // after a stop: from the start, to the end
  // 100 ms past the clip's length, so it ends by itself and goes back to 0.
  loop.advance(1100);
  EXPECT_EQ(surface.state(), MediaState::Stopped);
  EXPECT_EQ(surface.position(), 0);
  loop.pumpMessages();
  // Prepared is 1, running 2, paused 3 and stopped 4. The last 4 comes from the clip's own end,
  // the one before from stop(); refused calls add nothing.
  EXPECT_EQ(listener.states, (std::vector<int>{1, 2, 3, 2, 4, 2, 4}));

  // A picture has no states past Prepared; an unreadable file leaves None.
  listener.states.clear();
  ASSERT_TRUE(surface.open(file("p.png", pngBytes(Bitmap::filled(8, 6, 32, 0)))));
  EXPECT_EQ(surface.info().size, (Size{8, 6}));
  EXPECT_FALSE(surface.run());
  EXPECT_FALSE(surface.open(file("bad.avi", "RIFF")));
  EXPECT_EQ(surface.state(), MediaState::None);
  EXPECT_TRUE(surface.file().empty());
  loop.pumpMessages();
  // The single 1 is the picture's; neither its refused run nor the failed open is notified.
  EXPECT_EQ(listener.states, (std::vector<int>{1}));
}

}  // namespace
