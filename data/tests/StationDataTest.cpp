/*
 * Builds station databases in a throwaway folder and checks what comes out. The first test writes
 * small table and query files, builds from them and reads the result back through the dao layer.
 * The second feeds malformed files and expects an exception that names the fault, with no database
 * left behind. The last builds the shipped data folder and opens it with the default password.
 */
#include "data/StationData.h"
#include "platform/sys/DefaultPassword.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

using namespace platform::dao;
using namespace stationdata;

namespace {

class StationData : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, so the template must be a writable array and not a string
    // literal.
    char tmpl[] = "/tmp/stationdata-XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::create_directories(dir + "/data/tables");
    std::filesystem::create_directories(dir + "/data/queries");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // buildDatabase reads it.
  void write(const std::string& rel, const std::string& text) { std::ofstream(dir + "/data/" + rel) << text; }
  std::string dir;
};

}  // namespace

TEST_F(StationData, BuildsTablesIndexesRowsAndQueries) {
  write("tables/TRAN1.table",
        "# transactions\n"
        "table TRAN1\n"
        "field TRANNUM Double\n"
        "field MULTIPLE Byte\n"
        "field TIMEOUT Date\n"
        "field VEHID Text 20\n"
        "field VOID Yes/No\n"
        "index PrimaryKey primary TRANNUM, MULTIPLE\n"
        "index TIMEOUT TIMEOUT DESC\n"
        "rows TRANNUM MULTIPLE TIMEOUT VEHID VOID\n"
        "1\t0\t2026-12-17 08:30:00\tO'Brien\\tX\tTrue\n"
        "2\t0\t\\N\t\tFalse\n");
  // KY is missing from the rows line, so the AutoNumber has to supply it; the test expects 1 for
  // the first row.
  write("tables/F30.table",
        "table F30\nfield KY AutoNumber\nfield ID Text 255\nfield TYP Byte\nfield PR Memo\n"
        "rows ID TYP PR\nTRANNUM\t2\tTransaction\\r\\nNumber\n");
  write("queries/ALLTRANS.query", "# every transaction table\nSELECT * FROM [TRAN1]\nWHERE [VOID] = False\n");
  std::string file = dir + "/QETDATA.MDB";
  buildDatabase(dir + "/data", file, "pw");

  Database db;
  try {
    db.open(file);
    FAIL() << "opened without the password";
  } catch (const DaoError& e) {
    EXPECT_EQ(e.code(), err::BadPassword);
  }
  OpenOptions o;
  o.password = "pw";
  db.open(file, o);
  // The index orders by TRANNUM, then MULTIPLE, so transaction 1 comes first and moveNext reaches
  // transaction 2.
  auto rs = db.openRecordset("TRAN1", RecordsetType::Table, [] { RecordsetOptions r; r.index = "PrimaryKey"; return r; }());
  ASSERT_EQ(rs->recordCount(), 2);
  EXPECT_EQ(rs->value("VEHID").asText(), "O'Brien\tX");
  // Yes/No follows the Jet convention: True reads back as -1, not 1.
  EXPECT_EQ(rs->value("VOID").asInt(), -1);
  DateParts t = oleDateParts(rs->value("TIMEOUT").asDouble());
  EXPECT_EQ(t.day, 17);
  EXPECT_EQ(t.hour, 8);
  rs->moveNext();
  EXPECT_TRUE(rs->value("TIMEOUT").isNull());
  EXPECT_EQ(rs->value("VEHID").asText(), "");
  EXPECT_EQ(db.indexes("TRAN1").size(), 2u);
  auto f = db.openRecordset("F30");
  EXPECT_EQ(f->value("KY").asInt(), 1);
  EXPECT_EQ(f->value("PR").asText(), "Transaction\r\nNumber");
  // Transaction 1 is void, so the query's WHERE keeps transaction 2 alone.
  EXPECT_EQ(db.openRecordset("ALLTRANS")->recordCount(), 1);
}

TEST_F(StationData, BadFilesAreReportedWithTheirLineAndLeaveNoDatabase) {
  struct Case { const char* text; const char* where; } cases[] = {
      {"table T\nfield A Strange\n", "T.table:2"},
      {"table T\nfield A Long\nrows A B\n", "T.table:3"},
      {"table T\nfield A Long\nrows A\n1\t2\n", "T.table:4"},
      {"field A Long\n", "no 'table NAME'"},
      {"table T\nfield A Long\nrows A\nabc\n", "not a number"},
      {"table T\nfield A Text 5\nrows A\ntoolong\n", "too small"},
  };
  for (const auto& c : cases) {
    write("tables/T.table", c.text);
    std::string file = dir + "/out.mdb";
    try {
      buildDatabase(dir + "/data", file, "");
      ADD_FAILURE() << "built from: " << c.text;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
    }
    // The next case builds to the same name, and buildDatabase wants a file that does not exist
    // yet, so a leftover would spoil the later cases too.
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

TEST_F(StationData, TheShippedDataBuildsWithTheDefaultPassword) {
  std::string file = dir + "/QETDATA.MDB";
  buildDatabase(HALVIK_DATA_DIR, file, platform::sys::defaultDatabasePassword());
  Database db;
  OpenOptions o;
  o.password = platform::sys::defaultDatabasePassword();
  db.open(file, o);
  EXPECT_EQ(platform::sys::defaultDatabasePassword(), "QJTR526");
  EXPECT_GE(db.tableDefs().size(), 1u);
}
