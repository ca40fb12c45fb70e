/*
 * Checks the definitions a database keeps (tables, fields, indexes and saved queries) by making
 * them and reading them back through the listing calls and through recordsets. Every case runs on
 * both engines, and each creates an empty database itself instead of using the fixture's PEOPLE
 * table. Most cases go on changing the same database, so later counts depend on the steps before
 * them. Names are often given in another letter case on purpose, since lookups and clashes must
 * ignore it.
 */
#include <algorithm>

#include "DaoFixture.h"

using namespace daotest;

using Definitions = EngineTest;
DAO_BOTH_ENGINES(Definitions);

namespace {
// Compares names exactly, letter case included, and gives nullptr when there is no match. The
// pointer points into `defs`, so it is valid only while that vector lives unchanged.
const TableDef* findTable(const std::vector<TableDef>& defs, const std::string& name) {
  auto it = std::find_if(defs.begin(), defs.end(), [&](const TableDef& d) { return d.name == name; });
  return it == defs.end() ? nullptr : &*it;
}
}  // namespace

TEST_P(Definitions, TablesFieldsAndTypeCodes) {
  db.create(path, pw(""));
  TableDef t;
  t.name = "ALLTYPES";
  t.fields = {{"T", FieldType::Text, 12},     {"M", FieldType::Memo},      {"BY", FieldType::Byte},
              {"I", FieldType::Integer},      {"L", FieldType::Long},      {"S", FieldType::Single},
              {"D", FieldType::Double},       {"C", FieldType::Currency},  {"DT", FieldType::Date},
              {"YN", FieldType::Boolean},     {"KY", FieldType::Long, 0, fieldAttr::AutoIncrement}};
  db.createTable(t);
  // Type code and size of each field, in the order of t.fields above; a new field needs its entry
  // at the same position. Text reports its declared length (12), Memo reports 0, and the others
  // their width in bytes, such as 8 for Currency. The checks below also pick fields by position: 8
  // is DT and 10 is KY.
  struct Expect { int type; int size; } expect[] = {{10, 12}, {12, 0}, {2, 1}, {3, 2}, {4, 4}, {6, 4},
                                                    {7, 8},   {5, 8},  {8, 8}, {1, 1}, {4, 4}};
  auto fields = db.fields("alltypes");
  ASSERT_EQ(fields.size(), 11u);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(int(fields[i].type), expect[i].type) << fields[i].name;
    EXPECT_EQ(fields[i].size, expect[i].size) << fields[i].name;
  }
  EXPECT_EQ(fields[10].attributes, fieldAttr::AutoIncrement);
  EXPECT_EQ(fieldTypeName(int(fields[8].type)), "Date/Time");

  // Values come back in their types; the counter numbers the rows.
  auto rs = db.openRecordset("ALLTYPES");
  // The values are chosen to show each type's limits: 0.1 is kept only to single precision,
  // 1.23456 is rounded to Currency's four decimals (1.2346), and 255 is the largest Byte. Noon on
  // 30 December 1899 is half a day after day zero, hence 0.5.
  for (int i = 0; i < 2; ++i) {
    rs->addNew();
    rs->setValue("S", 0.1);
    rs->setValue("C", 1.23456);
    rs->setValue("DT", oleDate(1899, 12, 30, 12));
    rs->setValue("BY", 255);
    rs->update();
  }
  // The counter field refuses a value, but the new row begun in the same lambda is still pending.
  // It has to be cancelled before the requery, and the table keeps its two rows.
  expectDaoError(err::NotUpdatable, [&] { rs->addNew(); rs->setValue("KY", 5); });
  rs->cancelUpdate();
  rs->requery();
  EXPECT_EQ(rs->value("KY").asInt(), 1);
  EXPECT_FLOAT_EQ(float(rs->value("S").asDouble()), 0.1f);
  EXPECT_DOUBLE_EQ(rs->value("C").asDouble(), 1.2346);
  EXPECT_DOUBLE_EQ(rs->value("DT").asDouble(), 0.5);
  rs->moveNext();
  EXPECT_EQ(rs->value("KY").asInt(), 2);
  rs->edit();
  // The range is checked when the value is set, not at update(): 256 is one past a Byte.
  expectDaoError(err::NumericOverflow, [&] { rs->setValue("BY", 256); });
  rs->cancelUpdate();

  // System tables carry the system flag; user tables do not.
  auto defs = db.tableDefs();
  ASSERT_NE(findTable(defs, "ALLTYPES"), nullptr);
  EXPECT_EQ(findTable(defs, "ALLTYPES")->attributes & attr::SystemObject, 0u);
  ASSERT_NE(findTable(defs, "MSysHalvik"), nullptr);
  EXPECT_EQ(findTable(defs, "MSysHalvik")->attributes & attr::SystemObject, attr::SystemObject);

  // Append and delete columns; rename and delete tables.
  db.appendField("ALLTYPES", {"GROSS2", FieldType::Double});
  db.appendField("ALLTYPES", {"GROSS2T", FieldType::Byte});
  expectDaoError(err::FieldExists, [&] { db.appendField("ALLTYPES", {"gross2", FieldType::Double}); });
  EXPECT_EQ(db.fields("ALLTYPES").size(), 13u);
  // GROSS2 is also the beginning of GROSS2T, so deleting it must match the whole name: GROSS2T has
  // to be there still for the next line.
  db.deleteField("ALLTYPES", "gross2");
  db.deleteField("ALLTYPES", "GROSS2T");
  expectDaoError(err::ItemNotFound, [&] { db.deleteField("ALLTYPES", "GROSS2"); });
  db.renameTable("ALLTYPES", "RENAMED");
  EXPECT_FALSE(db.tableExists("ALLTYPES"));
  EXPECT_EQ(db.openRecordset("RENAMED")->recordCount(), 2);
  expectDaoError(err::TableExists, [&] { db.createTable({"renamed", 0, {{"X", FieldType::Long}}, {}}); });
  expectDaoError(err::InvalidName, [&] { db.createTable({"BAD]NAME", 0, {{"X", FieldType::Long}}, {}}); });
  db.deleteTable("RENAMED");
  // Deleting a missing table and opening one give different codes, NoSuchTable and TableNotFound.
  expectDaoError(err::NoSuchTable, [&] { db.deleteTable("RENAMED"); });
  expectDaoError(err::TableNotFound, [&] { db.openRecordset("RENAMED"); });
}

TEST_P(Definitions, IndexesAreNamedPerTable) {
  db.create(path, pw(""));
  for (const char* name : {"TRAN1", "TRAN2"}) {
    TableDef t{name, 0, {{"TRANNUM", FieldType::Double}, {"MULTIPLE", FieldType::Byte}, {"TIMEOUT", FieldType::Date}},
               {{"PrimaryKey", {{"TRANNUM"}, {"MULTIPLE"}}, true, true}}};
    db.createTable(t);
  }
  // The same index name on two tables must not clash, though a second one on TRAN1 does, even in
  // another letter case and over another field.
  db.createIndex("TRAN1", {"TIMEOUT", {{"TIMEOUT"}}});
  db.createIndex("TRAN2", {"TIMEOUT", {{"TIMEOUT", true}}});
  expectDaoError(err::IndexExists, [&] { db.createIndex("TRAN1", {"timeout", {{"TRANNUM"}}}); });
  auto ix = db.indexes("TRAN1");
  ASSERT_EQ(ix.size(), 2u);
  auto pk = std::find_if(ix.begin(), ix.end(), [](const IndexDef& d) { return d.name == "PrimaryKey"; });
  ASSERT_NE(pk, ix.end());
  EXPECT_TRUE(pk->primary && pk->unique);
  ASSERT_EQ(pk->fields.size(), 2u);
  EXPECT_EQ(pk->fields[1].name, "MULTIPLE");
  // Either position is accepted because the order of the index list is not assumed. Only TIMEOUT
  // has a descending field, so finding one identifies it.
  EXPECT_TRUE(db.indexes("TRAN2")[1].fields[0].descending || db.indexes("TRAN2")[0].fields[0].descending);

  // A copy made with another table's indexes keeps their names and rules.
  db.createTableLike({"TRAN1_", 0, db.tableDef("TRAN1")->fields, {}}, "TRAN1");
  auto copy = db.indexes("TRAN1_");
  EXPECT_EQ(copy.size(), 2u);
  auto rs = db.openRecordset("TRAN1_");
  for (int i = 0; i < 2; ++i) {
    rs->addNew();
    rs->setValue("TRANNUM", 1);
    rs->setValue("MULTIPLE", 0);
    // Both rows have the key (1, 0). The first is saved; the second is left pending so that its
    // update() runs inside the check below and breaks the copied primary key.
    if (i == 0) rs->update();
  }
  expectDaoError(err::DuplicateKey, [&] { rs->update(); });
  rs->cancelUpdate();

  // Deleting the index on TRAN1 must leave the one of the same name on TRAN2, so the counts become
  // 1 and 2.
  db.deleteIndex("TRAN1", "timeout");
  EXPECT_EQ(db.indexes("TRAN1").size(), 1u);
  EXPECT_EQ(db.indexes("TRAN2").size(), 2u);
  expectDaoError(err::ItemNotFound, [&] { db.deleteIndex("TRAN1", "TIMEOUT"); });
  // Renaming keeps the Jet names of the indexes.
  db.renameTable("TRAN2", "TRAN9");
  EXPECT_EQ(db.indexes("TRAN9").size(), 2u);
  EXPECT_EQ(db.openRecordset("TRAN9", RecordsetType::Table, byIndex("PrimaryKey"))->index(), "PrimaryKey");
}

TEST_P(Definitions, SavedQueriesOpenLikeTables) {
  db.create(path, pw(""));
  for (const char* name : {"TRAN1", "TRAN2"}) {
    db.createTable({name, 0, {{"TRANNUM", FieldType::Double}, {"VEHID", FieldType::Text, 20}}, {}});
    auto rs = db.openRecordset(name);
    for (int i = 1; i <= 3; ++i) {
      rs->addNew();
      // name[4] is the table's digit, so TRAN1 gets the numbers 1 to 3 and TRAN2 gets 11 to 13.
      // The ranges do not overlap, and a number tells which table its row came from.
      rs->setValue("TRANNUM", i + (name[4] == '2' ? 10 : 0));
      rs->setValue("VEHID", std::string(name) + "-" + std::to_string(i));
      rs->update();
    }
  }
  db.createQueryDef("ALLTRANS", "SELECT * FROM [TRAN1] UNION ALL SELECT * FROM [TRAN2]");
  db.createQueryDef("BIGTRANS", "SELECT * FROM [TRAN2] WHERE [VEHID] <> 'x''y' AND [TRANNUM] > 11");
  auto q = db.queryDefs();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].name, "ALLTRANS");
  EXPECT_FALSE(db.tableExists("ALLTRANS"));

  // The filter and sort apply to the union's result: 3, 11, 12 and 13 remain, and descending order
  // puts 13 (TRAN2-3) first.
  auto all = db.openRecordset("ALLTRANS", RecordsetType::Dynaset, where("[TRANNUM] > 2", "[TRANNUM] DESC"));
  EXPECT_EQ(all->recordCount(), 4);
  EXPECT_EQ(all->value("VEHID").asText(), "TRAN2-3");
  EXPECT_FALSE(all->updatable());
  expectDaoError(err::ReadOnly, [&] { all->addNew(); });
  EXPECT_TRUE(all->findFirst("[VEHID] = 'tran1-3'"));
  EXPECT_EQ(all->value("TRANNUM").asInt(), 3);
  // Of 11, 12 and 13, two are above 11. The doubled quote stands for one quote inside the text,
  // which no VEHID equals.
  EXPECT_EQ(db.openRecordset("BIGTRANS")->recordCount(), 2);

  auto sel = db.openRecordset("SELECT * FROM [TRAN1] WHERE [TRANNUM] >= 2 ORDER BY [TRANNUM] DESC");
  EXPECT_EQ(column(*sel, "VEHID"), (std::vector<std::string>{"TRAN1-3", "TRAN1-2"}));
  // Names inside a query are checked when it is created. The final count of 1 also shows that
  // neither BAD query was kept.
  expectDaoError(err::UnknownName, [&] { db.createQueryDef("BAD", "SELECT * FROM [TRAN1] WHERE [NOPE] = 1"); });
  expectDaoError(err::TableNotFound, [&] { db.createQueryDef("BAD", "SELECT * FROM [NOTABLE]"); });
  db.deleteQueryDef("BIGTRANS");
  EXPECT_EQ(db.queryDefs().size(), 1u);
}

TEST_P(Definitions, SavedQueryLiteralsThatSqlTextCannotHold) {
  db.create(path, pw(""));
  db.createTable({"T", 0, {{"N", FieldType::Double}, {"S", FieldType::Text, 20}}, {}});
  auto rs = db.openRecordset("T");
  for (double n : {1.0, 2.0}) {
    rs->addNew();
    rs->setValue("N", n);
    rs->setValue("S", "x");
    rs->update();
  }
  // A filter binds a text with a NUL as a value; a view's text cannot hold
  // one: the query is refused with this layer's error, and none is left.
  const std::string nul = std::string("[S] = 'a") + '\0' + "b'";
  RecordsetOptions o;
  o.filter = nul;
  if (server())  // a server's text holds no NUL: the value is refused, never cut short
    expectDaoError(err::ConversionError, [&] { db.openRecordset("T", RecordsetType::Dynaset, o); });
  else
    EXPECT_EQ(db.openRecordset("T", RecordsetType::Dynaset, o)->recordCount(), 0);
  // The NUL reaches the query in two ways: as a raw character inside the literal, and as the
  // result of Chr(0) in an expression.
  for (const std::string& sql :
       {"SELECT * FROM [T] WHERE " + nul, std::string("SELECT * FROM [T] WHERE [S] = 'a' & Chr(0) ORDER BY [N]")}) {
    // Written out instead of using expectDaoError because the source and the description are
    // checked too. The description must not carry the NUL itself.
    try {
      db.createQueryDef("Q", sql);
      ADD_FAILURE() << "accepted";
    } catch (const DaoError& e) {
      EXPECT_EQ(e.code(), err::SyntaxError);
      EXPECT_EQ(e.source(), "DAO.QueryDefs");
      EXPECT_NE(e.description().find("Syntax error in string in query expression"), std::string::npos);
      EXPECT_EQ(e.description().find('\0'), std::string::npos);
    }
    EXPECT_TRUE(db.queryDefs().empty());
  }
  // Numbers at the edge of a double give a view the rows the filter gives.
  // A product beyond a double is infinity on a file; the server refuses it
  // as an overflow (3349), as Jet does.
  struct Case {
    // `rows` is the expected count out of the values 1 and 2, and -1 marks a condition that must
    // be refused. For example, -1.797e308 * 10 becomes minus infinity on a file, so both rows are
    // greater.
    const char* where;
    int rows;
    bool overflowsOnServer = false;
  } cases[] = {{"[N] < 1.7976931348623157e308", 2}, {"[N] > -1.7976931348623157e308 * 10", 2, true},
               {"[N] < 4.9e-324", 0}, {"[N] < 1e999", -1}};
  for (const Case& c : cases) {
    if (c.rows < 0) {  // no literal may stand for infinity
      expectDaoError(err::SyntaxError, [&] { db.createQueryDef("Q", std::string("SELECT * FROM [T] WHERE ") + c.where); });
      continue;
    }
    if (server() && c.overflowsOnServer) {
      // recordCount() is inside the lambda so that an overflow raised only when the rows are
      // counted is caught as well.
      expectDaoError(err::NumericOverflow,
                     [&] { db.openRecordset("T", RecordsetType::Dynaset, where(c.where))->recordCount(); });
      continue;
    }
    db.createQueryDef("Q", std::string("SELECT * FROM [T] WHERE ") + c.where);
    EXPECT_EQ(db.openRecordset("Q")->recordCount(), c.rows) << c.where;
    EXPECT_EQ(db.openRecordset("T", RecordsetType::Dynaset, where(c.where))->recordCount(), c.rows) << c.where;
    // Frees the name Q for the next case.
    db.deleteQueryDef("Q");
  }
}
