// The windows of a form: the keys and commands a page window hands on to
// the view, the frame's scrolling, and a form rebuilt from inside one of its
// own commands.
#include <gtest/gtest.h>

#include "common/forms/DspList.h"
#include "common/forms/DspWnd.h"
#include "common/records/tests/TblFixture.h"
#include "common/forms/DspWeight.h"
#include "common/ui/LockedEdit.h"
#include "platform/win/DeviceContext.h"
#include "platform/win/Loop.h"

namespace {

namespace win = platform::win;

// Builds a five-row form inside a view that records each command id it receives, then presses
// keys, clicks buttons and scrolls. Input goes to a control, the page window passes on what
// concerns the view, and the tests compare the view's list as a whole, so a missing or doubled
// command fails. Messages have to be pumped before the list is read. Two tests go further and
// replace the form, one of them from inside the view's own command handler.
class View : public CQetWnd {
 public:
  View() { win::MessageMap<View>(this).on(win::WM_COMMAND, &View::OnCommand); }
  std::vector<int> commands;
  std::function<void(int)> onCommand;

 private:
  // The id is recorded before the callback runs, so a callback that calls Build also wipes the id
  // that started it.
  win::LResult OnCommand(win::Message& m) {
    const int id = static_cast<int>(win::loWord(m.wParam));
    commands.push_back(id);
    if (onCommand) onCommand(id);
    return 0;
  }
};

// The control length is narrowed to a byte, so l2 has to stay within 0 to 255.
DspRow Row(int cnt, std::string fld, int x2 = 10, int l2 = 8) {
  DspRow r;
  r.cnt = cnt;
  r.fld = std::move(fld);
  r.x1 = 1;
  r.x2 = x2;
  r.l1 = 8;
  r.l2 = static_cast<std::uint8_t>(l2);
  r.y = 1;
  return r;
}

class DspWndTest : public tbltest::TblTest {
 protected:
  void SetUp() override {
    TblTest::SetUp();
    for (const char* n : {"A", "B", "C"}) rec.AddField(n, FLD_STRING, 0, 20, n);
    ASSERT_TRUE(view.CreateView(nullptr, {0, 0, 600, 400}));
    Build();
  }
  // The form is built on rec and its windows sit in the view, so it goes first, while both still
  // exist.
  void TearDown() override {
    form.reset();
    TblTest::TearDown();
  }
  // Rows count from 1 but FieldAt counts from 0, so the "*215" button is FieldAt(3) and "*300" is
  // FieldAt(4). Commands caused by the building itself are pumped and cleared, which leaves a test
  // only its own.
  void Build() {
    form = std::make_unique<CDspList>(&rec);
    form->SetupRows({Row(1, "A"), Row(2, "B"), Row(3, "C"), Row(4, "*215"), Row(5, "*300")}, metrics, nullptr);
    form->CreateEditPrompts(&view);
    form->Size(600, 400);
    form->ShowValues();
    loop.pumpMessages();
    view.commands.clear();
  }
  win::Window* Ctl(int n) { return form->FieldAt(n)->GetCtl(); }

  // Declared first and so destroyed last, after the view and the form whose windows use it.
  win::Loop loop{std::make_unique<win::ManualClock>()};
  win::TextMetrics metrics{15, 12, 3, 0, 0, 8, 16};
  CTblData rec{nullptr, "REC"};
  View view;
  std::unique_ptr<CDspList> form;
};

TEST_F(DspWndTest, EnterMovesOnAndTheViewGets221Once) {
  Ctl(0)->setFocus();
  loop.pressKey(win::VK_RETURN);
  loop.pumpMessages();
  EXPECT_TRUE(Ctl(1)->hasFocus());
  EXPECT_EQ(view.commands, std::vector<int>{ID_VIEW_OK});
}

TEST_F(DspWndTest, EscGivesTheView222Once) {
  Ctl(1)->setFocus();
  loop.pressKey(win::VK_ESCAPE);
  loop.pumpMessages();
  EXPECT_EQ(view.commands, std::vector<int>{ID_VIEW_CANCEL});
  EXPECT_TRUE(Ctl(1)->hasFocus());
}

TEST_F(DspWndTest, ButtonsOfTheViewsRangeReachTheView) {
  form->FieldAt(3)->GetCtl()->send(win::BM_CLICK);
  // Both buttons are clicked, but 300 lies outside the view's range and must not show up in its
  // list.
  form->FieldAt(4)->GetCtl()->send(win::BM_CLICK);
  loop.pumpMessages();
  EXPECT_EQ(view.commands, std::vector<int>{215});
}

TEST_F(DspWndTest, TheFrameScrollsByStepsAndStopsAtTheEnd) {
  CDspFrm& frame = *form->GetFrame();
  frame.SetSteps(8, 18);
  frame.move({0, 0, 300, 200});
  frame.SetContentSize(500, 400);
  frame.Scroll(win::SB_VERT, win::SB_PAGEDOWN);
  // 90 is five vertical steps of 18, and the page window moves up by the same amount. Three such
  // moves would reach 270, past the last position of 217, so the frame stops there.
  EXPECT_EQ(frame.GetVertPos(), 90);
  EXPECT_EQ(form->GetPageWnd(0)->rect().top, -90);
  frame.Scroll(win::SB_VERT, win::SB_PAGEDOWN);
  frame.Scroll(win::SB_VERT, win::SB_PAGEDOWN);
  // The page is the frame's height less its horizontal bar (17).
  EXPECT_EQ(frame.GetVertPos(), 400 - 183);
  EXPECT_EQ(frame.scrollInfo(win::SB_VERT).pos, 217);
  frame.Scroll(win::SB_HORZ, win::SB_LINEUP);
  EXPECT_EQ(frame.GetHorzPos(), 0);
  frame.Scroll(win::SB_HORZ, win::SB_THUMBPOSITION, 150);
  EXPECT_EQ(frame.GetHorzPos(), 150);
  frame.Scroll(win::SB_HORZ, win::SB_ENDSCROLL);
  EXPECT_EQ(frame.GetHorzPos(), 150);
}

TEST_F(DspWndTest, AFormRebuiltInsideItsOwnCommandOutlivesTheHandler) {
  int rebuilt = 0;
  view.onCommand = [&](int id) {
    // The counter goes up on each 215, but only the first one rebuilds. The first id is cleared by
    // Build and the second stays, which gives two calls and a single 215 in the list.
    if (id == 215 && rebuilt++ == 0) Build();
  };
  form->FieldAt(3)->GetCtl()->send(win::BM_CLICK);
  loop.pumpMessages();
  // Gives anything the old form left queued or timed a chance to run before the new form is used.
  loop.advance(20);
  loop.pumpMessages();
  ASSERT_EQ(form->FieldCount(), 5);
  form->FieldAt(3)->GetCtl()->send(win::BM_CLICK);  // the new form works
  loop.pumpMessages();
  EXPECT_EQ(rebuilt, 2);
  EXPECT_EQ(view.commands, std::vector<int>{215});
}

TEST_F(DspWndTest, PagesColourPromptsAndCheckBoxesAndLeaveEditsTheirOwn) {
  rec.AddField("WT", FLD_WEIGHT, 0, 10, "WT");
  rec.AddField("ON", FLD_BOOL, 0, 1, "ON");
  DspRow title = Row(3, "A");
  title.flg = dspflag::Title;
  DspRow wt = Row(1, "WT");
  wt.flg = dspflag::ReadOnly;
  form = std::make_unique<CDspList>(&rec);
  form->SetupRows({wt, Row(2, "ON"), title}, metrics, nullptr);
  form->CreateEditPrompts(&view);
  const win::Brush back{0x102030};
  form->SetBkBrush(&back);
  CDspWnd& page = *form->GetPageWnd(0);
  // Asks as a static control asks its parent: the device context goes in wParam, the control's
  // handle in lParam, and the result is the brush to paint with.
  const auto brushFor = [&](win::Window* control, win::RecordingContext& dc) {
    return reinterpret_cast<const win::Brush*>(
        page.send(win::WM_CTLCOLORSTATIC, reinterpret_cast<win::WParam>(&dc), control->handle().toParam()));
  };
  win::RecordingContext dc;
  auto* weight = static_cast<CDspWeight*>(form->FieldAt(0));
  EXPECT_EQ(brushFor(weight->GetPrompt(), dc), &back);  // a prompt: the form's brush
  EXPECT_EQ(brushFor(form->FieldAt(1)->GetCtl(), dc), &back);  // a Bool's check box too
  // The locked unit box colours itself grey, as it does outside forms.
  EXPECT_EQ(brushFor(weight->GetUnitBox(), dc)->color, kButtonFaceColour);
  win::RecordingContext titleDc;
  brushFor(form->FieldAt(2)->GetPrompt(), titleDc);
  // setTextColor returns the colour set before, so passing 0 reads what the page chose for the
  // title.
  EXPECT_EQ(titleDc.setTextColor(0), ColourItem(11));  // the title prompt (id 62000)
  SetColourScheme(false);
  EXPECT_EQ(brushFor(weight->GetPrompt(), dc), &WhiteBrush());
  // The colour scheme is global, so it is switched back for the tests that follow.
  SetColourScheme(true);
}

}  // namespace
