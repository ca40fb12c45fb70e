// The configuration program in Qt's offscreen windows: the configuration
// menu with its pictures and the operation page with its tabs.
// HALVIK_SCREENSHOT_DIR keeps the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/win/ImageFile.h"
#include "platform/win/Resources.h"
#include "platform/win/qt/QtBackend.h"
#include "setup/tests/SetupTestSupport.h"

namespace {

namespace win = platform::win;

// Runs the SetupTest helpers on a Qt backend instead of the headless one. Restart() builds a
// headless loop, so a test here keeps to the one frame that SetUp opens.
class ConfigQtTest : public setuptest::SetupTest {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // `qt` is a second, non-owning pointer to what `backend` owns, kept for the screenshot calls.
    // The platform variable and the backend are set before the base SetUp runs.
    qt = new win::qt::QtBackend;
    backend.reset(qt);
    SetupTest::SetUp();
    win::addBitmapResourcesFrom(std::string(HALVIK_BIN_DIR) + "/setup-pictures");
    OpenAsSupervisor();
    config->move(win::Rect{0, 0, 1024, 768});
    loop->waitPumping(0);
  }
  // Pumps the loop first so that pending painting is done. Without HALVIK_SCREENSHOT_DIR the
  // picture goes into the test's own folder.
  void Shot(const win::Window& w, const std::string& name) {
    loop->waitPumping(0);
    const char* dir = std::getenv("HALVIK_SCREENSHOT_DIR");
    const std::string path = (dir ? std::string(dir) : folder->root.string()) + "/" + name;
    EXPECT_TRUE(qt->saveScreenshot(w, path)) << path;
    EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
  }
  // True if one painted text contains `text`; a text split over several paint calls would not be
  // found.
  bool Painted(const win::Window& w, const std::string& text) {
    const auto texts = qt->paintedTexts(w);
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(text) != std::string::npos; });
  }
  win::qt::QtBackend* qt = nullptr;
};

TEST_F(ConfigQtTest, MenuAndOperationPage) {
  ASSERT_NE(config->MenuWindow(), nullptr);
  ASSERT_NE(win::loadBitmapResource(9404), nullptr);
  Shot(*config, "setup_menu.png");
  EXPECT_TRUE(Painted(*config->MenuWindow(), "Configuration Menu"));
  EXPECT_GT(config->MenuWindow()->List()->rect().width(), 100);
  CConfigPageWnd& page = OpenPage(cfgcmd::Operation);
  page.Tabs()->choose(1);
  loop->waitPumping(0);
  Shot(*config, "setup_operation_tables.png");
  EXPECT_TRUE(Painted(page, "Operation Configuration"));
  ASSERT_EQ(page.Tabs()->itemCount(), 3);
  EXPECT_EQ(page.Tabs()->itemText(1), "Tables");
}

}  // namespace
