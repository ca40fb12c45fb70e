// The system log writer over a station database built from data/: log and
// outbox rows, their transaction with the record save, the notice to the
// update program, and the database error report.
#include "common/station/DaoErrorReport.h"
#include "common/station/SysLog.h"
#include "common/records/TblData.h"
#include "common/station/tests/StationDbFixture.h"

using namespace stationtest;
namespace dao = platform::dao;

namespace {

struct Row {
  std::int32_t event;
  std::string desc;
  std::int32_t sndto;
  double time;
};

class SysLogTest : public StationDbTest {
 protected:
  void SetUp() override {
    StationDbTest::SetUp();
    db.deleteRows("MAT", "");
    StationGlobals().pDaoErrors = &report;
    report.SetWait([](int) {});
  }
  void TearDown() override {
    log.reset();
    StationDbTest::TearDown();
  }

  // The writer with the outbox mask `mask` and the flag MM, as the main
  // window makes it: writer first, then the settings.
  void StartLog(std::int32_t mask, bool mm = false) {
    SetSetting("SLSND", mask);
    SetSetting("MM", mm);
    log = std::make_unique<CSysLog>(&db, 7);
    log->SetUpdateNotifier([this] {
      // What another program sees when the notice arrives.
      dao::Database other;
      dao::OpenOptions o;
      o.password = "pw";
      other.open(path, o);
      noticeSaw.push_back(other.openRecordset("SLSND", dao::RecordsetType::Snapshot)->recordCount());
    });
    StationGlobals().pSysLog = log.get();
    ASSERT_TRUE(LoadSysSettingsRecord(&db));
    ReadSysSettings();
  }

  std::vector<Row> Rows(const char* table) {
    std::vector<Row> rows;
    auto rs = db.openRecordset(table, dao::RecordsetType::Snapshot);
    const bool outbox = std::string(table) == "SLSND";
    for (; !rs->isEOF(); rs->moveNext())
      rows.push_back({static_cast<std::int32_t>(rs->value("EVENT").asInt()), rs->value("DESC").asText(),
                      outbox ? static_cast<std::int32_t>(rs->value("SNDTO").asInt()) : -1,
                      rs->value("TIME").asDouble()});
    return rows;
  }

  CDaoErrorReport report;
  std::unique_ptr<CSysLog> log;
  std::vector<std::int64_t> noticeSaw;
};

}  // namespace

TEST_F(SysLogTest, RecordSaveWritesLogAndOutboxRowsInItsTransaction) {
  StartLog(5);
  CTblData mat(&db, "MAT");
  mat.Init(1);
  mat.SetStrNew("ID", "SAND");
  mat.SetDblNew("RATEUNT", 12.5);  // a legal-for-trade field
  std::string change;
  ASSERT_TRUE(mat.AddNew(log.get(), change, false));

  auto logRows = Rows("SYSLOG");
  auto outRows = Rows("SLSND");
  ASSERT_EQ(logRows.size(), 1u);
  ASSERT_EQ(outRows.size(), 1u);
  EXPECT_EQ(logRows[0].event, sysevent::RecordAdded);
  EXPECT_EQ(logRows[0].desc, change);
  EXPECT_EQ(outRows[0].event, sysevent::RecordAdded);
  EXPECT_EQ(outRows[0].desc, change);
  EXPECT_EQ(outRows[0].sndto, 5);
  EXPECT_EQ(outRows[0].time, logRows[0].time);
  EXPECT_EQ(RowCount("SYSLOG", "[WKSTN] = 7 And [NTEP] = TRUE And [CHKCODE] = 'CHKCODE'"), 1);
  // The notice went after the commit: another program sees the row.
  EXPECT_EQ(noticeSaw, std::vector<std::int64_t>{1});

  mat.SetStrNew("DESC", "Sand");
  ASSERT_TRUE(mat.Update("[ID] = 'SAND'", log.get(), change, false));
  EXPECT_EQ(RowCount("SLSND", "[EVENT] = 217 And [SNDTO] = 5"), 1);
  EXPECT_EQ(RowCount("SYSLOG", "[EVENT] = 217 And [NTEP] = FALSE"), 1);
}

TEST_F(SysLogTest, RolledBackSaveLeavesNeitherRow) {
  StartLog(3);
  CTblData mat(&db, "MAT");
  mat.Init(1);

  // The caller's own transaction around the save, rolled back.
  db.workspace().beginTrans();
  mat.SetStrNew("ID", "GRAVEL");
  std::string change;
  ASSERT_TRUE(mat.AddNew(log.get(), change, false));
  db.workspace().rollback();
  EXPECT_EQ(RowCount("MAT"), 0);
  EXPECT_EQ(RowCount("SYSLOG"), 0);
  EXPECT_EQ(RowCount("SLSND"), 0);

  // An outbox row that cannot be written fails the whole save: the record
  // row and its log row go too; only the error's own log row stays.
  {
    auto rs = db.openRecordset("SLSND");
    rs->addNew();
    rs->setValue("EVENT", sysevent::RecordAdded);
    rs->update();
  }
  db.createIndex("SLSND", dao::IndexDef{"ONEEVENT", {{"EVENT"}}, true, false});
  mat.ClearAll(1);
  mat.SetStrNew("ID", "STONE");
  change.clear();
  EXPECT_FALSE(mat.AddNew(log.get(), change, true));
  EXPECT_EQ(RowCount("MAT"), 0);
  EXPECT_EQ(RowCount("SYSLOG", "[EVENT] = 218"), 0);
  EXPECT_EQ(RowCount("SYSLOG", "[EVENT] = 290"), 1);
  EXPECT_EQ(RowCount("SLSND"), 1);
  EXPECT_TRUE(host.shown.empty());
}

TEST_F(SysLogTest, WhichEventsAreQueuedAndNotified) {
  struct Case {
    const char* what;
    std::int32_t mask;
    bool mm, outboxOn;
    int event;
    std::int64_t outRows;
    std::size_t notices;
  } cases[] = {
      {"edit is queued", 9, false, true, sysevent::RecordEdited, 1, 1},
      {"deletion is queued", 9, false, true, sysevent::RecordsDeleted, 1, 1},
      {"other events are not", 9, false, true, 219, 0, 0},
      {"MM: queued, no notice", 9, true, true, sysevent::RecordAdded, 1, 0},
      {"no mask, no outbox", 0, false, true, sysevent::RecordAdded, 0, 0},
      {"outbox switched off", 9, false, false, sysevent::RecordAdded, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db.deleteRows("SYSLOG", "");
    db.deleteRows("SLSND", "");
    noticeSaw.clear();
    StartLog(c.mask, c.mm);
    log->SetOutboxOn(c.outboxOn);
    log->Write(c.event, false, "45 1");
    EXPECT_EQ(RowCount("SYSLOG", "[DESC] = '45 1' And [WKSTN] = 7"), 1);
    EXPECT_EQ(RowCount("SLSND", "[SNDTO] = 9"), c.outRows);
    EXPECT_EQ(noticeSaw.size(), c.notices);
  }
}

TEST_F(SysLogTest, DatabaseErrorReport) {
  StartLog(0);
  const dao::DaoError error(dao::err::DuplicateKey, "The changes were not successful.", "DAO.Recordset");

  // Quiet: only the log row.
  EXPECT_EQ(ReportDaoError(error, "TRAN1", true), "3022 DAO.Recordset {TRAN1} {The changes were not successful.}");
  EXPECT_EQ(RowCount("SYSLOG", "[EVENT] = 290 And [DESC] = '3022 DAO.Recordset {TRAN1} {The changes were not "
                               "successful.}'"),
            1);
  EXPECT_TRUE(host.shown.empty());

  // Shown, with the help question; Yes asks the help library, then waits.
  std::vector<long> helped;
  std::vector<int> waited;
  report.SetDllHelp([&](const std::string&, long context) { helped.push_back(context); });
  report.SetWait([&](int ms) { waited.push_back(ms); });
  host.answer = msgbox::IdYes;
  ReportDaoError(error, "TRAN1", false);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text,
            "QET Database error:\r\nError Code: 3022  Source: DAO.Recordset\r\nDescription: The changes were not "
            "successful.\r\nTRAN1\r\n\nDisplay Help?");
  EXPECT_EQ(host.shown[0].style, msgbox::YesNo | msgbox::IconExclamation);
  EXPECT_EQ(helped.size(), 1u);
  EXPECT_EQ(waited, std::vector<int>{3000});

  host.answer = msgbox::IdNo;
  ReportDaoError(error, "", false);
  EXPECT_EQ(helped.size(), 1u);
  EXPECT_EQ(host.shown.back().text.find("\r\n\r\n"), std::string::npos);  // no context line
  EXPECT_EQ(RowCount("SYSLOG", "[EVENT] = 290"), 3);
}

TEST_F(SysLogTest, BrokenLogTableIsReportedOnceWithoutMoreRows) {
  StartLog(0);
  db.renameTable("SYSLOG", "SYSLOGX");
  log->Write(219, false, "x");
  // One message for the failed row; the report's own row is not attempted.
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_NE(host.shown[0].text.find("QET Database error"), std::string::npos);
  EXPECT_EQ(RowCount("SYSLOGX"), 0);
}

TEST_F(SysLogTest, HelpLibraryMissingIsSaidOnEveryRequest) {
  TempFolder empty;
  SetSystemLibraryFolder(empty.Path());
  GetProgramFolder();
  InitHelpFile();
  ASSERT_NE(HelpObject(), nullptr);
  EXPECT_EQ(HelpObject()->GetHelpFile(), StationConfig().strProgramFolder + "HALVIK.CHM");
  CallHelp(HelpObject(), 12, kHelpCommandTopic, nullptr);
  CallHelp(HelpObject(), 12, kHelpCommandTopic, nullptr);
  ASSERT_EQ(host.shown.size(), 2u);
  EXPECT_EQ(host.shown[1].text, "Error loading DLL HXHelp.dll");
  EXPECT_EQ(host.shown[1].caption, "Halvik");
  EXPECT_EQ(host.shown[1].style, msgbox::Ok | msgbox::IconExclamation);
}
