// The reports window over a station of its own: the lists by rights and
// level, the filter, selections and scopes, TRANRPT and its lock, preview
// and print through the report library, parameter answers, report
// processes, and the binding's failures.
#include <cmath>

#include "common/values/WtValue.h"

#include "common/forms/DspList.h"
#include "common/forms/DspWnd.h"
#include "common/records/FldItem.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/ShellOpen.h"
#include "reporting/RptExports.h"
#include "station/reports/RptDll.h"
#include "station/reports/TranRptLock.h"
#include "station/reports/tests/ReportsFixture.h"

namespace rptwndtest {
namespace {

using ReportWindowTest = ReportsFixture;

// Midnight of a day in January 2027. The end-of-day times in the expected filters must therefore
// come from the window's code, not from the input.
CDateTime Day(int day) { return CDateTime(2027, 1, day, 0, 0, 0); }

// Table -1 makes an item with a range of transaction numbers, any other table one with a range of
// identifiers. The pair that is not used stays at 0 or empty.
ReportItem Item(int code, int table, double tranFrom, double tranTo, std::string idFrom = {}, std::string idTo = {}) {
  ReportItem item;
  item.code = code;
  item.rangeTable = table;
  item.tranFrom = tranFrom;
  item.tranTo = tranTo;
  item.idFrom = std::move(idFrom);
  item.idTo = std::move(idTo);
  return item;
}

// Opens the window once per set of rights and compares codes, tabs and the custom report button. A
// last opening then checks the texts and tables of the list items.
TEST_F(ReportWindowTest, ListsFollowRightsLevelAndCustomFileNames) {
  std::ofstream(reportsDir + "Tally_T03.RPT") << "title Tally\ntable TRANRPT\n";
  std::ofstream(reportsDir + "!533! Extra.rpt") << "title Extra\ntable TRANRPT\n";
  std::ofstream(reportsDir + "Odd_T99.RPT") << "title Odd\ntable TRANRPT\n";
  struct Case {
    std::vector<const char*> rights;
    int level;
    std::vector<int> codes;
  } cases[] = {
      {{"CRNLOG", "T0S", "T0L", "T1S", "T3S", "T3L", "CUSTRPT", "TRG"},
       60,
       {11, 100, 200, 13, 14, 12, 5, 103, 203, 24, 15, 16, 17, 18, 19, 20}},
      {{"CRNLOG", "T1S"}, 50, {11, 13, 24, 15, 17, 19}},
      {{}, 0, {24}},
  };
  for (const Case& c : cases) {
    // The profile is shared by all cases, so the rights of the case before must go first.
    profile->ClearAll(1);
    for (const char* r : c.rights) profile->SetBool(r, true);
    profile->SetByte("LVL", static_cast<std::uint8_t>(c.level));
    Open();
    EXPECT_EQ(BuiltInCodes(), c.codes) << c.level;
    // Only the first case has level 60, and only it holds CUSTRPT, so the level serves here to
    // tell that case from the others.
    EXPECT_EQ(window->Tabs().alive(), c.level == 60);
    EXPECT_EQ(window->CommandButton(rptwnd::kCmdCustomReport) != nullptr, c.level == 60);
    window.reset();
  }
  // The last case left no rights and level 0, so these two rights are the only ones now. The
  // custom list is filled all the same, which shows that it does not need level 60.
  profile->SetBool("CUSTRPT", true);
  profile->SetBool("T3S", true);
  Open();
  // Titles come from the table captions; custom names lose "_T03" and
  // resolve "!533!"; "_T99" goes too but names no table.
  const auto& items = window->BuiltInItems();
  // The expected text is built from language text 526 and the caption of table 3, so the check
  // does not depend on the wording of either.
  EXPECT_EQ(items[1].text, LangString(526).replace(LangString(526).find("%s"), 2, SysSettings().dataCaptions[3]));
  std::vector<std::string> custom;
  for (int i = 0; i < window->CustomList().count(); ++i) custom.push_back(window->CustomList().itemText(i));
  // The files were written in the order Tally, Extra, Odd but are listed alphabetically by their
  // resolved names.
  EXPECT_EQ(custom, (std::vector<std::string>{"Odd", "Tally", "Transaction Log Extra"}));
  for (const auto& item : window->CustomItems())
    EXPECT_EQ(item.rangeTable, item.text == "Tally" ? 3 : -1) << item.text;
}

TEST_F(ReportWindowTest, TheTransactionFilter) {
  // Including the end days runs from 00:00:00 of the first to 23:59:59 of the last. Excluding them
  // starts after 23:59:59 of the first and stops before 00:00:00 of the last, so 5 to 7 leaves
  // only the 6th. An empty date drops its own condition, direction 0 adds none, and with nothing
  // to ask the filter is empty. Dates stand month first, as Access SQL reads them between # signs.
  struct Case {
    CDateTime from, to;
    bool include;
    int direction;
    const char* filter;
  } cases[] = {
      {Day(5), Day(7), true, 0, "[TIMEOUT] >= #01/05/2027 00:00:00# AND [TIMEOUT] <= #01/07/2027 23:59:59#"},
      {Day(5), Day(7), false, 1,
       "[TIMEOUT] > #01/05/2027 23:59:59# AND [TIMEOUT] < #01/07/2027 00:00:00# AND [DIRINB] = TRUE"},
      {CDateTime(), Day(7), true, 2, "[TIMEOUT] <= #01/07/2027 23:59:59# AND [DIRINB] = FALSE"},
      {CDateTime(), CDateTime(), true, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CReportWindow::BuildTranFilter(c.from, c.to, c.include, c.direction), c.filter);
}

TEST_F(ReportWindowTest, RangesBecomeSelectionsAndScopes) {
  Open();
  // Equal ends become one equality, and an empty or zero end drops its side of the condition.
  // Quotes are doubled in the selection, so a name cannot end the literal early, but the scope
  // shows them as typed. Table 3 selects on TRANRPT.ACTID while catalog table 53 selects on
  // ACCT.ID, both under caption 3. The long numbers check that all digits survive; a plain %g
  // would turn 1234567 into 1.23457e+06.
  struct Case {
    ReportItem item;
    const char* selection;
    const char* scope;
  } cases[] = {
      {Item(103, 3, 0, 0, "O'NEIL", "O'NEIL"), "{TRANRPT.ACTID} = 'O''NEIL'", "%3 O'NEIL"},
      {Item(100, 0, 0, 0, "A' Or 'x'='x", ""), "{TRANRPT.VEHID} >= 'A'' Or ''x''=''x'", "%0 A' Or 'x'='x - "},
      {Item(200, 0, 0, 0, "", "V9"), "{TRANRPT.VEHID} <= 'V9'", "%0 - V9"},
      {Item(4000, 53, 0, 0, "B", "C"), "{ACCT.ID} >= 'B' And {ACCT.ID} <= 'C'", "%3 B - C"},
      {Item(11, -1, 1234567, 9876543.5), "{TRANRPT.TRANNUM} >= 1234567 And {TRANRPT.TRANNUM} <= 9876543.5",
       " Tran 1234567 - 9876543.5"},
      {Item(15, -1, 12345678, 12345678), "{TRANRPT.TRANNUM} = 12345678", " Tran 12345678"},
      {Item(16, -1, 10000000, 0), "{TRANRPT.TRANNUM} >= 10000000", " Tran 10000000 - "},
      {Item(17, -1, 0, 0), "", " Tran "},
      {Item(24, -1, 0, 0), "", " Tran "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window->RangeSelection(c.item), c.selection);
    std::string scope = c.scope;
    // A percent sign and digit stand for that table's caption, because captions are settings and
    // cannot be written into the cases. "%3 O'NEIL" becomes caption 3 followed by " O'NEIL".
    if (scope[0] == '%') scope = SysSettings().dataCaptions[static_cast<std::size_t>(scope[1] - '0')] + scope.substr(2);
    EXPECT_EQ(window->RangeScope(c.item), scope);
  }
}

TEST_F(ReportWindowTest, SelectingFollowsRangesAndButtons) {
  Open();
  CDspList& form = *window->Form();
  const auto shown = [&](const char* name) { return form.FindField(name)->GetCtl()->shown(); };
  SelectBuiltIn(103);
  EXPECT_TRUE(shown("IDFROM"));
  EXPECT_FALSE(shown("TRANFROM"));
  // The field @S labels the range in use: the table's caption for identifiers, "Tran Num" for
  // transaction numbers.
  EXPECT_EQ(form.GetStr("@S"), SysSettings().dataCaptions[3]);
  form.SetStr("IDFROM", "ACME");
  EXPECT_TRUE(window->CommandButton(rptwnd::kCmdPreview)->enabled());
  SelectBuiltIn(11);  // two selected: print only; the range follows the new item
  EXPECT_FALSE(window->CommandButton(rptwnd::kCmdPreview)->enabled());
  EXPECT_TRUE(window->CommandButton(rptwnd::kCmdPrint)->enabled());
  EXPECT_TRUE(shown("TRANFROM"));
  EXPECT_FALSE(shown("IDFROM"));
  EXPECT_EQ(form.GetStr("@S"), "Tran Num");
  // Report 24 takes no range, so both pairs of fields disappear.
  SelectBuiltIn(24);
  EXPECT_FALSE(shown("TRANFROM"));
  EXPECT_FALSE(shown("IDFROM"));
  SelectBuiltIn(103);  // back again: it kept its own range
  // The range belongs to the ReportItem, not to the form, so ACME survived while other reports
  // used the same fields.
  EXPECT_EQ(form.GetStr("IDFROM"), "ACME");

  // A tab change clears both lists, unless Ctrl is held.
  window->Tabs().choose(1);
  // Handles whatever the tab change posted before the lists are looked at.
  loop.pumpMessages();
  EXPECT_EQ(window->BuiltInList().selCount(), 0);
  EXPECT_TRUE(window->CustomList().shown());
  EXPECT_FALSE(window->CommandButton(rptwnd::kCmdPrint)->enabled());
}

TEST_F(ReportWindowTest, PrintFillsTranRptInTheReportUnitAndPrintsToThePrinter) {
  Open();
  CDspList& form = *window->Form();
  form.SetTimeValue("FROM", Day(5));
  form.SetTimeValue("TO", Day(7));
  form.SetBoolValue("INCL", false);  // only the 6th
  form.SetStr("PRT", "Office");
  window->UnitChooser().setCurSel(2);  // kg
  SelectBuiltIn(11);
  window->OnPrint();
  // The filled rows stay in TRANRPT after the run, so the test can read there what the report was
  // given.
  EXPECT_EQ(Column("SELECT [TRANNUM] FROM [TRANRPT] ORDER BY [TRANNUM]"), (std::vector<std::string>{"102", "103"}));
  auto rs = db.openRecordset("SELECT * FROM [TRANRPT] WHERE [TRANNUM] = 102", dao::RecordsetType::Snapshot);
  // The weight must equal the conversion's own result, and NETWTT must name the new unit. On paper
  // 30,000 lb times 0.45359 is 13,607.8 kg, printed as 13,608.
  EXPECT_DOUBLE_EQ(rs->value("NETWT").asDouble(), WtConvFactor(30000, 1, 2));
  EXPECT_EQ(rs->value("NETWTT").asInt(), 2);
  EXPECT_EQ(rs->value("ACTID").asText(), "ACME");
  // The scope names the dates as entered, although the rows of both end days were left out. The
  // bare "Tran" at the end is the empty number range of report 11.
  EXPECT_EQ(window->LastScope(), SysSettings().tranCaptions[0] + " Transactions 01/05/2027 - 01/07/2027  Tran ");
  const auto pdfs = Printed();
  ASSERT_EQ(pdfs.size(), 1u);
  const std::string text = PdfText(pdfs[0]);
  EXPECT_NE(text.find("102"), std::string::npos) << text;
  EXPECT_NE(text.find("13,608"), std::string::npos) << text;  // 30,000 lb in kg
  EXPECT_EQ(text.find("1234567"), std::string::npos) << text;
  EXPECT_TRUE(loop.headless()->messageBoxTexts().empty());

  // Every table, the station's date format in the scope, a missing printer.
  SysSettings().byDateFmt = 2;
  // Entry 4 takes all transaction tables together, which is how number 201 joins those of the
  // first table.
  window->TranChooser().setCurSel(4);
  form.SetStr("PRT", "Gone");
  form.SetTimeValue("TO", Day(6));
  form.SetBoolValue("INCL", true);
  // Report 11 is still selected, so this run prints two reports.
  SelectBuiltIn(13);
  window->OnPrint();
  EXPECT_EQ(Column("SELECT [TRANNUM] FROM [TRANRPT] ORDER BY [TRANNUM]"),
            (std::vector<std::string>{"101", "102", "103", "201"}));
  // The 28 characters end just after the first date: 17 for "All Transactions ", 10 for the date
  // and one blank. Day first, 5 January reads 05/01/2027.
  EXPECT_EQ(window->LastScope().substr(0, 28), "All Transactions 05/01/2027 ");
  // Two reports were printed but the missing printer is told only once, so the message belongs to
  // the run and not to each report.
  ASSERT_EQ(loop.headless()->messageBoxTexts().size(), 1u);
  EXPECT_NE(loop.headless()->messageBoxTexts()[0].find("Report Printer [Gone] Not Found"), std::string::npos)
      << loop.headless()->messageBoxTexts()[0];
  const auto all = Printed();
  // One file from the first run and two from this one.
  ASSERT_EQ(all.size(), 3u);  // the default printer took both reports
  std::string texts;
  for (const auto& pdf : all) texts += PdfText(pdf);
  EXPECT_NE(texts.find("06/01/2027 09:30"), std::string::npos) << texts;  // day first, as the station writes dates
}

TEST_F(ReportWindowTest, TranRptAsQueryAndAFailedCopyStopsTheRun) {
  Open();
  SelectBuiltIn(11);
  // The default settings row has no RPTOPT: a site's row may.
  SysSettings().pRecord->AddField("RPTOPT", FLD_BYTE, 0, 3, "RPTOPT");
  SysSettings().pRecord->SetByte("RPTOPT", 2);
  window->OnPrint();
  // With option 2 TRANRPT is a stored query. It is no table, yet the next SELECT can read it by
  // the same name.
  EXPECT_FALSE(db.tableExists("TRANRPT"));
  EXPECT_EQ(Column("SELECT [TRANNUM] FROM [TRANRPT]").size(), 4u);
  EXPECT_EQ(Printed().size(), 1u);
  // RPTOPT 1: the query goes, the table is made anew like TRAN1.
  SysSettings().pRecord->SetByte("RPTOPT", 1);
  window->OnPrint();
  ASSERT_TRUE(db.tableExists("TRANRPT"));
  // Rows alone would not show how the table was made; equal index counts show that the indexes of
  // TRAN1 came along.
  EXPECT_EQ(db.indexes("TRANRPT").size(), db.indexes("TRAN1").size());
  EXPECT_EQ(Column("SELECT [TRANNUM] FROM [TRANRPT]").size(), 4u);
  EXPECT_EQ(Printed().size(), 2u);

  // A TRANRPT whose key refuses the copy: the run stops, its rows stay.
  SysSettings().pRecord->SetByte("RPTOPT", 0);
  // TRANRPT may be left as a table or as a query, and the two share one set of names in the
  // database. Both forms are removed so that the table below can be created.
  if (db.tableExists("TRANRPT")) db.deleteTable("TRANRPT");
  for (const auto& q : db.queryDefs())
    if (q.name == "TRANRPT") db.deleteQueryDef("TRANRPT");
  dao::TableDef t = *db.tableDef("TRAN1");
  t.name = "TRANRPT";
  // The key lies on ACTID instead of the transaction number, so copied rows that share an account
  // collide.
  t.indexes = {{"PrimaryKey", {{"ACTID"}}, true, true}};
  db.createTable(t);
  auto rs = db.openRecordset("TRANRPT");
  rs->addNew();
  // This row is the marker: finding 7 alone after the run proves that a failed copy neither loses
  // old rows nor leaves part of the new ones.
  rs->setValue("TRANNUM", 7.0);
  rs->setValue("ACTID", "KEEP");
  rs->update();
  // Earlier runs of this test have printed already, so only the difference counts.
  const std::size_t before = Printed().size();
  window->OnPrint();
  EXPECT_EQ(Column("SELECT [TRANNUM] FROM [TRANRPT]"), (std::vector<std::string>{"7"}));
  EXPECT_EQ(Printed().size(), before);
  ASSERT_FALSE(loop.headless()->messageBoxTexts().empty());
}

TEST_F(ReportWindowTest, AnotherStationsLockStopsTheRunWithAMessage) {
  Open();
  SelectBuiltIn(11);
  std::error_code ec;
  // The lock is found by name, so a second object in the same process can play the other station.
  platform::ipc::NamedMutex other = platform::ipc::NamedMutex::create(TranRptLockName(), ec);
  ASSERT_TRUE(other.held());
  // This run goes through the whole bounded wait. The pauses are 100, 200, 400 and 800 ms, then
  // 1000 ms each, so the count reaches 1500 and passes the 30000 limit at 30500.
  window->OnPrint();
  EXPECT_TRUE(Printed().empty());
  // The lock is taken before the table is filled, so a run that gives up leaves TRANRPT untouched.
  EXPECT_TRUE(Column("SELECT [TRANNUM] FROM [TRANRPT]").empty());
  ASSERT_EQ(loop.headless()->messageBoxTexts().size(), 1u);
  EXPECT_NE(loop.headless()->messageBoxTexts()[0].find("in use by another station"), std::string::npos);
  ASSERT_FALSE(log.rows.empty());
  EXPECT_EQ(log.rows.back().first, kEventTranRptBusy);
  other.release();
  // The same window can print once the lock is free; giving up leaves nothing behind that blocks a
  // later run.
  window->OnPrint();
  EXPECT_EQ(Printed().size(), 1u);
  // Released after the run: another holder gets it.
  EXPECT_TRUE(platform::ipc::NamedMutex::create(TranRptLockName(), ec).held());
}

TEST_F(ReportWindowTest, PreviewShowsTheSelectedRangeAndTakesThePanes) {
  // Pane 2 is active and blinking before the window opens, so the end of the test can tell whether
  // both states were put back.
  bar->SetText("Weigh", 2);
  bar->SetPaneActive(2, true);
  bar->SetBlink(2);
  Open();
  SelectBuiltIn(103);
  window->Form()->SetStr("IDFROM", "O'NEIL");
  window->Form()->SetStr("IDTO", "O'NEIL");
  window->OnPreview();
  ASSERT_TRUE(window->InPreview());
  const auto texts = ShownTexts();
  const auto has = [&](const std::string& s) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(s) != std::string::npos; });
  };
  EXPECT_TRUE(has("O'NEIL"));
  EXPECT_TRUE(has("10,000"));
  EXPECT_FALSE(has("ACME"));
  EXPECT_TRUE(window->PreviewCaption().shown());
  // With the full list of the rights test (11, 100, 200, 13, 14, 12, 5, 103), report 103 has index
  // 7.
  EXPECT_EQ(window->PreviewCaption().text(), "Print Preview - " + window->BuiltInItems()[7].text);
  EXPECT_TRUE(window->CommandButton(rptwnd::kCmdClosePreview)->shown());
  EXPECT_FALSE(window->Form()->GetFrame()->shown());
  // During a preview the window takes over the status panes: the active one is switched off and
  // the blinking stops.
  EXPECT_FALSE(bar->IsPaneActive(2));
  EXPECT_FALSE(bar->IsBlinking());
  EXPECT_TRUE(Printed().empty());

  // Closing by command instead of a direct call also covers the way from the button to
  // OnClosePreview.
  window->send(win::WM_COMMAND, rptwnd::kCmdClosePreview);
  EXPECT_FALSE(window->InPreview());
  EXPECT_EQ(window->descendant(234), nullptr);
  EXPECT_FALSE(window->PreviewCaption().shown());
  EXPECT_TRUE(window->Form()->GetFrame()->shown());
  EXPECT_TRUE(bar->IsPaneActive(2));
  EXPECT_TRUE(bar->IsBlinking());
}

TEST_F(ReportWindowTest, ParameterQuestionsAreAnsweredButNeverWithASecret) {
  Open();
  SysSettings().pRecord->SetStr("TYP0", "Inbound Sale");
  // An empty answer and a refusal differ: an unknown key or one that is not a text yields a
  // pointer to "", while a secret name yields 0. Language numbers are read up to the first
  // character that is no digit, so "533abc" means 533.
  struct Case {
    unsigned msg;
    const char* name;
    const char* answer;  // nullptr: answered 0
  } cases[] = {
      {kRptSettingValue, "TYP0", "Inbound Sale"},
      {kRptSettingValue, "NOSUCHKEY", ""},
      {kRptSettingValue, "REMIND", ""},  // not a text
      {kRptSettingValue, "SMTPPASSWORD", nullptr},
      {kRptSettingValue, "PASSW2", nullptr},
      {kRptSettingValue, "MAILUSER", nullptr},
      {kRptLanguageText, "533", "Transaction Log"},
      {kRptLanguageText, "533abc", "Transaction Log"},
  };
  for (const Case& c : cases) {
    // The name travels as a pointer in the message, and so does the answer. The answer is compared
    // before the next question, which may overwrite its text.
    const win::LResult r = window->send(c.msg, reinterpret_cast<win::WParam>(c.name));
    if (!c.answer) {
      EXPECT_EQ(r, 0) << c.name;
      continue;
    }
    ASSERT_NE(r, 0) << c.name;
    EXPECT_STREQ(reinterpret_cast<const char*>(r), c.answer) << c.name;
  }
}

TEST_F(ReportWindowTest, ProcessSelectionsSaveLoadAndAskBeforeDeleting) {
  std::ofstream(reportsDir + "Tally_T03.RPT") << "title Tally\ntable TRANRPT\n";
  Open();
  SelectBuiltIn(11);
  SelectBuiltIn(200);
  // With Ctrl the click adds to the selection, so the two built-in reports stay selected in the
  // other list.
  window->CustomList().clickItem(0, win::ModCtrl);
  // A process not there yet is added.
  ASSERT_TRUE(window->SaveProcessReports("NIGHT"));
  // The stored form is the built-in codes, an asterisk, then the custom names in quotes, with a
  // blank after each part. The custom name is the one listed, without "_T03".
  EXPECT_EQ(Column("SELECT [PROC] FROM [PROCRPT] WHERE [ID] = 'NIGHT'"),
            (std::vector<std::string>{"11 200 * \"Tally\" "}));

  // Index -1 addresses all lines of the list. Both lists are emptied so that what is selected
  // afterwards can only come from the load.
  window->BuiltInList().setSel(-1, false);
  window->CustomList().setSel(-1, false);
  ASSERT_TRUE(window->LoadProcessReports("NIGHT"));
  std::vector<int> selected;
  // A list line is not an index into the items; the line's data holds that index.
  for (int i : window->BuiltInList().selItems()) selected.push_back(window->BuiltInItems()[window->BuiltInList().itemData(i)].code);
  EXPECT_EQ(selected, (std::vector<int>{11, 200}));
  EXPECT_EQ(window->CustomList().selCount(), 1);

  // Nothing selected: asked first; No keeps the row, Yes deletes it.
  window->BuiltInList().setSel(-1, false);
  window->CustomList().setSel(-1, false);
  // Forgets the boxes shown so far, so that the count at the end covers only the two questions
  // below.
  loop.headless()->clearAsked();
  loop.headless()->queueAnswers({msgbox::IdNo});
  // False here means that the operator declined, not that the database failed.
  EXPECT_FALSE(window->SaveProcessReports("NIGHT"));
  EXPECT_EQ(Column("SELECT [ID] FROM [PROCRPT]").size(), 1u);
  loop.headless()->queueAnswers({msgbox::IdYes});
  EXPECT_TRUE(window->SaveProcessReports("NIGHT"));
  EXPECT_TRUE(Column("SELECT [ID] FROM [PROCRPT]").empty());
  EXPECT_EQ(loop.headless()->messageBoxTexts().size(), 2u);
}

TEST_F(ReportWindowTest, AnAutomaticProcessPrintsAtOnceAndTellsItsOwner) {
  auto rs = db.openRecordset("PROCRPT");
  rs->addNew();
  rs->setValue("ID", "AUTO1");
  // A selection without custom reports needs no asterisk.
  rs->setValue("PROC", "11 24 ");
  rs->update();
  CReportWindow* w = MakeReportWindow(&frame, {0, 0, 1024, 700}, "AUTO1", 4, true);
  ASSERT_NE(w, nullptr);
  // Create only posts the run command to the window, so nothing is printed until messages are
  // handled.
  loop.pumpMessages();
  EXPECT_EQ(Printed().size(), 2u);
  EXPECT_NE(std::find(frame.commands.begin(), frame.commands.end(), rptwnd::kCmdRunProcess), frame.commands.end());
  // Nobody sits at an automatic run to answer a box, so each one shown is reported as a failure
  // with its text.
  for (const auto& t : loop.headless()->messageBoxTexts()) ADD_FAILURE() << t;
  // The frame owns this window and it is deleted with its window, so w must not be used after
  // this.
  w->destroy();
  loop.pumpMessages();
}

TEST_F(ReportWindowTest, KeysFieldsAndCommandsOfTheWindow) {
  std::ofstream(reportsDir + "Tally_T03.RPT") << "title Tally\ntable TRANRPT\n";
  auto rs = db.openRecordset("PROCRPT");
  rs->addNew();
  rs->setValue("ID", "NIGHT");
  rs->setValue("PROC", "24 ");
  rs->update();
  Open();
  // Esc asks the frame for the system menu.
  window->setFocus();
  window->send(win::WM_COMMAND, ID_VIEW_CANCEL);
  loop.pumpMessages();
  EXPECT_NE(std::find(frame.commands.begin(), frame.commands.end(), rptwnd::kCmdSystemMenu), frame.commands.end());

  // Leaving PROC with a name loads that process's selection.
  CDspField* proc = window->Form()->FindField("PROC");
  window->Form()->SetStr("PROC", "NIGHT");
  // Setting the text does not load anything; the message that the field was left does, and it
  // names the field by its control's id.
  window->send(WM_FIELDLEFT, static_cast<win::WParam>(proc->GetCtl()->id()));
  ASSERT_EQ(window->BuiltInList().selCount(), 1);
  EXPECT_EQ(window->BuiltInItems()[window->BuiltInList().itemData(window->BuiltInList().selItems()[0])].code, 24);

  // A double click on the one selected report previews it.
  window->BuiltInList().doubleClickItem(window->BuiltInList().selItems()[0]);
  loop.pumpMessages();
  EXPECT_TRUE(window->InPreview());
  window->OnClosePreview();

  // A language change rebuilds the form and keeps its values.
  window->Form()->SetTimeValue("FROM", Day(5));
  window->send(win::WM_COMMAND, ID_REFRESH_LAYOUT);
  // The form and its fields are fetched anew here, because the pointer proc was taken from the
  // form before the rebuild.
  EXPECT_EQ(window->Form()->GetTime("FROM").GetDay(), 5);
  EXPECT_EQ(window->Form()->GetStr("PROC"), "NIGHT");

  // The custom report command opens the one selected file, else the starter.
  const std::string opened = dir + "/opened", opener = dir + "/opener.sh";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened << "'\n";
  fs::permissions(opener, fs::perms::owner_all);
  platform::ipc::setShellOpener(opener);
  const auto open = [&] {
    // Removing the old result first means that a command which opens nothing gives an empty text,
    // not the path from the call before.
    fs::remove(opened);
    window->send(win::WM_COMMAND, rptwnd::kCmdCustomReport);
    std::ifstream in(opened);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(open(), reportsDir + "_CUST.RPT");
  window->CustomList().clickItem(0);
  EXPECT_EQ(open(), reportsDir + "Tally_T03.RPT");
  // The opener is a setting of the whole process, so it is put back for the tests that follow.
  platform::ipc::setShellOpener("xdg-open");
}

TEST_F(ReportWindowTest, AMissingLibraryIsToldOnceAndRunsDoNothing) {
  // The version is set before the window opens because the wrapper reads it, and loads the
  // library, when it is made.
  StationConfig().byReportVersion = 8;
  Open();
  ASSERT_EQ(loop.headless()->messageBoxTexts().size(), 1u);
  EXPECT_EQ(loop.headless()->messageBoxTexts()[0], "Error loading report DLL [HXRpt8.dll]\r\n");
  SelectBuiltIn(11);
  window->OnPreview();
  EXPECT_FALSE(window->InPreview());
  window->OnPrint();
  EXPECT_TRUE(Printed().empty());
  // This second wrapper shows the message again, which is why the boxes were counted earlier. It
  // checks that calls on an unloaded library return 0 whatever their arguments.
  CRptDll dll(8);
  EXPECT_EQ(dll.Setup("a", "b", "c", "d", "lb", 1, 0, 20, 1, 1, 20, 0), 0);
  EXPECT_EQ(dll.Close(), 0);
}

}  // namespace
}  // namespace rptwndtest
