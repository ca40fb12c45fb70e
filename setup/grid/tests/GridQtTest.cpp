// The grid on its page and the device edit window over it, drawn by the Qt
// backend on Qt's offscreen platform. The pictures (setup_grid_page.png and
// setup_grid_device_edit.png in the test folder) are there to be looked at.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <tuple>

#include "platform/win/qt/QtBackend.h"
#include "setup/grid/tests/GridFixture.h"
#include "station/tests/StationTestSupport.h"

namespace {

using namespace gridtest;

TEST(GridQtTest, ThePageWithTheGridAndARedCellThenTheDeviceEditWindow) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  stationtest::StationFolder folder("gridqt", "tests", 40413);
  auto* backend = new win::qt::QtBackend;
  win::Loop loop(nullptr, std::unique_ptr<win::Backend>(backend));
  {
    GridBench bench(folder.dbPath.string(), loop);
    {
      auto rs = bench.db.openRecordset("DEV");
      for (auto [id, wkstn, type] : {std::tuple{2, 1, 1}, {3, 2, 2}, {1, 2, 1}, {5, 3, 7}}) {
        rs->addNew();
        rs->setValue("ID", id);
        rs->setValue("WKSTN", wkstn);
        rs->setValue("TYPE", type);
        rs->update();
      }
    }
    bench.grid->Reload();
    auto settle = [&] {
      for (int i = 0; i < 5; ++i) loop.waitPumping(20);
    };
    bench.Click(bench.CellPoint(3, 2));
    settle();
    const auto painted = backend->paintedTexts(*bench.grid);
    for (const char* text : {"LOC", "CLT", "SVR", "***", "  1", " 13"})
      EXPECT_NE(std::find(painted.begin(), painted.end(), text), painted.end()) << text;
    ASSERT_TRUE(backend->saveScreenshot(bench.main, "setup_grid_page.png"));

    bench.DoubleClick(bench.CellPoint(1, 1));
    settle();
    CMaintEditWindow* edit = bench.Edit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->m_strCaption, "Update Device 1 Workstation 1");
    ASSERT_TRUE(backend->saveScreenshot(bench.main, "setup_grid_device_edit.png"));
  }
}

}  // namespace
