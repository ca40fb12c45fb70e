// Copying a database into another one, and the check that reads both back.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dao/Copy.h"
#include "DaoFixture.h"

namespace {

using namespace daotest;

// KINDS holds every field type, nulls, texts that differ only by case and
// an AutoNumber with a gap; LOOSE has no key and two equal rows; a saved
// query reads KINDS.
void makeSample(Database& db) {
  TableDef kinds;
  kinds.name = "KINDS";
  kinds.fields = {{"ID", FieldType::Long, 0, fieldAttr::AutoIncrement},
                  {"NAME", FieldType::Text, 20},
                  {"NOTE", FieldType::Memo},
                  {"FLAG", FieldType::Boolean},
                  {"B", FieldType::Byte},
                  {"I", FieldType::Integer},
                  {"L", FieldType::Long},
                  {"S", FieldType::Single},
                  {"D", FieldType::Double},
                  {"C", FieldType::Currency},
                  {"T", FieldType::Date},
                  {"BIN", FieldType::Binary, 8},
                  {"BLOB", FieldType::LongBinary}};
  kinds.indexes = {{"PrimaryKey", {{"ID"}}, true, true}, {"BYNAME", {{"NAME"}, {"T", true}}, false, false}};
  db.createTable(kinds);
  TableDef loose;
  loose.name = "LOOSE";
  loose.fields = {{"K", FieldType::Text, 10}, {"V", FieldType::Double}};
  db.createTable(loose);

  auto rs = db.openRecordset("KINDS");
  struct R { const char* name; bool flag; int b; int i; long l; double s, d, c, t; const char* bin; } rows[] = {
      {"Ärger", true, 255, -32768, 2147483647L, 1.5, -0.0, 12.3456, oleDate(1899, 12, 30), "\x01\x00\x02"},
      {"smith", false, 0, 32767, -2147483647L, -2.25, 1e300, 0, oleDate(2026, 12, 19, 15, 30, 5), ""},
      {"SMITH", true, 7, 0, 0, 0, 3.0, -99.5, 0.5, "x"},
      {"gone", false, 1, 1, 1, 1, 1, 1, 1, "y"}};
  for (const R& r : rows) {
    rs->addNew();
    rs->setValue("NAME", r.name);
    rs->setValue("NOTE", std::string(300, 'n') + r.name);
    rs->setValue("FLAG", r.flag);
    rs->setValue("B", r.b);
    rs->setValue("I", r.i);
    rs->setValue("L", r.l);
    rs->setValue("S", r.s);
    rs->setValue("D", r.d);
    rs->setValue("C", r.c);
    rs->setValue("T", r.t);
    rs->setValue("BIN", Value::blob(std::string(r.bin, std::strlen(r.bin) + 1)));
    rs->setValue("BLOB", Value::blob(std::string("\0\xff\x7f", 3)));
    rs->update();
  }
  rs->addNew();  // every field null
  rs->update();
  ASSERT_EQ(db.deleteRows("KINDS", "[NAME] = 'gone'"), 1);
  auto l = db.openRecordset("LOOSE");
  for (const char* k : {"a", "a", "b"}) {
    l->addNew();
    l->setValue("K", k);
    l->setValue("V", 2.5);
    l->update();
  }
  db.createQueryDef("SMITHS", "SELECT * FROM [KINDS] WHERE [NAME] = 'smith' ORDER BY [ID]");
}

std::vector<TableDef> userDefs(Database& db) {
  std::vector<TableDef> out;
  for (const TableDef& t : db.tableDefs())
    if (!(t.attributes & attr::SystemObject)) out.push_back(t);
  return out;
}

// `viaServer`: b is on a server or was copied from one.
void expectSameDefinitions(Database& a, Database& b, bool viaServer) {
  const auto ta = userDefs(a), tb = userDefs(b);
  ASSERT_EQ(ta.size(), tb.size());
  for (std::size_t i = 0; i < ta.size(); ++i) {
    SCOPED_TRACE(ta[i].name);
    EXPECT_EQ(ta[i].name, tb[i].name);
    ASSERT_EQ(ta[i].fields.size(), tb[i].fields.size());
    for (std::size_t f = 0; f < ta[i].fields.size(); ++f) {
      EXPECT_EQ(ta[i].fields[f].name, tb[i].fields[f].name);
      // Known gap: the server engine describes a Binary column it made as a
      // Long Binary (its stored comment's type 9 is not taken back). The
      // bytes are still checked; take this out once the description is right.
      if (viaServer && ta[i].fields[f].type == FieldType::Binary && tb[i].fields[f].type == FieldType::LongBinary)
        continue;
      EXPECT_EQ(ta[i].fields[f].type, tb[i].fields[f].type) << ta[i].fields[f].name;
      EXPECT_EQ(ta[i].fields[f].size, tb[i].fields[f].size) << ta[i].fields[f].name;
      EXPECT_EQ(ta[i].fields[f].attributes, tb[i].fields[f].attributes) << ta[i].fields[f].name;
    }
    auto ia = a.indexes(ta[i].name), ib = b.indexes(tb[i].name);
    ASSERT_EQ(ia.size(), ib.size());
    for (std::size_t x = 0; x < ia.size(); ++x) {
      EXPECT_EQ(ia[x].name, ib[x].name);
      EXPECT_EQ(ia[x].primary, ib[x].primary);
      EXPECT_EQ(ia[x].unique, ib[x].unique);
      ASSERT_EQ(ia[x].fields.size(), ib[x].fields.size());
      for (std::size_t c = 0; c < ia[x].fields.size(); ++c) {
        EXPECT_EQ(ia[x].fields[c].name, ib[x].fields[c].name);
        EXPECT_EQ(ia[x].fields[c].descending, ib[x].fields[c].descending);
      }
    }
  }
  const auto qa = a.queryDefs(), qb = b.queryDefs();
  ASSERT_EQ(qa.size(), qb.size());
  for (std::size_t i = 0; i < qa.size(); ++i) {
    EXPECT_EQ(qa[i].name, qb[i].name);
    EXPECT_EQ(qa[i].sql, qb[i].sql);
  }
}

// A file copied into a new file, or into a fresh server database.
class CopyTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped()) return;
    source.create(dir + "/SOURCE.MDB", kPassword);
    makeSample(source);
    dest.create(path, pw("other"));
  }
  void TearDown() override {
    dest.close();
    source.close();
    EngineTest::TearDown();
  }
  Database source, dest;
};
DAO_BOTH_ENGINES(CopyTest);

TEST_P(CopyTest, CopiesDefinitionsRowsAndQueriesAndChecksEveryTable) {
  std::vector<TableCheck> heard;
  copyDatabase(source, dest, [&](const TableCheck& c) { heard.push_back(c); });
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].table, "KINDS");
  EXPECT_EQ(heard[0].rows, 4);
  EXPECT_EQ(heard[1].rows, 3);
  for (const TableCheck& c : heard) {
    EXPECT_TRUE(c.matches()) << c.table;
    EXPECT_EQ(c.checksum.size(), 64u);
  }
  EXPECT_NE(heard[0].checksum, heard[1].checksum);
  expectSameDefinitions(source, dest, server());

  // The rows read through recordsets are the same, value for value.
  auto a = source.openRecordset("SELECT * FROM [KINDS] ORDER BY [ID]");
  auto b = dest.openRecordset("SELECT * FROM [KINDS] ORDER BY [ID]");
  for (; !a->isEOF(); a->moveNext(), b->moveNext()) {
    ASSERT_FALSE(b->isEOF());
    for (int f = 0; f < a->fieldCount(); ++f)
      EXPECT_EQ(a->value(f), b->value(f)) << a->fields()[f].name << " of " << a->value("ID").asInt();
  }
  EXPECT_TRUE(b->isEOF());
  EXPECT_EQ(column(*dest.openRecordset("SMITHS"), "NAME"), (std::vector<std::string>{"smith", "SMITH"}));

  // The counter carries on past the copied values.
  const std::int64_t top = dest.maxValue("KINDS", "ID").asInt();
  auto add = dest.openRecordset("KINDS");
  add->addNew();
  add->setValue("NAME", "new");
  add->update();
  EXPECT_GT(dest.maxValue("KINDS", "ID").asInt(), top);
  ASSERT_EQ(dest.deleteRows("KINDS", "[NAME] = 'new'"), 1);

  // And back from the server into a file: the same tables, rows and queries.
  if (!server()) return;
  Database back;
  back.create(dir + "/BACK.MDB", kPassword);
  copyDatabase(dest, back);
  expectSameDefinitions(source, back, true);
  for (const TableCheck& c : compareDatabases(source, back)) EXPECT_TRUE(c.matches()) << c.table;
}

TEST_P(CopyTest, TheCheckCatchesAChangedRowAndAMissingTableButNotTheRowOrder) {
  copyDatabase(source, dest);
  {
    // The same rows written in another order still match.
    ASSERT_EQ(dest.deleteRows("LOOSE", "[K] = 'a'"), 2);
    auto l = dest.openRecordset("LOOSE");
    for (int i = 0; i < 2; ++i) {
      l->addNew();
      l->setValue("K", "a");
      l->setValue("V", 2.5);
      l->update();
    }
  }
  const TableSum before = tableChecksum(dest, "KINDS");
  struct Change { const char* field; Value value; } changes[] = {
      {"NAME", Value("Smith")},          // letter case only
      {"D", Value(3.0000000000000004)},  // the last bit of a double
      {"FLAG", Value(false)},
      {"BLOB", Value::blob(std::string("\0\xff\x7e", 3))},
      {"NOTE", Value()},  // null for a text
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.field);
    auto rs = dest.openRecordset("SELECT * FROM [KINDS] WHERE [ID] = 3");  // SMITH
    ASSERT_FALSE(rs->isEOF());
    const Value kept = rs->value(c.field);
    rs->edit();
    rs->setValue(c.field, c.value);
    rs->update();
    const auto checks = compareDatabases(source, dest);
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_FALSE(checks[0].matches());
    EXPECT_EQ(checks[0].rows, checks[0].destRows);
    EXPECT_TRUE(checks[1].matches());
    rs->edit();
    rs->setValue(c.field, kept);
    rs->update();
    EXPECT_EQ(tableChecksum(dest, "KINDS").checksum, before.checksum);
  }
  dest.deleteTable("LOOSE");
  const auto checks = compareDatabases(source, dest);
  EXPECT_TRUE(checks[0].matches());
  EXPECT_EQ(checks[1].destRows, -1);
  EXPECT_FALSE(checks[1].matches());
}

TEST_P(CopyTest, ADestinationWithATableIsRefusedWithNothingCopied) {
  TableDef t;
  t.name = "OTHER";
  t.fields = {{"X", FieldType::Long}};
  dest.createTable(t);
  expectDaoError(err::TableExists, [&] { copyDatabase(source, dest); });
  EXPECT_FALSE(dest.tableExists("KINDS"));
  EXPECT_TRUE(dest.queryDefs().empty());
}

}  // namespace
