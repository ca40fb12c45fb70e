/*
 * Checks CDateTime and CDateTimeSpan against tables of known dates, from construction and parts
 * through arithmetic and ordering to formatting and parsing. Many cases turn on the stored count
 * not being linear below day 0: the whole part picks the day and the fraction runs forward from
 * midnight, so adding or comparing the raw doubles would go wrong there. Many results are compared
 * as text, which is rounded to the second and so hides the binary error of day counts; comparisons
 * of doubles use a tolerance or demand the same value on purpose.
 */
#include "common/values/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace {

// One moment in both forms, parts and stored count, so that a row can be checked in either
// direction. Weekdays run from 1 for Sunday to 7 for Saturday.
struct DateCase {
  int year, month, day, hour, minute, second;
  double value;
  int dayOfWeek, dayOfYear;
};

// Rows sit where the calendar or the count changes its behaviour. For 1 March 1900 the count is 2
// for 1 January plus 31 and 28 days, which is 61. For -1.25 the day is -1 and the time is 0.25 of
// a day, 06:00. The last two rows are the first day and the last second of the accepted range.
const DateCase kDates[] = {
    {1899, 12, 30, 0, 0, 0, 0.0, 7, 364},
    {1899, 12, 31, 0, 0, 0, 1.0, 1, 365},
    {1900, 1, 1, 0, 0, 0, 2.0, 2, 1},
    {1900, 3, 1, 0, 0, 0, 61.0, 5, 60},  // 1900 has no 29 February
    {1899, 12, 30, 12, 0, 0, 0.5, 7, 364},
    {1899, 12, 29, 6, 0, 0, -1.25, 6, 363},  // before day 0 the fraction still counts from midnight
    {1899, 12, 29, 18, 0, 0, -1.75, 6, 363},
    {1899, 1, 1, 12, 0, 0, -363.5, 1, 1},
    {1800, 3, 1, 0, 0, 0, -36463.0, 7, 60},
    {1970, 1, 1, 0, 0, 0, 25569.0, 5, 1},
    {2000, 2, 29, 0, 0, 0, 36585.0, 3, 60},
    {2000, 2, 29, 23, 59, 59, 36585.0 + 86399.0 / 86400.0, 3, 60},
    {2024, 12, 31, 8, 30, 0, 45657.354166666664, 3, 366},
    {2100, 2, 28, 0, 0, 0, 73109.0, 1, 59},
    {2100, 3, 1, 0, 0, 0, 73110.0, 2, 60},  // 2100 is not a leap year
    {100, 1, 1, 0, 0, 0, -657434.0, 6, 1},
    {9999, 12, 31, 23, 59, 59, 2958465.0 + 86399.0 / 86400.0, 6, 365},
};

TEST(DateTime, DatesAndValuesMatchBothWays) {
  for (const DateCase& c : kDates) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute
                                    << ":" << c.second);
    CDateTime fromParts(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(fromParts.GetStatus(), CDateTime::valid);
    // 1e-9 of a day is under a tenth of a millisecond: room for the binary error of a fraction
    // such as 86399/86400, yet far too small to hide a wrong second.
    EXPECT_NEAR(fromParts.GetValue(), c.value, 1e-9);

    // Starts from the table's value, not from the one computed above, so that two errors that
    // cancel each other cannot pass.
    CDateTime fromValue(c.value);
    EXPECT_EQ(fromValue.GetStatus(), CDateTime::valid);
    EXPECT_EQ(fromValue.GetYear(), c.year);
    EXPECT_EQ(fromValue.GetMonth(), c.month);
    EXPECT_EQ(fromValue.GetDay(), c.day);
    EXPECT_EQ(fromValue.GetHour(), c.hour);
    EXPECT_EQ(fromValue.GetMinute(), c.minute);
    EXPECT_EQ(fromValue.GetSecond(), c.second);
    EXPECT_EQ(fromValue.GetDayOfWeek(), c.dayOfWeek);
    EXPECT_EQ(fromValue.GetDayOfYear(), c.dayOfYear);
  }
}

TEST(DateTime, PartsAreRoundedToTheNearestSecond) {
  const double second = 1.0 / 86400.0;
  CDateTime almost(36585.0 + 86399.6 * second);  // 29 Feb 2000 23:59:59.6
  // 86399.6 seconds round to 86400, a full day, so the carry must run through day and month: 29
  // February becomes 1 March.
  EXPECT_EQ(almost.Format(), "03/01/2000 00:00:00");
  CDateTime below(25569.0 + 10.4 * second);
  EXPECT_EQ(below.GetSecond(), 10);
  // A negative value with a fraction just short of a whole day.
  CDateTime neg(-1.0 - 86399.7 * second);  // 29 Dec 1899 23:59:59.7
  // The day is -1 and its time rounds up to 24:00:00, which is midnight of day 0. Rounding the raw
  // number away from zero would land on day -2 instead.
  EXPECT_EQ(neg.Format(), "12/30/1899 00:00:00");
  // -0.5 is the same moment as 0.5.
  EXPECT_EQ(CDateTime(-0.5).Format(), "12/30/1899 12:00:00");
}

TEST(DateTime, ImpossibleDatesAreInvalid) {
  // Each row breaks one rule: a day the month lacks, a month, hour, minute or second out of range,
  // or a year outside 100 to 9999.
  const int cases[][6] = {{2100, 2, 29, 0, 0, 0}, {1900, 2, 29, 0, 0, 0}, {2026, 4, 31, 0, 0, 0},
                          {2026, 13, 1, 0, 0, 0}, {2026, 0, 1, 0, 0, 0},  {2026, 1, 0, 0, 0, 0},
                          {2026, 1, 1, 24, 0, 0}, {2026, 1, 1, 0, 60, 0}, {2026, 1, 1, 0, 0, 60},
                          {99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0}, {2026, 1, 1, -1, 0, 0}};
  for (const auto& c : cases) {
    CDateTime dt(c[0], c[1], c[2], c[3], c[4], c[5]);
    EXPECT_EQ(dt.GetStatus(), CDateTime::invalid) << c[0] << "-" << c[1] << "-" << c[2] << " " << c[3];
    EXPECT_EQ(dt.GetValue(), 0.0);
  }
  EXPECT_TRUE(CDateTime(2024, 2, 29, 0, 0, 0).IsValid());
  // One day before 1 January 100; the next line is one day after 31 December 9999.
  EXPECT_EQ(CDateTime(-657435.0).GetStatus(), CDateTime::invalid);
  EXPECT_EQ(CDateTime(2958466.0).GetStatus(), CDateTime::invalid);
  EXPECT_EQ(CDateTime(std::nan("")).GetStatus(), CDateTime::invalid);

  // The same object is used for a failure and then a success, which shows that a refused date does
  // not leave it stuck as invalid.
  CDateTime dt(2026, 5, 1, 0, 0, 0);
  EXPECT_FALSE(dt.SetDate(2026, 2, 30));
  EXPECT_EQ(dt.GetStatus(), CDateTime::invalid);
  EXPECT_TRUE(dt.SetTime(14, 30, 0));
  // SetTime puts the time on day 0, so the count is the fraction alone and nothing of the earlier
  // date remains.
  EXPECT_DOUBLE_EQ(dt.GetValue(), 14.5 / 24.0);
}

TEST(DateTime, NullAndInvalidDatesHaveNoPartsAndNoText) {
  CDateTime empty(1970, 1, 1, 0, 0, 0);
  CDateTime null = empty;
  null.SetStatus(CDateTime::null);
  EXPECT_EQ(null.GetValue(), 25569.0);  // a null date keeps its value
  CDateTime invalid(2026, 2, 30, 0, 0, 0);
  // The null date still holds 25569.0 and the invalid one holds 0.0. Both values would split into
  // a real date, so it is the status that must stop parts and texts.
  for (const CDateTime& dt : {null, invalid}) {
    EXPECT_EQ(dt.GetYear(), -1);
    EXPECT_EQ(dt.GetDayOfWeek(), -1);
    EXPECT_EQ(dt.Format(), "");
    EXPECT_EQ(dt.Format("%Y"), "");
  }
  // Equality takes the status in: the empty date and the same value null differ.
  EXPECT_FALSE(empty == null);
  EXPECT_TRUE(null == null);
  EXPECT_TRUE(CDateTime(25569.0) == empty);

  // A null operand gives a null result, an invalid one an invalid result.
  EXPECT_EQ((null + CDateTimeSpan(1.0)).GetStatus(), CDateTime::null);
  EXPECT_EQ((invalid + CDateTimeSpan(1.0)).GetStatus(), CDateTime::invalid);
  // Null wins over invalid, here with the invalid operand on the left.
  EXPECT_EQ((invalid - null).GetStatus(), CDateTimeSpan::null);
  EXPECT_EQ((empty - invalid).GetStatus(), CDateTimeSpan::invalid);
  // The parts of a span that is not valid are 0, unlike those of a date, which are -1.
  EXPECT_EQ((CDateTime(std::nan("")) - empty).GetDays(), 0);
  CDateTimeSpan badSpan(1.0);
  badSpan.SetStatus(CDateTimeSpan::invalid);
  EXPECT_EQ((empty + badSpan).GetStatus(), CDateTime::invalid);
  // A sum beyond 31 December 9999 is invalid.
  EXPECT_EQ((CDateTime(9999, 12, 31, 0, 0, 0) + CDateTimeSpan(1.0)).GetStatus(), CDateTime::invalid);
}

TEST(DateTime, ArithmeticAcrossMonthAndYearEnds) {
  struct Case {
    CDateTime start;
    CDateTimeSpan span;
    const char* expected;
  };
  // Spans may have negative parts, and each row crosses a day, month or year end. The last three
  // cross midnight on or below day 0, where the stored count is not linear.
  const Case cases[] = {
      {CDateTime(2026, 12, 31, 23, 30, 0), CDateTimeSpan(0, 1, 0, 0), "01/01/2027 00:30:00"},
      {CDateTime(2027, 1, 1, 0, 30, 0), CDateTimeSpan(0, -1, 0, 0), "12/31/2026 23:30:00"},
      {CDateTime(2000, 2, 28, 12, 0, 0), CDateTimeSpan(1, 0, 0, 0), "02/29/2000 12:00:00"},
      {CDateTime(2100, 2, 28, 12, 0, 0), CDateTimeSpan(1, 0, 0, 0), "03/01/2100 12:00:00"},
      {CDateTime(2026, 1, 31, 0, 0, 0), CDateTimeSpan(30, 0, 0, 0), "03/02/2026 00:00:00"},
      {CDateTime(2026, 3, 1, 0, 0, 0), CDateTimeSpan(0, 0, 0, -1), "02/28/2026 23:59:59"},
      {CDateTime(2024, 12, 31, 0, 0, 0), CDateTimeSpan(366, 0, 0, 0), "01/01/2026 00:00:00"},
      // across day 0 into negative values and back
      {CDateTime(1899, 12, 30, 3, 0, 0), CDateTimeSpan(0, -9, 0, 0), "12/29/1899 18:00:00"},
      {CDateTime(1899, 12, 29, 18, 0, 0), CDateTimeSpan(0, 9, 0, 0), "12/30/1899 03:00:00"},
      {CDateTime(1899, 12, 28, 6, 0, 0), CDateTimeSpan(1, 12, 0, 0), "12/29/1899 18:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((c.start + c.span).Format(), c.expected) << c.start.Format();
    CDateTime moved = c.start;
    moved += c.span;
    EXPECT_EQ(moved.Format(), c.expected);
    // Going back must reach the start again, so addition and subtraction have to treat days below
    // 0 alike. Texts are compared because the fractions may pick up binary error on the way.
    moved -= c.span;
    EXPECT_EQ(moved.Format(), c.start.Format());
    EXPECT_EQ((moved + c.span - c.span).Format(), c.start.Format());
  }
  EXPECT_DOUBLE_EQ(CDateTime(1899, 12, 29, 18, 0, 0).GetValue(), -1.75);
  // 18:00 plus 18 hours is noon of the next day, 0.5. Adding to the raw count would give -1.75 +
  // 0.75 = -1.0, midnight of 29 December.
  EXPECT_DOUBLE_EQ((CDateTime(1899, 12, 29, 18, 0, 0) + CDateTimeSpan(0.75)).GetValue(), 0.5);
}

TEST(DateTime, DifferenceIsASpanWithParts) {
  // From 23:00 on 31 December one day leads to 23:00 on 1 January, and 7:15:30 more to the end. In
  // seconds that is 86400 + 25200 + 900 + 30 = 112530, the figure behind the totals below.
  CDateTimeSpan d = CDateTime(2027, 1, 2, 6, 15, 30) - CDateTime(2026, 12, 31, 23, 0, 0);
  EXPECT_EQ(d.GetStatus(), CDateTimeSpan::valid);
  EXPECT_EQ(d.GetDays(), 1);
  EXPECT_EQ(d.GetHours(), 7);
  EXPECT_EQ(d.GetMinutes(), 15);
  EXPECT_EQ(d.GetSeconds(), 30);
  // Totals carry the binary error of day counts near 46000 (well below a millisecond).
  EXPECT_NEAR(d.GetTotalSeconds(), 112530.0, 1e-3);
  EXPECT_NEAR(d.GetTotalMinutes(), 1875.5, 1e-3 / 60);
  EXPECT_NEAR(d.GetTotalHours(), 31.258333333333333, 1e-3 / 3600);
  EXPECT_NEAR(d.GetTotalDays(), 112530.0 / 86400.0, 1e-3 / 86400);

  CDateTimeSpan back = CDateTime(2026, 12, 31, 23, 0, 0) - CDateTime(2027, 1, 2, 6, 15, 30);
  // All parts take the sign of the span: it reads -1 day, -7 hours, not -2 days and 16 hours
  // forward.
  EXPECT_EQ(back.GetDays(), -1);
  EXPECT_EQ(back.GetHours(), -7);
  EXPECT_EQ(back.GetSeconds(), -30);
  EXPECT_TRUE(back < CDateTimeSpan());

  // Across day 0: from 29 Dec 1899 18:00 (-1.75) to 30 Dec 1899 06:00 (0.25) is 12 hours.
  EXPECT_DOUBLE_EQ((CDateTime(0.25) - CDateTime(-1.75)).GetTotalHours(), 12.0);

  EXPECT_DOUBLE_EQ((CDateTimeSpan(1, 0, 0, 0) + CDateTimeSpan(0, 12, 0, 0)).GetTotalDays(), 1.5);
  EXPECT_DOUBLE_EQ((CDateTimeSpan(1, 0, 0, 0) - CDateTimeSpan(0, 12, 0, 0)).GetTotalDays(), 0.5);
}

TEST(DateTime, OrderIsCalendarOrder) {
  // -1.75 (29 Dec 18:00) is later than -1.25 (29 Dec 06:00) though smaller as a number.
  EXPECT_TRUE(CDateTime(-1.25) < CDateTime(-1.75));
  // On a linear scale -1.75 is a quarter day before day 0 and -1.25 three quarters before it.
  EXPECT_TRUE(CDateTime(-1.75) < CDateTime(0.0));
  EXPECT_TRUE(CDateTime(-2.0) < CDateTime(-1.25));
  EXPECT_TRUE(CDateTime(2026, 12, 19, 0, 0, 1) > CDateTime(2026, 12, 19, 0, 0, 0));
  EXPECT_TRUE(CDateTime(2026, 12, 19, 0, 0, 0) >= CDateTime(2026, 12, 19, 0, 0, 0));
  EXPECT_TRUE(CDateTime(2026, 12, 19, 0, 0, 0) != CDateTime(2026, 12, 19, 0, 0, 1));
}

TEST(DateTime, Formats) {
  CDateTime pm(2026, 3, 7, 15, 4, 9);   // a Saturday
  CDateTime am(2000, 1, 2, 0, 5, 0);    // a Sunday
  CDateTime noon(1999, 12, 31, 12, 0, 0);
  struct Case {
    // Bound to a named date or to a temporary written in the table. Brace initialization of this
    // aggregate keeps such a temporary alive as long as the array; a constructor taking the
    // reference would leave it dangling.
    const CDateTime& dt;
    const char* format;
    const char* expected;
  };
  // The rows fix the edges of the codes. Hour 0 is 12 AM and hour 12 is 12 PM; an unknown code and
  // a lone percent sign at the end are copied; the year 100 is not padded to four digits. Days
  // before the year's first Sunday or Monday are in week 00. 7 March is day 31 + 28 + 7 = 66, and
  // the ninth Sunday, 1 March, and ninth Monday, 2 March, have passed, so both weeks are 09.
  const Case cases[] = {
      {pm, "%m/%d/%Y %H:%M:%S", "03/07/2026 15:04:09"},
      {pm, "%A, %B %d, %Y %H:%M", "Saturday, March 07, 2026 15:04"},
      {pm, "%a, %d %b %Y %H:%M:%S", "Sat, 07 Mar 2026 15:04:09"},
      {pm, "%d/%m/%y", "07/03/26"},
      {pm, "%Y/%m/%d", "2026/03/07"},
      {pm, "%I:%M %p", "03:04 PM"},
      {am, "%I:%M:%S %p", "12:05:00 AM"},
      {noon, "%I:%M %p", "12:00 PM"},
      {pm, "%y%m%d", "260307"},
      {pm, "%Y%m%d%H%M%S", "20260307150409"},
      {pm, "%Y-%m-%d", "2026-03-07"},
      {pm, "%j %w", "066 6"},
      // weeks: 1 Jan 2026 is a Thursday, so the first Sunday is 4 Jan and the first Monday 5 Jan
      {pm, "%Y%U %W", "202609 09"},
      {CDateTime(2026, 1, 3, 0, 0, 0), "%U %W", "00 00"},
      {CDateTime(2026, 1, 4, 0, 0, 0), "%U %W", "01 00"},
      {CDateTime(2026, 1, 5, 0, 0, 0), "%U %W", "01 01"},
      {am, "%U %W", "01 00"},
      {pm, "100%% %q %", "100% %q %"},
      {CDateTime(100, 1, 1, 0, 0, 0), "%m/%d/%Y %y", "01/01/100 00"},
      {CDateTime(-1.25), "%m/%d/%Y %H:%M:%S", "12/29/1899 06:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.dt.Format(c.format), c.expected) << c.format;
  EXPECT_EQ(pm.Format(), "03/07/2026 15:04:09");
}

TEST(DateTime, ParsesTheTextsItWrites) {
  struct Case {
    const char* text;
    int year, month, day, hour, minute, second;
  };
  // A first number of four digits makes the order year, month, day. The two-digit years change
  // century between 29 (2029) and 30 (1930), while 100 has three digits and stands as it is. 12 AM
  // is hour 0 and 12 PM stays 12.
  const Case cases[] = {
      {"03/07/2026 15:04:09", 2026, 3, 7, 15, 4, 9},
      {"3/7/2026 15:04", 2026, 3, 7, 15, 4, 0},
      {"  12/30/1899 00:00:00  ", 1899, 12, 30, 0, 0, 0},
      {"02/29/2000", 2000, 2, 29, 0, 0, 0},
      {"2026-12-19 08:30", 2026, 12, 19, 8, 30, 0},
      {"2026/12/19", 2026, 12, 19, 0, 0, 0},
      {"12.19.2026", 2026, 12, 19, 0, 0, 0},
      {"03/07/26", 2026, 3, 7, 0, 0, 0},
      {"1/1/29", 2029, 1, 1, 0, 0, 0},
      {"1/1/30", 1930, 1, 1, 0, 0, 0},
      {"12/31/99 23:59:59", 1999, 12, 31, 23, 59, 59},
      {"03/07/2026 03:04 PM", 2026, 3, 7, 15, 4, 0},
      {"03/07/2026 12:04:05 am", 2026, 3, 7, 0, 4, 5},
      {"03/07/2026 12:00PM", 2026, 3, 7, 12, 0, 0},
      {"01/01/100", 100, 1, 1, 0, 0, 0},
      {"15:30", 1899, 12, 30, 15, 30, 0},  // a time alone
      {"3:15:20 PM", 1899, 12, 30, 15, 15, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CDateTime dt;
    // Stops the test here on failure, as the comparison below would only repeat it.
    ASSERT_TRUE(dt.ParseDateTime(c.text));
    // Status and double must both match exactly, so the reader has to arrive at the very value the
    // constructor gives.
    EXPECT_EQ(dt, CDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second));
  }
  CDateTime t;
  ASSERT_TRUE(t.ParseDateTime("18:00"));
  EXPECT_DOUBLE_EQ(t.GetValue(), 0.75);

  // What it writes it reads back, negative dates included.
  for (double value : {-1.25, -657434.0, 25569.0, 46375.5, 2958465.5}) {
    // The values chosen fall on whole seconds; a finer fraction would be lost in the text and
    // could not come back.
    CDateTime back;
    ASSERT_TRUE(back.ParseDateTime(CDateTime(value).Format())) << value;
    EXPECT_DOUBLE_EQ(back.GetValue(), value);
  }
}

// The default form is written and read on a path of its own: over the whole
// range of dates it gives what the general format and reader give (a leading
// blank sends a text down the general reader).
TEST(DateTime, DefaultFormMatchesTheGeneralFormatAndReader) {
  // The first and last day, each with its last second, and the values around day 0.
  std::vector<double> values = {-657434.0, -657434.0 + 86399.0 / 86400.0, -1.25, -0.5, 0.0, 2958465.0,
                                2958465.0 + 86399.0 / 86400.0};
  // The odd step of 1234.56789 days gives about 2,900 dates with shifting times of day, spread
  // over all years.
  for (double v = -657434.0; v < 2958466.0; v += 1234.56789) values.push_back(v);
  for (double value : values) {
    CDateTime dt(value);
    const std::string text = dt.Format();
    ASSERT_EQ(text, dt.Format("%m/%d/%Y %H:%M:%S")) << value;
    std::string appended = "x,";
    // The text already there must survive, which shows that the call appends and does not
    // overwrite.
    dt.AppendFormat(appended);
    EXPECT_EQ(appended, "x," + text);
    CDateTime fast, general;
    EXPECT_TRUE(fast.ParseDateTime(text)) << text;
    EXPECT_TRUE(general.ParseDateTime(" " + text)) << text;
    // Compared without tolerance: the two readers must build the same double, not merely the same
    // second.
    EXPECT_EQ(fast.GetValue(), general.GetValue()) << text;
  }
  std::string unchanged = "x,";
  CDateTime(-657435.0).AppendFormat(unchanged);
  EXPECT_EQ(unchanged, "x,");
  // Readable and unreadable texts are mixed, the last two being readable. The loop asks only that
  // both readers agree, so it holds no expected result of its own.
  for (const char* text : {"13/01/2026 00:00:00", "02/29/2100 00:00:00", "00/10/2026 00:00:00",
                           "01/01/0099 00:00:00", "12/19/2026 24:00:00", "12/19/2026 10:60:00",
                           "12/19/2026 10:00:60", "12/19/2026 23:59:59", "01/01/0100 00:00:00"}) {
    // Both start from a date other than 0, so a reader that refuses a text but keeps the old value
    // differs from one that resets it.
    CDateTime fast(2026, 1, 1, 0, 0, 0), general(2026, 1, 1, 0, 0, 0);
    EXPECT_EQ(fast.ParseDateTime(text), general.ParseDateTime(std::string(" ") + text)) << text;
    EXPECT_EQ(fast.GetStatus(), general.GetStatus()) << text;
    EXPECT_EQ(fast.GetValue(), general.GetValue()) << text;
  }
}

TEST(DateTime, RefusesTextItCannotRead) {
  // Among these are "1/2-2026", which mixes separators, "12/19/2026 10", an hour without minutes,
  // and 13 PM and 0 AM, hours that a twelve-hour clock does not have.
  const char* cases[] = {"",           "   ",          "abc",           "13/01/2026",         "02/29/2100",
                         "1/2/2026 25:00", "1/2/2026 10:60", "12/19/2026 x", "1/2",              "13:00 PM",
                         "0:30 AM",    "1/2/2026 1:2:3:4", "1/2-2026",     "12/19/2026T10:00",   "10000/1/1",
                         "1/1/12345",  "12/19/2026 10", "12/19/2026 10:", "5", "12/19/2026 10:00 XM"};
  for (const char* text : cases) {
    // Starts out valid, so the checks below show that a refusal clears the earlier date as well as
    // returning false.
    CDateTime dt(2026, 1, 1, 0, 0, 0);
    EXPECT_FALSE(dt.ParseDateTime(text)) << '"' << text << '"';
    EXPECT_EQ(dt.GetStatus(), CDateTime::invalid);
    EXPECT_EQ(dt.GetValue(), 0.0);
  }
}

TEST(DateTime, LocalTimeOfATimeT) {
  // Noon in mid-month, so that no time zone moves the date across a month.
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so month 5 is June.
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 5;
  tm.tm_mday = 15;
  tm.tm_hour = 12;
  tm.tm_min = 34;
  tm.tm_sec = 56;
  // A negative value lets mktime decide whether daylight saving applies. With 0, a zone on summer
  // time in June would come out an hour off.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  CDateTime dt(t);
  EXPECT_EQ(dt.Format(), "06/15/2026 12:34:56");

  // Taken before the clock is read again, so the difference is the time that passed between the
  // two calls; two seconds leave room for a tick of the clock.
  CDateTime before = CDateTime::GetCurrentTime();
  CDateTime now(std::time(nullptr));
  ASSERT_TRUE(before.IsValid());
  EXPECT_LE((now - before).GetTotalSeconds(), 2.0);
  EXPECT_GE(before.GetYear(), 2024);
}

}  // namespace
