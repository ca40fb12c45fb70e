// Display forms: building pages and fields from rows, conditions over the
// settings, the operator's profile and the memory record, the form rules,
// and the values and notifications the form handles for its view.
#include <gtest/gtest.h>

#include <map>

#include "common/forms/DspList.h"
#include "common/forms/DspWnd.h"
#include "common/records/FldNumbers.h"
#include "common/records/FldString.h"
#include "common/records/tests/TblFixture.h"
#include "common/text/LangStrings.h"
#include "platform/win/Loop.h"

namespace {

namespace win = platform::win;

// A view that records what its form tells it.
class View : public CQetWnd {
 public:
  // The handlers are bound in the constructor, so the view records from its first message on.
  View() {
    win::MessageMap<View>(this)
        .on(WM_FIELDCHANGED, &View::OnChanged)
        .on(WM_FIELDLEFT, &View::OnLeft)
        .on(win::WM_COMMAND, &View::OnCommand);
  }
  // The two notifications name a field differently: the first field of the form arrives as 0 in
  // changed and as its control id 600 in left.
  std::vector<int> changed, left, commands;

 private:
  win::LResult OnChanged(win::Message& m) {
    changed.push_back(static_cast<int>(m.wParam));
    return 0;
  }
  win::LResult OnLeft(win::Message& m) {
    left.push_back(static_cast<int>(m.wParam));
    return 0;
  }
  win::LResult OnCommand(win::Message& m) {
    commands.push_back(static_cast<int>(win::loWord(m.wParam)));
    // A command is recorded and then passed on, so the base view still handles it; the two field
    // messages end here.
    return chain(m);
  }
};

// The row number holds the page in its thousands and the order within the page in the rest: 2001
// is row 1 of page 2. A string id of -1 means no text.
DspRow Row(int cnt, std::string fld, int x1 = 1, int x2 = 10, double y = 1, std::string cond = {}, int str = -1,
           int l2 = 8, int flg = 0) {
  DspRow r;
  r.cnt = cnt;
  r.fld = std::move(fld);
  r.x1 = x1;
  r.x2 = x2;
  r.l1 = 8;
  r.l2 = static_cast<std::uint8_t>(l2);
  r.y = y;
  r.cond = std::move(cond);
  r.str = str;
  r.flg = static_cast<std::uint8_t>(flg);
  return r;
}

// The records here have no database behind them. SetUp adds the fields by hand, and the rows of a
// test refer to them by name.
class DspListTest : public tbltest::TblTest {
 protected:
  void SetUp() override {
    TblTest::SetUp();
    for (const char* n : {"A", "B", "C", "X", "Y", "CODE"}) rec.AddField(n, FLD_STRING, 0, 20, n);
    for (const char* n : {"CASH", "FLAG"}) rec.AddField(n, FLD_BOOL, 0, 1, n);
    for (const char* n : {"TYPE", "QTY"}) rec.AddField(n, FLD_BYTE, 0, 3, n);
    rec.AddField("AMT", FLD_DOUBLE, 0, 10, "AMT");
    rec.AddField("WHEN", FLD_TIME, 0, 20, "WHEN");
    cfg.AddField("ACCTVEH", FLD_BYTE, 0, 3, "ACCTVEH");
    mem.AddField("PASS", FLD_BYTE, 0, 3, "PASS");
    // Conditions reach this record through the globals under the prefix MEM, as in MEM.PASS=2.
    StationGlobals().pMem = &mem;
    lang.Load(&db);
    InstallLangStrings(&lang);
    ASSERT_TRUE(view.CreateView(nullptr, {0, 0, 1024, 768}));
  }
  void TearDown() override {
    // The form goes first, while the view, the records and the language strings it was built with
    // are still there.
    form.reset();
    InstallLangStrings(nullptr);
    TblTest::TearDown();
  }
  // Builds the rows into a form in the view, with line height 19 and cell width 8.
  CDspList& Build(const std::vector<DspRow>& rows, bool windows = true) {
    // The assignment destroys the previous form before the new one sets up rows or makes windows
    // in the same view. A reference returned by an earlier Build is no longer valid after this.
    form = std::make_unique<CDspList>(&rec);
    form->SetupRows(rows, metrics, &cfg);
    if (windows) {
      form->CreateEditPrompts(&view);
      // In a view of 1000 x 1000 a per mille value equals its number of pixels.
      form->Size(1000, 1000);
    }
    return *form;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < form->FieldCount(); ++i) names.push_back(form->FieldAt(i)->GetName());
    return names;
  }
  int PageOf(const std::string& name) const {
    int pos = -1;
    form->FindField(name, &pos);
    // Fields are numbered across the whole form, page after page, so first is the sum of the
    // counts of the earlier pages. The count of page p must be added before p moves on.
    for (int p = 0, first = 0; p <= form->GetLastPage(); first += form->GetPageFields(p), ++p)
      if (pos >= first && pos < first + form->GetPageFields(p)) return p;
    return -1;
  }
  std::vector<std::string> Boxes() { return loop.headless()->messageBoxTexts(); }

  CLangStrings lang;
  win::Loop loop{std::make_unique<win::ManualClock>()};
  // The 16 and the 3 add up to the line height of 19 that the position checks rely on.
  win::TextMetrics metrics{16, 13, 3, 0, 0, 8, 16};
  CTblData rec{nullptr, "REC"};
  CTblData cfg{nullptr, "CFG"};
  CTblData mem{nullptr, "MEM"};
  View view;
  // Declared last and so destroyed first, before the view and the records it uses.
  std::unique_ptr<CDspList> form;
};

TEST_F(DspListTest, RowsMakePagesFieldsAndPoints) {
  struct Case {
    const char* what;
    std::vector<DspRow> rows;
    std::vector<std::string> names;
    std::map<std::string, int> pages;  // field -> page
    int lastPage;
  };
  // Pages are closed up after rows drop out. In the first case the false condition on row 1001
  // takes field A with it, and B from page 2 lands on page 0.
  const std::vector<Case> cases = {
      {"a page whose tab row is false is dropped",
       {Row(1001, "%", 0, 0, 0, "1=2"), Row(1002, "A"), Row(2001, "B")}, {"B"}, {{"B", 0}}, 0},
      {"a page without field rows merges with the next",
       {Row(10, "A"), Row(1001, "%"), Row(1002, "B"), Row(2001, "%", 0, 0, 0, {}, 7), Row(3001, "C")},
       {"A", "B", "C"}, {{"A", 0}, {"B", 1}, {"C", 2}}, 2},
      {"a false row is skipped, the page kept",
       {Row(1, "A"), Row(2, "B", 1, 10, 1, "0=1"), Row(3, "C")}, {"A", "C"}, {{"C", 0}}, 0},
      {"labels and buttons are fields too", {Row(1, ""), Row(2, "@"), Row(3, "*215")}, {"", "@", "*215"}, {}, 0},
      {"conditions read the settings, the memory record and an empty profile",
       {Row(1, "A", 1, 10, 1, "ACCTVEH=1"), Row(2, "B", 1, 10, 1, "MEM.PASS=2"),
        Row(3, "C", 1, 10, 1, "OPPROF.T0E=0")},
       {"A", "B", "C"}, {}, 0},
  };
  // The values are set before any Build, because conditions on rows decide while the form is set
  // up which fields exist.
  cfg.FindField("ACCTVEH")->ParseStored("1");
  mem.FindField("PASS")->ParseStored("2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.rows);
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(form->GetLastPage(), c.lastPage);
    for (auto& [name, page] : c.pages) EXPECT_EQ(PageOf(name), page) << name;
  }
  // The last case left a form with a single page; asking for the text of page 2 gives 0.
  EXPECT_EQ(form->GetPageTextId(2), 0);
  Build(cases[1].rows);
  // Row 2001 brought text 7 but no field, and page 3 has no tab row of its own, so C appears on
  // page 2 under text 7.
  EXPECT_EQ(form->GetPageTextId(2), 7);  // the empty page's tab text goes with the merged page
  EXPECT_TRUE(host.shown.empty());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DspListTest, LinesExtentsAnchorsAndReadOnly) {
  // The ^ row moves the start down, and the y of a field row moves the rows after it: A sits at 47
  // and B one line lower, at 66. The negative x2 of the button packs two per mille values, 900
  // across and 50 down.
  Build({Row(1, "^", 0, 0, 2.5), Row(2, "A", 2, 12, 1), Row(3, "B", 3, 20, 0, {}, -1, 10),
         Row(4, "*300", 0, -900050, 0, {}, -1, 10)});
  EXPECT_EQ(form->GetLineHeight(), 19);
  EXPECT_EQ(form->FieldAt(0)->GetCtl()->rect().top, 47);  // 2.5 x 19, truncated
  EXPECT_EQ(form->FieldAt(1)->GetCtl()->rect().top, 66);
  // Column 20 times the cell width of 8.
  EXPECT_EQ(form->FieldAt(1)->GetCtl()->rect().left, 160);
  EXPECT_EQ(form->GetPageWidth(0), 8 + 30 * 8);    // cell + widest (20 + 10 cells)
  EXPECT_EQ(form->GetPageHeight(0), 19 + 66);      // line + lowest line
  // Anchored: 900 per mille across, 50 down, 10 percent wide of the 1000 x 1000 view.
  EXPECT_EQ(form->FieldAt(2)->GetCtl()->rect(), (win::Rect{900, 50, 1000, 150}));

  // A | row switches read-only on (1) or off (0) for the rows that follow it, so A is locked and B
  // is not.
  Build({Row(1, "|", 1, 0, 0), Row(2, "A"), Row(3, "|", 0, 0, 0), Row(4, "B")});
  EXPECT_TRUE(form->FieldAt(0)->GetFlags() & dspflag::ReadOnly);
  EXPECT_FALSE(form->FieldAt(1)->GetFlags() & dspflag::ReadOnly);
}

TEST_F(DspListTest, TitleHelpAndTabs) {
  // The $ row describes the form: help topic 55, title size 160, an offset of 2 lines (2 x 19 =
  // 38) and title text 9. A % row opens a page, with its own help topic in x1 and its tab text
  // last.
  Build({Row(0, "$", 55, 160, 2, {}, 9), Row(1, "A"), Row(1001, "%", 0, 0, 0, {}, -1), Row(1002, "B"),
         Row(2001, "%", 12, 0, 0, {}, 99), Row(2002, "C")});
  EXPECT_EQ(form->GetTitleId(), 9);
  EXPECT_EQ(form->GetTitleSize(), 160);
  EXPECT_EQ(form->GetTopOffset(), 38);
  EXPECT_EQ(form->GetHelpTopic(), 55);  // page 0 has no topic of its own
  form->SelectPage(2);
  // Page 2 has its own topic, 12, which takes the place of the form's 55.
  EXPECT_EQ(form->GetHelpTopic(), 12);
  EXPECT_TRUE(form->GetPageWnd(2)->shown());
  EXPECT_FALSE(form->GetPageWnd(0)->shown());
  win::TabControl tab;
  ASSERT_TRUE(tab.create(&view, 77, {0, 0, 400, 30}, win::WS_CHILD | win::WS_VISIBLE));
  EXPECT_GT(form->InsertTabs(tab, view), 0);
  ASSERT_EQ(tab.itemCount(), 3);
  EXPECT_EQ(tab.itemText(1), "2");  // tab text -1: the page's number
}

TEST_F(DspListTest, RowsPastTheLimitsAreLeftOut) {
  std::vector<DspRow> rows;
  // The expression comes out as i, so each further thousand of rows starts another page. The field
  // limit counts over the whole form, not per page.
  for (int i = 0; i < kMaxFormFields + 3; ++i) rows.push_back(Row(i % 1000 + (i / 1000) * 1000, "A", 1, 10, 0));
  Build(rows, false);
  EXPECT_EQ(form->FieldCount(), kMaxFormFields);
  // One message for each of the three rows beyond the limit.
  EXPECT_EQ(host.shown.size(), 3u);
  host.shown.clear();
  rows.clear();
  // Pages 0 to 257 with one field each: the form keeps 0 to 255, which makes 256 fields, and
  // leaves out the last two.
  for (int p = 0; p < 258; ++p) rows.push_back(Row(p * 1000 + 1, "B", 1, 10, 0));
  Build(rows, false);
  EXPECT_EQ(form->GetLastPage(), 255);
  EXPECT_EQ(form->FieldCount(), 256);
  EXPECT_FALSE(host.shown.empty());
}

TEST_F(DspListTest, UnknownFieldsAndTypesAreReported) {
  // The record does have this field, but its type cannot be shown as a field of a record, so it is
  // reported just like the unknown name.
  rec.AddField("BTN", FLD_CMDBTN, 0, 0, "BTN");
  Build({Row(1, "NOPE"), Row(2, "A"), Row(3, "BTN")}, false);
  EXPECT_EQ(Names(), std::vector<std::string>{"A"});
  const auto boxes = Boxes();
  // Stops the test before the indexing below if a box is missing. The boxes come in the order of
  // the rows.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("NOPE"), std::string::npos);
  EXPECT_NE(boxes[1].find("BTN"), std::string::npos);
}

TEST_F(DspListTest, RulesEnableAndShowTheirTargets) {
  struct Case {
    const char* rule;
    std::map<std::string, std::string> values;  // field -> stored text
    bool enabled, shown;                       // of X after the rule
  };
  // After the condition, a colon names targets to enable or disable and # names targets to show or
  // hide; the property the rule does not name stays on. Ordering compares with the sides swapped:
  // QTY<5 asks whether 5 < QTY, so 7 enables X and 3 does not.
  const std::vector<Case> cases = {
      {"CASH=1:X", {{"CASH", "1"}}, true, true},
      {"CASH=1:X", {{"CASH", "0"}}, false, true},
      {"TYPE=2#X", {{"TYPE", "2"}}, true, true},
      {"TYPE=2#X", {{"TYPE", "3"}}, true, false},
      {"QTY<5:X", {{"QTY", "3"}}, false, true},  // ordering reversed: 5 < 3 is false
      {"QTY<5:X", {{"QTY", "7"}}, true, true},
      {"QTY>=5:X", {{"QTY", "3"}}, true, true},
      {"CODE=\"A\"#X", {{"CODE", "A"}}, true, true},
      {"CODE=\"A\"#X", {{"CODE", "a"}}, true, false},  // byte-wise
      {"CODE<\"B\"#X", {{"CODE", "C"}}, true, true},   // "B" sorts before "C"
      {"FLAG=\"T\"#X", {{"FLAG", "1"}}, true, true},
      {"FLAG=\"F\"#X", {{"FLAG", "1"}}, true, false},
      {"CASH=1&&TYPE=2:X:Y", {{"CASH", "1"}, {"TYPE", "2"}}, true, true},
      {"CASH=1&&TYPE=2:X:Y", {{"CASH", "1"}, {"TYPE", "1"}}, false, true},
      {"CODE||CASH#X", {{"CODE", "x"}, {"CASH", "0"}}, true, true},  // a non-empty text is true
      {"TYPE+QTY=5#X", {{"TYPE", "2"}, {"QTY", "3"}}, true, true},
      {"TYPE/0=0#X", {{"TYPE", "2"}}, true, true},  // zero divisor: 0 and a report
      {"CODE#X", {{"CODE", "1"}}, true, true},      // a final text counts as its number
      {"CODE#X", {{"CODE", "no"}}, true, false},
      {"X~2=\"B\"#X", {}, true, true},              // the second field named X
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // All cases share one record, so values from the case before must be cleared.
    for (CFldItem* i : {rec.FindField("CASH"), rec.FindField("TYPE"), rec.FindField("QTY"), rec.FindField("CODE"),
                        rec.FindField("FLAG"), rec.FindField("X")})
      i->Reset(1);
    for (auto& [name, text] : c.values) rec.FindField(name)->ParseStored(text);
    // X is field 5, Y field 6 and the second X field 7; the rule row makes no field.
    Build({Row(1, "CASH"), Row(2, "TYPE"), Row(3, "QTY"), Row(4, "CODE"), Row(5, "FLAG"), Row(6, "X"), Row(7, "Y"),
           Row(8, "X"), Row(9, "?" + std::string(c.rule))});
    static_cast<CFldString*>(form->FieldAt(7)->GetItem())->SetStored("");  // the two X share one item
    form->ShowValues();
    // Only the control of the second X gets the text, not the shared item. The rule can be true
    // only if it reads the controls.
    if (std::string(c.rule).starts_with("X~2")) form->FieldAt(7)->SetCtlText("B");
    // Must follow ShowValues, since the rules work on what the controls show.
    form->RecalcAll();
    EXPECT_EQ(form->FieldAt(5)->GetCtl()->enabled(), c.enabled);
    EXPECT_EQ(form->FieldAt(5)->GetCtl()->shown(), c.shown);
    if (std::string(c.rule).find(":Y") != std::string::npos)
      EXPECT_EQ(form->FieldAt(6)->GetCtl()->enabled(), c.enabled);
  }
}

TEST_F(DspListTest, RuleReportsShowOncePerBuild) {
  Build({Row(1, "AMT"), Row(2, "WHEN"), Row(3, "X"), Row(4, "?AMT=1&&WHEN=1#X"), Row(5, "?CODE")});
  EXPECT_EQ(form->Rules().size(), 1u);  // a rule without targets is said and never kept
  // Three runs of the same rule still leave one report for each type it cannot use.
  for (int i = 0; i < 3; ++i) form->RecalcAll();
  // Delivers whatever was posted before the messages are collected.
  loop.pumpMessages();
  std::vector<std::string> texts;
  for (auto& b : host.shown) texts.push_back(b.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Form rule without a target: CODE", "Dbl Type", "Time Type"}));
}

TEST_F(DspListTest, ChangesRecalculateAndTellTheView) {
  Build({Row(1, "CASH"), Row(2, "X"), Row(3, "?CASH=1:X")});
  rec.FindField("CASH")->ParseStored("0");
  form->ShowValues();
  form->RecalcAll();
  // Building and showing values may post notifications too. They are delivered and thrown away
  // here, so that the list below holds only what the click causes.
  loop.pumpMessages();
  view.changed.clear();
  auto* check = form->FieldAt(0)->GetCtl();
  EXPECT_FALSE(form->FieldAt(1)->GetCtl()->enabled());
  check->send(win::BM_CLICK);
  // The view is told by a posted message, so nothing is recorded until the loop runs.
  loop.pumpMessages();
  EXPECT_TRUE(form->FieldAt(1)->GetCtl()->enabled());
  EXPECT_EQ(view.changed, std::vector<int>{0});
}

TEST_F(DspListTest, ValuesByNameTakeTheFirstFieldOfTheType) {
  Build({Row(1, "A"), Row(2, "A"), Row(3, "AMT"), Row(4, "TYPE")});
  // Two fields are named A; the value goes into the control of the first, and a non-null result
  // says that a field took it.
  EXPECT_NE(form->SetStr("A", "first"), nullptr);
  EXPECT_EQ(form->FieldAt(0)->GetCtl()->text(), "first");
  EXPECT_EQ(form->GetDbl("A"), 0.0);           // a String field
  EXPECT_EQ(form->SetDbl("TYPE", 2), nullptr);  // a Byte field
  form->FieldAt(2)->SetCtlText("12.5");
  // The number comes from the text in the control; nothing was read into the item before.
  EXPECT_EQ(form->GetDbl("AMT"), 12.5);
  EXPECT_EQ(form->GetStr("NONE"), "");
  EXPECT_TRUE(form->AnyChanged());
}

TEST_F(DspListTest, LockedFormPostsNoFieldLeft) {
  Build({Row(1, "A"), Row(2, "B")});
  form->FieldAt(0)->SetFocus();
  form->FieldAt(1)->SetFocus();
  loop.pumpMessages();
  // Moving from the first field to the second reports the one that was left, by its control id.
  EXPECT_EQ(view.left, std::vector<int>{600});
  EXPECT_EQ(form->GetCurField(), form->FieldAt(0));
  form->SetLocked(true);
  form->FieldAt(0)->SetFocus();
  loop.pumpMessages();
  // The focus moved away from the second field, but a locked form posts nothing, so the list still
  // holds only the first entry.
  EXPECT_EQ(view.left, std::vector<int>{600});
}

}  // namespace
