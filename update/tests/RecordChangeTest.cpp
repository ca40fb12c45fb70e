// Other sites' record changes replayed on the station database.
#include <gtest/gtest.h>

#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "platform/dao/Recordset.h"
#include "update/RecordChangeEngine.h"
#include "update/tests/UpdateTestSupport.h"

namespace {

namespace dao = platform::dao;
using updtest::UpdateTest;

// The engine works on the main window's own database and log, so the window has to be started by
// Run before the engine is made.
class RecordChangeTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    Run({});
    engine = std::make_unique<CRecordChangeEngine>(main->Database(), main->Log());
  }
  // Returns "none" when no row has the key. The tare is read as a weight and converted, and
  // std::to_string gives it six decimals, so 2 long tons compare as "4480.000000".
  std::string Vehicle(const std::string& id, const char* field) {
    CTblData veh(&main->Database(), "VEH");
    veh.Init(0);
    if (!veh.Load("[ID] = '" + SqlQuote(id) + "'")) return "none";
    return field == std::string("VHTARE") ? std::to_string(veh.GetWt("VHTARE").GetAs(1)) : veh.GetStr(field);
  }
  std::unique_ptr<CRecordChangeEngine> engine;
};

TEST_F(RecordChangeTest, AddsUpdatesAndDeletes) {
  struct Case {
    int event;
    const char* description;
    int result;
  };
  // The cases run in order on one database and build on each other: TRK1 is added, set to "Again"
  // by the second add, then changed from "Again" to "Third". A description holds the table number,
  // the key and the fields, as {NAME:value} for an add and {NAME:old=new} for an update. An
  // unknown field or weight unit does not stop the rest of the row from being stored.
  const Case cases[] = {
      {218, "0 TRK1 {ID:\"TRK1\"} {DESC:\"Big \"\"Blue\"\" truck\"} {VHTARE:15000 lb} {NOSUCH:1}", 1},
      {218, "0 TRK1 {ID:\"TRK1\"} {DESC:\"Again\"}", 1},  // an add of a row there updates it
      {217, "0 TRK1 {DESC:\"Again\"=\"Third\"} {VHTARE:1 lb=2 ton}", 1},
      {217, "0 NOBODY {DESC:\"a\"=\"b\"}", 0},
      {218, "0 TRK2 {ID:\"TRK2\"} {VHTARE:7 furlongs}", 1},
      {213, "0 TRK2 GONE", 1},  // the second was never there: still applied
      {218, "65 1 {PROF:\"X\"}", 0},   // devices are not replayed
      {218, "73 1 {FLD:\"X\"}", 0},    // nor forms
      {214, "0 TRK1", 0},             // not a change event
      {218, "0 O'Neil {ID:\"O'Neil\"} {DESC:\"quoted key\"}", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(engine->ApplyRecordChange(c.event, c.description), c.result) << c.description;
  EXPECT_EQ(Vehicle("TRK1", "DESC"), "Third");
  EXPECT_EQ(Vehicle("TRK1", "VHTARE"), std::to_string(2 * 2240.0));  // long tons, in lb
  // TRK2 was added in spite of its odd unit, so "none" here comes from the delete, which names two
  // keys and goes through although GONE is missing.
  EXPECT_EQ(Vehicle("TRK2", "DESC"), "none");
  EXPECT_EQ(Vehicle("O'Neil", "DESC"), "quoted key");
  const std::string log = LogText();
  EXPECT_NE(log.find("ADD RECORD Added VEH record [TRK1]"), std::string::npos) << log;
  EXPECT_NE(log.find("ADD RECORD Updated VEH record [TRK1]"), std::string::npos);
  EXPECT_NE(log.find("UPDATE RECORD Request to update VEH record which does not exist [NOBODY]"), std::string::npos);
  EXPECT_NE(log.find("DELETE RECORD *** Request to delete VEH record which does not exist [GONE]"), std::string::npos);
}

// The key of a transaction has two parts, TRANNUM~MULTIPLE, so 41~0 and 41~1 are two rows of
// transaction 41.
TEST_F(RecordChangeTest, TransactionsFollowTheirTableAndTheirKey) {
  EXPECT_EQ(engine->ApplyRecordChange(218, "30 41~0 {TRANNUM:41} {MULTIPLE:0} {STATION:\"2\"} {VEHID:\"TRK9\"} {GROSSWT:40000 lb} {TAREWT:15000 lb}"), 1);
  EXPECT_EQ(Column("SELECT MULTIPLE FROM TRAN1 WHERE TRANNUM = 41"), std::vector<std::string>{"0"});
  // The second row of a multi-record transaction keeps its MULTIPLE.
  EXPECT_EQ(engine->ApplyRecordChange(218, "30 41~1 {TRANNUM:41} {MULTIPLE:1} {STATION:\"2\"} {VEHID:\"TRK9\"}"), 1);
  EXPECT_EQ(Column("SELECT MULTIPLE FROM TRAN1 WHERE TRANNUM = 41 ORDER BY MULTIPLE"), (std::vector<std::string>{"0", "1"}));
  // The block below moves whichever row the freshly opened TRAN1 stands on, without a search, so
  // 41~1 is taken away first.
  main->Database().deleteRows("TRAN1", "[TRANNUM] = 41 And [MULTIPLE] = 1");
  // Posted meanwhile: the update finds it in TRAN2.
  {
    auto from = main->Database().openRecordset("TRAN1", dao::RecordsetType::Table);
    auto to = main->Database().openRecordset("TRAN2", dao::RecordsetType::Table);
    to->addNew();
    // Values are copied by field position, which relies on both tables having their fields in the
    // same order.
    for (int f = 0; f < from->fieldCount(); ++f) to->setValue(f, from->value(f));
    to->update();
    from->deleteRow();
  }
  // The change still names table 30, as it did when the row was in TRAN1; the query after it shows
  // that the row in TRAN2 was changed.
  EXPECT_EQ(engine->ApplyRecordChange(217, "30 41~0 {VEHID:\"TRK9\"=\"TRK8\"}"), 1);
  EXPECT_EQ(Column("SELECT VEHID FROM TRAN2 WHERE TRANNUM = 41"), std::vector<std::string>{"TRK8"});
  // A two-part key without its second part, or a number key that is no number, changes nothing.
  EXPECT_EQ(engine->ApplyRecordChange(217, "31 41 {VEHID:\"TRK8\"=\"X\"}"), 0);
  EXPECT_EQ(engine->ApplyRecordChange(213, "31 41~0~1' {VEHID:1}"), 0);
  // This one check covers both refusals: the update would have left X here, and the delete would
  // have left no row at all.
  EXPECT_EQ(Column("SELECT VEHID FROM TRAN2 WHERE TRANNUM = 41"), std::vector<std::string>{"TRK8"});
}

}  // namespace
