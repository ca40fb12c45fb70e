// The camera binding over the camera stand-in: a picture stored for the
// target SetPath named, under the media names, and the target's window
// told; the device list; nothing after DeInit.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/win/Loop.h"
#include "weighing/devices/MediaDlls.h"

namespace {

namespace win = platform::win;
namespace fs = std::filesystem;

class Notified : public win::Window {
 public:
  // The number must match the message the camera library posts to the target window; otherwise
  // pictures are stored but never counted.
  Notified() { win::MessageMap<Notified>(this).on(0x0400 + 380, &Notified::OnCaptured); }
  int captured = 0;

 private:
  win::LResult OnCaptured(win::Message&) {
    ++captured;
    return 0;
  }
};

TEST(VideoCaptureTest, APictureLandsInTheTargetFolderAndItsWindowIsTold) {
  win::Loop loop{std::make_unique<win::ManualClock>()};
  const fs::path folder =
      fs::temp_directory_path() / ("halvik-capture-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  Notified target;
  ASSERT_TRUE(target.create("Notified", "", win::WS_OVERLAPPED, {0, 0, 10, 10}, nullptr));
  // Has to be set before the camera object is constructed. The inner block destroys the camera
  // before the folder setting is cleared and the target window goes.
  SetMediaLibraryFolder(HALVIK_BIN_DIR);
  {
    CVideoCapture camera;
    ASSERT_EQ(camera.Init(target.handle(), 1, 0), 1);
    EXPECT_EQ(camera.List(), u"Test camera\r");
    // The slash and dots of the name are escaped as %2F and %2E, so they cannot lead out of the
    // folder. A running number keeps the second picture from replacing the first.
    ASSERT_EQ(camera.SetPath(folder.string(), 0, "A/..", "Capture to: Vehicle A/..", target.handle()), 1);
    camera.Capture("", 40, "", "Wt", 0, 1, 0);
    camera.Capture("", 40, "", "Wt", 0, 1, 0);
    // The window hears of its pictures through messages, so the count is right once they are
    // pumped.
    loop.pumpMessages();
    EXPECT_EQ(target.captured, 2);
    EXPECT_TRUE(fs::is_regular_file(folder / "0_A%2F%2E%2E_1.png"));
    EXPECT_TRUE(fs::is_regular_file(folder / "0_A%2F%2E%2E_2.png"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    EXPECT_EQ(camera.DeInit(), 1);
    EXPECT_FALSE(camera.IsLoaded());
    EXPECT_EQ(camera.SetPath(folder.string(), 0, "B", "", {}), 0);  // nothing once freed
  }
  SetMediaLibraryFolder({});
  target.destroy();
  fs::remove_all(folder);
}

}  // namespace
