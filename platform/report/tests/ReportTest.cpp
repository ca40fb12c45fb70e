// The report engine over a small database: formulas, the selection split
// between the database and the rows, groups and summaries, page headers,
// and the pages as a PDF read back with poppler's pdftotext.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/dao/Database.h"
#include "platform/report/Report.h"

namespace {

using namespace platform;
using report::Report;
using report::Value;

// Collects the command's standard output until it ends. An empty string comes back when no pipe
// opens, and the exit status is not looked at, so a tool that is not installed shows up as a
// missing text in the caller's check.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Each test gets its own folder and database, so a file one test writes cannot reach another. The
// expected texts in the tests are worked out from the six rows stored here.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the template has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/rpttest-XXXXXX";
    dir = mkdtemp(tmpl);
    dao::Database db;
    // The file name is the one a Report starts with, so definitions that name no database find it
    // in their folder. The password must match the one make() sets.
    db.create(dir + "/QETDATA.MDB", "pw");
    dao::TableDef t{"TRANRPT", 0,
                    {{"TRANNUM", dao::FieldType::Double}, {"VEHID", dao::FieldType::Text, 20},
                     {"NETWT", dao::FieldType::Double}, {"VOID", dao::FieldType::Boolean},
                     {"TIMEOUT", dao::FieldType::Date}},
                    {}};
    db.createTable(t);
    db.createTable({"VEH", 0, {{"ID", dao::FieldType::Text, 20}, {"DESC", dao::FieldType::Text, 30}}, {}});
    auto rs = db.openRecordset("TRANRPT");
    struct R { double num; const char* veh; double net; bool isVoid; int day, hour; };
    // Vehicles are interleaved so that grouping has work to do, O'B carries a quote into the
    // filters, and the seven-digit numbers show whether digits are lost. Only the last row is
    // void: the other five weigh 500 together, all six 1499.
    const R rows[] = {{1, "A", 100, false, 5, 8},        {2, "B", 250, false, 5, 9},
                      {3, "A", 50, false, 6, 10},        {4, "O'B", 70, false, 6, 11},
                      {1234567, "B", 30, false, 7, 12},  {1234568, "A", 999, true, 7, 13}};
    for (const R& r : rows) {
      rs->addNew();
      rs->setValue("TRANNUM", r.num);
      rs->setValue("VEHID", r.veh);
      rs->setValue("NETWT", r.net);
      rs->setValue("VOID", r.isVoid);
      rs->setValue("TIMEOUT", dao::oleDate(2026, 1, r.day, r.hour, 15));
      rs->update();
    }
    auto veh = db.openRecordset("VEH");
    // O'B gets no VEH row, so row 4 is the one whose lookup finds nothing.
    for (auto [id, desc] : {std::pair{"A", "Alpha"}, {"B", "Bravo"}}) {
      veh->addNew();
      veh->setValue("ID", id);
      veh->setValue("DESC", desc);
      veh->update();
    }
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Puts two table lines before the body, so a fault in the body is reported two lines further
  // down. VEH is a lookup table, its row found by matching ID to VEHID. The result can be null
  // after the failed check, so callers assert on it first.
  std::unique_ptr<Report> make(const std::string& body) {
    std::string error;
    auto r = Report::fromText("table TRANRPT\ntable VEH key=ID = {TRANRPT.VEHID}\n" + body, dir, error);
    EXPECT_TRUE(r) << error;
    if (r) r->setPassword("pw");
    return r;
  }

  std::string dir;
};

// Detail lines: one field a row, texts of the page model.
std::vector<std::string> detailTexts(Report& r, const std::string& selection) {
  r.setSelectionFormula(selection);
  std::string error;
  // EXPECT, because the ASSERT macros return without a value and cannot be used in a function that
  // returns one.
  EXPECT_TRUE(r.run(error)) << error << " for " << selection;
  return r.pages().texts();
}

TEST_F(ReportTest, FormulasEvaluateInTheirForms) {
  struct Case { const char* formula; const char* shown; };
  // Worked on row 1: vehicle A, net 100, out on 5 January 2026 at 8:15. ToText groups thousands
  // even with no decimals, so the year shows as 2,026; {@F} is 100 + 1; Mid counts from 1, so
  // position 2 for 3 characters gives bcd.
  const Case cases[] = {
      {"If IsNull({VEH.DESC}) Then \"(No Entry)\" Else {TRANRPT.VEHID} + \" - \" + {VEH.DESC}", "A - Alpha"},
      {"'It''s ' & {TRANRPT.VEHID}", "It's A"},
      {"ToText({TRANRPT.NETWT} * 2, 1)", "200.0"},
      {"ToText(Year({TRANRPT.TIMEOUT}), 0) & '-' & ToText(Hour({TRANRPT.TIMEOUT}), 0)", "2,026-8"},
      {"Not ({TRANRPT.VOID}) And {TRANRPT.NETWT} >= 100", "True"},
      {"{?P} & '/' & {@F}", "x/101"},
      {"ToText({TRANRPT.TIMEOUT}, 'yyyy-MM-dd HH:mm')", "2026-01-05 08:15"},
      {"Mid('abcdef', 2, 3) & UpperCase(Left('xyz', 1))", "bcdX"},
  };
  for (const Case& c : cases) {
    // The selection leaves one row and the definition one field, so the page model must hold
    // exactly one text. P has no current value and shows its default, x.
    auto r = make(std::string("parameter P string = 'x'\nformula F = {TRANRPT.NETWT} + 1\nselection = {TRANRPT.TRANNUM} = 1\n"
                              "section detail\nfield w=400 = ") + c.formula + "\n");
    ASSERT_TRUE(r);
    std::string error;
    ASSERT_TRUE(r->run(error)) << error << " in " << c.formula;
    EXPECT_EQ(r->pages().texts(), std::vector<std::string>{c.shown}) << c.formula;
  }
}

TEST_F(ReportTest, SelectionComparisonsAreBoundAndTheRestPerRow) {
  // One report serves all the cases, so each run must replace the pages, the pushed filter and the
  // per-row flag of the run before. With format=0 the numbers come out without separators.
  auto r = make("section detail\nfield format=0 = {TRANRPT.TRANNUM}\n");
  ASSERT_TRUE(r);
  using V = std::vector<std::string>;
  struct Case { const char* selection; V rows; const char* pushed; bool perRow; };
  // Comparisons of a main-table field with a constant go to the database, turned round if the
  // constant comes first: 3 > TRANNUM becomes [TRANNUM] < 3. A lookup field, an Or or a function
  // call is evaluated per row. An And is split, so the Day case pushes its VEHID half and tests
  // rows 1, 3 and 1234568 for the day. Text compares without regard to case, as 'bravo' finds
  // Bravo, and a bare date means midnight.
  const Case cases[] = {
      {"{TRANRPT.VEHID} = 'A'", {"1", "3", "1234568"}, "[VEHID] = 'A'", false},
      {"{TRANRPT.VEHID} >= 'B' And {TRANRPT.VEHID} <= 'B'", {"2", "1234567"}, "[VEHID] >= 'B' And [VEHID] <= 'B'", false},
      {"{TRANRPT.TRANNUM} = 1234567", {"1234567"}, "[TRANNUM] = 1234567", false},
      {"{TRANRPT.TRANNUM} >= 1234568", {"1234568"}, "[TRANNUM] >= 1234568", false},
      {"3 > {TRANRPT.TRANNUM}", {"1", "2"}, "[TRANNUM] < 3", false},
      {"{TRANRPT.VEHID} = 'O''B'", {"4"}, "[VEHID] = 'O''B'", false},
      // Quotes in an identifier stay inside the value: nothing more is selected.
      {"{TRANRPT.VEHID} = 'A'' Or ''1''=''1'", {}, "[VEHID] = 'A'' Or ''1''=''1'", false},
      {"{TRANRPT.VEHID} = \"A' Or VEHID <> '\"", {}, "[VEHID] = 'A'' Or VEHID <> '''", false},
      {"{TRANRPT.VOID} = False And {TRANRPT.NETWT} > 60", {"1", "2", "4"}, "[VOID] = False And [NETWT] > 60", false},
      {"{VEH.DESC} = 'bravo'", {"2", "1234567"}, "", true},
      {"{TRANRPT.VEHID} = 'A' Or {TRANRPT.VEHID} = 'B'", {"1", "2", "3", "1234567", "1234568"}, "", true},
      {"{TRANRPT.VEHID} = 'A' And Day({TRANRPT.TIMEOUT}) = 6", {"3"}, "[VEHID] = 'A'", true},
      {"{TRANRPT.TIMEOUT} < #1/6/2026#", {"1", "2"}, "[TIMEOUT] < #1/6/2026 0:00:00#", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detailTexts(*r, c.selection), c.rows) << c.selection;
    EXPECT_EQ(r->pushedFilter(), c.pushed) << c.selection;
    EXPECT_EQ(r->evaluatedPerRow(), c.perRow) << c.selection;
  }
}

TEST_F(ReportTest, GroupsCarryTheirSummariesAndTheReportItsTotal) {
  // The same sum appears in the group footer and the report footer: the first must start again
  // with each group, the second run over all the selected rows.
  auto r = make(
      "selection = {TRANRPT.VOID} = False\n"
      "group = {TRANRPT.VEHID}\n"
      "section groupheader 1\nfield = 'Veh ' & {TRANRPT.VEHID}\n"
      "section detail\nfield format=0 = {TRANRPT.NETWT}\n"
      "section groupfooter 1\nsummary sum format=0 = {TRANRPT.NETWT}\nsummary count x=100 = {TRANRPT.TRANNUM}\n"
      "section reportfooter\nsummary sum format=0 = {TRANRPT.NETWT}\nsummary average x=100 format=0.0 = {TRANRPT.NETWT}\n"
      "summary maximum x=200 = {TRANRPT.VEHID}\n");
  ASSERT_TRUE(r);
  std::string error;
  ASSERT_TRUE(r->run(error)) << error;
  // The void 999 is left out. A gives 100 + 50 = 150 over 2 rows, B 250 + 30 = 280 over 2, O'B 70
  // over 1. The total is 500, the average 500 / 5 = 100.0, and the maximum of a text field is the
  // last in text order.
  const std::vector<std::string> want = {"Veh A", "100", "50", "150", "2",  "Veh B", "250", "30", "280", "2",
                                         "Veh O'B", "70", "70", "1", "500", "100.0", "O'B"};
  EXPECT_EQ(r->pages().texts(), want);
}

TEST_F(ReportTest, RegroupingAndDateIntervals) {
  // No selection here, so the void row counts: 7 January sums 30 + 999 = 1,029. The times within a
  // day differ, and by=day must still put them in one group.
  auto r = make("group by=day = {TRANRPT.TIMEOUT}\n"
                "section groupfooter 1\nfield format=MM/dd = {TRANRPT.TIMEOUT}\nsummary sum x=100 format=#,##0 = {TRANRPT.NETWT}\n");
  ASSERT_TRUE(r);
  std::string error;
  ASSERT_TRUE(r->run(error)) << error;
  EXPECT_EQ(r->pages().texts(), (std::vector<std::string>{"01/05", "350", "01/06", "120", "01/07", "1,029"}));
  // The caller changes the group's field; a formula naming an unknown field fails the run.
  r->groups()[0].conditionField = "{TRANRPT.VEHID}";
  // The interval goes back to Each because the new field is text, which has no days. Three
  // vehicles with two footer texts each then give the 6 texts.
  r->groups()[0].interval = report::GroupArea::Interval::Each;
  ASSERT_TRUE(r->run(error)) << error;
  EXPECT_EQ(r->pages().texts().size(), 6u);
  // groups() hands out the list itself, so nothing checks the name on assignment; the run has to
  // find it and name the field.
  r->groups()[0].conditionField = "{TRANRPT.NOSUCH}";
  EXPECT_FALSE(r->run(error));
  EXPECT_NE(error.find("NOSUCH"), std::string::npos);
}

TEST_F(ReportTest, DefinitionFaultsNameTheirLine) {
  struct Case { const char* text; const char* where; };
  // These go straight to fromText without make()'s two lines, so the line counts from 1 within
  // each text. A definition with no table has no line to blame, and its message names what is
  // lacking.
  const Case cases[] = {
      {"table TRANRPT\nsection detail\nfield = {TRANRPT.VEHID\n", "line 3"},
      {"table TRANRPT\nfield = 1\n", "line 2"},
      {"table TRANRPT\nsection groupfooter 1\n", "line 2"},
      {"table TRANRPT\nsection detail\nsummary sum = 1\n", "line 3"},
      {"section detail\n", "a table"},
      {"table TRANRPT\nbogus\n", "line 2"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Report::fromText(c.text, dir, error)) << c.text;
    EXPECT_NE(error.find(c.where), std::string::npos) << error;
  }
  std::string error;
  // A UTF-8 byte order mark before the first keyword is skipped, and a table line alone is a valid
  // definition.
  EXPECT_TRUE(Report::fromText("\xEF\xBB\xBFtable TRANRPT\n", dir, error)) << error;
}

TEST_F(ReportTest, PagesBreakWithHeadersAndPrintToPdf) {
  // The total page count is settled only when the last row is placed, yet the header of page 2 has
  // to show it.
  std::string body = "title Long\npage landscape\nsection pageheader\ntext = Heading\n"
                     "field x=400 w=200 align=right = 'Page ' & ToText(PageNumber, 0) & ' of ' & ToText(TotalPageCount, 0)\n"
                     "section detail height=200\nfield format=0 = {TRANRPT.TRANNUM}\n";
  auto r = make(body);
  ASSERT_TRUE(r);
  std::string error;
  ASSERT_TRUE(r->run(error)) << error;
  // 6 rows of 200 points on a landscape page of 540 usable points: 2 a page.
  ASSERT_EQ(r->pages().pages.size(), 3u);
  EXPECT_EQ(r->pages().pages[2].texts(), (std::vector<std::string>{"Heading", "Page 3 of 3", "1234567", "1234568"}));
  const std::string pdf = dir + "/out.pdf";
  ASSERT_TRUE(r->exportPdf(pdf).ok());
  // The run of spaces in the expected text is pdfinfo's column padding. 792 x 612 points is a
  // Letter page, 11 by 8.5 inches, on its side.
  const std::string info = run("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  EXPECT_NE(info.find("792 x 612"), std::string::npos) << info;
  // The closing dash makes pdftotext write to standard output, where run() collects it.
  const std::string text = run("pdftotext -layout '" + pdf + "' -");
  EXPECT_NE(text.find("Page 2 of 3"), std::string::npos) << text;
  EXPECT_NE(text.find("1234568"), std::string::npos) << text;
}

TEST_F(ReportTest, ParametersAndUserFunctions) {
  // The definition already calls Twice, which is added only afterwards, so an unknown function
  // must not be a fault at opening. Row 2 weighs 250. NAME has no default and prints as an empty
  // text.
  auto r = make("parameter WTDEC number = 2\nparameter NAME string\n"
                "selection = {TRANRPT.TRANNUM} = 2\n"
                "section detail\nfield decimals={?WTDEC} = {TRANRPT.NETWT}\nfield x=100 = {?NAME}\n"
                "field x=200 = Twice({TRANRPT.NETWT})\n");
  ASSERT_TRUE(r);
  // at() throws on a call without arguments, where an index would read past the end.
  r->addFunction("Twice", [](const std::vector<Value>& a) { return Value::num(a.at(0).number * 2); });
  std::string error;
  ASSERT_TRUE(r->run(error)) << error;
  EXPECT_EQ(r->pages().texts(), (std::vector<std::string>{"250.00", "", "500.00"}));
  // The flag has to be set along with the value. Zero is a real value here: it takes the first
  // field from 250.00 to 250, while the Twice field keeps its two decimals.
  r->parameters()[0].hasCurrentValue = true;
  r->parameters()[0].currentValue = Value::num(0);
  r->parameters()[1].hasCurrentValue = true;
  r->parameters()[1].currentValue = Value::str("Scale 1");
  ASSERT_TRUE(r->run(error)) << error;
  EXPECT_EQ(r->pages().texts(), (std::vector<std::string>{"250", "Scale 1", "500.00"}));
}

}  // namespace
