// The Qt backend's side of dialog units, tab stops, the mouse, memory
// contexts, placement and the newer controls, on Qt's offscreen platform.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTextBrowser>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <functional>
#include <memory>

#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/DialogUnits.h"
#include "platform/win/HtmlView.h"
#include "platform/win/ListView.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/Peers.h"
#include "platform/win/qt/QtBackend.h"
#include "platform/win/qt/tests/QtFixture.h"

namespace platform::win::qt {
namespace {

// Drives windows and controls from both ends and checks that the core's state and the Qt widgets
// agree. A typical test creates a window, settles the loop, gets the Qt widget behind it from
// `backend`, then acts on one side and looks at the other: pixels grabbed from the widget, or
// messages and state in the core. Effects that may arrive through the loop are awaited with
// `pumpUntil`, while `settle` gives painting a few turns, or an event that should have no effect
// time to show one. Two helper windows, `Canvas` and `Rows`, record what the core sends them so
// that the test bodies can compare it.
class QtToolsTest : public QtFixture {};

// Columns of `img` in row band [top, bottom) holding dark (text) pixels.
std::vector<int> inkColumns(const QImage& img, int top, int bottom) {
  // The result is ascending and holds a column once at most, because the inner loop stops at the
  // first dark pixel. Saturated red and blue count as dark too: qGray gives 87 and 39 for them,
  // both under 110, so the band passed in must have a light background.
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
  // The units of the font Qt shows the window's controls in, so that a
  // layout in dialog units fits their text; with a font of its own, that one.
  auto unitsOf = [](const QFont& f) {
    QFontMetrics fm(f);
    // The width is measured over all 52 letters together and not letter by letter, so that
    // rounding to whole pixels does not add up.
    return DialogUnits::fromLetters(fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), fm.height());
  };
  EXPECT_EQ(DialogUnits::of(main), unitsOf(backend->widget(main)->font()));
  main.setFont(Font::point(160, "Arial"));
  EXPECT_EQ(DialogUnits::of(main), unitsOf(qtFont(Font::point(160, "Arial"))));
  // Guards against both sides of the comparison above agreeing on a small default font.
  EXPECT_GT(DialogUnits::of(main).baseY(), 20);
  ListBox list;
  ASSERT_TRUE(list.create(&main, 101, {10, 10, 390, 190}, WS_CHILD | WS_VISIBLE | LBS_USETABSTOPS));
  list.addString("a\tb\tc");
  ASSERT_TRUE(list.setTabStops({40, 80}));
  settle();
  auto* widget = qobject_cast<QListWidget*>(backend->widget(list));
  ASSERT_NE(widget, nullptr);
  QFontMetrics fm(widget->font());
  // Measured on the list's own widget, not taken from `main`, whose font was changed above.
  DialogUnits listUnits = DialogUnits::fromLetters(fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), fm.height());
  // 380 is the width the list was created with, 390 - 10.
  std::vector<int> stops = list.tabStopPixels(listUnits, 380);
  QRect row = widget->visualItemRect(widget->item(0));
  QImage img = widget->viewport()->grab().toImage();
  std::vector<int> ink = inkColumns(img, row.top(), row.bottom());
  // `front()` below needs at least one column.
  ASSERT_FALSE(ink.empty());
  // Stops are compared relative to the first inked column, so whatever margin the widget leaves
  // before its text drops out of the sums.
  int base = ink.front();  // where "a" starts
  // The tolerance covers the gap before a glyph's first dark pixel and rounding. With `base` 4 and
  // a stop of 60, ink in any column from 62 to 67 will do.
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

// A window whose painting and mouse handling the test gives.
class Canvas : public Window {
 public:
  Canvas() {
    MessageMap<Canvas>(this)
        .on(WM_PAINT, &Canvas::onPaint)
        .on(WM_LBUTTONDOWN, &Canvas::onDown)
        .on(WM_MOUSEMOVE, &Canvas::onMove)
        .on(WM_LBUTTONUP, &Canvas::onUp)
        .on(WM_SETCURSOR, &Canvas::onSetCursor);
  }
  std::function<void(DeviceContext&)> paint;
  // Grows in step with `moveKeys`: the same index in both belongs to the same WM_MOUSEMOVE.
  std::vector<Point> moves;
  std::vector<WParam> moveKeys;
  // Starts at a point no test releases at, so a wait for the release cannot succeed before
  // WM_LBUTTONUP has come.
  Point up{-1000, -1000};

 private:
  LResult onPaint(Message&) {
    auto dc = beginPaint();
    // A window without a `paint` function still goes through `beginPaint`, so its paint message is
    // answered.
    if (paint) paint(*dc);
    return 0;
  }
  LResult onDown(Message&) {
    // With the capture taken here, moves and the release still reach this window once the pointer
    // has left it.
    setCapture();
    return 0;
  }
  LResult onMove(Message& m) {
    moves.push_back(pointOfParam(m.lParam));
    moveKeys.push_back(m.wParam);
    return 0;
  }
  LResult onUp(Message& m) {
    up = pointOfParam(m.lParam);
    releaseCapture();
    return 0;
  }
  LResult onSetCursor(Message&) {
    Loop::current().setCursor(Cursor::Cross);
    // Nonzero tells the sender that the cursor has been set, so no default cursor replaces it.
    return 1;
  }
};

TEST_F(QtToolsTest, CaptureGrabsTheMouseAndMovesOffTheWindowArriveNegative) {
  Window main;
  ASSERT_TRUE(main.create("Main", "Mouse", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 300, 200}, nullptr));
  Canvas canvas;
  ASSERT_TRUE(canvas.create("Canvas", "", WS_CHILD | WS_VISIBLE, {50, 50, 250, 150}, &main, 1));
  settle();
  QWidget* surface = backend->clientWidget(canvas);
  ASSERT_NE(surface, nullptr);
  QTest::mouseMove(surface, QPoint(20, 20));
  // Also makes sure that `moves` has an element before `back()` is called on it further down.
  ASSERT_TRUE(pumpUntil([&] { return !canvas.moves.empty(); }));
  // The window's WM_SETCURSOR answer is the widget's cursor.
  EXPECT_EQ(surface->cursor().shape(), Qt::CrossCursor);
  QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_TRUE(pumpUntil([&] { return canvas.hasCapture(); }));
  EXPECT_EQ(QWidget::mouseGrabber(), surface);
  // Built by hand to state exactly what a drag looks like: no button caused the event, but the
  // left one is held. The point lies left of and above the surface, so both coordinates must keep
  // their sign on the way through lParam.
  QMouseEvent move(QEvent::MouseMove, QPointF(-12, -7), surface->mapToGlobal(QPointF(-12, -7)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(surface, &move);
  ASSERT_TRUE(pumpUntil([&] { return canvas.moves.back() == Point{-12, -7}; }));
  EXPECT_EQ(canvas.moveKeys.back(), MK_LBUTTON);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(-30, 5));
  ASSERT_TRUE(pumpUntil([&] { return canvas.up == Point{-30, 5}; }));
  // The handler stores `up` before it releases the capture, so the end of Qt's grab is awaited
  // separately.
  ASSERT_TRUE(pumpUntil([&] { return QWidget::mouseGrabber() == nullptr; }));
  EXPECT_FALSE(canvas.hasCapture());
}

TEST_F(QtToolsTest, ClipAndSavedStatesCutQtPaintingAndTheFixedFontIsFixed) {
  Canvas canvas;
  Size narrow, wide;
  canvas.paint = [&](DeviceContext& dc) {
    dc.fillRect({0, 0, 100, 100}, Brush{rgb(255, 0, 0)});
    // Saved before the clip and the fixed font are set, so that `restoreDC` undoes both. The green
    // rectangle starts at x = 60, outside the clip that ends at 50, and would not appear if the
    // clip were still in force.
    int saved = dc.saveDC();
    dc.intersectClip({10, 10, 50, 50});
    dc.fillRect({0, 0, 100, 100}, Brush{rgb(0, 0, 255)});
    dc.selectFont(Font::fixedPitch());
    narrow = dc.textExtent("iiii");
    wide = dc.textExtent("WWWW");
    dc.restoreDC(saved);
    dc.fillRect({60, 0, 80, 20}, Brush{rgb(0, 255, 0)});
  };
  ASSERT_TRUE(canvas.create("Canvas", "Clip", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 100, 100}, nullptr));
  settle();
  canvas.invalidate();
  settle();
  QImage img = backend->clientWidget(canvas)->grab().toImage();
  auto at = [&](int x, int y) { return fromQt(img.pixelColor(x, y)); };
  EXPECT_EQ(at(5, 5), rgb(255, 0, 0));
  EXPECT_EQ(at(20, 20), rgb(0, 0, 255));
  // The clip's right and bottom edges are exclusive: 49 is the last pixel inside it, and (55, 55)
  // keeps the red of the first fill.
  EXPECT_EQ(at(49, 49), rgb(0, 0, 255));
  EXPECT_EQ(at(55, 55), rgb(255, 0, 0));
  EXPECT_EQ(at(70, 10), rgb(0, 255, 0));
  // Without this, two extents of zero would pass as equal.
  EXPECT_GT(narrow.cx, 0);
  EXPECT_EQ(narrow, wide);
}

TEST_F(QtToolsTest, MemoryContextsComposeAndTransferWithTheirRasterOperations) {
  constexpr Color kRed = rgb(255, 0, 0), kBlue = rgb(0, 0, 255), kPink = rgb(255, 0, 255);
  Canvas canvas;
  bool composed = false;
  canvas.paint = [&](DeviceContext& dc) {
    dc.fillRect({0, 0, 120, 60}, Brush{kBlue});
    // A picture on pink with a red bar, drawn transparently at (10, 10).
    Bitmap pic = Bitmap::filled(20, 20, 32, kPink, "bar");
    for (int y = 8; y < 12; ++y)
      for (int x = 0; x < 20; ++x) pic.pixels[static_cast<std::size_t>(y * 20 + x)] = kRed;
    auto image = dc.memoryContext(pic);
    auto mask = dc.memoryContext(Bitmap::filled(20, 20, 1, 0));
    // Must come before the copy into `mask`: going from colour to one bit, pixels equal to the
    // source's background colour become 1 and the others 0. Pixel (0, 0) is pink, so the pink area
    // becomes 1 and the red bar 0.
    image->setBkColor(image->bitmap()->at(0, 0));
    mask->bitBlt({0, 0, 20, 20}, *image, {0, 0}, SRCCOPY);
    // XOR, AND with the mask, XOR again. Under pink: blue ^ pink = (255, 0, 0), the mask's 1 keeps
    // it, and ^ pink gives blue back. Under the bar: blue ^ red = (255, 0, 255), the mask's 0
    // clears it to black, and ^ red leaves red. The three steps must stay in this order.
    dc.bitBlt({10, 10, 30, 30}, *image, {0, 0}, SRCINVERT);
    dc.bitBlt({10, 10, 30, 30}, *mask, {0, 0}, SRCAND);
    dc.bitBlt({10, 10, 30, 30}, *image, {0, 0}, SRCINVERT);
    // Text composed off screen in Qt, then copied.
    auto text = dc.memoryContext(Bitmap::filled(60, 30, 32, rgb(255, 255, 255)));
    text->setTextColor(0);
    text->selectFont(Font::point(140, "Arial Bold"));
    text->textOut({2, 2}, "HX");
    composed = dc.bitBlt({50, 10, 110, 40}, *text, {0, 0}, SRCCOPY);
  };
  ASSERT_TRUE(canvas.create("Canvas", "Memory", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 120, 60}, nullptr));
  settle();
  canvas.invalidate();
  settle();
  // Shows that the paint function ran and that the copy from the context Qt drew the text in
  // reported success.
  ASSERT_TRUE(composed);
  QImage img = backend->clientWidget(canvas)->grab().toImage();
  auto at = [&](int x, int y) { return fromQt(img.pixelColor(x, y)); };
  EXPECT_EQ(at(5, 5), kBlue);
  EXPECT_EQ(at(15, 12), kBlue);  // the picture's background lets the surface through
  // The bar is rows 8 to 11 of the picture, drawn at y = 10, so it covers y 18 to 21 on the
  // surface. x = 29 is its last column.
  EXPECT_EQ(at(15, 19), kRed);
  EXPECT_EQ(at(29, 20), kRed);
  EXPECT_EQ(at(15, 25), kBlue);
  EXPECT_EQ(at(105, 35), rgb(255, 255, 255));
  // The copied area is exactly the white bitmap's place. Any of the blue around it would count as
  // ink and hide missing text.
  EXPECT_FALSE(inkColumns(img.copy(50, 10, 60, 30), 0, 30).empty());
}

TEST_F(QtToolsTest, MaximisedStateGoesBothWaysBetweenTheCoreAndQt) {
  Window main;
  const Rect normal{40, 40, 340, 240};
  ASSERT_TRUE(main.create("Main", "Placement", WS_OVERLAPPED | WS_VISIBLE | WS_THICKFRAME, normal, nullptr));
  settle();
  QWidget* frame = backend->widget(main);
  ASSERT_NE(frame, nullptr);
  main.showWindow(SW_SHOWMAXIMIZED);
  ASSERT_TRUE(pumpUntil([&] { return frame->isMaximized(); }));
  // While maximised, the core must still remember the rectangle to go back to, which is what the
  // restore below relies on.
  EXPECT_EQ(main.normalRect(), normal);
  main.showWindow(SW_RESTORE);
  ASSERT_TRUE(pumpUntil([&] { return !frame->isMaximized(); }));
  EXPECT_EQ(main.rect(), normal);
  // The user maximises the frame: the core follows and keeps the normal rectangle.
  frame->showMaximized();
  ASSERT_TRUE(pumpUntil([&] { return main.maximized(); }));
  EXPECT_EQ(main.placement().show, SW_SHOWMAXIMIZED);
  EXPECT_EQ(main.placement().normal, normal);
}

TEST_F(QtToolsTest, ATimeFieldIsTypedIntoThroughQt) {
  Window main;
  ASSERT_TRUE(main.create("Main", "Time", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 260, 60}, nullptr));
  DateTimePicker picker;
  // DTS_SHOWNONE is what lets the space key at the end switch the field to no date.
  ASSERT_TRUE(picker.create(&main, 5, {10, 10, 250, 34}, WS_CHILD | WS_VISIBLE | WS_TABSTOP | DTS_SHOWNONE));
  picker.setFormat("MM/dd/yyyy HH:mm:ss");
  picker.set(DateTime{2026, 12, 19, 4, 5, 6});
  settle();
  QWidget* box = backend->widget(picker);
  ASSERT_NE(box, nullptr);
  picker.setFocus();
  // The keys are sent only after Qt has given the widget the focus, since the picker edits its
  // focused field.
  ASSERT_TRUE(pumpUntil([&] { return box->hasFocus(); }));
  // Starting from 12/19/2026 04:05:06, "03" fills the month and "07" the day, each moving on by
  // itself when full. That leaves the year focused, so Right reaches the hour and Up turns 04 into
  // 05.
  QTest::keyClicks(box, "0307");
  QTest::keyClick(box, Qt::Key_Right);
  QTest::keyClick(box, Qt::Key_Up);
  ASSERT_TRUE(pumpUntil([&] { return picker.displayText() == "03/07/2026 05:05:06"; })) << picker.displayText();
  // The focused field (the hour) is marked in what the peer shows.
  auto* label = box->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return label->text().contains("\">05</span>"); })) << label->text().toStdString();
  // Converting the markup back to plain text shows that marking a field adds no characters to the
  // date.
  EXPECT_EQ(QTextDocumentFragment::fromHtml(label->text()).toPlainText(), "03/07/2026 05:05:06");
  QTest::keyClick(box, Qt::Key_Space);
  ASSERT_TRUE(pumpUntil([&] { return picker.isNone(); }));
}

// The parent of an owner-data list: a text and a picture per row.
class Rows : public Window {
 public:
  Rows() { MessageMap<Rows>(this).on(WM_NOTIFY, &Rows::onNotify); }
  ListViewNotify click;

 private:
  LResult onNotify(Message& m) {
    NotifyHeader& h = notifyOf(m);
    // The header is cast to a larger type only after its code has told which notification it is.
    // The click is copied because the test reads it after this message has been handled.
    if (h.code == NM_CLICK) click = static_cast<ListViewNotify&>(h);
    if (h.code == LVN_GETDISPINFO) {
      auto& d = static_cast<ListViewDisplayInfo&>(h);
      // Even rows get picture 0 and odd rows picture 1. Fields the mask does not ask for are left
      // as they came.
      if (d.mask & LVIF_IMAGE) d.image = d.item % 2;
      if (d.mask & LVIF_TEXT) d.text = "Row " + std::to_string(d.item);
    }
    return 0;
  }
};

TEST_F(QtToolsTest, OwnerDataRowsShowTheirPicturesAndClicksHitTestInTheCore) {
  Rows owner;
  ASSERT_TRUE(owner.create("Rows", "Pictures", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 320, 240}, nullptr));
  ListView list;
  ASSERT_TRUE(list.create(&owner, 40, {0, 0, 320, 240}, WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA));
  list.insertColumn(0, "Vehicle", LVCFMT_LEFT, 150);
  list.insertColumn(1, "Tare", LVCFMT_RIGHT, 100);
  ImageList images(16, 16);
  images.add(Bitmap::filled(16, 16, 32, rgb(255, 0, 0)));
  images.addMasked(Bitmap::filled(16, 16, 32, rgb(0, 0, 255)), rgb(0, 0, 255));
  list.setImageList(&images);
  // The list is given a count and no row contents; `Rows` supplies text and picture on request
  // through LVN_GETDISPINFO.
  list.setItemCount(100000);
  settle();
  auto* table = qobject_cast<QTableView*>(backend->widget(list));
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return table->model()->index(0, 0).data(Qt::DecorationRole).isValid(); }));
  QImage img = table->viewport()->grab().toImage();
  QRect icon = table->visualRect(table->model()->index(0, 0));
  // Row 0 has the red picture; row 1's is all mask colour, so nothing shows.
  bool red = false, blue = false;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < 40; ++x) {
      // The strip of 40 pixels holds the 16 pixel pictures at the left of the first column. Red
      // has to lie within row 0, while blue is looked for at every height, since no row may show
      // it.
      QColor c = img.pixelColor(x, y);
      if (y >= icon.top() && y <= icon.bottom() && c == QColor(255, 0, 0)) red = true;
      if (c == QColor(0, 0, 255)) blue = true;
    }
  EXPECT_TRUE(red);
  EXPECT_FALSE(blue);
  // Row 2, column 1: a cell away from the origin and outside the first column, so that a row or
  // column left at zero would be noticed.
  QRect cell = table->visualRect(table->model()->index(2, 1));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_TRUE(pumpUntil([&] { return owner.click.code == NM_CLICK; }));
  EXPECT_EQ(owner.click.item, 2);
  EXPECT_EQ(owner.click.subItem, 1);
  // Feeding the reported point back to the core must give the same cell, which ties the click's
  // coordinates to the core's own layout.
  EXPECT_EQ(list.hitTest(owner.click.point), (ListViewHit{2, 1, LVHT_ONITEMLABEL}));
}

TEST_F(QtToolsTest, TheHtmlViewShowsPagesOfItsFolderInATextBrowser) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's folders;
  // leftovers under the same name are removed first.
  fs::path base = fs::temp_directory_path() / ("qthtml-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "help");
  // The streams are temporaries, closed at the end of their statements, so the pages are
  // completely written before the view opens them.
  std::ofstream(base / "help" / "index.html") << "<h1>Halvik help</h1><p><a href=\"weigh.html\">Weighing</a> "
                                                 "<a href=\"../secret.html\">Out</a></p>";
  std::ofstream(base / "help" / "weigh.html") << "<p>Put the truck on the scale.</p>";
  std::ofstream(base / "secret.html") << "<p>Secret</p>";
  {
    // The inner block destroys the view and its window before the folder they show is removed.
    Window main;
    ASSERT_TRUE(main.create("Help", "Help", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 400, 300}, nullptr));
    HtmlView view;
    ASSERT_TRUE(view.create(&main, 1, {0, 0, 400, 300}));
    ASSERT_TRUE(view.setFolder((base / "help").string()));
    ASSERT_TRUE(view.open("index.html"));
    settle();
    auto* browser = qobject_cast<QTextBrowser*>(backend->widget(view));
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return browser->toPlainText().contains("Halvik help"); }));
    // A link clicked goes through the core: outside the folder nothing happens.
    emit browser->anchorClicked(QUrl("../secret.html"));
    // There is no change to wait for here, so the loop simply gets a few turns in which a wrong
    // page could have loaded.
    settle();
    EXPECT_EQ(view.page(), "index.html");
    EXPECT_FALSE(browser->toPlainText().contains("Secret"));
    emit browser->anchorClicked(QUrl("weigh.html"));
    ASSERT_TRUE(pumpUntil([&] { return browser->toPlainText().contains("Put the truck on the scale."); }));
    EXPECT_EQ(view.page(), "weigh.html");
    // Nothing outside the folder is loaded, whichever way it is named.
    EXPECT_FALSE(browser->loadResource(QTextDocument::HtmlResource, QUrl::fromLocalFile(QString::fromStdString((base / "secret.html").string()))).isValid());
    EXPECT_FALSE(browser->loadResource(QTextDocument::HtmlResource, QUrl("../secret.html")).isValid());
    // The counterpart to the two refusals: a page inside the folder still loads, so they do not
    // come from `loadResource` failing for everything.
    EXPECT_TRUE(browser->loadResource(QTextDocument::HtmlResource, QUrl("index.html")).isValid());
  }
  fs::remove_all(base);
}

}  // namespace
}  // namespace platform::win::qt
