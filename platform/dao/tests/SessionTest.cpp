// The server session's kept (prepared) statements: what changes under them,
// what a failed one leaves of a transaction, and what a lost connection
// leaves of them.
#include <gtest/gtest.h>

#include "platform/dao/PgSession.h"
#include "platform/dao/pgtest/PgCluster.h"

using namespace platform::dao;

namespace {

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    cluster = pgtest::Cluster::get(&why);
    if (!cluster) GTEST_SKIP() << why;
    name = cluster->createDatabase();
    ASSERT_TRUE(cluster->exec(name, "CREATE TABLE t (id int8 PRIMARY KEY, v text)"));
    ASSERT_TRUE(cluster->exec(name, "INSERT INTO t VALUES (1, 'one'), (2, 'two')"));
    connect();
  }
  void TearDown() override {
    s.close();
    if (cluster && !name.empty()) cluster->dropDatabase(name);
  }
  void connect() { s.connect(cluster->locator(name), cluster->password(), std::chrono::milliseconds(2000)); }
  // The statements the server holds for the session (this count's own included).
  long long onServer() { return s.exec("SELECT count(*) FROM pg_prepared_statements").i64(0, 0); }
  pg::Result row(long long id) { return s.exec("SELECT * FROM t WHERE id = ?", {pg::intParam(id)}); }

  pgtest::Cluster* cluster = nullptr;
  std::string name;
  pg::Session s;
};

TEST_F(Session, AKeptReadFollowsDefinitionChangesInAndOutOfATransaction) {
  ASSERT_EQ(row(1).columns(), 2);
  // Another session adds a column: the kept plan's result no longer fits.
  ASSERT_TRUE(cluster->exec(name, "ALTER TABLE t ADD COLUMN w int8 DEFAULT 7"));
  pg::Result r = row(1);
  ASSERT_EQ(r.columns(), 3);
  EXPECT_EQ(r.text(0, 2), "7");

  // Inside a transaction the try is undone to its savepoint alone: what the
  // transaction wrote before stays, and the transaction goes on.
  ASSERT_TRUE(cluster->exec(name, "CREATE TABLE u (id int8)"));
  auto add = [&](long long id) { s.exec("INSERT INTO u VALUES (?)", {pg::intParam(id)}); };
  add(0);
  s.control("BEGIN", err::TableInUse, "test");
  add(1);
  ASSERT_TRUE(cluster->exec(name, "ALTER TABLE t DROP COLUMN w"));
  EXPECT_EQ(row(1).columns(), 2);
  // The server forgets the session's statements: each is prepared again.
  s.exec("DEALLOCATE ALL");
  EXPECT_EQ(row(2).text(0, 1), "two");
  add(2);
  s.control("COMMIT", err::TableInUse, "test");
  EXPECT_EQ(s.exec("SELECT count(*) FROM u").i64(0, 0), 3);

  // A definition change of this session gives up every kept statement.
  EXPECT_GT(s.preparedCount(), 1u);
  s.exec("ALTER TABLE t ADD COLUMN x text");
  EXPECT_EQ(s.preparedCount(), 0u);
  EXPECT_EQ(onServer(), 1);
  EXPECT_EQ(row(1).columns(), 3);
}

TEST_F(Session, RefusedStatementsLeaveTheTransactionUsable) {
  s.control("BEGIN", err::TableInUse, "test");
  struct Case {
    const char* sql;
    long long id;
    int code;
  } cases[] = {
      {"INSERT INTO t (id, v) VALUES (?, 'again')", 1, err::DuplicateKey},  // a new statement
      {"INSERT INTO t (id, v) VALUES (?, 'again')", 2, err::DuplicateKey},  // the same, kept
      {"SELECT nosuch FROM t WHERE id = ?", 1, err::Internal},                // refused when prepared
  };
  long long next = 10;
  for (const Case& c : cases) {
    try {
      s.exec(c.sql, {pg::intParam(c.id)});
      ADD_FAILURE() << c.sql << " ran";
    } catch (const DaoError& e) {
      EXPECT_EQ(e.code(), c.code) << c.sql << ": " << e.description();
    }
    s.exec("INSERT INTO t (id, v) VALUES (?, 'again')", {pg::intParam(next++)});
  }
  s.control("COMMIT", err::TableInUse, "test");
  EXPECT_EQ(s.exec("SELECT count(*) FROM t").i64(0, 0), 5);
}

TEST_F(Session, KeptStatementsAreBoundedAndEndWithTheConnection) {
  const std::size_t many = pg::Session::kCacheSize + 20;
  for (std::size_t i = 0; i < many; ++i)
    EXPECT_EQ(s.exec("SELECT v FROM t WHERE id = ? AND " + std::to_string(i) + " >= 0", {pg::intParam(1)}).text(0, 0),
              "one");
  EXPECT_EQ(s.preparedCount(), pg::Session::kCacheSize);
  EXPECT_EQ(onServer(), static_cast<long long>(pg::Session::kCacheSize));  // the oldest given up there too

  // The server ends the session: its statements are gone with it, and a new
  // session prepares its own.
  ASSERT_TRUE(cluster->exec("postgres", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                                            name + "' AND application_name = 'halvik'"));
  try {
    row(1);
    ADD_FAILURE() << "read on a lost connection";
  } catch (const DaoError& e) {
    EXPECT_EQ(e.code(), err::DiskError) << e.description();
  }
  EXPECT_EQ(s.preparedCount(), 0u);
  connect();
  EXPECT_EQ(row(1).text(0, 1), "one");
  EXPECT_EQ(onServer(), 2);
  s.close();
  EXPECT_EQ(s.preparedCount(), 0u);
}

}  // namespace
