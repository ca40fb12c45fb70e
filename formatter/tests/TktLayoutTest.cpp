// The stored form of ticket layouts: the header and fonts rows, field rows,
// the backup file and the clipboard text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/records/TblData.h"
#include "formatter/TktLayout.h"
#include "formatter/tests/FormTestSupport.h"

namespace {

using formtest::FormTest;
namespace dao = platform::dao;

// Each test opens its own database and one TKT row object, which the layout calls use as a
// carrier: a Fill call writes stored values into it and TakeRow reads them out.
class TktLayoutTest : public FormTest {
 protected:
  // The base SetUp runs first because the database path comes from its folder.
  void SetUp() override {
    FormTest::SetUp();
    dao::OpenOptions o;
    o.password = DefaultDbPassword();
    db.open(folder->dbPath.string(), o);
    row = std::make_unique<CTblData>(&db, "TKT");
    row->Init(41);
  }
  void TearDown() override {
    // The row was built on a pointer to db, so it goes before the database closes, and the base
    // teardown comes last.
    row.reset();
    db.close();
    FormTest::TearDown();
  }
  // Builds a field from the values the tests vary; its other members keep their defaults.
  CTktField Field(int id, int x, int y, int ln, const std::string& exp) {
    CTktField f;
    f.id = id, f.x = x, f.y = y, f.ln = ln, f.exp = exp;
    return f;
  }
  dao::Database db;
  std::unique_ptr<CTblData> row;
};

TEST_F(TktLayoutTest, PageRowsAsStoredAndRead) {
  CTktLayout layout;
  layout.page.m_byX = 40;
  layout.page.m_byY = 30;
  layout.page.m_byFlg = 2;
  layout.page.m_nPaperWidth = 2159;
  layout.page.m_nPaperLength = 1397;
  layout.cond = "TRAN1.NETWT>0";
  layout.FillHeaderRow(*row);
  EXPECT_EQ(row->GetByte("X"), 40);
  EXPECT_EQ(row->GetByte("Y"), 30);
  EXPECT_EQ(row->GetByte("FLG"), 2);
  EXPECT_EQ(row->GetStr("EXP"), "2159 1397");
  // The condition is stored behind the mark TKTFMT11 and a comma. The mark is what tells it from
  // other text in COND when the row is read.
  EXPECT_EQ(row->GetStr("COND"), "TKTFMT11,TRAN1.NETWT>0");

  // Normal face only: no fonts row, the face is not kept.
  layout.page.m_strFont = "Arial";
  layout.page.m_nFontSize = 100;
  EXPECT_FALSE(layout.HasFontsRow());
  layout.page.m_strBarFont = "B39";
  layout.page.m_byBarSize = 120;
  ASSERT_TRUE(layout.HasFontsRow());
  layout.FillFontsRow(*row);
  // The barcode face comes first, then the normal face with its size after a colon. Y, the page
  // height in the header row, holds the barcode size here.
  EXPECT_EQ(row->GetStr("EXP"), "B39,Arial:100");
  EXPECT_EQ(row->GetByte("Y"), 120);

  // Read back: a mode above 2 is 0, a STY of 255 no style, a COND without
  // the mark no condition.
  struct Case {
    std::int32_t id;
    std::uint8_t flg, sty;
    const char* cond;
    const char* exp;
  };
  // The id picks the kind of row: 0 is the header, -1 the fonts, 5 a field. Only the header limits
  // FLG, so its 7 reads as 0 while the field keeps its 3.
  const Case cases[] = {{0, 7, 0, "OTHER,X", "  80   60"}, {-1, 0, 0, "", "BAR,Courier New"}, {5, 3, 255, "", "\"A\""}};
  CTktLayout back;
  for (const Case& c : cases) {
    // The row object is reused and the cases set neither X nor Y, so it is cleared before each
    // case is filled in.
    row->ClearAll(1);
    row->SetLong("ID", c.id);
    row->SetByte("FLG", c.flg);
    row->SetByte("STY", c.sty);
    row->SetStr("COND", c.cond);
    row->SetStr("EXP", c.exp);
    back.TakeRow(*row, false);
  }
  EXPECT_EQ(back.page.m_byFlg, 0);
  EXPECT_EQ(back.cond, "");
  EXPECT_EQ(back.page.m_nPaperWidth, 80);
  EXPECT_EQ(back.page.m_nPaperLength, 60);
  EXPECT_EQ(back.page.m_strBarFont, "BAR");
  EXPECT_EQ(back.page.m_strFont, "Courier New");
  ASSERT_EQ(back.fields.size(), 1u);
  EXPECT_EQ(back.fields[0]->sty, 0);
  EXPECT_EQ(back.fields[0]->flg, 3);
  EXPECT_EQ(back.highestId, 5);
}

TEST_F(TktLayoutTest, BackupOfTwelveFieldsAndABarcodeFontRestoresWhole) {
  CTktLayout layout;
  layout.page.m_byX = 60;
  layout.page.m_byY = 20;
  layout.page.m_strBarFont = "BC39";
  layout.page.m_byBarSize = 120;
  layout.cond = "1";
  // The expressions hold quotes and a comma, the characters that could be mistaken for the file's
  // own punctuation.
  for (int i = 1; i <= 12; ++i) layout.AddField(Field(i, i, i, 5, "\"F" + std::to_string(i) + ",x\""));
  layout.AddField(Field(13, 0, 0, 3, "GONE"))->deleted = true;
  const std::string path = (folder->root / "layout.ASC").string();
  int written = 0;
  ASSERT_TRUE(WriteTktBackup(path, layout, *row, written));
  // 14 rows are the header, the fonts and the 12 live fields; the deleted thirteenth is left out.
  // The line of column names is not counted.
  EXPECT_EQ(written, 14);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_TRUE(bytes.starts_with("\"ID\",\"X\",\"Y\"")) << bytes.substr(0, 40);
  EXPECT_EQ(bytes.find("GONE"), std::string::npos);

  CTktLayout back;
  int read = 0;
  ASSERT_TRUE(ReadTktBackup(path, back, *row, read));
  EXPECT_EQ(read, 14);
  ASSERT_EQ(back.fields.size(), 12u);
  EXPECT_EQ(back.page.m_byX, 60);
  EXPECT_EQ(back.page.m_strBarFont, "BC39");
  EXPECT_EQ(back.cond, "1");
  EXPECT_EQ(back.fields[11]->exp, "\"F12,x\"");
  EXPECT_TRUE(back.fields[0]->changed);

  // A last line without its line end is read; a line that names fewer
  // fields takes nothing from the line before it.
  std::ofstream(path, std::ios::binary) << "\"ID\",\"X\",\"Y\",\"EXP\"\r\n7,3,4,\"A\"\r\n8,5";
  ASSERT_TRUE(ReadTktBackup(path, back, *row, read));
  EXPECT_EQ(read, 2);
  // The layout still held the 12 fields of the first restore, so two fields here show that a read
  // replaces them.
  ASSERT_EQ(back.fields.size(), 2u);
  EXPECT_EQ(back.fields[1]->id, 8);
  EXPECT_EQ(back.fields[1]->x, 5);
  EXPECT_EQ(back.fields[1]->y, 0);
  EXPECT_EQ(back.fields[1]->exp, "");
  EXPECT_FALSE(ReadTktBackup((folder->root / "none.ASC").string(), back, *row, read));
}

TEST_F(TktLayoutTest, ClipboardTextPastesAsNewFieldsInsideTheTicket) {
  CTktLayout wide;
  wide.page.m_byX = 120;
  wide.page.m_byY = 60;
  CTktField* far = wide.AddField(Field(4, 100, 50, 10, "\"FAR\""));
  CTktField* near = wide.AddField(Field(9, 2, 3, 4, "TRAN1.VEHID"));
  // The order of this list is the order of the pasted fields, not that of their ids or positions.
  const std::string text = TktClipboardText(*row, {far, near});

  CTktLayout small;
  small.page.m_byX = 40;
  small.page.m_byY = 10;
  small.highestId = 20;
  const auto added = PasteLayoutRows(small, *row, text);
  ASSERT_EQ(added.size(), 2u);
  // New ids count on from highestId, 20 here; the copied ids 4 and 9 are dropped.
  EXPECT_EQ(added[0]->id, 21);
  EXPECT_EQ(added[1]->id, 22);
  // The row of the wider layout is taken whole and kept inside.
  EXPECT_EQ(added[0]->exp, "\"FAR\"");
  // A field of length 10 fits a width of 40 at column 30 at most, so 100 becomes 30. Row 50
  // becomes 9, the last of 10.
  EXPECT_EQ(added[0]->x, 30);
  EXPECT_EQ(added[0]->y, 9);
  EXPECT_EQ(added[1]->x, 2);
  EXPECT_EQ(added[1]->exp, "TRAN1.VEHID");
  EXPECT_TRUE(added[1]->changed);

  // Plain text: one literal a line at column 0.
  EXPECT_TRUE(PasteLayoutRows(small, *row, "one\r\ntwo").empty());
  // Both CR LF and a bare LF end a line. The empty line makes no field and takes no row, so
  // "third" lands on row 2.
  const auto lines = PasteTextLines(small, "first\r\nsecond line\n\nthird");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2]->y, 2);
  // The length counts the 11 characters of the text, without the quotes that the expression adds.
  EXPECT_EQ(lines[1]->ln, 11);
  EXPECT_EQ(lines[1]->exp, "\"second line\"");
  EXPECT_EQ(lines[0]->id, 23);
}

}  // namespace
