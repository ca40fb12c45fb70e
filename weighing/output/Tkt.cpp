/*
 * Turns the rows of a layout table into fields with compiled expressions and prints them on a
 * page, as escape-coded text or as lines to a comm device. Loading compiles conditions and
 * expressions against one table set; the ticket keeps that set's pointer, so the set must outlive
 * the ticket. Printing first reads the weight marks, then asks for each field's text in the stored
 * order and skips fields that give none. The drawn way places fields by font metrics, while the
 * two text ways share one pass over a line buffer. None of them tests the ticket condition; that
 * is left to the caller.
 */
#include "weighing/output/Tkt.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "common/core/Station.h"
#include "common/expr/TblSet.h"
#include "common/records/IdRecordset.h"
#include "common/records/TblData.h"
#include "platform/dao/Database.h"
#include "platform/print/RawJob.h"
#include "platform/sys/CodePage.h"
#include "platform/win/DeviceContext.h"
#include "weighing/devices/DevCommPort.h"

namespace win = platform::win;

namespace {

constexpr int kStringType = 1;
constexpr int kWeightType = 7;
constexpr int kTicketDefinitions = 41;

// A number of up to `count` characters from `pos`, as atoi reads it.
int NumberAt(std::string_view text, std::size_t pos, std::size_t count) {
  // A position past the end gives 0, and substr, which would throw there, is not reached.
  if (pos >= text.size()) return 0;
  return std::atoi(std::string(text.substr(pos, count)).c_str());
}

std::string Trim(std::string_view text) {
  // isspace needs an unsigned char value, hence the casts; a text of blanks only comes out empty.
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

}  // namespace

// ---- page record

void CTktPage::SetPaper(std::string_view text) {
  if (text.size() < 9) return;
  // The character between the two numbers is skipped: "2159 1397" gives width 2159 from positions
  // 0-3 and length 1397 from positions 5-8.
  const int width = NumberAt(text, 0, 4);
  const int length = NumberAt(text, 5, 4);
  // Each number is checked by itself, so "0000 1397" keeps the old width and takes the new length.
  if (width >= 1 && width <= 9999) m_nPaperWidth = width;
  if (length >= 1 && length <= 9999) m_nPaperLength = length;
}

void CTktPage::SetFonts(std::string_view text, std::uint8_t barSize) {
  m_byBarSize = barSize;
  // "BARS,Arial:100" gives bar face BARS, face Arial and size 100. Without a comma only the bar
  // face changes, and without a colon the size goes back to the default.
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) {
    m_strBarFont = text;
    return;
  }
  m_strBarFont = text.substr(0, comma);
  const std::string_view rest = text.substr(comma + 1);
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) {
    m_strFont = rest;
    m_nFontSize = kDefaultFontSize;
  } else {
    m_strFont = rest.substr(0, colon);
    m_nFontSize = std::atoi(std::string(rest.substr(colon + 1)).c_str());
  }
}

// ---- loading

void CTkt::Clear() {
  // LoadTicket appends, so a ticket loaded again without this would hold its fields twice. The set
  // pointer is kept.
  m_items.clear();
  m_page = CTktPage{};
}

bool CTkt::LoadTicket(CTblSet* pSet, std::string_view table, bool takeCond) {
  m_pSet = pSet;
  platform::dao::Database* db = pSet ? pSet->GetDatabase() : nullptr;
  if (!db || !db->isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return false;
  }
  const std::string name(table);
  CTblData row(db, name);
  row.Init(kTicketDefinitions);
  CIdRecordset rs(*db, row);
  // The text ways of printing write a line out as soon as the line number changes, so the fields
  // must arrive in line order. The page and font rows use Y for other values and can turn up
  // anywhere among the fields, which is why the ID is tested on each row.
  rs.SetSort("[Y]");
  if (!rs.OpenReported(name, name)) return false;
  try {
    for (; !rs.IsEOF(); rs.MoveNext()) {
      const std::int32_t id = row.GetLong("ID");
      if (id == 0) {
        m_page.m_byX = row.GetByte("X");
        m_page.m_byY = row.GetByte("Y");
        m_page.m_byFlg = row.GetByte("FLG");
        m_page.SetPaper(row.GetStr("EXP"));
        const std::string cond = row.GetStr("COND");
        constexpr std::string_view kMark = "TKTFMT11,";
        // Only a condition that begins with the mark is taken, and the mark is cut off before
        // compiling.
        if (takeCond && cond.starts_with(kMark)) SetTktCond(pSet, std::string_view(cond).substr(kMark.size()));
      } else if (id == -1) {
        m_page.SetFonts(row.GetStr("EXP"), row.GetByte("Y"));
      } else {
        AddItem(row.GetByte("X"), row.GetByte("Y"), row.GetByte("LN"), row.GetByte("DP"), row.GetByte("FLG"),
                row.GetStr("COND"), row.GetStr("EXP"), row.GetByte("STY"));
      }
    }
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, name, false);
  }
  rs.Close();
  return true;
}

void CTkt::AddItem(int x, int y, int ln, std::uint8_t dp, std::uint8_t flg, std::string_view cond,
                   std::string_view exp, std::uint8_t sty) {
  Item item;
  item.x = x;
  item.y = y;
  item.ln = ln;
  item.dp = dp;
  item.flg = flg;
  // 255 stands for no style; taken as bits it would switch on every style, bar code included.
  item.sty = sty == 255 ? 0 : sty;
  if (m_pSet) {
    // Kept apart from the compiled text, so that FieldText can tell a field without a condition
    // from one whose condition did not compile.
    item.hasCond = !Trim(cond).empty();
    if (item.hasCond) item.cond = m_pSet->ParseFormula(cond);
    item.exp = m_pSet->ParseFormula(exp);
  }
  m_items.push_back(std::move(item));
}

void CTkt::SetTktCond(CTblSet* pSet, std::string_view cond) {
  m_pSet = pSet;
  m_page.m_strCondText = cond;
  // A blank condition is stored as empty text, which TestTktCond takes as true.
  m_page.m_strCond = pSet && !Trim(cond).empty() ? pSet->ParseFormula(cond) : std::string();
}

bool CTkt::TestTktCond() {
  if (m_page.m_strCond.empty() || !m_pSet) return true;
  const CFormulaResult r = m_pSet->EvalFormula(m_page.m_strCond, false);
  // A condition that gives no value counts as false.
  return r && r->IsNonZero();
}

// ---- the field texts

void CTkt::ReadMarks() {
  // Everything is reset first, so marks from an earlier printing cannot carry over when the set, a
  // table or a field is absent.
  m_nGrossItem = m_nTareItem = -1;
  m_byAcctUnit = m_byOrdUnit = m_byGrossMode = m_byTareMode = 0;
  if (!m_pSet) return;
  m_nGrossItem = m_pSet->ItemNumber("TRAN1.GROSSWT");
  m_nTareItem = m_pSet->ItemNumber("TRAN1.TAREWT");
  auto byteOf = [this](std::string_view table, std::string_view field) -> std::uint8_t {
    // An absent table or field reads as 0, which sets no mark.
    const CTblData* t = m_pSet->GetTable(table);
    const CFldItem* f = t ? t->FindField(field) : nullptr;
    return f ? f->AsByte() : 0;
  };
  m_byAcctUnit = byteOf("ACCT", "PRTUNT");
  m_byOrdUnit = byteOf("ORD", "PRTUNT");
  m_byGrossMode = byteOf("TRAN1", "GRTMODE");
  m_byTareMode = byteOf("TRAN1", "TRTMODE");
}

bool CTkt::FieldText(const Item& item, std::string& text, int* type) {
  if (!m_pSet) return false;
  if (item.hasCond) {
    // A condition that does not compile gives no value: the field is skipped.
    if (item.cond.empty()) return false;
    const CFormulaResult c = m_pSet->EvalFormula(item.cond, false);
    if (!c || !c->IsNonZero()) return false;
  }
  const CFormulaResult value = m_pSet->EvalFormula(item.exp, false);
  if (!value) return false;
  unsigned flags = item.flg;
  const int valueType = value->GetType();
  if (valueType == kWeightType) {
    // The account or the order chooses the printed unit; the other bits stay.
    const unsigned unit = flags & 0x07;
    // Flags 0x45 with an account unit of 2 become 0x42. `unit` was read beforehand, so an account
    // unit of 6 does not go on to pick the order's unit.
    if (unit == 5) flags = (flags & ~0x07u) | (m_byAcctUnit & 0x07u);
    if (unit == 6) flags = (flags & ~0x07u) | (m_byOrdUnit & 0x07u);
    // Mode 1 adds bit 0x80 and mode 2 bit 0x40; other modes add nothing, and bits the layout
    // already set stay.
    auto mark = [&flags](std::uint8_t mode) {
      if (mode == 1) flags |= 0x80;
      if (mode == 2) flags |= 0x40;
    };
    // The comparison is by address: the mark goes to an expression that yields the set's own gross
    // item, not to another result of equal weight.
    if (m_nGrossItem >= 0 && value.get() == m_pSet->GetItem(m_nGrossItem)) mark(m_byGrossMode);
    if (m_nTareItem >= 0 && value.get() == m_pSet->GetItem(m_nTareItem)) mark(m_byTareMode);
  }
  text.clear();
  if (value->IsSecret()) {
    // A secret never leaves on paper.
    text = LeftAlign(SECRET_MASK, item.ln);
  } else {
    value->Format(text, item.ln, item.dp, flags);
  }
  if (type) *type = valueType;
  return true;
}

// ---- drawn

namespace {

// Code 39, elements bar, space, bar, ... (9), 1 wide.
struct Code39Entry {
  char c;
  // Nine characters, '1' for a wide element and '0' for a narrow one.
  const char* widths;
};
constexpr Code39Entry kCode39[] = {
    {'0', "000110100"}, {'1', "100100001"}, {'2', "001100001"}, {'3', "101100000"}, {'4', "000110001"},
    {'5', "100110000"}, {'6', "001110000"}, {'7', "000100101"}, {'8', "100100100"}, {'9', "001100100"},
    {'A', "100001001"}, {'B', "001001001"}, {'C', "101001000"}, {'D', "000011001"}, {'E', "100011000"},
    {'F', "001011000"}, {'G', "000001101"}, {'H', "100001100"}, {'I', "001001100"}, {'J', "000011100"},
    {'K', "100000011"}, {'L', "001000011"}, {'M', "101000010"}, {'N', "000010011"}, {'O', "100010010"},
    {'P', "001010010"}, {'Q', "000000111"}, {'R', "100000110"}, {'S', "001000110"}, {'T', "000010110"},
    {'U', "110000001"}, {'V', "011000001"}, {'W', "111000000"}, {'X', "010010001"}, {'Y', "110010000"},
    {'Z', "011010000"}, {'-', "010000101"}, {'.', "110000100"}, {' ', "011000100"}, {'*', "010010100"},
    {'$', "010101000"}, {'/', "010100010"}, {'+', "010001010"}, {'%', "000101010"},
};

// Draws `text` (framed by '*') as Code 39 bars from (x, top) downward on the
// page (`sign` -1 when y grows upward); characters without a symbol are left
// out.
void DrawCode39(win::DeviceContext& dc, int x, int top, int height, int sign, std::string_view text) {
  // At 600 pixels per inch a narrow element is 6 and a wide one 18; at 150 the quotient 1 is
  // raised to 2.
  const int narrow = std::max(2, dc.pixelsPerInch().cx / 100);
  const int wide = 3 * narrow;
  const win::Brush black{0x000000, false};
  for (char c : text) {
    const bool* p = Code39Pattern(c);
    // A skipped character takes no room, not even the gap.
    if (!p) continue;
    for (int e = 0; e < 9; ++e) {
      const int w = p[e] ? wide : narrow;
      // Even elements are bars; odd ones are spaces and only move x on.
      if (e % 2 == 0) {
        win::Rect r{x, top, x + w, top + sign * height};
        // With `sign` -1 the far end has the smaller y, so the ends are swapped to keep top below
        // bottom in value.
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
        dc.fillRect(r, black);
      }
      x += w;
    }
    x += narrow;  // the gap between characters
  }
}

}  // namespace

const bool* Code39Pattern(char c) {
  static bool table[std::size(kCode39)][9];
  // The initializer of a static runs once, on the first call. The returned pointers refer to
  // static storage and stay valid for the whole program.
  static const bool filled = [] {
    for (std::size_t i = 0; i < std::size(kCode39); ++i)
      for (int e = 0; e < 9; ++e) table[i][e] = kCode39[i].widths[e] == '1';
    return true;
  }();
  (void)filled;
  for (std::size_t i = 0; i < std::size(kCode39); ++i)
    if (kCode39[i].c == c) return table[i];
  return nullptr;
}

void CTkt::Prt(win::DeviceContext& dc, bool mapMode) {
  ReadMarks();
  const int sign = mapMode ? -1 : 1;
  // Set before the metrics are read, so that column and line sizes come out in the units of this
  // mode.
  if (mapMode) dc.setMapMode(win::MM_HIENGLISH);
  // The font selected before, and the base of every styled font.
  win::Font before = dc.selectFont(win::Font{});
  dc.selectFont(before);
  win::Font base = before;
  if (!m_page.m_strFont.empty()) {
    base = win::Font::point(m_page.m_nFontSize, m_page.m_strFont);
    dc.selectFont(base);
  }
  // Measured once with the base font, so the grid stays the same whatever style a field has.
  const win::TextMetrics tm = dc.textMetrics();
  const int column = tm.aveCharWidth;
  const int line = tm.height + tm.externalLeading;
  int style = 0;
  // Negative, as a font height that means character height; a bar size of 100 at 600 pixels per
  // inch gives -200, and the bars are drawn 200 high.
  const int barHeight = -(m_page.m_byBarSize * dc.pixelsPerInch().cy / 300);
  std::string text;
  int type = 0;
  for (const Item& item : m_items) {
    if (!FieldText(item, text, &type)) continue;
    const int x = column * item.x;
    const int y = sign * line * item.y;
    if (item.sty != style) {
      // Starts again from the base font, so the styles of the field before do not add up.
      win::Font f = base;
      if (item.sty & tktstyle::BarCode) {
        f.face = m_page.m_strBarFont;
        f.height = barHeight;
      }
      if (item.sty & tktstyle::Bold) f.weight = 900;
      if (item.sty & tktstyle::Italic) f.italic = true;
      if (item.sty & tktstyle::Underline) f.underline = true;
      dc.selectFont(f);
      style = item.sty;
    }
    if (item.sty & tktstyle::BarCode) {
      // The padding to the field width has to go, because a blank has a symbol of its own and
      // would be drawn. Lower case has none and would be left out, hence the upper case below.
      std::string code = Trim(text);
      for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // The bars are drawn here, so the code scans whatever faces the
      // station has.
      DrawCode39(dc, x, y, std::abs(barHeight), sign, "*" + code + "*");
      continue;
    }
    if (type == kStringType && text.find('\r') != std::string::npos) {
      win::Rect r{x, y, x, y};
      // This call only measures and grows the empty rectangle to the text; the next one draws into
      // it. DT_NOPREFIX keeps an '&' as it is.
      dc.drawText(text, r, win::DT_CALCRECT | win::DT_NOPREFIX);
      dc.drawText(text, r, win::DT_NOPREFIX);
    } else {
      dc.textOut({x, y}, text);
    }
  }
  dc.selectFont(before);
  // A blank on the page's last line makes the printed page reach that far.
  if (m_page.Flags() == 1) dc.textOut({0, sign * line * m_page.m_byY}, " ");
}

// ---- text

template <class Line, class Feed>
void CTkt::PrintText(bool cp1252, Line line, Feed feed) {
  ReadMarks();
  std::string buffer(kLineColumns, ' ');
  std::vector<std::uint8_t> styles(kLineColumns, 0);
  int current = 0, length = 0, lastY = 0;
  std::string text;
  for (const Item& item : m_items) {
    if (!FieldText(item, text)) continue;
    // Converted before placing, since columns are counted in bytes: an "é" takes two in UTF-8 and
    // one in Windows-1252.
    if (cp1252) text = platform::sys::utf8ToCp1252(text);
    if (item.y != current) {
      line(buffer, styles, length);
      if (item.y > current) {
        for (int i = current; i < item.y; ++i) feed();
        current = item.y;
      }
      std::fill(buffer.begin(), buffer.end(), ' ');
      std::fill(styles.begin(), styles.end(), 0);
      length = 0;
    }
    lastY = item.y;
    // Starting past the last column, the field would be copied outside the buffer.
    if (item.x >= kLineColumns) continue;
    // A field reaching past the last column is cut there.
    const int n = std::min<int>(static_cast<int>(text.size()), kLineColumns - item.x);
    // Where fields overlap, the later one replaces the text and style of the earlier.
    std::copy_n(text.begin(), n, buffer.begin() + item.x);
    std::fill_n(styles.begin() + item.x, n, item.sty);
    // Ends at the last column used, so the blanks behind it are not sent.
    length = std::max(length, item.x + n);
  }
  line(buffer, styles, length);
  feed();
  for (int i = lastY; i < m_page.m_byY; ++i) feed();
}

bool CTkt::PrtDirect(platform::print::RawJob& job) {
  bool ok = true;
  // Text to a printer is Windows-1252, one byte a column.
  PrintText(true, 
      [&](const std::string& buffer, const std::vector<std::uint8_t>& styles, int length) {
        // The write stands before `&& ok`, so later lines are still tried after a failure while
        // the failure is kept.
        if (length > 0) ok = WriteStyledLine(job, buffer, styles.data(), length) && ok;
      },
      [&] { ok = static_cast<bool>(job.write("\r\n")) && ok; });
  return ok;
}

void CTkt::PrtComm(CDevCommPort& dev) {
  PrintText(false, 
      [&](const std::string& buffer, const std::vector<std::uint8_t>&, int length) {
        // The styles are dropped, and the text goes out without the code page conversion.
        if (length > 0) dev.SendStr(std::string_view(buffer).substr(0, length));
      },
      [&] { dev.SendStr("\r\n"); });
}

// ---- escape codes

std::string StyledLineBytes(std::string_view text, const std::uint8_t* styles, int length) {
  std::string out;
  std::uint8_t on = 0;
  auto switchTo = [&out, &on](std::uint8_t next) {
    // Only the bits that differ send a code, so a style that runs on is not switched again.
    const std::uint8_t changed = on ^ next;
    // The explicit length 3 keeps the zero byte, at which a plain literal would end.
    if (changed & tktstyle::Underline) out += (next & tktstyle::Underline) ? std::string("\x1b-\x01", 3) : std::string("\x1b-\x00", 3);
    // The literals are split because E and F are hex digits and would be read as part of the \x1b
    // escape.
    if (changed & tktstyle::Bold) out += (next & tktstyle::Bold) ? "\x1b" "E" : "\x1b" "F";
    if (changed & tktstyle::DoubleWide) out += (next & tktstyle::DoubleWide) ? std::string("\x1bW\x01", 3) : std::string("\x1bW\x00", 3);
    if (changed & tktstyle::Italic) out += (next & tktstyle::Italic) ? "\x1b%G" : "\x1b%H";
    on = next;
  };
  const int n = std::min<int>(length, static_cast<int>(text.size()));
  for (int i = 0; i < n; ++i) {
    // Bar code and unknown bits have no escape code here: 0x11 counts as bold, and a bar code
    // field comes out as its text.
    const std::uint8_t s = styles[i] & ~tktstyle::BarCode & 0x0F;
    if (s != on) switchTo(s);
    out += text[i];
  }
  // The next line starts from no style, so nothing may stay switched on.
  switchTo(0);
  return out;
}

bool WriteStyledLine(platform::print::RawJob& job, std::string_view text, const std::uint8_t* styles, int length) {
  return static_cast<bool>(job.write(StyledLineBytes(text, styles, length)));
}
