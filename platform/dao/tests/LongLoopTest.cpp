// A loop that reads and deletes row after row through a table-type
// recordset, in batches, as long record loops do.

#include "DaoFixture.h"

using namespace daotest;

namespace {

class LongLoops : public EngineTest {
 protected:
  void makeNumbers(Database& db, int rows) {
    TableDef t;
    t.name = "N";
    t.fields = {{"K", FieldType::Long}, {"V", FieldType::Text, 20}};
    t.indexes = {{"PrimaryKey", {{"K"}}, true, true}, {"BYV", {{"V"}}, false, false}};
    db.createTable(t);
    db.workspace().beginTrans();
    auto rs = db.openRecordset("N");
    for (int i = 0; i < rows; ++i) {
      rs->addNew();
      rs->setValue("K", i);
      rs->setValue("V", "v" + std::to_string(100000 + (i * 7919) % rows));  // index order differs from key order
      rs->update();
    }
    rs.reset();
    db.workspace().commitTrans();
  }
};
DAO_BOTH_ENGINES(LongLoops);

// Every row read after a delete holds its own values, in index order, and
// every committed batch stays deleted.
TEST_P(LongLoops, DeletingWhileMovingReadsEveryRowOnce) {
  Database db;
  db.create(path, pw(kPassword));
  makeNumbers(db, 700);
  auto rs = db.openRecordset("N", RecordsetType::Table, byIndex("BYV"));
  std::string last;
  int seen = 0, kept = 0;
  db.setDeferredFlush(true);
  while (!rs->isEOF()) {
    db.workspace().beginTrans();
    for (int i = 0; i < 50 && !rs->isEOF(); ++i, rs->moveNext()) {
      const std::string v = rs->value("V").asText();
      EXPECT_LT(last, v);
      EXPECT_EQ(v, "v" + std::to_string(100000 + (rs->value("K").asInt() * 7919) % 700));
      last = v;
      ++seen;
      if (seen % 3 == 0) {
        ++kept;  // every third row stays
        continue;
      }
      rs->deleteRow();
    }
    db.workspace().commitTrans();
  }
  expectDaoError(err::InvalidArgument, [&] {
    db.workspace().beginTrans();
    try {
      db.setDeferredFlush(false);
    } catch (...) {
      db.workspace().rollback();
      throw;
    }
  });
  db.setDeferredFlush(false);
  rs.reset();
  EXPECT_EQ(seen, 700);
  db.close();
  Database other;
  other.open(path, withPassword(pw(kPassword)));
  EXPECT_EQ(other.openRecordset("N", RecordsetType::Snapshot)->recordCount(), kept);
}

}  // namespace
