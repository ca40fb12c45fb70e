// The tools and the grid in the configuration program's own frame: a tool
// command of the menu runs the registered handler on the frame's database,
// and the scale instrument page carries the grid (Qt offscreen picture
// setup_page501_grid.png, with a selected red cell; HALVIK_SCREENSHOT_DIR
// keeps it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/win/qt/QtBackend.h"
#include "setup/grid/DeviceLayoutWnd.h"
#include "setup/tests/SetupTestSupport.h"

namespace {

namespace win = platform::win;

class FrameToolsTest : public setuptest::SetupTest {
 protected:
  void SetUp() override {
    RegisterConfigTools();
    SetupTest::SetUp();
  }
};

TEST_F(FrameToolsTest, CompactDatabaseFromTheFrameKeepsItsDatabaseOpen) {
  OpenAsSupervisor();
  Box("Compact database?", win::IDYES);
  Box("Database compacted");
  Command(393);
  EXPECT_TRUE(std::filesystem::exists(folder->dataFolder / "QETDATAB.MDB"));
  ASSERT_NE(StationGlobals().pDatabase, nullptr);
  EXPECT_TRUE(StationGlobals().pDatabase->isOpen());
  // The scale instrument page carries the grid, over the station's rows.
  CConfigPageWnd& page = OpenPage(cfgcmd::Scale);
  auto* grid = dynamic_cast<CDeviceLayoutWnd*>(page.DeviceGrid());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->Cell(1, 1), 0);  // the station's indicator
}

class FrameGridQtTest : public setuptest::SetupTest {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qt = new win::qt::QtBackend;
    backend.reset(qt);
    RegisterConfigTools();
    SetupTest::SetUp();
  }
  win::qt::QtBackend* qt = nullptr;
};

TEST_F(FrameGridQtTest, ThePageOfForm501WithTheGridAndARedCell) {
  OpenAsSupervisor();
  config->move(win::Rect{0, 0, 1024, 768});
  loop->waitPumping(0);
  CConfigPageWnd& page = OpenPage(cfgcmd::Scale);
  auto* grid = dynamic_cast<CDeviceLayoutWnd*>(page.DeviceGrid());
  ASSERT_NE(grid, nullptr);
  const win::Point cell{2 * 4 * grid->CharWidth() + grid->CharWidth(), 1 * 2 * grid->LineHeight() + 2};
  loop->mouseDown(*grid, cell);
  loop->mouseUp(*grid, cell);
  loop->waitPumping(0);
  EXPECT_EQ(grid->SelectedDevice(), 2);
  EXPECT_EQ(grid->SelectedWorkstation(), 1);
  const char* dir = std::getenv("HALVIK_SCREENSHOT_DIR");
  const std::string path = (dir ? std::string(dir) : std::string(HALVIK_TEST_DIR)) + "/setup_page501_grid.png";
  EXPECT_TRUE(qt->saveScreenshot(*config, path)) << path;
  const auto texts = qt->paintedTexts(*grid);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "LOC"), texts.end());
}

}  // namespace
