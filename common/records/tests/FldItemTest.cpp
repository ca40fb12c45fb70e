/*
 * Tests the field classes for text, numbers, flags and times on their own, without a database. A
 * field holds a stored value, a new value and a change mark; the tests set these directly, then
 * check the ASCII form, the formatted text, the change entries and the current value that result.
 * The last test repeats the number texts under a locale with a decimal comma, which a helper class
 * builds and removes again.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/records/FldNumbers.h"
#include "common/records/FldString.h"
#include "common/records/FldTime.h"
#include "common/records/tests/TblFixture.h"

namespace {

// A locale whose decimal point is a comma, made by the test itself with the
// system's locale compiler from a source and a character map of its own (no
// installed locale is needed), under a temporary folder that LOCPATH names
// while the object lives.
class DecimalCommaLocale {
 public:
  DecimalCommaLocale() {
    // mkdtemp writes the final name over the X's, so the template must be a writable array.
    char tmpl[] = "/tmp/commalocale-XXXXXX";
    m_dir = mkdtemp(tmpl);
    std::ofstream(m_dir + "/comma.src") << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                           "grouping 3;3\nEND LC_NUMERIC\n";
    std::ofstream map(m_dir + "/ascii.map");
    map << "<code_set_name> ASCII\n<mb_cur_min> 1\n<mb_cur_max> 1\nCHARMAP\n";
    // One line for each ASCII code, such as "<U0041> /x41" for 65.
    for (int c = 0; c < 128; ++c) {
      char line[32];
      std::snprintf(line, sizeof line, "<U%04X> /x%02x\n", c, c);
      map << line;
    }
    map << "END CHARMAP\n";
    // Closing flushes the map to disk before localedef reads it; the source file was closed
    // already, when its temporary stream ended.
    map.close();
    // -c: the categories the source leaves out are written empty.
    const std::string command = "localedef -c -i '" + m_dir + "/comma.src' -f '" + m_dir + "/ascii.map' '" + m_dir +
                                "/comma' >/dev/null 2>&1";
    (void)std::system(command.c_str());
    const char* before = getenv("LOCPATH");
    if (before) m_before = before;
    // Kept apart from the text so that the destructor can tell a LOCPATH that was unset from one
    // that was empty.
    m_hadBefore = before != nullptr;
    setenv("LOCPATH", m_dir.c_str(), 1);
  }
  ~DecimalCommaLocale() {
    if (m_hadBefore)
      setenv("LOCPATH", m_before.c_str(), 1);
    else
      unsetenv("LOCPATH");
    std::filesystem::remove_all(m_dir);
  }
  const char* Name() const { return "comma"; }

 private:
  std::string m_dir, m_before;
  bool m_hadBefore = false;
};

}  // namespace

TEST(FldItems, AsciiValuesRoundTrip) {
  // A carriage return is written as a backquote and four hex digits, so `000DB is the code 000D
  // followed by the letter B; a backquote itself is doubled. The length limits reading, not
  // writing: with length 3, ABCDE is written whole and read back as ABC.
  struct Case {
    std::string value;
    int ln;
    std::string ascii;
    std::string readBack;
  } cases[] = {
      {"A\rB`C", 0, "\"A`000DB``C\"", "A\rB`C"},
      {"caf\xC3\xA9", 0, "\"caf\xC3\xA9\"", "caf\xC3\xA9"},  // 233 is not escaped
      {"say \"hi\"", 0, "\"say \"\"hi\"\"\"", "say \"\"hi\"\""},  // doubled quotes are the reader's to undo
      {"ABCDE", 3, "\"ABCDE\"", "ABC"},
      {"", 0, "", ""},
  };
  for (const Case& c : cases) {
    CFldString f("S");
    f.SetLength(static_cast<std::uint8_t>(c.ln));
    f.SetStored(c.value);
    std::string ascii;
    f.AsciiValue(ascii);
    EXPECT_EQ(ascii, c.ascii) << c.value;
    // The reader hands over the value without its enclosing quotes.
    f.ParseStored(ascii.size() >= 2 ? std::string_view(ascii).substr(1, ascii.size() - 2) : std::string_view());
    EXPECT_EQ(f.GetStored(), c.readBack) << c.value;
  }

  // 255 is the byte field's empty value: it is written as no text, and an empty text is read as
  // 255.
  CFldByte b("B");
  b.SetStored(255);
  std::string ascii;
  b.AsciiValue(ascii);
  EXPECT_EQ(ascii, "");
  b.SetStored(7);
  b.ParseStored("");
  EXPECT_EQ(b.GetStored(), 255);

  // A whole number gets two decimals in the ASCII form, so 12 becomes 12.00.
  CFldDouble d("D");
  d.SetStored(12);
  ascii.clear();
  d.AsciiValue(ascii);
  EXPECT_EQ(ascii, "12.00");

  CFldTime t("T");
  ascii.clear();
  t.SetStored(EmptyDateTime());
  t.AsciiValue(ascii);
  EXPECT_EQ(ascii, "");
  t.ParseStored("12/20/2026 13:05:09");
  t.AsciiValue(ascii);
  EXPECT_EQ(ascii, "12/20/2026 13:05:09");
  t.ParseStored("");
  EXPECT_EQ(t.GetStored(), EmptyDateTime());
}

TEST(FldItems, Formats) {
  CFldDouble d("AMT");
  d.SetStored(12.5);
  std::string out;
  // 12.50 leaves three of eight places free; check protection uses one for the dollar sign and two
  // for stars. Widths 0 and 30 both give the plain text, without padding or fixed decimals.
  struct Case {
    int width, decimals;
    unsigned flags;
    const char* text;
  } cases[] = {{8, 2, fmtflag::CheckProt, "**$12.50"}, {8, 2, 0, "   12.50"}, {8, 2, fmtflag::ZeroFill, "00012.50"},
               {0, 9, 0, "12.5"},                       {30, 2, 0, "12.5"}};
  for (const Case& c : cases) {
    d.Format(out, c.width, c.decimals, c.flags);
    EXPECT_EQ(out, c.text) << c.width << " " << c.flags;
  }

  CFldString s("S");
  s.SetStored("a,b");
  // The padding to five places goes inside the quotes, which come on top of the width.
  s.Format(out, 5, 0, fmtflag::QuoteComma);
  EXPECT_EQ(out, "\"a,b  \"");
  s.Format(out, 2, 0, 0);
  EXPECT_EQ(out, "a,");

  CFldTime t("T");
  t.SetStored(CDateTime(2026, 11, 9, 14, 30, 0));
  // The flags mean something else for a time than for a number: ZeroFill gives the date with a
  // four-digit year, QuoteComma the date as six digits. DateCode gives the year's last digit, a
  // month letter (L for November) and the day. A width of 12 pads the ten-character date with two
  // blanks on the right.
  struct TimeCase {
    unsigned flags;
    int width;
    const char* text;
  } times[] = {{fmtflag::DateCode, 0, "6L09"},        {fmtflag::QuoteComma, 0, "110926"},
               {fmtflag::TimeFmt, 0, "02:30 PM"},     {fmtflag::ZeroFill, 0, "11/09/2026"},
               {fmtflag::ShortDate, 0, "11/09/26"},   {0, 0, "11/09/2026 02:30 PM"},
               {fmtflag::ZeroFill, 12, "11/09/2026  "}};
  for (const TimeCase& c : times) {
    t.Format(out, c.width, 0, c.flags);
    EXPECT_EQ(out, c.text) << c.flags;
  }
  // An empty time gives an empty text even with a width, not ten blanks.
  t.SetStored(EmptyDateTime());
  t.Format(out, 10, 0, 0);
  EXPECT_EQ(out, "");
}

TEST(FldItems, CommitChangeEntriesAndSecrets) {
  CFldString s("NAME");
  CFldDouble d("PRICE");
  CFldTime t("SEEN");
  s.SetStored("old");
  s.SetNew("ne\"w");
  d.SetNew(2.5);
  t.SetNew(CDateTime(2026, 12, 20, 8, 0, 0));
  // Entries are appended only to a text that isn't empty, hence the starting X. The second
  // argument true leaves out the old value, as for PRICE; SEEN had no old time, so nothing stands
  // before its equals sign.
  std::string change = "X";
  EXPECT_TRUE(s.CommitChange(change, false));
  EXPECT_TRUE(d.CommitChange(change, true));
  EXPECT_TRUE(t.CommitChange(change, false));
  EXPECT_EQ(change, "X {NAME:\"old\"=\"ne\"\"w\"} {PRICE:2.5} {SEEN:=12/20/2026 08:00:00}");
  EXPECT_EQ(s.GetStored(), "ne\"w");
  EXPECT_EQ(s.GetChanged(), 0);

  // Unchanged values and unmarked fields add nothing; an empty text stays empty.
  d.SetNew(2.5);
  EXPECT_FALSE(d.CommitChange(change, false));
  EXPECT_FALSE(s.CommitChange(change, false));
  std::string empty;
  // The commit still takes place and returns true; just the entry is left out.
  d.SetNew(3.0);
  EXPECT_TRUE(d.CommitChange(empty, false));
  EXPECT_EQ(empty, "");

  CFldString pw("PASSW");
  pw.SetSecret(true);
  pw.SetStored("hunter2");
  // The new value has nine letters but seven stars are written, so the text doesn't give away its
  // length.
  pw.SetNew("swordfish");
  std::string text = "E";
  pw.CommitChange(text, false);
  pw.Dump(text);
  EXPECT_EQ(text, "E {PASSW:*******} {PASSW:*******}");

  tbltest::RecordingHost host;
  StationGlobals().pMsgHost = &host;
  pw.ShowValue();
  // The globals point at a local host, so they are cleared before the ASSERT below, which can
  // leave the test early.
  StationGlobals() = {};
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].text, "PASSW: *******");
}

TEST(FldItems, CurrentValuesEmptyValuesAndAssignment) {
  CFldTime t("T");
  EXPECT_EQ(t.GetStored().GetStatus(), CDateTime::null);
  EXPECT_EQ(t.GetStored().GetValue(), EmptyDateTime().GetValue());
  EXPECT_TRUE(t.IsNonZero());  // a null value counts as set
  // Mode 1 replaces the null status with the empty time, which no longer counts as set.
  t.Reset(1);
  EXPECT_EQ(t.GetStored(), EmptyDateTime());
  EXPECT_FALSE(t.IsNonZero());

  CFldBool b("B");
  b.SetNew(true);
  b.SetChanged(2);
  EXPECT_TRUE(b.GetCurrent());  // any mark
  CFldLongInt l("L");
  l.SetNew(5);
  l.SetChanged(2);
  EXPECT_EQ(l.GetCurrent(), 0);  // only mark 1

  CFldDouble money("M");
  money.SetFlags(fldflag::Money);
  CFldDouble src("S");
  src.SetStored(1234.567);
  // The Money flag rounds the assigned value to cents.
  money.AssignNewFrom(src);
  EXPECT_DOUBLE_EQ(money.GetNew(), 1234.57);
  EXPECT_EQ(money.GetChanged(), 1);
  CFldString str("X");
  str.AssignNewFrom(src);  // only from text
  EXPECT_EQ(str.GetChanged(), 0);
  // Clears mark 2 and the new value first, so the true below can only come from the non-zero
  // source.
  b.Reset(1);
  b.AssignNewFrom(src);
  EXPECT_TRUE(b.GetNew());
  l.AssignNewFrom(src);  // another type gives 0, marked
  EXPECT_EQ(l.GetNew(), 0);
  EXPECT_EQ(l.GetChanged(), 1);

  l.Reset(0);
  EXPECT_EQ(l.GetChanged(), 1);
  // The field is still marked, so the stored 9 is not its current value; that is 0, for which Dump
  // writes nothing.
  l.SetStored(9);
  std::string dump;
  l.Dump(dump);  // current value is the cleared new one
  EXPECT_EQ(dump, "");
}

TEST(FldItems, NumberTextsOutOfRangeAndUnderAnyLocale) {
  // Integer texts beyond 32 bits give the nearest limit, never a wrapped value.
  struct Case {
    const char* text;
    std::int32_t asLong;
    bool asBool;
  } cases[] = {{"3000000000", 2147483647, true},
               {"-3000000000", -2147483647 - 1, true},
               {"4294967296", 2147483647, true},
               {" 42", 42, true},
               {"0", 0, false}};
  // 4294967296 is 2 to the 32nd: cut to 32 bits it would be 0, and the flag would wrongly read
  // false.
  for (const Case& c : cases) {
    CFldLongInt l("L");
    CFldBool b("B");
    l.ParseStored(c.text);
    b.ParseStored(c.text);
    EXPECT_EQ(l.GetStored(), c.asLong) << c.text;
    EXPECT_EQ(b.GetStored(), c.asBool) << c.text;
    l.ParseNew(c.text);
    b.ParseNew(c.text);
    EXPECT_EQ(l.GetNew(), c.asLong) << c.text;
    EXPECT_EQ(b.GetNew(), c.asBool) << c.text;
  }

  // Check protection fills the blanks and keeps a minus sign.
  CFldDouble d("AMT");
  d.SetStored(-12.5);
  std::string out;
  // The dollar sign goes before the minus, and one place is left for a star. At width 6 the number
  // fills all places, so neither is added.
  d.Format(out, 8, 2, fmtflag::CheckProt);
  EXPECT_EQ(out, "*$-12.50");
  d.Format(out, 6, 2, fmtflag::CheckProt);
  EXPECT_EQ(out, "-12.50");

  // A display library may set the process locale from the environment: the
  // texts of files, change texts and rounding keep the decimal point.
  DecimalCommaLocale comma;
  // Copied into a string because a later setlocale call may overwrite the returned text.
  std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // Also catches a failed localedef run, whose result the constructor ignores.
  ASSERT_NE(std::setlocale(LC_NUMERIC, comma.Name()), nullptr) << "localedef made no locale";
  char probe[16];
  // Proves that printf really uses the comma here; otherwise the checks below would pass without
  // testing anything.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5") << "the locale's decimal point is not a comma";
  d.SetStored(1234.5);
  std::string ascii;
  d.AsciiValue(ascii);
  d.ParseNew("12.75");
  std::string change = "X";
  d.CommitChange(change, false);
  CFldDouble money("M");
  money.SetFlags(fldflag::Money);
  money.AssignNewFrom(d);
  d.Format(out, 8, 2, 0);
  std::string text = d.GetText();
  // The texts are all made by now, and the old locale is restored before they are compared.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(ascii, "1234.5");
  EXPECT_EQ(change, "X {AMT:1234.5=12.75}");
  EXPECT_EQ(money.GetNew(), 12.75);
  EXPECT_EQ(out, "   12.75");
  EXPECT_EQ(text, "12.75");
}
