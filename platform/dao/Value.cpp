/*
 * Converts column values between their kinds, gives names and sizes for the type codes, and packs
 * calendar dates into day-count doubles and back. Every conversion dispatches on kind(), so a
 * value that doesn't fit the requested form gives zero or empty text rather than an error. The
 * date functions share one day numbering through 1 January 1970, shifted by kOleEpochToUnix, so
 * packing and unpacking must keep the same constants and sign rule.
 */
#include "platform/dao/Value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform::dao {

std::string fieldTypeName(int daoType) {
  switch (daoType) {
    case 1: return "Yes/No";
    case 2: return "Byte";
    case 3: return "Short";
    case 4: return "Long";
    case 5: return "Currency";
    case 6: return "Single";
    case 7: return "Double";
    case 8: return "Date/Time";
    case 9: return "Binary";
    case 10: return "Text";
    case 11: return "Long Binary";
    case 12: return "Memo";
    case 15: return "GUID";
    default: return "Unknown type";
  }
}

// textSize matters for Text and Binary alone; Memo and LongBinary report 0 because they have no
// fixed size.
int fieldTypeSize(FieldType type, int textSize) {
  switch (type) {
    case FieldType::Boolean: return 1;
    case FieldType::Byte: return 1;
    case FieldType::Integer: return 2;
    case FieldType::Long: return 4;
    case FieldType::Currency: return 8;
    case FieldType::Single: return 4;
    case FieldType::Double: return 8;
    case FieldType::Date: return 8;
    case FieldType::Guid: return 16;
    case FieldType::Text:
    case FieldType::Binary: return textSize;
    case FieldType::Memo:
    case FieldType::LongBinary: return 0;
  }
  return 0;
}

std::int64_t Value::asInt() const {
  switch (kind()) {
    case Kind::Null: return 0;
    case Kind::Integer: return std::get<std::int64_t>(v_);
    case Kind::Real: {
      double d = std::get<double>(v_);
      // Casting an infinity or NaN to an integer is undefined, so these become 0.
      if (!std::isfinite(d)) return 0;
      // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
      return static_cast<std::int64_t>(std::nearbyint(d));
    }
    case Kind::Text: {
      const std::string& s = std::get<std::string>(v_);
      return static_cast<std::int64_t>(std::nearbyint(std::strtod(s.c_str(), nullptr)));
    }
    case Kind::Blob: return 0;
  }
  return 0;
}

double Value::asDouble() const {
  switch (kind()) {
    case Kind::Null: return 0.0;
    case Kind::Integer: return static_cast<double>(std::get<std::int64_t>(v_));
    case Kind::Real: return std::get<double>(v_);
    case Kind::Text: return std::strtod(std::get<std::string>(v_).c_str(), nullptr);
    case Kind::Blob: return 0.0;
  }
  return 0.0;
}

std::string Value::asText() const {
  switch (kind()) {
    case Kind::Null: return {};
    case Kind::Integer: return std::to_string(std::get<std::int64_t>(v_));
    case Kind::Real: {
      char buf[40];
      double d = std::get<double>(v_);
      // Takes the first precision that reads back as the same double, so 0.1 prints as "0.1". 17
      // digits suffice for any finite double; a NaN never compares equal and simply leaves the
      // last attempt in buf.
      for (int prec = 15; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, d);
        if (std::strtod(buf, nullptr) == d) break;
      }
      return buf;
    }
    case Kind::Text: return std::get<std::string>(v_);
    case Kind::Blob: return std::get<Blob>(v_).bytes;
  }
  return {};
}

// The kinds must match too: integer 1 differs from real 1.0, while two nulls are equal.
bool Value::operator==(const Value& o) const { return v_ == o.v_; }

namespace {
// Days from the civil date to 1970-01-01 (proleptic Gregorian).
long daysFromCivil(long y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day last, so month offsets don't depend on leap years.
  y -= m <= 2;
  long era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}
constexpr long kOleEpochToUnix = 25569;  // days from 30 Dec 1899 to 1 Jan 1970
}  // namespace

double oleDate(int year, int month, int day, int hour, int minute, double second) {
  double days = static_cast<double>(daysFromCivil(year, unsigned(month), unsigned(day)) + kOleEpochToUnix);
  double frac = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  // OLE dates before day 0 keep the time as a positive fraction after the minus sign.
  return days >= 0 ? days + frac : days - frac;
}

DateParts oleDateParts(double ole) {
  // Truncation toward zero undoes the sign rule of oleDate: -1.25 splits into day -1 and 0.25,
  // which is 06:00 on 29 December 1899.
  double whole = std::trunc(ole);
  double frac = std::fabs(ole - whole);
  long days = static_cast<long>(whole) - kOleEpochToUnix;
  // civil from days
  days += 719468;
  long era = (days >= 0 ? days : days - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(days - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long y = static_cast<long>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March = 0: day-of-year 31 gives mp 1 and d 1, so 1 April.
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
  // Rounding to milliseconds before splitting keeps binary error from showing 06:00 as
  // 05:59:59.999.
  double secs = std::round(frac * 86400.0 * 1000.0) / 1000.0;
  int hour = static_cast<int>(secs / 3600);
  secs -= hour * 3600;
  int minute = static_cast<int>(secs / 60);
  secs -= minute * 60;
  return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), hour, minute, secs};
}

}  // namespace platform::dao
