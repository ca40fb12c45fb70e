/*
 * Checks formatText, a printf-like formatter that takes typed arguments, by comparing its output
 * with tables of expected text. The tests go from ordinary conversions to character widths,
 * missing arguments, arguments of another type and malformed placeholders. Because the arguments
 * carry their types, a mismatch has a defined result here, unlike in printf.
 */
#include "platform/sys/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using platform::sys::FormatArg;
using platform::sys::formatText;

namespace {

struct Case {
  const char* text;
  std::vector<FormatArg> args;
  std::string expected;
};

void check(const std::vector<Case>& cases) {
  // The format text is printed on failure, since the line number alone would not tell which row
  // failed.
  for (const auto& c : cases) EXPECT_EQ(formatText(c.text, c.args), c.expected) << c.text;
}

// A '*' takes its number from the arguments before the value: "%-*.*s" with 6, 6 and "DAO360.DLL"
// cuts the text to "DAO360". A negative width aligns left, so -4 and 7 give "7   ".
TEST(FormatTest, FillsPlaceholdersAsPrintfDoes) {
  check({
      {"plain text", {}, "plain text"},
      {"100%% sure %d%%", {5}, "100% sure 5%"},
      {"%d|%i|%ld|%I64d|%lld", {-42, 7, 123456789L, INT64_MIN, 0}, "-42|7|123456789|-9223372036854775808|0"},
      {"[%5d][%-5d][%05d][%+d][% d]", {42, 42, -42, 42, 42}, "[   42][42   ][-0042][+42][ 42]"},
      {"%u %x %X %#x %o %08X", {3000000000u, 255, 255, 255, 8, 0xBEEFu}, "3000000000 ff FF 0xff 10 0000BEEF"},
      {"%.3d|%6.2f|%-8.3e|%g|%lg|%G", {7, 3.14159, 1234.0, 0.0001, 1e20, 1e-10},
       "007|  3.14|1.234e+03|0.0001|1e+20|1E-10"},
      {"%f %.0f %#.0f %+.1f", {-1.5, 2.5, 3.0, 0.04}, "-1.500000 2 3. +0.0"},
      {"%s|%10s|%-6s|%.3s|%6.2s", {"abc", "right", "left", "truncate", "xyz"}, "abc|     right|left  |tru|    xy"},
      {"%c%c%c|%3c|%-3c|", {'A', 'b', '!', 'x', 'y'}, "Ab!|  x|y  |"},
      {"%-*.*sOLD%d.DLL", {6, 6, "DAO360.DLL", 417}, "DAO360OLD417.DLL"},
      {"[%*d][%*d][%.*f]", {4, 7, -4, 7, 2, 2.0 / 3}, "[   7][7   ][0.67]"},
      {"%.*s|", {-1, "all"}, "all|"},  // a negative precision counts as none
      {"_T%02d%s%06g.ASC", {3, "20240131120000", 17.0}, "_T0320240131120000000017.ASC"},
  });
}

// "café" is four characters in five UTF-8 bytes, so a width of 6 adds two spaces; counting bytes
// would add one.
TEST(FormatTest, WidthsOfTextCountCharacters) {
  check({
      {"[%6s]", {"caf\u00E9"}, "[  caf\u00E9]"},
      {"[%-4s]", {"\u20AC"}, "[\u20AC   ]"},
      {"[%.2s]", {"\u00E9\u00E8\u00EA"}, "[\u00E9\u00E8]"},
      // A char and a number below 256 are Windows-1252; a char32_t is a code point.
      {"%c|%c|%c|%c|%s", {'\xE9', 0x80, U'\u0100', U'\u0080', '\x80'}, "\u00E9|\u20AC|\u0100|\u0080|\u20AC"},
  });
}

// A placeholder short of any argument it needs is copied unchanged, while "%%" still becomes "%".
TEST(FormatTest, MissingArgumentsLeaveThePlaceholder) {
  check({
      {"%d and %s", {}, "%d and %s"},
      {"%s=%05.1f%%", {"x"}, "x=%05.1f%"},
      {"[%*d]", {5}, "[%*d]"},  // the width was there, the value is not
      {"[%-*.*s]", {}, "[%-*.*s]"},
  });
}

// Text is not parsed as a number, so "12" under %d gives 0. Negative numbers under %x keep their
// argument's size: -1 as an int gives eight digits. NaN and doubles out of range give 0.
TEST(FormatTest, WrongTypedArgumentsAreConverted) {
  check({
      {"%s|%s|%s|%s", {42, 3000000000u, 2.5, 'z'}, "42|3000000000|2.5|z"},
      {"%5s|%.1s", {-7, 123}, "   -7|1"},
      {"%d|%x|%f|%c", {"12", "ff", "1.5", "hello"}, "0|0|0.000000|h"},
      {"%d|%d|%d|%d", {2.9, -2.9, NAN, 1e300}, "2|-2|0|0"},
      {"%d|%i", {UINT64_MAX, 'A'}, "18446744073709551615|65"},
      {"%x|%u|%X", {-1, -2, INT64_MIN}, "ffffffff|4294967294|8000000000000000"},
      {"%f|%g|%.1e", {3, 'A', 100u}, "3.000000|65|1.0e+02"},
      {"[%c][%c][%c][%c]", {0, -5, 0x110000, ""}, "[][?][?][]"},
      {"%s", {static_cast<const char*>(nullptr)}, "(null)"},
  });
}

// Width and precision are capped at 4096, hence 4095 spaces before the "1". After a broken
// placeholder, reading resumes at the next '%', so "%-%d" gives "%-5".
TEST(FormatTest, UnknownConversionsAndHostileTextAreHarmless) {
  check({
      {"%n%p%y%", {1}, "%n%p%y%"},
      {"%s%s%s%s%s%s%s%s", {"a"}, "a%s%s%s%s%s%s%s"},
      {"%999999999999d", {1}, std::string(4095, ' ') + "1"},
      {"%.999999999999f", {1.0}, "1." + std::string(4096, '0')},
      {"%-%d", {5}, "%-5"},
      {"%l", {5}, "%l"},
  });

  // The variadic form is the same as the list.
  EXPECT_EQ(formatText("%s:%d:%c:%.1f", std::string("a"), 2, 'c', 0.25f), "a:2:c:0.2");
}

}  // namespace
