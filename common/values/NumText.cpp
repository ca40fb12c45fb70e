/*
 * Writes doubles as decimal text through std::to_chars, which ignores the locale, and rounds a
 * double by writing it in fixed form and reading that text back.
 */
#include "common/values/NumText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// Large enough for any double in fixed form with 30 decimals.
constexpr int kBufSize = 400;

std::string toChars(double value, std::chars_format fmt, int precision) {
  char buf[kBufSize];
  auto res = std::to_chars(buf, buf + sizeof buf, value, fmt, precision);
  if (res.ec != std::errc()) return std::string();
  return std::string(buf, res.ptr);
}

}  // namespace

std::string FormatG(double value, int precision) {
  // Beyond 17 significant digits a double has nothing more to tell apart.
  return toChars(value, std::chars_format::general, std::clamp(precision, 1, 17));
}

std::string FormatFixed(double value, int decimals) {
  return toChars(value, std::chars_format::fixed, std::clamp(decimals, 0, 30));
}

double RoundToDecimals(double value, int decimals) {
  // NaN and infinity have no decimals to round, so they come back unchanged.
  if (!std::isfinite(value)) return value;
  std::string text = FormatFixed(value, decimals);
  double out = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}
