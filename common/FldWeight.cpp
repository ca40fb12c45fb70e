/*
 * Reads weights from typed text and writes them out for display, dumps and fixed-width fields. The
 * parsing helpers take the number at the start of a text and ignore what follows it; FixedText and
 * formatG14 do the output. The field methods ask UnitSettings at each call, so a stored value
 * shows differently once the settings change. Dumps use the storage unit, typed input the current
 * unit and display the output unit, which format flags can override.
 */
#include "common/FldWeight.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "common/UnitSettings.h"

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

// from_chars takes no leading plus, so the sign is read here and put back at the end. "  +12.5 kg"
// gives 12.5; text without a number, or one beyond the range of a double, gives 0, which a caller
// cannot tell from a typed 0.
double ParseDecimalText(std::string_view text) {
  text = skipSpace(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  double value = 0.0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec != std::errc()) return 0.0;
  return negative ? -value : value;
}

bool ParseIntegerText(std::string_view text, long& value) {
  text = skipSpace(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int32_t v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  // On failure value keeps what the caller put there. The 32-bit v sets the range, so 2147483648
  // fails even where long is wider.
  if (res.ec != std::errc()) return false;
  value = v;
  return true;
}

std::string FixedText(double value, int width, int decimals, bool zeroFill) {
  width = std::clamp(width, 0, 255);
  std::string text = FormatFixed(value, std::max(decimals, 0));
  // Text already at or over the width is not cut. Zeros go in behind a minus sign: -1.5 with width
  // 6 and one decimal becomes "-001.5".
  if (text.size() < static_cast<std::size_t>(width)) {
    std::size_t pad = static_cast<std::size_t>(width) - text.size();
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
  // Subnormal numbers have too few bits for the shortest digits to be the
  // rounded ones.
  if (!std::isnormal(value)) return FormatG(value, 14);
  // Zero, infinity and NaN are not normal either and have left above, so the digits below start
  // with a nonzero one.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  if (digits.size() > 14) return FormatG(value, 14);
  int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  std::string out = negative ? "-" : "";
  int n = static_cast<int>(digits.size());
  // The exponent places the digits: 1e15 becomes "1e+15", 1500 has digits 15 and exponent 3 and
  // gets two zeros, 1234.5 is split behind its fourth digit, and 0.00012 gets three zeros after
  // "0.".
  if (exponent < -4 || exponent >= 14) {
    out += digits[0];
    if (n > 1) out += '.' + digits.substr(1);
    out += exponent < 0 ? "e-" : "e+";
    int x = exponent < 0 ? -exponent : exponent;
    if (x < 10) out += '0';
    out += std::to_string(x);
  } else if (exponent >= 0) {
    if (n <= exponent + 1) {
      out += digits;
      out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
    } else {
      out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(exponent + 1));
    }
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string AsciiNumber(double value) {
  std::string text = formatG14(value);
  if (text.find('.') == std::string::npos) text += ".00";
  return text;
}

int FormatUnit(unsigned flags, int defaultUnit) {
  // Code 0 leaves the default in force, as do 5 to 7. Flags 0x0A carry code 2, which gives unit 1.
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
  text = trimBlanks(text);
  // Blank text succeeds without touching unit, so the caller has to put the storage unit there
  // first.
  return text.empty() || ParseIntegerText(text, unit);
}

void CFldWeight::ParseNew(std::string_view text) {
  SetNew(CWtValue(ParseDecimalText(text), UnitSettings().GetCurrentUnit()));
}

void CFldWeight::Format(std::string& out, int width, int decimals, unsigned flags) const {
  const CUnitSettings& units = UnitSettings();
  int unit = FormatUnit(flags, units.GetOutputUnit());
  double rounded = m_stored.GetAs(unit, units.GetIncrement(unit));
  // The first flag that matches wins, in this order, and those three forms carry no unit text. The
  // last form ignores width and decimals: it has seven columns and the unit's own decimals, and a
  // manual mark hides a keyed one.
  if (flags & kRounded) {
    out = FixedText(rounded, width, decimals, false);
  } else if (flags & kUnrounded) {
    out = FixedText(m_stored.GetAs(unit), width, decimals, false);
  } else if (flags & kZeroFill) {
    out = FixedText(m_stored.GetAs(unit), width, decimals, true);
  } else if (width == 0) {
    out = FormatG(rounded) + " " + std::string(WtUnitText(unit));
  } else {
    out = FixedText(rounded, 7, units.GetDecimals(unit), false) + " " + std::string(WtUnitText(unit));
    if (flags & kMarkManual)
      out += " (M)";
    else if (flags & kMarkKeyed)
      out += " (K)";
  }
}

std::string CFldWeight::GetText() const {
  const CUnitSettings& units = UnitSettings();
  int unit = units.GetOutputUnit();
  return FormatG(GetValue().GetAs(unit, units.GetIncrement(unit))) + " " + std::string(WtUnitText(unit));
}
