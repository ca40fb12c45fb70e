// Ticket layouts: the page and font records, the three ways of printing,
// the weight marks and the escape codes.
#include <gtest/gtest.h>

#include "platform/win/DeviceContext.h"
#include "weighing/output/Tkt.h"
#include "weighing/output/tests/OutputFixture.h"

namespace {

using outputtest::OutputTest;
namespace win = platform::win;

TEST(TktPage, PaperAndFontRecords) {
  // A refused paper record leaves the page at its starting size of 2159 by 1397, which is why
  // every case uses a new page.
  struct Case {
    const char* paper;
    int width, length;
  } papers[] = {
      {"2159 2794", 2159, 2794},  // letter
      {"2159 279", 2159, 1397},   // shorter than 9 characters: kept
      {"0000 0000", 2159, 1397},  // out of range: kept
      {" 900 1200", 900, 1200},
  };
  for (const Case& c : papers) {
    CTktPage page;
    page.SetPaper(c.paper);
    EXPECT_EQ(page.m_nPaperWidth, c.width) << c.paper;
    EXPECT_EQ(page.m_nPaperLength, c.length) << c.paper;
  }
  // The text before the comma names the bar code font and the text after it the normal font, with
  // an optional size after a colon. Without a size it stays at 120: "BC39,Courier New" gives 120,
  // "BC39,Arial:100" gives 100.
  struct Fonts {
    const char* exp;
    const char* bar;
    const char* normal;
    int size;
  } fonts[] = {
      {"12345", "12345", "", 120},
      {"BC39,Arial:100", "BC39", "Arial", 100},
      {"BC39,Courier New", "BC39", "Courier New", 120},
  };
  for (const Fonts& f : fonts) {
    CTktPage page;
    page.SetFonts(f.exp, 24);
    EXPECT_EQ(page.m_strBarFont, f.bar) << f.exp;
    EXPECT_EQ(page.m_strFont, f.normal) << f.exp;
    EXPECT_EQ(page.m_nFontSize, f.size) << f.exp;
    EXPECT_EQ(page.m_byBarSize, 24);
  }
  CTktPage page;
  for (int flg : {0, 1, 2, 3, 200}) {
    page.m_byFlg = static_cast<std::uint8_t>(flg);
    // Values above 2 read as 0, so 3 and 200 both act like no flag while 1 and 2 pass through.
    EXPECT_EQ(page.Flags(), flg > 2 ? 0 : flg);
  }
}

// There is one style byte per character, with 0x01 for bold, 0x02 italic, 0x04 underline and 0x08
// double wide. Codes are written only where a bit changes between neighbours, and whatever is
// still on after the last character is switched off.
TEST(StyledLine, EscapeCodesAcrossBoundaries) {
  using namespace std::string_literals;
  struct Case {
    const char* text;
    std::vector<std::uint8_t> styles;
    // A std::string, because the codes that switch off underline and double wide contain a zero
    // byte. A plain literal would end there, hence the s suffix on those parts.
    std::string bytes;
  } cases[] = {
      {"AB", {0, 0}, "AB"},
      // bold stays on across the boundary; only underline switches
      {"AB", {0x01, 0x05}, "\x1b" "EA\x1b-\x01" "B\x1b-\x00"s "\x1b" "F"},
      // the order of switching: underline, bold, double wide, italic
      {"A", {0x0F}, "\x1b-\x01\x1b" "E\x1bW\x01\x1b%GA\x1b-\x00"s "\x1b" "F\x1bW\x00"s "\x1b%H"},
      {"ABC", {0x08, 0, 0x02}, "\x1bW\x01" "A\x1bW\x00"s "B\x1b%GC\x1b%H"},
      // the bar-code bit has no code
      {"AB", {0x10, 0x11}, "A\x1b" "EB\x1b" "F"},
  };
  for (const Case& c : cases) EXPECT_EQ(StyledLineBytes(c.text, c.styles.data(), static_cast<int>(c.styles.size())), c.bytes) << c.text;
}

TEST_F(OutputTest, TextTicketsByteForByte) {
  using namespace std::string_literals;
  Output({});
  struct Field {
    int x, y, ln;
    const char* exp;
    std::uint8_t sty;
  };
  struct Case {
    const char* name;
    int pageLength;
    std::vector<Field> fields;
    std::string bytes;
  } cases[] = {
      {"fields sharing a line, then two lines on", 0,
       {{0, 3, 0, "\"AB\"", 0}, {20, 3, 0, "\"CD\"", 0}, {2, 5, 0, "\"EF\"", 0}},
       "\r\n\r\n\r\nAB                  CD\r\n\r\n  EF\r\n"},
      {"page filled after the last line", 20, {{0, 10, 0, "\"X\"", 0}},
       std::string(10 * 2, ' ').replace(0, 20, "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n") + "X\r\n" +
           [] { std::string s; for (int i = 0; i < 10; ++i) s += "\r\n"; return s; }()},
      {"a field reaching past column 132 is cut", 0, {{130, 0, 0, "\"ABCD\"", 0}},
       std::string(130, ' ') + "AB\r\n"},
      {"styles of one line", 0, {{0, 0, 0, "\"A\"", 0x01}, {1, 0, 0, "\"B\"", 0x05}},
       "\x1b" "EA\x1b-\x01" "B\x1b-\x00"s "\x1b" "F\r\n"},
      {"nothing printed", 2, {{0, 0, 0, "TRAN1.NOSUCH", 0}}, "\r\n\r\n\r\n"},
  };
  for (const Case& c : cases) {
    CTkt tkt;
    // The ticket reads its expressions from the engine's set, so it is given one even though the
    // condition is empty.
    tkt.SetTktCond(engine->m_pSet.get(), "");
    tkt.Page().m_byY = static_cast<std::uint8_t>(c.pageLength);
    for (const Field& f : c.fields) tkt.AddItem(f.x, f.y, f.ln, 0, 0, "", f.exp, f.sty);
    EXPECT_EQ(Direct(tkt), c.bytes) << c.name;
  }
}

TEST_F(OutputTest, FieldConditionsWeightMarksAndSecrets) {
  Output({});
  engine->m_pTran->SetWt("GROSSWT", CWtValue(45000, WTU_POUND));
  engine->m_pTran->SetWt("TAREWT", CWtValue(15000, WTU_POUND));
  // The mode of each weight decides its mark: 1 prints (M) on the gross weight and 2 prints (K) on
  // the tare.
  engine->m_pTran->SetByte("GRTMODE", 1);
  engine->m_pTran->SetByte("TRTMODE", 2);
  struct Case {
    const char* cond;
    const char* exp;
    int ln;
    std::uint8_t flg;
    const char* expect;  // the line printed, or null for no field
  } cases[] = {
      {"", "TRAN1.GROSSWT", 10, 0, " (M)"},
      {"", "TRAN1.TAREWT", 10, 0, " (K)"},
      {"", "TRAN1.NETWT", 10, 0, nullptr},  // no mark
      {"1", "\"Y\"", 0, 0, "Y"},
      {"0", "\"N\"", 0, 0, ""},
      {"TRAN1.NOSUCH", "\"N\"", 0, 0, ""},
  };
  // Expectations that start with a blank are compared with the end of the line only, because the
  // weight text before the mark is not the subject here. An expression that cannot be evaluated as
  // a condition suppresses its field, like a false one.
  for (const Case& c : cases) {
    CTkt tkt;
    tkt.SetTktCond(engine->m_pSet.get(), "");
    tkt.AddItem(0, 0, c.ln, 0, c.flg, c.cond, c.exp, 0);
    const std::string bytes = Direct(tkt);
    ASSERT_GE(bytes.size(), 2u);
    // The feed after the last line is cut off; the check above makes sure there are two characters
    // to remove.
    const std::string line = bytes.substr(0, bytes.size() - 2);
    if (!c.expect) {
      EXPECT_EQ(line.find(" ("), std::string::npos) << c.exp;
    } else if (*c.expect == ' ') {
      EXPECT_TRUE(line.ends_with(c.expect)) << c.exp << ": [" << line << "]";
    } else {
      EXPECT_EQ(line, c.expect) << c.cond;
    }
  }
  // The account chooses the unit (FLG 5): kilograms (3), the mark bits stay.
  CTblData* acct = engine->m_pSet->GetTable("ACCT");
  ASSERT_NE(acct, nullptr);
  // The account table has no print unit column yet: the record gets one.
  if (!acct->FindField("PRTUNT")) acct->AddField("PRTUNT", 4, 0, 3, "Print Unit");
  acct->SetByte("PRTUNT", 3);
  CTkt byAccount, pounds;
  for (CTkt* t : {&byAccount, &pounds}) t->SetTktCond(engine->m_pSet.get(), "");
  byAccount.AddItem(0, 0, 12, 0, 5, "", "TRAN1.NETWT", 0);
  pounds.AddItem(0, 0, 12, 0, 2, "", "TRAN1.NETWT", 0);
  // Both tickets print the same net weight in the same place, so different bytes mean that the
  // account's unit was used.
  EXPECT_NE(Direct(byAccount), Direct(pounds));
  // A secret never prints.
  CTkt secret;
  secret.SetTktCond(engine->m_pSet.get(), "");
  engine->m_pOper->SetStr("PASSW", "hunter2");
  secret.AddItem(0, 0, 10, 0, 0, "", "OPER.PASSW", 0);
  const std::string bytes = Direct(secret);
  EXPECT_EQ(bytes.find("hunter2"), std::string::npos);
  // The mask has one asterisk for each of the seven characters.
  EXPECT_NE(bytes.find("*******"), std::string::npos);
}

TEST_F(OutputTest, DrawnTicketPlacesFontsAndBars) {
  Output({});
  CTkt tkt;
  tkt.SetTktCond(engine->m_pSet.get(), "");
  tkt.Page().m_byY = 30;
  tkt.Page().m_byFlg = 1;
  tkt.Page().m_strFont = "Courier New";
  // Font sizes are in tenths of a point, so this is size 10.
  tkt.Page().m_nFontSize = 100;
  tkt.Page().m_strBarFont = "BC39";
  tkt.Page().m_byBarSize = 24;
  tkt.AddItem(2, 1, 0, 0, 0, "", "\"plain\"", 0);
  tkt.AddItem(10, 3, 0, 0, 0, "", "\"bold\"", 0x03);
  // The bar code text is given in lower case with blanks around it. It is trimmed, raised to
  // capitals and framed with asterisks, which the number of bars below confirms.
  tkt.AddItem(0, 5, 0, 0, 0, "", "\" ab1 \"", 0x10);
  win::RecordingContext dc({600, 600});
  const win::Font before = dc.font();
  tkt.Prt(dc, false);
  // The ticket puts the old font back when it is done, so the first context would measure the
  // wrong one. A second context with the same resolution and the ticket's font gives the width and
  // height of the grid.
  win::RecordingContext probe({600, 600});
  probe.selectFont(win::Font::point(100, "Courier New"));
  const win::TextMetrics tm = probe.textMetrics();
  const int column = tm.aveCharWidth, line = tm.height + tm.externalLeading;

  std::vector<const win::DrawOp*> texts, bars;
  // Anything drawn that is not text is taken as a bar.
  for (const win::DrawOp& op : dc.ops()) (op.kind == win::DrawOp::Text ? texts : bars).push_back(&op);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0]->text, "plain");
  EXPECT_EQ(texts[0]->rect.left, 2 * column);
  EXPECT_EQ(texts[0]->rect.top, 1 * line);
  EXPECT_EQ(texts[0]->font.face, "Courier New");
  EXPECT_EQ(texts[0]->font.weight, win::FW_NORMAL);
  EXPECT_EQ(texts[1]->rect.left, 10 * column);
  EXPECT_EQ(texts[1]->rect.top, 3 * line);
  EXPECT_EQ(texts[1]->font.weight, 900);
  EXPECT_TRUE(texts[1]->font.italic);
  // the blank that feeds to the end of the page
  EXPECT_EQ(texts[2]->text, " ");
  EXPECT_EQ(texts[2]->rect.top, 30 * line);
  EXPECT_EQ(dc.font(), before);

  // "*AB1*": five characters of five bars each, 24 * 600 / 300 high, from
  // the field's line down.
  ASSERT_EQ(bars.size(), 25u);
  for (const win::DrawOp* b : bars) {
    EXPECT_EQ(b->rect.top, 5 * line);
    // The bar size of 24 counts in 1/300 inch, so at 600 dots per inch it is 48 high.
    EXPECT_EQ(b->rect.height(), 48);
  }
  EXPECT_EQ(bars.front()->rect.left, 0);
}

TEST_F(OutputTest, DrawnTicketWithMapModeNegatesY) {
  Output({});
  CTkt tkt;
  tkt.SetTktCond(engine->m_pSet.get(), "");
  tkt.AddItem(0, 4, 0, 0, 0, "", "\"x\"", 0);
  win::RecordingContext dc({600, 600});
  tkt.Prt(dc, true);
  // The mapping mode is still set after printing. In it y grows upwards, so a line further down
  // the page has a negative position.
  EXPECT_EQ(dc.mapMode(), win::MM_HIENGLISH);
  const win::TextMetrics tm = dc.textMetrics();
  // No page length is set here, so the blank that feeds to the page's end is missing and the field
  // is the single text.
  ASSERT_EQ(dc.texts().size(), 1u);
  EXPECT_EQ(dc.ops()[0].rect.top, -4 * (tm.height + tm.externalLeading));
}

TEST_F(OutputTest, DefaultLayoutsLoad) {
  Output({});
  CTkt& tkt = out->Ticket(2);
  ASSERT_FALSE(tkt.Items().empty());
  EXPECT_EQ(tkt.Page().m_byX, 80);
  EXPECT_EQ(tkt.Page().m_byY, 30);
  EXPECT_EQ(tkt.Page().Flags(), 2);
  EXPECT_EQ(tkt.Page().m_nPaperWidth, 2159);
  EXPECT_EQ(tkt.Page().m_nPaperLength, 1397);
  EXPECT_EQ(tkt.Page().m_strFont, "Courier New");
  EXPECT_EQ(tkt.Page().m_nFontSize, 100);
  // sorted by line
  for (std::size_t i = 1; i < tkt.Items().size(); ++i) EXPECT_LE(tkt.Items()[i - 1].y, tkt.Items()[i].y);
  EXPECT_FALSE(out->Ticket(1).Items().empty());  // inbound: on
  EXPECT_TRUE(out->Ticket(0).Items().empty());   // log: off
}

TEST_F(OutputTest, MissingLayoutTableShowsItsMessage) {
  Output({});
  CTkt tkt;
  // Loading from a table that does not exist returns false and leaves the ticket without items, in
  // addition to showing message 131.
  EXPECT_FALSE(tkt.LoadTicket(engine->m_pSet.get(), "NOSUCH", true));
  EXPECT_NE(std::find(host.shown.begin(), host.shown.end(), 131), host.shown.end());
  EXPECT_TRUE(tkt.Items().empty());
}

}  // namespace
