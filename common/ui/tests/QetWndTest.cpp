// The view base: keys, painting, the choosers and their ends, units and
// date ranges, over a form that records what the view asks of it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/ui/QetWnd.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/Loop.h"

namespace win = platform::win;

namespace {

// Stands in for the form behind a view. The maps are read with operator[], so a text the test did
// not set comes back empty, and what the view writes stays here for the checks.
class FakeForm : public IViewForm {
 public:
  std::map<int, int> lookups;  // field -> kind
  std::map<std::string, std::string> strs;
  std::map<int, std::string> edits;
  std::map<int, std::string> chosen;
  std::map<std::string, CDateTime> times;
  std::map<std::string, bool> bools;
  bool shown = true, locked = false;
  int focusedFirst = 0, focusedField = -1, weightRefreshes = 0;

  void ShowForm(bool show) override { shown = show; }
  bool IsLocked() const override { return locked; }
  void FocusFirstField() override { ++focusedFirst; }
  void FocusField(int field) override { focusedField = field; }
  void RefreshWeights() override { ++weightRefreshes; }
  // Uses find rather than operator[], so an unknown field gives nullopt instead of being entered
  // with kind 0.
  std::optional<int> LookupKind(int field) override {
    auto it = lookups.find(field);
    if (it == lookups.end()) return std::nullopt;
    return it->second;
  }
  std::string GetStr(const std::string& name) override { return strs[name]; }
  std::string ReadEditCtl(int field) override { return edits[field]; }
  void SetChosenText(int field, const std::string& text) override { chosen[field] = text; }
  void SetTime(const std::string& name, const CDateTime& value) override { times[name] = value; }
  void SetBool(const std::string& name, bool value) override { bools[name] = value; }
  int GetTitleId() const override { return 0; }
  // The title size, flags and help topic are fixed numbers that the title test looks for again in
  // the view's members.
  int GetTitleSize() const override { return 180; }
  std::uint32_t GetTitleFlags() const override { return 0x25; }
  int GetHelpTopic() const override { return 42; }
};

// The main window: sees the keys its views let through.
class MainWnd : public win::Window {
 public:
  std::vector<int> keysSeen;
  // Returning false lets the message go on to its normal handling. F10 arrives as WM_SYSKEYDOWN,
  // so both key messages are recorded.
  bool preTranslate(win::Message& m) override {
    if (m.id == win::WM_KEYDOWN || m.id == win::WM_SYSKEYDOWN) keysSeen.push_back(static_cast<int>(m.wParam));
    return false;
  }
};

// Counts the two commands the keys turn into, and also plays the chooser laid over another view.
class TestView : public CQetWnd {
 public:
  TestView() {
    win::MessageMap<TestView>(this).command(ID_VIEW_OK, &TestView::OnOk).command(ID_VIEW_CANCEL, &TestView::OnCancel);
  }
  ~TestView() override {
    // Once the view is deleted its members may not be read, so the destructor reports through a
    // flag that lives in the test.
    if (deleted) *deleted = true;
  }
  // The cast is unchecked: it holds as long as the list given to the view is a FakeForm.
  FakeForm* form() { return static_cast<FakeForm*>(GetDspList()); }
  int oks = 0, cancels = 0;
  bool* deleted = nullptr;

 private:
  void OnOk() { ++oks; }
  void OnCancel() { ++cancels; }
};

class QetWndTest : public ::testing::Test {
 protected:
  // The order matters: the main window must exist as parent of the view, and the view as parent of
  // the edit. The edit takes the focus so that the keys in the tests start from a child of the
  // view.
  void SetUp() override {
    SetColourScheme(true);
    ASSERT_TRUE(main.create("Main", "Halvik", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 800, 600}, nullptr));
    view.SetDspList(std::make_unique<FakeForm>());
    view.m_strCaption = "Vehicles";
    ASSERT_TRUE(view.CreateView(&main, {0, 0, 800, 600}));
    ASSERT_TRUE(edit.create(&view, 601, {10, 40, 200, 60}, win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP));
    edit.setFocus();
  }
  // The chooser factory outlives a single test and may hold references to the test's locals, so an
  // empty one replaces it here.
  void TearDown() override { SetSelWndFactory({}); }
  win::HeadlessBackend& headless() { return *loop.headless(); }
  // Runs fill on the request before handing back the result, so the asking code finds the picked
  // path or folder in it. The responder stays installed after this returns; whatever fill captures
  // by reference must live until the last request.
  void Answer(std::function<void(win::ModalRequest&)> fill, int result) {
    headless().setResponder([fill, result](win::ModalRequest& r) -> std::optional<int> {
      fill(r);
      return result;
    });
  }

  // Declared first, so the loop is built before the windows and, members being destroyed in
  // reverse, goes after them.
  win::Loop loop{std::make_unique<win::ManualClock>()};
  MainWnd main;
  TestView view;
  win::Edit edit;
};

TEST_F(QetWndTest, EnterAndEscBecomeCommandsAndFunctionKeysReachTheMainWindow) {
  loop.pressKey(win::VK_RETURN);
  loop.pressKey(win::VK_ESCAPE);
  loop.pressKey(win::VK_F5);
  loop.pressKey(win::VK_F12);
  loop.pressKey(win::VK_F10);  // a system key: the menu handling sees it
  loop.pumpMessages();
  EXPECT_EQ(view.oks, 1);
  EXPECT_EQ(view.cancels, 1);
  // The exact list also proves that Enter and Esc were taken by the view before the main window
  // could see them.
  EXPECT_EQ(main.keysSeen, (std::vector<int>{win::VK_F5, win::VK_F12, win::VK_F10}));
  EXPECT_EQ(edit.text(), "");  // neither Enter nor Esc reached the edit
}

TEST_F(QetWndTest, PaintFillsTheBackgroundAndDrawsTheCaption) {
  struct Case {
    bool scheme;
    int pointSize;
    win::Color fill;
    bool caption;
  };
  const win::Color item0 = StationConfig().colours[0];
  // The three cases: scheme on fills with colour item 0, scheme off fills with white, and a point
  // size of 0 leaves the caption out while the background is still filled.
  for (const Case& c : {Case{true, 140, item0, true}, Case{false, 140, 0xFFFFFF, true}, Case{true, 0, item0, false}}) {
    SetColourScheme(c.scheme);
    view.m_nPointSize = c.pointSize;
    // Invalidating merely marks the view; the painting happens while the messages are pumped.
    view.invalidate();
    loop.pumpMessages();
    const win::RecordingContext* rc = headless().lastPaint(view);
    ASSERT_NE(rc, nullptr);
    ASSERT_FALSE(rc->ops().empty());
    // The fill has to be the first operation, or it would cover the caption.
    EXPECT_EQ(rc->ops()[0].kind, win::DrawOp::FillRect);
    EXPECT_EQ(rc->ops()[0].brush.color, c.fill);
    EXPECT_EQ(rc->ops()[0].rect, view.clientRect());
    const bool drawn = rc->texts() == std::vector<std::string>{"Vehicles"};
    EXPECT_EQ(drawn, c.caption) << c.pointSize;
    if (drawn) {
      // The caption is the last thing drawn. Both cases that reach this point use size 140, hence
      // the fixed font below.
      const win::DrawOp& t = rc->ops().back();
      EXPECT_EQ(t.font, win::Font::point(140, "Arial Bold"));
      EXPECT_EQ(t.flags, 0x21u);
      EXPECT_EQ(t.color, StationConfig().colours[11]);
      EXPECT_EQ(t.bkMode, win::TRANSPARENT);
    }
  }
  // A new colour of item 0 (properties dialog) shows at the next paint.
  SetColourScheme(true);
  StationConfig().colours[0] = 0x010203;
  view.invalidate();
  loop.pumpMessages();
  EXPECT_EQ(headless().lastPaint(view)->ops()[0].brush.color, 0x010203u);
  // The configuration is shared by the whole process, so the old colour goes back for the tests
  // that follow.
  StationConfig().colours[0] = item0;
}

TEST_F(QetWndTest, ConfirmedPropertiesRepaintTheViewsWithTheNewColours) {
  SetColourScheme(true);
  // A copy, not a reference: the dialog changes the shared configuration and the end of the test
  // restores it from here.
  const CStationConfig savedConfig = StationConfig();
  const std::uint8_t savedWorkstation = StationGlobals().byWorkstation;
  // Finishes the first paint, so that needsPaint() below speaks of the dialog's effect and not of
  // the window's creation.
  loop.pumpMessages();
  ASSERT_NE(headless().lastPaint(view), nullptr);
  // The starting colour must differ from the one the dialog sets, or the comparison after it would
  // prove nothing.
  ASSERT_NE(headless().lastPaint(view)->ops()[0].brush.color, 0x00336699u);

  // Without the library nothing is confirmed, applied or painted.
  SetSystemLibraryFolder("/nonexistent");
  EXPECT_FALSE(RunPropertiesDialog(&main));
  EXPECT_NE(StationConfig().colours[0], 0x00336699u);
  EXPECT_FALSE(view.needsPaint());

  // Confirmed: by the time the call returns the view has painted with the
  // new colour, nobody pumping for it, and the repaint is over.
  SetSystemLibraryFolder(HALVIK_CONFIRMING_CONFIG_DIR);
  EXPECT_TRUE(RunPropertiesDialog(&main));
  EXPECT_EQ(StationConfig().colours[0], 0x00336699u);
  // No pumpMessages() stands between the dialog and this line, so the recorded paint must have
  // happened inside the call.
  const win::RecordingContext* rc = headless().lastPaint(view);
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(rc->ops()[0].brush.color, 0x00336699u);
  EXPECT_FALSE(view.needsPaint());
  EXPECT_FALSE(edit.needsPaint());  // the windows inside the views too
  EXPECT_FALSE(PropertiesRepaintPending());

  SetSystemLibraryFolder({});
  StationConfig() = savedConfig;
  StationGlobals().byWorkstation = savedWorkstation;
}

TEST_F(QetWndTest, FileChooserKeepsNamesInsideTheBaseFolderRelative) {
  struct Case {
    // The base folder, the text in the field and the path the user picks; then the path the
    // chooser should open with and the text the field should receive.
    std::string base, stored, picked;
    std::string initial, result;
  };
  // In the first row A.ASC under /data opens as /data/A.ASC, and the pick loses "/data/" to become
  // TICKETS/A.ASC. The last row shows that the base must end at a separator: /datafiles2 starts
  // with /datafiles but does not lie in it.
  const Case cases[] = {
      {"/data", "A.ASC", "/data/TICKETS/A.ASC", "/data/A.ASC", "TICKETS/A.ASC"},
      {"/data/", "A.ASC", "/other/A.ASC", "/data/A.ASC", "/other/A.ASC"},
      {"/DATA", "A.ASC", "/data/A.ASC", "/DATA/A.ASC", "/data/A.ASC"},    // letter case differs: kept whole
      {"/data", "/abs/B.ASC", "/abs/B.ASC", "/abs/B.ASC", "/abs/B.ASC"},  // a full path offered unchanged
      {"\\data", "C:\\X\\B.ASC", "/data/B.ASC", "C:/X/B.ASC", "B.ASC"},   // backslashes read as '/'
      {"/datafiles", "", "/datafiles2/C.ASC", "/datafiles/", "/datafiles2/C.ASC"},
  };
  view.form()->lookups[3] = 'M';
  for (const Case& c : cases) {
    view.form()->strs["LOC"] = c.base;
    view.form()->edits[3] = c.stored;
    std::string initial;
    // The path in the request goes both ways: it arrives holding the suggestion, which is saved
    // first, and leaves holding the pick.
    Answer([&](win::ModalRequest& r) { initial = r.path, r.path = c.picked; }, win::IDOK);
    // The parameter carries the field number on top of kSelButtonBase, and 1 means the message was
    // handled.
    EXPECT_EQ(view.send(WM_NEWSELWND, kSelButtonBase + 3), 1);
    EXPECT_EQ(initial, c.initial) << c.picked;
    EXPECT_EQ(view.form()->chosen[3], c.result) << c.picked;
  }
}

TEST_F(QetWndTest, FileChooserKindsAndCancel) {
  view.form()->lookups = {{1, 'L'}, {2, 'N'}, {3, 'M'}};
  headless().setResponder([](win::ModalRequest&) -> std::optional<int> { return win::IDCANCEL; });
  // A cancelled chooser still counts as handled, but must leave the field's text alone.
  for (int field : {1, 2, 3}) EXPECT_EQ(view.send(WM_NEWSELWND, kSelButtonBase + field), 1);
  EXPECT_TRUE(view.form()->chosen.empty());
  const auto& asked = headless().asked();
  // The requests are kept in the order of the fields, 1 to 3. Asserting the count first keeps the
  // indexing below in range.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].kind, win::ModalRequest::Kind::OpenFile);
  EXPECT_EQ(asked[0].filter, "Sound WAV files (*.WAV)|*.WAV|All Files (*.*)|*.*||");
  // Kind 'N' names a file to be written, so it gets the save dialog and a prompt before
  // overwriting.
  EXPECT_EQ(asked[1].kind, win::ModalRequest::Kind::SaveFile);
  EXPECT_TRUE(asked[1].flags & win::OFN_OVERWRITEPROMPT);
  EXPECT_EQ(asked[2].filter, "ASCII files (*.ASC;*.CSV)|*.ASC;*.CSV|All Files (*.*)|*.*||");
}

TEST_F(QetWndTest, FolderChooserAndMissingField) {
  view.form()->lookups[4] = 'O';
  // A folder choice comes back in folder, where the file choosers use path.
  Answer([](win::ModalRequest& r) { r.folder = "/srv/tickets"; }, win::IDOK);
  EXPECT_EQ(view.send(WM_NEWSELWND, kSelButtonBase + 4), 1);
  EXPECT_EQ(headless().asked().back().text, "Choose the folder:");
  EXPECT_EQ(view.form()->chosen[4], "/srv/tickets");
  view.form()->chosen.clear();
  // Forgets the first request, so the empty list below speaks of field 9 alone.
  headless().clearAsked();
  EXPECT_EQ(view.send(WM_NEWSELWND, kSelButtonBase + 9), 1);  // no such field
  EXPECT_TRUE(view.form()->chosen.empty());
  EXPECT_TRUE(headless().asked().empty());
}

TEST_F(QetWndTest, TableChooserOpensOverTheViewAndEndsOn226) {
  int madeFor = -1;
  bool chooserDeleted = false;
  // The new view is a child covering the owner's client area. It is returned as a raw pointer and
  // the owning view deletes it when the selection ends.
  SetSelWndFactory([&](CQetWnd& owner, int table, int) -> win::Window* {
    madeFor = table;
    auto* w = new TestView;
    w->deleted = &chooserDeleted;
    w->SetDspList(std::make_unique<FakeForm>());
    w->CreateView(&owner, owner.clientRect());
    return w;
  });
  // A numeric kind such as 2 goes to the factory, while the letters in the tests above led to file
  // and folder dialogs.
  view.form()->lookups[5] = 2;  // a catalog table
  EXPECT_EQ(view.send(WM_NEWSELWND, kSelButtonBase + 5), 1);
  EXPECT_EQ(madeFor, 2);
  ASSERT_NE(view.GetSelWnd(), nullptr);
  EXPECT_FALSE(view.form()->shown);
  // Set back so that a second call of the factory would show as 3.
  madeFor = -1;
  view.form()->lookups[6] = 3;
  view.send(WM_NEWSELWND, kSelButtonBase + 6);  // one chooser at a time
  EXPECT_EQ(madeFor, -1);

  // The unit change reaches the list under the chooser too.
  auto* chooser = static_cast<TestView*>(view.GetSelWnd());
  view.send(win::WM_COMMAND, ID_UNIT_CHANGE);
  EXPECT_EQ(view.form()->weightRefreshes, 1);
  EXPECT_EQ(chooser->form()->weightRefreshes, 1);

  // Posted, so the chooser is deleted while the loop dispatches. After the pump the chooser
  // pointer is dead and just the flag may be read.
  view.post(win::WM_COMMAND, ID_END_SELECT_WND);
  loop.pumpMessages();
  EXPECT_TRUE(chooserDeleted);
  EXPECT_EQ(view.GetSelWnd(), nullptr);
  EXPECT_TRUE(view.form()->shown);
  // The focus returns to field 5, which opened the chooser, not to field 6, whose request was
  // turned down.
  EXPECT_EQ(view.form()->focusedField, 5);

  // A second 226 with nothing open changes nothing.
  view.form()->focusedField = -1;
  view.send(win::WM_COMMAND, ID_END_SELECT_WND);
  EXPECT_EQ(view.form()->focusedField, -1);
}

TEST_F(QetWndTest, ChooserOpenWhenTheViewGoesIsDeletedWithIt) {
  bool chooserDeleted = false;
  {
    TestView other;
    ASSERT_TRUE(other.CreateView(&main, {0, 0, 100, 100}));
    auto* w = new TestView;
    w->deleted = &chooserDeleted;
    ASSERT_TRUE(w->CreateView(&other, other.clientRect()));
    // Hands over a ready chooser as a pointer in the parameter, without the factory. From here the
    // view is responsible for deleting it.
    other.send(WM_SETSELWND, reinterpret_cast<win::WParam>(w));
    EXPECT_EQ(other.GetSelWnd(), w);
  }
  // Lets any messages left by the destruction run before the flag is checked.
  loop.pumpMessages();
  EXPECT_TRUE(chooserDeleted);
}

TEST_F(QetWndTest, MenuViewsPaintTheLogoBesideTheCaption) {
  win::Bitmap logo;
  logo.width = 163, logo.height = 700, logo.bitsPerPixel = 1, logo.name = "tread";
  const win::Brush menu{0x123456};
  // Paints at once, with no invalidate() or pump, and with the brush given here instead of the
  // scheme's background.
  view.PaintCaption(&menu, logo);
  const win::RecordingContext* rc = headless().lastPaint(view);
  ASSERT_NE(rc, nullptr);
  // The pictures are centred 100 from either side, at 100 and 700. Half a width of 60 each way
  // gives 40-160 and 640-760, over the full height of 600.
  std::vector<win::Rect> placed;
  for (const auto& op : rc->ops())
    if (op.kind == win::DrawOp::StretchBitmap) placed.push_back(op.rect);
  EXPECT_EQ(rc->ops()[0].brush, menu);
  EXPECT_EQ(rc->texts(), std::vector<std::string>{"Vehicles"});
  // 800 x 600: margin 100, picture 120 wide, half 60.
  EXPECT_EQ(placed, (std::vector<win::Rect>{{40, 0, 160, 600}, {640, 0, 760, 600}}));
}

TEST_F(QetWndTest, CreateFailureIsReported) {
  class Refusing : public CQetWnd {
   public:
    Refusing() { win::MessageMap<Refusing>(this).on(win::WM_CREATE, &Refusing::OnCreate); }
    // Answering WM_CREATE with -1 makes the window's creation fail.
    win::LResult OnCreate(win::Message&) { return -1; }
  } refusing;
  refusing.m_strCaption = "Reports";
  EXPECT_FALSE(refusing.CreateView(&main, {0, 0, 10, 10}));
  // The fixture's own windows were created without a message, so the one request is the report of
  // this failure.
  ASSERT_EQ(headless().asked().size(), 1u);
  EXPECT_EQ(headless().asked()[0].kind, win::ModalRequest::Kind::MessageBox);
  EXPECT_TRUE(headless().asked()[0].flags & win::MB_ICONEXCLAMATION);
}

TEST_F(QetWndTest, PumpingDispatchesWhatWaits) {
  view.post(win::WM_COMMAND, ID_VIEW_OK);
  view.post(win::WM_COMMAND, ID_VIEW_OK);
  // The free function, not the fixture's loop object: one call must dispatch both waiting
  // commands.
  PumpMessages();
  EXPECT_EQ(view.oks, 2);
  view.post(win::WM_COMMAND, ID_VIEW_CANCEL);
  // Waiting has to dispatch too, or the posted cancel would still be in the queue afterwards.
  WaitPumping(100);
  EXPECT_EQ(view.cancels, 1);
}

TEST_F(QetWndTest, SetDateRangeSetsOnlyWhatIsGiven) {
  // An empty text means not given. With both ends empty not even the inclusive flag reaches the
  // form.
  view.SetDateRange("", "", true);
  EXPECT_TRUE(view.form()->times.empty());
  EXPECT_TRUE(view.form()->bools.empty());

  // A text that is given but cannot be read is still passed on, as an invalid date with value 0,
  // so the form can tell it from a missing one.
  view.SetDateRange("not a date", "", true);
  ASSERT_EQ(view.form()->times.count("FROM"), 1u);
  EXPECT_EQ(view.form()->times["FROM"].GetStatus(), CDateTime::invalid);
  EXPECT_EQ(view.form()->times["FROM"].GetValue(), 0.0);
  // Asks with count(), since operator[] would itself create the entry.
  EXPECT_EQ(view.form()->times.count("TO"), 0u);
  EXPECT_TRUE(view.form()->bools["INCL"]);
}

TEST_F(QetWndTest, FocusGoesToTheFirstFieldUnlessTheFormIsLocked) {
  view.form()->locked = true;
  view.setFocus();
  EXPECT_EQ(view.form()->focusedFirst, 0);
  // The focus must leave the view first, so that the next setFocus() is a real change and not a
  // repeat.
  edit.setFocus();
  view.form()->locked = false;
  view.setFocus();
  EXPECT_EQ(view.form()->focusedFirst, 1);
}

TEST_F(QetWndTest, TitleAndHelpTopicComeFromTheForm) {
  view.RefreshTitle();
  view.RefreshHelpTopic();
  EXPECT_EQ(view.m_nPointSize, 180);
  EXPECT_EQ(view.m_nTextFlags, 0x25u);
  EXPECT_EQ(view.m_nHelpId, 42);
  // The message counts as handled even though there is nothing to show.
  EXPECT_EQ(view.send(win::WM_COMMANDHELP), 1);  // no help object: nothing shown
}

}  // namespace
