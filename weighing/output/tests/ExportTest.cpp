// Transaction export: header, details, the group totals of both passes,
// month and day breaks, held details with their count, and group sums over
// mixed units.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/core/StatusLine.h"
#include "common/text/LangStrings.h"
#include "weighing/output/tests/OutputFixture.h"

namespace {

using outputtest::OutputTest;
using outputtest::ReadFile;

// Every test derived from this fixture exports the same four transactions of one vehicle and one
// account. The tests differ in the layout they store first, so a difference in the text comes from
// the layout and its options.
class ExportTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    Output({{"TKT", false}});
    // 1 June 1000 lb, 1 June 1000 kg, 2 June 500 lb, 1 July 100 lb (1000 kg
    // prints as 2200 lb at the pound's graduation).
    const double days[] = {46174.25, 46174.5, 46175.25, 46204.25};
    const double nets[] = {1000, 1000, 500, 100};
    const int units[] = {WTU_POUND, WTU_KILOGRAM, WTU_POUND, WTU_POUND};
    // The whole part of a time is the day and the fraction the hour: 46174.25 and 46174.5 are
    // 06:00 and 12:00 of one day, and 46204.25 lies 30 days later. That gives two rows on one day,
    // a third in the same month and a fourth in the next.
    for (int i = 0; i < 4; ++i)
      AddRow("TRAN1", {{"TRANNUM", i + 1.0}, {"MULTIPLE", 0}, {"VEHID", "V1"}, {"ACTID", "A1"}, {"TIMEOUT", days[i]},
                       {"NETWT", nets[i]}, {"NETWTT", units[i]}});
    // The account starts unmarked, so a true ARFLAG later on can only come from an export.
    AddRow("ACCT", {{"ID", "A1"}, {"ARFLAG", false}});
    tot = std::make_unique<CTblData>(&db, "TOT");
    tot->Init(30);
    tot->AddField("TMP", 2, 0, 10, "TMP");
    // The set receives a plain pointer and the fixture keeps the ownership. This has to follow
    // Output, which replaces the engine whose set the table joins.
    engine->m_pSet->AddTable(tot.get());
  }
  void TearDown() override {
    tot.reset();
    OutputTest::TearDown();
  }
  // The ASCD layout: a header record, and record 0 with detail fields
  // (PASS 0) and total fields (PASS 1 and 2).
  void Layout(int options, std::uint8_t breakStyle) {
    // Tests call Layout several times to compare options, so the rows of the previous layout must
    // go before the same IDs are added again.
    db.deleteRows("ASCD", "");
    // Row -1 carries the export options in its FLG. Field 1, the date, is the one with FLG 0x20,
    // and its STY says how the rows are grouped: 0x01 by day, 0x03 by month, 0x05 by week. Row
    // 1000 opens the header record and 1001 is its one field.
    struct Row {
      int id;
      const char* cond;
      int flg;
      const char* exp;
      int sty;
    } rows[] = {
        {-1, "", options, "", 0},
        {0, "", 0, "", 0},
        {1, "MEM.PASS=0", 0x20, "TRAN1.TIMEOUT", breakStyle},
        {2, "MEM.PASS=0", 0, "\" \"", 0},
        {3, "MEM.PASS=0", 2, "TRAN1.NETWT", 0x08},
        {4, "MEM.PASS=0", 0, "\" ~NUM~\"", 0},
        {5, "MEM.PASS=1", 0, "\"T1 \"", 0},
        {6, "MEM.PASS=1", 2, "TOT.NETWT", 0},
        {7, "MEM.PASS=2", 0, "\"T2\"", 0},
        {1000, "", 1, "", 0},
        {1001, "", 0, "\"H\"", 0},
    };
    for (const Row& r : rows)
      AddRow("ASCD", {{"ID", r.id}, {"COND", r.cond}, {"FLG", r.flg}, {"EXP", r.exp}, {"LN", 0}, {"DP", 0}, {"STY", r.sty}});
    // A failed ASSERT returns from this helper alone; the calling test would run on with whatever
    // layout is loaded.
    ASSERT_TRUE(engine->m_pSet->LoadAsc("ASCD"));
  }
  // Sorting by number puts the four rows in order of time, so rows of one group stand next to each
  // other and a break shows as a change between neighbours. The text is returned and the count of
  // exported rows is left in the member.
  std::string Export(const std::string& filter = "") {
    EXPECT_TRUE(engine->OpenSets(filter, "[TRANNUM]"));
    const std::string path = dir + "/export.asc";
    // The export reads the sets opened just above, so they stay open until it returns.
    rows = out->ExportTrans(nullptr, path);
    engine->CloseSets();
    return ReadFile(path);
  }
  std::unique_ptr<CTblData> tot;
  int rows = 0;
};

TEST_F(ExportTest, GroupsByMonthAndByDay) {
  Layout(0x01, 0x03);  // month; no related reads
  // The third row ends June with 1000 + 2200 + 500 = 3700 lb, and July has its 100 lb alone. The
  // kilogram row is converted before it is added. Without the option for held details, T1 follows
  // its rows and T2 does not appear.
  EXPECT_EQ(Export(),
            "H\r\n"
            "06/01/2026 1000 lb ~NUM~\r\n"
            "06/01/2026 2200 lb ~NUM~\r\n"
            "06/02/2026 500 lb ~NUM~\r\n"
            "T1 3700 lb\r\n"
            "07/01/2026 100 lb ~NUM~\r\n"
            "T1 100 lb\r\n");
  EXPECT_EQ(rows, 4);
  const std::string byMonth = ReadFile(dir + "/export.asc");
  Layout(0x01, 0x05);  // week: 1 and 2 June share theirs, 1 July does not
  EXPECT_EQ(Export(), byMonth);
  Layout(0x01, 0x01);  // day
  // By day the break comes one row earlier: 1000 + 2200 = 3200 lb for 1 June, then 500 lb for 2
  // June by itself.
  EXPECT_EQ(Export(),
            "H\r\n"
            "06/01/2026 1000 lb ~NUM~\r\n"
            "06/01/2026 2200 lb ~NUM~\r\n"
            "T1 3200 lb\r\n"
            "06/02/2026 500 lb ~NUM~\r\n"
            "T1 500 lb\r\n"
            "07/01/2026 100 lb ~NUM~\r\n"
            "T1 100 lb\r\n");
}

TEST_F(ExportTest, HeldDetailsWithTheirCountAndBothPasses) {
  // With 0x20 the details wait until their group is complete, so pass 1 can print the sum above
  // them and pass 2 closes the group below. With 0x40 the size of the group, 3 for June and 1 for
  // July, takes the place of ~NUM~.
  Layout(0x01 | 0x20 | 0x40, 0x03);
  EXPECT_EQ(Export(),
            "H\r\n"
            "T1 3700 lb\r\n"
            "06/01/2026 1000 lb 3\r\n"
            "06/01/2026 2200 lb 3\r\n"
            "06/02/2026 500 lb 3\r\n"
            "T2\r\n"
            "T1 100 lb\r\n"
            "07/01/2026 100 lb 1\r\n"
            "T2\r\n");
  Layout(0x01 | 0x20, 0x03);  // without 0x40 the text stays
  // The filter leaves the July row alone, which makes a group of one: its sum, its detail and the
  // closing line.
  const std::string text = Export("[TRANNUM] = 4");
  EXPECT_EQ(text, "H\r\nT1 100 lb\r\n07/01/2026 100 lb ~NUM~\r\nT2\r\n");
  EXPECT_EQ(rows, 1);
}

TEST_F(ExportTest, AccountMarks) {
  Layout(0x02, 0x03);  // mark each exported row's account
  Export();
  EXPECT_EQ(Column("ACCT", "[ID] = 'A1'", "ARFLAG").asBool(), true);
  Layout(0x04 | 0x01, 0x03);  // cleared before, once the file exists
  // Without transactions there is nothing to export, so the run returns 0 before the clearing
  // takes place.
  db.deleteRows("TRAN1", "");
  EXPECT_TRUE(engine->OpenSets("", ""));
  EXPECT_EQ(out->ExportTrans(nullptr, dir + "/none.asc"), 0);
  engine->CloseSets();
  // The mark set by the first export is still there, although 0x04 was among the options.
  EXPECT_EQ(Column("ACCT", "[ID] = 'A1'", "ARFLAG").asBool(), true);
}

// The running number and the number within the group print as fields.
TEST_F(ExportTest, CountersPrintInTheLayoutsFields) {
  // This layout has neither an options row nor a header record, so the text starts with the first
  // detail.
  db.deleteRows("ASCD", "");
  struct Row {
    int id;
    const char* cond;
    const char* exp;
    int sty;
  } rows[] = {{0, "", "", 0},
              {1, "MEM.PASS=0", "TRAN1.TIMEOUT", 0x01},
              {2, "MEM.PASS=0", "\" \"", 0},
              {3, "MEM.PASS=0", "MEM.REC", 0},
              {4, "MEM.PASS=0", "\"/\"", 0},
              {5, "MEM.PASS=0", "MEM.DSP", 0},
              {6, "MEM.PASS=1", "\"T\"", 0}};
  for (const Row& r : rows)
    AddRow("ASCD", {{"ID", r.id}, {"COND", r.cond}, {"FLG", r.id == 1 ? 0x20 : 0}, {"EXP", r.exp}, {"LN", 0},
                    {"DP", 0}, {"STY", r.sty}});
  ASSERT_TRUE(engine->m_pSet->LoadAsc("ASCD"));
  // MEM.REC runs on through the breaks from 1 to 4, while MEM.DSP begins again at 1 in each group:
  // the third row is number 3 of the export and number 1 of its day, hence 3/1.
  EXPECT_EQ(Export(),
            "06/01/2026 1/1\r\n"
            "06/01/2026 2/2\r\n"
            "T\r\n"
            "06/02/2026 3/1\r\n"
            "T\r\n"
            "07/01/2026 4/1\r\n"
            "T\r\n");
}

TEST_F(ExportTest, StatusLineShowsTheProgressThenItsIdleText) {
  struct Line : IStatusLine {
    void ShowStatusText(std::string_view text) override { shown.emplace_back(text); }
    std::vector<std::string> shown;
  } line;
  CLangStrings texts;
  texts.Load(&db);
  // The language strings and the status line are locals of this test that are installed by
  // pointer. Both are taken out again after the export, before they go out of scope.
  InstallLangStrings(&texts);
  SetStationStatusLine(&line);
  Layout(0x01, 0x03);
  Export();
  SetStationStatusLine(nullptr);
  InstallLangStrings(nullptr);
  const std::string progress = "Exporting " + dir + "/export.asc";
  EXPECT_EQ(std::count(line.shown.begin(), line.shown.end(), progress), 4) << testing::PrintToString(line.shown);  // each row
  ASSERT_FALSE(line.shown.empty());
  EXPECT_EQ(line.shown.back(), "");
}

// A data table's export: every row through the ASCA layout of its table,
// MEM.REC counting them.
TEST_F(OutputTest, TableExportWritesEveryRowOfItsTable) {
  Output({{"TKT", false}});
  // The comma in the description makes the quoting visible: FLG 0x04 on that field puts it in
  // quotation marks, so the comma does not read as a separator.
  AddRow("VEH", {{"ID", "V2"}, {"DESC", "Tipper, red"}});
  // TBL tells the layouts apart. The second one, for table 1, prints a material ID, which would
  // show up in the vehicle file if the layouts were mixed.
  struct Row {
    int id, tbl;
    const char* exp;
    int flg;
  } rows[] = {{0, 0, "", 0}, {1, 0, "MEM.REC", 0}, {2, 0, "\",\"", 0}, {3, 0, "VEH.ID", 0},
              {4, 0, "\",\"", 0}, {5, 0, "VEH.DESC", 0x04}, {0, 1, "", 0}, {1, 1, "MAT.ID", 0}};
  db.deleteRows("ASCA", "");  // the default layouts
  for (const Row& r : rows)
    AddRow("ASCA", {{"ID", r.id}, {"TBL", r.tbl}, {"COND", ""}, {"FLG", r.flg}, {"EXP", r.exp}, {"LN", 0},
                    {"DP", 0}, {"STY", 0}});
  ASSERT_TRUE(engine->m_pSet->LoadAsc("ASCA", 0));
  const std::string path = dir + "/veh.asc";
  ASSERT_EQ(out->ExportTableAscii(0, nullptr, path), 4);  // V1, V2 and the template rows
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find(",V2,\"Tipper, red\"\r\n"), std::string::npos) << text;
  // The line feed put before the text lets the first record match like the others, so a number
  // counts only at the start of a line and not inside a field.
  for (const char* rec : {"1,", "2,", "3,"}) EXPECT_NE(("\n" + text).find(std::string("\n") + rec), std::string::npos) << text;
  EXPECT_EQ(text.find("M1"), std::string::npos) << "the layout of another table";
  // An empty table writes no file; one that cannot be created says so.
  db.deleteRows("ACCT", "");
  EXPECT_EQ(out->ExportTableAscii(3, nullptr, dir + "/acct.asc"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/acct.asc"));
  // Messages of earlier calls are dropped, so the 3002 found below belongs to the file that could
  // not be created.
  host.shown.clear();
  EXPECT_EQ(out->ExportTableAscii(0, nullptr, dir + "/no/such/folder/veh.asc"), 0);
  EXPECT_NE(std::find(host.shown.begin(), host.shown.end(), 3002), host.shown.end());
}

}  // namespace
