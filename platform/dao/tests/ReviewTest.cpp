// Faults found in review of the recordsets, keys and transactions.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "DaoFixture.h"

using namespace daotest;

using Review = EngineTest;
DAO_BOTH_ENGINES(Review);
using ReviewFile = DaoTest;  // a disk that fills up under the file's journal

// A row deleted and another added must never take the deleted row's key while
// a recordset or a bookmark may still hold it.
TEST_P(Review, KeysOfDeletedRowsAreNotReused) {
  openNew();
  {  // a bookmark of a deleted row does not lead to the row added after it
    auto rs = db.openRecordset("PEOPLE");
    rs->moveLast();
    Bookmark gone = rs->bookmark();
    rs->deleteRow();
    rs->addNew();
    rs->setValue("ID", "F6");
    rs->update();
    expectDaoError(err::BadBookmark, [&] { rs->setBookmark(gone); }, "bookmark of a deleted row");
  }
  {  // another recordset still on the deleted row does not see (or write) the new one
    auto a = db.openRecordset("PEOPLE");
    a->moveLast();
    ASSERT_EQ(a->value("ID").asText(), "F6");
    auto b = db.openRecordset("PEOPLE");
    b->moveLast();
    b->deleteRow();
    b->addNew();
    b->setValue("ID", "G7");
    b->update();
    expectDaoError(err::RecordDeleted, [&] { a->edit(); }, "edit of a row deleted elsewhere");
  }
  {  // a row added and rolled back, then another added: the dynaset shows the new row once
    auto rs = db.openRecordset("PEOPLE");
    db.workspace().beginTrans();
    rs->addNew();
    rs->setValue("ID", "H8");
    rs->update();
    db.workspace().rollback();
    rs->addNew();
    rs->setValue("ID", "H9");
    rs->update();
    rs->moveLast();
    EXPECT_EQ(rs->value("ID").asText(), "H9");
    rs->movePrev();  // the rolled back row
    expectDaoError(err::RecordDeleted, [&] { rs->value("ID"); }, "the rolled back row");
  }
}

namespace {
void addPersonTo(Database& db, const char* id) {
  auto rs = db.openRecordset("PEOPLE", RecordsetType::Dynaset, locked(LockMode::Optimistic));
  rs->addNew();
  rs->setValue("ID", id);
  rs->update();
}
}  // namespace

// The write lock of a pessimistic Edit is no workspace transaction of the caller's.
TEST_P(Review, APessimisticEditIsNoWorkspaceTransaction) {
  openNew();
  auto rs = db.openRecordset("PEOPLE", RecordsetType::Dynaset, locked(LockMode::Pessimistic));
  rs->edit();
  EXPECT_EQ(db.workspace().depth(), 0);
  expectDaoError(err::NoTransaction, [&] { db.workspace().commitTrans(); }, "commit without BeginTrans");
  rs->setValue("NAME", "Edited");
  rs->update();  // written and reported so
  EXPECT_EQ(db.openRecordset("PEOPLE", RecordsetType::Snapshot, where("[ID] = 'A1'"))->value("NAME").asText(),
            "Edited");
  // A transaction begun during the edit is the caller's own: its rollback undoes
  // the update made inside it, and the edit's end does not commit it.
  rs->moveLast();
  rs->edit();
  db.workspace().beginTrans();
  rs->setValue("NAME", "Undone");
  rs->update();
  EXPECT_EQ(db.workspace().depth(), 1);
  db.workspace().rollback();
  EXPECT_EQ(db.workspace().depth(), 0);
  EXPECT_EQ(db.openRecordset("PEOPLE", RecordsetType::Snapshot, where("[ID] = 'E5'"))->value("NAME").asText(),
            "Brown");
  // Committed under the edit's lock: kept, and the edit's own update too.
  rs->edit();
  db.workspace().beginTrans();
  addPersonTo(db, "K1");
  db.workspace().commitTrans();
  rs->setValue("NAME", "Kept");
  rs->update();
  EXPECT_EQ(db.workspace().depth(), 0);
  db.close();
  db.open(path, withPassword(pw(kPassword)));
  EXPECT_EQ(db.openRecordset("PEOPLE", RecordsetType::Snapshot, where("[ID] = 'K1' Or [NAME] = 'Kept'"))->recordCount(), 2);
}

TEST_P(Review, UniqueTextIndexesIgnoreCase) {
  openNew();
  auto rs = db.openRecordset("PEOPLE");
  rs->addNew();
  rs->setValue("ID", "a1");
  expectDaoError(err::DuplicateKey, [&] { rs->update(); }, "'a1' against 'A1'");
}

// A commit that the disk refuses (here: the file size limit) is reported, and
// leaves the workspace usable: nothing of the transaction is kept, the next
// transaction is a real one.
TEST_F(ReviewFile, AFailedCommitLeavesNothingAndTheWorkspaceUsable) {
  openNew();
  db.close();
  pid_t pid = fork();
  if (pid == 0) {
    int rc = 0;
    try {
      Database d;
      d.open(path, withPassword(pw(kPassword)));
      d.workspace().beginTrans();
      auto rs = d.openRecordset("PEOPLE");
      for (int i = 0; i < 400; ++i) {
        rs->addNew();
        rs->setValue("ID", "X" + std::to_string(i));
        rs->setValue("NAME", std::string(30, 'n'));
        rs->update();
      }
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit old {}, lim {};
      getrlimit(RLIMIT_FSIZE, &old);
      struct stat sb {};
      off_t wal = ::stat((path + "-wal").c_str(), &sb) == 0 ? sb.st_size : 0;
      lim.rlim_cur = rlim_t(std::max<off_t>(wal, 4096) + 8192);
      lim.rlim_max = old.rlim_max;
      setrlimit(RLIMIT_FSIZE, &lim);
      bool failed = false;
      try {
        d.workspace().commitTrans();
      } catch (const DaoError& e) {
        failed = true;
        std::fprintf(stderr, "commit: %d %s\n", e.code(), e.description().c_str());
      }
      setrlimit(RLIMIT_FSIZE, &old);
      if (!failed) _exit(10);
      if (d.workspace().depth() != 1) _exit(15);  // the failed level stays open for the rollback
      rs->addNew();
      rs->setValue("ID", "Z1");
      try {
        rs->update();
        _exit(16);  // would be committed on its own
      } catch (const DaoError&) {
      }
      {
        try {
          d.workspace().rollback();
        } catch (const DaoError& e) {
          std::fprintf(stderr, "rollback: %d %s\n", e.code(), e.description().c_str());
          rc = 11;
        }
      }
      if (d.workspace().depth() != 0) _exit(12);
      d.workspace().beginTrans();
      rs->addNew();
      rs->setValue("ID", "Y1");
      rs->update();
      d.workspace().rollback();
      auto check = d.openRecordset("PEOPLE", RecordsetType::Snapshot);
      std::int64_t n = check->recordCount();
      std::fprintf(stderr, "rows: %lld\n", static_cast<long long>(n));
      if (n != 5) _exit(13);
    } catch (const DaoError& e) {
      std::fprintf(stderr, "error: %d %s\n", e.code(), e.description().c_str());
      rc = 14;
    }
    _exit(rc);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  Database d;
  d.open(path, withPassword(pw(kPassword)));
  EXPECT_EQ(d.openRecordset("PEOPLE", RecordsetType::Snapshot)->recordCount(), 5);
}

// A table-type recordset follows its index also for rows it added or whose key
// it changed: a seek and the moves after it see the index's order.
TEST_P(Review, ATableRecordsetKeepsIndexOrderAfterItsChanges) {
  openNew();
  auto t = db.openRecordset("PEOPLE", RecordsetType::Table, byIndex("PrimaryKey"));
  t->addNew();
  t->setValue("ID", "B3");
  t->update();
  ASSERT_TRUE(t->seek("=", {"b3"}));
  t->moveNext();
  EXPECT_EQ(t->value("ID").asText(), "c3");
  ASSERT_TRUE(t->seek("=", {"D4"}));
  t->edit();
  t->setValue("ID", "A0");
  t->update();
  EXPECT_EQ(t->value("ID").asText(), "A0");  // still the current row
  t->moveNext();
  EXPECT_EQ(t->value("ID").asText(), "A1");
  EXPECT_EQ(column(*t, "ID"), (std::vector<std::string>{"A0", "A1", "B2", "B3", "c3", "E5"}));
  EXPECT_EQ(t->recordCount(), 6);
  t->addNew();
  t->setValue("ID", "C0");
  t->update();
  t->setBookmark(t->lastModified());
  t->moveNext();
  EXPECT_EQ(t->value("ID").asText(), "c3");
}

// Definitions are read again whenever the schema changed, here or elsewhere.
TEST_P(Review, DefinitionsFollowChangesOfOtherDatabasesAndRollbacks) {
  openNew();
  db.close();
  db.open(path, withPassword(pw(kPassword)));
  EXPECT_EQ(db.openRecordset("PEOPLE")->fieldCount(), 6);
  {
    Database other;
    other.open(path, withPassword(pw(kPassword)));
    other.appendField("PEOPLE", {"TOWN", FieldType::Text, 20});
  }
  auto rs = db.openRecordset("PEOPLE");
  EXPECT_EQ(rs->fieldCount(), 7);
  rs->close();
  db.workspace().beginTrans();
  db.createTable({"EXTRA", 0, {{"N", FieldType::Long}}, {}});
  EXPECT_EQ(db.openRecordset("EXTRA")->recordCount(), 0);
  db.workspace().rollback();
  expectDaoError(err::TableNotFound, [&] { db.openRecordset("EXTRA"); }, "a table whose creation was rolled back");
}
