#include "common/values/TextToNumber.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The text after the leading blanks, with its sign taken off.
std::string_view Unsigned(std::string_view text, bool& negative) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  return text.substr(i);
}

template <class T>
T WholeNumber(std::string_view text) {
  bool negative = false;
  std::string_view digits = Unsigned(text, negative);
  std::size_t n = 0;
  while (n < digits.size() && digits[n] >= '0' && digits[n] <= '9') ++n;
  if (n == 0) return 0;
  // Accumulate with saturation so any number of digits is read.
  constexpr std::int64_t limit = static_cast<std::int64_t>(std::numeric_limits<T>::max()) + 1;
  std::int64_t value = 0;
  for (std::size_t i = 0; i < n && value <= limit; ++i) value = value * 10 + (digits[i] - '0');
  if (negative) return value >= limit ? std::numeric_limits<T>::min() : static_cast<T>(-value);
  return value >= limit ? std::numeric_limits<T>::max() : static_cast<T>(value);
}

}  // namespace

double TextToDouble(std::string_view text) {
  bool negative = false;
  std::string_view rest = Unsigned(text, negative);
  if (rest.empty() || rest[0] == '+' || rest[0] == '-') return 0.0;
  double value = 0.0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
  if (end == rest.data()) return 0.0;
  if (ec == std::errc::result_out_of_range) {
    // As strtod: too large gives the largest value, too small zero.
    std::string_view number = rest.substr(0, static_cast<std::size_t>(end - rest.data()));
    std::size_t e = number.find_first_of("eE");
    bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    value = tiny ? 0.0 : HUGE_VAL;
  }
  return negative ? -value : value;
}

int TextToInt(std::string_view text) { return WholeNumber<int>(text); }

std::int32_t TextToLong(std::string_view text) { return WholeNumber<std::int32_t>(text); }

namespace {
// The length of the run of digits at the start of text.
std::size_t Digits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return n;
}
}  // namespace

bool PlainDecimal(std::string_view text, double& value) {
  std::string_view rest = text;
  if (!rest.empty() && rest[0] == '-') rest.remove_prefix(1);
  std::size_t whole = Digits(rest);
  if (whole == 0) return false;
  rest.remove_prefix(whole);
  if (!rest.empty()) {
    if (rest[0] != '.' || Digits(rest.substr(1)) != rest.size() - 1) return false;
  }
  double v = 0.0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  // Out of range cannot happen in fixed form short of 309 digits; leave
  // that and anything unexpected to the caller's reader.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  value = v;
  return true;
}

bool PlainWhole(std::string_view text, std::int32_t& value) {
  bool negative = !text.empty() && text[0] == '-';
  std::string_view digits = text.substr(negative ? 1 : 0);
  if (digits.empty() || digits.size() > 9 || Digits(digits) != digits.size()) return false;
  std::int32_t v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  value = negative ? -v : v;
  return true;
}
