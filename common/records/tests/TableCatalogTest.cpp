/*
 * Checks the table catalog from two sides: chosen ids and names against literal values, then a
 * walk over the whole row array that looks each row up again by id and by name.
 */
#include "common/records/TableCatalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(TableCatalog, LooksTablesUpByIdWithTheNoneResultsForUnknownIds) {
  EXPECT_STREQ(GetTableName(0), "VEH");
  EXPECT_STREQ(GetTableName(15), "USR10");
  EXPECT_STREQ(GetTableName(33), "TRAN4");
  EXPECT_STREQ(GetTableName(36), "TRL2");
  // Ids have gaps: 16 and 34 lie between known ids yet have no row, so an id can't serve as a row
  // index.
  EXPECT_STREQ(GetTableName(16), "");
  EXPECT_STREQ(GetTableName(34), "");
  EXPECT_STREQ(GetTableName(-1), "");

  EXPECT_STREQ(GetTableTitle(30), "Transaction 1 (Daily)");
  // An unknown id gives a null title but an empty name, so callers must test the two differently.
  EXPECT_EQ(GetTableTitle(99), nullptr);
  EXPECT_EQ(GetTableKeyType(30), 2);
  EXPECT_EQ(GetTableKeyType(74), 4);
  EXPECT_EQ(GetTableKeyType(76), 3);
  EXPECT_EQ(GetTableKeyType(99), 0);

  EXPECT_STREQ(GetTableKeyField(65), "DEV");
  EXPECT_STREQ(GetTableKey2Field(65), "WKSTN");
  EXPECT_STREQ(GetTableKeyField(74), "NUM");
  EXPECT_EQ(GetTableKey2Field(74), nullptr);
  EXPECT_STREQ(GetTableKey2Field(40), "MULTIPLE");
  EXPECT_EQ(GetTableKeyField(99), nullptr);

  EXPECT_EQ(GetTableIdA(0), 504);
  EXPECT_EQ(GetTableIdB(55), 1165);
  EXPECT_EQ(GetTableIdC(70), 632);
  // Table 30 exists, so -1 here doesn't mean an unknown id.
  EXPECT_EQ(GetTableIdB(30), -1);
  EXPECT_EQ(GetTableIdC(30), 0);
  EXPECT_EQ(GetTableIdA(99), -1);
}

TEST(TableCatalog, FindsByExactName) {
  EXPECT_EQ(FindTableByName("TRAN1"), 30);
  EXPECT_EQ(FindTableByName("tran1"), -1);
  EXPECT_EQ(FindTableByName("MENU"), 83);
  EXPECT_EQ(FindTableByName(""), -1);
  EXPECT_EQ(FindTableByName(nullptr), -1);
}

TEST(TableCatalog, EveryRowIsReachableByItsIdAndName) {
  std::set<int> ids;
  std::set<std::string> names;
  for (int i = 0; i < catalog::RowCount(); ++i) {
    const auto& row = catalog::Rows()[i];
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    EXPECT_TRUE(names.insert(row.table).second) << row.table;
    // Compares addresses: Find must return the array's own row, not a copy.
    EXPECT_EQ(catalog::Find(row.id), &row);
    EXPECT_EQ(FindTableByName(row.table), row.id);
    EXPECT_LE(std::string(row.table).size(), 11u);
  }
  // Adding or removing a catalog row means changing this count.
  EXPECT_EQ(catalog::RowCount(), 55);
}

}  // namespace
