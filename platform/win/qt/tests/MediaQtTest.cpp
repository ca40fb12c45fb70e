// The media surface under Qt: sizes from Qt's image reader and from Qt
// Multimedia, a clip played through to its end with its frames shown, and a
// sound's states (played by Qt where the machine has an audio output, else
// on the loop's clock).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/win/ImageFile.h"
#include "platform/win/MediaSurface.h"
#include "platform/win/qt/tests/QtFixture.h"
#include "platform/win/tests/MediaFiles.h"

// Under the leak checker: Qt Multimedia's PulseAudio client keeps what it
// allocated for a sound server that is not there (no audio on the test
// machines); that is PulseAudio's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }

namespace platform::win::qt {
namespace {

namespace mf = mediafiles;
using mf::kNotice;
using Listener = mf::Listener;

class MediaQtTest : public QtFixture {
 protected:
  MediaQtTest() {
    dir = (std::filesystem::temp_directory_path() / ("media-qt-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    listener.create("Listener", "Media", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 200, 160}, nullptr, 0);
    surface.create("MediaSurface", "", WS_CHILD | WS_VISIBLE, {0, 0, 160, 120}, &listener, 0);
    surface.setNotice(listener.handle(), kNotice);
    settle();
  }
  ~MediaQtTest() override {
    surface.destroy();
    listener.destroy();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string file(const std::string& name, const std::string& bytes) {
    mf::Write(dir + "/" + name, bytes);
    return dir + "/" + name;
  }
  std::string dir;
  Listener listener;
  MediaSurface surface;
};

TEST_F(MediaQtTest, QtGivesThePicturesAndTheClipsSizes) {
  using K = MediaInfo::Kind;
  struct Case {
    std::string name, bytes;
    K kind;
    int width, height;
  };
  const std::vector<Case> cases = {
      {"p.png", pngBytes(Bitmap::filled(200, 50, 32, 0)), K::Picture, 200, 50},
      {"p.gif", mf::Gif(12, 9), K::Picture, 12, 9},
      {"c.avi", mf::Avi(32, 24, 10, 10), K::Clip, 32, 24},
      {"s.wav", mf::Wav(1000), K::Clip, 0, 0},
      {"bad.avi", "RIFF", K::None, 0, 0},
      {"bad.gif", "GIF89a", K::None, 0, 0},
  };
  for (const Case& c : cases) {
    const MediaInfo i = backend->probeMedia(file(c.name, c.bytes));
    EXPECT_EQ(i.kind, c.kind) << c.name;
    EXPECT_EQ(i.size, (Size{c.width, c.height})) << c.name;
  }
  const MediaInfo clip = backend->probeMedia(dir + "/c.avi");
  EXPECT_TRUE(clip.video);
  EXPECT_NEAR(clip.durationMs, 1000, 150);
  const MediaInfo sound = backend->probeMedia(dir + "/s.wav");
  EXPECT_TRUE(sound.audio);
  EXPECT_FALSE(sound.video);
  EXPECT_NEAR(sound.durationMs, 1000, 50);
}

TEST_F(MediaQtTest, AClipPlaysToItsEndWithItsFramesShown) {
  // Ten frames at ten a second, red turning blue.
  ASSERT_TRUE(surface.open(file("c.avi", mf::Avi(32, 24, 10, 10))));
  ASSERT_TRUE(surface.run());
  EXPECT_TRUE(surface.playedByBackend());
  ASSERT_TRUE(pumpUntil([&] { return surface.state() == MediaState::Stopped; }, 8000));
  settle();
  EXPECT_EQ(listener.states, (std::vector<int>{1, 2, 4}));
  const std::string shot = dir + "/clip.png";
  ASSERT_TRUE(backend->saveScreenshot(surface, shot));
  const auto b = loadPngFile(shot);
  ASSERT_TRUE(b);
  // The last frame, blue, over the whole surface.
  const Color centre = b->at(80, 60);
  EXPECT_GT((centre >> 16) & 0xFF, 200u) << std::hex << centre;
  EXPECT_LT(centre & 0xFF, 60u) << std::hex << centre;
}

TEST_F(MediaQtTest, ASoundRunsPausesAndStopsWithItsNotices) {
  ASSERT_TRUE(surface.open(file("s.wav", mf::Wav(1200))));
  ASSERT_TRUE(surface.run());
  RecordProperty("played_by", surface.playedByBackend() ? "Qt Multimedia" : "the loop's clock");
  loop->waitPumping(300);
  ASSERT_TRUE(surface.pause());
  const int held = surface.position();
  loop->waitPumping(300);
  EXPECT_EQ(surface.position(), held);
  ASSERT_TRUE(surface.run());
  ASSERT_TRUE(surface.stop());
  EXPECT_EQ(surface.position(), 0);
  ASSERT_TRUE(surface.run());
  ASSERT_TRUE(pumpUntil([&] { return surface.state() == MediaState::Stopped; }, 8000));
  settle();
  EXPECT_EQ(listener.states, (std::vector<int>{1, 2, 3, 2, 4, 2, 4}));
}

}  // namespace
}  // namespace platform::win::qt
