// Rows copied from a table or a saved query into another table in one
// statement: by name, scaled by a unit column, fixed values, the condition's
// literals bound, names checked, and all or nothing.
#include "DaoFixture.h"

using namespace daotest;

namespace {

AppendColumn Copy(const char* column, const char* source = "") {
  AppendColumn c;
  c.column = column;
  c.source = source;
  return c;
}
AppendColumn Scaled(const char* column, const char* by, std::vector<double> factors) {
  AppendColumn c = Copy(column);
  c.scaleBy = by;
  c.factors = std::move(factors);
  return c;
}
AppendColumn Fixed(const char* column, Value value) {
  AppendColumn c = Copy(column);
  c.fixed = std::move(value);
  return c;
}

class AppendRows : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped()) return;
    openNew();
    TableDef t;
    t.name = "COPY";
    t.fields = {{"ID", FieldType::Text, 10}, {"AGE", FieldType::Double}, {"U", FieldType::Byte},
                {"TAG", FieldType::Text, 10}};
    db.createTable(t);
    // The unit column the scaled copy reads: A1 0, B2 1, c3 2, D4 and E5 null.
    auto rs = db.openRecordset("PEOPLE", RecordsetType::Dynaset, where("", "[ID]"));
    db.appendField("PEOPLE", {"U", FieldType::Byte});
    rs = db.openRecordset("PEOPLE", RecordsetType::Dynaset, where("", "[ID]"));
    for (int u = 0; u < 3; ++u, rs->moveNext()) {
      rs->edit();
      rs->setValue("U", u);
      rs->update();
    }
    db.createQueryDef("OLDER", "SELECT * FROM [PEOPLE] WHERE [AGE] >= 35");
  }

  std::vector<std::string> copied(const char* col) {
    auto rs = db.openRecordset("COPY", RecordsetType::Snapshot, where("", "[ID]"));
    return column(*rs, col);
  }
};
DAO_BOTH_ENGINES(AppendRows);

TEST_P(AppendRows, CopiesMatchingRowsByNameScaledAndFixed) {
  const std::vector<AppendColumn> cols = {Copy("ID"), Scaled("AGE", "U", {10.0, 100.0}), Fixed("U", Value(7)),
                                          Copy("TAG", "NAME")};
  EXPECT_EQ(db.appendRows("COPY", "PEOPLE", "[NAME] = 'O''Brien' Or [AGE] < 31", cols), 3);
  EXPECT_EQ(copied("ID"), (std::vector<std::string>{"A1", "B2", "c3"}));
  // Unit 0 times 10, unit 1 times 100, unit 2 past the factors: unscaled.
  EXPECT_EQ(copied("AGE"), (std::vector<std::string>{"400", "3000", "25"}));
  EXPECT_EQ(copied("U"), (std::vector<std::string>{"7", "7", "7"}));
  EXPECT_EQ(copied("TAG"), (std::vector<std::string>{"O'Brien", "Smith", "smith"}));

  // From a saved query, every row it gives; a null unit copies unscaled.
  db.deleteRows("COPY", "");
  EXPECT_EQ(db.appendRows("COPY", "older", "", cols), 3);
  EXPECT_EQ(copied("ID"), (std::vector<std::string>{"A1", "D4", "E5"}));
  EXPECT_EQ(copied("AGE"), (std::vector<std::string>{"400", "50", "35"}));
}

TEST_P(AppendRows, AQuotedValueStaysAValue) {
  EXPECT_EQ(db.appendRows("COPY", "PEOPLE", "[ID] = 'A1'' Or ''1''=''1'", {Copy("ID")}), 0);
  EXPECT_EQ(db.appendRows("COPY", "PEOPLE", "[ID] >= 'D4'", {Copy("ID")}), 2);
}

TEST_P(AppendRows, UnknownNamesAndBadConditionsAddNothing) {
  expectDaoError(err::ItemNotFound, [&] { db.appendRows("COPY", "PEOPLE", "", {Copy("ID"), Copy("NOPE")}); });
  expectDaoError(err::ItemNotFound, [&] { db.appendRows("COPY", "PEOPLE", "", {Copy("ID", "NOPE")}); });
  expectDaoError(err::ItemNotFound, [&] { db.appendRows("COPY", "PEOPLE", "", {Scaled("AGE", "NOPE", {1.0})}); });
  expectDaoError(err::TableNotFound, [&] { db.appendRows("COPY", "NOPE", "", {Copy("ID")}); });
  expectDaoError(err::TableNotFound, [&] { db.appendRows("OLDER", "PEOPLE", "", {Copy("ID")}); });
  expectDaoError(err::UnknownName, [&] { db.appendRows("COPY", "PEOPLE", "[NOPE] = 1", {Copy("ID")}); });
  EXPECT_TRUE(copied("ID").empty());
}

TEST_P(AppendRows, RolledBackWithItsTransactionAndKeysNotGivenAgain) {
  Workspace& ws = db.workspace();
  ws.beginTrans();
  EXPECT_EQ(db.appendRows("COPY", "PEOPLE", "", {Copy("ID")}), 5);
  ws.rollback();
  EXPECT_TRUE(copied("ID").empty());

  db.appendRows("COPY", "PEOPLE", "", {Copy("ID")});
  auto rs = db.openRecordset("COPY", RecordsetType::Dynaset, where("[ID] = 'E5'"));
  const auto oldMark = rs->bookmark();
  rs.reset();
  db.deleteRows("COPY", "");
  db.appendRows("COPY", "PEOPLE", "[ID] = 'A1'", {Copy("ID")});
  rs = db.openRecordset("COPY");
  EXPECT_NE(rs->bookmark(), oldMark);
}

}  // namespace

// The largest value of a column in one statement: typed as its column, over
// the rows a condition selects, null without rows, names checked.
TEST_P(AppendRows, MaxValueOfAColumn) {
  EXPECT_EQ(db.maxValue("PEOPLE", "AGE").asInt(), 50);
  EXPECT_EQ(db.maxValue("people", "age", "[OK] = True").asInt(), 40);
  EXPECT_DOUBLE_EQ(db.maxValue("PEOPLE", "SCORE", "[NAME] = 'smith'").asDouble(), 3.5);  // Jet's compare ignores case
  EXPECT_EQ(db.maxValue("PEOPLE", "ID").asText(), "E5");
  EXPECT_TRUE(db.maxValue("PEOPLE", "AGE", "[AGE] > 99").isNull());
  EXPECT_TRUE(db.maxValue("PEOPLE", "AGE", "[NAME] = 'x'' Or 1=1 Or '''").isNull());  // a quoted value stays a value
  expectDaoError(err::ItemNotFound, [&] { db.maxValue("PEOPLE", "NOPE"); });
  expectDaoError(err::TableNotFound, [&] { db.maxValue("NOPE", "AGE"); });
  expectDaoError(3070, [&] { db.maxValue("PEOPLE", "AGE", "[NOPE] = 1"); });
}
