// Controls as the forms and lists use them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/ListView.h"
#include "platform/win/Loop.h"

using namespace platform::win;

namespace {

// Drives the controls through a simulated loop: each test creates a parent window, puts controls
// in it, injects keys, clicks or time, and then checks the control's state, what the parent was
// told and what was last painted. Panel and Drawer are the parents; they record the messages they
// receive, and Panel's replies can be set so that a test can refuse a change. Typed input and
// painting take effect when messages are pumped, so pumpMessages comes between such an action and
// its check. The loop belongs to the fixture while the windows are locals of the test body, so the
// windows are destroyed first.
struct Fixture : ::testing::Test {
  Loop loop{std::make_unique<ManualClock>()};
};

// A parent that records the notifications of its controls.
class Panel : public Window {
 public:
  // The handlers are registered in the constructor, so they are in place before create() and also
  // catch what controls send while they are being set up.
  Panel() {
    MessageMap<Panel>(this)
        .on(WM_COMMAND, &Panel::onCommand)
        .on(WM_NOTIFY, &Panel::onNotify)
        .on(WM_VSCROLL, &Panel::onScroll);
  }
  // Filled from WM_COMMAND, whose wParam packs the control id in the low word and the notification
  // code in the high word.
  std::vector<std::pair<int, unsigned>> commands;  // id, code
  // Holds what onNotify does not answer early. Row text requests, cache hints and searches stay
  // out, so back() is the last event a test caused.
  std::vector<std::pair<int, int>> notices;        // id, code
  // Serves two purposes: positions from WM_VSCROLL and, for a header click, the index of the
  // clicked column.
  std::vector<int> scrolls;
  // Nonzero acts as a refusal for notifications that ask first, such as a spin step or a tab
  // change. The owner-data requests return before it is used.
  LResult answer = 0;  // what WM_NOTIFY answers

  // Owner data
  int dispInfo = 0, minRow = -1, maxRow = -1;
  // Row ranges announced by the list before it asks for text; both ends are inclusive.
  std::vector<std::pair<int, int>> hints;
  // The row given as the result of any owner-data search, whatever text was typed; -1 means no
  // match.
  int found = -1;

 private:
  LResult onCommand(Message& m) {
    commands.emplace_back(static_cast<int>(loWord(m.wParam)), hiWord(m.wParam));
    return 0;
  }
  // The code decides which derived structure the header really is, so each downcast must stay
  // behind its own code check.
  LResult onNotify(Message& m) {
    NotifyHeader& h = notifyOf(m);
    if (h.code == LVN_GETDISPINFO) {
      auto& d = static_cast<ListViewDisplayInfo&>(h);
      ++dispInfo;
      // A negative minRow means no row has been asked for yet, since std::min would otherwise keep
      // -1 for good. maxRow needs no such case because each row number is above -1.
      minRow = minRow < 0 ? d.item : std::min(minRow, d.item);
      maxRow = std::max(maxRow, d.item);
      // The text names its own cell, so a painted string shows which row and column were
      // requested: "row 0/0" is the first cell.
      d.text = "row " + std::to_string(d.item) + "/" + std::to_string(d.subItem);
      return 0;
    }
    if (h.code == LVN_ODCACHEHINT) {
      auto& c = static_cast<ListViewCacheHint&>(h);
      hints.emplace_back(c.from, c.to);
      return 0;
    }
    if (h.code == LVN_ODFINDITEM) return found;
    notices.emplace_back(h.idFrom, h.code);
    // Runs in addition to the notices entry, so a column click is visible in both lists.
    if (h.code == LVN_COLUMNCLICK) scrolls.push_back(static_cast<ListViewNotify&>(h).subItem);
    return answer;
  }
  LResult onScroll(Message& m) {
    scrolls.push_back(static_cast<int>(hiWord(m.wParam)));
    return 0;
  }
};

using ListViewTest = Fixture;

// Shows that a million rows cost no more than one page of requests, and that selection and
// scrolling still work on rows the list does not store.
TEST_F(ListViewTest, OwnerDataAsksOnlyForTheRowsItShows) {
  Panel panel;
  ASSERT_TRUE(panel.create("Panel", "", WS_VISIBLE, {0, 0, 600, 400}, nullptr));
  ListView list;
  // Header 20 + ten rows of 16.
  ASSERT_TRUE(list.create(&panel, 40, {0, 0, 400, 180}, WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL));
  list.insertColumn(0, "ID", LVCFMT_LEFT, 100);
  list.insertColumn(1, "Name", LVCFMT_RIGHT, 200);
  list.setItemCount(1000000);
  loop.pumpMessages();
  EXPECT_EQ(list.countPerPage(), 10);
  // The height of 180 less the header's 20 leaves 160, which is ten rows of 16. The hint therefore
  // covers rows 0 to 9.
  EXPECT_EQ(panel.hints, (std::vector<std::pair<int, int>>{{0, 9}}));
  // Ten rows times two columns, with each cell asked for once in the paint.
  EXPECT_EQ(panel.dispInfo, 20);
  EXPECT_EQ(panel.maxRow, 9);
  ASSERT_NE(loop.headless()->lastPaint(list), nullptr);
  // The two column titles are painted first, as texts 0 and 1, so index 2 is the first cell.
  EXPECT_EQ(loop.headless()->lastPaint(list)->texts().at(2), "row 0/0");

  // The counters are cleared so that the next checks see just the repaint after the jump.
  panel.dispInfo = 0;
  panel.minRow = panel.maxRow = -1;
  // Scrolls down just far enough to make the row the last one shown: 500000 - 10 + 1 = 499991
  // becomes the top.
  list.ensureVisible(500000);
  loop.pumpMessages();
  EXPECT_EQ(panel.hints.back(), (std::pair<int, int>{499991, 500000}));
  EXPECT_EQ(panel.dispInfo, 20);
  EXPECT_EQ(panel.minRow, 499991);
  EXPECT_EQ(panel.maxRow, 500000);

  // Keys, clicks and the incremental search.
  list.setFocus();
  loop.pressKey(VK_END);
  loop.pumpMessages();
  EXPECT_EQ(list.selectedItems(), (std::vector<int>{999999}));
  // The last page of 1000000 rows starts at 1000000 - 10.
  EXPECT_EQ(list.topIndex(), 999990);
  // The list holds no text to search, so the typed letter goes to the parent as LVN_ODFINDITEM and
  // this reply becomes the selected and focused row.
  panel.found = 1234;
  loop.typeText("k");
  loop.pumpMessages();
  EXPECT_EQ(list.selectedItems(), (std::vector<int>{1234}));
  EXPECT_EQ(list.focusedItem(), 1234);
  list.clickColumn(1);
  EXPECT_EQ(panel.scrolls.back(), 1);
  panel.notices.clear();
  list.doubleClickItem(7);
  EXPECT_EQ(list.selectedItems(), (std::vector<int>{7}));
  EXPECT_EQ(panel.notices.back(), (std::pair<int, int>{40, NM_DBLCLK}));
  // Fewer rows: the selection past the end goes.
  list.setItemCount(5);
  EXPECT_TRUE(list.selectedItems().empty());
  EXPECT_EQ(list.topIndex(), 0);
}

// A list that answers its own notifications (its parent never sees them).
class SelfServingList : public ListView {
 public:
  // reflectNotify lets the list handle notifications that would otherwise go to its parent, using
  // its own members.
  SelfServingList() {
    MessageMap<SelfServingList>(this)
        .reflectNotify(LVN_GETDISPINFO, &SelfServingList::onDispInfo)
        .reflectNotify(NM_CLICK, &SelfServingList::onClick);
  }
  int clicks = 0;

 private:
  LResult onDispInfo(NotifyHeader& h) {
    // Deliberately longer than the text the list hands back, so that the cut can be checked.
    static_cast<ListViewDisplayInfo&>(h).text = std::string(300, 'x');
    return 0;
  }
  LResult onClick(NotifyHeader&) {
    ++clicks;
    return 1;
  }
};

// Checks both sides of reflection: the list's handlers run, and the parent sees neither the text
// requests nor the click.
TEST_F(ListViewTest, ReflectedNotificationsStayWithTheControl) {
  Panel panel;
  ASSERT_TRUE(panel.create("Panel", "", WS_VISIBLE, {0, 0, 600, 400}, nullptr));
  SelfServingList list;
  ASSERT_TRUE(list.create(&panel, 41, {0, 0, 400, 100}, WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA));
  list.insertColumn(0, "ID");
  list.setItemCount(3);
  EXPECT_EQ(list.itemText(1, 0).size(), 259u);  // cut to the buffer
  list.clickItem(1);
  EXPECT_EQ(list.clicks, 1);
  EXPECT_EQ(panel.dispInfo, 0);
  for (const auto& n : panel.notices) EXPECT_NE(n.second, NM_CLICK);
}

// Here the list stores its own rows, and without LVS_SINGLESEL several of them can be selected.
TEST_F(ListViewTest, RowsOfItsOwnWithExtendedSelection) {
  Panel panel;
  ASSERT_TRUE(panel.create("Panel", "", WS_VISIBLE, {0, 0, 600, 400}, nullptr));
  ListView list;
  ASSERT_TRUE(list.create(&panel, 42, {0, 0, 400, 300}, WS_VISIBLE | LVS_REPORT));
  list.insertColumn(0, "ID");
  list.insertColumn(1, "Desc");
  // Index -1 appends, so the rows keep the order of this list.
  for (const char* id : {"ALPHA", "BRAVO", "CHARLIE", "DELTA"}) list.insertItem(-1, id);
  list.setItemText(2, 1, "third");
  EXPECT_EQ(list.itemText(2, 1), "third");
  list.clickItem(1);
  // Shift extends from the row clicked before, 1, to row 3; the Ctrl click that follows toggles
  // row 2 alone and leaves 1 and 3.
  list.clickItem(3, ModShift);
  EXPECT_EQ(list.selectedItems(), (std::vector<int>{1, 2, 3}));
  list.clickItem(2, ModCtrl);
  EXPECT_EQ(list.selectedItems(), (std::vector<int>{1, 3}));
  // The search begins after the given row, so row 1 itself is not returned although it is
  // selected.
  EXPECT_EQ(list.nextItem(1, LVNI_SELECTED), 3);
  list.deleteItem(0);
  // Selection follows the rows, not their numbers: with row 0 gone, rows 1 and 3 become 0 and 2.
  EXPECT_EQ(list.selectedItems(), (std::vector<int>{0, 2}));
  // Matches a prefix and ignores case; CHARLIE moved from 2 to 1 by the deletion.
  EXPECT_EQ(list.findItem("ch"), 1);
  EXPECT_EQ(list.findItem("delta", -1, false), 2);
}

// An edit that lets only digits, the point and Backspace through, as a
// numeric field's subclass does.
class NumberEdit : public Edit {
 public:
  explicit NumberEdit(bool negatives) : negatives_(negatives) {
    MessageMap<NumberEdit>(this).on(WM_CHAR, &NumberEdit::onChar);
  }

 private:
  // Accepted characters are passed on with chain(), where Edit inserts them or, for 8, deletes
  // backwards. Returning 0 without chaining swallows the character. This filters single
  // characters, not the whole number, so "1.2.3" would pass.
  LResult onChar(Message& m) {
    char32_t c = static_cast<char32_t>(m.wParam);
    if ((c >= '0' && c <= '9') || c == '.' || c == 8 || (c == '-' && negatives_)) return chain(m);
    return 0;
  }
  bool negatives_;
};

using EditTest = Fixture;

TEST_F(EditTest, TypingFilteringLimitsAndSelection) {
  Panel panel;
  ASSERT_TRUE(panel.create("Panel", "", WS_VISIBLE, {0, 0, 600, 400}, nullptr));
  // The last case types the control character 0x16, which is neither a digit nor 8 and so is
  // dropped like the letter.
  struct Case {
    bool negatives;
    const char* typed;
    const char* expect;
  } cases[] = {{false, "-12.5", "12.5"}, {true, "-12.5", "-12.5"}, {false, "1a2\x16", "12"}};
  for (const Case& c : cases) {
    NumberEdit e(c.negatives);
    ASSERT_TRUE(e.create(&panel, 600, {0, 0, 100, 20}, WS_VISIBLE | WS_TABSTOP));
    e.setFocus();
    loop.typeText(c.typed);
    loop.pumpMessages();
    EXPECT_EQ(e.text(), c.expect) << c.typed;
  }
  Edit e;
  ASSERT_TRUE(e.create(&panel, 601, {0, 0, 100, 20}, WS_VISIBLE | WS_TABSTOP | ES_PASSWORD));
  e.setLimitText(4);
  e.setFocus();
  // Clears the notifications from earlier edits, so that EN_MAXTEXT can come only from the typing
  // below.
  panel.commands.clear();
  loop.typeText("secret");
  loop.pumpMessages();
  // The fifth character exceeds the limit of 4: it is dropped and EN_MAXTEXT is reported. The mask
  // affects displayText(), not text().
  EXPECT_EQ(e.text(), "secr");
  EXPECT_EQ(e.displayText(), "****");
  EXPECT_NE(std::find(panel.commands.begin(), panel.commands.end(), std::pair<int, unsigned>{601, EN_MAXTEXT}),
            panel.commands.end());
  // Selects positions 1 up to but not including 3, the "ec" of "secr", which the replacement turns
  // into "sür".
  e.setSel(1, 3);
  e.replaceSel("ü");
  EXPECT_EQ(e.text(), "sür");
  // Read-only stops typed input. The text is one below its limit of 4 here, so the limit is not
  // what rejects the "z".
  e.setReadOnly(true);
  loop.typeText("z");
  loop.pumpMessages();
  EXPECT_EQ(e.text(), "sür");

  Edit multi;
  ASSERT_TRUE(multi.create(&panel, 602, {0, 0, 100, 60}, WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN));
  multi.setFocus();
  loop.typeText("a\rb");
  loop.pumpMessages();
  // Return arrives as a single "\r" but is stored as the pair "\r\n", which counts as one line
  // break.
  EXPECT_EQ(multi.text(), "a\r\nb");
  EXPECT_EQ(multi.lineCount(), 2);
  EXPECT_EQ(multi.line(1), "b");
  // Copy and paste through the clipboard.
  multi.setSel(0, 1);
  multi.send(WM_COPY);
  EXPECT_EQ(loop.clipboardText(), "a");
  // A position past the end is clamped to it, so the paste appends.
  multi.setSel(100, 100);
  multi.send(WM_PASTE);
  EXPECT_EQ(multi.text(), "a\r\nba");
}

// An edit that blinks its text by colouring itself on a timer.
class BlinkingEdit : public Edit {
 public:
  BlinkingEdit() {
    MessageMap<BlinkingEdit>(this)
        .on(WM_REFLECT_BASE + WM_CTLCOLOREDIT, &BlinkingEdit::onColor)
        .on(WM_TIMER, &BlinkingEdit::onTimer);
  }
  // 0 draws the text white on white, so it vanishes; 1 draws it red.
  int phase = 0;

 private:
  // A colour request carries the drawing context in wParam and expects the background brush as its
  // result. The text colour has to be set on that context here, before the edit draws its text.
  LResult onColor(Message& m) {
    auto* dc = reinterpret_cast<DeviceContext*>(m.wParam);
    dc->setTextColor(phase ? rgb(255, 0, 0) : rgb(255, 255, 255));
    return reinterpret_cast<LResult>(&white_);
  }
  // Flipping the phase changes nothing on screen by itself; invalidate() causes the repaint that
  // asks for the colours again.
  void onTimer() {
    phase ^= 1;
    invalidate();
  }
  // A member rather than a local because onColor returns its address, which is used after the
  // handler has ended.
  Brush white_{rgb(255, 255, 255)};
};

// Panel has no handler for WM_CTLCOLOREDIT, so the request comes back to the edit in its reflected
// form.
TEST_F(EditTest, ControlColoursItselfWhenTheParentDoesNot) {
  Panel panel;
  ASSERT_TRUE(panel.create("Panel", "", WS_VISIBLE, {0, 0, 600, 400}, nullptr));
  BlinkingEdit e;
  ASSERT_TRUE(e.create(&panel, 605, {0, 0, 100, 20}, WS_VISIBLE));
  e.setText("ACCOUNT");
  e.setFont(Font::point(100, "Courier New"));
  e.setTimer(714, 300);
  std::vector<Color> colours;
  for (int i = 0; i < 3; ++i) {
    // The first round advances by 0 to get the initial paint before the timer fires. Each later
    // 300 matches the timer's period and gives one flip: white, red, white.
    loop.advance(i == 0 ? 0 : 300);
    const RecordingContext* p = loop.headless()->lastPaint(e);
    ASSERT_NE(p, nullptr);
    // One paint is the background fill followed by the text, which the indexes below rely on.
    ASSERT_EQ(p->ops().size(), 2u);
    EXPECT_EQ(p->ops()[0].kind, DrawOp::FillRect);
    EXPECT_EQ(p->ops()[0].color, rgb(255, 255, 255));
    EXPECT_EQ(p->ops()[1].font.face, "Courier New");
    colours.push_back(p->ops()[1].color);
  }
  EXPECT_EQ(colours, (std::vector<Color>{rgb(255, 255, 255), rgb(255, 0, 0), rgb(255, 255, 255)}));
}

using ButtonsAndListsTest = Fixture;

TEST_F(ButtonsAndListsTest, RadioGroupsCheckBoxesCombosAndListBoxes) {
  Panel panel;
  ASSERT_TRUE(panel.create("Panel", "", WS_VISIBLE, {0, 0, 600, 400}, nullptr));
  auto* r1 = panel.makeChild<Button>();
  auto* r2 = panel.makeChild<Button>();
  auto* r3 = panel.makeChild<Button>();
  auto* check = panel.makeChild<Button>();
  // WS_GROUP starts a group that runs until the next control with that style. The check box
  // carries it too, which closes the radio group after r3.
  r1->create(&panel, 11, {}, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, "A");
  r2->create(&panel, 12, {}, WS_VISIBLE | BS_AUTORADIOBUTTON, "B");
  r3->create(&panel, 13, {}, WS_VISIBLE | BS_AUTORADIOBUTTON, "C");
  check->create(&panel, 14, {}, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, "D");
  r1->click();
  EXPECT_EQ(r1->check(), BST_CHECKED);
  // Arrows move through the group and check; they do not leave it.
  Message down;
  // The key goes straight to dialogMessage rather than through the loop, so the message must name
  // the window that has the focus.
  down.window = r1->handle();
  down.id = WM_KEYDOWN;
  down.wParam = VK_DOWN;
  r1->setFocus();
  EXPECT_TRUE(panel.dialogMessage(down));
  EXPECT_TRUE(r2->hasFocus());
  EXPECT_EQ(r1->check(), BST_UNCHECKED);
  EXPECT_EQ(r2->check(), BST_CHECKED);
  down.window = r3->handle();
  r3->setFocus();
  panel.dialogMessage(down);
  // Down on the last radio button wraps to the first instead of moving on to the check box.
  EXPECT_TRUE(r1->hasFocus());
  check->click();
  check->click();
  check->click();
  // Three clicks toggle on, off and on again. The click after disabling has no effect.
  EXPECT_EQ(check->check(), BST_CHECKED);
  check->enable(false);
  check->click();
  EXPECT_EQ(check->check(), BST_CHECKED);

  ComboBox combo;
  ASSERT_TRUE(combo.create(&panel, 20, {}, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT));
  for (const char* s : {"Truck", "Car", "Bus"}) combo.addString(s);
  // CBS_SORT orders the rows as they are added: Bus 0, Car 1, Truck 2. The indexes below refer to
  // this order.
  EXPECT_EQ(combo.itemText(0), "Bus");
  panel.commands.clear();
  combo.setCurSel(2);
  EXPECT_EQ(combo.text(), "Truck");
  // Selecting from code sends the parent nothing; picking by a typed letter, as below, sends
  // CBN_SELCHANGE.
  EXPECT_TRUE(panel.commands.empty());
  combo.setFocus();
  loop.typeText("c");
  loop.pumpMessages();
  EXPECT_EQ(combo.curSel(), 1);
  EXPECT_NE(std::find(panel.commands.begin(), panel.commands.end(), std::pair<int, unsigned>{20, CBN_SELCHANGE}),
            panel.commands.end());
  // An index out of range reports an error and also clears the selection; it does not keep the old
  // one.
  EXPECT_EQ(combo.setCurSel(7), CB_ERR);
  EXPECT_EQ(combo.curSel(), -1);
  combo.setText("bus");  // a drop list takes only its rows
  EXPECT_EQ(combo.curSel(), 0);

  ListBox list;
  ASSERT_TRUE(list.create(&panel, 30, {0, 0, 100, 160}, WS_VISIBLE | LBS_NOTIFY | LBS_EXTENDEDSEL));
  for (int i = 0; i < 20; ++i) list.addString("item " + std::to_string(i));
  list.clickItem(2);
  list.clickItem(5, ModShift);
  list.clickItem(9, ModCtrl);
  // The plain click sets 2 as the start of the range, Shift adds up to 5, and Ctrl adds 9 without
  // dropping the rest.
  EXPECT_EQ(list.selItems(), (std::vector<int>{2, 3, 4, 5, 9}));
  list.doubleClickItem(15);
  EXPECT_EQ(list.selItems(), (std::vector<int>{15}));
  EXPECT_EQ(panel.commands.back(), (std::pair<int, unsigned>{30, LBN_DBLCLK}));
  // The height of 160 shows ten rows, so the top is 15 - 10 + 1 = 6.
  EXPECT_EQ(list.topIndex(), 6);  // scrolled so that 15 is the last row shown
}

using CommonControlsTest = Fixture;

TEST_F(CommonControlsTest, SpinWithBuddyWrapAndVeto) {
  Panel panel;
  ASSERT_TRUE(panel.create("Panel", "", WS_VISIBLE, {0, 0, 600, 400}, nullptr));
  Edit buddy;
  ASSERT_TRUE(buddy.create(&panel, 700, {}, WS_VISIBLE | WS_TABSTOP));
  UpDown spin;
  // UDS_AUTOBUDDY takes the control created just before, so the edit has to exist first.
  // UDS_SETBUDDYINT writes the position into its text.
  ASSERT_TRUE(spin.create(&panel, 2700, {}, WS_VISIBLE | UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_WRAP | UDS_ARROWKEYS));
  EXPECT_EQ(spin.buddy(), &buddy);
  spin.setRange(0, 3);
  spin.setPos(2);
  EXPECT_EQ(buddy.text(), "2");
  spin.spin(1);
  spin.spin(1);  // wraps to 0
  EXPECT_EQ(spin.pos(), 0);
  EXPECT_EQ(buddy.text(), "0");
  // Each step reports its new position, first 3 and then the wrapped 0. The earlier setPos(2)
  // reported none.
  EXPECT_EQ(panel.scrolls, (std::vector<int>{3, 0}));
  buddy.setFocus();
  loop.pressKey(VK_DOWN);  // the buddy's arrow keys spin
  loop.pumpMessages();
  // Down from 0 wraps to the top of the range, 3.
  EXPECT_EQ(spin.pos(), 3);
  // The step is announced as UDN_DELTAPOS before it is made, so a nonzero answer leaves the
  // position as it was.
  panel.answer = 1;  // the parent refuses the step
  spin.spin(-1);
  EXPECT_EQ(spin.pos(), 3);
  EXPECT_EQ(panel.notices.back(), (std::pair<int, int>{2700, UDN_DELTAPOS}));
}

TEST_F(CommonControlsTest, DatePickerStatusBarProgressAndTabs) {
  Panel panel;
  ASSERT_TRUE(panel.create("Panel", "", WS_VISIBLE, {0, 0, 600, 400}, nullptr));
  DateTimePicker date;
  ASSERT_TRUE(date.create(&panel, 800, {}, WS_VISIBLE | DTS_SHOWNONE));
  // Text in single quotes is copied literally, here the points between the fields.
  date.setFormat("dd'.'MM'.'yyyy HH:mm");
  date.set(DateTime{2026, 3, 7, 9, 5, 0});
  EXPECT_EQ(date.displayText(), "07.03.2026 09:05");
  // Single letters give no leading zero, and "h" is the 12-hour clock: 15 becomes 3, with "tt"
  // supplying PM.
  EXPECT_EQ(formatDateTime(DateTime{2026, 12, 19, 15, 4, 9}, "ddd d MMM yy h:m:s tt"), "Sat 19 Dec 26 3:4:9 PM");
  date.pickNone();
  DateTime t;
  EXPECT_EQ(date.get(t), GDT_NONE);
  EXPECT_EQ(panel.notices.back(), (std::pair<int, int>{800, DTN_DATETIMECHANGE}));
  // Month 13 is rejected and set() reports failure.
  EXPECT_FALSE(date.set(DateTime{2026, 13, 1}));
  date.pick(DateTime{2027, 1, 2});
  EXPECT_EQ(date.get(t), GDT_VALID);
  EXPECT_EQ(t, (DateTime{2027, 1, 2}));

  StatusBar bar;
  ASSERT_TRUE(bar.create(&panel, 900, {0, 380, 600, 400}, WS_VISIBLE));
  // The numbers are right edges, not widths, and -1 runs to the end of the bar. Pane 2 therefore
  // spans 250 to 600.
  ASSERT_TRUE(bar.setParts({100, 250, -1}));
  bar.setPaneText(1, "COM1", SBT_POPOUT);
  bar.setPaneText(2, "Ready");
  EXPECT_EQ(bar.paneRect(2), (Rect{250, 0, 600, 20}));
  EXPECT_EQ(bar.paneStyle(1), SBT_POPOUT);
  // Simple mode paints a single text in place of the panes. Their own texts are kept, as COM1
  // shows once the mode is switched off.
  bar.setSimple(true);
  bar.setPaneText(SB_SIMPLEID, "Printing...");
  loop.pumpMessages();
  EXPECT_EQ(loop.headless()->lastPaint(bar)->texts(), (std::vector<std::string>{"Printing..."}));
  bar.setSimple(false);
  EXPECT_EQ(bar.paneText(1), "COM1");
  bar.clickPane(1);
  EXPECT_EQ(panel.notices.back(), (std::pair<int, int>{900, NM_CLICK}));

  ProgressBar progress;
  ASSERT_TRUE(progress.create(&panel, 901, {}, WS_VISIBLE));
  progress.setRange(0, 25);
  progress.setStep(10);
  progress.stepIt();
  progress.stepIt();
  // stepIt() returns the position before the step. From 20, a step of 10 gives 30, which passes
  // the limit of 25 and wraps to 30 - 25 = 5.
  EXPECT_EQ(progress.stepIt(), 20);
  EXPECT_EQ(progress.pos(), 5);

  TabControl tabs;
  ASSERT_TRUE(tabs.create(&panel, 902, {}, WS_VISIBLE));
  tabs.insertItem(0, "General");
  tabs.insertItem(1, "Weights");
  EXPECT_EQ(tabs.curSel(), 0);
  // The parent is asked before the tab changes; a nonzero answer makes choose() fail. With 0 the
  // change goes through and ends with TCN_SELCHANGE.
  panel.answer = 1;
  EXPECT_FALSE(tabs.choose(1));
  panel.answer = 0;
  EXPECT_TRUE(tabs.choose(1));
  EXPECT_EQ(panel.notices.back(), (std::pair<int, int>{902, TCN_SELCHANGE}));
}

}  // namespace

namespace {

// A parent that draws its owner-drawn controls and picks rows by letter.
class Drawer : public Window {
 public:
  Drawer() {
    MessageMap<Drawer>(this)
        .on(WM_DRAWITEM, &Drawer::onDraw)
        .on(WM_MEASUREITEM, &Drawer::onMeasure)
        .on(WM_VSCROLL, &Drawer::onScroll);
  }
  // In paint order; a button has no rows and is recorded with item -1.
  std::vector<std::pair<int, int>> drawn;  // control id, item
  int step = 18;

 private:
  // The fill colour depends on the selected state alone, which lets a test read a control's state
  // from its last painted colour.
  LResult onDraw(Message& m) {
    auto* d = reinterpret_cast<DrawItem*>(m.lParam);
    drawn.emplace_back(d->controlId, d->item);
    d->dc->fillRect(d->rect, Brush{(d->state & ODS_SELECTED) ? rgb(0, 0, 128) : rgb(255, 255, 255)});
    return 1;
  }
  // The reply sets the row height of the owner-drawn list, so 36 is what itemHeight() later
  // returns.
  LResult onMeasure(Message& m) {
    reinterpret_cast<MeasureItem*>(m.lParam)->height = 36;
    return 1;
  }
  // The bar does not move by itself: the handler reads its state, changes the position and writes
  // it back. No limits are checked here, because setScrollInfo clamps the result.
  LResult onScroll(Message& m) {
    ScrollInfo s = scrollInfo(SB_VERT);
    switch (loWord(m.wParam)) {
      case SB_LINEDOWN: s.pos += step; break;
      case SB_PAGEDOWN: s.pos += 5 * step; break;
      // A drag carries its target in trackPos, while pos still holds the old position.
      case SB_THUMBPOSITION: s.pos = s.trackPos; break;
      default: break;
    }
    setScrollInfo(SB_VERT, s);
    return 0;
  }
};

// A menu list: owner-drawn rows without strings, a letter picks a row.
class MenuList : public ListBox {
 public:
  MenuList() { MessageMap<MenuList>(this).on(WM_REFLECT_BASE + WM_CHARTOITEM, &MenuList::onChar); }

 private:
  // A result of 0 or more is the row to select; -2 means the key is dealt with and the selection
  // stays.
  LResult onChar(Message& m) { return loWord(m.wParam) == 'r' ? 2 : -2; }
};

TEST_F(ButtonsAndListsTest, OwnerDrawingScrollBarsAndZOrder) {
  Drawer d;
  ASSERT_TRUE(d.create("View", "", WS_VISIBLE | WS_VSCROLL, {0, 0, 400, 400}, nullptr));
  MenuList list;
  ASSERT_TRUE(list.create(&d, 6, {0, 0, 400, 108}, WS_VISIBLE | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_NOTIFY));
  EXPECT_EQ(list.itemHeight(), 36);
  for (int i = 0; i < 5; ++i) list.addString("");
  Button button;
  ASSERT_TRUE(button.create(&d, 7, {0, 120, 100, 140}, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW));
  loop.pumpMessages();
  // The list's height of 108 shows three of its five rows at 36 each, so rows 3 and 4 are not
  // drawn.
  EXPECT_EQ(d.drawn, (std::vector<std::pair<int, int>>{{6, 0}, {6, 1}, {6, 2}, {7, -1}}));
  list.setFocus();
  loop.typeText("rx");  // 'r' picks row 2; 'x' is handled by the list itself
  loop.pumpMessages();
  EXPECT_EQ(list.curSel(), 2);

  // The window's own scroll bar, clamped to the range less the page.
  d.setScrollInfo(SB_VERT, {0, 400, 100, 0, 0});
  scrollWindowBar(d, SB_VERT, SB_PAGEDOWN);
  // One page is five steps of 18, which makes 90.
  EXPECT_EQ(d.scrollInfo(SB_VERT).pos, 90);
  scrollWindowBar(d, SB_VERT, SB_THUMBPOSITION, 1000);
  // The highest position is the range end less the page plus one, 400 - 100 + 1 = 301, so 1000 is
  // cut to that.
  EXPECT_EQ(d.scrollInfo(SB_VERT).pos, 301);

  // Z-order is also the tab order.
  button.bringToTop();
  // The front of children() is the top of the Z-order, and with no starting control the tab search
  // begins there.
  EXPECT_EQ(d.children().front(), &button);
  EXPECT_EQ(d.nextTabStop(nullptr, false), &button);
  button.placeBelow(&list);
  EXPECT_EQ(d.children().back(), &button);
  EXPECT_EQ(d.nextTabStop(&list, false), &button);
  // The second argument searches backwards; nothing lies before the list, so the search continues
  // from the end.
  EXPECT_EQ(d.nextTabStop(&list, true), &button);  // wraps
}

// A button held down is drawn pushed (an owner-drawn one gets ODS_SELECTED)
// while the mouse stays over it; let go off the button, it is no click.
TEST_F(ButtonsAndListsTest, AHeldButtonLooksPushedAndADragOffIsNoClick) {
  Drawer d;
  ASSERT_TRUE(d.create("View", "", WS_VISIBLE, {0, 0, 200, 100}, nullptr));
  Button button;
  ASSERT_TRUE(button.create(&d, 7, {10, 10, 90, 40}, WS_VISIBLE | BS_OWNERDRAW));
  int clicks = 0;
  // Hooked to the parent because that is where a button's WM_COMMAND goes. passOn() hands each
  // message on, so counting does not change behaviour.
  struct Count : MessageFilter {
    int* n;
    LResult filterMessage(Message& m) override {
      if (m.id == WM_COMMAND && loWord(m.wParam) == 7 && hiWord(m.wParam) == BN_CLICKED) ++*n;
      return passOn(m);
    }
  } count;
  // Has to be set before hook(), since the filter writes through this pointer.
  count.n = &clicks;
  count.hook(d.handle());
  // Pumps first so that a pending repaint is done, then takes the last operation of the latest
  // paint, which is Drawer's fill.
  auto navy = [&] {
    loop.pumpMessages();
    const RecordingContext* paint = loop.headless()->lastPaint(button);
    return paint && !paint->ops().empty() && paint->ops().back().color == rgb(0, 0, 128);
  };
  loop.mouseDown(button, {5, 5});
  EXPECT_TRUE(navy());
  EXPECT_EQ(button.send(BM_GETSTATE) & BST_PUSHED, BST_PUSHED);
  // Mouse points are relative to the button, which is 80 wide and 30 high, so x = 150 lies outside
  // and {40, 20} inside.
  loop.mouseMove(button, {150, 5});
  EXPECT_FALSE(navy());
  loop.mouseMove(button, {40, 20});
  EXPECT_TRUE(navy());
  loop.mouseMove(button, {150, 5});
  loop.mouseUp(button, {150, 5});
  EXPECT_FALSE(navy());
  // The release happened outside, so the press ends without a click even though it began on the
  // button.
  EXPECT_EQ(clicks, 0);
  loop.mouseDown(button, {5, 5});
  loop.mouseUp(button, {5, 5});
  loop.pumpMessages();
  EXPECT_FALSE(button.pushed());
  EXPECT_EQ(clicks, 1);
  // Space pushes the button on key down and clicks on key up, which brings the count from 1 to 2.
  button.send(WM_KEYDOWN, static_cast<WParam>(VK_SPACE));
  EXPECT_TRUE(navy());
  button.send(WM_KEYUP, static_cast<WParam>(VK_SPACE));
  EXPECT_FALSE(navy());
  EXPECT_EQ(clicks, 2);
}

}  // namespace
