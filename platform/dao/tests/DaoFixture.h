#pragma once
// A temporary folder with a fresh database holding a small table, for the
// tests. DaoTest is a database file; EngineTest runs its cases once on a file
// and once on a fresh database of the tests' PostgreSQL server (skipped, with
// the reason, only where this machine has no server programs).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/dao/Database.h"
#include "platform/dao/pgtest/PgCluster.h"

namespace daotest {

using namespace platform::dao;

inline const char* kPassword = "s3cret";

inline RecordsetOptions where(const char* filter, const char* sort = "") {
  RecordsetOptions o;
  o.filter = filter;
  o.sort = sort;
  return o;
}
inline RecordsetOptions locked(LockMode lock, bool denyWrite = false) {
  RecordsetOptions o;
  o.lock = lock;
  o.denyWrite = denyWrite;
  return o;
}
inline RecordsetOptions byIndex(const char* index) {
  RecordsetOptions o;
  o.index = index;
  return o;
}
inline OpenOptions withPassword(const std::string& password, bool exclusive = false, int lockTimeoutMs = 3000) {
  OpenOptions o;
  o.password = password;
  o.exclusive = exclusive;
  o.lockTimeout = std::chrono::milliseconds(lockTimeoutMs);
  return o;
}

// Runs `body`, expecting a DaoError with `code`.
inline void expectDaoError(int code, const std::function<void()>& body, const char* what = "") {
  try {
    body();
    ADD_FAILURE() << "no DaoError " << code << " " << what;
  } catch (const DaoError& e) {
    EXPECT_EQ(e.code(), code) << e.description() << " " << what;
  }
}

class DaoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/daotest-XXXXXX";
    dir = mkdtemp(tmpl);
    path = dir + "/QETDATA.MDB";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // The password that opens the database: a file's own, or on a server the
  // role's (which the server checks).
  virtual std::string pw(const std::string& filePassword) const { return filePassword; }
  virtual bool server() const { return false; }

  // People(ID Text 10, NAME Text 30, AGE Long, SCORE Double, OK Yes/No, SEEN Date)
  // with the primary key (ID) and 5 rows.
  void makePeople(Database& db) {
    TableDef t;
    t.name = "PEOPLE";
    t.fields = {{"ID", FieldType::Text, 10},   {"NAME", FieldType::Text, 30}, {"AGE", FieldType::Long},
                {"SCORE", FieldType::Double}, {"OK", FieldType::Boolean},    {"SEEN", FieldType::Date}};
    t.indexes = {{"PrimaryKey", {{"ID"}}, true, true}};
    db.createTable(t);
    auto rs = db.openRecordset("PEOPLE");
    struct P { const char* id; const char* name; int age; double score; bool ok; } rows[] = {
        {"A1", "O'Brien", 40, 1.5, true},  {"B2", "Smith", 30, 2.5, false}, {"c3", "smith", 25, 3.5, true},
        {"D4", "Jones", 50, 4.5, false},    {"E5", "Brown", 35, 5.5, true}};
    for (const auto& p : rows) {
      rs->addNew();
      rs->setValue("ID", p.id);
      rs->setValue("NAME", p.name);
      rs->setValue("AGE", p.age);
      rs->setValue("SCORE", p.score);
      rs->setValue("OK", p.ok);
      rs->setValue("SEEN", oleDate(2026, 12, 1 + p.age % 28));
      rs->update();
    }
  }

  Database& openNew() {
    db.create(path, pw(kPassword));
    makePeople(db);
    return db;
  }

  std::vector<std::string> column(Recordset& rs, const char* name) {
    std::vector<std::string> out;
    if (rs.recordCount() == 0) return out;
    for (rs.moveFirst(); !rs.isEOF(); rs.moveNext()) out.push_back(rs.value(name).asText());
    return out;
  }

  std::string dir, path;
  Database db;
};

enum class EngineKind { Sqlite, Postgres };

class EngineTest : public DaoTest, public ::testing::WithParamInterface<EngineKind> {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    if (GetParam() != EngineKind::Postgres) return;
    std::string why;
    cluster = pgtest::Cluster::get(&why);
    if (!cluster) GTEST_SKIP() << why;
    dbName = cluster->createDatabase();
    path = cluster->locator(dbName);
  }
  void TearDown() override {
    db.close();
    if (cluster && !dbName.empty()) cluster->dropDatabase(dbName);
    DaoTest::TearDown();
  }
  std::string pw(const std::string& filePassword) const override {
    return cluster ? cluster->password() : filePassword;
  }
  bool server() const override { return cluster != nullptr; }

  pgtest::Cluster* cluster = nullptr;
  std::string dbName;
};

inline std::string engineName(const ::testing::TestParamInfo<EngineKind>& info) {
  return info.param == EngineKind::Sqlite ? "Sqlite" : "Postgres";
}

}  // namespace daotest

// Runs the TEST_P cases of `suite` (an EngineTest) on both engines.
#define DAO_BOTH_ENGINES(suite)                                                                               \
  INSTANTIATE_TEST_SUITE_P(Engines, suite,                                                                     \
                           ::testing::Values(daotest::EngineKind::Sqlite, daotest::EngineKind::Postgres),      \
                           daotest::engineName)
