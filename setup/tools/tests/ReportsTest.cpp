// The three HTML reports over a small database whose materials table
// differs from its field definitions, line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/core/Station.h"
#include "common/records/TableCatalog.h"
#include "setup/tools/HtmlReports.h"
#include "setup/tools/tests/ToolsFixture.h"

namespace {

using namespace toolstest;
using dao::FieldType;

// Splits at CR LF and drops the separators. Text after the last separator becomes a line of its
// own, but a report that ends in CR LF gives no empty last line, so back() is the closing HTML
// tag.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    out.push_back(text.substr(at, end - at));
  if (at < text.size()) out.push_back(text.substr(at));
  return out;
}

// Compares whole lines, so an expected line must hold everything the builder writes between two
// line breaks.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Gives each test its own folder and station database, with one table, MAT, that agrees with its
// definitions in some fields and departs from them in others. The reports then have a known set of
// differences to show.
class ReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.create(dir / "QETDATA.MDB", kPassword);
    // F01 holds the definitions of catalog table 1, which is MAT. The arguments after the table
    // are the order number, name, field type, flags, caption and length, as the expected field
    // list below bears out: RATEWT is type 8 (Rate) with flag 4 and length 10.
    AddDefinitionTable(db, "F01");
    AddDefinition(db, "F01", 1, "ID", 1, 0, "Material ID", 10);
    AddDefinition(db, "F01", 2, "DESC", 1, 0, "Description", 30);
    AddDefinition(db, "F01", 3, "RATEWT", 8, 4, "Rate per Weight", 10);
    // The angle brackets in this caption check that the field list escapes text taken from the
    // definitions.
    AddDefinition(db, "F01", 4, "PRAC1", 7, 0, "Slow <Pre-act>", 10);
    AddDefinition(db, "F01", 5, "BIN", 4, 0, "Bin", 3);
    AddDefinition(db, "F01", 6, "NOTES", 1, 0, "Notes", 60);
    AddDefinition(db, "F01", 7, "QTY", 3, 1, "Quantity", 8);
    // A local field: MAT has no such column, and Test Field Types must not report it as missing.
    AddDefinition(db, "F01", 8, "_TMP", 1, 0, "Local", 5);
    // Against the definitions, PRAC1T is a Short and BIN a Long where bytes are expected, QTY is
    // missing, and EXTRA and A<B are defined nowhere. NOTES is a Memo for a String field, which is
    // accepted.
    AddTable(db, "MAT",
             {Field("ID", FieldType::Text, 10), Field("DESC", FieldType::Text, 30), Field("RATEWT", FieldType::Double),
              Field("RATEWTT", FieldType::Byte), Field("PRAC1", FieldType::Double), Field("PRAC1T", FieldType::Integer),
              Field("BIN", FieldType::Long), Field("NOTES", FieldType::Memo), Field("EXTRA", FieldType::Text, 5),
              Field("A<B", FieldType::Text, 5)});
    // Four characters long, so this name is not taken for a field-definition table in spite of its
    // F.
    AddTable(db, "FXYZ", {Field("C1", FieldType::Boolean)});
    // Code that goes through the station globals now sees the test's database.
    StationGlobals().pDatabase = &db;
  }
  // The database dies with the fixture, so the global must not keep pointing at it.
  void TearDown() override { StationGlobals().pDatabase = nullptr; }

  // Declared before `db`, so the database is destroyed before the folder that holds its file.
  Folder dir{"reports"};
  dao::Database db;
};

// Checks fixed positions at the head and the end of the report, and the MAT rows as one exact
// list, so a row too many fails as well as a row too few.
TEST_F(ReportsTest, TestFieldTypesReportsWhatDiffersFromTheDefinitions) {
  const auto lines = Lines(BuildTestFieldTypesReport(db));
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "<HTML>");
  EXPECT_EQ(lines[3], "</HEAD><BR><B>Potential Database Problems:</B><BR><BR><BR>");
  EXPECT_EQ(lines[4], "<TABLE BORDER CELLPADDING=2 WIDTH=\"700\">");
  EXPECT_EQ(lines[5], "<TR><TD><B>Table</B></TD><TD><B>Field</B></TD><TD><B>Information</B></TD></TR>");
  // The transaction tables come first, then the data tables.
  EXPECT_EQ(lines[6], std::string("<TR><TD>TRAN1</TD><TD></TD><TD>") + GetTableTitle(30) + " Table Not Found</TD></TR>");
  // Rows 6 to 9 belong to tables 30 to 33, which are all missing and so take one row each; table 0
  // therefore lands on row 10.
  EXPECT_EQ(lines[10], std::string("<TR><TD>") + GetTableName(0) + "</TD><TD></TD><TD>" + GetTableTitle(0) +
                           " Table Not Found</TD></TR>");
  // The materials, in the order of their definitions, then the columns no definition expects.
  std::vector<std::string> mat;
  for (const auto& l : lines)
    if (l.rfind("<TR><TD>MAT</TD>", 0) == 0) mat.push_back(l);
  // RATEWT, RATEWTT and NOTES are absent because they pass. PRAC1T stands before BIN because a
  // unit column is tested right after its field.
  EXPECT_EQ(mat, (std::vector<std::string>{
                     "<TR><TD>MAT</TD><TD>PRAC1T</TD><TD>Expected: Byte Is: Short</TD></TR>",
                     "<TR><TD>MAT</TD><TD>BIN</TD><TD>Expected: Byte Is: Long</TD></TR>",
                     "<TR><TD>MAT</TD><TD>QTY</TD><TD>Field Not Found</TD></TR>",
                     "<TR><TD>MAT</TD><TD>EXTRA</TD><TD>Field Not Expected</TD></TR>",
                     "<TR><TD>MAT</TD><TD>A&lt;B</TD><TD>Field Not Expected</TD></TR>",
                 }));
  // Table 39 is never tested.
  const std::string t39 = std::string("<TR><TD>") + GetTableName(39) + "</TD>";
  // If table 39 were tested, it would leave a Table Not Found row that begins with its name, as
  // the fixture does not create it.
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(t39, 0) == 0; }));
  EXPECT_EQ(lines[lines.size() - 2], "</TABLE>");
  EXPECT_EQ(lines.back(), "</HTML>");
}

TEST_F(ReportsTest, CompareReportsOnlyWhatTheChosenDatabaseHasMore) {
  dao::Database other;
  other.create(dir / "OTHER.MDB", kPassword);
  // ID is a Long here and Text in the station database, which must give no line. DESC and the
  // other fields missing here must give none either, as the compare looks one way only.
  AddTable(other, "MAT", {Field("ID", FieldType::Long), Field("NEWFLD", FieldType::Text, 5), Field("N<1", FieldType::Text, 5)});
  AddTable(other, "ONLYOTHER", {Field("X", FieldType::Long)});
  // Three characters with a leading F, so it is left out of the report; FABC on the next line is
  // one character longer and is reported.
  AddTable(other, "F99", {Field("X", FieldType::Long)});
  AddTable(other, "FABC", {Field("X", FieldType::Long)});
  // The station has FXYZ in capitals. The line expected for fxyz shows that table names are
  // matched with their case.
  AddTable(other, "fxyz", {Field("C1", FieldType::Boolean)});
  // The whole report is compared, so the order counts too: tables come in the order of the chosen
  // database, and a table's missing fields in the order of its columns.
  EXPECT_EQ(Lines(BuildCompareReport(db, other)),
            (std::vector<std::string>{
                "<HTML>", "<HEAD>", "<TITLE>Halvik Database Compare</TITLE>",
                "</HEAD><BR><B>Differences:</B><BR><BR><BR>",
                "   Table MAT Field NEWFLD does not exist in current database<BR><BR>",
                "   Table MAT Field N&lt;1 does not exist in current database<BR><BR>",
                "Table ONLYOTHER does not exist in current database<BR><BR>",
                "Table FABC does not exist in current database<BR><BR>",
                "Table fxyz does not exist in current database<BR><BR>",
                "</HTML>",
            }));
}

TEST_F(ReportsTest, FieldListShowsEveryTableWithItsColumnsAndDefinitions) {
  const auto lines = Lines(BuildFieldListReport(db));
  EXPECT_EQ(lines[3], "</HEAD><BR><B>Tables</B><BR><BR><BR>");
  // Six lines of heading come first, and this report starts with table 0, not with the
  // transactions.
  EXPECT_EQ(lines[6], std::string("<TR><TD>") + GetTableName(0) + "</TD><TD>" + GetTableTitle(0) +
                          "</TD><TD><P ALIGN=\"right\">0</TD></TR>");
  // Table 39 is listed here although Test Field Types passes over it.
  EXPECT_TRUE(Has(lines, std::string("<TR><TD>") + GetTableName(39) + "</TD><TD>" + GetTableTitle(39) +
                             "</TD><TD><P ALIGN=\"right\">39</TD></TR>"));
  // The materials: its columns with the definitions; unit columns named after their field.
  const std::string rowEnd = "</TD></TR><TR>";
  // The builder breaks the line after the size cell and not after the end of a row, so each string
  // here holds the definition cells of one column and the first three cells of the next. EXTRA and
  // A<B have no definition and get a single empty cell. The total is 10+30+8+1+8+2+4+0+5+5 = 73.
  const std::vector<std::string> mat = {
      std::string("<I>Table Name: <B>MAT</B>  Reference Number: <B>1</B>  Description: <B>") + GetTableTitle(1) +
          "</B></I><BR><BR>",
      "<TABLE BORDER CELLPADDING=2 WIDTH=\"650\">",
      "<TR><TD><B>Name</B></TD><TD><B>Type</B></TD><TD><B><P ALIGN=\"right\">Size</B></TD><TD><B>QET Type</B></TD>"
      "<TD><B><P ALIGN=\"right\">Len</B></TD><TD><B><P ALIGN=\"right\">Flg</B></TD><TD><B>Description</B></TD></TR>",
      "<TR><TD>ID</TD><TD>Text</TD><TD><P ALIGN=\"right\">10</TD>",
      "<TD>String</TD><TD><P ALIGN=\"right\">10</TD><TD><P ALIGN=\"right\">0</TD><TD>Material ID" + rowEnd +
          "<TD>DESC</TD><TD>Text</TD><TD><P ALIGN=\"right\">30</TD>",
      "<TD>String</TD><TD><P ALIGN=\"right\">30</TD><TD><P ALIGN=\"right\">0</TD><TD>Description" + rowEnd +
          "<TD>RATEWT</TD><TD>Double</TD><TD><P ALIGN=\"right\">8</TD>",
      "<TD>Rate</TD><TD><P ALIGN=\"right\">10</TD><TD><P ALIGN=\"right\">4</TD><TD>Rate per Weight" + rowEnd +
          "<TD>RATEWTT</TD><TD>Byte</TD><TD><P ALIGN=\"right\">1</TD>",
      "<TD></TD><TD></TD><TD></TD><TD>RATEWT Rate 0=/tn 1=/lb 2=/kg 3=/t" + rowEnd +
          "<TD>PRAC1</TD><TD>Double</TD><TD><P ALIGN=\"right\">8</TD>",
      "<TD>Weight</TD><TD><P ALIGN=\"right\">10</TD><TD><P ALIGN=\"right\">0</TD><TD>Slow &lt;Pre-act&gt;" + rowEnd +
          "<TD>PRAC1T</TD><TD>Short</TD><TD><P ALIGN=\"right\">2</TD>",
      "<TD></TD><TD></TD><TD></TD><TD>PRAC1 Weight 0=tn 1=lb 2=kg 3=t" + rowEnd +
          "<TD>BIN</TD><TD>Long</TD><TD><P ALIGN=\"right\">4</TD>",
      "<TD>Byte</TD><TD><P ALIGN=\"right\">3</TD><TD><P ALIGN=\"right\">0</TD><TD>Bin" + rowEnd +
          "<TD>NOTES</TD><TD>Memo</TD><TD><P ALIGN=\"right\">0</TD>",
      "<TD>String</TD><TD><P ALIGN=\"right\">60</TD><TD><P ALIGN=\"right\">0</TD><TD>Notes" + rowEnd +
          "<TD>EXTRA</TD><TD>Text</TD><TD><P ALIGN=\"right\">5</TD>",
      "<TD>" + rowEnd + "<TD>A&lt;B</TD><TD>Text</TD><TD><P ALIGN=\"right\">5</TD>",
      "<TD></TD></TR><TR><TD><B>Total</B></TD><TD></TD><TD><P ALIGN=\"right\"><B>73</B></TD></TR>",
      "</TABLE>",
      "<BR>",
  };
  auto at = std::find(lines.begin(), lines.end(), mat[0]);
  // Both checks must stop the test on failure, as the range built below would otherwise run past
  // the end of `lines`.
  ASSERT_NE(at, lines.end());
  ASSERT_GE(static_cast<std::size_t>(lines.end() - at), mat.size());
  EXPECT_EQ(std::vector<std::string>(at, at + static_cast<long>(mat.size())), mat);
  // A table the catalog does not know: no reference, no definitions. The
  // field-definition table is left out.
  EXPECT_TRUE(Has(lines, "<I>Table Name: <B>FXYZ</B></I><BR><BR>"));
  // FXYZ has one Boolean column of size 1, which makes the total 1; without definitions its row
  // ends in one empty cell.
  EXPECT_TRUE(Has(lines, "<TD></TD></TR><TR><TD><B>Total</B></TD><TD></TD><TD><P ALIGN=\"right\"><B>1</B></TD></TR>"));
  EXPECT_FALSE(Has(lines, "<I>Table Name: <B>F01</B></I><BR><BR>"));
  const std::vector<std::string> legend = {"<BR><B>Flags</B><BR>",
                                           "<TABLE BORDER CELLPADDING=2 WIDTH=\"200\">",
                                           "<TR><TD>Accumulator</TD><TD><P ALIGN=\"right\">1</TD></TR>",
                                           "<TR><TD>Weight/Price (NTEP)</TD><TD><P ALIGN=\"right\">4</TD></TR>",
                                           "<TR><TD>Money</TD><TD><P ALIGN=\"right\">32</TD></TR>",
                                           "<TR><TD>Percentage</TD><TD><P ALIGN=\"right\">64</TD></TR>",
                                           "</TABLE>",
                                           "</HTML>"};
  ASSERT_GE(lines.size(), legend.size());
  // Compared from the end, so nothing may follow the legend. The size check above keeps the start
  // of the range inside the vector.
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(legend.size()), lines.end()), legend);
}

// Reports are Windows-1252, owner-only, and replace a link rather than
// write through it.
TEST_F(ReportsTest, ReportFilesAreReplacedWholeNeverThroughALink) {
  // Moves the user data folder into the test's own folder; it must be set before the first call of
  // ReportFolder().
  setenv("HALVIK_APPDATA_DIR", dir.root.c_str(), 1);
  const std::string folder = ReportFolder();
  ASSERT_EQ(folder, (dir.root / "halvik" / "reports").string());
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  const std::string victim = dir / "victim.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // link is used.
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, folder + "/TblInfo.htm");
  // One character of each kind: é becomes the byte E9, the euro sign becomes 80, and the Chinese
  // character has no place in Windows-1252 and becomes a question mark.
  const std::string path = WriteReportFile(kFieldListFile, "Caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD");
  ASSERT_EQ(path, folder + "/TblInfo.htm");
  EXPECT_FALSE(fs::is_symlink(path));
  // Opened as binary so that the bytes are compared exactly as written.
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "Caf\xE9 \x80 ?");
  std::ifstream kept(victim);
  std::string k;
  kept >> k;
  // The link's target still has its old text, so the link itself was replaced.
  EXPECT_EQ(k, "keep");
  // A folder that is a link is not used.
  fs::remove_all(dir.root / "halvik");
  fs::create_directories(dir.root / "elsewhere");
  // The target is a real folder of the same user, so only a check that does not follow links can
  // refuse it.
  fs::create_directory_symlink(dir.root / "elsewhere", dir.root / "halvik");
  EXPECT_EQ(ReportFolder(), "");
  // The empty folder name is passed on as an empty path, and no file is written.
  EXPECT_EQ(WriteReportFile(kFieldListFile, "x"), "");
  // The variable belongs to the whole process and would otherwise carry over into later tests.
  unsetenv("HALVIK_APPDATA_DIR");
}

}  // namespace
