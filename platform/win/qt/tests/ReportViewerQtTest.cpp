// The report viewer control on Qt's offscreen platform: the page is painted
// white on the grey backdrop at the zoom's scale, its text in its place.
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win/Controls.h"
#include "platform/win/Loop.h"
#include "platform/win/ReportViewer.h"
#include "platform/win/qt/QtBackend.h"

namespace platform::win::qt {
namespace {

TEST(ReportViewerQt, PaintsThePageShown) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  auto* backend = new QtBackend;
  auto loop = std::make_unique<Loop>(nullptr, std::unique_ptr<Backend>(backend));
  {
    Window frame;
    ASSERT_TRUE(frame.create("Frame", "Preview", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, {0, 0, 700, 560}, nullptr));
    ReportViewer viewer;
    ASSERT_TRUE(viewer.create(&frame, 234, frame.clientRect()));
    ReportViewer::Pages p;
    p.count = 2;
    p.pageSize = {5100, 6600};
    p.unitsPerInch = 600;
    p.draw = [](int page, DeviceContext& dc) {
      Font f;
      f.face = "Arial";
      f.height = -150;  // 18 points
      f.weight = FW_BOLD;
      dc.selectFont(f);
      Rect r{300, 300, 4800, 500};
      dc.drawText(page == 0 ? "Transaction Log" : "Second Page", r, DT_SINGLELINE | DT_CENTER);
      dc.fillRect({300, 700, 2700, 1000}, Brush{rgb(70, 110, 170)});
    };
    viewer.setPages(p);
    viewer.setZoom(75);
    viewer.next();
    viewer.previous();
    for (int i = 0; i < 10; ++i) loop->waitPumping(5);
    QImage shot = backend->widget(frame)->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    if (const char* out = std::getenv("HALVIK_SCREENSHOT")) shot.save(out);
    auto at = [&](int x, int y) { return shot.pixelColor(x, y); };
    // The page area starts below the button bar (28 pixels); the page at 75%
    // is 612 pixels wide, centred, 8 pixels down.
    const int left = (700 - 612) / 2, top = 28 + 8;
    EXPECT_EQ(at(left + 20, top + 200), QColor(255, 255, 255));
    EXPECT_EQ(at(4, top + 200), QColor(128, 128, 128));
    // The bar: 0.5 to 4.5 inches across, 1.17 to 1.67 down, at 72 pixels an inch.
    EXPECT_EQ(at(left + 72, top + 95), QColor(70, 110, 170));
    bool dark = false;  // the title's letters
    for (int x = left + 150; x < left + 460 && !dark; ++x)
      for (int y = top + 36; y < top + 60 && !dark; ++y) dark = at(x, y).lightness() < 100;
    EXPECT_TRUE(dark);
    EXPECT_EQ(viewer.page(), 0);
  }
  loop.reset();
}

}  // namespace
}  // namespace platform::win::qt
