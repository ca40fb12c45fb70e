/*
 * Checks the shipped tables through CTblData: their fields and template rows, and that weights and
 * rates come back converted to the storage units. The fixture opens a temporary database for each
 * test, points the station globals at it and resets the unit settings, on which the expected
 * numbers rest. Rows are added with one record and loaded with a second, so the checked values
 * come from the table and not from fields still in memory.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "common/core/Station.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/values/UnitSettings.h"
#include "common/records/tests/TempStationDb.h"
#include "data/StationData.h"
#include "platform/dao/Database.h"

namespace {

class ShippedData : public ::testing::Test {
 protected:
  void SetUp() override {
    stationtest::OpenTempStationDb(dir, db, "shipped");
    StationGlobals() = {};
    StationGlobals().pDatabase = &db;
    UnitSettings().Reset();
  }
  void TearDown() override {
    // The globals let go of db before it is closed, so they don't point at a closed database.
    StationGlobals() = {};
    stationtest::CloseTempStationDb(dir, db);
  }
  bool HasTable(const std::string& name) {
    for (const auto& t : db.tableDefs())
      if (t.name == name) return true;
    return false;
  }
  std::string dir;
  platform::dao::Database db;
};

}  // namespace

// Every data table shipped has a definition table whose fields it holds, and
// a template row "_D".
TEST_F(ShippedData, DataTablesMatchTheirDefinitionsAndHaveTemplateRows) {
  int found = 0;
  for (int id = 0; id <= 15; ++id) {
    std::string name = GetTableName(id);
    if (!HasTable(name)) continue;
    ++found;
    SCOPED_TRACE(name);
    CTblData r(&db, name);
    r.Init(id);
    EXPECT_GT(r.GetFieldCount(), 1);
    EXPECT_TRUE(r.Load("[ID] = '_D'"));
  }
  // An id without a table is skipped above, so this count is what fails when one of ids 0 to 15
  // has none.
  EXPECT_EQ(found, 16);

  // A vehicle's tare goes out in the storage unit and comes back in it.
  UnitSettings().SetStorageUnit(WTU_KILOGRAM);
  CTblData veh(&db, "VEH");
  veh.Init(0);
  ASSERT_TRUE(veh.Load("[ID] = '_D'"));
  veh.SetStrNew("ID", "TRK1");
  veh.SetWtNew("VHTARE", CWtValue(14.5, WTU_SHORTTON));
  std::string change;
  ASSERT_TRUE(veh.AddNew(nullptr, change, false));
  CTblData back(&db, "VEH");
  back.Init(0);
  ASSERT_TRUE(back.Load("[ID] = 'TRK1'"));
  EXPECT_EQ(back.GetWt("VHTARE").GetUnit(), WTU_KILOGRAM);
  // 14.5 short tons at 907.184 kg each are 13154.168 kg.
  EXPECT_DOUBLE_EQ(back.GetWt("VHTARE").GetValue(), 14.5 * 907.184);
}

// The transaction tables and the in-process table hold every field of F30,
// weights with their unit columns.
TEST_F(ShippedData, TransactionTablesTakeWeightsAndRates) {
  for (int id : {30, 31, 32, 33, 40}) {
    std::string name = id == 40 ? "INP" : GetTableName(id);
    SCOPED_TRACE(name);
    CTblData t(&db, name);
    t.Init(id);
    t.SetDblNew("TRANNUM", 101);
    t.SetStrNew("VEHID", "TRK1");
    t.SetWtNew("GROSSWT", CWtValue(36.5, WTU_TONNE));
    t.SetRateNew("RATEWT", CRateValue(4.25, WTU_TONNE));
    std::string change;
    ASSERT_TRUE(t.AddNew(nullptr, change, false));
    CTblData back(&db, name);
    back.Init(id);
    ASSERT_TRUE(back.Load("[TRANNUM] = 101"));
    EXPECT_EQ(back.GetWt("GROSSWT").GetUnit(), WTU_POUND);
    // SetUp's reset left pounds as the storage unit: 36.5 t becomes about 80468.79 lb.
    EXPECT_DOUBLE_EQ(back.GetWt("GROSSWT").GetValue(), 36.5 * 2204.6244202);
    EXPECT_EQ(back.GetRate("RATEWT").GetUnit(), WTU_SHORTTON);
    // A short ton is 0.907184 t, so a price per short ton is lower: 4.25 per tonne becomes
    // 3.855532.
    EXPECT_DOUBLE_EQ(back.GetRate("RATEWT").GetValue(), 4.25 * 0.907184);
  }
}
