/*
 * Runs the posting, range deletion and range export against a temporary database of real rows,
 * with recorders in place of the host, the log and the message boxes. The fixture opens a fresh
 * database for each case and installs it in the station globals, which are process-wide and so are
 * reset before and after. A case fills tables with Add, runs one operation, then reads back keys,
 * counts, log texts and messages. The host's pump hook lets a case step in between batches, either
 * to request a stop or to have a forked child killed.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/core/Station.h"
#include "common/core/StatusLine.h"
#include "common/records/TblData.h"
#include "common/records/TranCounts.h"
#include "common/ascii/RecordAscii.h"
#include "common/ui/RecordExport.h"
#include "common/records/tests/TempStationDb.h"
#include "common/ui/ProgressDlg.h"
#include "common/values/DateTime.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/win/Clock.h"
#include "platform/win/Loop.h"
#include "weighing/post/PostCore.h"
#include "weighing/post/tests/RecordingLog.h"

namespace {

namespace dao = platform::dao;

using posttest::RecordingLog;

// Keeps what the loops show, with the loop's time, and reports errors by number.
class RecordingHost : public IPostHost {
 public:
  // Stamps each text with the current loop's time, or 0 when no loop exists; the lock case
  // measures the spacing of retries from these stamps.
  void ShowStatus(std::string_view text) override {
    platform::win::Loop* loop = platform::win::Loop::currentOrNull();
    statuses.emplace_back(loop ? loop->now() : 0, std::string(text));
  }
  // The hook runs inside the posting loop after a batch, so what it sets is seen before the next
  // batch starts.
  void Pump() override {
    ++pumps;
    if (onPump) onPump();
  }
  void ReportError(const dao::DaoError& e, std::string_view) override { errors.push_back(e.code()); }
  void TableDone() override { ++tables; }
  std::vector<std::pair<std::uint64_t, std::string>> statuses;
  std::vector<int> errors;
  std::function<void()> onPump;
  int pumps = 0, tables = 0;
};

// Noon by default, so a bound built with it lies inside its day; the range cases depend on the
// code widening bounds to whole days.
double Day(int month, int day, int hour = 12) { return CDateTime(2024, month, day, hour, 0, 0).GetValue(); }

struct Row {
  double number;
  int multiple;
  double timeout;
  const char* station = "S1";
  const char* vehicle = "V1";
};

class PostCoreTest : public ::testing::Test {
 protected:
  // The stop and busy flags outlive a case, so one left raised would spill into the next.
  void SetUp() override {
    StationGlobals() = {};
    StationStopFlag() = false;
    PostBusyFlag() = false;
    path = stationtest::OpenTempStationDb(dir, db, "halvik-post");
    StationGlobals().pDatabase = &db;
    StationGlobals().pMsgHost = &messages;
  }
  // The globals go first, so that nothing there still points at the database while it is closed.
  void TearDown() override {
    StationGlobals() = {};
    stationtest::CloseTempStationDb(dir, db);
  }
  // Adds all rows in one transaction, with the recordset released before the commit; the rows are
  // visible to the run under test once this returns.
  void Add(const char* table, const std::vector<Row>& rows) {
    db.workspace().beginTrans();
    auto rs = db.openRecordset(table, dao::RecordsetType::Table);
    for (const Row& r : rows) {
      rs->addNew();
      rs->setValue("TRANNUM", r.number);
      rs->setValue("MULTIPLE", r.multiple);
      rs->setValue("TIMEOUT", r.timeout);
      rs->setValue("STATION", r.station);
      rs->setValue("VEHID", r.vehicle);
      rs->update();
    }
    rs.reset();
    db.workspace().commitTrans();
  }
  // "number/multiple vehicle" of every row, in key order.
  std::string Keys(const char* table) {
    dao::RecordsetOptions o;
    // Comparisons are on the whole string, so the order must be fixed. A blank follows each row,
    // as in "1/0V1 2/0V1 ", and an empty table gives "".
    o.sort = "[TRANNUM], [MULTIPLE]";
    auto rs = db.openRecordset(table, dao::RecordsetType::Snapshot, o);
    std::string out;
    for (; !rs->isEOF(); rs->moveNext())
      out += rs->value("TRANNUM").asText() + "/" + rs->value("MULTIPLE").asText() + rs->value("VEHID").asText() + " ";
    return out;
  }
  // The table index counts from 0: 0 posts TRAN1 to TRAN2, and 3 clears TRAN4. A default range has
  // no dates and takes all rows.
  CPostResult Post(int table, CPostRange range = {}) {
    CPostOptions o;
    o.table = table;
    o.range = range;
    return PostTranTable(&db, o, host, &log);
  }

  class Messages : public IMessageHost {
   public:
    int ShowMessage(std::string_view text, std::string_view, unsigned) override {
      texts.emplace_back(text);
      return 1;
    }
    // Keeps the message number as text and replies with `answer`, which a case must change
    // beforehand if the code asks a yes/no question.
    int ShowLangMessage(int id, unsigned, const std::vector<platform::sys::FormatArg>&) override {
      texts.push_back(std::to_string(id));
      return answer;
    }
    std::vector<std::string> texts;
    int answer = msgbox::IdOk;
  } messages;
  std::string dir, path;
  dao::Database db;
  RecordingHost host;
  RecordingLog log;
};

// Three days of records; each case posts TRAN1 to TRAN2 over a range.
TEST_F(PostCoreTest, RangesPostTheirDays) {
  struct Case {
    const char* name;
    CPostRange range;
    const char* posted;
    PostEnd end;
  };
  // A zero date leaves that side open. Row 2 is at midnight and row 3 at 23:00, so they test the
  // edges of a day. "One day excl" starts behind January 2, finds row 3 and stops at once:
  // completed with nothing posted. "After the last day" finds no row to start from, which is
  // NoStart.
  const Case cases[] = {
      {"no dates: all", {}, "1/0V1 2/0V1 3/0V1 ", PostEnd::Completed},
      {"from only, incl", {Day(1, 2), 0, true}, "2/0V1 3/0V1 ", PostEnd::Completed},
      {"to only, excl", {0, Day(1, 2), false}, "1/0V1 ", PostEnd::Completed},
      {"one day incl", {Day(1, 2), Day(1, 2), true}, "2/0V1 ", PostEnd::Completed},
      {"one day excl", {Day(1, 2), Day(1, 2), false}, "", PostEnd::Completed},
      {"after the last day", {Day(1, 3), Day(1, 3), false}, "", PostEnd::NoStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows left in TRAN2 by the previous case would count as already posted and change the result.
    db.deleteRows("TRAN1", "");
    db.deleteRows("TRAN2", "");
    Add("TRAN1", {{1, 0, Day(1, 1)}, {2, 0, Day(1, 2, 0)}, {3, 0, Day(1, 3, 23)}});
    log.rows.clear();
    CPostResult r = Post(0, c.range);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(Keys("TRAN2"), c.posted);
    EXPECT_EQ(r.moved + CountTranRecords(&db, 0), 3);
    // A run that found a start is logged even when it moved nothing; NoStart leaves no log row.
    EXPECT_EQ(log.rows.size(), c.end == PostEnd::NoStart ? 0u : 1u);
  }
  // Holds because the NoStart case is the last in the table.
  EXPECT_EQ(messages.texts.back(), postmsg::NoStartRecord);
  EXPECT_FALSE(PostBusyFlag());
}

TEST_F(PostCoreTest, DuplicatesAreDroppedAndClashesRenumbered) {
  // 5: already posted (same station and time); 7: another transaction holds
  // the number in the target, so both rows of 7 move to 7.1.
  Add("TRAN1", {{5, 0, Day(1, 1)}, {7, 0, Day(1, 2)}, {7, 1, Day(1, 2)}, {8, 0, Day(1, 3)}});
  Add("TRAN2", {{5, 0, Day(1, 1)}, {7, 0, Day(1, 1), "S2", "OTHER"}, {7, 1, Day(1, 1), "S2", "OTHER"}});
  CPostResult r = Post(0, {0, 0, false});
  EXPECT_EQ(r.end, PostEnd::Completed);
  EXPECT_EQ(r.duplicates, 1);
  // Counts rows, not numbers: 7/0 and 7/1 both move to 7.1.
  EXPECT_EQ(r.renumbered, 2);
  EXPECT_EQ(Keys("TRAN1"), "");
  EXPECT_EQ(Keys("TRAN2"), "5/0V1 7/0OTHER 7/1OTHER 7.1/0V1 7.1/1V1 8/0V1 ");
  ASSERT_EQ(log.rows.size(), 1u);
  EXPECT_EQ(log.rows[0].first, 212);
  // The text holds the table index, then the four table counts and their sum before and after the
  // run. The sum falls from 7 to 6 because the duplicate 5/0 is dropped from TRAN1 without being
  // added to TRAN2.
  EXPECT_EQ(log.rows[0].second, "0 \"4 3 0 0 7 \" \"0 6 0 0 6  Dup. 1 Dup. Chg. 2 7>7.1\"");
}

TEST_F(PostCoreTest, LogTextsOfRunsWithDatesAndClearing) {
  Add("TRAN4", {{1, 0, Day(3, 1)}, {2, 0, Day(3, 5)}});
  CPostResult r = Post(3, {Day(3, 1), Day(3, 1), true});
  EXPECT_EQ(r.moved, 1);
  EXPECT_EQ(Keys("TRAN4"), "2/0V1 ");
  ASSERT_EQ(log.rows.size(), 1u);
  // With a range, the dates stand between the table index and the counts. Clearing has no target
  // table, so the sum drops from 2 to 1.
  EXPECT_EQ(log.rows[0].second, "3 03/01/2024 - 03/01/2024 \"0 0 0 2 2 \" \"0 0 0 1 1 \"");
}

TEST_F(PostCoreTest, SecondPressStopsAfterTheBatch) {
  std::vector<Row> rows;
  for (int i = 1; i <= 120; ++i) rows.push_back({double(i), 0, Day(1, 1) + i / 10000.0});
  Add("TRAN1", rows);
  // The flag goes up at the first pump, after the first 50 rows are committed; 70 of the 120 stay
  // behind.
  host.onPump = [] { StationStopFlag() = true; };
  CPostResult r = Post(0);
  EXPECT_EQ(r.end, PostEnd::Stopped);
  EXPECT_EQ(r.moved, 50);
  EXPECT_EQ(CountTranRecords(&db, 0), 70);
  EXPECT_EQ(CountTranRecords(&db, 1), 50);
  // The run lowers the flag itself, so a later run does not stop at once.
  EXPECT_FALSE(StationStopFlag());
  ASSERT_EQ(log.rows.size(), 1u);
  EXPECT_TRUE(log.rows[0].second.ends_with("\" \"Stopped before completion\" ")) << log.rows[0].second;
  EXPECT_EQ(host.statuses[1].second, "Posted 50 records");
}

TEST_F(PostCoreTest, BatchesNeverSplitATransaction) {
  std::vector<Row> rows;
  for (int i = 1; i <= 60; ++i) rows.push_back({double(i), 0, Day(1, 1) + i / 10000.0});
  // Gives number 50 the rows 50/0 to 50/4. The 50th row in key order is 50/0, so a plain cut at 50
  // would leave four rows of the same transaction behind.
  for (int m = 1; m < 5; ++m) rows.push_back({50, m, Day(1, 1) + 50 / 10000.0});
  Add("TRAN1", rows);
  host.onPump = [] { StationStopFlag() = true; };
  CPostResult r = Post(0);
  EXPECT_EQ(r.moved, 54);  // the first 49 numbers and all five rows of 50
  EXPECT_EQ(Keys("TRAN2").find("51/"), std::string::npos);
}

TEST_F(PostCoreTest, RangeDeleteCoversEveryTable) {
  for (const char* t : {"TRAN1", "TRAN2", "TRAN3", "TRAN4"}) Add(t, {{1, 0, Day(2, 1)}, {2, 0, Day(2, 2)}});
  CDeleteResult r = DeleteTranRange(&db, {Day(2, 2), 0, true}, host, &log);
  EXPECT_EQ(r.deleted, 4);
  // The host is told once for each table, so a progress display can step four times.
  EXPECT_EQ(host.tables, 4);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(CountTranRecords(&db, n), 1);
  ASSERT_EQ(log.rows.size(), 1u);
  // The open end of the range leaves its date blank after the dash.
  EXPECT_EQ(log.rows[0].second, "02/02/2024 -  ");
  // A closed or null database counts as -1, which keeps it apart from an empty table's 0.
  db.close();
  EXPECT_EQ(CountTranRecords(&db, 0), -1);
  EXPECT_EQ(CountTranRecords(nullptr, 0), -1);
}

// Another connection holds the database's write lock for the whole run.
TEST_F(PostCoreTest, LockRetriesAreBounded) {
  Add("TRAN1", {{1, 0, Day(1, 1)}});
  Add("TRAN4", {{1, 0, Day(1, 1)}});
  db.close();
  dao::OpenOptions o;
  o.password = stationtest::kTestDbPassword;
  // Keeps the real wait of each failed try short; the pauses between tries are measured on the
  // loop's manual clock instead.
  o.lockTimeout = std::chrono::milliseconds(5);
  db.open(path, o);
  dao::Database other;
  other.open(path, o);
  other.workspace().beginTrans();
  platform::win::Loop loop(std::make_unique<platform::win::ManualClock>());

  struct Case {
    int table, tries;
    const char* prefix;
    std::uint64_t apart;
  };
  // Posting tries 31 times, 2000 apart, which spans 60000 on the loop's clock; clearing tries 20
  // times, 1000 apart, which spans 19000.
  for (Case c : {Case{0, 31, "Lock Retry ", 2000}, Case{3, 20, "Retry ", 1000}}) {
    SCOPED_TRACE(c.table);
    host.statuses.clear();
    host.errors.clear();
    CPostResult r = Post(c.table);
    EXPECT_EQ(r.end, PostEnd::Failed);
    std::vector<std::uint64_t> times;
    for (auto& [t, text] : host.statuses)
      if (text.starts_with(c.prefix)) times.push_back(t);
    ASSERT_EQ(times.size(), std::size_t(c.tries));
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], c.apart);
    // One error is reported after the last try, not one for each try.
    EXPECT_EQ(host.errors, std::vector<int>{dao::err::TableInUse});
  }
  EXPECT_TRUE(host.statuses[1].second.starts_with("Retry 1 3262 ")) << host.statuses[1].second;
  // The lock is released before counting, and the counts then show that the failed runs moved
  // nothing.
  other.workspace().rollback();
  other.close();
  EXPECT_EQ(CountTranRecords(&db, 0), 1);
  EXPECT_EQ(CountTranRecords(&db, 3), 1);
}

// A child posts a large TRAN1 and is killed; every transaction must be in
// exactly one of TRAN1 and TRAN2, unchanged.
TEST_F(PostCoreTest, KilledRunsLoseAndDoubleNothing) {
  const char* env = std::getenv("HALVIK_POST_CRASH_ROWS");
  // The count must be at least 500: below that, count / 50 / 10 is 0, the third child never
  // reports its batch and the read below fails.
  const int count = env ? std::atoi(env) : 20000;  // the README names the 100,000 run
  std::vector<Row> rows;
  rows.reserve(count);
  for (int i = 1; i <= count; ++i)
    rows.push_back({double(i), i % 3 == 0 ? 1 : 0, Day(1, 1) + i / 200000.0, "S1", i % 2 ? "ODD" : "EVEN"});
  Add("TRAN1", rows);
  // Merges both tables into one map by key. A row present in both is counted as doubled, while a
  // lost or altered row shows when the map is compared with the original.
  auto snapshot = [&] {
    std::map<std::string, std::string> all;  // key -> values
    int doubled = 0;
    for (const char* t : {"TRAN1", "TRAN2"}) {
      auto rs = db.openRecordset(t, dao::RecordsetType::Snapshot);
      for (; !rs->isEOF(); rs->moveNext()) {
        std::string values;
        for (int i = 0; i < rs->fieldCount(); ++i) values += rs->value(i).asText() + "|";
        auto [it, added] = all.emplace(rs->value("TRANNUM").asText() + "/" + rs->value("MULTIPLE").asText(), values);
        if (!added) ++doubled;
      }
    }
    EXPECT_EQ(doubled, 0);
    return all;
  };
  const auto original = snapshot();
  // Closed before the fork, so that parent and child do not share a connection; the child opens
  // its own.
  db.close();

  // Each kill: after `batches` commits, then `extraMs` later (0: right
  // after a commit, between batches).
  struct Kill {
    int batches, extraMs;
  };
  const int batchesAll = count / 50;
  // With 20000 rows there are 400 batches, and the kills come after 3, 9, 40 and 80 of them. The
  // database is not refilled in between, so each child continues where the killed one stopped.
  for (Kill k : {Kill{3, 0}, Kill{batchesAll / 50 + 1, 2}, Kill{batchesAll / 10, 0}, Kill{batchesAll / 5, 7}}) {
    SCOPED_TRACE(k.batches);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      dao::Database mine;
      dao::OpenOptions o;
      o.password = stationtest::kTestDbPassword;
      mine.open(path, o);
      RecordingHost h;
      int batches = 0;
      h.onPump = [&] {
        if (++batches == k.batches) {
          char c = 1;
          if (write(pipeFds[1], &c, 1) != 1) _exit(3);
          // Holds the child between two batches until the kill; without it the child would go on
          // posting and the moment of death would be left to chance.
          if (k.extraMs == 0) pause();
        }
      };
      CPostOptions po;
      PostTranTable(&mine, po, h, nullptr);
      // Leaves without returning into the test framework, whose teardown would otherwise also run
      // in the child and close the parent's temporary database.
      _exit(0);
    }
    // With the parent's write end closed, a child that dies early makes the read return 0 instead
    // of blocking.
    close(pipeFds[1]);
    char c = 0;
    ASSERT_EQ(read(pipeFds[0], &c, 1), 1);
    if (k.extraMs) usleep(k.extraMs * 1000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeFds[0]);
    // Proves the child died from the kill and had not already finished its run.
    ASSERT_TRUE(WIFSIGNALED(status));
    dao::OpenOptions o;
    o.password = stationtest::kTestDbPassword;
    db.open(path, o);
    EXPECT_EQ(snapshot(), original);
    EXPECT_GT(CountTranRecords(&db, 1), 0);
    db.close();
  }
  dao::OpenOptions o;
  o.password = stationtest::kTestDbPassword;
  db.open(path, o);
  CPostResult r = Post(0);
  EXPECT_EQ(r.end, PostEnd::Completed);
  // A row committed to TRAN2 but still in TRAN1 after a kill would show up here as a duplicate.
  EXPECT_EQ(r.duplicates, 0);
  EXPECT_EQ(r.renumbered, 0);
  EXPECT_EQ(CountTranRecords(&db, 0), 0);
  EXPECT_EQ(CountTranRecords(&db, 1), count);
  EXPECT_EQ(snapshot(), original);
}

}  // namespace

namespace {

// Reads in binary, so line ends are counted as stored; a file that cannot be opened gives an empty
// string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The range export reads every transaction table through ALLTRANS.
TEST_F(PostCoreTest, RangeExportWritesTheSelectedRows) {
  Add("TRAN1", {{1, 0, Day(4, 1)}, {2, 0, Day(4, 2)}});
  Add("TRAN3", {{3, 0, Day(4, 2), "S1", "OLD"}, {4, 0, Day(4, 3)}});
  const CPostRange range{Day(4, 2), Day(4, 2), true};
  // Both noon bounds widen to the full day when included. An excluded start instead begins after
  // 23:59:59 of its day, as the next check shows.
  EXPECT_EQ(TranRangeFilter(range), "[TIMEOUT] >= #04/02/2024 00:00:00# And [TIMEOUT] <= #04/02/2024 23:59:59#");
  EXPECT_EQ(TranRangeFilter({Day(4, 2), 0, false}), "[TIMEOUT] > #04/02/2024 23:59:59#");
  CTblData tran(&db, "TRAN1");
  tran.Init(30);
  const std::string file = dir + "/T20240402.ASC";
  EXPECT_EQ(ExportRecords(tran, file, TranRangeFilter(range), false, "ALLTRANS"), 2);
  const std::string text = ReadFile(file);
  EXPECT_TRUE(text.starts_with("\"TRANNUM\",")) << text.substr(0, 40);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  EXPECT_NE(text.find("\"OLD\""), std::string::npos);
  EXPECT_EQ(tran.GetExportFolder(), dir);

  // A folder that does not exist gives 0 rows and a message, not an exception.
  EXPECT_EQ(ExportRecords(tran, dir + "/none/T.ASC", "", false, "ALLTRANS"), 0);
  EXPECT_EQ(messages.texts.back(), "3002");
}

// A full disk after three rows: the volume closes with its control file, the
// user goes on, and the last volume's control file follows.
TEST_F(PostCoreTest, RangeExportSpansVolumes) {
  std::vector<Row> rows;
  for (int i = 1; i <= 5; ++i) rows.push_back({double(i), 0, Day(5, 1) + i / 1000.0});
  Add("TRAN1", rows);
  // Static because the query is a lambda without captures, and set to 0 apart from its declaration
  // so that a repeated run starts afresh.
  static int calls;
  calls = 0;
  FreeSpaceQuery previous = SetFreeSpaceQuery([](const std::string&) -> std::optional<std::uint64_t> {
    // Three queries report room and the fourth none, so the first volume ends after rows 1 to 3;
    // later queries report room again.
    return ++calls == 4 ? 0 : 1 << 20;
  });
  CTblData tran(&db, "TRAN1");
  tran.Init(30);
  const std::string file = dir + "/EXP.ASC";
  messages.answer = msgbox::IdYes;
  EXPECT_EQ(ExportRecords(tran, file, "", false, "ALLTRANS"), 5);
  // The query is process-wide, so the previous one is put back before the results are checked.
  SetFreeSpaceQuery(previous);
  // The control files give the rows in their volume and the total: 3 of 5, then 2 of 5. The first
  // begins with C and the last with F.
  EXPECT_EQ(ReadFile(dir + "/EXP.001"), "C 0000003 0000005");
  EXPECT_EQ(ReadFile(dir + "/EXP.002"), "F 0000002 0000005");
  const std::string last = ReadFile(file);
  EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 3);  // the header and rows 4 and 5
  EXPECT_EQ(messages.texts.back(), "3120");
}

}  // namespace
