// The report viewer control headless: the page it shows, its buttons and
// keys, the zoom limits, and the page drawn at the zoom's scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "platform/win/Clock.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Loop.h"
#include "platform/win/ReportViewer.h"

using namespace platform::win;

namespace {

struct ReportViewerTest : ::testing::Test {
  Loop loop{std::make_unique<ManualClock>()};
  HeadlessBackend& headless = *loop.headless();
  Window frame;
  ReportViewer viewer;

  void SetUp() override {
    ASSERT_TRUE(frame.create("Frame", "Frame", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 800, 600}, nullptr));
    ASSERT_TRUE(viewer.create(&frame, 234, {0, 20, 800, 600}));
  }
  // Three pages of 8.5 x 11 inches at 600 units an inch, each naming itself.
  void threePages() {
    ReportViewer::Pages p;
    p.count = 3;
    p.pageSize = {5100, 6600};
    p.unitsPerInch = 600;
    p.draw = [](int page, DeviceContext& dc) {
      Rect r{600, 600, 3000, 800};
      dc.drawText("Page " + std::to_string(page + 1), r, DT_SINGLELINE);
    };
    viewer.setPages(p);
  }
  const RecordingContext* painted() {
    Window* area = viewer.child(ReportViewer::kPageArea);
    area->invalidate();
    area->update();
    return headless.lastPaint(*area);
  }
  std::vector<std::string> shown() {
    const RecordingContext* dc = painted();
    return dc ? dc->texts() : std::vector<std::string>{};
  }
  void click(int id) { static_cast<Button*>(viewer.child(id))->click(); }
  std::string pageText() { return viewer.child(ReportViewer::kPageText)->text(); }
};

TEST_F(ReportViewerTest, ShowsOnePageAtATimeAndMovesByButtonsAndKeys) {
  EXPECT_EQ(viewer.page(), -1);
  EXPECT_TRUE(shown().empty());
  threePages();
  EXPECT_EQ(viewer.page(), 0);
  EXPECT_EQ(shown(), std::vector<std::string>{"Page 1"});
  EXPECT_EQ(pageText(), "Page 1 of 3  100%");
  EXPECT_FALSE(viewer.child(ReportViewer::kPrevious)->enabled());
  click(ReportViewer::kNext);
  click(ReportViewer::kNext);
  EXPECT_EQ(viewer.page(), 2);
  EXPECT_EQ(shown(), std::vector<std::string>{"Page 3"});
  EXPECT_FALSE(viewer.child(ReportViewer::kNext)->enabled());
  viewer.next();  // stays on the last page
  EXPECT_EQ(viewer.page(), 2);
  viewer.send(WM_KEYDOWN, VK_PRIOR);
  EXPECT_EQ(viewer.page(), 1);
  click(ReportViewer::kPrevious);
  EXPECT_EQ(viewer.page(), 0);
  viewer.send(WM_KEYDOWN, VK_NEXT);
  EXPECT_EQ(shown(), std::vector<std::string>{"Page 2"});
  viewer.showPage(99);
  EXPECT_EQ(viewer.page(), 2);
}

TEST_F(ReportViewerTest, ZoomScalesThePageWithinItsLimits) {
  threePages();
  // Where the page and its text lie on the screen.
  auto placed = [&]() {
    const auto& ops = painted()->ops();
    auto text = std::find_if(ops.begin(), ops.end(), [](const DrawOp& o) { return o.kind == DrawOp::Text; });
    auto page = std::find_if(ops.begin(), ops.end(), [](const DrawOp& o) {
      return o.kind == DrawOp::FillRect && o.color == rgb(255, 255, 255);
    });
    return std::pair{page->device, text->device};
  };
  auto [page, text] = placed();
  // 8.5 inches wide, the text one inch in from the page's left edge: 96 pixels an inch at 100%.
  EXPECT_EQ(page.width(), 816);
  EXPECT_EQ(text.left - page.left, 96);
  for (int i = 0; i < 4; ++i) click(ReportViewer::kZoomIn);
  EXPECT_EQ(viewer.zoom(), 200);
  EXPECT_EQ(pageText(), "Page 1 of 3  200%");
  std::tie(page, text) = placed();
  EXPECT_EQ(page.width(), 1632);
  EXPECT_EQ(text.left - page.left, 192);
  viewer.setZoom(1000);
  EXPECT_EQ(viewer.zoom(), ReportViewer::kMaxZoom);
  EXPECT_FALSE(viewer.child(ReportViewer::kZoomIn)->enabled());
  viewer.setZoom(0);
  EXPECT_EQ(viewer.zoom(), ReportViewer::kMinZoom);
  EXPECT_FALSE(viewer.child(ReportViewer::kZoomOut)->enabled());
  // The page area follows the control's size.
  viewer.move({0, 20, 500, 400});
  EXPECT_EQ(viewer.child(ReportViewer::kPageArea)->rect().width(), 500);
}

TEST_F(ReportViewerTest, ATallPageScrollsAndAnotherPageStartsAtItsTop) {
  threePages();
  Window* area = viewer.child(ReportViewer::kPageArea);
  // 11 inches at 96 pixels an inch and a gap above and below, in an area of 552 pixels.
  EXPECT_EQ(area->scrollInfo(SB_VERT).max, 1056 + 16);
  EXPECT_EQ(area->scrollInfo(SB_VERT).page, 552);
  scrollWindowBar(*area, SB_VERT, SB_LINEDOWN);
  EXPECT_EQ(viewer.scrollPosition(), 40);
  auto pageTop = [&]() {
    const auto& ops = painted()->ops();
    return std::find_if(ops.begin(), ops.end(), [](const DrawOp& o) {
             return o.kind == DrawOp::FillRect && o.color == rgb(255, 255, 255);
           })->device.top;
  };
  EXPECT_EQ(pageTop(), 8 - 40);
  scrollWindowBar(*area, SB_VERT, SB_PAGEDOWN);  // no further than the page's end
  EXPECT_EQ(viewer.scrollPosition(), 1072 - 552);
  viewer.scrollBy(10000);
  EXPECT_EQ(viewer.scrollPosition(), 1072 - 552);
  scrollWindowBar(*area, SB_VERT, SB_THUMBTRACK, 100);
  EXPECT_EQ(viewer.scrollPosition(), 100);
  viewer.send(WM_KEYDOWN, VK_UP);
  EXPECT_EQ(viewer.scrollPosition(), 60);
  viewer.next();
  EXPECT_EQ(viewer.scrollPosition(), 0);
  EXPECT_EQ(pageTop(), 8);
}

}  // namespace
