// Filling vehicles from the transaction window against the simulated
// indicator's fill controller: the checks before a fill, a fill to its
// completion with the fill tare, the jog step waiting for activation, the
// stopped fill's two answers, the drop pause dialog, and the station's panes
// while two windows fill.
#include "weighing/ui/TimedDlg.h"
#include "weighing/ui/tests/TranWindowFixture.h"

namespace tranwndtest {
namespace {

using platform::dao::Value;

class TranFillTest : public TranWindowTest {
 protected:
  // Fill scales (profile FILLCTL, the simulator's fill mode).
  void FillStation(int scales = 1, const std::vector<std::pair<const char*, Value>>& settings = {}) {
    mem->SetBool("FILL", true);
    realPace = true;
    // The material gives the bin and the pre-acts.
    SetColumn("MAT", "[ID] = 'M1'", "BIN", 1);
    SetColumn("MAT", "[ID] = 'M1'", "PRAC1", 50.0);
    SetColumn("MAT", "[ID] = 'M1'", "PRAC1T", 1);
    Station(settings, scales, "FILLCTL", devsim::Mode::Fill);
  }
  // Keys the vehicle with a fill of `preset` lb in `drops` drops.
  void KeyFill(CTranWindow& w, const char* vehicle, double preset, int drops = 1, const char* order = nullptr) {
    CTblData& fill = *w.Engine().m_pFill;
    fill.SetBoolNew("FILL", true);
    fill.SetWtNew("PRESET", CWtValue(preset, WTU_POUND));
    fill.SetByteNew("NUMDROPS", static_cast<std::uint8_t>(drops));
    if (order) Key(w, "ORDID", order);
    Key(w, "MTLID", "M1");
    Key(w, "VEHID", vehicle);
    ASSERT_TRUE(w.m_bFillTicked);
  }
  // Answers the drop pause dialog by letting its seconds run on the test clock.
  void PauseRunsOut() {
    loop.headless()->setResponder([this](win::ModalRequest& r) -> std::optional<int> {
      if (r.kind != win::ModalRequest::Kind::Dialog) return win::HeadlessBackend::defaultAnswer(r);
      pauses.push_back(r.dialog->itemText(CTimedDlg::kSecondsId));
      loop.advance(300);
      if (r.dialog->alive()) r.dialog->post(win::WM_NULL);  // the modal loop turns again
      return std::nullopt;
    });
  }
  std::vector<std::string> pauses;
};

TEST_F(TranFillTest, ChecksRefuseAFillThatWouldExceedALimit) {
  AddRow("VEH", {{"ID", "SMALL"}, {"VHTARE", 10000.0}, {"VHTARET", 1}, {"MAXWT", 20000.0}, {"MAXWTT", 1}});
  AddRow("ORD", {{"ID", "O2"}, {"OPEN", false}});
  AddRow("ORDMTL", {{"ORDID", "O2"}, {"MTLID", "M1"}, {"ORDWT", 30000.0}, {"ORDWTT", 1}, {"NETACCUM", 20000.0},
                    {"NETACCUMT", 1}});
  struct Case {
    const char* vehicle;
    double preset;
    const char* order;
    int message;
  } cases[] = {
      {"V1", 120000, nullptr, tranmsg::FillCapacity},
      {"SMALL", 25000, nullptr, tranmsg::FillMaxWeight},
      {"V1", 25000, "O2", tranmsg::FillOrderWeight},  // 20000 + (25000 - 12000) over 30000
  };
  FillStation();
  CTranWindow& w = *Open();
  Weigh(12000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    args.shown.clear();
    KeyFill(w, c.vehicle, c.preset, 1, c.order);
    Press300(w);
    EXPECT_TRUE(Shows(c.message)) << ::testing::PrintToString(args.shown);
    EXPECT_FALSE(w.m_bFillRunning);
    EXPECT_EQ(listPtr->At(0)->GetFillCtl()->GetState(), 0);
    EXPECT_TRUE(bar->IsPaneActive(tranwnd::kPaneWeigh));
    w.ClearTran();
  }
  EXPECT_EQ(Count("TRAN1"), 0);
}

TEST_F(TranFillTest, AFillCompletesWithItsTareAfterTheJogStepWaitingForActivation) {
  FillStation();
  CTranWindow& w = *Open();
  bar->SetPaneActive(1, true);
  sims[0]->fillLearned(123, 45);
  Weigh(12000);
  KeyFill(w, "V1", 25000);
  w.send(win::WM_COMMAND, tranwnd::ID_WEIGH);
  ASSERT_TRUE(Run([&] { return w.m_bFillRunning; }));
  const auto asked = loop.headless()->messageBoxTexts();
  EXPECT_NE(std::find(asked.begin(), asked.end(), "Start the fill operation?"), asked.end());
  EXPECT_EQ(CTranWindow::RunningFills(), 1);
  EXPECT_FALSE(bar->IsPaneActive(1));  // the station's panes are off while it fills
  // Another window is active when the pre-acts come: the jog waits.
  w.SetActive(false);
  ASSERT_TRUE(Run([&] { return w.m_bFillDone; }));
  Wait(500);
  EXPECT_TRUE(w.m_bJogPending);
  EXPECT_FALSE(Shows(tranmsg::FillComplete));
  // The learned pre-acts, in lb (no decimals).
  EXPECT_DOUBLE_EQ(w.Engine().m_pFill->GetWtCur("PRAC2").GetAs(WTU_POUND), 123);
  EXPECT_DOUBLE_EQ(w.Engine().m_pFill->GetWtCur("PRAC1").GetAs(WTU_POUND), 45);
  EXPECT_EQ(Count("TRAN1"), 0);
  w.SetActive(true);
  EXPECT_TRUE(Shows(tranmsg::FillComplete));
  ASSERT_TRUE(Run([&] { return Count("TRAN1") == 1; }));
  // 24950 on the scale, stored at the 20 lb division.
  EXPECT_DOUBLE_EQ(Column("TRAN1", "", "GROSSWT").asDouble(), 24960);
  EXPECT_DOUBLE_EQ(Column("TRAN1", "", "TAREWT").asDouble(), 12000);  // the weight before filling
  EXPECT_DOUBLE_EQ(Column("TRAN1", "", "NETWT").asDouble(), 12960);
  EXPECT_EQ(Column("TRAN1", "", "TRTMODE").asInt(), 1);
  EXPECT_EQ(CTranWindow::RunningFills(), 0);
  EXPECT_TRUE(bar->IsPaneActive(1));
  EXPECT_FALSE(w.m_bCompleteAfterFill);
}

TEST_F(TranFillTest, AStoppedFillCompletesOnYesAndIsCancelledOnNo) {
  for (int answer : {msgbox::IdYes, msgbox::IdNo}) {
    SCOPED_TRACE(answer);
    TearDown();
    SetUp();
    FillStation();
    CTranWindow& w = *Open();
    bar->SetPaneActive(1, true);
    Weigh(12000);
    KeyFill(w, "V1", 25000);
    w.send(win::WM_COMMAND, tranwnd::ID_WEIGH);
    ASSERT_TRUE(Run([&] { return w.m_bFillRunning; }));
    // The controller reports the fill stopped.
    args.answer = answer;
    w.send(win::WM_COMMAND, fillcmd::Stopped);
    Run([&] { return !w.WeighPending() && !CProgressDlg::Current(); });
    EXPECT_TRUE(Shows(tranmsg::FillStopped));
    EXPECT_FALSE(w.m_bFillRunning);
    EXPECT_EQ(CTranWindow::RunningFills(), 0);
    EXPECT_TRUE(bar->IsPaneActive(1));
    if (answer == msgbox::IdYes) {
      EXPECT_EQ(Count("TRAN1"), 1);
      continue;
    }
    EXPECT_EQ(Count("TRAN1"), 0);
    EXPECT_EQ(Shown(w, "VEHID"), "");
    ASSERT_FALSE(hook->rows.empty());
    EXPECT_EQ(hook->rows.back().event, tranevent::FillCancelled);
    EXPECT_EQ(hook->rows.back().text.rfind("V1 M1 ", 0), 0u) << hook->rows.back().text;
    EXPECT_NE(hook->rows.back().text.find(" 12000 lb"), std::string::npos) << hook->rows.back().text;
    // A later fill saves and restores the panes again.
    bar->SetPaneActive(1, true);
    KeyFill(w, "V1", 25000);
    w.send(win::WM_COMMAND, tranwnd::ID_WEIGH);
    ASSERT_TRUE(Run([&] { return w.m_bFillRunning; }));
    EXPECT_FALSE(bar->IsPaneActive(1));
  }
}

TEST_F(TranFillTest, EscapeDuringAFillPausesItAndTheAbortQuestionFollows) {
  FillStation();
  CTranWindow& w = *Open();
  Weigh(12000);
  KeyFill(w, "V1", 60000);
  w.send(win::WM_COMMAND, tranwnd::ID_WEIGH);
  ASSERT_TRUE(Run([&] { return listPtr->At(0)->GetFillCtl()->GetState() == 24; }));
  w.Form()->SetFocus("VEHID");
  loop.pressKey(win::VK_ESCAPE);
  // Paused, the controller asks whether to abort; No goes on filling.
  args.answer = msgbox::IdNo;
  ASSERT_TRUE(Run([&] { return Shows(tranmsg::FillAbort); }));
  EXPECT_TRUE(main.posted.empty());
  ASSERT_TRUE(Run([&] { return Count("TRAN1") == 1; }, 40000));
}

TEST_F(TranFillTest, DropPauseCountsDownAndResumes) {
  FillStation();
  CTranWindow& w = *Open();
  PauseRunsOut();
  Weigh(12000);
  KeyFill(w, "V1", 25000, 2);
  w.send(win::WM_COMMAND, tranwnd::ID_WEIGH);
  ASSERT_TRUE(Run([&] { return Count("TRAN1") == 1; }, 40000));
  // FILLPSTM of FILLCTL: 30 seconds, counted down once a second from 30;
  // the tick that shows 0 closes the dialog.
  ASSERT_GE(pauses.size(), 2u);
  EXPECT_EQ(pauses[1], "30");
  EXPECT_EQ(pauses.back(), "1");
  // How far the simulator's fill ran while the pause counted down on the
  // test's clock depends on the machine's pace; the fill stores a weight
  // above the start and not past the preset (the plain fill test checks the
  // exact weight).
  const double gross = Column("TRAN1", "", "GROSSWT").asDouble();
  EXPECT_GT(gross, 12000);
  EXPECT_LE(gross, 25000);
}

TEST_F(TranFillTest, TwoWindowsFillingGiveThePanesBackAfterTheSecondCompletion) {
  FillStation(2, {{"MULTITRN", true}});
  CTranWindow& a = *Open(CTranWindow::Attended, 1);
  CTranWindow& b = *Open(CTranWindow::Attended, 2);
  bar->SetPaneActive(1, true);
  Weigh(12000, false, 1);
  Weigh(14000, false, 2);
  KeyFill(a, "V1", 25000);
  KeyFill(b, "V1", 30000);
  a.send(win::WM_COMMAND, tranwnd::ID_WEIGH);
  b.send(win::WM_COMMAND, tranwnd::ID_WEIGH);
  ASSERT_TRUE(Run([&] { return a.m_bFillRunning && b.m_bFillRunning; }));
  EXPECT_EQ(CTranWindow::RunningFills(), 2);
  ASSERT_TRUE(Run([&] { return Count("TRAN1") == 1; }, 40000));
  EXPECT_EQ(CTranWindow::RunningFills(), 1);
  EXPECT_FALSE(bar->IsPaneActive(1));
  ASSERT_TRUE(Run([&] { return Count("TRAN1") == 2; }, 40000));
  EXPECT_EQ(CTranWindow::RunningFills(), 0);
  EXPECT_TRUE(bar->IsPaneActive(1));
}

TEST(TimedDlgTest, CountsDownOnceASecondAndClosesAtZero) {
  for (int seconds : {0, 5}) {
    win::Loop loop{std::make_unique<win::ManualClock>(1000)};
    std::vector<std::string> shown;
    loop.headless()->setResponder([&](win::ModalRequest& r) -> std::optional<int> {
      shown.push_back(r.dialog->itemText(CTimedDlg::kSecondsId));
      loop.advance(300);
      if (r.dialog->alive()) r.dialog->post(win::WM_NULL);  // the modal loop turns again
      return std::nullopt;
    });
    CTimedDlg dlg(seconds);
    const std::uint64_t start = loop.now();
    EXPECT_EQ(dlg.Run(nullptr), win::IDCANCEL);
    if (seconds == 0) {
      EXPECT_EQ(loop.now() - start, 300u);
      continue;
    }
    // "5" from the first tick, "0" at the last, closed at that tick.
    std::vector<std::string> distinct;
    for (auto& s : shown)
      if (!s.empty() && (distinct.empty() || distinct.back() != s)) distinct.push_back(s);
    EXPECT_EQ(distinct, (std::vector<std::string>{"5", "4", "3", "2", "1"}));
    EXPECT_GE(loop.now() - start, 5000u);
    EXPECT_LT(loop.now() - start, 5300u);
  }
}

TEST(TimedDlgTest, RestartFillNowEndsItAtOnce) {
  win::Loop loop{std::make_unique<win::ManualClock>(1000)};
  loop.headless()->setResponder([&](win::ModalRequest& r) -> std::optional<int> {
    r.dialog->send(win::WM_COMMAND, win::IDOK);
    return std::nullopt;
  });
  CTimedDlg dlg(30);
  EXPECT_EQ(dlg.Run(nullptr), win::IDOK);
}

}  // namespace
}  // namespace tranwndtest
