#pragma once
#include <compare>
#include <ctime>
#include <string>
#include <string_view>

// A length of time in days (the fraction is the part of a day), with a status
// like CDateTime's. Parts are taken from the span rounded to the second; a
// negative span has negative parts; a span that is not valid has parts 0.
class CDateTimeSpan {
 public:
  enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

  CDateTimeSpan() = default;
  CDateTimeSpan(double days) : m_span(days) {}  // a number of days
  CDateTimeSpan(long days, int hours, int minutes, int seconds) { SetDateTimeSpan(days, hours, minutes, seconds); }
  void SetDateTimeSpan(long days, int hours, int minutes, int seconds);

  DateTimeSpanStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeSpanStatus status) { m_status = status; }

  double GetTotalDays() const { return m_span; }
  double GetTotalHours() const { return m_span * 24.0; }
  double GetTotalMinutes() const { return m_span * 24.0 * 60.0; }
  double GetTotalSeconds() const { return m_span * 24.0 * 60.0 * 60.0; }

  long GetDays() const;
  int GetHours() const;
  int GetMinutes() const;
  int GetSeconds() const;

  CDateTimeSpan operator+(const CDateTimeSpan& other) const;
  CDateTimeSpan operator-(const CDateTimeSpan& other) const;
  CDateTimeSpan operator-() const;
  CDateTimeSpan& operator+=(const CDateTimeSpan& other) { return *this = *this + other; }
  CDateTimeSpan& operator-=(const CDateTimeSpan& other) { return *this = *this - other; }

  bool operator==(const CDateTimeSpan& other) const { return m_status == other.m_status && m_span == other.m_span; }
  std::partial_ordering operator<=>(const CDateTimeSpan& other) const { return m_span <=> other.m_span; }

 private:
  long long roundedSeconds() const;

  double m_span = 0.0;
  DateTimeSpanStatus m_status = valid;
};

// A date and time of day as a day count: 0.0 is 30 December 1899 00:00:00,
// the fraction is the time of day. Days before 30 December 1899 are negative,
// and their fraction still counts forward from midnight (-1.25 is
// 29 December 1899 06:00). Years 100 to 9999 of the Gregorian calendar.
// Parts and texts are taken from the value rounded to the nearest second.
// No part of it depends on the process locale.
class CDateTime {
 public:
  enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

  // 30 December 1899 00:00:00, valid.
  CDateTime() = default;
  // A value outside years 100-9999 (or not a number) is invalid.
  CDateTime(double value);  // a stored day count
  // An impossible date or time (31 April, 29 February 2100, hour 24) is
  // invalid with value 0.
  CDateTime(int year, int month, int day, int hour, int minute, int second);
  // The local time of a time_t.
  explicit CDateTime(std::time_t time);

  // The current local time, to the second.
  static CDateTime GetCurrentTime();

  // Each sets the value and the status; false (and status invalid, value 0)
  // when the date or time is impossible. SetDate sets midnight; SetTime sets a
  // time on 30 December 1899.
  bool SetDateTime(int year, int month, int day, int hour, int minute, int second);
  bool SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
  bool SetTime(int hour, int minute, int second) { return SetDateTime(1899, 12, 30, hour, minute, second); }

  DateTimeStatus GetStatus() const { return m_status; }
  // Changes only the status; a null date keeps its value.
  void SetStatus(DateTimeStatus status) { m_status = status; }
  bool IsValid() const { return m_status == valid; }

  // The day count as stored.
  double GetValue() const { return m_dt; }

  // Parts, or -1 when the status is not valid. Day of week: 1 Sunday to
  // 7 Saturday; day of year: 1 to 366.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;
  int GetDayOfYear() const;

  // A null operand gives a null result, else an invalid one gives an invalid
  // result; a sum outside years 100-9999 is invalid.
  CDateTime operator+(const CDateTimeSpan& span) const;
  CDateTime operator-(const CDateTimeSpan& span) const;
  CDateTimeSpan operator-(const CDateTime& other) const;
  CDateTime& operator+=(const CDateTimeSpan& span) { return *this = *this + span; }
  CDateTime& operator-=(const CDateTimeSpan& span) { return *this = *this - span; }

  // Equal: same status and same value. Order: calendar order of the values.
  bool operator==(const CDateTime& other) const { return m_status == other.m_status && m_dt == other.m_dt; }
  std::partial_ordering operator<=>(const CDateTime& other) const;

  // Format codes: %a %A %b %B (English names), %d %m %y %Y, %H %I %M %S %p
  // (AM/PM), %j (day of year), %U and %W (week of year, weeks from Sunday or
  // Monday), %w (0 Sunday to 6 Saturday), %% a percent sign; anything else is
  // copied as it stands. A date that is not valid gives an empty text.
  std::string Format(std::string_view format) const;
  // The system's text form of a date and time: "%m/%d/%Y %H:%M:%S".
  std::string Format() const;
  // The same text appended to `out` (nothing for a date that is not valid).
  void AppendFormat(std::string& out) const;

  // Reads a date, a date and a time, or a time alone, language-neutral:
  //   date: month/day/year, or year/month/day when the first number has three
  //         or four digits; '/', '-' or '.' between the numbers; a year of one
  //         or two digits is 2000-2029 for 0-29 and 1930-1999 for 30-99;
  //   time: hours:minutes[:seconds], optionally followed by AM or PM;
  // blanks around and between them. A time alone lies on 30 December 1899.
  // Text it cannot read sets status invalid with value 0 and returns false.
  bool ParseDateTime(std::string_view text);

 private:
  struct Parts {
    int year, month, day, hour, minute, second, dayOfWeek, dayOfYear;
  };
  bool split(Parts& parts) const;
  int part(int Parts::*field) const;
  void setFromLinear(double linear);

  double m_dt = 0.0;
  DateTimeStatus m_status = valid;
};
