// The Qt backend on Qt's offscreen platform: peers show the core's state,
// user input comes back as the core's messages, the loop sleeps in Qt.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QMenu>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <set>

#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/Grid.h"
#include "platform/win/ListView.h"
#include "platform/win/Loop.h"
#include "platform/win/Menu.h"
#include "platform/win/RichEdit.h"
#include "platform/win/qt/Peers.h"
#include "platform/win/qt/QtBackend.h"
#include "platform/win/qt/tests/QtFixture.h"

namespace platform::win::qt {
namespace {

// Three colours far enough apart for a pixel of a grabbed picture to tell who painted it: green is
// the View's background, yellow the brush it hands to one static and the fill of Paper, red that
// static's text and the face of an owner-drawn button.
constexpr Color kGreen = rgb(0, 128, 0), kYellow = rgb(255, 255, 0), kRed = rgb(200, 0, 0);

// A view that paints its own background and caption, and colours one static.
class View : public Window {
 public:
  View() {
    MessageMap<View>(this)
        .on(WM_PAINT, &View::onPaint)
        .on(WM_CTLCOLORSTATIC, &View::onColor)
        .on(WM_COMMAND, &View::onCommand)
        .on(WM_NOTIFY, &View::onNotify)
        .on(WM_VSCROLL, &View::onScroll)
        .on(WM_DRAWITEM, &View::onDrawItem);
  }
  int coloured = 0;
  std::vector<std::pair<int, unsigned>> commands;  // id, code
  std::set<int> asked;                             // owner-data rows asked for
  std::vector<std::pair<int, int>> hints;
  std::vector<unsigned> scrolls;  // codes of WM_VSCROLL from the window's own bar

 private:
  LResult onDrawItem(Message& m) {
    // lParam carries a pointer to the DrawItem, whose context and rectangle belong to the button
    // and not to this window.
    auto* d = reinterpret_cast<DrawItem*>(m.lParam);
    d->dc->fillRect(d->rect, Brush{kRed});
    d->dc->setTextColor(rgb(255, 255, 255));
    d->dc->setBkMode(TRANSPARENT);
    Rect r = d->rect;
    d->dc->drawText("Zero", r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    return 1;
  }
  LResult onScroll(Message& m) {
    // lParam is 0 for the window's own bar; a scroll bar control would put its handle there, and
    // its codes are left out.
    if (m.lParam == 0) scrolls.push_back(loWord(m.wParam));
    return 0;
  }
  LResult onPaint(Message&) {
    auto dc = beginPaint();
    dc->fillRect(clientRect(), Brush{kGreen});
    dc->setTextColor(rgb(255, 255, 255));
    dc->setBkMode(TRANSPARENT);
    dc->selectFont(Font::point(140, "Arial Bold"));
    Rect r{10, 2, 400, 30};
    dc->drawText("Weighbridge 1", r, DT_SINGLELINE);
    return 0;
  }
  LResult onColor(Message& m) {
    // Static, because its address is returned as the result and read after this method has ended.
    static const Brush yellow{kYellow};
    Window* c = Window::fromHandle(Handle::fromParam(m.lParam));
    if (!c || c->id() != coloured) return 0;
    // wParam carries the static's context: the text colour is set on it, while the background
    // comes from the brush given back.
    reinterpret_cast<DeviceContext*>(m.wParam)->setTextColor(kRed);
    return reinterpret_cast<LResult>(&yellow);
  }
  LResult onCommand(Message& m) {
    commands.emplace_back(static_cast<int>(loWord(m.wParam)), hiWord(m.wParam));
    return 0;
  }
  LResult onNotify(Message& m) {
    NotifyHeader& h = notifyOf(m);
    // The code tells which structure the header starts, so each cast stands behind its own test.
    // Row 3 answers "Row 3" for column 0 and "Row 3 c1" for column 1, which lets a test see from
    // the text alone which cell was asked for.
    if (h.code == LVN_GETDISPINFO) {
      auto& d = static_cast<ListViewDisplayInfo&>(h);
      asked.insert(d.item);
      d.text = "Row " + std::to_string(d.item) + (d.subItem ? " c" + std::to_string(d.subItem) : "");
    }
    if (h.code == LVN_ODCACHEHINT) {
      auto& c = static_cast<ListViewCacheHint&>(h);
      hints.emplace_back(c.from, c.to);
    }
    return 0;
  }
};

class QtBackendTest : public QtFixture {
 protected:
  // The cast gives nullptr when the window is shown by another class of widget, so the template
  // argument also states which Qt class the peer must have.
  template <class Q>
  Q* peer(const Window& w) {
    return qobject_cast<Q*>(backend->widget(w));
  }
  static Color at(const QImage& img, int x, int y) { return fromQt(img.pixelColor(x, y)); }
};

// Puts many sorts of control into one window and checks them three ways: by the texts and values
// of the Qt widgets, by pixels of a grabbed picture, and by changing the core's state and looking
// again.
TEST_F(QtBackendTest, EveryKindOfControlIsShownWithItsTextsAndColours) {
  View view;
  ASSERT_TRUE(view.create("View", "Scale", WS_OVERLAPPED | WS_VISIBLE, Rect{0, 0, 640, 480}, nullptr));
  auto* label = view.makeChild<Static>();
  label->create(&view, 100, Rect{10, 40, 150, 60}, WS_CHILD | WS_VISIBLE, "Gross weight");
  view.coloured = 100;
  auto* edit = view.makeChild<Edit>();
  edit->create(&view, 101, Rect{160, 40, 300, 62}, WS_CHILD | WS_VISIBLE | WS_TABSTOP, "12345 kg");
  auto* push = view.makeChild<Button>();
  push->create(&view, 102, Rect{310, 40, 400, 66}, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, "Print");
  auto* check = view.makeChild<Button>();
  check->create(&view, 103, Rect{10, 70, 150, 90}, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, "Tare");
  check->setCheck(BST_CHECKED);
  auto* group = view.makeChild<Button>();
  group->create(&view, 104, Rect{160, 70, 400, 130}, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, "Direction");
  auto* radio = view.makeChild<Button>();
  radio->create(&view, 105, Rect{170, 90, 260, 110}, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, "In");
  auto* combo = view.makeChild<ComboBox>();
  combo->create(&view, 106, Rect{10, 140, 150, 300}, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST);
  combo->addString("Gravel");
  combo->addString("Sand");
  combo->setCurSel(1);
  auto* list = view.makeChild<ListBox>();
  list->create(&view, 107, Rect{160, 140, 300, 220}, WS_CHILD | WS_VISIBLE | LBS_NOTIFY);
  for (const char* t : {"Truck 1", "Truck 2", "Truck 3"}) list->addString(t);
  auto* lv = view.makeChild<ListView>();
  lv->create(&view, 108, Rect{310, 140, 630, 260}, WS_CHILD | WS_VISIBLE | LVS_REPORT);
  lv->insertColumn(0, "Vehicle", LVCFMT_LEFT, 120);
  lv->insertItem(0, "AB-123");
  auto* tab = view.makeChild<TabControl>();
  tab->create(&view, 109, Rect{10, 310, 300, 340}, WS_CHILD | WS_VISIBLE);
  tab->insertItem(0, "Weighing");
  tab->insertItem(1, "Tickets");
  auto* progress = view.makeChild<ProgressBar>();
  progress->create(&view, 110, Rect{10, 350, 300, 370}, WS_CHILD | WS_VISIBLE);
  progress->setPos(60);
  auto* slider = view.makeChild<Slider>();
  slider->create(&view, 111, Rect{310, 270, 630, 300}, WS_CHILD | WS_VISIBLE);
  slider->setPos(30);
  auto* spin = view.makeChild<UpDown>();
  spin->create(&view, 112, Rect{300, 40, 308, 62}, WS_CHILD | WS_VISIBLE);
  auto* date = view.makeChild<DateTimePicker>();
  date->create(&view, 113, Rect{310, 310, 500, 332}, WS_CHILD | WS_VISIBLE);
  date->setFormat("yyyy-MM-dd");
  date->set(DateTime{2026, 12, 19, 4, 0, 0});
  auto* rich = view.makeChild<RichEdit>();
  rich->create(&view, 114, Rect{310, 340, 630, 400}, WS_CHILD | WS_VISIBLE | ES_MULTILINE, "Ticket 77");
  auto* grid = view.makeChild<Grid>();
  grid->create(&view, 115, Rect{10, 380, 300, 440}, WS_CHILD | WS_VISIBLE);
  grid->setTextMatrix(0, 1, "Axle");
  auto* scroll = view.makeChild<ScrollBar>();
  scroll->create(&view, 116, Rect{620, 0, 636, 130}, WS_CHILD | WS_VISIBLE | SBS_VERT);
  auto* status = view.makeChild<StatusBar>();
  status->create(&view, 117, Rect{0, 450, 640, 480}, WS_CHILD | WS_VISIBLE);
  // The first pane ends at x = 200; -1 lets the last run to the right edge.
  status->setParts({200, -1});
  status->setPaneText(0, "Ready");
  status->setPaneText(1, "Scale 1: 0 kg");
  // Setters in the core just mark the peers, and the widgets take the state in when the backend
  // pumps. Without settling first, the reads below would meet widgets that are not filled yet.
  settle();

  // Texts through the peers' widgets.
  EXPECT_EQ(peer<QLabel>(*label)->text(), "Gross weight");
  EXPECT_EQ(peer<QLineEdit>(*edit)->text(), "12345 kg");
  EXPECT_EQ(peer<QPushButton>(*push)->text(), "Print");
  EXPECT_TRUE(peer<QPushButton>(*push)->isDefault());
  EXPECT_TRUE(peer<QCheckBox>(*check)->isChecked());
  EXPECT_EQ(peer<QGroupBox>(*group)->title(), "Direction");
  EXPECT_EQ(peer<QRadioButton>(*radio)->text(), "In");
  EXPECT_EQ(peer<QComboBox>(*combo)->currentText(), "Sand");
  ASSERT_EQ(peer<QListWidget>(*list)->count(), 3);
  EXPECT_EQ(peer<QListWidget>(*list)->item(2)->text(), "Truck 3");
  EXPECT_EQ(peer<QTableView>(*lv)->model()->data(peer<QTableView>(*lv)->model()->index(0, 0)).toString(), "AB-123");
  EXPECT_EQ(peer<QTableView>(*lv)->model()->headerData(0, Qt::Horizontal).toString(), "Vehicle");
  EXPECT_EQ(peer<QTabBar>(*tab)->tabText(1), "Tickets");
  EXPECT_EQ(peer<QProgressBar>(*progress)->value(), 60);
  EXPECT_EQ(peer<QSlider>(*slider)->value(), 30);
  EXPECT_EQ(backend->widget(*date)->findChild<QLabel*>()->text(), "2026-12-19");
  EXPECT_EQ(peer<QTextEdit>(*rich)->toPlainText(), "Ticket 77");
  EXPECT_EQ(peer<QTableView>(*grid)->model()->data(peer<QTableView>(*grid)->model()->index(0, 1)).toString(), "Axle");
  EXPECT_NE(peer<QScrollBar>(*scroll), nullptr);
  // These label pointers are used again after the pane's text changes, so the test also relies on
  // the peer keeping its labels instead of making new ones.
  auto panes = backend->widget(*status)->findChildren<QLabel*>();
  ASSERT_EQ(panes.size(), 2);
  EXPECT_EQ(panes[1]->text(), "Scale 1: 0 kg");
  std::vector<std::string> painted = backend->paintedTexts(view);
  EXPECT_NE(std::find(painted.begin(), painted.end(), "Weighbridge 1"), painted.end());
  EXPECT_EQ(QFontInfo(backend->widget(*label)->font()).family(), "Liberation Sans");

  // Pixels: the view's own background, the colours the parent gave the static,
  // and the peers placed where the core's geometry says.
  QImage shot = backend->widget(view)->grab().toImage();
  ASSERT_EQ(shot.size(), QSize(640, 480));
  EXPECT_EQ(at(shot, 5, 35), kGreen);
  EXPECT_EQ(at(shot, 450, 20), kGreen);
  // Just inside the static's right and top edges (150 and 40), beyond the end of its text, so this
  // is the brush and not a letter.
  EXPECT_EQ(at(shot, 148, 42), kYellow);
  // Edges of letters are blended with the background, so one pixel of the exact colour anywhere in
  // the static is enough.
  bool red = false;
  for (int x = 10; x < 150 && !red; ++x)
    for (int y = 40; y < 60 && !red; ++y) red = at(shot, x, y) == kRed;
  EXPECT_TRUE(red) << "the static's text colour";
  // Rect holds left, top, right and bottom, QRect a position and a size: 300 - 160 = 140 and 62 -
  // 40 = 22.
  EXPECT_EQ(backend->widget(*edit)->geometry(), QRect(160, 40, 140, 22));
  bool white = false;  // the caption drawn in white on the green
  for (int x = 10; x < 200 && !white; ++x)
    for (int y = 2; y < 30 && !white; ++y) white = at(shot, x, y) == rgb(255, 255, 255);
  EXPECT_TRUE(white);
  if (const char* out = std::getenv("HALVIK_SCREENSHOT")) backend->saveScreenshot(view, out);

  // State changes of the core reach the peers; hiding and disabling too.
  edit->setText("9 t");
  push->enable(false);
  label->show(false);
  status->setPaneText(0, "Weighing");
  settle();
  EXPECT_EQ(peer<QLineEdit>(*edit)->text(), "9 t");
  EXPECT_FALSE(backend->widget(*push)->isEnabled());
  EXPECT_FALSE(backend->widget(*label)->isVisible());
  EXPECT_EQ(panes[0]->text(), "Weighing");

  // Line ends: the core counts "\r\n" as two characters, Qt's text one.
  auto* memo = view.makeChild<Edit>();
  memo->create(&view, 118, Rect{10, 380, 200, 440}, WS_CHILD | WS_VISIBLE | ES_MULTILINE, "a\r\nbc");
  // In the core's count a is 0, the line end 1 and 2, b 3 and c 4, so 3 to 5 is "bc". Qt holds the
  // line end as one character and needs 2 to 4 for the same letters.
  memo->setSel(3, 5);
  settle();
  EXPECT_EQ(peer<QPlainTextEdit>(*memo)->textCursor().selectedText(), "bc");
}

// Drives the widgets with QTest and reads the outcome from the core. pumpUntil is needed after
// input, because the filter queues an action and the core sees it only in a later pump.
TEST_F(QtBackendTest, TypedKeysAndClicksReachTheCoreAsItsMessages) {
  View view;
  view.create("View", "Keys", WS_OVERLAPPED | WS_VISIBLE, Rect{0, 0, 400, 300}, nullptr);
  auto* edit = view.makeChild<Edit>();
  edit->create(&view, 201, Rect{10, 10, 200, 32}, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
  auto* push = view.makeChild<Button>();
  push->create(&view, 202, Rect{10, 40, 100, 66}, WS_CHILD | WS_VISIBLE, "OK");
  auto* check = view.makeChild<Button>();
  check->create(&view, 203, Rect{10, 70, 150, 90}, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, "Tare");
  auto* list = view.makeChild<ListBox>();
  list->create(&view, 204, Rect{210, 10, 390, 200}, WS_CHILD | WS_VISIBLE | LBS_NOTIFY);
  for (const char* t : {"A", "B", "C"}) list->addString(t);
  auto* combo = view.makeChild<ComboBox>();
  combo->create(&view, 205, Rect{10, 100, 150, 200}, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST);
  combo->addString("Gravel");
  combo->addString("Sand");
  // What the edit receives, as the core delivers it.
  struct Spy : MessageFilter {
    std::vector<unsigned> seen;
    LResult filterMessage(Message& m) override {
      if (m.id == WM_KEYDOWN || m.id == WM_CHAR || m.id == WM_KEYUP) seen.push_back(m.id);
      return passOn(m);
    }
  } spy;
  spy.hook(edit->handle());
  edit->setFocus();
  settle();

  QWidget* line = backend->widget(*edit);
  QTest::keyClicks(line, "Ab1");
  // Clicked without letting the loop run in between: the keys and the click are all waiting
  // together, which puts the order of the queue to the test.
  QTest::mouseClick(backend->widget(*push), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return !view.commands.empty() && view.commands.back().first == 202; }));
  // The click came after the keys: the edit had its text by then.
  EXPECT_EQ(edit->text(), "Ab1");
  EXPECT_EQ(peer<QLineEdit>(*edit)->text(), "Ab1");
  // Three characters at KEYDOWN, CHAR and KEYUP each make 9. More is allowed, and only the first
  // three are checked for order.
  ASSERT_GE(spy.seen.size(), 9u);
  EXPECT_EQ(spy.seen[0], WM_KEYDOWN);
  EXPECT_EQ(spy.seen[1], WM_CHAR);
  EXPECT_EQ(spy.seen[2], WM_KEYUP);
  EXPECT_EQ(view.commands.back().second, BN_CLICKED);

  // A click puts the focus back into the edit (the button took it).
  QTest::mouseClick(line, Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return edit->hasFocus(); }));
  QTest::keyClick(line, Qt::Key_Backspace);
  ASSERT_TRUE(pumpUntil([&] { return edit->text() == "Ab"; }));
  // Ctrl+A... control characters: copy goes through the core to Qt's clipboard.
  edit->setSel(0, -1);
  // The filter turns this into character 3, the edit copies its selection, and the backend's
  // setClipboardText puts it on Qt's clipboard.
  QTest::keyClick(line, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(pumpUntil([&] { return QApplication::clipboard()->text() == "Ab"; }));

  QTest::mouseClick(backend->widget(*check), Qt::LeftButton, {}, QPoint(8, 10));  // on the box
  ASSERT_TRUE(pumpUntil([&] { return check->check() == BST_CHECKED; }));
  settle();
  EXPECT_TRUE(peer<QCheckBox>(*check)->isChecked());

  auto* lw = peer<QListWidget>(*list);
  // The click goes to the viewport, since that is the widget that gets a list's mouse events, and
  // visualItemRect is in its coordinates.
  QTest::mouseClick(lw->viewport(), Qt::LeftButton, {}, lw->visualItemRect(lw->item(2)).center());
  ASSERT_TRUE(pumpUntil([&] { return list->curSel() == 2; }));
  EXPECT_EQ(view.commands.back(), std::make_pair(204, LBN_SELCHANGE));
  settle();
  EXPECT_TRUE(lw->item(2)->isSelected());
  EXPECT_FALSE(lw->item(0)->isSelected());

  emit peer<QComboBox>(*combo)->activated(1);
  ASSERT_TRUE(pumpUntil([&] { return combo->curSel() == 1; }));
  EXPECT_EQ(view.commands.back(), std::make_pair(205, CBN_SELCHANGE));
}

// With LVS_OWNERDATA the list holds a count and no texts. Cells are asked from the parent by
// LVN_GETDISPINFO, so the set of rows asked shows what the peer really needed out of a million.
TEST_F(QtBackendTest, OwnerDataListViewOfAMillionRowsAsksOnlyForRowsInSight) {
  View view;
  view.create("View", "Rows", WS_OVERLAPPED | WS_VISIBLE, Rect{0, 0, 400, 300}, nullptr);
  auto* lv = view.makeChild<ListView>();
  lv->create(&view, 300, Rect{0, 0, 400, 300}, WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA);
  lv->insertColumn(0, "Ticket", LVCFMT_LEFT, 150);
  lv->insertColumn(1, "Weight", LVCFMT_RIGHT, 150);
  lv->setItemCount(1000000);
  auto* table = peer<QTableView>(*lv);
  auto shown = [&](int row) { return table->model()->data(table->model()->index(row, 0)).toString(); };
  // The text may not be there at the first look: the model has to ask and the peer to fetch it
  // during a pump, hence the waiting.
  ASSERT_TRUE(pumpUntil([&] { return shown(0) == "Row 0"; }));
  settle();
  // Rows that fit, and one more for a row cut by the edge: at a row height of 20 that is 300 / 20
  // + 1 = 16. The header is not taken off, so the figure is an upper bound.
  int page = 300 / lv->itemHeight() + 1;
  ASSERT_FALSE(view.asked.empty());
  EXPECT_EQ(*view.asked.begin(), 0);
  EXPECT_LE(*view.asked.rbegin(), page);
  EXPECT_EQ(table->model()->data(table->model()->index(3, 1)).toString(), "Row 3 c1");

  for (int target : {500000, 999990}) {
    view.asked.clear();
    table->verticalScrollBar()->setValue(target);
    ASSERT_TRUE(pumpUntil([&] { return shown(target) == qs("Row " + std::to_string(target)); }));
    settle();
    ASSERT_FALSE(view.asked.empty());
    EXPECT_GE(*view.asked.begin(), target - page);
    EXPECT_LE(*view.asked.rbegin(), target + page);
    EXPECT_LE(view.asked.size(), static_cast<std::size_t>(2 * page));
    // Close to the last row the view may be unable to bring the target to the top, so the top row
    // is compared within one page.
    EXPECT_NEAR(lv->topIndex(), target, page) << "the core follows the scrolling";
    ASSERT_FALSE(view.hints.empty());
    EXPECT_GE(view.hints.back().first, target - page);
  }

  // A click on a row in sight selects it in the core; the peer shows it.
  view.asked.clear();
  QRect cell = table->visualRect(table->model()->index(999995, 0));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_TRUE(pumpUntil([&] { return lv->itemState(999995, LVIS_SELECTED) != 0; }));
  EXPECT_EQ(table->model()->data(table->model()->index(999995, 0), Qt::BackgroundRole).value<QColor>(),
            QPalette().color(QPalette::Highlight));
}

// messageBox does not return until the box is answered, so the answer has to come from inside Qt's
// event loop, by a timer started beforehand.
TEST_F(QtBackendTest, MessageBoxIsAnsweredInQtWhileTimersKeepRunning) {
  View view;
  view.create("View", "Owner", WS_OVERLAPPED | WS_VISIBLE, Rect{0, 0, 300, 200}, nullptr);
  settle();
  int ticks = 0;
  view.setTimer(1, 10, [&](Window&, unsigned, std::uint64_t) { ++ticks; });
  QString shownText;
  // Answers the box from a Qt timer once some core ticks have passed.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Waiting for five ticks of the core's timer proves that the core's loop runs while the box is
    // open. If the timers stood still, the box would never be answered.
    if (!box || ticks < 5) return;
    shownText = box->text();
    QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    answer.stop();
  });
  answer.start(5);
  int result = messageBox(&view, "Keep the <b>tare</b>?", "Tare", MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(result, IDNO);
  EXPECT_EQ(shownText, "Keep the <b>tare</b>?");
  EXPECT_GE(ticks, 5);
  EXPECT_TRUE(view.enabled()) << "the owner is enabled again";
}

// Three things wake the sleeping loop within 300 ms: a pipe written to by a Qt timer, a core timer
// and the end of the wait itself. Processor time is measured next to the wall clock, as a loop
// that polls without sleeping would pass all the other checks.
TEST_F(QtBackendTest, LoopSleepsInQtAndWakesForDescriptorsTimersAndQtEvents) {
  struct Reader : Window {
    Reader() { MessageMap<Reader>(this).on(WM_USER + 1, &Reader::onRead); }
    LResult onRead(Message& m) {
      // The watch sends its message with the descriptor in wParam; reading the byte empties the
      // pipe, which would otherwise stay readable and bring the message again.
      char c;
      if (::read(static_cast<int>(m.wParam), &c, 1) == 1) got += c;
      return 0;
    }
    std::string got;
  } reader;
  reader.create("Reader", "", WS_POPUP, Rect{}, nullptr);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  loop->watch(fds[0], WATCH_READ, reader.handle(), WM_USER + 1);
  int writer = fds[1];
  QTimer::singleShot(30, [writer] { (void)::write(writer, "x", 1); });
  int ticks = 0;
  reader.setTimer(2, 40, [&](Window&, unsigned, std::uint64_t) { ++ticks; });

  timespec cpu0{}, cpu1{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
  auto start = std::chrono::steady_clock::now();
  loop->waitPumping(300);
  auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
  double cpuMs = (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;

  EXPECT_EQ(reader.got, "x") << "a Qt event wrote, the watch read";
  // A 40 ms timer can fire 7 times in 300 ms; 5 leaves room for a busy machine.
  EXPECT_GE(ticks, 5);
  EXPECT_GE(wall, 290);
  EXPECT_LT(cpuMs, 150.0) << "the loop sleeps rather than spins";
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(QtBackendTest, MenuBarCommandsAndClosingGoThroughTheCore) {
  View view;
  view.create("View", "Menus", WS_OVERLAPPED | WS_VISIBLE, Rect{0, 0, 300, 200}, nullptr);
  Menu bar;
  Menu& file = bar.appendPopup("&File");
  file.append(301, "&Print");
  file.append(302, "E&xit", MF_GRAYED);
  view.setMenu(&bar);
  settle();
  auto* mb = backend->widget(view)->findChild<QMenuBar*>();
  ASSERT_NE(mb, nullptr);
  ASSERT_EQ(mb->actions().size(), 1);
  QMenu* popup = mb->actions()[0]->menu();
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(popup->actions().size(), 2);
  EXPECT_FALSE(popup->actions()[1]->isEnabled());
  popup->actions()[0]->trigger();
  ASSERT_TRUE(pumpUntil([&] { return !view.commands.empty(); }));
  EXPECT_EQ(view.commands.back().first, 301);
  // The core's 200 are the client's height alone; the menu bar adds its own to the frame.
  EXPECT_EQ(backend->clientWidget(view)->size(), QSize(300, 200)) << "the menu bar sits above the client area";

  // close() is refused by the event filter, which queues SC_CLOSE instead; the window is gone only
  // once the core has handled it, hence the waiting.
  backend->widget(view)->close();
  ASSERT_TRUE(pumpUntil([&] { return !view.alive(); }));
}

TEST_F(QtBackendTest, ModalDialogOfTheCoreIsAQtWindowItsButtonsEnd) {
  struct Ask : Dialog {
    void buildControls() override {
      auto* ok = makeChild<Button>();
      ok->create(this, IDOK, Rect{10, 10, 90, 36}, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, "OK");
    }
  } ask;
  View owner;
  owner.create("View", "Owner", WS_OVERLAPPED | WS_VISIBLE, Rect{0, 0, 300, 200}, nullptr);
  bool ownerWasDisabled = false;
  QTimer press;
  QObject::connect(&press, &QTimer::timeout, [&] {
    // The timer may fire before the dialog exists or its widgets are shown, and then just tries
    // again 5 ms later.
    Window* ok = ask.alive() ? ask.item(IDOK) : nullptr;
    QWidget* b = ok ? backend->widget(*ok) : nullptr;
    if (!b || !b->isVisible()) return;
    // Has to be read before the click, which ends the dialog and enables the owner again.
    ownerWasDisabled = !backend->widget(owner)->isEnabled();
    QTest::mouseClick(b, Qt::LeftButton);
    press.stop();
  });
  press.start(5);
  EXPECT_EQ(ask.doModal(&owner, "Confirm", Rect{50, 50, 250, 150}), IDOK);
  EXPECT_TRUE(ownerWasDisabled) << "the owner's window is disabled while the dialog runs";
  settle();
  EXPECT_TRUE(backend->widget(owner)->isEnabled());
}

TEST_F(QtBackendTest, RightToLeftParentsMirrorPlacesAndZOrderStacksWidgets) {
  View view;
  view.create("View", "Order", WS_OVERLAPPED | WS_VISIBLE, Rect{0, 0, 300, 200}, nullptr);
  view.setRightToLeft(true);
  auto* a = view.makeChild<Static>();
  a->create(&view, 1, Rect{10, 10, 110, 40}, WS_CHILD | WS_VISIBLE, "A");
  auto* b = view.makeChild<Static>();
  b->create(&view, 2, Rect{10, 10, 110, 40}, WS_CHILD | WS_VISIBLE, "B");
  settle();
  // The child's right edge at 110 in a parent 300 wide gives x = 300 - 110 = 190; the width stays
  // 100.
  EXPECT_EQ(backend->widget(*a)->geometry(), QRect(190, 10, 100, 30)) << "x counts from the right edge";
  EXPECT_EQ(backend->widget(*a)->layoutDirection(), Qt::RightToLeft);
  QWidget* client = backend->clientWidget(view);
  a->bringToTop();
  settle();
  // Both children fill the same 190 to 290 by 10 to 40, so childAt at (200, 20) names whichever is
  // on top.
  EXPECT_EQ(client->childAt(200, 20), backend->widget(*a));
  b->bringToTop();
  settle();
  EXPECT_EQ(client->childAt(200, 20), backend->widget(*b));
}

// Each of the three calls blocks until its dialog or menu is answered. The timer calls step every
// 5 ms, and step waits for the right kind of window to show before it acts.
TEST_F(QtBackendTest, FileAndColourDialogsAndPopupMenusAnswerThroughQt) {
  View view;
  view.create("View", "Owner", WS_OVERLAPPED | WS_VISIBLE, Rect{0, 0, 300, 200}, nullptr);
  settle();
  char folder[] = "/tmp/winqtXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string file = std::string(folder) + "/T1.TKT";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Works whatever dialog or menu Qt shows next, once.
  std::function<void()> step;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (step) step();
  });
  answer.start(5);

  step = [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    step = nullptr;
    EXPECT_EQ(d->nameFilters().value(1), "Tickets (*.TKT)");
    d->selectNameFilter(d->nameFilters().value(1));
    d->selectFile(qs(file));
    // QFileDialog makes accept protected, so the call goes through the base class, where it is
    // public.
    static_cast<QDialog*>(d)->accept();
  };
  FileDialogOptions o;
  // Pairs of name and pattern, split by bars. The core counts filters from 1 and Qt's list from 0,
  // so filterIndex 2 below is the same entry as value(1).
  o.filter = "All files|*.*|Tickets|*.TKT||";
  o.folder = folder;
  ASSERT_TRUE(openFileDialog(&view, o));
  EXPECT_EQ(o.fileName, file);
  EXPECT_EQ(o.filterIndex, 2);

  step = [&] {
    auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    step = nullptr;
    d->setCurrentColor(QColor(10, 20, 30));
    d->accept();
  };
  Color c = rgb(1, 2, 3);
  ASSERT_TRUE(chooseColor(&view, c));
  EXPECT_EQ(c, rgb(10, 20, 30));

  step = [&] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!m || m->actions().size() < 2) return;
    step = nullptr;
    // A real click would also close the menu; trigger alone does not, so it is hidden by hand.
    m->actions()[1]->trigger();
    m->hide();
  };
  Menu popup;
  popup.append(401, "Reprint");
  popup.append(402, "Void");
  // The chosen id comes back as the result and also reaches the view as WM_COMMAND.
  EXPECT_EQ(popup.trackPopup(view), 402);
  ASSERT_TRUE(pumpUntil([&] { return !view.commands.empty(); }));
  EXPECT_EQ(view.commands.back().first, 402);
  std::remove(file.c_str());
  rmdir(folder);
}

TEST_F(QtBackendTest, WindowScrollBarShowsTheCoresInfoAndSendsItsScrollCodes) {
  View view;
  view.create("View", "Scroll", WS_OVERLAPPED | WS_VISIBLE | WS_VSCROLL, Rect{0, 0, 300, 200}, nullptr);
  // Minimum, maximum, page and position. Qt's maximum is the highest position and not the end of
  // the range, so it becomes 99 - 10 + 1 = 90.
  view.setScrollInfo(SB_VERT, Window::ScrollInfo{0, 99, 10, 40, 0});
  settle();
  auto* bar = backend->clientWidget(view)->findChild<QScrollBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->maximum(), 90);
  EXPECT_EQ(bar->value(), 40);
  EXPECT_EQ(bar->geometry().right(), 299);
  // Both actions happen before a pump, so two scroll messages have to arrive, in this order, and
  // neither may swallow the other.
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  ASSERT_TRUE(pumpUntil([&] { return view.scrolls.size() >= 2; }));
  EXPECT_EQ(view.scrolls, (std::vector<unsigned>{SB_LINEDOWN, SB_PAGEUP}));
}

// A window with its own bars, keeping a yellow child on its client area.
class Scrolled : public View {
 public:
  Scrolled() { MessageMap<Scrolled>(this).on(WM_SIZE, &Scrolled::onSize); }
  void build(std::uint32_t style) {
    create("View", "Scroll", WS_OVERLAPPED | WS_VISIBLE | style, Rect{0, 0, 300, 200}, nullptr);
    paper.create("Paper", "", WS_CHILD | WS_VISIBLE, clientRect(), this);
  }
  struct Paper : Window {
    Paper() { MessageMap<Paper>(this).on(WM_PAINT, &Paper::onPaint); }
    LResult onPaint(Message&) {
      beginPaint()->fillRect(clientRect(), Brush{kYellow});
      return 0;
    }
  } paper;
  std::vector<std::pair<int, int>> sizes;  // what each WM_SIZE told

 private:
  LResult onSize(Message& m) {
    sizes.emplace_back(loWord(m.lParam), hiWord(m.lParam));
    // WM_SIZE also comes while the window is being created, when paper does not exist yet.
    if (paper.alive()) paper.move(clientRect());
    return 0;
  }
};

QScrollBar* shownBar(QtBackend& backend, const Window& w, Qt::Orientation o) {
  // Direct children only, so a bar inside a child's widget is not taken for the window's. A hidden
  // bar counts as none.
  for (auto* bar : backend.clientWidget(w)->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
    if (bar->orientation() == o && bar->isVisible()) return bar;
  return nullptr;
}

TEST_F(QtBackendTest, WindowScrollBarsStandOutsideTheClientAreaAndHideWhenTheRangeFits) {
  const int e = backend->scrollBarExtent();
  ASSERT_GT(e, 0);
  using Info = std::optional<Window::ScrollInfo>;
  // Minimum, maximum, page, position. wide has 600 units for a page of 250 and needs its bar; fits
  // has 100 units for a page of 100; empty has its maximum below its minimum.
  const Window::ScrollInfo wide{0, 599, 250, 0, 0}, fits{0, 99, 100, 0, 0}, empty{5, 4, 0, 0, 0};
  struct Case {
    const char* name;
    std::uint32_t style;
    // Left empty where no scroll info is set at all. The first case sets both infos but has no bar
    // style, so without the style even a long range shows no bar.
    Info h, v;
    bool hShown, vShown;
  };
  const Case cases[] = {
      {"no bars", 0, wide, wide, false, false},
      {"a vertical bar", WS_VSCROLL, {}, wide, false, true},
      {"a horizontal bar", WS_HSCROLL, wide, {}, true, false},
      {"both bars", WS_HSCROLL | WS_VSCROLL, wide, wide, true, true},
      {"a range that fits hides its bar", WS_HSCROLL | WS_VSCROLL, fits, wide, false, true},
      {"an empty range hides its bar", WS_HSCROLL | WS_VSCROLL, wide, empty, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scrolled w;
    w.build(c.style);
    if (c.h) w.setScrollInfo(SB_HORZ, *c.h);
    if (c.v) w.setScrollInfo(SB_VERT, *c.v);
    settle();
    const Rect client = w.clientRect();
    // Each bar takes its thickness from the other direction: the vertical one narrows the client,
    // the horizontal one lowers its height.
    EXPECT_EQ(client, (Rect{0, 0, 300 - (c.vShown ? e : 0), 200 - (c.hShown ? e : 0)}));
    EXPECT_EQ(w.paper.rect(), client);
    QScrollBar* h = shownBar(*backend, w, Qt::Horizontal);
    QScrollBar* v = shownBar(*backend, w, Qt::Vertical);
    EXPECT_EQ(h != nullptr, c.hShown);
    EXPECT_EQ(v != nullptr, c.vShown);
    // Each bar runs only as long as the client area, so with both shown the corner of e by e stays
    // free.
    if (v) { EXPECT_EQ(v->geometry(), QRect(client.right, 0, e, client.height())); }
    if (h) { EXPECT_EQ(h->geometry(), QRect(0, client.bottom, client.width(), e)); }
    // The child shows whole, up to the bars; the bars cover none of it.
    const QRect paper = backend->widget(w.paper)->geometry();
    EXPECT_EQ(paper, qtRect(client));
    for (QScrollBar* bar : {h, v})
      if (bar) { EXPECT_FALSE(bar->geometry().intersects(paper)); }
    QImage shot = backend->widget(w)->grab().toImage();
    EXPECT_EQ(at(shot, client.right - 1, client.bottom - 1), kYellow);
    if (v) { EXPECT_NE(at(shot, client.right + e / 2, client.height() / 2), kYellow); }
    if (h) { EXPECT_NE(at(shot, client.width() / 2, client.bottom + e / 2), kYellow); }
  }
}

TEST_F(QtBackendTest, ABarThatComesOrGoesChangesTheClientSizeAndSaysSo) {
  const int e = backend->scrollBarExtent();
  Scrolled w;
  w.build(WS_VSCROLL);
  // 100 units with a page of 200 fit, so the style alone shows no bar and the one WM_SIZE is that
  // of the creation.
  w.setScrollInfo(SB_VERT, {0, 99, 200, 0, 0});
  settle();
  EXPECT_EQ(shownBar(*backend, w, Qt::Vertical), nullptr);
  EXPECT_EQ(w.sizes, (std::vector<std::pair<int, int>>{{300, 200}}));
  w.sizes.clear();
  // The content grows past the page: the bar appears, the child narrows.
  w.setScrollInfo(SB_VERT, {0, 599, 200, 0, 0});
  w.setScrollInfo(SB_VERT, {0, 599, 200, 50, 0});  // same bar: no size message
  settle();
  EXPECT_EQ(w.sizes, (std::vector<std::pair<int, int>>{{300 - e, 200}}));
  QScrollBar* bar = shownBar(*backend, w, Qt::Vertical);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->value(), 50);
  EXPECT_EQ(backend->widget(w.paper)->width(), 300 - e);
  // A resize tells the client size, less the bar.
  w.move({0, 0, 400, 250});
  EXPECT_EQ(w.sizes.back(), std::make_pair(400 - e, 250));
  // The user scrolls and the content then fits: the bar goes, from inside
  // the scroll message its own signal brought.
  struct Shrink : MessageFilter {
    LResult filterMessage(Message& m) override {
      if (m.id == WM_VSCROLL) Window::fromHandle(m.window)->setScrollInfo(SB_VERT, {0, 99, 250, 0, 0});
      return passOn(m);
    }
  } shrink;
  ASSERT_TRUE(shrink.hook(w.handle()));
  settle();
  w.sizes.clear();
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  ASSERT_TRUE(pumpUntil([&] { return !w.sizes.empty(); }));
  settle();
  // Exactly one message, with the full width back: 400 and not 400 - e.
  EXPECT_EQ(w.sizes, (std::vector<std::pair<int, int>>{{400, 250}}));
  EXPECT_EQ(shownBar(*backend, w, Qt::Vertical), nullptr);
  EXPECT_EQ(backend->widget(w.paper)->width(), 400);
  shrink.unhook();
}

// BS_OWNERDRAW leaves the face to the parent: View's onDrawItem fills it red and writes "Zero".
// The text is then found in the button's paintedTexts, as the drawing goes to the button's surface
// and not the view's.
TEST_F(QtBackendTest, OwnerDrawnButtonIsPaintedByItsParentAndStillClicks) {
  View view;
  view.create("View", "Drawn", WS_OVERLAPPED | WS_VISIBLE, Rect{0, 0, 300, 200}, nullptr);
  auto* zero = view.makeChild<Button>();
  zero->create(&view, 501, Rect{20, 20, 120, 60}, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, "Zero");
  settle();
  QImage shot = backend->widget(view)->grab().toImage();
  EXPECT_EQ(at(shot, 25, 25), kRed);
  EXPECT_EQ(at(shot, 10, 10), kGreen);
  std::vector<std::string> painted = backend->paintedTexts(*zero);
  EXPECT_EQ(painted, std::vector<std::string>{"Zero"});
  QTest::mouseClick(backend->widget(*zero), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return !view.commands.empty(); }));
  EXPECT_EQ(view.commands.back(), std::make_pair(501, BN_CLICKED));
}

TEST_F(QtBackendTest, FramesFollowTheWindowStyles) {
  struct Sizable : View {
    Sizable() { MessageMap<Sizable>(this).on(WM_GETMINMAXINFO, &Sizable::onMinMax); }
    LResult onMinMax(Message& m) {
      // The core asks the window for its limits with WM_GETMINMAXINFO; the 200 by 100 given here
      // must turn up as the widget's minimum size.
      reinterpret_cast<MinMaxInfo*>(m.lParam)->minTrackSize = Point{200, 100};
      return 0;
    }
  } sizable;
  sizable.create("View", "Sizable", WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE, Rect{0, 0, 300, 200}, nullptr);
  View fixed;
  fixed.create("View", "Fixed", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, Rect{0, 0, 300, 200}, nullptr);
  View splash;
  splash.create("View", "", WS_POPUP | WS_VISIBLE, Rect{0, 0, 100, 50}, nullptr);
  settle();
  EXPECT_EQ(backend->widget(sizable)->minimumSize(), QSize(200, 100));
  // Without WS_THICKFRAME the user must not resize the window, which shows in Qt as equal minimum
  // and maximum sizes.
  EXPECT_EQ(backend->widget(fixed)->minimumSize(), backend->widget(fixed)->maximumSize());
  EXPECT_TRUE(backend->widget(splash)->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(backend->widget(fixed)->windowFlags() & Qt::FramelessWindowHint);
  // The fixed size has to follow the core's move, or Qt would hold the widget at 300 by 200.
  fixed.move(Rect{10, 10, 410, 310});
  settle();
  EXPECT_EQ(backend->widget(fixed)->geometry(), QRect(10, 10, 400, 300)) << "the core may still resize it";
}

// The flag wins over HALVIK_DISPLAY, even when it says auto; the variable counts only without a
// flag, and with neither the answer is Auto.
TEST(QtBackendChoice, FlagOverEnvironmentAndDisplayDecidesAuto) {
  struct Case {
    const char* flag;
    const char* env;
    DisplayChoice want;
  };
  const Case cases[] = {{"--display=qt", "headless", DisplayChoice::Qt},
                        {"--display=headless", "qt", DisplayChoice::Headless},
                        {nullptr, "qt", DisplayChoice::Qt},
                        {nullptr, "headless", DisplayChoice::Headless},
                        {nullptr, nullptr, DisplayChoice::Auto},
                        {"--display=auto", "qt", DisplayChoice::Auto}};
  for (const Case& c : cases) {
    char prog[] = "prog";
    // Without a flag an unrelated switch fills the place, so argc stays 2. The string is kept in a
    // variable because argv needs a writable buffer.
    std::string flag = c.flag ? c.flag : "--other";
    char* argv[] = {prog, flag.data(), nullptr};
    if (c.env) setenv("HALVIK_DISPLAY", c.env, 1);
    else unsetenv("HALVIK_DISPLAY");
    EXPECT_EQ(requestedDisplay(2, argv), c.want) << (c.flag ? c.flag : "") << " " << (c.env ? c.env : "");
  }
  // Removed so that tests run later in the same process do not find it.
  unsetenv("HALVIK_DISPLAY");
  char prog[] = "prog", flag[] = "--display=headless";
  char* argv[] = {prog, flag, nullptr};
  EXPECT_EQ(chooseBackend(2, argv), nullptr);
}

TEST(QtFonts, WindowsFacesMapToInstalledMetricCompatibleFaces) {
  struct Case {
    const char* face;
    const char* family;
    bool bold;
  };
  // A trailing "Bold" in the face must turn into the font's weight and leave the family as it is;
  // the lower-case entry checks that case does not matter.
  const Case cases[] = {{"Arial", "Liberation Sans", false},
                        {"Arial Bold", "Liberation Sans", true},
                        {"Courier New", "Liberation Mono", false},
                        {"Times New Roman", "Liberation Serif", false},
                        {"times new roman bold", "Liberation Serif", true}};
  // Set before the backend is made, since Qt picks its platform when the application object is
  // created.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QtBackend backend;  // the application object, for the font database
  for (const Case& c : cases) {
    QFont f = qtFont(Font::point(100, c.face));
    EXPECT_EQ(QFontInfo(f).family(), c.family) << c.face;
    EXPECT_EQ(f.bold(), c.bold) << c.face;
    // The way back gives the plain Windows family: "Arial Bold" goes to Liberation Sans and
    // returns as "Arial", without the weight.
    EXPECT_EQ(windowsFace(QFontInfo(f).family()), mapFace(c.face).family == "Liberation Sans" ? "Arial"
                                                  : mapFace(c.face).family == "Liberation Mono" ? "Courier New"
                                                                                                : "Times New Roman");
  }
}

}  // namespace
}  // namespace platform::win::qt
