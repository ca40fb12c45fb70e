#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "DaoFixture.h"
#include "platform/dao/Engine.h"

using namespace daotest;
using Clock = std::chrono::steady_clock;

using Transactions = EngineTest;
DAO_BOTH_ENGINES(Transactions);

namespace {

std::int64_t countRows(Database& db, const char* filter = "") {
  return db.openRecordset("PEOPLE", RecordsetType::Snapshot, where(filter))->recordCount();
}

void addPerson(Database& db, const std::string& id) {
  auto rs = db.openRecordset("PEOPLE");
  rs->addNew();
  rs->setValue("ID", id);
  rs->update();
}

// A child process that runs `body` and then waits for a byte on `release`
// (or is killed). The parent learns through `ready` that body has run.
struct Child {
  pid_t pid = -1;
  int ready[2] = {-1, -1}, release[2] = {-1, -1};

  template <class F>
  explicit Child(F body) {
    if (pipe(ready) != 0 || pipe(release) != 0) abort();
    pid = fork();
    if (pid == 0) {
      int rc = 0;
      try {
        body();
      } catch (...) {
        rc = 3;
      }
      char c = 'r';
      if (write(ready[1], &c, 1) != 1) _exit(4);
      if (read(release[0], &c, 1) != 1) _exit(rc);
      _exit(rc);
    }
  }
  bool waitReady() {
    char c;
    return read(ready[0], &c, 1) == 1;
  }
  int finish() {
    char c = 'x';
    if (write(release[1], &c, 1) != 1) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void kill9() {
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  ~Child() {
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  }
};

}  // namespace

TEST_P(Transactions, RollbackLeavesNoTraceAndNestingIsDaos) {
  openNew();
  Workspace& ws = db.workspace();
  ws.beginTrans();
  addPerson(db, "X1");
  db.deleteRows("PEOPLE", "[ID] = 'A1'");
  EXPECT_EQ(countRows(db), 5);
  ws.rollback();
  EXPECT_EQ(countRows(db), 5);
  EXPECT_EQ(countRows(db, "[ID] = 'X1'"), 0);
  EXPECT_EQ(countRows(db, "[ID] = 'A1'"), 1);

  // An inner commit is undone by the outer rollback; an inner rollback only undoes itself.
  ws.beginTrans();
  addPerson(db, "Y1");
  ws.beginTrans();
  addPerson(db, "Y2");
  ws.commitTrans();
  ws.beginTrans();
  addPerson(db, "Y3");
  ws.rollback();
  EXPECT_EQ(ws.depth(), 1);
  EXPECT_EQ(countRows(db, "[ID] Like 'Y*'"), 2);
  ws.rollback();
  EXPECT_EQ(countRows(db, "[ID] Like 'Y*'"), 0);

  ws.beginTrans();
  addPerson(db, "Z1");
  ws.commitTrans(CommitOption::ForceFlush);
  EXPECT_EQ(countRows(db, "[ID] = 'Z1'"), 1);
  expectDaoError(err::NoTransaction, [&] { ws.commitTrans(); });
  for (int i = 0; i < 5; ++i) ws.beginTrans();
  expectDaoError(err::TooManyTransactions, [&] { ws.beginTrans(); });
  for (int i = 0; i < 5; ++i) ws.rollback();
}

TEST_P(Transactions, AnotherProcessHoldingTheWriteLockGivesALockErrorInBoundedTime) {
  openNew();
  db.close();
  Child child([&] {
    auto& other = *new Database;  // stays open (and locked) until the process ends
    other.open(path, withPassword(pw(kPassword)));
    other.workspace().beginTrans();
    addPerson(other, "K1");
  });
  ASSERT_TRUE(child.waitReady());
  db.open(path, withPassword(pw(kPassword), false, 300));
  auto start = Clock::now();
  expectDaoError(err::TableInUse, [&] { db.workspace().beginTrans(); });
  auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::milliseconds(2500));
  // A single write outside a transaction meets the same lock.
  auto rs = db.openRecordset("PEOPLE");
  rs->addNew();
  rs->setValue("ID", "K2");
  try {
    rs->update();
    ADD_FAILURE() << "written under another's lock";
  } catch (const DaoError& e) {
    EXPECT_TRUE(isLockError(e.code())) << e.code();
  }
  // Reading goes on meanwhile, and the other's rows are not visible.
  EXPECT_EQ(countRows(db), 5);
  EXPECT_EQ(child.finish(), 0);
  rs->update();
  EXPECT_EQ(countRows(db), 6);  // the child's transaction was never committed
}

TEST_P(Transactions, AProcessKilledInsideATransactionLeavesTheFileIntact) {
  openNew();
  db.close();
  Child child([&] {
    auto& other = *new Database;
    other.open(path, withPassword(pw(kPassword)));
    other.workspace().beginTrans();
    for (int i = 0; i < 200; ++i) addPerson(other, std::string("T").append(std::to_string(i)));
    other.deleteRows("PEOPLE", "");
  });
  ASSERT_TRUE(child.waitReady());
  child.kill9();
  db.open(path, withPassword(pw(kPassword)));
  EXPECT_EQ(countRows(db), 5);
  EXPECT_EQ(db.engine().integrityCheck(), "ok");
  addPerson(db, "AFTER");
  EXPECT_EQ(countRows(db), 6);
}

TEST_P(Transactions, DenyWriteAndRowConflictsBetweenDatabases) {
  openNew();
  db.close();
  db.open(path, withPassword(pw(kPassword), false, 100));
  Database other;
  other.open(path, withPassword(pw(kPassword), false, 100));
  {
    // A table opened with writes denied keeps other databases' writers out (3262/3261).
    auto accum = db.openRecordset("PEOPLE", RecordsetType::Table, locked(LockMode::Pessimistic, true));
    auto mine = db.openRecordset("PEOPLE");  // the same database is not kept out
    expectDaoError(err::TableExclusive, [&] { other.openRecordset("PEOPLE"); });
    expectDaoError(err::TableInUse, [&] { other.openRecordset("PEOPLE", RecordsetType::Table, locked(LockMode::Pessimistic, true)); });
    auto reader = other.openRecordset("PEOPLE", RecordsetType::Snapshot);
    EXPECT_EQ(reader->recordCount(), 5);
  }
  auto theirs = other.openRecordset("PEOPLE");
  expectDaoError(err::TableInUse,
                 [&] { db.openRecordset("PEOPLE", RecordsetType::Dynaset, locked(LockMode::Pessimistic, true)); });
  // Nor can the table's definition change under another database's recordset.
  expectDaoError(err::TableInUseByOthers, [&] { db.appendField("PEOPLE", {"EXTRA", FieldType::Long}); });
  expectDaoError(err::TableInUseByOthers, [&] { db.deleteTable("PEOPLE"); });
  theirs.reset();
  db.appendField("PEOPLE", {"EXTRA", FieldType::Long});

  // Optimistic: a row changed by another user between Edit and Update gives 3197.
  auto a = db.openRecordset("PEOPLE", RecordsetType::Dynaset, locked(LockMode::Optimistic));
  auto b = other.openRecordset("PEOPLE", RecordsetType::Dynaset, locked(LockMode::Optimistic));
  a->edit();
  a->setValue("AGE", 1);
  b->edit();
  b->setValue("AGE", 2);
  b->update();
  expectDaoError(err::RowChanged, [&] { a->update(); });
  a->edit();  // edit again: the row is read afresh
  EXPECT_EQ(a->value("AGE").asInt(), 2);
  a->setValue("AGE", 3);
  a->update();

  // Pessimistic: Edit holds the write lock until Update; the other side meets it.
  auto p = db.openRecordset("PEOPLE");
  p->edit();
  auto q = other.openRecordset("PEOPLE");
  expectDaoError(err::EditLocked, [&] { q->edit(); });
  p->setValue("AGE", 4);
  p->update();
  q->edit();
  EXPECT_EQ(q->value("AGE").asInt(), 4);
  q->cancelUpdate();
}

TEST_P(Transactions, CancellingAPessimisticEditKeepsOtherWrites) {
  openNew();
  auto editing = db.openRecordset("PEOPLE");
  editing->edit();
  editing->setValue("NAME", "dropped");
  addPerson(db, "LOG1");  // another recordset of the same database writes meanwhile
  editing->cancelUpdate();
  EXPECT_EQ(db.workspace().depth(), 0);
  EXPECT_EQ(countRows(db, "[ID] = 'LOG1'"), 1);
  EXPECT_EQ(countRows(db, "[NAME] = 'dropped'"), 0);
}
