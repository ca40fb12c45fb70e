// Sort texts and SELECT statements.
#include "platform/dao/jet/JetSql.h"
#include "platform/dao/jet/tests/JetTestTable.h"

#include <gtest/gtest.h>

namespace platform::dao::jet {
namespace {

using testing::describe;
using testing::testLookup;

int errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const JetError& e) {
    return e.daoCode();
  }
  return 0;
}

TEST(JetOrder, SortTexts) {
  const struct {
    const char* jet;
    const char* sql;
    const char* params;
  } cases[] = {
      {"[ID]", R"("ID")", ""},
      {"[TIME]", R"("TIME")", ""},
      {"[LANG], [TBL] DESC, cnt ASC", R"("LANG", "TBL" DESC, "CNT")", ""},
      {"vehname desc", R"("VehName" DESC)", ""},
      {"DESC DESC, [DESC]", R"("DESC" DESC, "DESC")", ""},
      {"Left([ID], 2) Desc, [TIMEOUT]", R"(substr("ID", 1, ?) COLLATE JETNOCASE DESC, "TIMEOUT")", "I:2"},
      {"  ", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jet);
    const Translation t = translateOrder(c.jet, testLookup());
    EXPECT_EQ(t.sql, c.sql);
    EXPECT_EQ(describe(t.params), c.params);
  }
}

TEST(JetOrder, RefusedSortTexts) {
  const struct {
    const char* jet;
    int code;
  } cases[] = {
      {"[NOPE]", kErrUnknownName},     {"[ID] DESC DESC", kErrSyntax}, {"[ID],", kErrSyntax},
      {", [ID]", kErrSyntax},          {"[ID]; DROP TABLE X", kErrSyntax}, {"[ID] DESC, [ID", kErrSyntax},
      {"1; DELETE FROM VEH", kErrSyntax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jet);
    EXPECT_EQ(errorOf([&] { translateOrder(c.jet, testLookup()); }), c.code);
  }
}

// VEH and TRAN1 exist and share the test columns.
std::function<ColumnLookup(std::string_view)> testTables() {
  return [](std::string_view name) -> ColumnLookup {
    if (testing::sameText(name, "VEH") || testing::sameText(name, "TRAN1")) return testLookup();
    return {};
  };
}

TEST(JetSelect, WholeTable) {
  const SelectStatement st = parseSelect("SELECT * FROM [TRAN1]", testTables());
  EXPECT_EQ(st.table, "TRAN1");
  EXPECT_FALSE(st.where);
  EXPECT_FALSE(st.order);
  EXPECT_TRUE(st.columns.empty());
}

TEST(JetSelect, ConditionAndOrderAreTranslatedApart) {
  const SelectStatement st = parseSelect(
      "select * from TRAN1 where [TIMEOUT] >= #12/19/2026 00:00:00# And [ID] = 'O' & Chr(39) & 'B' "
      "order by [TIMEOUT] desc, Left([ID], 3);",
      testTables());
  EXPECT_EQ(st.table, "TRAN1");
  ASSERT_TRUE(st.where);
  EXPECT_EQ(st.where->sql, R"("TIMEOUT" >= ? AND "ID" = ?)");
  EXPECT_EQ(describe(st.where->params), "D:46375.000000 T:O'B");
  ASSERT_TRUE(st.order);
  EXPECT_EQ(st.order->sql, R"("TIMEOUT" DESC, substr("ID", 1, ?) COLLATE JETNOCASE)");
  EXPECT_EQ(describe(st.order->params), "I:3");
}

TEST(JetSelect, AllColumnsOfTheTable) {
  const SelectStatement st = parseSelect("SELECT TRAN1.* FROM TRAN1 WHERE [LD]", testTables());
  EXPECT_EQ(st.table, "TRAN1");
  EXPECT_TRUE(st.columns.empty());
  EXPECT_EQ(errorOf([] { parseSelect("SELECT VEH.* FROM TRAN1", testTables()); }), kErrUnknownName);
  EXPECT_EQ(errorOf([] { parseSelect("SELECT VEH.*, ID FROM VEH", testTables()); }), kErrSyntax);
}

TEST(JetSelect, ColumnListAndQualifiedNames) {
  const SelectStatement st =
      parseSelect("SELECT [id], VEH.VehName, [VEH].[LANG] FROM VEH WHERE veh.ID = 'x' ORDER BY [Veh].[ID]",
                  testTables());
  EXPECT_EQ(st.columns, (std::vector<std::string>{"ID", "VehName", "LANG"}));
  ASSERT_TRUE(st.where);
  EXPECT_EQ(st.where->sql, R"("ID" = ?)");
  ASSERT_TRUE(st.order);
  EXPECT_EQ(st.order->sql, R"("ID")");
}

TEST(JetNames, QualifiedWithTheTable) {
  const Translation c = translateCondition("VEH.ID = 'x' And [veh].[LANG] = 1", testLookup(), "VEH");
  EXPECT_EQ(c.sql, R"("ID" = ? AND "LANG" = ?)");
  EXPECT_EQ(translateOrder("[VEH].[ID] DESC", testLookup(), "VEH").sql, R"("ID" DESC)");
  EXPECT_EQ(errorOf([] { translateCondition("TRAN1.ID = 'x'", testLookup(), "VEH"); }), kErrUnknownName);
  EXPECT_EQ(errorOf([] { translateCondition("VEH.ID = 'x'", testLookup()); }), kErrUnknownName);
}

TEST(JetNames, StoredNameWithAQuoteStaysOneIdentifier) {
  const ColumnLookup odd = [](std::string_view) -> std::optional<ColumnInfo> {
    return ColumnInfo{"A\" OR 1=1 --", ColumnKind::Text};
  };
  EXPECT_EQ(translateCondition("[x] = 'y'", odd).sql, R"("A"" OR 1=1 --" = ?)");
}

TEST(JetSelect, RefusedStatements) {
  const struct {
    const char* sql;
    int code;
  } cases[] = {
      {"SELECT * FROM [NOPE]", kErrUnknownTable},
      {"SELECT * FROM sqlite_master", kErrUnknownTable},
      {"SELECT [NOPE] FROM [VEH]", kErrUnknownName},
      {"SELECT * FROM [VEH] WHERE TRAN1.ID = 'x'", kErrUnknownName},
      {"SELECT * FROM [VEH] WHERE", kErrSyntax},
      {"SELECT * FROM [VEH]; DROP TABLE VEH", kErrSyntax},
      {"SELECT * FROM [VEH] WHERE [ID] = 'x'; DELETE FROM VEH", kErrSyntax},
      {"SELECT * FROM [VEH] ORDER [ID]", kErrSyntax},
      {"SELECT * FROM [VEH] ORDER BY", kErrSyntax},
      {"SELECT * FROM [VEH], [TRAN1]", kErrSyntax},
      {"SELECT * FROM", kErrSyntax},
      {"SELECT FROM [VEH]", kErrSyntax},
      {"DELETE * FROM VEH", kErrSyntax},
      {"SELECT * FROM [VEH] WHERE [ID] = 'x", kErrSyntax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(errorOf([&] { parseSelect(c.sql, testTables()); }), c.code);
  }
  EXPECT_EQ(errorOf([] { parseSelect("SELECT * FROM VEH", {}); }), kErrUnknownTable);
}

}  // namespace
}  // namespace platform::dao::jet
