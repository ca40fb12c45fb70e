// The report libraries loaded as the programs load them: every built-in
// report printed to a folder printer and read back from the PDF, previews
// read from the viewer, selections, parameters asked of the caller's window,
// the major field of built-in reports, and the failures Output reports.
#include <algorithm>

#include "platform/sys/CodePage.h"
#include "platform/win/Backend.h"
#include "reporting/tests/ReportFixture.h"

namespace rpttest {
namespace {

// Each test starts with HXRpt9 loaded, initialised and set up with the defaults of setup(), on top
// of the station folder and caller window of ReportFixture. Tests that need other set-up values or
// another library make their own calls.
class HXRptTest : public ReportFixture {
 protected:
  void SetUp() override {
    ReportFixture::SetUp();
    ASSERT_TRUE(rpt.complete()) << rpt.lib.error();
    ASSERT_EQ(rpt.Init(), 1);
    setup();
  }
  // The viewer sits inside the caller's window, so the library closes and releases it before the
  // base class destroys that window and deletes the folder.
  void TearDown() override {
    rpt.Close();
    rpt.DeInit();
    ReportFixture::TearDown();
  }
  // The last two arguments are viewerTop 20, which the preview test finds again as the viewer's
  // top edge, and flags 1, which points the reports' tables at the database built for this test.
  void setup(int unit = 1, int decimals = 0, double division = 20) {
    ASSERT_EQ(rpt.Setup("QETDATA.MDB", kPassword, dataDir.c_str(), reportsDir.c_str(), "lb", unit, decimals, division,
                        0, 0, 20, 1),
              1);
  }
  // Runs Output with the preview flag set and returns its result. The fixed title, scope and
  // prompt are the texts the parameter test expects back on the page.
  int preview(const std::string& file, const std::string& selection = {}, const std::string& mjrFld = {},
              const std::string& mjrDesc = {}, int andExisting = 1) {
    return rpt.Output(file.c_str(), "Title", "Scope", "Account", mjrFld.c_str(), mjrDesc.c_str(), 1,
                      selection.c_str(), andExisting, caller->handle().value);
  }
  // Runs Output with the preview flag clear, so the report goes to the printer. The selection is
  // empty, so the caller adds no restriction of its own.
  int print(const std::string& file, const std::string& title, const std::string& mjrFld = {},
            const std::string& mjrDesc = {}, const std::string& prompt = {}) {
    return rpt.Output(file.c_str(), title.c_str(), "All Transactions 11/01/2026 - 12/31/2026 Tran ", prompt.c_str(),
                      mjrFld.c_str(), mjrDesc.c_str(), 0, "", 1, caller->handle().value);
  }
  void writeReport(const std::string& name, const std::string& text) {
    std::ofstream(reportsDir + name) << text;
  }
  // Compares whole texts, so a field that merely contains t does not count.
  static bool has(const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  }

  // As a member of the derived class it is destroyed before the fixture's members, so the library
  // unloads while the window loop still exists.
  Narrow rpt{"HXRpt9.dll"};
};

// The expected figures follow from kRows. ACINV totals charge plus tax: ACME has 100 + 150 + 5 +
// 7.5 = 262.50 and BOLT 75 + 150 + 3.75 + 7.5 = 236.25. MPIE shows shares of the net weight:
// 35,000 of 95,000 is 36.8%. HTSUM groups by hour, so the rows of 8:10 and 8:40 add up to 50,000
// under 08:00.
TEST_F(HXRptTest, EveryBuiltInReportPrintsToTheFolderPrinter) {
  // The texts each report must show; the variants add their columns.
  const std::map<std::string, std::vector<std::string>> want = {
      {"CRNLG", {"1234567", "95,000", "475.00", "4"}},
      {"Log", {"Account: ACME - Acme Aggregates", "Total ACME", "50,000", "45,000", "95,000"}},
      {"ACDET", {"Account: ACME - Acme Aggregates", "50,000", "45,000", "95,000"}},
      {"Sum", {"ACME - Acme Aggregates", "50,000", "45,000", "95,000", "250.00"}},
      {"MSUM", {"SAND", "35,000", "GRAVEL", "60,000", "95,000"}},
      {"MPIE", {"SAND", "36.8%", "GRAVEL", "63.2%", "95,000"}},
      {"TypSum", {"0 - Inbound Sale", "1 - Outbound Haul", "50,000", "45,000"}},
      {"HTSUM", {"11/02 08:00", "50,000", "11/02 14:00", "15,000", "12/01 09:00", "30,000"}},
      {"HTBAR", {"11/02 08:00", "50,000", "15,000", "95,000"}},
      {"DTSUM", {"11/02/2026", "65,000", "12/01/2026", "30,000"}},
      {"DTBAR", {"11/02/2026", "65,000", "30,000"}},
      {"MTSUM", {"11/2026", "65,000", "12/2026", "30,000"}},
      {"MTBAR", {"11/2026", "65,000", "12/2026"}},
      {"ACINV", {"INVOICE", "Account: ACME", "Acme Aggregates", "262.50", "Account: BOLT", "236.25"}},
      {"ACC", {"Daily", "Weekly", "Inbound Sale", "12", "34,000", "56.25"}},
      {"CFGPRT", {"Report _CFGPRT.RPT"}},  // the configuration program's, over rows it writes first
  };
  // With the account row that fillDatabase adds, ACTID ACME becomes "ACME - Acme Aggregates". An
  // id without a name falls back to the id alone.
  const std::string desc = "If IsNull({TRANRPT.ACTID}) Then \"(No Entry)\" Else If IsNull({ACCT.NAME}) Then "
                           "{TRANRPT.ACTID} Else {TRANRPT.ACTID} + \" - \" + {ACCT.NAME}";
  int files = 0;
  for (const auto& e : fs::directory_iterator(reportsDir)) {
    std::string name = e.path().filename().string();
    if (name == "_CUST.RPT") continue;
    ++files;
    // Drops the leading underscore and the four characters of the extension: _CRNLG.RPT gives
    // CRNLG. An O and then a U in front mark the variants and are stripped in that order, so
    // _OUSum.RPT would look up Sum. This works because no key of want begins with O or U.
    std::string base = name.substr(1, name.size() - 5);
    const bool order = base[0] == 'O';
    if (order) base.erase(0, 1);
    const bool units = base[0] == 'U';
    if (units) base.erase(0, 1);
    // A report file without an entry in want stops the test here, so a new report needs its
    // expected texts added above.
    ASSERT_TRUE(want.count(base)) << name;
    // The PDFs of earlier rounds stay in the folder, so the count taken before printing shows that
    // this report made exactly one more.
    const size_t before = printed().size();
    ASSERT_EQ(print(name, "Report " + name, "{TRANRPT.ACTID}", desc, "Account"), 1) << name;
    const auto pdfs = printed();
    ASSERT_EQ(pdfs.size(), before + 1) << name;
    // The folder printer names its files after the document: the report's title.
    std::string newest;
    // The space of the title appears as an underscore in the file name, so "Report _CRNLG.RPT" is
    // looked for as "-Report__CRNLG.RPT.pdf". The list is sorted by path, not by age, which is why
    // the name decides.
    for (const auto& p : pdfs)
      if (p.find("-Report_" + name + ".pdf") != std::string::npos) newest = p;
    ASSERT_FALSE(newest.empty()) << name;
    // HALVIK_REPORT_PDFS=folder keeps a copy of each report to look at.
    if (const char* keep = std::getenv("HALVIK_REPORT_PDFS")) fs::copy_file(newest, std::string(keep) + "/" + name + ".pdf", fs::copy_options::overwrite_existing);
    // Needs the pdfinfo and pdftotext tools on the path. Without them the output is empty and the
    // expectations below fail.
    const std::string info = runCommand("pdfinfo '" + newest + "'");
    EXPECT_NE(info.find("Title:           Report " + name), std::string::npos) << name << info;
    const std::string text = runCommand("pdftotext -layout '" + newest + "' -");
    for (const auto& t : want.at(base)) EXPECT_NE(text.find(t), std::string::npos) << name << " lacks " << t << "\n" << text;
    if (order) {
      EXPECT_NE(text.find("Order"), std::string::npos) << name;
    }
    // The two summaries Sum and TypSum are not required to show a single order number; the other
    // order variants must show O2, the order of both BOLT rows.
    if (order && base != "Sum" && base != "TypSum") {
      EXPECT_NE(text.find("O2"), std::string::npos) << name;
    }
    if (units) {
      EXPECT_NE(text.find("Units"), std::string::npos) << name;
    }
    // Two accounts have transactions, and each invoice takes a page of its own.
    if (base == "ACINV") {
      EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    }
  }
  // Counts the files besides _CUST.RPT, so that a missing report is noticed too; the loop alone
  // would pass over it silently.
  EXPECT_EQ(files, 36);
}

TEST_F(HXRptTest, PreviewShowsThePagesInTheCallersWindow) {
  EXPECT_EQ(rpt.Size(800, 600), 1);  // no viewer yet
  ASSERT_EQ(preview("_CRNLG.RPT"), 1);
  auto* v = dynamic_cast<win::ReportViewer*>(caller->descendant(kRptViewerId));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->parent(), caller.get());
  // The last two numbers are the client size itself, not reduced by the 20 of viewerTop. Size
  // keeps the same rule below.
  EXPECT_EQ(v->rect(), (win::Rect{0, 20, caller->clientRect().width(), caller->clientRect().height()}));
  EXPECT_EQ(v->page(), 0);
  const auto texts = shownTexts();
  EXPECT_TRUE(has(texts, "Title")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(has(texts, "Scope"));
  EXPECT_TRUE(has(texts, "1234567"));
  EXPECT_EQ(rpt.Size(640, 480), 1);
  // v is still the same viewer here, since Size moves it rather than making a new one. After the
  // next preview the viewer must be looked up again.
  EXPECT_EQ(v->rect(), (win::Rect{0, 20, 640, 480}));
  // A second preview replaces the first viewer.
  ASSERT_EQ(preview("_MSUM.RPT"), 1);
  int viewers = 0;
  for (auto* c : caller->children()) viewers += c->id() == kRptViewerId;
  EXPECT_EQ(viewers, 1);
  EXPECT_TRUE(has(shownTexts(), "GRAVEL"));
  EXPECT_EQ(rpt.Close(), 1);
  EXPECT_EQ(caller->descendant(kRptViewerId), nullptr);
  // Closing with no viewer left also succeeds, which TearDown relies on when it closes once more.
  EXPECT_EQ(rpt.Close(), 1);
}

TEST_F(HXRptTest, SelectionsSelectExactlyTheirRows) {
  writeReport("Own.RPT",
              "table TRANRPT\nselection = {TRANRPT.ACTID} = 'BOLT' Or {TRANRPT.ACTID} = 'ACME'\n"
              "section detail\nfield format=0 = {TRANRPT.TRANNUM}\n");
  // The detail section holds just the transaction number, so the texts on the page are exactly the
  // selected rows, in order.
  writeReport("None.RPT", "table TRANRPT\nsection detail\nfield format=0 = {TRANRPT.TRANNUM}\n");
  using V = std::vector<std::string>;
  struct Case { const char* file; const char* selection; int andExisting; V rows; };
  // The cases cover ranges, text compared without regard to case, and quotes inside a literal: a
  // doubled quote stays part of the text, so the Or is never an operator and no row matches. In
  // Own.RPT the formula must be kept whole: BOLT Or ACME, joined with V1, gives 1001 and 1003,
  // whereas And binding to ACME alone would let 1234567 in as well.
  const Case cases[] = {
      {"None.RPT", "{TRANRPT.TRANNUM} = 1234567", 1, {"1234567"}},
      {"None.RPT", "{TRANRPT.TRANNUM} >= 1002 And {TRANRPT.TRANNUM} <= 1003", 1, {"1002", "1003"}},
      {"None.RPT", "{TRANRPT.ACTID} >= 'ACME' And {TRANRPT.ACTID} <= 'ACME'", 1, {"1001", "1002"}},
      {"None.RPT", "{TRANRPT.ACTID} = 'acme'", 1, {"1001", "1002"}},
      {"None.RPT", "{TRANRPT.VEHID} = 'V1'' Or ''x''=''x'", 1, {}},
      {"None.RPT", "{TRANRPT.VEHID} = 'V1\" Or \"x\"=\"x'", 1, {}},
      {"None.RPT", "{ACCT.ID} = 'ACME'", 1, {}},  // a table the report does not have: the run fails
      {"None.RPT", "", 1, {"1001", "1002", "1003", "1234567"}},
      // The report's own formula and the caller's are each kept whole.
      {"Own.RPT", "{TRANRPT.VEHID} = 'V1'", 1, {"1001", "1003"}},
      {"Own.RPT", "{TRANRPT.VEHID} = 'V3'", 0, {"1234567"}},
      {"Own.RPT", "", 0, {"1001", "1002", "1003", "1234567"}},
  };
  for (const Case& c : cases) {
    const int result = preview(c.file, c.selection, {}, {}, c.andExisting);
    // The failing case is recognised by the table name in its selection, so any case added with
    // ACCT in it is expected to return 0.
    if (std::string(c.selection).find("ACCT") != std::string::npos) {
      EXPECT_EQ(result, 0) << c.selection;
      continue;
    }
    ASSERT_EQ(result, 1) << c.selection;
    EXPECT_EQ(shownTexts(), c.rows) << c.selection;
  }
}

TEST_F(HXRptTest, ParametersAreAskedOfTheCallersWindow) {
  // The report takes its values from three sources. The C_ and S_ names are asked of the window,
  // the title, scope, prompt, weight and date names are filled from Output and Setup, and OTHER
  // keeps its own default without a question.
  writeReport("Params.RPT",
              "table TRANRPT\nparameter C_TYP1 string\nparameter S_533 string\nparameter C_NONE string = 'saved'\n"
              "parameter RPTTITLE string\nparameter RPTSC string\nparameter MJRPR string\nparameter WTLBL string\n"
              "parameter WTDEC number\nparameter WTUNT number\nparameter WTDIV number\n"
              "parameter DATETYPE number\nparameter TIMETYPE number\nparameter OTHER string = 'own'\n"
              "selection = {TRANRPT.TRANNUM} = 1001\n"
              "section detail\nfield w=400 = {?C_TYP1} & '|' & {?S_533} & '|' & {?C_NONE} & '|' & {?OTHER}\n"
              "field y=12 w=400 = {?RPTTITLE} & '|' & {?RPTSC} & '|' & {?MJRPR} & '|' & {?WTLBL}\n"
              "field y=24 w=400 = ToText({?WTDEC}, 0) & ToText({?WTUNT}, 0) & '|' & ToText({?WTDIV}, 2) & '|' & "
              "ToText({?DATETYPE}, 0) & ToText({?TIMETYPE}, 0)\n");
  // The numbers differ from the defaults so that a mix-up shows: decimals 0 and unit 2 print as
  // "02", division 10 as "10.00", date type 3 and time type 1 as "31".
  ASSERT_EQ(rpt.Setup("QETDATA.MDB", kPassword, dataDir.c_str(), reportsDir.c_str(), "kg", 2, 0, 10.0, 3, 1, 20, 1), 1);
  ASSERT_EQ(preview("Params.RPT"), 1);
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"Outbound Haul|Transaction Log|saved|own", "Title|Scope|Account|kg",
                                                    "02|10.00|31"}));
  // The window has no setting NONE and answers 0, so C_NONE is asked for and still keeps 'saved'.
  // The questions come in the order the report declares the parameters.
  EXPECT_EQ(caller->asked, (std::vector<std::string>{"C_TYP1", "S_533", "C_NONE"}));
}

TEST_F(HXRptTest, OnlyBuiltInReportsTakeTheMajorField) {
  // The same report under a name without the leading underscore counts as a custom one.
  fs::copy_file(reportsDir + "_Log.RPT", reportsDir + "Log2.RPT");
  const std::string veh = "{TRANRPT.VEHID}";
  const std::string desc = "If IsNull({VEH.DESC}) Then {TRANRPT.VEHID} Else {TRANRPT.VEHID} + ' - ' + {VEH.DESC}";
  ASSERT_EQ(preview("_Log.RPT", {}, veh, desc), 1);
  auto texts = shownTexts();
  EXPECT_TRUE(has(texts, "Account: V1")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(has(texts, "Total V1"));
  // V1 carries the rows 1001 and 1003, net 20,000 + 15,000.
  EXPECT_TRUE(has(texts, "35,000"));
  // A custom copy keeps its formulas and its grouping on the account.
  ASSERT_EQ(preview("Log2.RPT", {}, veh, desc), 1);
  texts = shownTexts();
  EXPECT_TRUE(has(texts, "Account: ACME")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(has(texts, "Total ACME"));
  // A built-in report grouped on another field keeps its grouping.
  ASSERT_EQ(preview("_MSUM.RPT", {}, veh, desc), 1);
  texts = shownTexts();
  EXPECT_TRUE(has(texts, "35,000")) << ::testing::PrintToString(texts);
  // This is the figure that tells the groupings apart. SAND and V1 both total 35,000, but grouped
  // by vehicle the rest would be 30,000 for V2 and 30,000 for V3, not 60,000 for GRAVEL.
  EXPECT_TRUE(has(texts, "60,000"));
}

TEST_F(HXRptTest, FailuresAreReportedAsFailures) {
  auto* headless = loop.headless();
  EXPECT_EQ(preview("_NOSUCH.RPT"), 0);
  ASSERT_FALSE(headless->messageBoxTexts().empty());
  // rfind with position 0 tests for a prefix, so the box may go on with further details after the
  // path.
  EXPECT_EQ(headless->messageBoxTexts().back().rfind("Error opening report:\r\n" + reportsDir + "_NOSUCH.RPT", 0), 0u)
      << headless->messageBoxTexts().back();
  // A report whose formula fails, and a printer that is not there.
  writeReport("Bad.RPT", "table TRANRPT\nsection detail\nfield = {TRANRPT.NOSUCH}\n");
  EXPECT_EQ(preview("Bad.RPT"), 0);
  // A failed run leaves no empty viewer behind in the window.
  EXPECT_EQ(caller->descendant(kRptViewerId), nullptr);
  // Printer only keeps the names and succeeds even for an unknown printer; the failure comes from
  // the Output that uses it.
  ASSERT_EQ(rpt.Printer("Gone", "PDF", "LPT1:"), 1);
  EXPECT_EQ(print("_CRNLG.RPT", "x"), 0);
  EXPECT_TRUE(printed().empty());
  // Setup forgets the printer: the default printer prints.
  setup();
  EXPECT_EQ(print("_CRNLG.RPT", "x"), 1);
  EXPECT_EQ(printed().size(), 1u);
  // A table the database lacks: one box, and the run fails.
  writeReport("NoTable.RPT", "table TRANRPT\ntable NOTAB key=ID = {TRANRPT.VEHID}\nsection detail\nfield = {NOTAB.X}\n");
  // Drops the boxes of the earlier failures, so that the search below sees just those of this run.
  headless->clearAsked();
  EXPECT_EQ(preview("NoTable.RPT"), 0);
  const auto boxes = headless->messageBoxTexts();
  EXPECT_TRUE(std::find(boxes.begin(), boxes.end(), "Report Table Connectivity Error [NOTAB]") != boxes.end())
      << ::testing::PrintToString(boxes);
  // Without Init, Output does nothing.
  rpt.DeInit();
  EXPECT_EQ(preview("_CRNLG.RPT"), 0);
  // Initialises again, so that TearDown finds the library in the state SetUp left it in.
  EXPECT_EQ(rpt.Init(), 1);
}

TEST_F(HXRptTest, UnloadingTheLibraryTakesItsViewerAlong) {
  {
    // The inner block ends without Close or DeInit, so unloading the library has to remove the
    // viewer by itself.
    Narrow v10("HXRpt10.dll");
    ASSERT_TRUE(v10.complete());
    ASSERT_EQ(v10.Init(), 1);
    ASSERT_EQ(v10.Setup("QETDATA.MDB", kPassword, dataDir.c_str(), reportsDir.c_str(), "lb", 1, 0, 20, 0, 0, 20, 1), 1);
    ASSERT_EQ(v10.Output("_CRNLG.RPT", "T", "S", "", "", "", 1, "", 1, caller->handle().value), 1);
    ASSERT_NE(caller->descendant(kRptViewerId), nullptr);
  }
  EXPECT_EQ(caller->descendant(kRptViewerId), nullptr);
  // Paints the caller once more after the unload; a leftover viewer would run code that is no
  // longer loaded.
  caller->invalidate();
  caller->update();
}

TEST_F(HXRptTest, BothVersionsAndTheWideBuildRunTheSameReports) {
  Narrow v10("HXRpt10.dll");
  ASSERT_TRUE(v10.complete());
  ASSERT_EQ(v10.Init(), 1);
  ASSERT_EQ(v10.Setup("QETDATA.MDB", kPassword, dataDir.c_str(), reportsDir.c_str(), "lb", 1, 0, 20, 0, 0, 20, 1), 1);
  EXPECT_EQ(v10.Output("_DTSUM.RPT", "T", "S", "", "", "", 0, "", 1, caller->handle().value), 1);
  v10.DeInit();
  EXPECT_EQ(printed().size(), 1u);

  module::Library wide("HXRpt9u.dll", HALVIK_BIN_DIR);
  auto init = wide.function<RptExports<char16_t>::Init>("Init");
  auto setupW = wide.function<RptExports<char16_t>::Setup>("Setup");
  auto output = wide.function<RptExports<char16_t>::Output>("Output");
  auto close = wide.function<RptExports<char16_t>::Close>("Close");
  ASSERT_TRUE(init && setupW && output && close);
  ASSERT_EQ(init(), 1);
  // Each converted string is a temporary that lives until the end of the full expression, so the
  // pointers passed below hold for the whole call and no longer.
  const auto u = [](const std::string& s) { return sys::utf8ToUtf16(s); };
  ASSERT_EQ(setupW(u("QETDATA.MDB").c_str(), u(kPassword).c_str(), u(dataDir).c_str(), u(reportsDir).c_str(), u("kg").c_str(),
                   2, 0, 10, 0, 0, 20, 1),
            1);
  writeReport("Wide.RPT", "table TRANRPT\nparameter C_TYP0 string\nselection = {TRANRPT.TRANNUM} = 1001\n"
                          "section detail\nfield w=300 = {?C_TYP0} & ' ' & {TRANRPT.VEHID}\n");
  // The wide library sends its parameter names as UTF-16, so the window must read and answer in
  // that width from here on.
  caller->wide = true;
  ASSERT_EQ(output(u("Wide.RPT").c_str(), u("Tïtle").c_str(), u("").c_str(), u("").c_str(), u("").c_str(), u("").c_str(), 1,
                   u("").c_str(), 1, caller->handle().value),
            1);
  // Transaction 1001 is on vehicle V1, and the window answers TYP0 with "Inbound Sale", so both
  // the question and the answer passed through in UTF-16.
  EXPECT_EQ(shownTexts(), std::vector<std::string>{"Inbound Sale V1"});
  // Removes the viewer while the wide library is still loaded; it is a local and unloads at the
  // end of the test.
  close();
}

}  // namespace
}  // namespace rpttest
