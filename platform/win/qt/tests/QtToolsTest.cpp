// The Qt backend's side of dialog units, tab stops, the mouse, memory
// contexts, placement and the newer controls, on Qt's offscreen platform.
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/win/Controls.h"
#include "platform/win/DialogUnits.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/Peers.h"
#include "platform/win/qt/QtBackend.h"

namespace platform::win::qt {
namespace {

class QtToolsTest : public ::testing::Test {
 protected:
  QtToolsTest() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    backend = new QtBackend;
    loop = std::make_unique<Loop>(nullptr, std::unique_ptr<Backend>(backend));
  }
  ~QtToolsTest() override { loop.reset(); }
  bool pumpUntil(const std::function<bool()>& done, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      loop->waitPumping(5);
    }
    return true;
  }
  void settle() {
    for (int i = 0; i < 5; ++i) loop->waitPumping(5);
  }
  QtBackend* backend;
  std::unique_ptr<Loop> loop;
};

// Columns of `img` in row band [top, bottom) holding dark (text) pixels.
std::vector<int> inkColumns(const QImage& img, int top, int bottom) {
  std::vector<int> cols;
  for (int x = 0; x < img.width(); ++x)
    for (int y = top; y < bottom && y < img.height(); ++y)
      if (qGray(img.pixel(x, y)) < 110) {
        cols.push_back(x);
        break;
      }
  return cols;
}

TEST_F(QtToolsTest, DialogUnitsComeFromQtsFontAndListRowsAreDrawnAtTheirStops) {
  Window main;
  ASSERT_TRUE(main.create("Main", "Tabs", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 400, 200}, nullptr));
  // Qt's metrics of the dialog font (8 points: 11 pixels at 96 dpi), not the
  // recording model.
  QFontMetrics dialogMetrics(qtFont(dialogFont(), 11));
  EXPECT_EQ(DialogUnits::of(main),
            DialogUnits::fromLetters(dialogMetrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                                     dialogMetrics.height()));
  ListBox list;
  ASSERT_TRUE(list.create(&main, 101, {10, 10, 390, 190}, WS_CHILD | WS_VISIBLE | LBS_USETABSTOPS));
  list.addString("a\tb\tc");
  ASSERT_TRUE(list.setTabStops({40, 80}));
  settle();
  auto* widget = qobject_cast<QListWidget*>(backend->widget(list));
  ASSERT_NE(widget, nullptr);
  QFontMetrics fm(widget->font());
  DialogUnits listUnits = DialogUnits::fromLetters(fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), fm.height());
  std::vector<int> stops = list.tabStopPixels(listUnits, 380);
  QRect row = widget->visualItemRect(widget->item(0));
  QImage img = widget->viewport()->grab().toImage();
  std::vector<int> ink = inkColumns(img, row.top(), row.bottom());
  ASSERT_FALSE(ink.empty());
  int base = ink.front();  // where "a" starts
  auto startNear = [&](int x) {
    for (int c : ink)
      if (c >= x - 2 && c <= x + 3) return true;
    return false;
  };
  EXPECT_TRUE(startNear(base + stops[0])) << "b at " << stops[0];
  EXPECT_TRUE(startNear(base + stops[1])) << "c at " << stops[1];
  // Nothing is drawn between "a" and the first stop.
  for (int c : ink) EXPECT_FALSE(c > base + fm.horizontalAdvance("a") + 1 && c < base + stops[0] - 2) << c;
}

}  // namespace
}  // namespace platform::win::qt
