// Dialogs, common dialogs, menus, accelerators and the other pieces around
// the windows: drawing, rich edit, grid, splitter, tray, clipboard and drops.
#include <gtest/gtest.h>

#include <memory>

#include "platform/win/CommonControls.h"
#include "platform/win/Dialog.h"
#include "platform/win/Grid.h"
#include "platform/win/ListView.h"
#include "platform/win/Loop.h"
#include "platform/win/Menu.h"
#include "platform/win/Resources.h"
#include "platform/win/RichEdit.h"
#include "platform/win/Splitter.h"
#include "platform/win/Tray.h"

using namespace platform::win;

namespace {

struct Fixture : ::testing::Test {
  // With a manual clock, time moves when a test calls advance, so tick counts are exact. The loop
  // has to stay declared before headless, which is initialised from it.
  Loop loop{std::make_unique<ManualClock>()};
  HeadlessBackend& headless = *loop.headless();
};

class LoginDialog : public Dialog {
 public:
  std::string user, password;

 protected:
  // The label has no WS_TABSTOP, so the focus starts in field 100 and Tab goes on to 101.
  // ES_UPPERCASE is why typing "admin" gives "ADMIN", and BS_DEFPUSHBUTTON is what lets Enter
  // press OK.
  void buildControls() override {
    makeChild<Static>()->create(this, -1, {10, 10, 80, 30}, WS_VISIBLE, "Operator");
    makeChild<Edit>()->create(this, 100, {90, 10, 200, 30}, WS_VISIBLE | WS_TABSTOP | ES_UPPERCASE);
    makeChild<Edit>()->create(this, 101, {90, 40, 200, 60}, WS_VISIBLE | WS_TABSTOP | ES_PASSWORD);
    makeChild<Button>()->create(this, IDOK, {10, 80, 80, 100}, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, "OK");
    makeChild<Button>()->create(this, IDCANCEL, {90, 80, 160, 100}, WS_VISIBLE | WS_TABSTOP, "Cancel");
  }
  void onOK() override {
    // The texts are read before the base class ends the dialog; the tests look at user and
    // password when the window is already gone.
    user = itemText(100);
    password = itemText(101);
    Dialog::onOK();
  }
};

class Ticker : public Window {
 public:
  Ticker() { MessageMap<Ticker>(this).on(WM_TIMER, &Ticker::onTimer); }
  int ticks = 0;

 private:
  void onTimer() { ++ticks; }
};

using DialogTest = Fixture;

TEST_F(DialogTest, ModalDialogWorkedByKeysWhileTimersRun) {
  Ticker owner;
  ASSERT_TRUE(owner.create("Main", "Halvik", WS_VISIBLE, {}, nullptr));
  // A period of 100 and an advance of 500 inside the dialog give the 5 ticks expected below: the
  // owner's timers go on while the dialog is modal.
  owner.setTimer(702, 100);
  int turns = 0;
  headless.setResponder([&](ModalRequest& r) -> std::optional<int> {
    EXPECT_EQ(r.kind, ModalRequest::Kind::Dialog);
    EXPECT_EQ(r.caption, "Login");
    // The counter makes sure the keys are typed once, however often the responder is asked while
    // the dialog runs.
    if (turns++ == 0) {
      loop.advance(500);
      loop.typeText("admin");
      loop.pressKey(VK_TAB);
      loop.typeText("pw");
      loop.pressKey(VK_RETURN);  // the default button
    }
    // An empty result leaves the dialog to its own input; a value would answer it at once, as the
    // queued IDOK does further down.
    return std::nullopt;
  });
  LoginDialog dlg;
  EXPECT_EQ(dlg.doModal(&owner, "Login", {0, 0, 300, 120}), IDOK);
  EXPECT_EQ(dlg.user, "ADMIN");
  EXPECT_EQ(dlg.password, "pw");
  EXPECT_EQ(owner.ticks, 5);
  EXPECT_FALSE(dlg.alive());
  EXPECT_TRUE(owner.enabled());

  // Escape ends the dialog with IDCANCEL without passing through onOK, so user stays empty.
  headless.setResponder([&](ModalRequest&) -> std::optional<int> {
    loop.pressKey(VK_ESCAPE);
    return std::nullopt;
  });
  LoginDialog again;
  EXPECT_EQ(again.doModal(&owner, "Login", {0, 0, 300, 120}), IDCANCEL);
  EXPECT_EQ(again.user, "");

  // A dialog answered directly by the responder.
  headless.queueAnswers({IDOK});
  LoginDialog third;
  EXPECT_EQ(third.doModal(&owner, "Login", {0, 0, 300, 120}), IDOK);
}

TEST_F(DialogTest, ModelessDialogStaysUntilEnded) {
  LoginDialog dlg;
  ASSERT_TRUE(dlg.createModeless(nullptr, "Login", {0, 0, 300, 120}));
  // The focus is on the first control that takes Tab, not on the label made before it.
  EXPECT_TRUE(dlg.item(100)->hasFocus());
  dlg.item(100)->setText("bob");
  // Enter gives the default button's command; moving the default moves its look.
  dlg.setDefaultButton(IDCANCEL);
  EXPECT_FALSE(dlg.item(IDOK)->style() & BS_DEFPUSHBUTTON);
  EXPECT_TRUE(dlg.item(IDCANCEL)->style() & BS_DEFPUSHBUTTON);
  // The default goes back to OK before Enter is pressed; with Cancel as the default, onOK would
  // not run and "bob" would not be stored.
  dlg.setDefaultButton(IDOK);
  loop.pressKey(VK_RETURN);
  loop.pumpMessages();
  EXPECT_EQ(dlg.user, "bob");
  EXPECT_FALSE(dlg.alive());
}

// A modeless progress window that goes on its timer or its Cancel button.
class Progress : public Dialog {
 public:
  // The flag belongs to the caller and has to outlive the dialog, which writes to it when
  // cancelled.
  explicit Progress(bool* cancelled) : cancelled_(cancelled) {
    MessageMap<Progress>(this).on(WM_TIMER, &Progress::onTimer);
  }

 protected:
  void buildControls() override {
    makeChild<ProgressBar>()->create(this, 1045, {10, 10, 290, 30}, WS_VISIBLE);
    makeChild<Button>()->create(this, IDCANCEL, {110, 40, 190, 60}, WS_VISIBLE | WS_TABSTOP, "Cancel");
  }
  void onCancel() override {
    *cancelled_ = true;
    // The dialog was made with new and the test never deletes it, so this call is what ends it.
    // Deferring the deletion keeps the object valid until its handler has returned.
    deleteLater();
  }

 private:
  void onTimer() { deleteLater(); }
  bool* cancelled_;
};

TEST_F(DialogTest, ModelessProgressCentredClosedByTimerOrCancel) {
  Window main;
  ASSERT_TRUE(main.create("Main", "Halvik", WS_VISIBLE, {0, 0, 800, 600}, nullptr));
  bool cancelled = false;
  auto* p = new Progress(&cancelled);
  ASSERT_TRUE(p->createModeless(&main, "Progress", {0, 0, 300, 80}));
  p->centerOver(&main);
  // Centred in 800 by 600, a 300 by 80 window starts at (800 - 300) / 2 = 250 and (600 - 80) / 2 =
  // 260.
  EXPECT_EQ(p->rect(), (Rect{250, 260, 550, 340}));
  // The handle is kept because p must not be used once the timer has fired; isWindow can still be
  // asked about a window that is gone.
  Handle h = p->handle();
  p->setTimer(728, 2000);
  // One unit short of the period the window must still be there; the next unit fires the timer and
  // removes it.
  loop.advance(1999);
  EXPECT_TRUE(isWindow(h));
  loop.advance(1);
  EXPECT_FALSE(isWindow(h));
  EXPECT_FALSE(cancelled);

  auto* q = new Progress(&cancelled);
  ASSERT_TRUE(q->createModeless(&main, "Progress", {0, 0, 300, 80}));
  loop.click(*q->item(IDCANCEL));
  {
    // The wait state lasts as long as this object, so the scope ends before busy() is checked
    // again. Messages pumped meanwhile are still handled.
    WaitCursor busy;
    EXPECT_TRUE(loop.busy());
    loop.pumpMessages();
  }
  EXPECT_FALSE(loop.busy());
  EXPECT_TRUE(cancelled);

  addStringResource(562, "Progress");
  EXPECT_EQ(loadStringResource(562), std::optional<std::string>("Progress"));
  // An id that was not added gives an empty result, not an empty string.
  EXPECT_FALSE(loadStringResource(563));
  addBitmapResource(502, Bitmap{32, 32, 32, std::vector<std::uint32_t>(32 * 32), "502"});
  ASSERT_NE(loadBitmapResource(502), nullptr);
  EXPECT_EQ(loadBitmapResource(502)->width, 32);
}

TEST_F(DialogTest, CommonDialogsCarryWhatTheyAreAskedAndAnswered) {
  // Labels and patterns alternate between the bars and the double bar ends the list, so four parts
  // make two entries. Within an entry, semicolons separate the patterns.
  EXPECT_EQ(parseFilter("ASCII files (*.ASC;*.CSV)|*.ASC;*.CSV|All Files (*.*)|*.*||").size(), 2u);
  EXPECT_EQ(parseFilter("ASCII files (*.ASC;*.CSV)|*.ASC;*.CSV|All Files (*.*)|*.*||")[0].patterns,
            (std::vector<std::string>{"*.ASC", "*.CSV"}));
  // Plays the user for each common dialog: it checks or fills the request and returns the button,
  // and the dialog functions hand the filled fields back to their callers.
  headless.setResponder([](ModalRequest& r) -> std::optional<int> {
    switch (r.kind) {
      case ModalRequest::Kind::OpenFile:
        EXPECT_EQ(r.path, "/data/old.asc");
        // The chosen name has no extension, so the default "ASC" is added and the caller gets
        // "/data/TICKETS/A.ASC".
        r.path = "/data/TICKETS/A";
        return IDOK;
      case ModalRequest::Kind::Folder:
        r.folder = "/data/export";
        return IDOK;
      case ModalRequest::Kind::Color:
        r.color = rgb(1, 2, 3);
        return IDOK;
      case ModalRequest::Kind::PrintSetup:
        r.copies = 2;
        r.landscape = true;
        return IDOK;
      // The save and font dialogs end up here and are cancelled.
      default:
        return IDCANCEL;
    }
  });
  FileDialogOptions o;
  o.filter = "ASCII files (*.ASC;*.CSV)|*.ASC;*.CSV|All Files (*.*)|*.*||";
  o.defaultExt = "ASC";
  o.fileName = "/data/old.asc";
  ASSERT_TRUE(openFileDialog(nullptr, o));
  EXPECT_EQ(o.fileName, "/data/TICKETS/A.ASC");
  FileDialogOptions save = o;
  // A cancelled dialog returns false and must leave the caller's file name as it was.
  EXPECT_FALSE(saveFileDialog(nullptr, save));
  EXPECT_EQ(save.fileName, o.fileName);
  EXPECT_EQ(browseForFolder(nullptr, "Choose the folder:"), std::optional<std::string>("/data/export"));
  Color c = 0;
  EXPECT_TRUE(chooseColor(nullptr, c));
  EXPECT_EQ(c, rgb(1, 2, 3));
  Font f;
  EXPECT_FALSE(chooseFont(nullptr, f));
  PrintSetup p;
  EXPECT_TRUE(printSetupDialog(nullptr, p));
  EXPECT_EQ(p.copies, 2);
  // Cancelled dialogs are recorded too: open, save, folder, colour, font and print setup make six,
  // which puts the folder request at index 2.
  ASSERT_EQ(headless.asked().size(), 6u);
  EXPECT_EQ(headless.asked()[0].filter, o.filter);
  EXPECT_EQ(headless.asked()[2].text, "Choose the folder:");
}

// A main window whose command states come from an enabling pass.
class MenuWindow : public Window {
 public:
  // Each of the two commands has a handler that acts and an update handler that sets its state.
  // Choosing an item depends on the state the update handler gives, so changing loggedIn is enough
  // to open or close command 305.
  MenuWindow() {
    MessageMap<MenuWindow>(this)
        .command(305, &MenuWindow::onSystemMenu)
        .command(10239, &MenuWindow::onScheme)
        .updateCommand(305, &MenuWindow::updateSystemMenu)
        .updateCommand(10239, &MenuWindow::updateScheme);
  }
  bool loggedIn = false, scheme = true;
  int systemMenus = 0;

 private:
  void onSystemMenu() { ++systemMenus; }
  void onScheme() { scheme = !scheme; }
  void updateSystemMenu(CommandState& s) { s.enabled = loggedIn; }
  void updateScheme(CommandState& s) { s.checked = scheme; }
};

using MenuTest = Fixture;

TEST_F(MenuTest, EnablingPassPopupsAndAccelerators) {
  MenuWindow w;
  ASSERT_TRUE(w.create("Main", "Halvik", WS_VISIBLE, {}, nullptr));
  Menu bar;
  Menu& file = bar.appendPopup("&File");
  file.append(305, "&System menu\tF3");
  file.appendSeparator();
  file.append(10239, "Colour scheme");
  file.append(999, "Exit", MF_GRAYED);
  w.setMenu(&bar);
  // Nobody is logged in yet, so the pass grays the item and the choice is refused. The same pass
  // puts the check mark on 10239, because scheme starts as true.
  EXPECT_FALSE(w.chooseMenuItem(305));
  EXPECT_TRUE(bar.grayed(305));
  EXPECT_TRUE(bar.checked(10239));
  EXPECT_TRUE(w.chooseMenuItem(10239));
  EXPECT_FALSE(w.scheme);
  w.loggedIn = true;
  EXPECT_TRUE(w.chooseMenuItem(305));
  EXPECT_FALSE(w.chooseMenuItem(999));  // grayed, no handler to enable it
  EXPECT_FALSE(w.chooseMenuItem(12345));

  AcceleratorTable keys;
  keys.keys.push_back({VK_F3, 0, 305});
  // The entry asks for Ctrl, so P alone must not match it.
  keys.keys.push_back({'P', ModCtrl, 10239});
  w.setAccelerators(&keys);
  w.setFocus();
  loop.pressKey(VK_F3);
  loop.pressKey('P', ModCtrl);
  loop.pressKey('P');  // no accelerator without Ctrl
  loop.pumpMessages();
  // One call came from the menu and one from F3. The menu had turned scheme off and Ctrl+P turns
  // it on again; had the plain P counted as well, it would be off.
  EXPECT_EQ(w.systemMenus, 2);
  EXPECT_TRUE(w.scheme);

  // The queued answer stands for the item the user picks from the popup. trackPopup returns its
  // id, and the effect on scheme is checked after the messages have been pumped.
  headless.queueAnswers({10239});
  EXPECT_EQ(file.trackPopup(w), 10239);
  loop.pumpMessages();
  EXPECT_FALSE(w.scheme);
  w.loggedIn = false;
  headless.queueAnswers({305});
  EXPECT_EQ(file.trackPopup(w), 0);  // grayed by the pass: nothing happens
}

// Writes one item of a menu template.
void item(std::vector<std::uint8_t>& b, const std::u16string& text, int id, bool popup, bool last) {
  // Writes 16 bits with the low byte first, the order the template uses for flags, ids and
  // characters alike.
  auto word = [&](unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  // MF_END marks the last item of its own level, so a reader knows when to go back to the level
  // above.
  word((popup ? MF_POPUP : 0) | (last ? MF_END : 0));
  // A popup has no id word: its text follows the flags directly, and its own items come right
  // after it.
  if (!popup) word(static_cast<unsigned>(id));
  for (char16_t c : text) word(c);
  word(0);
}

TEST_F(MenuTest, MenuFromATemplate) {
  // The four bytes are the header that stands before the first item.
  std::vector<std::uint8_t> b{0, 0, 0, 0};
  // Calls follow the nesting. The three items after "&Datei" belong to it, and "Ende" closes that
  // level; "&Hilfe" is the last entry of the bar, and its single item closes the popup.
  item(b, u"&Datei", 0, true, false);
  item(b, u"Öffnen", 301, false, false);
  // Empty text with id 0 is read back as a separator.
  item(b, u"", 0, false, false);
  item(b, u"Ende", 302, false, true);
  item(b, u"&Hilfe", 0, true, true);
  // The character beyond the 16-bit range takes two words in the template, a surrogate pair.
  item(b, u"Info \U0001F600", 303, false, true);
  auto menu = Menu::fromTemplate(b);
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->count(), 2);
  EXPECT_EQ(menu->at(0).text, "&Datei");
  ASSERT_EQ(menu->popup(0)->count(), 3);
  EXPECT_EQ(menu->popup(0)->at(0).text, "Öffnen");
  EXPECT_TRUE(menu->popup(0)->at(1).separator);
  EXPECT_EQ(menu->find(302)->text, "Ende");
  EXPECT_EQ(menu->popup(1)->count(), 1);
  // Cut short anywhere: refused, never read past the end.
  for (std::size_t n = 0; n < b.size(); ++n)
    EXPECT_FALSE(Menu::fromTemplate(std::vector<std::uint8_t>(b.begin(), b.begin() + static_cast<long>(n)))) << n;
}

// Paints a caption the way the views do.
class CaptionView : public Window {
 public:
  CaptionView() { MessageMap<CaptionView>(this).on(WM_PAINT, &CaptionView::onPaint); }
  unsigned flags = DT_CENTER | DT_SINGLELINE;

 private:
  // Makes two drawing operations, the fill and the text; choosing a font, mode or colour is not
  // recorded as one. The fill has to come first, or it would cover the text.
  void onPaint() {
    auto dc = beginPaint();
    Rect r = clientRect();
    dc->fillRect(r, Brush{rgb(192, 192, 192)});
    // The size is in tenths of a point, so 140 is 14 points.
    dc->selectFont(Font::point(140, "Arial Bold", FW_BOLD));
    dc->setBkMode(TRANSPARENT);
    dc->setTextColor(rgb(0, 0, 128));
    dc->drawText(text(), r, flags);
  }
};

using DrawingTest = Fixture;

TEST_F(DrawingTest, PaintsAreRecordedWithTheirTextFlagsAndFonts) {
  CaptionView v;
  ASSERT_TRUE(v.create("View", "System Menu", WS_VISIBLE, {0, 0, 400, 300}, nullptr));
  loop.pumpMessages();
  const RecordingContext* p = headless.lastPaint(v);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->ops().size(), 2u);
  EXPECT_EQ(p->ops()[0].kind, DrawOp::FillRect);
  EXPECT_EQ(p->ops()[0].color, rgb(192, 192, 192));
  const DrawOp& t = p->ops()[1];
  EXPECT_EQ(t.text, "System Menu");
  // DT_CENTER is 0x01 and DT_SINGLELINE is 0x20.
  EXPECT_EQ(t.flags, 0x21u);
  EXPECT_EQ(t.font.face, "Arial Bold");
  EXPECT_EQ(t.bkMode, TRANSPARENT);
  EXPECT_EQ(t.rect.top, 0);                          // single line at the top
  // Left plus right is twice the middle, so 400 means a middle of 200 in a view 400 wide. The
  // tolerance of 1 allows for an odd remainder.
  EXPECT_NEAR(t.rect.left + t.rect.right, 400, 1);   // centred
  // 14 * 96 / 72 is 18.67, which is rounded to 19.
  EXPECT_EQ(t.rect.height(), 19);                    // 14 points at 96 dpi
  // Text changes repaint; an ellipsis cuts what does not fit.
  v.flags = DT_SINGLELINE | DT_END_ELLIPSIS;
  v.move({0, 0, 60, 30});
  loop.pumpMessages();
  EXPECT_EQ(headless.lastPaint(v)->texts().back(), "Sys...");

  RecordingContext dc;
  dc.setMapMode(MM_LOMETRIC);
  // Units are tenths of a millimetre with y pointing up: 254 of them are one inch, 96 pixels, and
  // the negative y comes out as a positive device value.
  EXPECT_EQ(dc.toDevice(Point{254, -254}), (Point{96, 96}));
  Rect calc{0, 0, 1000, 0};
  dc.selectFont(Font::point(100, "Courier New"));
  // DT_CALCRECT measures without drawing, which is why the list of operations is still empty
  // afterwards. The line break makes the height that of two lines.
  int h = dc.drawText("one\r\ntwo", calc, DT_CALCRECT);
  // The same font is selected a second time, so the font that selectFont returns here is the one
  // used for the measurement.
  EXPECT_EQ(h, 2 * fontHeight(dc, dc.selectFont(Font::point(100, "Courier New"))));
  EXPECT_TRUE(dc.ops().empty());
  Bitmap logo{163, 700, 1, {}, "logo"};
  // Back to one unit per pixel, so the recorded device rectangle equals the target passed in.
  dc.setMapMode(MM_TEXT);
  dc.stretchBitmap(logo, {10, 0, 50, 300}, {0, 0, 163, 700});
  EXPECT_EQ(dc.ops().back().bitmap, "logo");
  EXPECT_EQ(dc.ops().back().device, (Rect{10, 0, 50, 300}));
}

TEST(TabbedTextTest, TabsMoveToTheNextStopBeyondTheText) {
  // Recording metrics: a 20-unit font is 10 units a character, so with no
  // stops tabs fall every 80 units.
  const struct {
    // With stops 50, 80 and 90, "abcdefg" ends at 70, so 50 is skipped and "1" starts at 80. It
    // ends at 90, which is not beyond the text, so the default steps take over: "z" starts at 160,
    // ends at 170, and "q" follows at 240.
    std::vector<int> stops;
    int x, origin;
    const char* text;
    std::vector<std::pair<std::string, int>> pieces;  // text and where it starts
    // Counted from x and not from the origin: in the case that starts at 5, "y" runs from 25 to
    // 35, which makes 30.
    int width;
  } cases[] = {
      {{}, 0, 0, "ab\tc", {{"ab", 0}, {"c", 80}}, 90},
      {{}, 0, 0, "\t\tX", {{"X", 160}}, 170},
      {{30}, 0, 0, "a\tb\tc", {{"a", 0}, {"b", 30}, {"c", 60}}, 70},  // one stop repeats
      // Stops passed by the text are skipped; past the last the default steps take over.
      {{50, 80, 90}, 0, 0, "abcdefg\t1\tz\tq", {{"abcdefg", 0}, {"1", 80}, {"z", 160}, {"q", 240}}, 250},
      {{40}, 100, 100, "\tA", {{"A", 140}}, 50},  // stops count from the origin
      {{25, 28}, 5, 0, "x\ty", {{"x", 5}, {"y", 25}}, 30},
      {{}, 0, 0, "", {}, 0},
  };
  for (const auto& c : cases) {
    RecordingContext dc;
    Font f;
    f.height = 20;
    dc.selectFont(f);
    const Size got = dc.tabbedTextOut(Point{c.x, 7}, c.text, c.stops, c.origin);
    std::vector<std::pair<std::string, int>> drawn;
    // Tabs leave no operation of their own: two tabs before "X" give a single piece at 160.
    for (const DrawOp& op : dc.ops()) {
      drawn.emplace_back(op.text, op.rect.left);
      EXPECT_EQ(op.rect.top, 7) << c.text;
    }
    EXPECT_EQ(drawn, c.pieces) << c.text;
    // The height is that of the font even for an empty text, where the width is 0 and nothing is
    // drawn.
    EXPECT_EQ(got, (Size{c.width, 20})) << c.text;
  }
}

using PiecesTest = Fixture;

TEST_F(PiecesTest, RichEditKeepsTheColourOfEachLine) {
  Window parent;
  ASSERT_TRUE(parent.create("Main", "", WS_VISIBLE, {}, nullptr));
  RichEdit log;
  ASSERT_TRUE(log.create(&parent, 321, {}, WS_VISIBLE | ES_MULTILINE | ES_READONLY));
  log.setTabStops({375 * 8, 435 * 8});
  log.append("plain\r\n");
  // Appended text takes the selection format in force at that moment, so the old format is saved
  // here and put back after the red line.
  CharFormat saved = log.selectionFormat();
  log.setSelectionFormat(CharFormat{false, 255});
  log.append("red\r\n");
  log.setSelectionFormat(saved);
  log.append("plain again\r\n");
  ASSERT_EQ(log.runs().size(), 3u);
  // The first line is 7 characters with its line break and "red" with its own is 5, so the third
  // run starts at 12 and position 13 lies inside it.
  EXPECT_EQ(log.runs()[1].start, 7);
  EXPECT_EQ(log.runs()[1].length, 5);
  EXPECT_EQ(log.formatAt(8).color, 255u);
  EXPECT_TRUE(log.formatAt(13).autoColor);
  // Clearing the text drops the runs, but the tab stops set before it stay.
  log.setText("");
  EXPECT_TRUE(log.runs().empty());
  EXPECT_EQ(log.tabStops().size(), 2u);
}

TEST_F(PiecesTest, GridEventsAndCellPositions) {
  struct Parent : Window {
    Parent() { MessageMap<Parent>(this).on(WM_NOTIFY, &Parent::onNotify); }
    std::vector<int> events;
    LResult onNotify(Message& m) {
      auto& n = static_cast<GridNotify&>(notifyOf(m));
      events.push_back(n.code);
      // The notification is passed by reference, so the parent can change the key in place.
      if (n.code == GRIDN_KEYPRESS && n.key == 'a') n.key = 'A';
      return 0;
    }
  } parent;
  ASSERT_TRUE(parent.create("Main", "", WS_VISIBLE, {}, nullptr));
  Grid grid;
  ASSERT_TRUE(grid.create(&parent, 700, {0, 0, 300, 200}, WS_VISIBLE | WS_TABSTOP));
  grid.setRows(50);
  grid.setFixedRows(0);
  grid.setColWidth(0, 250);
  grid.setColWidth(1, 1600);
  grid.setTextMatrix(3, 1, "line 4");
  grid.setRow(0);
  grid.setCol(1);
  grid.clickCell(3, 1);
  // Leaving the old cell comes before entering the new one, and the click is reported last. The
  // exact list also shows that the setup calls above sent no events.
  EXPECT_EQ(parent.events, (std::vector<int>{GRIDN_LEAVECELL, GRIDN_ENTERCELL, GRIDN_ROWCOLCHANGE, GRIDN_CLICK}));
  // Column 0 is 250 wide and lies to the left of the cell. With no fixed rows, three rows of 240
  // lie above row 3.
  EXPECT_EQ(grid.cellLeft(), 250);
  EXPECT_EQ(grid.cellTop(), 3 * 240);
  EXPECT_EQ(grid.textMatrix(3, 1), "line 4");
  grid.clickCell(2, 0);  // the fixed column is not a cell to enter
  EXPECT_EQ(grid.row(), 3);
  EXPECT_EQ(grid.send(WM_CHAR, 'a'), 0);
  EXPECT_EQ(parent.events.back(), GRIDN_KEYPRESS);
}

TEST_F(PiecesTest, SplitterMakesPanesByClassName) {
  // Panes are made under the registered name, while the window reports the class name given as the
  // last argument.
  registerWindowClass("CVListCtrl", [] { return new ListView; }, "SysListView32");
  Window frame;
  ASSERT_TRUE(frame.create("Main", "", WS_VISIBLE, {0, 0, 800, 600}, nullptr));
  Splitter split;
  ASSERT_TRUE(split.createStatic(&frame, 2, 1, {0, 0, 800, 600}));
  // Row 1 is never filled in this test. The returned pointer is not for the caller to delete.
  Window* list = split.createPane(0, 0, "CVListCtrl", {800, 400}, LVS_REPORT | LVS_OWNERDATA);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->className(), "SysListView32");
  EXPECT_NE(dynamic_cast<ListView*>(list), nullptr);
  EXPECT_EQ(split.createPane(0, 0, "CVListCtrl", {1, 1}), nullptr);  // taken
  EXPECT_EQ(split.createPane(1, 0, "NoSuchClass", {1, 1}), nullptr);
  EXPECT_EQ(list->rect(), (Rect{0, 0, 800, 400}));
  split.move({0, 0, 600, 500});
  // The pane takes the splitter's new width of 600, while its row keeps the height of 400 asked
  // for at creation.
  EXPECT_EQ(list->rect(), (Rect{0, 0, 600, 400}));
  EXPECT_EQ(split.pane(0, 0), list);
  split.destroy();  // the pane deletes itself (the sanitizer build checks)
}

TEST_F(PiecesTest, TrayClipboardDropsAndRightToLeft) {
  struct Owner : Window {
    Owner() {
      MessageMap<Owner>(this).on(WM_APP + 100, &Owner::onTray).on(WM_DROPFILES, &Owner::onDrop);
    }
    std::vector<LParam> tray;
    std::vector<std::string> dropped;
    LResult onTray(Message& m) {
      tray.push_back(m.lParam);
      return 0;
    }
    LResult onDrop(Message& m) {
      // The message carries a pointer to the sender's structure, so the list is copied while the
      // handler runs.
      dropped = *reinterpret_cast<DroppedFiles*>(m.lParam)->files;
      return 0;
    }
  } w;
  ASSERT_TRUE(w.create("UpdMain", "Update", WS_VISIBLE | WS_EX_LAYOUTRTL, {}, nullptr));
  ASSERT_TRUE(addTrayIcon(w, 207, WM_APP + 100, std::string(200, 't')));
  // Of the 200 characters given, 127 are kept.
  EXPECT_EQ(trayIcons().at(0).tip.size(), 127u);
  // The click reaches the owner as the message chosen when the icon was added, with the mouse
  // message in lParam.
  EXPECT_TRUE(clickTrayIcon(w.handle(), 207, WM_RBUTTONDOWN));
  loop.pumpMessages();
  EXPECT_EQ(w.tray, (std::vector<LParam>{WM_RBUTTONDOWN}));

  // Files are refused until the window says that it accepts them.
  EXPECT_FALSE(w.dropFiles({"/tmp/a.asc"}));
  w.acceptFiles(true);
  EXPECT_TRUE(w.dropFiles({"/tmp/a.asc", "/tmp/b.asc"}));
  // No messages are pumped in between: the drop has been handled by the time dropFiles returns.
  EXPECT_EQ(w.dropped.size(), 2u);

  loop.setClipboardText("ABC 123");
  EXPECT_EQ(loop.clipboardText(), "ABC 123");

  w.setRightToLeft(true);
  // The child is created after its parent was switched and takes the direction over without being
  // told.
  Window child;
  ASSERT_TRUE(child.create("Static", "", WS_CHILD | WS_VISIBLE, {}, &w, 1));
  EXPECT_TRUE(child.rightToLeft());
  // Destroying the owner must take its tray icon with it; the test does not remove the icon
  // itself.
  w.destroy();
  EXPECT_TRUE(trayIcons().empty());
}

}  // namespace
