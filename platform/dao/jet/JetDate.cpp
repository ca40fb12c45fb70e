// Jet date literals and OLE dates.
#include "platform/dao/jet/JetSql.h"

#include <cctype>
#include <vector>

namespace platform::dao::jet {
namespace {

// Days from 1 Jan 1970 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the previous year, so a leap day falls at
  // the year's end.
  y -= m <= 2;
  // Subtracting 399 first makes the division round down for negative years, which keeps yoe within
  // 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, since it indexes the table; validDate tests the month before calling.
int daysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

// The text split into numbers and the separators between them.
struct Scan {
  std::string_view s;
  // The read position; take and takeWord leave it unmoved when they don't match.
  std::size_t i = 0;

  void skipSpaces() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  bool atEnd() {
    skipSpaces();
    return i >= s.size();
  }
  // A run of 1-4 digits; -1 when there is none or it is longer.
  int number(int* digits = nullptr) {
    std::size_t start = i;
    int value = 0;
    // Reading stops after a fifth digit, enough to tell that the run is too long while value stays
    // small.
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && i - start < 5) {
      value = value * 10 + (s[i] - '0');
      ++i;
    }
    const auto n = static_cast<int>(i - start);
    if (digits) *digits = n;
    return n == 0 || n > 4 ? -1 : value;
  }
  bool take(char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  // w must be in upper case, as only the scanned text is folded.
  bool takeWord(std::string_view w) {
    if (s.size() - i < w.size()) return false;
    for (std::size_t k = 0; k < w.size(); ++k)
      if (std::toupper(static_cast<unsigned char>(s[i + k])) != w[k]) return false;
    i += w.size();
    return true;
  }
};

// h:mm[:ss] [AM|PM]; false when malformed.
bool parseTime(Scan& sc, int& h, int& mi, int& se) {
  h = sc.number();
  if (h < 0 || !sc.take(':')) return false;
  int digits = 0;
  mi = sc.number(&digits);
  if (mi < 0 || digits != 2) return false;
  se = 0;
  if (sc.take(':')) {
    se = sc.number(&digits);
    if (se < 0 || digits != 2) return false;
  }
  sc.skipSpaces();
  // The longer word is tried first; matching "A" in "AM" would leave the M behind and fail the
  // caller's end test. 12 AM becomes hour 0, 12 PM stays 12 and 1 PM becomes 13. Without a suffix
  // the hour is read on the 24-hour clock.
  if (sc.takeWord("AM") || sc.takeWord("A")) {
    if (h < 1 || h > 12) return false;
    if (h == 12) h = 0;
  } else if (sc.takeWord("PM") || sc.takeWord("P")) {
    if (h < 1 || h > 12) return false;
    if (h != 12) h += 12;
  }
  return h <= 23 && mi <= 59 && se <= 59;
}

bool validDate(int y, int m, int d) {
  return y >= 100 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m);
}

}  // namespace

// Day 0 is 30 December 1899, so noon on the 31st gives 1.5 and 06:00 on the 29th gives -1.25.
double oleDate(int year, int month, int day, int hour, int minute, int second) {
  const auto days = static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month),
                                                      static_cast<unsigned>(day)) -
                                        daysFromCivil(1899, 12, 30));
  const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  // Before day 0 the fraction still counts forward from midnight.
  return days >= 0 ? days + time : days - time;
}

std::optional<double> parseJetDate(std::string_view text) {
  Scan sc{text};
  sc.skipSpaces();
  // The defaults are day 0, so a time alone yields a pure fraction: "6:00" gives 0.25.
  int y = 1899, m = 12, d = 30, h = 0, mi = 0, se = 0;
  const std::size_t start = sc.i;
  int d1 = 0;
  const int first = sc.number(&d1);
  if (first < 0) return std::nullopt;
  if (sc.i < text.size() && text[sc.i] == ':') {
    // The hour was already consumed as the first number, so parseTime needs the position set back.
    sc.i = start;
    if (!parseTime(sc, h, mi, se) || !sc.atEnd()) return std::nullopt;
    return oleDate(y, m, d, h, mi, se);
  }
  const char sep = sc.i < text.size() ? text[sc.i] : '\0';
  if (sep != '/' && sep != '-') return std::nullopt;
  ++sc.i;
  int d2 = 0, d3 = 0;
  const int second = sc.number(&d2);
  // Both separators must be the same; "1/2-2003" is refused.
  if (second < 0 || !sc.take(sep)) return std::nullopt;
  const int third = sc.number(&d3);
  if (third < 0) return std::nullopt;
  if (d1 == 4) {  // yyyy-mm-dd
    y = first, m = second, d = third;
  } else {
    if (d3 != 2 && d3 != 4) return std::nullopt;
    // Two-digit years below 30 fall in the 2000s: 29 gives 2029, 30 gives 1930.
    y = d3 == 2 ? (third < 30 ? 2000 + third : 1900 + third) : third;
    m = first, d = second;
    // Month comes first unless that is impossible: "25/12/2003" is read as 25 December, but
    // "3/4/2003" stays 4 March.
    if (m > 12 && d <= 12) std::swap(m, d);
  }
  // Checked after the swap and before oleDate, which does no range checks itself.
  if (!validDate(y, m, d)) return std::nullopt;
  // atEnd also skips the blanks, leaving the position on the hour for parseTime.
  if (!sc.atEnd()) {
    if (!parseTime(sc, h, mi, se) || !sc.atEnd()) return std::nullopt;
  }
  return oleDate(y, m, d, h, mi, se);
}

}  // namespace platform::dao::jet
