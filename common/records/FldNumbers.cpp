/*
 * Turns number items into text and back, and copies values from one item to another. Field text is
 * read into either the stored value (ParseStored) or, through SetNew, the new one (ParseNew).
 * Format and AsciiStored read m_stored, so a new value that is still pending does not show in
 * them, while GetText follows the current value. The copying methods check the other item's type
 * before they cast it, and a type they do not handle gives zero or false.
 */
#include "common/records/FldNumbers.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "common/values/AmountInWords.h"
#include "common/records/FldRate.h"
#include "common/records/FldWeight.h"
#include "common/values/NumText.h"
#include "common/core/Station.h"
#include "common/values/TextToNumber.h"

namespace {

// Fixed formats of the code only.
template <class... Args>
std::string printf_(const char* format, Args... args) {
  // snprintf returns the full length even when the text is cut, so texts up to 511 characters come
  // straight from the buffer. A longer one is formatted again into a string with one extra
  // character for the terminator, which the resize then drops.
  char buffer[512];
  int n = std::snprintf(buffer, sizeof buffer, format, args...);
  if (n < 0) return {};
  if (static_cast<std::size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(n));
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, args...);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Number texts are read and written with '.' whatever the process locale,
// and integer texts beyond 32 bits give the nearest limit.
double parseDouble(std::string_view text) { return TextToDouble(text); }
std::int32_t parseLong(std::string_view text) { return TextToLong(text); }

// "%*.*f" and "%0*.*f" with the decimal point '.'.
std::string fixedWidth(double value, int width, int decimals, bool zeroFill) {
  std::string text = FormatFixed(value, decimals);
  std::size_t length = text.size();
  // The width is a minimum: a longer text is returned whole, never cut. It must not be negative,
  // as the cast would make it a huge pad count.
  if (length >= static_cast<std::size_t>(width)) return text;
  std::size_t pad = static_cast<std::size_t>(width) - length;
  // Infinities and NaN get blanks even when zeros are asked for.
  if (!zeroFill || !std::isfinite(value)) return std::string(pad, ' ') + text;
  // Zeros go in behind a sign: -1.5 with width 6 and 1 decimal has 4 characters, so 2 zeros give
  // "-001.5".
  std::size_t sign = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  return text.insert(sign, pad, '0');
}

// A negative width would make printf's "%*d" align left, and would turn into a huge size in
// fixedWidth; -5 becomes 0 and 300 becomes 255.
int clampWidth(int width) { return width < 0 ? 0 : (width > 255 ? 255 : width); }

}  // namespace

// --- CFldDouble ---

void CFldDouble::AssignNewFrom(const CFldItem& other) {
  // A rate per short ton, a weight in pounds (not rounded).
  double value = 0.0;
  if (other.GetType() == FLD_DOUBLE)
    value = static_cast<const CFldDouble&>(other).GetCurrent();
  else if (other.GetType() == FLD_RATE)
    value = static_cast<const CFldRate&>(other).GetValue().GetIn(WTU_SHORTTON);
  else if (other.GetType() == FLD_WEIGHT)
    value = static_cast<const CFldWeight&>(other).GetValue().GetAs(WTU_POUND);
  // Rounding comes after the unit conversion, so a rate or weight taken into a money field is
  // rounded as well.
  if (m_byFlg & fldflag::Money) value = RoundToDecimals(value, 2);
  SetNew(value);
}

// Takes a value from another Double and gives 0.0 for the rest; rates and weights are not
// converted here as they are in AssignNewFrom.
void CFldDouble::AssignStoredFrom(const CFldItem& other) {
  m_stored = other.GetType() == FLD_DOUBLE ? static_cast<const CFldDouble&>(other).GetStored() : 0.0;
}

// The same number text as the weight and rate items write, in any locale.
void CFldDouble::AsciiStored(std::string& text) const { text += AsciiNumber(m_stored); }

void CFldDouble::ParseStored(std::string_view text) { m_stored = parseDouble(text); }
void CFldDouble::ParseNew(std::string_view text) { SetNew(parseDouble(text)); }

void CFldDouble::Format(std::string& out, int width, int decimals, unsigned flags) const {
  width = clampWidth(width);
  decimals = decimals < 0 ? 0 : decimals;
  // The order of the tests decides: words win over everything, and a large width or decimal count
  // switches to the general format, which then ignores width, zero fill and check protection.
  if (flags & fmtflag::Words) {
    out = AmountInWords(m_stored);
  } else if (decimals >= 8 || width >= 24) {
    out = FormatG(m_stored);
  } else if (flags & fmtflag::ZeroFill) {
    out = fixedWidth(m_stored, width, decimals, true);
  } else {
    out = fixedWidth(m_stored, width, decimals, false);
    if (flags & fmtflag::CheckProt) {
      // The leading blanks become '*', the last of them '$' (a sign stays).
      std::size_t blanks = out.find_first_not_of(' ');
      // With no other character in the text, its whole length counts as blanks; npos itself would
      // run the loop past the end.
      if (blanks == std::string::npos) blanks = out.size();
      for (std::size_t i = 0; i < blanks; ++i) out[i] = '*';
      // 12.5 with width 8 and 2 decimals is "   12.50" and becomes "**$12.50". A number that fills
      // the width has no blanks and so gets no '$'.
      if (blanks > 0) out[blanks - 1] = '$';
    }
  }
}

std::string CFldDouble::GetText() const { return FormatG(GetCurrent()); }
std::string CFldDouble::EntryText(const double& value) const { return FormatG(value, 14); }
std::string CFldDouble::ShowText() const { return FormatG(m_stored); }

// --- CFldLongInt ---

void CFldLongInt::AssignNewFrom(const CFldItem& other) {
  // An item of another type sets the new value to 0 instead of leaving it alone.
  SetNew(other.GetType() == FLD_LONGINT ? static_cast<const CFldLongInt&>(other).GetCurrent() : 0);
}

void CFldLongInt::AssignStoredFrom(const CFldItem& other) {
  m_stored = other.GetType() == FLD_LONGINT ? static_cast<const CFldLongInt&>(other).GetStored() : 0;
}

void CFldLongInt::AsciiStored(std::string& text) const { text += std::to_string(m_stored); }
void CFldLongInt::ParseStored(std::string_view text) { m_stored = parseLong(text); }
void CFldLongInt::ParseNew(std::string_view text) { SetNew(parseLong(text)); }

void CFldLongInt::Format(std::string& out, int width, int /*decimals*/, unsigned flags) const {
  width = clampWidth(width);
  // Width 0 means the bare number. With zero fill the sign stays in front: -42 in width 6 gives
  // "-00042".
  if (width == 0)
    out = std::to_string(m_stored);
  else if (flags & fmtflag::ZeroFill)
    out = printf_("%0*d", width, static_cast<int>(m_stored));
  else
    out = printf_("%*d", width, static_cast<int>(m_stored));
}

// --- CFldByte ---

void CFldByte::AssignNewFrom(const CFldItem& other) {
  SetNew(other.GetType() == FLD_BYTE ? static_cast<const CFldByte&>(other).GetCurrent() : 0);
}

void CFldByte::AssignStoredFrom(const CFldItem& other) {
  m_stored = other.GetType() == FLD_BYTE ? static_cast<const CFldByte&>(other).GetStored() : 0;
}

void CFldByte::AsciiStored(std::string& text) const {
  // 255 adds no text at all, which ParseStored reads back as 255; the two must keep the same empty
  // value.
  if (m_stored != 255) text += std::to_string(m_stored);
}

void CFldByte::ParseStored(std::string_view text) {
  m_stored = text.empty() ? 255 : static_cast<std::uint8_t>(parseLong(text));
}

// An empty text has no special case here, unlike in ParseStored. The cast keeps the low eight
// bits, so 300 becomes 44.
void CFldByte::ParseNew(std::string_view text) { SetNew(static_cast<std::uint8_t>(parseLong(text))); }

void CFldByte::Format(std::string& out, int width, int /*decimals*/, unsigned /*flags*/) const {
  width = clampWidth(width);
  out = width == 0 ? std::to_string(m_stored) : printf_("%*d", width, static_cast<int>(m_stored));
}

// --- CFldBool ---

void CFldBool::ShowValue() const {
  // ShowText reads m_stored, so the message shows the stored value and not a pending new one.
  StationMessage("BOOL " + m_strName + ": " + ShowText(), "", msgbox::Ok);
}

void CFldBool::AssignStoredFrom(const CFldItem& other) {
  // The type test comes first, so the cast is not reached for another type, which gives false.
  // AssignNewFrom differs: it accepts any type.
  m_stored = other.GetType() == FLD_BOOL && static_cast<const CFldBool&>(other).GetStored();
}

// Any non-zero number counts as true, so "-1" and "5" both give 1 when written again.
void CFldBool::ParseStored(std::string_view text) { m_stored = parseLong(text) != 0; }
void CFldBool::ParseNew(std::string_view text) { SetNew(parseLong(text) != 0); }

void CFldBool::Format(std::string& out, int width, int /*decimals*/, unsigned /*flags*/) const {
  width = clampWidth(width);
  // Width 0 gives "1" or "0"; a width aligns the digit right, so true in width 3 is "  1".
  out = width == 0 ? EntryText(m_stored) : printf_("%*d", width, m_stored ? 1 : 0);
}
