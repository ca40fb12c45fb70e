/*
 * Keeps a moment as a double counting days from 30 December 1899 and converts it to and from
 * calendar parts, text and spans. SetDateTime builds the value from parts; split takes it apart
 * again, rounded to the second, for the getters and both formats. Before day 0 the stored fraction
 * points away from zero, so sums, differences and comparisons first go through toLinear, and a sum
 * returns through fromLinear. A status travels beside the value, and a result combines the
 * statuses of its operands.
 */
#include "common/values/DateTime.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr long long kSecondsPerDay = 86400;
// Day numbers (0 = 30 December 1899) of 1 January 100 and 31 December 9999.
constexpr long long kFirstDay = -657434;
constexpr long long kLastDay = 2958465;
// Day number of 1 January 1970.
constexpr long long kUnixEpochDay = 25569;

constexpr const char* kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table, so the caller must have checked that it is 1-12.
int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Rounds down where plain division rounds towards zero: one second before day 0 gives day -1, not
// 0.
long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1 January 1970 of a Gregorian date (era arithmetic over 400-year
// cycles, counting years from March so that the leap day comes last).
long long daysFromCivil(long long y, int m, int d) {
  // January and February count as the last months of the year before.
  y -= m <= 2;
  const long long era = floorDiv(y, 400);
  const long long yoe = y - era * 400;
  // Five months from March on have 153 days, which the formula spreads as 31, 30, 31, 30, 31. 1
  // March gives 0 and 1 January 306.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 is what the sum gives for 1 January 1970, so that date
  // comes out as 0.
  return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, with the same cycles and the same year starting in March.
void civilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = floorDiv(z, 146097);
  const long long doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters on the final day of a
  // cycle: 146096 - 100 + 4 - 1 is 145999, which gives year 399; without it the result would be
  // 400.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the calendar year they belong to.
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// The stored value as a plain count of days, where a day's fraction always
// adds: -1.25 (29 Dec 1899 06:00) is -0.75.
double toLinear(double value) {
  if (value >= 0.0) return value;
  // Between -1 and 0 the whole part is 0, so -0.25 and 0.25 are the same moment, 06:00 on day 0.
  double day = std::ceil(value);
  return day + (day - value);
}

// The inverse of toLinear: -0.75 has the day -1 and the fraction 0.25, and is stored as -1.25.
double fromLinear(double linear) {
  double day = std::floor(linear);
  if (day >= 0.0) return linear;
  return day - (linear - day);
}

// The value rounded to the second, if it lies in years 100-9999.
bool roundedSeconds(double value, long long& seconds) {
  if (!std::isfinite(value)) return false;
  // Rounding can carry into the next day, so the range is checked on the rounded count, and still
  // as a double, before the cast. On failure the caller's seconds stay unset.
  double s = std::round(toLinear(value) * kSecondsPerDay);
  if (s < double(kFirstDay * kSecondsPerDay) || s > double(kLastDay * kSecondsPerDay + kSecondsPerDay - 1))
    return false;
  seconds = static_cast<long long>(s);
  return true;
}

void appendNumber(std::string& out, long long n, int width) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  // Negating as unsigned also works for the lowest long long, whose positive value does not fit
  // the signed type.
  unsigned long long u = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  // Runs at least once, so that 0 still gives a digit.
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (n < 0) out += '-';
  if (end - p < width) out.append(static_cast<std::size_t>(width - (end - p)), '0');
  out.append(p, end);
}

// Two digits of 0-99 at p.
char* put2(char* p, int n) {
  p[0] = static_cast<char>('0' + n / 10);
  p[1] = static_cast<char>('0' + n % 10);
  return p + 2;
}

// --- reading

struct Reader {
  // A view of the caller's text, which must outlive the reader. A read that fails may already have
  // moved pos, so whoever wants another try has to put it back.
  std::string_view text;
  std::size_t pos = 0;

  bool atEnd() const { return pos >= text.size(); }
  char peek() const { return atEnd() ? '\0' : text[pos]; }
  bool skipBlanks() {
    std::size_t start = pos;
    while (!atEnd() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    return pos > start;
  }
  // 1 to 4 digits; the number of digits read goes to `digits`.
  bool number(int& value, int& digits) {
    value = 0;
    digits = 0;
    while (!atEnd() && text[pos] >= '0' && text[pos] <= '9') {
      // A fifth digit fails the read, which keeps values at 9999 or less and the sum from
      // overflowing.
      if (++digits > 4) return false;
      value = value * 10 + (text[pos++] - '0');
    }
    return digits > 0;
  }
  bool number(int& value) {
    int digits;
    return number(value, digits);
  }
  bool accept(char c) {
    if (peek() != c) return false;
    ++pos;
    return true;
  }
  // "AM" or "PM" in either case: 0, 12, or -1 when neither is there.
  int meridiem() {
    if (text.size() - pos < 2) return -1;
    // Clearing this bit turns a small ASCII letter into its capital.
    char a = static_cast<char>(text[pos] & ~0x20), m = static_cast<char>(text[pos + 1] & ~0x20);
    if (m != 'M' || (a != 'A' && a != 'P')) return -1;
    pos += 2;
    return a == 'A' ? 0 : 12;
  }
};

bool readDate(Reader& r, int& year, int& month, int& day) {
  int a, b, c, digitsA, digitsC;
  if (!r.number(a, digitsA)) return false;
  char sep = r.peek();
  if (sep != '/' && sep != '-' && sep != '.') return false;
  // The separator found first must also stand before the third number: 1/2-2020 is refused.
  r.accept(sep);
  if (!r.number(b) || !r.accept(sep) || !r.number(c, digitsC)) return false;
  // The length of the first number decides the order: 2024-05-06 starts with the year, 05/06/2024
  // with the month.
  if (digitsA >= 3) {
    year = a;
    month = b;
    day = c;
    return true;
  }
  month = a;
  day = b;
  year = c;
  // Goes by the digits written, not by the value: 29 becomes 2029 and 30 becomes 1930, but 0029
  // stays 29 and is refused later by SetDateTime.
  if (digitsC <= 2) year += year < 30 ? 2000 : 1900;
  return true;
}

bool readTime(Reader& r, int& hour, int& minute, int& second) {
  second = 0;
  if (!r.number(hour) || !r.accept(':') || !r.number(minute)) return false;
  // Seconds may be missing, but after a second colon they must be there.
  if (r.accept(':') && !r.number(second)) return false;
  std::size_t beforeBlanks = r.pos;
  r.skipBlanks();
  int offset = r.meridiem();
  if (offset < 0) {
    r.pos = beforeBlanks;
    return true;
  }
  if (hour < 1 || hour > 12) return false;
  // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13. Without AM or PM the hour is left to the
  // range check in SetDateTime.
  hour = hour % 12 + offset;
  return true;
}

std::mutex& localTimeMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// ---- CDateTimeSpan

void CDateTimeSpan::SetDateTimeSpan(long days, int hours, int minutes, int seconds) {
  // The parts are not limited to their usual ranges: 0 days and 36 hours make 1.5.
  m_span = days + (hours + (minutes + seconds / 60.0) / 60.0) / 24.0;
  m_status = valid;
}

long long CDateTimeSpan::roundedSeconds() const {
  // A span that is not valid, or longer than any two dates lie apart, has no parts.
  if (m_status != valid || !(std::fabs(m_span) <= double(kLastDay - kFirstDay + 1))) return 0;
  return std::llround(m_span * kSecondsPerDay);
}

// The four parts truncate towards zero and so share the span's sign: -1.25 days is -108000
// seconds, giving -1 day and -6 hours.
long CDateTimeSpan::GetDays() const { return static_cast<long>(roundedSeconds() / kSecondsPerDay); }
int CDateTimeSpan::GetHours() const { return static_cast<int>(roundedSeconds() % kSecondsPerDay / 3600); }
int CDateTimeSpan::GetMinutes() const { return static_cast<int>(roundedSeconds() % 3600 / 60); }
int CDateTimeSpan::GetSeconds() const { return static_cast<int>(roundedSeconds() % 60); }

namespace {
// The status of a result of two operands: null wins over invalid. Both status
// enumerations have the same values.
template <class A, class B>
A combined(A a, B b) {
  const int x = a, y = b;
  return static_cast<A>(x == 2 || y == 2 ? 2 : x != 0 || y != 0 ? 1 : 0);
}
}  // namespace

CDateTimeSpan CDateTimeSpan::operator+(const CDateTimeSpan& other) const {
  CDateTimeSpan result(m_span + other.m_span);
  // The constructor sets a status of its own, which is replaced here by that of the operands.
  result.m_status = combined(m_status, other.m_status);
  return result;
}

CDateTimeSpan CDateTimeSpan::operator-(const CDateTimeSpan& other) const { return *this + -other; }

CDateTimeSpan CDateTimeSpan::operator-() const {
  CDateTimeSpan result(-m_span);
  result.m_status = m_status;
  return result;
}

// ---- CDateTime

CDateTime::CDateTime(double value) : m_dt(value) {
  long long seconds;
  // A value out of range is kept as it is; the status alone marks it.
  m_status = roundedSeconds(value, seconds) ? valid : invalid;
}

CDateTime::CDateTime(int year, int month, int day, int hour, int minute, int second) {
  SetDateTime(year, month, day, hour, minute, second);
}

CDateTime::CDateTime(std::time_t time) {
  std::tm tm{};
  {
    // localtime may return a buffer shared between calls, so the result is copied before the lock
    // is released.
    std::lock_guard<std::mutex> lock(localTimeMutex());
    const std::tm* local = std::localtime(&time);
    if (local == nullptr) {
      m_status = invalid;
      return;
    }
    tm = *local;
  }
  // A leap second, 60, is cut to 59, since SetDateTime would refuse it.
  SetDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59));
}

CDateTime CDateTime::GetCurrentTime() { return CDateTime(std::time(nullptr)); }

bool CDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  // The month is tested before daysInMonth uses it as an index.
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    m_dt = 0.0;
    m_status = invalid;
    return false;
  }
  const long long dayNumber = daysFromCivil(year, month, day) + kUnixEpochDay;
  const double fraction = (hour * 3600 + minute * 60 + second) / double(kSecondsPerDay);
  // Before day 0 the fraction is subtracted: 29 December 1899 06:00 is day -1 and 0.25, stored as
  // -1.25.
  m_dt = dayNumber >= 0 ? dayNumber + fraction : dayNumber - fraction;
  m_status = valid;
  return true;
}

bool CDateTime::split(Parts& p) const {
  long long seconds;
  if (m_status != valid || !roundedSeconds(m_dt, seconds)) return false;
  // Rounding down keeps the seconds within the day at 0-86399 for dates before day 0 as well.
  const long long dayNumber = floorDiv(seconds, kSecondsPerDay);
  const long long inDay = seconds - dayNumber * kSecondsPerDay;
  civilFromDays(dayNumber - kUnixEpochDay, p.year, p.month, p.day);
  p.hour = static_cast<int>(inDay / 3600);
  p.minute = static_cast<int>(inDay % 3600 / 60);
  p.second = static_cast<int>(inDay % 60);
  // Day 0 was a Saturday.
  p.dayOfWeek = static_cast<int>((dayNumber % 7 + 7 + 6) % 7) + 1;
  p.dayOfYear = static_cast<int>(dayNumber - kUnixEpochDay - daysFromCivil(p.year, 1, 1)) + 1;
  return true;
}

int CDateTime::part(int Parts::*field) const {
  Parts p;
  // -1 stands for a date that is null, invalid or out of range.
  return split(p) ? p.*field : -1;
}

int CDateTime::GetYear() const { return part(&Parts::year); }
int CDateTime::GetMonth() const { return part(&Parts::month); }
int CDateTime::GetDay() const { return part(&Parts::day); }
int CDateTime::GetHour() const { return part(&Parts::hour); }
int CDateTime::GetMinute() const { return part(&Parts::minute); }
int CDateTime::GetSecond() const { return part(&Parts::second); }
int CDateTime::GetDayOfWeek() const { return part(&Parts::dayOfWeek); }
int CDateTime::GetDayOfYear() const { return part(&Parts::dayOfYear); }

void CDateTime::setFromLinear(double linear) {
  m_dt = fromLinear(linear);
  long long seconds;
  // Can lower the status but never raise it, so the caller sets valid beforehand.
  if (!roundedSeconds(m_dt, seconds)) m_status = invalid;
}

CDateTime CDateTime::operator+(const CDateTimeSpan& span) const {
  CDateTime result;
  result.m_status = combined(m_status, span.GetStatus());
  // With a null or invalid operand no sum is made, and the result keeps the value of a default
  // CDateTime.
  if (result.m_status == valid) result.setFromLinear(toLinear(m_dt) + span.GetTotalDays());
  return result;
}

CDateTime CDateTime::operator-(const CDateTimeSpan& span) const { return *this + -span; }

CDateTimeSpan CDateTime::operator-(const CDateTime& other) const {
  // 31 December 1899 is 1 and 29 December 06:00 is -1.25; on the linear scale they are 1 and
  // -0.75, which gives the true distance of 1.75 days.
  CDateTimeSpan result(toLinear(m_dt) - toLinear(other.m_dt));
  // The inner call merges the two dates; the outer one adds nothing but the change to the span's
  // enumeration.
  result.SetStatus(combined(CDateTimeSpan::valid, combined(m_status, other.m_status)));
  return result;
}

std::partial_ordering CDateTime::operator<=>(const CDateTime& other) const {
  // Stored values before day 0 do not sort by time: -1.75 is later than -1.25. The statuses play
  // no part, and NaN compares as unordered.
  return toLinear(m_dt) <=> toLinear(other.m_dt);
}

std::string CDateTime::Format(std::string_view format) const {
  Parts p;
  if (!split(p)) return std::string();
  std::string out;
  out.reserve(format.size() + 16);
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A percent sign at the very end has no code after it and is copied as it stands.
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    const char code = format[++i];
    const int weekday0 = p.dayOfWeek - 1;  // 0 Sunday
    switch (code) {
      case 'a': out.append(kDayNames[weekday0], 3); break;
      case 'A': out += kDayNames[weekday0]; break;
      case 'b': out.append(kMonthNames[p.month - 1], 3); break;
      case 'B': out += kMonthNames[p.month - 1]; break;
      case 'd': appendNumber(out, p.day, 2); break;
      case 'H': appendNumber(out, p.hour, 2); break;
      case 'I': appendNumber(out, p.hour % 12 == 0 ? 12 : p.hour % 12, 2); break;
      case 'j': appendNumber(out, p.dayOfYear, 3); break;
      case 'm': appendNumber(out, p.month, 2); break;
      case 'M': appendNumber(out, p.minute, 2); break;
      case 'p': out += p.hour < 12 ? "AM" : "PM"; break;
      case 'S': appendNumber(out, p.second, 2); break;
      // Days before the first Sunday are week 0. If 1 January is a Sunday, (0 + 7 - 0) / 7 is 1;
      // if it is a Monday, (0 + 7 - 1) / 7 is 0.
      case 'U': appendNumber(out, (p.dayOfYear - 1 + 7 - weekday0) / 7, 2); break;
      // The same count with Monday as day 0 of the week.
      case 'W': appendNumber(out, (p.dayOfYear - 1 + 7 - (weekday0 + 6) % 7) / 7, 2); break;
      case 'w': appendNumber(out, weekday0, 1); break;
      case 'y': appendNumber(out, p.year % 100, 2); break;
      case 'Y': appendNumber(out, p.year, 1); break;
      case '%': out += '%'; break;
      default:
        out += '%';
        out += code;
        break;
    }
  }
  return out;
}

// The default form, "%m/%d/%Y %H:%M:%S", written with fixed-width digits
// (the year, 100-9999, has 3 or 4).
std::string CDateTime::Format() const {
  std::string out;
  AppendFormat(out);
  return out;
}

void CDateTime::AppendFormat(std::string& out) const {
  Parts p;
  if (!split(p)) return;
  // The longest result has 19 characters.
  char buf[20];
  char* o = put2(buf, p.month);
  *o++ = '/';
  o = put2(o, p.day);
  *o++ = '/';
  if (p.year >= 1000) *o++ = static_cast<char>('0' + p.year / 1000);
  *o++ = static_cast<char>('0' + p.year / 100 % 10);
  o = put2(o, p.year % 100);
  *o++ = ' ';
  o = put2(o, p.hour);
  *o++ = ':';
  o = put2(o, p.minute);
  *o++ = ':';
  o = put2(o, p.second);
  out.append(buf, o);
}

namespace {
// "MM/DD/YYYY HH:MM:SS" exactly, as Format() writes it: its parts, read the
// way the general reader below would read them.
bool defaultFormParts(std::string_view t, int (&v)[6]) {
  static constexpr char kShape[] = "00/00/0000 00:00:00";
  if (t.size() != sizeof kShape - 1) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // A '0' in the shape stands for any digit; the other characters must match exactly.
    if (kShape[i] == '0' ? (t[i] < '0' || t[i] > '9') : t[i] != kShape[i]) return false;
  }
  auto two = [&](std::size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
  v[0] = two(6) * 100 + two(8);
  v[1] = two(0);
  v[2] = two(3);
  v[3] = two(11);
  v[4] = two(14);
  v[5] = two(17);
  return true;
}
}  // namespace

bool CDateTime::ParseDateTime(std::string_view text) {
  // Texts in the default form skip the general reader. A value out of range, such as month 13, is
  // final here, as SetDateTime has already set 0 and invalid.
  if (int v[6]; defaultFormParts(text, v)) return SetDateTime(v[0], v[1], v[2], v[3], v[4], v[5]);
  Reader r{text};
  r.skipBlanks();
  // The defaults are day 0, so a time alone keeps just its fraction: "06:00" gives 0.25.
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  bool ok = true;
  const std::size_t start = r.pos;
  if (readDate(r, year, month, day)) {
    // A time may follow after blanks.
    if (r.skipBlanks() && !r.atEnd()) ok = readTime(r, hour, minute, second);
  } else {
    // "12:30" fails as a date only after the 12 has been read, so the time starts over from the
    // beginning. The failed readDate has not touched the default date.
    r.pos = start;
    ok = readTime(r, hour, minute, second);
  }
  r.skipBlanks();
  // Anything left over makes the whole text invalid. SetDateTime runs last, so the reset below is
  // needed when the reading itself failed.
  if (!ok || !r.atEnd() || !SetDateTime(year, month, day, hour, minute, second)) {
    m_dt = 0.0;
    m_status = invalid;
    return false;
  }
  return true;
}
