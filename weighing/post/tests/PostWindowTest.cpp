// The posting view of every kind over a copy of the default database: its
// forms, the runs its buttons start, the saves of the edit kinds, the
// automatic runs and the date range's delete and export.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/forms/DspWnd.h"
#include "common/ui/MsgStatusBar.h"
#include "platform/sys/Folders.h"
#include "weighing/post/tests/PostWindowFixture.h"

namespace posttest {
namespace {

using platform::sys::formatText;

// The rectangle a control covers on its page (a combo box: its edit part).
win::Rect Covered(const win::Window& w) {
  win::Rect r = w.rect();
  if (w.className() == "ComboBox") r.bottom = r.top + FormCharHeight();
  return r;
}

bool Overlap(const win::Rect& a, const win::Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(PostWindowTest, EveryKindBuildsItsFormInsideTheView) {
  struct Case {
    int kind;
    const char* caption;
    int pages;
  } cases[] = {{0, "Transaction Number", 1}, {1, "Settings", 3},      {2, "Accumulators", 4},
               {3, "Accumulators", 4},       {4, "Table Accumulators", 1}, {5, "Post Transactions", 1},
               {10, "Delete Transactions", 1}, {15, "Export Transactions", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    CPostTranWindow& v = Open(c.kind);
    for (const Shown& s : host.shown) ADD_FAILURE() << "shown: " << s.id << " " << s.text;
    host.shown.clear();
    EXPECT_EQ(mem->GetLong("DSP"), c.kind);
    EXPECT_EQ(v.id(), kPostWindowId);
    EXPECT_EQ(v.m_strCaption, c.caption);
    ASSERT_EQ(Form().GetPageCount(), c.pages);
    win::Window* tabs = v.child(kPostTabId);
    EXPECT_EQ(tabs != nullptr, c.pages > 1);
    if (tabs) {
      EXPECT_EQ(v.GetTabs().itemCount(), c.pages);
      EXPECT_EQ(tabs->rect().right, 1024);
      EXPECT_EQ(tabs->rect().top, 0);
      EXPECT_EQ(tabs->rect().height(), static_cast<int>(1.3 * Form().GetLineHeight()));
    }
    const win::Rect room{0, 0, 1024, 768 - Form().GetTopOffset()};
    for (int p = 0; p < c.pages; ++p) {
      const auto& controls = Form().GetPageWnd(p)->children();
      for (std::size_t i = 0; i < controls.size(); ++i) {
        const win::Rect a = Covered(*controls[i]);
        EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= room.right && a.bottom <= room.bottom)
            << "page " << p << ": \"" << controls[i]->text() << "\" outside the view";
        for (std::size_t j = i + 1; j < controls.size(); ++j)
          EXPECT_FALSE(Overlap(a, Covered(*controls[j])))
              << "page " << p << ": \"" << controls[i]->text() << "\" and \"" << controls[j]->text() << "\" overlap";
      }
    }
  }
  // The range delete starts at the end of 2002; the export at today's file.
  Open(10);
  EXPECT_EQ(Form().GetTime("TO"), CDateTime(2002, 12, 31, 0, 0, 0));
  Open(15);
  const CDateTime today = CDateTime::GetCurrentTime();
  EXPECT_EQ(Form().GetStr("FILE"),
            platform::sys::documentsFolder() +
                formatText("/T%04d%02d%02d.ASC", today.GetYear(), today.GetMonth(), today.GetDay()));
  // A kind without a form closes on OK.
  Open(7);
  EXPECT_EQ(view->GetForm(), nullptr);
  Press(ID_VIEW_OK);
  EXPECT_EQ(owner.closes, 1);
}

// Counts before and after, the questions, a duplicate and a renumbering.
TEST_F(PostWindowTest, PostingAsksFirstThenShowsTheCountsAndTheDuplicates) {
  AddTran("TRAN1", 1, Day(4, 1));
  AddTran("TRAN1", 2, Day(4, 2));
  AddTran("TRAN1", 3, Day(4, 3));
  AddTran("TRAN2", 2, Day(4, 2));        // the same transaction
  AddTran("TRAN2", 3, Day(4, 1), "S9");  // another one with that number
  Open(5);
  for (auto [name, count] : {std::pair{"B0", 3}, {"B1", 2}, {"B2", 0}, {"B3", 0}, {"B4", 5}})
    EXPECT_EQ(view->GetRecord()->GetLong(name), count) << name;

  host.answers[4020] = msgbox::IdNo;
  Press(ID_POST_TRAN1);
  ASSERT_NE(host.Find(4020), nullptr);
  EXPECT_EQ(host.Find(4020)->text, "Post Transaction 1 (Daily) to Transaction 2 (Weekly)?");
  EXPECT_EQ(Count("TRAN1"), 3);
  EXPECT_TRUE(log.Events(212).empty());

  host.answers.clear();
  Press(ID_POST_TRAN1);
  EXPECT_EQ(Count("TRAN1"), 0);
  EXPECT_EQ(Count("TRAN2"), 4);
  EXPECT_EQ(Count("TRAN2", "[TRANNUM] = 3.1"), 1);
  for (auto [name, count] : {std::pair{"A0", 0}, {"A1", 4}, {"A4", 4}}) {
    EXPECT_EQ(view->GetRecord()->GetLong(name), count) << name;
    EXPECT_TRUE(Visible(name)) << name;
  }
  EXPECT_TRUE(Visible("@AFTER"));
  ASSERT_NE(host.Find(4010), nullptr);
  EXPECT_EQ(host.Find(4010)->text, "1 transactions were already in the next table and were removed.");
  ASSERT_NE(host.Find(4012), nullptr);
  ASSERT_EQ(log.Events(212).size(), 1u);
  EXPECT_EQ(log.Events(212)[0].second, "0 \"3 2 0 0 5 \" \"0 4 0 0 4  Dup. 1 Dup. Chg. 1 3>3.1\"");
  for (int id : {230, 231, 232, 233, 221}) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_EQ(ButtonText(230), "Post Daily");
  EXPECT_FALSE(PostBusyFlag());

  // Clearing asks twice; No to the second clears nothing.
  AddTran("TRAN4", 9, Day(4, 1));
  host.answers[4024] = msgbox::IdNo;
  Press(ID_POST_CLEAR_TRAN4);
  EXPECT_NE(host.Find(4022), nullptr);
  EXPECT_NE(host.Find(4024), nullptr);
  EXPECT_EQ(Count("TRAN4"), 1);
}

TEST_F(PostWindowTest, NoToTheIndexQuestionPostsNothingAndLeavesEveryButtonEnabled) {
  AddTran("TRAN1", 1, Day(4, 1));
  db.deleteIndex("TRAN3", "TIMEOUT");
  Open(5);
  const std::string question = "Create date index for improved speed?";
  host.textAnswers[question] = msgbox::IdNo;
  Press(ID_POST_TRAN1);
  ASSERT_FALSE(host.shown.empty());
  EXPECT_EQ(host.shown.back().text, question);
  EXPECT_EQ(host.shown.back().caption, "TRAN3");
  EXPECT_EQ(Count("TRAN1"), 1);
  EXPECT_TRUE(log.Events(212).empty());
  for (int id : {230, 231, 232, 233, 221}) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_FALSE(PostBusyFlag());

  host.textAnswers.clear();
  Press(ID_POST_TRAN1);
  EXPECT_TRUE(HasTimeoutIndex(db, "TRAN3"));
  EXPECT_EQ(Count("TRAN2"), 1);
}

// A second press while the run pumps its messages stops it after the batch
// it is in; meanwhile the pressed button reads "Stop" and the others are off.
TEST_F(PostWindowTest, ASecondPressStopsTheRun) {
  db.workspace().beginTrans();
  for (int i = 1; i <= 120; ++i) AddTran("TRAN1", i, Day(4, 1) + i / 10000.0);
  db.workspace().commitTrans();
  Open(5);
  std::string textMeanwhile;
  bool othersOff = false;
  owner.onProbe = [&] {
    textMeanwhile = ButtonText(230);
    othersOff = Enabled(230) && !Enabled(231) && !Enabled(221);
  };
  owner.post(Owner::kProbe);
  view->post(win::WM_COMMAND, ID_POST_TRAN1);  // the second press, dispatched at the first pump
  Press(ID_POST_TRAN1);
  EXPECT_EQ(textMeanwhile, "Stop");
  EXPECT_TRUE(othersOff);
  EXPECT_EQ(Count("TRAN2"), 50);
  EXPECT_EQ(Count("TRAN1"), 70);
  ASSERT_EQ(log.Events(212).size(), 1u);
  EXPECT_TRUE(log.Events(212)[0].second.ends_with("\" \"Stopped before completion\" "));
  EXPECT_EQ(ButtonText(230), "Post Daily");
  EXPECT_TRUE(Enabled(231));
  EXPECT_FALSE(StationStopFlag());
}

// Totals over the data tables, then the clearing with each choice of masks.
TEST_F(PostWindowTest, TableTotalsAndTheirClearingFollowTheMaterialMasks) {
  SetColumn("F25", "[ID] = 'ORDWT'", "FLG", dao::Value(0x80));  // a second-class accumulator
  struct Case {
    bool om, omc;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(formatText("OM %d OMC %d", c.om, c.omc));
    SetColumn("VEH", "", "LDACCUM", dao::Value(2.0));
    SetColumn("VEH", "", "CHGACCUM", dao::Value(10.25));
    {
      auto rs = db.openRecordset("ORDMTL", dao::RecordsetType::Table);
      for (; !rs->isEOF(); rs->moveFirst()) rs->deleteRow();
      rs->addNew();
      rs->setValue("ORDID", "O1");
      rs->setValue("MTLID", "M1");
      rs->setValue("LDACCUM", 3.0);
      rs->setValue("ORDWT", 100.0);
      rs->update();
    }
    const std::int64_t vehicles = Count("VEH");
    Open(4);
    EXPECT_EQ(view->GetRecord()->GetLong("CNT0"), vehicles);
    EXPECT_DOUBLE_EQ(view->GetRecord()->GetDbl("LD0"), 2.0 * vehicles);
    EXPECT_EQ(Form().FindField("CHG0")->GetCtl()->text(), formatText("%.2f", 10.25 * vehicles));
    EXPECT_EQ(Form().FindField("CNT4"), nullptr);  // table 4 is not in use
    view->SetMode(c.om, c.omc);
    Press(ID_POST_CLEAR_TABLES);
    EXPECT_EQ(Count("VEH", "[LDACCUM] <> 0 Or [CHGACCUM] <> 0"), 0);
    EXPECT_DOUBLE_EQ(view->GetRecord()->GetDbl("LD0"), 0);
    EXPECT_EQ(Form().FindField("LD0")->GetCtl()->text(), "0");
    EXPECT_DOUBLE_EQ(Column("ORDMTL", "", "LDACCUM").asDouble(), c.om ? 0 : 3);
    EXPECT_DOUBLE_EQ(Column("ORDMTL", "", "ORDWT").asDouble(), c.omc ? 0 : 100);
  }
}

// OK saves what changed and logs it as each kind does; Esc saves nothing.
TEST_F(PostWindowTest, OkSavesTheEditKindsWithTheirEvents) {
  struct Case {
    int kind;
    const char* field;
    const char* typed;
    const char* table;
    double stored;
    int event;
    const char* textStart;
  } cases[] = {{0, "TRANNUM", "42", "ACCUM", 42, 209, "1 42"},
               {2, "LDACC1A", "7", "ACCUM", 7, 0, ""},
               {3, "LDACC1B", "8", "ACCUM", 8, 217, "50 1"},
               {1, "REMIND", "45", "CFG", 45, 217, "45 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    log.rows.clear();
    owner.closes = 0;
    Open(c.kind);
    CDspField* field = Form().FindField(c.field);
    ASSERT_NE(field, nullptr);
    field->GetCtl()->setText("99");
    Press(ID_VIEW_CANCEL);
    EXPECT_EQ(owner.closes, 1);
    EXPECT_NE(Column(c.table, "", c.field).asDouble(), 99);
    field->GetCtl()->setText(c.typed);
    Press(ID_VIEW_OK);
    EXPECT_EQ(owner.closes, 2);
    EXPECT_DOUBLE_EQ(Column(c.table, "", c.field).asDouble(), c.stored);
    if (c.event == 0) {
      EXPECT_TRUE(log.rows.empty());
      continue;
    }
    ASSERT_EQ(log.rows.size(), 1u);
    EXPECT_EQ(log.rows[0].first, c.event);
    EXPECT_TRUE(log.rows[0].second.starts_with(c.textStart)) << log.rows[0].second;
  }
}

// A save that fails keeps the view open with what was typed.
TEST_F(PostWindowTest, AFailedSaveKeepsTheView) {
  Open(0);
  Form().FindField("TRANNUM")->GetCtl()->setText("42");
  {
    auto rs = db.openRecordset("ACCUM", dao::RecordsetType::Table);
    rs->deleteRow();
  }
  Press(ID_VIEW_OK);
  EXPECT_EQ(owner.closes, 0);
  EXPECT_TRUE(log.Events(209).empty());
  EXPECT_EQ(Form().FindField("TRANNUM")->GetCtl()->text(), "42");
}

// A language or layout change builds the form again on the same page,
// keeping what was typed; the units pane is on while the view is, for an
// operator with the right.
TEST_F(PostWindowTest, RebuildKeepsThePageAndTheTypedValues) {
  CMsgStatusBar bar(&main, 0);
  ASSERT_TRUE(bar.Create(&main));
  SetStationStatusBar(&bar);
  CTblData profile(&db, "OPPROF");
  profile.AddField("WTU", FLD_BOOL, 0, 1, "");
  profile.SetBool("WTU", true);
  StationGlobals().pProfile = &profile;
  Open(3);
  EXPECT_TRUE(bar.IsPaneActive(6));
  view->GetTabs().choose(2);
  Form().FindField("LDACC3C")->GetCtl()->setText("12");
  const CDspList* before = view->GetForm();
  Press(ID_REFRESH_LAYOUT);
  EXPECT_NE(view->GetForm(), before);
  EXPECT_EQ(Form().GetCurPage(), 2);
  EXPECT_EQ(view->GetTabs().curSel(), 2);
  EXPECT_EQ(view->GetTabs().itemCount(), 4);
  EXPECT_EQ(Form().FindField("LDACC3C")->GetCtl()->text(), "12");
  view.reset();
  EXPECT_FALSE(bar.IsPaneActive(6));
  Open(3, 0, true);  // automatic: no pane
  EXPECT_FALSE(bar.IsPaneActive(6));
  view.reset();
  SetStationStatusBar(nullptr);
}

TEST_F(PostWindowTest, ZeroingAPageOrEveryPage) {
  SetColumn("ACCUM", "", "LDACC1A", dao::Value(5.0));
  SetColumn("ACCUM", "", "LDACC2A", dao::Value(6.0));
  SetColumn("ACCUM", "", "WTACC2B", dao::Value(70.0));
  Open(3);
  view->GetTabs().choose(1);
  EXPECT_EQ(Form().GetCurPage(), 1);
  Press(ID_POST_ZERO_PAGE);
  Press(ID_VIEW_OK);
  EXPECT_DOUBLE_EQ(Column("ACCUM", "", "LDACC1A").asDouble(), 5);
  EXPECT_DOUBLE_EQ(Column("ACCUM", "", "LDACC2A").asDouble(), 0);
  EXPECT_DOUBLE_EQ(Column("ACCUM", "", "WTACC2B").asDouble(), 0);
  Open(3);
  Press(ID_POST_ZERO_ALL);
  Press(ID_VIEW_OK);
  EXPECT_DOUBLE_EQ(Column("ACCUM", "", "LDACC1A").asDouble(), 0);
  EXPECT_DOUBLE_EQ(Column("ACCUM", "", "TRANNUM").asDouble(), 1);  // not an accumulator page
}

// The automatic run starts once, at the first size, asks unless told not to,
// and tells the owner when it is done.
TEST_F(PostWindowTest, AutomaticRunsStartOnceAndTellTheOwner) {
  SetColumn("ACCUM", "", "LDACC1A", dao::Value(5.0));
  SetColumn("ACCUM", "", "LDACC2A", dao::Value(6.0));
  // Kind 3, page 1, asked and refused: nothing changes.
  host.answers[4004] = msgbox::IdNo;
  Open(3, 1);
  ASSERT_NE(host.Find(4004), nullptr);
  EXPECT_EQ(host.Find(4004)->text, "Accumulators?");
  EXPECT_EQ(view->GetTabs().curSel(), 1);
  EXPECT_DOUBLE_EQ(Column("ACCUM", "", "LDACC2A").asDouble(), 6);
  EXPECT_EQ(host.Find(4002), nullptr);
  EXPECT_EQ(owner.dones, 1);
  // Asked and confirmed: that page is cleared and saved, then "Finished".
  host.answers.clear();
  Open(3, 1);
  EXPECT_DOUBLE_EQ(Column("ACCUM", "", "LDACC2A").asDouble(), 0);
  EXPECT_DOUBLE_EQ(Column("ACCUM", "", "LDACC1A").asDouble(), 5);
  ASSERT_NE(host.Find(4002), nullptr);
  EXPECT_EQ(host.Find(4002)->text, "Accumulators Finished");
  ASSERT_EQ(log.Events(217).size(), 1u);
  EXPECT_TRUE(log.Events(217)[0].second.starts_with("50 1"));
  EXPECT_EQ(owner.dones, 2);

  // Kind 5 without prompts posts table 0 at once, once however often it is sized.
  AddTran("TRAN1", 1, Day(4, 1));
  host.shown.clear();
  Open(5, 0, true);
  EXPECT_EQ(Count("TRAN2"), 1);
  EXPECT_TRUE(host.shown.empty());
  EXPECT_EQ(owner.dones, 3);
  AddTran("TRAN1", 2, Day(4, 2));
  view->move({0, 0, 800, 600});
  view->move({0, 0, 1024, 768});
  loop.pumpMessages();
  EXPECT_EQ(Count("TRAN1"), 1);
  EXPECT_EQ(log.Events(212).size(), 1u);
  EXPECT_EQ(owner.dones, 3);

  // Kind 4 takes its masks from SetMode before the run.
  SetColumn("VEH", "", "LDACCUM", dao::Value(2.0));
  view.reset(MakePostTranWindow(&main, main.clientRect(), 4, &owner, 0, true));
  view->SetMode(true, false);
  loop.pumpMessages();
  EXPECT_EQ(Count("VEH", "[LDACCUM] <> 0"), 0);
  EXPECT_EQ(owner.dones, 4);
}

TEST_F(PostWindowTest, RangeDeleteAcrossTheFourTables) {
  for (const char* t : {"TRAN1", "TRAN2", "TRAN3", "TRAN4"}) {
    AddTran(t, 1, Day(4, 1));
    AddTran(t, 2, Day(4, 2));
  }
  Open(10);
  // Neither date: the second question must be answered Yes.
  Form().SetTimeValue("TO", CDateTime());
  host.answers[4036] = msgbox::IdNo;
  Press(ID_POST_DELETE_RANGE);
  EXPECT_NE(host.Find(4032), nullptr);
  EXPECT_NE(host.Find(4036), nullptr);
  EXPECT_EQ(Count("TRAN1") + Count("TRAN4"), 4);

  Form().SetTimeValue("FROM", CDateTime(Day(4, 2)));
  Form().SetTimeValue("TO", CDateTime(Day(4, 2)));
  Form().SetBoolValue("INCL", true);
  Press(ID_POST_DELETE_RANGE);
  for (const char* t : {"TRAN1", "TRAN2", "TRAN3", "TRAN4"}) EXPECT_EQ(Count(t), 1) << t;
  ASSERT_NE(host.Find(4034), nullptr);
  EXPECT_EQ(host.Find(4034)->text, "4 transactions were deleted.");
  ASSERT_EQ(log.Events(212).size(), 1u);
  EXPECT_EQ(log.Events(212)[0].second, "04/02/2024 - 04/02/2024 ");
  loop.advance(100);
  EXPECT_EQ(CProgressDlg::Current(), nullptr);
  EXPECT_FALSE(PostBusyFlag());
}

TEST_F(PostWindowTest, RangeExportWritesOnlyWhereItMay) {
  setenv("HALVIK_DOCUMENTS_DIR", dir.c_str(), 1);
  AddTran("TRAN1", 1, Day(4, 1));
  AddTran("TRAN1", 2, Day(4, 2));
  AddTran("TRAN3", 3, Day(4, 2));
  Open(15);
  Form().SetStr("FILE", "OUT.ASC");
  Form().SetTimeValue("FROM", CDateTime(Day(4, 2)));
  Form().SetTimeValue("TO", CDateTime(Day(4, 2)));
  Form().SetBoolValue("INCL", true);
  Press(ID_POST_EXPORT_RANGE);
  const std::string file = dir + "/OUT.ASC";
  const std::string written = ReadFile(file);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 3);  // the header and two rows
  ASSERT_NE(host.Find(3008), nullptr);
  EXPECT_EQ(host.Find(3008)->text, "2 records in 1 table were exported");

  // An existing file is kept unless the question is answered Yes.
  AddTran("TRAN2", 4, Day(4, 2));
  host.answers[10860] = msgbox::IdNo;
  Press(ID_POST_EXPORT_RANGE);
  EXPECT_NE(host.Find(10860), nullptr);
  EXPECT_EQ(ReadFile(file), written);
  host.answers.clear();
  Press(ID_POST_EXPORT_RANGE);
  EXPECT_NE(ReadFile(file), written);

  // The database is no export file.
  host.shown.clear();
  Form().SetStr("FILE", db.path());
  Press(ID_POST_EXPORT_RANGE);
  ASSERT_EQ(host.Ids(), std::vector<int>{10862});
  EXPECT_GT(Count("TRAN1"), 0);
  unsetenv("HALVIK_DOCUMENTS_DIR");
}

TEST(ExportTargetPathTest, NamesAreNormalisedAndProtectedPlacesRefused) {
  const std::string documents = platform::sys::documentsFolder();
  const std::string program = platform::sys::programFolder();
  const std::string db = documents + "/QETDATA.MDB";
  struct Case {
    std::string file, expected;
  } cases[] = {{"T1.ASC", documents + "/T1.ASC"},
               {"  sub\\..\\T2.ASC ", documents + "/T2.ASC"},
               {documents + "/X/../T3.ASC", documents + "/T3.ASC"},
               {db, ""},
               {db + "-wal", ""},
               {program + "/T4.ASC", ""},
               {program, ""},
               {"", ""},
               {"folder/", ""}};
  for (const Case& c : cases) EXPECT_EQ(ExportTargetPath(c.file, db), c.expected) << c.file;
}

}  // namespace
}  // namespace posttest
