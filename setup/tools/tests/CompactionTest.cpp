// Compaction and repair of a database file: what is kept, what is refused,
// and a compaction killed at any moment.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <random>

#include "common/records/DbMaintenance.h"
#include "platform/dao/Error.h"
#include "setup/tools/tests/ToolsFixture.h"

namespace {

using namespace toolstest;

ino_t Inode(const std::string& path) {
  struct stat sb {};
  return ::stat(path.c_str(), &sb) == 0 ? sb.st_ino : 0;
}

bool OpensWith(const std::string& path, const std::string& password) {
  try {
    RowCount(path, password);
    return true;
  } catch (const dao::DaoError&) {
    return false;
  }
}

TEST(Compaction, KeepsEveryRowAndThePasswordAndTheOldFileAsB) {
  Folder dir("compact");
  const std::string db = dir / "QETDATA.MDB", b = dir / "QETDATAB.MDB", z = dir / "QETDATAZ.MDB";
  MakeRowsDb(db, 500);
  {
    dao::Database d;
    dao::OpenOptions o;
    o.password = kPassword;
    d.open(db, o);
    d.deleteRows("T", "[ID] >= 300");
  }
  std::vector<int> steps;
  ASSERT_TRUE(CompactDatabase(db, kPassword, [&](int s) { steps.push_back(s); }).ok());
  EXPECT_EQ(steps, (std::vector<int>{2, 8}));
  EXPECT_EQ(RowCount(db), 300);
  EXPECT_EQ(RowCount(b), 300);  // the file as it was before, whole
  EXPECT_FALSE(OpensWith(db, ""));
  EXPECT_FALSE(OpensWith(b, ""));
  EXPECT_FALSE(fs::exists(z));

  // A second compaction replaces the B file of the first.
  const ino_t firstB = Inode(b);
  ASSERT_TRUE(CompactDatabase(db, kPassword).ok());
  EXPECT_NE(Inode(b), firstB);
  EXPECT_EQ(RowCount(b), 300);
  EXPECT_EQ(RowCount(db), 300);

  // Repair goes the same way and checks the result.
  ASSERT_TRUE(RepairDatabase(db, kPassword).ok());
  EXPECT_EQ(RowCount(db), 300);
  EXPECT_TRUE(fs::exists(b));
}

TEST(Compaction, RefusedWithNothingChanged) {
  Folder dir("refused");
  const std::string db = dir / "QETDATA.MDB";
  MakeRowsDb(db, 10);
  const ino_t before = Inode(db);
  {
    Holder other(db);
    const DbToolResult compact = CompactDatabase(db, kPassword);
    EXPECT_EQ(compact.status, DbToolStatus::InUse);
    EXPECT_EQ(RepairDatabase(db, kPassword).status, DbToolStatus::InUse);
    EXPECT_EQ(Inode(db), before);
    EXPECT_FALSE(fs::exists(dir / "QETDATAB.MDB"));
    EXPECT_FALSE(fs::exists(dir / "QETDATAZ.MDB"));
  }
  // A wrong password is a failure, the file as it was.
  const DbToolResult wrong = CompactDatabase(db, "nope");
  EXPECT_EQ(wrong.status, DbToolStatus::Failed);
  EXPECT_EQ(wrong.error, dao::err::BadPassword);
  EXPECT_EQ(Inode(db), before);

  // No extension: no S to build the Z and B names from.
  const std::string bare = dir / "QETDATA";
  fs::copy_file(db, bare);
  EXPECT_EQ(CompactDatabase(bare, kPassword).status, DbToolStatus::NoExtension);
  EXPECT_EQ(RepairDatabase(bare, kPassword).status, DbToolStatus::NoExtension);
  EXPECT_EQ(CompactCopyName(dir / "a.b/QETDATA"), "");
  EXPECT_EQ(CompactCopyName(dir / "site.db"), dir / "siteZ.MDB");
  EXPECT_EQ(CompactBackupName(dir / "QETDATA.MDB"), dir / "QETDATAB.MDB");
}

TEST(Compaction, PasswordChangeAndFieldLookup) {
  Folder dir("password");
  const std::string db = dir / "QETDATA.MDB";
  MakeRowsDb(db, 3);
  EXPECT_EQ(ChangeDatabasePassword(db, "wrong", "x").error, dao::err::BadPassword);
  ASSERT_TRUE(ChangeDatabasePassword(db, kPassword, "other").ok());
  EXPECT_EQ(RowCount(db, "other"), 3);

  dao::Database d;
  dao::OpenOptions o;
  o.password = "other";
  d.open(db, o);
  dao::FieldInfo info;
  EXPECT_EQ(FieldExists(d, "t", "name", &info), 1);
  EXPECT_EQ(info.name, "NAME");
  EXPECT_EQ(info.type, dao::FieldType::Text);
  EXPECT_EQ(info.size, 40);
  EXPECT_EQ(FieldExists(d, "T", "MISSING"), 0);
  EXPECT_EQ(FieldExists(d, "NOTABLE", "ID"), 0);  // a database error answers 0
}

// A child compacts in a loop and is killed at a random moment; the database
// then opens with its password and holds every row. HALVIK_KILL_ROUNDS sets
// the number of rounds (a handful by default).
TEST(Compaction, KilledAtAnyMomentLeavesAWholeDatabase) {
  int rounds = 6;
  if (const char* env = std::getenv("HALVIK_KILL_ROUNDS")) rounds = std::max(1, std::atoi(env));
  Folder dir("killed");
  const std::string db = dir / "QETDATA.MDB";
  constexpr int kRows = 20000;
  MakeRowsDb(db, kRows);
  // One compaction's length sets the range of the moments.
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(CompactDatabase(db, kPassword).ok());
  const auto once = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> moment(0, std::max<long>(1000, 3 * once.count()));
  for (int round = 0; round < rounds; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) CompactDatabase(db, kPassword);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(fs::exists(db)) << "round " << round;
    ASSERT_EQ(RowCount(db), kRows) << "round " << round;
    EXPECT_FALSE(OpensWith(db, "")) << "round " << round;
  }
}

}  // namespace
