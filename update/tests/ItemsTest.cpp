// The command items run by an update window on a station of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "common/values/DateTime.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Value.h"
#include "update/tests/UpdateTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace dao = platform::dao;
namespace win = platform::win;
using updtest::UpdateTest;

// An OLE date counts days, with the hour as a fraction, so taking off whole days crosses months
// and years without further care. Today(10, 1) is yesterday at 10:00.
double Today(int hour = 0, int daysBack = 0) {
  CDateTime now = CDateTime::GetCurrentTime();
  return dao::oleDate(now.GetYear(), now.GetMonth(), now.GetDay(), hour) - daysBack;
}

// Keeps what the update program posts to other programs' windows.
class RecordingDesktop : public IStationDesktop {
 public:
  // The lookups answer that no window exists and PostCommand that nothing was posted; only
  // PostToWindowsTitled keeps a record.
  int RaiseWindowsTitled(std::string_view) override { return 0; }
  WindowId FindWindowTitled(std::string_view) override { return 0; }
  bool IsWindow(WindowId) override { return false; }
  bool PostCommand(WindowId, int) override { return false; }
  // Returns 1, as if one window had taken the message. The prefix is copied into a string because
  // the view may not outlive the call.
  int PostToWindowsTitled(std::string_view prefix, unsigned msg, long w, long l) override {
    posts.push_back({std::string(prefix), msg, w, l});
    return 1;
  }
  struct Post {
    std::string prefix;
    unsigned msg;
    long w, l;
  };
  std::vector<Post> posts;
};

// Station fixture whose desktop calls end in a recorder. StationServices is given the address of a
// member, so TearDown must take it back before the fixture is destroyed, and does so only after
// the base class has finished with the program.
class ItemsTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    StationServices().SetDesktop(&desktop);
  }
  void TearDown() override {
    UpdateTest::TearDown();
    StationServices().SetDesktop(nullptr);
  }
  // Adds a single-record transaction. Of the values set here, timeout is the only date, so it
  // decides how far a posting run moves the row.
  void AddTran(const char* table, double number, double timeout) {
    Exec([&](dao::Database& db) {
      auto rs = db.openRecordset(table);
      rs->addNew();
      rs->setValue("TRANNUM", number);
      rs->setValue("MULTIPLE", 0);
      rs->setValue("TIMEOUT", timeout);
      rs->setValue("STATION", 1);
      rs->update();
    });
  }
  void AddSysLog(int event, double time) {
    Exec([&](dao::Database& db) {
      auto rs = db.openRecordset("SYSLOG");
      rs->addNew();
      rs->setValue("EVENT", event);
      rs->setValue("TIME", time);
      rs->update();
    });
  }
  long Count(const std::string& table) { return static_cast<long>(Column("SELECT TRANNUM FROM " + table).size()); }
  RecordingDesktop desktop;
};

TEST_F(ItemsTest, ExportsOfOneTablePlainDatedAndByDay) {
  const std::string dir = folder->root.string();
  // Counted before T1 and T2 are added, hence the + 2; this way the test does not depend on the
  // vehicles the station folder starts with.
  const std::size_t vehicles = Column("SELECT ID FROM VEH").size() + 2;
  Exec([](dao::Database& db) {
    db.deleteRows("SYSLOG", "");
    for (const char* id : {"T1", "T2"}) {
      auto rs = db.openRecordset("VEH");
      rs->addNew();
      rs->setValue("ID", id);
      rs->update();
    }
  });
  // One entry each for today, yesterday and the day before, so an export of a single day must hold
  // exactly one.
  AddSysLog(900, Today(10));
  AddSysLog(901, Today(10, 1));
  AddSysLog(902, Today(10, 2));
  // Nine dated exports of earlier days and a file of the operator's.
  for (int day = 1; day <= 9; ++day) std::ofstream(dir + "/SL2026110" + std::to_string(day) + ".ASC") << "x";
  std::ofstream(dir + "/SLnotes.ASC") << "keep";

  // The letter after the file name picks the day: Y yesterday, T today, none the whole table. The
  // * in the name becomes today's date even when yesterday's entries are written. A refused day
  // and an unknown table number do not end the run.
  Run({"/X:0," + dir + "/VEH.ASC", "/X:75," + dir + "/SL*.ASC,Y", "/X:75," + dir + "/TODAY.ASC,T",
       "/X:75," + dir + "/BAD.ASC,Z", "/X:99"});
  const std::string log = LogText();
  EXPECT_NE(log.find("Exported " + std::to_string(vehicles) + " VEH " + dir + "/VEH.ASC records"), std::string::npos) << log;
  const std::string dated = dir + "/SL" + CDateTime::GetCurrentTime().Format("%Y%m%d") + ".ASC";
  EXPECT_NE(log.find("Exported 1 SYSLOG " + dated + " records"), std::string::npos) << log;
  EXPECT_NE(Read(dated).find("901"), std::string::npos);
  EXPECT_EQ(Read(dated).find("900"), std::string::npos);
  // The kept seven: the six newest of the old days and today's; the
  // operator's file is not one of ours.
  EXPECT_FALSE(fs::exists(dir + "/SL20261101.ASC"));
  // Nine old files and the new one make ten, so keeping seven drops 01 to 03, and 04 is the oldest
  // left.
  EXPECT_FALSE(fs::exists(dir + "/SL20261103.ASC"));
  EXPECT_TRUE(fs::exists(dir + "/SL20261104.ASC"));
  EXPECT_TRUE(fs::exists(dir + "/SLnotes.ASC"));
  EXPECT_NE(Read(dir + "/TODAY.ASC").find("900"), std::string::npos);
  EXPECT_NE(log.find("Day [Z] refused"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir + "/BAD.ASC"));
  EXPECT_NE(log.find("Command item: X:99"), std::string::npos);
  EXPECT_NE(log.find("Finished with command line"), std::string::npos);
  EXPECT_TRUE(main->alive());  // no Q: the program stays open
}

TEST_F(ItemsTest, PostingKindsMoveTheirRecords) {
  AddTran("TRAN1", 1, Today(10));     // today: stays in a daily run
  AddTran("TRAN1", 2, Today(10, 1));  // yesterday
  AddTran("TRAN4", 3, Today(10, 400));
  Run({"/P:4"});
  EXPECT_EQ(Column("SELECT TRANNUM FROM TRAN1"), std::vector<std::string>{"1"});
  EXPECT_EQ(Count("TRAN2") + Count("TRAN3"), 1);  // yesterday may lie in last month
  // Kind 0 takes today's row as well, which the daily run left in place, and kind 3 clears the row
  // of 400 days ago out of TRAN4.
  Run({"/P:0", "/P:3"});
  EXPECT_EQ(Count("TRAN1"), 0);
  EXPECT_EQ(Count("TRAN4"), 0);
  const std::string log = LogText();
  EXPECT_NE(log.find("Posting 0"), std::string::npos);
  EXPECT_NE(log.find("Posting 3"), std::string::npos);
  const auto events = Column("SELECT EVENT FROM SYSLOG WHERE EVENT = 212");
  EXPECT_EQ(events.size(), 5u);  // three of the daily run, one each of the others
}

TEST_F(ItemsTest, BackupsRotateAndANamedTargetIsChecked) {
  Exec([](dao::Database& db) {
    auto rs = db.openRecordset("ACCUM");
    // A value other than zero, so that the check for "0" further down proves the backup has reset
    // it.
    rs->edit();
    rs->setValue("BUEXT", 5);
    rs->update();
  });
  // A new vehicle before each backup marks which run made it. After four runs Backup1 holds R0 to
  // R3, Backup2 R0 to R2 and Backup3 R0 and R1; the very first backup has dropped out.
  for (int run = 0; run < 4; ++run) {
    Exec([&](dao::Database& db) {
      auto rs = db.openRecordset("VEH");
      rs->addNew();
      rs->setValue("ID", "R" + std::to_string(run));
      rs->update();
    });
    Run({"/B"});
  }
  const auto backup = [&](int n) { return Read(DataFile("Backup" + std::to_string(n) + "/VEH.ASC")); };
  EXPECT_NE(backup(1).find("R3"), std::string::npos);
  EXPECT_EQ(backup(2).find("R3"), std::string::npos);
  EXPECT_NE(backup(2).find("R2"), std::string::npos);
  EXPECT_EQ(backup(3).find("R2"), std::string::npos);
  EXPECT_NE(backup(3).find("R1"), std::string::npos);
  EXPECT_FALSE(fs::exists(DataFile("Backup4")));
  EXPECT_FALSE(fs::exists(DataFile("Backup.new")));
  // One message per backup, with the number of tables in w and of records in l. The last l is
  // larger because three more vehicles had been added by then.
  ASSERT_EQ(desktop.posts.size(), 4u);
  EXPECT_EQ(desktop.posts[0].prefix, "Halvik");
  EXPECT_EQ(desktop.posts[0].msg, platform::win::WM_USER + 201u);
  EXPECT_GT(desktop.posts[0].w, 20);  // tables
  EXPECT_GT(desktop.posts[3].l, desktop.posts[0].l);  // records
  EXPECT_EQ(Column("SELECT BUEXT FROM ACCUM").at(0), "0");

  // A named folder, with a blank carried as %20; one that is not there.
  const fs::path named = folder->root / "My Backups";
  fs::create_directories(named);
  desktop.posts.clear();
  Run({"/B:" + (folder->root / "My%20Backups").string(), "/B:" + (folder->root / "none").string()});
  EXPECT_TRUE(fs::exists(named / "VEH.ASC"));
  // Only the folder that exists leads to a message, and a named target posts WM_USER + 202 where
  // the rotating backups post + 201.
  ASSERT_EQ(desktop.posts.size(), 1u);
  EXPECT_EQ(desktop.posts[0].msg, platform::win::WM_USER + 202u);
  EXPECT_NE(LogText().find("is not a folder: no backup"), std::string::npos);
}

TEST_F(ItemsTest, PurgeScansAndCompaction) {
  Exec([](dao::Database& db) {
    db.deleteRows("SYSLOG", "");
    for (const char* id : {"A1", "A2", "A3"}) {
      auto rs = db.openRecordset("USR1");
      rs->addNew();
      rs->setValue("ID", id);
      rs->update();
    }
  });
  AddSysLog(900, Today(10, 20));
  AddSysLog(901, Today(10, 5));
  AddSysLog(902, Today(10, 0));
  const std::string scans = folder->root.string() + "/scans.txt";
  // Awkward input on purpose: an empty line, blanks around an ID, an unknown ID with a quote that
  // would end an SQL string, and a last line without a line end. Three of them match a row.
  std::ofstream(scans, std::ios::binary) << "A1\r\n\r\n  A2 \r\nZZ'\r\nA3";
  // U:10 purges entries older than ten days: the one of 20 days ago goes, those of 5 days ago and
  // today stay, hence one deleted.
  Run({"/U:10", "/O:" + scans, "/U:99999"});
  const std::string log = LogText();
  EXPECT_NE(log.find("Deleted [1] system log entries"), std::string::npos) << log;
  EXPECT_NE(log.find("Scanned [3] Boxes"), std::string::npos) << log;
  EXPECT_NE(log.find("Purge refused"), std::string::npos);
  EXPECT_EQ(Column("SELECT ID FROM USR1 WHERE SCAN <> 0 ORDER BY ID"), (std::vector<std::string>{"A1", "A2", "A3"}));

  // Compaction: the old file kept as B, both with the password; refused
  // while another holder has the database open.
  Run({"/C"});
  const fs::path bFile = folder->dataFolder / "QETDATAB.MDB";
  ASSERT_TRUE(fs::exists(bFile)) << LogText();
  // An open with a wrong password must throw for both files, which shows that compaction left
  // neither of them unprotected.
  for (const fs::path& file : {folder->dbPath, bFile}) {
    platform::dao::Database db;
    platform::dao::OpenOptions wrong;
    wrong.password = "not it";
    EXPECT_THROW(db.open(file.string(), wrong), platform::dao::DaoError) << file;
  }
  EXPECT_NE(Column("SELECT LASTCOMP FROM ACCUM").at(0), "");
  EXPECT_TRUE(main->Database().isOpen());

  // Stays open until the test ends, so the second C finds the database held by someone else.
  platform::dao::Database other;
  platform::dao::OpenOptions options;
  options.password = DefaultDbPassword();
  other.open(folder->dbPath.string(), options);
  // Removed so that a B file found after the failed run could only come from that run.
  fs::remove(bFile);
  Run({"/C"});
  EXPECT_NE(LogText().find("Compaction failed"), std::string::npos) << LogText();
  EXPECT_FALSE(fs::exists(bFile));
  // Compaction needs the program's own database closed; it must be open again afterwards, on
  // failure too.
  EXPECT_TRUE(main->Database().isOpen());
}

TEST_F(ItemsTest, RunEndsQuitDelaysAndUnknownLetters) {
  // An unknown letter stops the run: C never comes.
  Run({"/Z", "/C"});
  EXPECT_NE(LogText().find("Command item: Z"), std::string::npos);
  EXPECT_EQ(LogText().find("Command item: C"), std::string::npos);
  EXPECT_EQ(LogText().find("Finished with command line"), std::string::npos);
  // The run is left unfinished, not ended: it still counts as running and the finishing line is
  // never logged.
  EXPECT_TRUE(main->CommandLineRunning());

  // A leading * makes the target a host with a port, otherwise it is a folder with an alternate;
  // the site range comes last. Port 70000 is above 65535, the highest there is, and site 40 above
  // 32. Both are refused, yet the run goes on to Q.
  Run({"/W:*site.example:4000,,1,2", "/W:/srv/out,/srv/alt,3,0", "/W:*host:70000", "/W:*h,,1,40", "/Q:5"});
  const std::string log = LogText();
  EXPECT_NE(log.find("Write Trans to PC Name/IP [site.example] Port [4000] Site From [1] To [2]"), std::string::npos);
  EXPECT_NE(log.find("Write Trans to [/srv/out] Alt [/srv/alt] Site From [3] To [0]"), std::string::npos);
  EXPECT_NE(log.find("Port [70000] refused"), std::string::npos);
  EXPECT_NE(log.find("Site numbers are 1 to 32"), std::string::npos);
  EXPECT_NE(log.find("Automatic exit in 5 minutes"), std::string::npos);
  // Four of the five minutes pass with the window alive; the fifth closes it.
  loop->advance(4 * 60000);
  loop->pumpMessages();
  EXPECT_TRUE(main->alive());
  loop->advance(60000);
  loop->pumpMessages();
  EXPECT_FALSE(main->alive());

  Run({"/Q"});
  // Without a number Q does not wait: the window is gone by the time Run returns.
  EXPECT_FALSE(main->alive());
}

TEST_F(ItemsTest, ErrorBoxesOfARunGoToTheLog) {
  Run({"/O:/nonexistent/scans.txt"});
  EXPECT_NE(LogText().find("Error opening file [/nonexistent/scans.txt] to import"), std::string::npos) << LogText();
  // asked() lists the boxes put to the user; during a command line run there may be none, as
  // nobody is there to answer.
  EXPECT_TRUE(loop->headless()->asked().empty());
  // Started by hand, the same error is a box again.
  main->send(win::WM_COMMAND, updcmd::ImportFolder);  // the folder browser: cancelled
  EXPECT_EQ(loop->headless()->asked().size(), 1u);
}

TEST_F(ItemsTest, TheLogFileKeepsEachRunAndNSkipsIt) {
  Run({"/U", "/Q"});
  Run({"/U", "/Q"});
  Run({"/N", "/U", "/Q"});
  const std::string file = Read(DataFile("UPD_LOG.TXT"));
  std::size_t runs = 0;
  // The program's title stands once per logged run, so counting it counts the runs. Stepping at
  // past each match keeps find from returning the same one again.
  for (std::size_t at = 0; (at = file.find("Halvik Update Program", at)) != std::string::npos; ++at) ++runs;
  // Two of three: the runs without N are both kept, so the second did not overwrite the first, and
  // the run with N wrote nothing.
  EXPECT_EQ(runs, 2u) << file;
  EXPECT_NE(file.find("\r\n\r\nCommand item: U\r\n"), std::string::npos);
  EXPECT_NE(file.find("Finished with command line\r\n\r\n"), std::string::npos);
}

}  // namespace
