// What a server database does in place of a file's: its login, its layout,
// the file operations it refuses and the server's own upkeep.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DaoFixture.h"
#include "platform/dao/Server.h"

using namespace daotest;

using ServerDatabase = EngineTest;
INSTANTIATE_TEST_SUITE_P(Server, ServerDatabase, ::testing::Values(EngineKind::Postgres), engineName);

TEST_P(ServerDatabase, LoginIsTheServersAndTheLayoutIsLaidOnce) {
  // An empty server database is not one of the layer's until create lays it out.
  expectDaoError(err::CannotOpen, [&] { db.open(path, withPassword(pw(""))); });
  db.create(path, pw(""));
  EXPECT_TRUE(db.isServer());
  db.close();
  expectDaoError(err::DatabaseExists, [&] { db.create(path, pw("")); });

  // The cluster asks for scram-sha-256: a wrong password is the server's refusal,
  // and its text carries nothing of the password that was tried.
  const std::string tried = "Wr0ng-Pa55word";
  try {
    db.open(path, withPassword(tried));
    ADD_FAILURE() << "a wrong password opened the database";
  } catch (const DaoError& e) {
    EXPECT_EQ(e.code(), err::BadPassword) << e.description();
    EXPECT_EQ(e.description().find(tried), std::string::npos);
  }
  expectDaoError(err::BadPassword, [&] { db.open(path, {}); }, "no password");
  expectDaoError(err::FileNotFound, [&] { db.open(cluster->locator("no_such_database"), withPassword(pw(""))); });
  ServerLocator closed = *parseServerLocator(path);
  closed.port = 1;  // nothing listens there
  expectDaoError(err::FileNotFound, [&] { db.open(formatServerLocator(closed), withPassword(pw(""))); });

  // TLS as the locator asks: the tests' server offers none, so a locator that
  // requires it is not let through in the clear.
  ServerLocator tls = *parseServerLocator(path);
  tls.requireTls = true;
  try {
    db.open(formatServerLocator(tls), withPassword(pw("")));
    ADD_FAILURE() << "opened without the TLS the locator requires";
  } catch (const DaoError& e) {
    EXPECT_EQ(e.code(), err::FileNotFound);
    EXPECT_NE(e.description().find("SSL"), std::string::npos) << e.description();
  }

  db.open(cluster->locator(dbName, "127.0.0.2"), withPassword(pw("")));  // the other "machine"
  EXPECT_TRUE(db.isServer());
  EXPECT_EQ(db.integrityCheck(), "ok");
}

TEST_P(ServerDatabase, DefinitionsKeepJetTypesAndHideTheRowKey) {
  db.create(path, pw(""));
  TableDef t;
  t.name = "TICKET";
  t.fields = {{"NO", FieldType::Long, 0, fieldAttr::AutoIncrement},
              {"PLATE", FieldType::Text, 12},
              {"GROSS", FieldType::Double},
              {"PAID", FieldType::Boolean},
              {"AXLES", FieldType::Byte},
              {"WHEN", FieldType::Date},
              {"NOTE", FieldType::Memo},
              {"IMAGE", FieldType::LongBinary}};
  t.indexes = {{"PrimaryKey", {{"NO"}}, true, true}, {"PLATE", {{"PLATE"}, {"WHEN", true}}, false, true}};
  db.createTable(t);
  auto d = db.tableDef("ticket");
  ASSERT_TRUE(d);
  ASSERT_EQ(d->fields.size(), t.fields.size());
  for (std::size_t i = 0; i < t.fields.size(); ++i) {
    EXPECT_EQ(d->fields[i].name, t.fields[i].name);
    EXPECT_EQ(d->fields[i].type, t.fields[i].type) << t.fields[i].name;
    EXPECT_EQ(d->fields[i].attributes, t.fields[i].attributes) << t.fields[i].name;
  }
  EXPECT_EQ(d->fields[1].size, 12);
  ASSERT_EQ(d->indexes.size(), 2u);
  EXPECT_TRUE(d->indexes[0].primary);
  EXPECT_EQ(d->indexes[1].fields.size(), 2u);
  EXPECT_TRUE(d->indexes[1].fields[1].descending);

  auto rs = db.openRecordset("TICKET");
  EXPECT_EQ(rs->fields().size(), t.fields.size());  // no row key among them
  std::vector<std::int64_t> numbers;
  for (const char* plate : {"AB 123", "CD 456", "EF 789"}) {
    rs->addNew();
    rs->setValue("PLATE", plate);
    rs->setValue("WHEN", oleDate(2026, 12, 19, 8, 30));
    rs->setValue("IMAGE", Value::blob(std::string("\0\x01\xFF", 3)));
    rs->update();
    rs->setBookmark(rs->lastModified());
    numbers.push_back(rs->value("NO").asInt());
  }
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(rs->value("IMAGE"), Value::blob(std::string("\0\x01\xFF", 3)));
  // A unique index on a text refuses another case of the same text, as Jet's does.
  rs->addNew();
  rs->setValue("PLATE", "ab 123");
  rs->setValue("WHEN", oleDate(2026, 12, 19, 8, 30));
  expectDaoError(err::DuplicateKey, [&] { rs->update(); });
  rs->cancelUpdate();
  // A text the server cannot hold is refused whole, never stored cut short.
  rs->addNew();
  rs->setValue("PLATE", std::string("AB\0CD", 5));
  expectDaoError(err::ConversionError, [&] { rs->update(); });
  rs->cancelUpdate();
  // The counter never gives a number again, not even the last one deleted
  // (a refused row may have used one up, as Jet's counters do).
  rs->moveLast();
  rs->deleteRow();
  rs->addNew();
  rs->setValue("PLATE", "GH 000");
  rs->update();
  rs->setBookmark(rs->lastModified());
  EXPECT_GT(rs->value("NO").asInt(), 3);
}

TEST_P(ServerDatabase, FileOperationsAreRefusedAndTheServerKeepsItsOwn) {
  openNew();
  const auto refused = [&](const char* what, const std::function<void()>& body) {
    try {
      body();
      ADD_FAILURE() << what << " was done on a server database";
    } catch (const DaoError& e) {
      EXPECT_EQ(e.code(), err::NotSupported) << what;
      EXPECT_NE(e.description().find("dbcopy"), std::string::npos) << what << ": " << e.description();
    }
  };
  refused("backup", [&] { db.backup(dir + "/copy.mdb"); });
  refused("keepCopy", [&] { db.keepCopy(dir + "/kept.mdb"); });
  refused("setPassword", [&] { db.setPassword(pw(""), "other"); });
  refused("compactDatabase", [&] { compactDatabase(path, dir + "/z.mdb", pw("")); });
  refused("compactDatabase into", [&] { compactDatabase(dir + "/z.mdb", path, pw("")); });
  refused("replaceFileAndClose", [&] { db.replaceFileAndClose(dir + "/other.mdb"); });
  EXPECT_FALSE(std::filesystem::exists(dir + "/copy.mdb"));

  db.compactServer();
  db.close();
  repairDatabase(path, pw(""));
  db.open(path, withPassword(pw("")));
  EXPECT_EQ(db.openRecordset("PEOPLE")->recordCount(), 5);
  EXPECT_EQ(db.integrityCheck(), "ok");
  // An index the layer made that is gone is the check's complaint.
  ASSERT_TRUE(cluster->exec(dbName, "DROP INDEX \"MSysIx1\""));
  EXPECT_NE(db.integrityCheck().find("PrimaryKey"), std::string::npos);

  Database file;
  file.create(dir + "/FILE.MDB", "");
  expectDaoError(err::NotSupported, [&] { file.compactServer(); });
}

// The server drops a session's locks when its process dies: a station that
// was killed inside a transaction leaves nothing locked behind.
TEST_P(ServerDatabase, LocksOfAKilledProcessAreGone) {
  openNew();
  db.close();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    Database mine;
    mine.open(path, withPassword(pw("")));
    auto held = mine.openRecordset("PEOPLE", RecordsetType::Dynaset, locked(LockMode::Pessimistic, true));
    mine.workspace().beginTrans();
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  db.open(path, withPassword(pw(""), false, 100));
  expectDaoError(err::TableInUse, [&] { db.workspace().beginTrans(); });
  expectDaoError(err::TableExclusive, [&] { db.openRecordset("PEOPLE"); });
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  db.close();
  db.open(path, withPassword(pw(""), false, 3000));
  db.workspace().beginTrans();
  auto rs = db.openRecordset("PEOPLE");
  rs->addNew();
  rs->setValue("ID", "Z9");
  rs->update();
  db.workspace().commitTrans();
  EXPECT_EQ(rs->recordCount(), 6);
  close(ready[0]);
  close(ready[1]);
}

// A connection the server ends inside a transaction: the transaction is gone
// with it, the next write says so and writes nothing, and a new open finds
// the database as it was before the transaction.
TEST_P(ServerDatabase, ALostConnectionEndsTheTransactionAndWritesNothing) {
  openNew();
  db.workspace().beginTrans();
  auto rs = db.openRecordset("PEOPLE");
  rs->addNew();
  rs->setValue("ID", "L1");
  rs->update();
  ASSERT_TRUE(cluster->exec("postgres",
                            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + dbName +
                                "' AND application_name = 'halvik'"));
  try {
    rs->addNew();
    rs->setValue("ID", "L2");
    rs->update();
    ADD_FAILURE() << "written on a lost connection";
  } catch (const DaoError& e) {
    EXPECT_EQ(e.code(), err::DiskError) << e.description();
    EXPECT_EQ(e.description().find(pw("")), std::string::npos);
  }
  expectDaoError(err::DiskError, [&] { db.workspace().commitTrans(); });
  db.workspace().rollback();
  db.close();
  db.open(path, withPassword(pw("")));
  EXPECT_EQ(db.openRecordset("PEOPLE", RecordsetType::Snapshot)->recordCount(), 5);
}
