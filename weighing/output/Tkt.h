#pragma once
// Tickets: a page of fields placed on a grid of columns and lines, each field
// an expression over a table set with a width, decimals, format flags, a
// style and a condition. A ticket prints three ways: drawn on a page
// (`Prt`), as text with printer escape codes (`PrtDirect`), or as plain text
// lines to a comm device (`PrtComm`).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::print {
class RawJob;
}
namespace platform::win {
class DeviceContext;
}
class CTblSet;
class CDevCommPort;

// Style bits of a ticket field.
namespace tktstyle {
inline constexpr std::uint8_t Bold = 0x01;
inline constexpr std::uint8_t Italic = 0x02;
inline constexpr std::uint8_t Underline = 0x04;
inline constexpr std::uint8_t DoubleWide = 0x08;
inline constexpr std::uint8_t BarCode = 0x10;
}  // namespace tktstyle

// The page record of a ticket (row ID 0) and its font record (row ID -1).
class CTktPage {
 public:
  static constexpr std::int32_t kDefaultWidth = 2159;   // tenths of a millimetre: half letter
  static constexpr std::int32_t kDefaultLength = 1397;
  static constexpr int kDefaultFontSize = 120;          // tenths of a point

  std::uint8_t m_byX = 0;    // width in columns
  std::uint8_t m_byY = 0;    // length in lines
  std::uint8_t m_byFlg = 0;  // 0 the printer's settings, 1 fill to the last line, 2 own paper size
  std::int32_t m_nPaperWidth = kDefaultWidth;
  std::int32_t m_nPaperLength = kDefaultLength;
  std::string m_strBarFont;
  std::uint8_t m_byBarSize = 0;
  std::string m_strFont;  // empty: the printer's current font
  int m_nFontSize = kDefaultFontSize;
  std::string m_strCond;  // the ticket condition, compiled; empty: always
  std::string m_strCondText;  // as written

  // The page flags as printing reads them: a value above 2 counts as 0.
  std::uint8_t Flags() const { return m_byFlg > 2 ? 0 : m_byFlg; }
  // Reads "%4d %4d" (width and length); values outside 1-9999 and texts
  // shorter than 9 characters keep what was there.
  void SetPaper(std::string_view text);
  // Reads "BARFACE,FACE:SIZE", "BARFACE,FACE" or "BARFACE".
  void SetFonts(std::string_view text, std::uint8_t barSize);
};

class CTkt {
 public:
  struct Item {
    int x = 0, y = 0, ln = 0;
    std::uint8_t dp = 0, flg = 0;
    bool hasCond = false;
    std::string cond;  // compiled
    std::string exp;   // compiled
    std::uint8_t sty = 0;
  };
  static constexpr int kLineColumns = 132;

  // Appends the layout's fields and fills the page record; with `takeCond`
  // the page record's condition becomes the ticket condition. False when the
  // layout could not be read (the message is shown; the ticket keeps what it
  // had).
  bool LoadTicket(CTblSet* pSet, std::string_view table, bool takeCond);
  void AddItem(int x, int y, int ln, std::uint8_t dp, std::uint8_t flg, std::string_view cond, std::string_view exp,
               std::uint8_t sty);
  void SetTktCond(CTblSet* pSet, std::string_view cond);
  // The ticket condition over its set: true when empty.
  bool TestTktCond();
  void Clear();

  // Draws the ticket on a page the caller opened. With `mapMode` the
  // context works in thousandths of an inch with y growing upward.
  void Prt(platform::win::DeviceContext& dc, bool mapMode);
  // Writes the ticket as text lines with escape codes into a document the
  // caller opened; false when a write failed.
  bool PrtDirect(platform::print::RawJob& job);
  // Sends the ticket as text lines through the device.
  void PrtComm(CDevCommPort& dev);

  const std::vector<Item>& Items() const { return m_items; }
  CTktPage& Page() { return m_page; }
  const CTktPage& Page() const { return m_page; }
  CTblSet* GetSet() const { return m_pSet; }

 private:
  // A field's text as printed: condition and value checked, the weight
  // marks and units applied. False when the field is skipped.
  bool FieldText(const Item& item, std::string& text, int* type = nullptr);
  void ReadMarks();
  // The text ways of printing share one pass; `line` gets each line (text
  // and style bytes), `feed` each CR LF.
  template <class Line, class Feed>
  void PrintText(bool cp1252, Line line, Feed feed);

  CTblSet* m_pSet = nullptr;
  std::vector<Item> m_items;
  CTktPage m_page;
  // Weight marking, read before each printing.
  int m_nGrossItem = -1, m_nTareItem = -1;
  std::uint8_t m_byAcctUnit = 0, m_byOrdUnit = 0, m_byGrossMode = 0, m_byTareMode = 0;
};

// One line of text with escape codes: runs of the same style, each style
// change switched by its escape code, every style still on switched off at
// the end. False when a write failed.
bool WriteStyledLine(platform::print::RawJob& job, std::string_view text, const std::uint8_t* styles, int length);
// The same bytes, for a caller that writes them itself.
std::string StyledLineBytes(std::string_view text, const std::uint8_t* styles, int length);

// Code 39: the nine element widths (bar, space, ..., bar; true wide) of a
// character, or null when the character has no symbol.
const bool* Code39Pattern(char c);
