/*
 * Turns weights into text and text into weights, with general number helpers first and the
 * CFldWeight methods built on them. Typed text goes through ParseDecimalText and becomes a weight
 * in the current unit; output takes the weight in a chosen unit, formats it with FixedText or
 * FormatG and, where the layout asks for it, adds the unit's text. Units are asked of
 * UnitSettings() on each call, so the same weight can read differently after a settings change.
 * Format works from m_stored, while Dump and GetText use GetValue().
 */
#include "common/records/FldWeight.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "common/values/UnitSettings.h"

namespace {

// Format flag bits of the weight and rate items.
constexpr unsigned kUnitMask = 0x07;     // 1-4: unit code + 1
constexpr unsigned kRounded = 0x08;
constexpr unsigned kUnrounded = 0x10;
constexpr unsigned kZeroFill = 0x20;
constexpr unsigned kMarkKeyed = 0x40;    // " (K)"
constexpr unsigned kMarkManual = 0x80;   // " (M)"

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view skipSpace(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return text.substr(i);
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

double ParseDecimalText(std::string_view text) {
  text = skipSpace(text);
  bool negative = false;
  // from_chars takes no leading plus, so the sign is removed here and applied at the end.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  double value = 0.0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text without a number gives 0. Text behind a number is ignored, so "12.5 x" gives 12.5.
  if (res.ec != std::errc()) return 0.0;
  return negative ? -value : value;
}

bool ParseIntegerText(std::string_view text, long& value) {
  text = skipSpace(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int32_t v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  // On failure, which includes a number beyond 32 bits, value keeps what the caller put there.
  if (res.ec != std::errc()) return false;
  value = v;
  return true;
}

std::string FixedText(double value, int width, int decimals, bool zeroFill) {
  width = std::clamp(width, 0, 255);
  std::string text = FormatFixed(value, std::max(decimals, 0));
  // Text longer than the width is kept whole, not cut.
  if (text.size() < static_cast<std::size_t>(width)) {
    std::size_t pad = static_cast<std::size_t>(width) - text.size();
    // Zeros go behind a minus sign: -1.5 with width 6 and one decimal becomes "-001.5".
    if (zeroFill)
      text.insert(text.empty() || text[0] != '-' ? 0 : 1, pad, '0');
    else
      text.insert(0, pad, ' ');
  }
  return text;
}

// "%.14g" through the shortest digits that read back as the value: when
// they are 14 or fewer they are what "%.14g" shows, placed as it places
// them; otherwise the slower formatting with a precision.
static std::string formatG14(double value) {
  // Most values of records are whole or have up to three decimals: when the
  // value is exactly the double nearest to thousandths r / 1000 (r of at
  // most 14 digits), those digits are the shortest and "%.14g" shows them.
  double r = std::round(value * 1000.0);
  // For 2.5, r is 2500, which splits into 2 and 500. Zero is excluded because an integer would
  // lose the sign of -0.0.
  if (value != 0.0 && std::fabs(r) < 1e14 && r / 1000.0 == value) {
    auto thousandths = static_cast<long long>(r);
    char out[32];
    char* o = out;
    // The sign is written separately because -500 / 1000 is 0, which would turn -0.5 into 0.5.
    if (thousandths < 0) {
      *o++ = '-';
      thousandths = -thousandths;
    }
    o = std::to_chars(o, out + sizeof out, thousandths / 1000).ptr;
    int frac = static_cast<int>(thousandths % 1000);
    if (frac != 0) {
      *o++ = '.';
      *o++ = static_cast<char>('0' + frac / 100);
      // Trailing zeros are dropped: a remainder of 50 gives "05", one of 500 only "5".
      if (frac % 100 != 0) *o++ = static_cast<char>('0' + frac / 10 % 10);
      if (frac % 10 != 0) *o++ = static_cast<char>('0' + frac % 10);
    }
    return std::string(out, o);
  }
  // Subnormal numbers have too few bits for the shortest digits to be the
  // rounded ones.
  if (!std::isnormal(value)) return FormatG(value, 14);
  // Only finite, non-zero values get here, so the first digit below is a real leading digit.
  char sci[40];
  char* end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
  const char* p = sci;
  char out[48];
  char* o = out;
  if (*p == '-') *o++ = *p++;
  char digits[20];
  int n = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') {
      // A 15th digit means the value needs rounding, which copying digits cannot do.
      if (n == 14) return FormatG(value, 14);
      digits[n++] = *p;
    }
  int exponent = 0;
  // The plus of "e+20" is skipped because from_chars would reject it; a minus is accepted.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
  // The limits are those of "%.14g": 1e15 has exponent 15 and becomes "1e+15".
  if (exponent < -4 || exponent >= 14) {
    *o++ = digits[0];
    if (n > 1) {
      *o++ = '.';
      for (int k = 1; k < n; ++k) *o++ = digits[k];
    }
    *o++ = 'e';
    *o++ = exponent < 0 ? '-' : '+';
    int x = exponent < 0 ? -exponent : exponent;
    // The exponent has at least two digits, as printf writes it: "1e-05".
    if (x < 10) *o++ = '0';
    o = std::to_chars(o, out + sizeof out, x).ptr;
  } else if (exponent >= 0) {
    // Places beyond the digits are filled with zeros: digit 2 with exponent 12 gives
    // 2000000000000.
    for (int k = 0; k <= exponent; ++k) *o++ = k < n ? digits[k] : '0';
    if (n > exponent + 1) {
      *o++ = '.';
      for (int k = exponent + 1; k < n; ++k) *o++ = digits[k];
    }
  } else {
    *o++ = '0';
    *o++ = '.';
    // 0.00025 has digits 25 and exponent -4, so three zeros follow the point.
    for (int k = -1; k > exponent; --k) *o++ = '0';
    for (int k = 0; k < n; ++k) *o++ = digits[k];
  }
  return std::string(out, o);
}

std::string AsciiNumber(double value) {
  std::string text = formatG14(value);
  // 5 becomes "5.00", but 2.5 stays "2.5": existing decimals are not padded.
  if (text.find('.') == std::string::npos) text += ".00";
  return text;
}

int FormatUnit(unsigned flags, int defaultUnit) {
  // 0x13 has code 3 and gives unit 2; codes 0 and 5 to 7 give the default.
  unsigned code = flags & kUnitMask;
  return code >= 1 && code <= 4 ? static_cast<int>(code - 1) : defaultUnit;
}

CFldWeight::CFldWeight(std::string_view name) : CFldUnitItem(name) { SetColumnCopy(); }

std::uint8_t CFldWeight::StorageUnit() const { return UnitSettings().GetStorageUnit(); }

std::string CFldWeight::EntryText(const CWtValue& value) const {
  std::uint8_t unit = StorageUnit();
  return FormatG(value.GetAs(unit), 14) + " " + std::string(WtUnitText(unit));
}

void CFldWeight::Dump(std::string& text) const {
  if (IsNonZero()) AppendEntry(text, EntryText(GetValue()));
}

// Trimmed of blanks; an empty unit is the storage unit.
bool CFldWeight::ParseUnitPart(std::string_view text, long& unit) const {
  // Empty text succeeds without setting unit, so the caller must have put the storage unit there
  // beforehand.
  text = trimBlanks(text);
  return text.empty() || ParseIntegerText(text, unit);
}

void CFldWeight::ParseNew(std::string_view text) {
  // Text without a number becomes a weight of 0, not an error.
  SetNew(CWtValue(ParseDecimalText(text), UnitSettings().GetCurrentUnit()));
}

void CFldWeight::Format(std::string& out, int width, int decimals, unsigned flags) const {
  const CUnitSettings& units = UnitSettings();
  int unit = FormatUnit(flags, units.GetOutputUnit());
  double rounded = m_stored.GetAs(unit, units.GetIncrement(unit));
  // The flags are tested in this order, so kRounded wins over kUnrounded, and both win over
  // kZeroFill.
  if (flags & kRounded) {
    out = FixedText(rounded, width, decimals, false);
  } else if (flags & kUnrounded) {
    out = FixedText(m_stored.GetAs(unit), width, decimals, false);
  } else if (flags & kZeroFill) {
    out = FixedText(m_stored.GetAs(unit), width, decimals, true);
  } else if (width == 0) {
    out = FormatG(rounded) + " " + std::string(WtUnitText(unit));
  } else {
    // A non-zero width only selects this layout: the number is 7 wide with the unit's own
    // decimals, and the width and decimals passed in are not used.
    out = FixedText(rounded, 7, units.GetDecimals(unit), false) + " " + std::string(WtUnitText(unit));
    if (flags & kMarkManual)
      out += " (M)";
    else if (flags & kMarkKeyed)
      out += " (K)";
  }
}

std::string CFldWeight::GetText() const {
  // Gives the same layout as Format with width 0 and no flags.
  const CUnitSettings& units = UnitSettings();
  int unit = units.GetOutputUnit();
  return FormatG(GetValue().GetAs(unit, units.GetIncrement(unit))) + " " + std::string(WtUnitText(unit));
}
