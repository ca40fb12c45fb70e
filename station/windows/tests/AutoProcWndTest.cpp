// The automatic process window: the processes a profile may see, and runs
// of its steps with stand-in step windows for the other modules' views.
#include <stdlib.h>

#include "common/forms/DspList.h"
#include "common/records/MemRecord.h"
#include "station/windows/AutoProcWnd.h"
#include "station/windows/tests/WindowFixture.h"

namespace {

using wndtest::WindowTest;
namespace win = platform::win;

// A step window of another module: it keeps its date range and reports
// its end to its owner as soon as it is made.
class StandInStep : public CQetWnd {
 public:
  // A step window belongs to whoever asked for it and may be gone when a test checks, so each
  // range is also copied to the fixture's list.
  void SetDateRange(const std::string& from, const std::string& to, bool include) override {
    range = from + "|" + to + "|" + (include ? "1" : "0");
    if (ranges) ranges->push_back(range);
  }
  std::string range;
  std::vector<std::string>* ranges = nullptr;
};

class AutoProcTest : public WindowTest {
 protected:
  AutoProcTest() {
    mem = CreateMemRecord(&db);
    StationGlobals().pMem = mem.get();
    for (StationView v : {StationView::PostTran, StationView::GenMaint, StationView::Reports})
      SetStationViewMaker(v, [this, v](CQetWnd& owner, const win::Rect& r, const CStationViewRequest& req) {
        asked.push_back(req);
        kinds.push_back(v);
        auto w = std::make_unique<StandInStep>();
        w->ranges = &ranges;
        w->CreateView(&owner, r);
        // Posted rather than sent, so the maker returns the window to its owner before the owner
        // hears that the step has ended. GenMaint steps end with InProcClosed, the others with
        // WorkDone.
        owner.post(win::WM_COMMAND, v == StationView::GenMaint ? stationcmd::InProcClosed : stationcmd::WorkDone);
        return w;
      });
  }
  ~AutoProcTest() override {
    // The view goes first, while the memory record and the makers still exist. The makers capture
    // this fixture and pMem points to its record, so both are cleared before the members are
    // destroyed.
    view.reset();
    for (StationView v : {StationView::PostTran, StationView::GenMaint, StationView::Reports})
      SetStationViewMaker(v, {});
    StationGlobals().pMem = nullptr;
  }
  // Rewrites the stored row of process n, which must already exist; n = 1 gives the filter [ID] =
  // '1'. The tests call it before Open.
  void Process(int n, std::initializer_list<std::pair<const char*, bool>> flags, const std::string& exp = {},
               const std::string& rpt = {}) {
    CTblData p(&db, "PROC");
    p.Init(62);
    const std::string filter = "[ID] = '" + std::to_string(n) + "'";
    ASSERT_TRUE(p.Load(filter));
    for (const auto& [name, on] : flags) p.SetBoolNew(name, on);
    p.SetStrNew("EXP", exp);
    p.SetStrNew("RPT", rpt);
    std::string change;
    ASSERT_TRUE(p.Update(filter, nullptr, change, true));
  }
  // Loads the row afresh, so it returns the stamp stored in the database rather than a copy held
  // by the view.
  CDateTime LastRun(int n) {
    CTblData p(&db, "PROC");
    p.Init(62);
    p.Load("[ID] = '" + std::to_string(n) + "'");
    return p.GetTime("LASTRUN");
  }
  void Open() {
    view = OpenAutoProcWnd(objects, main->clientRect(), main.get());
    ASSERT_NE(view, nullptr);
    Settle();
  }
  void RunToEnd() {
    view->OnRun();
    // Each Settle gives posted step ends a chance to arrive; the bound of 40 turns a run that does
    // not end into a failed check instead of a hang.
    for (int i = 0; i < 40 && view->Running(); ++i) Settle();
    EXPECT_FALSE(view->Running());
  }
  std::unique_ptr<CTblData> mem;
  CStationObjects objects;
  std::unique_ptr<CAutoProcWnd> view;
  std::vector<CStationViewRequest> asked;
  std::vector<StationView> kinds;
  std::vector<std::string> ranges;
};

TEST_F(AutoProcTest, OnlyTheProcessesOfTheRightsAreListed) {
  Grant({"TR2E"});
  Open();
  ASSERT_EQ(view->Processes().count(), 1);
  EXPECT_EQ(view->Processes().itemText(0), SysSettings().tranCaptions[2]);
  // The list position is 0 but the process number is 2, so the two must not be mixed up.
  EXPECT_EQ(view->CurrentProcess(), 2);
  EXPECT_EQ(mem->GetLongCur("DSP"), 2);
  EXPECT_TRUE(view->RunButton().visible());
  EXPECT_FALSE(view->UpdateButton().visible());
  EXPECT_EQ(view->m_strCaption, "Automatic Processes");
  // Esc and Close go back to the system menu.
  view->post(win::WM_COMMAND, ID_VIEW_CANCEL);
  EXPECT_EQ(Commands(), (std::vector<int>{stationcmd::SystemMenu}));
}

TEST_F(AutoProcTest, ASystemLogAloneIsPrintedAndTheRunStamped) {
  wndtest::TempDir spool;
  setenv("HALVIK_PRINTERS", ("*Reports|PDF|file:" + spool.path).c_str(), 1);
  Grant({"TR0E", "TR0S"});
  Process(0, {{"SYSLOG", true}, {"NOPRMPT", true}});
  AddLog(207, "AB", CDateTime::GetCurrentTime());
  Open();
  // Starts the range a day back so that the log record added above falls inside it.
  ViewDspList(*view)->SetTimeValue("_FROM", CDateTime::GetCurrentTime() - CDateTimeSpan(1.0));
  RunToEnd();
  unsetenv("HALVIK_PRINTERS");
  // No step view was asked for: the log reaches the spool folder without one.
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(view->StepIndex(), kAutoSteps);
  const auto pdfs = wndtest::FilesIn(spool.path, ".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_NE(wndtest::Shell("pdftotext '" + pdfs[0] + "' -").find("Operator [AB] Logged in"), std::string::npos);
  EXPECT_TRUE(LastRun(0).IsValid());
  EXPECT_GT(LastRun(0).GetYear(), 2000);
  EXPECT_TRUE(host.shown.empty());
}

TEST_F(AutoProcTest, AFailedExportStopsBeforeAnyClearing) {
  Grant({"TR0E", "DB"});
  CTblData p(&db, "PROCEXP");
  p.Init(64);
  p.SetStr("ID", "BAD");
  p.SetStr("PROC", "0 {999,/nonexistent/place/x}  998,0");
  std::string change;
  ASSERT_TRUE(p.AddNew(nullptr, change, true));
  // Both clearing options are on, so the empty request list below shows that the failed export
  // ended the run before either could start.
  Process(0, {{"CLRDATA", true}, {"POSTCLR", true}, {"NOPRMPT", true}}, "BAD");
  const CDateTime before = LastRun(0);
  Open();
  RunToEnd();
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(host.Count(11043), 1);
  // A run that stops early leaves the earlier stamp as it was.
  EXPECT_EQ(LastRun(0), before);
}

TEST_F(AutoProcTest, EveryStepRunsInOrderWithItsOptionsAndDates) {
  Grant({"TR1E", "TR1S"});
  SysSettings().bTypeAcc = true;
  SysSettings().bSimple = false;
  Process(1,
          {{"CLRACC", true}, {"CLRDATA", true}, {"CLROMC", true}, {"POSTCLR", true}, {"INPROC", true},
           {"NOPRMPT", true}, {"EXCLDAY", true}},
          "", "DAILY");
  Open();
  EXPECT_EQ(view->CurrentProcess(), 1);
  ViewDspList(*view)->SetTimeValue("_FROM", CDateTime(2024, 3, 1, 0, 0, 0));
  Settle();
  ASSERT_TRUE(backend->saveScreenshot(*main, "stationwnd_autoproc.png"));
  RunToEnd();
  // The report comes first, then three PostTran views told apart by modes 3, 4 and 5, then
  // GenMaint.
  ASSERT_EQ(asked.size(), 5u);
  EXPECT_EQ(kinds, (std::vector<StationView>{StationView::Reports, StationView::PostTran, StationView::PostTran,
                                             StationView::PostTran, StationView::GenMaint}));
  EXPECT_EQ(asked[0].process, "DAILY");
  EXPECT_EQ(asked[0].table, 1);
  EXPECT_TRUE(asked[0].quiet);
  EXPECT_EQ(asked[1].mode, 3);
  EXPECT_EQ(asked[2].mode, 4);
  EXPECT_FALSE(asked[2].option1);
  EXPECT_TRUE(asked[2].option2);
  EXPECT_EQ(asked[3].mode, 5);
  EXPECT_EQ(asked[4].kind, 40);
  EXPECT_EQ(asked[4].mode, 2);
  // Today is left for the next run: the to date is today, not inclusive.
  const std::string today = CDateTime::GetCurrentTime().Format("%m/%d/%Y");
  // Only two date ranges are handed out across the five views, and both are the same.
  EXPECT_EQ(ranges, (std::vector<std::string>{"03/01/2024|" + today + "|0", "03/01/2024|" + today + "|0"}));
  EXPECT_GT(LastRun(1).GetYear(), 2000);
}

}  // namespace
