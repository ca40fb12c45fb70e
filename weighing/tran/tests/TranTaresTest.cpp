// The weight log, tare statistics, the scale tare window and tare expiry.

#include <gtest/gtest.h>

#include <cmath>

#include "weighing/tran/tests/TranFixture.h"

namespace trantest {
namespace {

class TaresTest : public TranTest {
 protected:
  // A log row of V1 `daysAgo` days old.
  void LogRow(double daysAgo, double gross, double tare, int stat) {
    AddRow("WTLOG", {{"TBL", 0},
                     {"ID", "V1"},
                     {"TIME", CDateTime::GetCurrentTime().GetValue() - daysAgo},
                     {"TRANNUM", 0.0},
                     {"GROSS", gross},
                     {"GROSST", 1},
                     {"TARE", tare},
                     {"TARET", 1},
                     {"STAT", stat}});
  }
  void Log(double gross, double tare) {
    engine->ReadRelated(true);
    engine->LogWeights(0, 99, CWtValue(gross, WTU_POUND), CWtValue(tare, WTU_POUND), CDateTime::GetCurrentTime(),
                       false);
  }
};

TEST_F(TaresTest, LogPruningAndStatistics) {
  struct Case {
    int cnt, days;
    int oldRows;
    double oldestAge;  // days of the oldest row; the others are 1, 2, ... days old
    bool noTare;
    std::int64_t rowsAfter;
    int logCnt, tareCnt, grossCnt;
    double avgGross, minTare, maxTare;
  } cases[] = {
      // WTLOGCNT 3, ten old rows: the new one and the two newest stay.
      {3, 0, 10, 0, false, 3, 3, 3, 3, 20000, 8000, 10000},
      // WTLOGDAYS 30: the 31-day row goes whatever the count says.
      {0, 30, 3, 31, false, 3, 3, 3, 3, 20000, 8000, 10000},
      // No limits, six old weighings: five samples, LOGCNT counts all.
      {0, 0, 6, 0, false, 7, 7, 5, 5, 20000, 8000, 10000},
      // Without tare: STAT 1, only old tare samples, min and max from them.
      {0, 0, 2, 0, true, 3, 3, 2, 3, 20000, 10000, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cnt << "/" << c.days << "/" << c.noTare);
    TearDown();
    SetUp();
    Settings({{"WTLOGCNT", c.cnt}, {"WTLOGDAYS", c.days}});
    for (int i = 1; i <= c.oldRows; ++i) LogRow(i == c.oldRows && c.oldestAge > 0 ? c.oldestAge : i, 20000, 10000, 0);
    NewTran();
    engine->m_bNoTare = c.noTare;
    Log(20000, 8000);
    EXPECT_EQ(Count("WTLOG"), c.rowsAfter);
    CTblData& veh = *engine->m_pTbl[0];
    EXPECT_EQ(veh.GetLongCur("LOGCNT"), c.logCnt);
    EXPECT_EQ(veh.GetLongCur("TARECNT"), c.tareCnt);
    EXPECT_EQ(veh.GetLongCur("GROSSCNT"), c.grossCnt);
    EXPECT_DOUBLE_EQ(veh.GetWtCur("AVGGROSS").GetAs(WTU_POUND), c.avgGross);
    EXPECT_DOUBLE_EQ(veh.GetWtCur("MINTARE").GetAs(WTU_POUND), c.minTare);
    EXPECT_DOUBLE_EQ(veh.GetWtCur("MAXTARE").GetAs(WTU_POUND), c.maxTare);
    EXPECT_EQ(veh.GetBoolCur("NEEDTARE"), c.noTare);
    EXPECT_EQ(Count("WTLOG", c.noTare ? "[STAT] = 1" : "[TRANNUM] = 99 And [STAT] = 0"), 1);
  }
}

TEST_F(TaresTest, AveragesRoundToTheStorageIncrement) {
  Settings({{"WTLOGCNT", 0}, {"WTLOGDAYS", 0}});
  LogRow(1, 20010, 10010, 0);
  NewTran();
  Log(20000, 10000);
  // (20010 + 20000) / 2 = 20005, rounded to the pound's 20.
  EXPECT_DOUBLE_EQ(engine->m_pTbl[0]->GetWtCur("AVGGROSS").GetAs(WTU_POUND), 20000);
}

TEST_F(TaresTest, ScaleTareWindow) {
  struct Case {
    double wtstb;
    int result;
  } cases[] = {{10490, 0}, {10510, 20}, {9510, 0}, {9490, 20}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wtstb);
    TearDown();
    SetUp();
    SetColumn("VEH", "[ID] = 'V1'", "AVGTARE", 10000.0);
    SetColumn("VEH", "[ID] = 'V1'", "AVGTARET", 1);
    SetColumn("VEH", "[ID] = 'V1'", "NEEDTARE", true);
    Settings({});
    NewTran();
    engine->ReadRelated(true);
    mem->SetWtNew("WTSTB", CWtValue(c.wtstb, WTU_POUND));
    EXPECT_EQ(engine->AcceptScaleTare(), c.result);
    if (c.result == 0) {
      EXPECT_EQ(Count("WTLOG", "[STAT] = 5"), 1);
      EXPECT_DOUBLE_EQ(Column("VEH", "[ID] = 'V1'", "VHTARE").asDouble(), c.wtstb);
      EXPECT_EQ(Column("VEH", "[ID] = 'V1'", "NEEDTARE").asBool(), false);
      EXPECT_EQ(Column("VEH", "[ID] = 'V1'", "TARECNT").asInt(), 1);
    } else {
      EXPECT_EQ(Count("WTLOG"), 0);
    }
  }
}

TEST_F(TaresTest, TareExpiryByDate) {
  // TAREDAYS 7, stored at 23:00 seven days ago: expired today; six days
  // ago: not yet, whatever the time of day.
  struct Case {
    int daysAgo;
    int result;
  } cases[] = {{7, 1}, {6, 0}, {30, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.daysAgo);
    TearDown();
    SetUp();
    CDateTime now = CDateTime::GetCurrentTime();
    double day = std::floor(now.GetValue()) - c.daysAgo + 23.0 / 24;
    SetColumn("VEH", "[ID] = 'V1'", "TAREDAYS", 7);
    SetColumn("VEH", "[ID] = 'V1'", "TARETIME", day);
    Settings({{"TAREUPD", true}});
    NewTran();
    engine->ReadRelated(true);
    EXPECT_EQ(engine->CheckTareExpiry(), c.result);
    EXPECT_EQ(Column("VEH", "[ID] = 'V1'", "TWOPASS").asBool(), c.result == 1);
  }
  // A two-pass completion gives the vehicle a fresh tare.
  Settings({{"TAREUPD", true}});
  ASSERT_TRUE(FirstPass("V1", 30000).Stored());
  ASSERT_TRUE(SecondPass("V1", 11000).Stored());
  EXPECT_DOUBLE_EQ(Column("VEH", "[ID] = 'V1'", "VHTARE").asDouble(), 11000);
  EXPECT_EQ(Column("VEH", "[ID] = 'V1'", "TWOPASS").asBool(), false);
}

TEST_F(TaresTest, ClearTareLogKeepsTheStoredTare) {
  Settings({});
  LogRow(1, 20000, 10000, 0);
  LogRow(2, 20000, 10000, 5);
  AddRow("WTLOG", {{"TBL", 0}, {"ID", "V2"}, {"TIME", 1.0}, {"STAT", 0}});
  NewTran();
  engine->ReadRelated(true);
  engine->ClearTareLog();
  EXPECT_EQ(Count("WTLOG"), 1);  // V2's row stays
  EXPECT_EQ(Column("VEH", "[ID] = 'V1'", "LOGCNT").asInt(), 0);
  EXPECT_DOUBLE_EQ(Column("VEH", "[ID] = 'V1'", "VHTARE").asDouble(), 10000);
}

}  // namespace
}  // namespace trantest
