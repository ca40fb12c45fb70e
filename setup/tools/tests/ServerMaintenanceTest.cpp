// Compaction, repair and the password change of a database on the server.
#include <gtest/gtest.h>

#include "common/records/DbMaintenance.h"
#include "platform/dao/Error.h"
#include "platform/dao/pgtest/PgCluster.h"
#include "setup/tools/tests/ToolsFixture.h"

namespace {

using namespace toolstest;

// Runs compaction, then repair, then both again with the database held open, then the password
// change, with the row count as the proof that the data came through.
TEST(ServerMaintenance, CompactionAndRepairRunOnTheServerAndThePasswordChangeIsRefused) {
  std::string why;
  pgtest::Cluster* cluster = pgtest::Cluster::get(&why);
  // No cluster to test on skips the test, with the reason that get() wrote into why.
  if (!cluster) GTEST_SKIP() << why;
  const std::string name = cluster->createDatabase(), locator = cluster->locator(name);
  const std::string& password = cluster->password();
  {
    // The inner block ends the life of rs and db before the tools run. An open left here would
    // make CompactDatabase answer InUse, as it does for `other` further down.
    dao::Database db;
    db.create(locator, password);
    AddTable(db, "T", {Field("ID", dao::FieldType::Long), Field("NAME", dao::FieldType::Text, 40)});
    auto rs = db.openRecordset("T");
    // IDs 0 to 49 go in and those from 20 up are deleted again, so 20 rows (0 to 19) are what the
    // later counts expect.
    for (int i = 0; i < 50; ++i) {
      rs->addNew();
      rs->setValue("ID", i);
      rs->update();
    }
    // Dead rows for the compaction to take away.
    for (rs->moveFirst(); !rs->isEOF(); rs->moveNext())
      if (rs->value("ID").asInt() >= 20) rs->deleteRow();
  }
  std::vector<int> steps;
  const DbToolResult compacted = CompactDatabase(locator, password, [&](int s) { steps.push_back(s); });
  EXPECT_TRUE(compacted.ok()) << compacted.error << " " << compacted.description;
  // The whole vector is compared, so a missing, extra or reordered step fails as well.
  EXPECT_EQ(steps, (std::vector<int>{2, 8}));
  EXPECT_EQ(RowCount(locator, password), 20);
  const DbToolResult repaired = RepairDatabase(locator, password);
  EXPECT_TRUE(repaired.ok()) << repaired.error << " " << repaired.description;
  EXPECT_EQ(RowCount(locator, password), 20);

  {
    // Another program working on it: refused, as for a file.
    dao::Database other;
    // `other` stays open through both calls and closes with the block, so the password change
    // after it is not refused for being in use.
    dao::OpenOptions o;
    o.password = password;
    other.open(locator, o);
    EXPECT_EQ(CompactDatabase(locator, password).status, DbToolStatus::InUse);
    EXPECT_EQ(RepairDatabase(locator, password).status, DbToolStatus::InUse);
  }

  const DbToolResult changed = ChangeDatabasePassword(locator, password, "another");
  EXPECT_EQ(changed.status, DbToolStatus::Failed);
  EXPECT_EQ(changed.error, dao::err::NotSupported);
  EXPECT_NE(changed.description.find("role"), std::string::npos);
  // Opens with the old password, so the count also shows that this password still works.
  EXPECT_EQ(RowCount(locator, password), 20);  // the role's password is as it was
  cluster->dropDatabase(name);
}

}  // namespace
