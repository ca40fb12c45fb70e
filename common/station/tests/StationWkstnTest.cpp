/*
 * Checks how UpdateWkstnRecord keeps a workstation's row in the WKSTN table through start, login,
 * watchdog and exit. The fixture makes this process workstation 3; the tests add rows of other
 * stations, call the modes in turn and read the table back as a map. Times are stored in days, so
 * fresh ones are compared with a tolerance of two seconds. The last test takes away the table and
 * then the database to fix the result codes.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/station/StationServices.h"
#include "common/records/tests/TblFixture.h"

namespace {

struct Row {
  std::string oper;
  double login = 0, watchdog = 0;  // 0: null
};

// The default station database; this is workstation 3.
class WkstnTest : public tbltest::TblTest {
 protected:
  void SetUp() override {
    TblTest::SetUp();
    StationGlobals().byWorkstation = 3;
  }

  // A row of another station whose watchdog is `minutesAgo` old (< 0: null).
  void AddStation(int wkstn, double minutesAgo) {
    auto rs = db.openRecordset("WKSTN");
    rs->addNew();
    rs->setValue("WKSTN", wkstn);
    // Dates count in days, so the minutes are divided by 1440: 60 minutes are 1/24 of a day.
    if (minutesAgo >= 0) rs->setValue("WATCHDOG", Now() - minutesAgo / (24 * 60));
    rs->update();
  }

  // Keyed by workstation number, so two rows with the same number would appear as one.
  std::map<int, Row> Rows() {
    std::map<int, Row> rows;
    for (auto rs = db.openRecordset("WKSTN", platform::dao::RecordsetType::Snapshot); !rs->isEOF(); rs->moveNext()) {
      rows[static_cast<int>(rs->value("WKSTN").asInt())] = {rs->value("OPER").asText(), rs->value("LOGIN").asDouble(),
                                                            rs->value("WATCHDOG").asDouble()};
    }
    return rows;
  }

  static double Now() { return CDateTime::GetCurrentTime().GetValue(); }
  static constexpr double kSecond = 1.0 / 86400;

  CStationServices services;
};

TEST_F(WkstnTest, StartLoginAndWatchdogKeepTheOwnRow) {
  EXPECT_EQ(services.UpdateWkstnRecord(wkstnmode::Start), wkstnresult::Done);
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[3].watchdog, 0.0);

  EXPECT_EQ(services.UpdateWkstnRecord(wkstnmode::Login, "JOE"), wkstnresult::Done);
  rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[3].oper, "JOE");
  EXPECT_NEAR(rows[3].login, Now(), 2 * kSecond);
  EXPECT_EQ(rows[3].watchdog, rows[3].login);

  {
    // The recordset stands on the only row. The old times 1.0 and 2.0 make it visible that the
    // watchdog mode renews WATCHDOG and leaves LOGIN alone.
    auto rs = db.openRecordset("WKSTN");
    rs->edit();
    rs->setValue("WATCHDOG", 1.0);
    rs->setValue("LOGIN", 2.0);
    rs->update();
  }
  EXPECT_EQ(services.UpdateWkstnRecord(wkstnmode::Watchdog), wkstnresult::Done);
  rows = Rows();
  EXPECT_NEAR(rows[3].watchdog, Now(), 2 * kSecond);
  EXPECT_EQ(rows[3].login, 2.0);
  EXPECT_EQ(rows[3].oper, "JOE");

  EXPECT_EQ(services.UpdateWkstnRecord(wkstnmode::Start), wkstnresult::Done);  // the row exists: unchanged
  EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(WkstnTest, ExitRemovesTheOwnAndStaleRowsAndTellsWhetherOthersAreActive) {
  services.UpdateWkstnRecord(wkstnmode::Login, "JOE");
  // A watchdog 59 minutes old still counts as active, while 60 minutes is already stale, and so is
  // a null one. Station 5 alone survives, which makes the exit answer OthersActive.
  AddStation(5, 59);
  AddStation(6, 60);
  AddStation(7, -1);  // never signed
  EXPECT_EQ(services.UpdateWkstnRecord(wkstnmode::Exit), wkstnresult::OthersActive);
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.count(5), 1u);

  db.deleteRows("WKSTN", "");
  services.UpdateWkstnRecord(wkstnmode::Start);
  AddStation(6, 61);
  EXPECT_EQ(services.UpdateWkstnRecord(wkstnmode::Exit), wkstnresult::Done);
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(host.shown.empty());
}

TEST_F(WkstnTest, WithoutTheTableNoStationIsReportedGone) {
  db.deleteTable("WKSTN");
  // Unknown, not Done: without the table the caller must not conclude that no other station is
  // active.
  EXPECT_EQ(services.UpdateWkstnRecord(wkstnmode::Exit), wkstnresult::Unknown);
  EXPECT_EQ(services.UpdateWkstnRecord(wkstnmode::Login, "JOE"), wkstnresult::Failed);
  EXPECT_FALSE(host.shown.empty());  // the database errors were reported

  // With the database closed modes 0-2 have no row to keep and are done;
  // only the exit cannot tell whether others are active.
  db.close();
  host.shown.clear();
  struct Case {
    int mode, result;
  } closed[] = {{wkstnmode::Start, wkstnresult::Done},
                {wkstnmode::Login, wkstnresult::Done},
                {wkstnmode::Watchdog, wkstnresult::Done},
                {wkstnmode::Exit, wkstnresult::Unknown}};
  for (const Case& c : closed) EXPECT_EQ(services.UpdateWkstnRecord(c.mode, "JOE"), c.result) << c.mode;
  EXPECT_TRUE(host.shown.empty());
}

}  // namespace
