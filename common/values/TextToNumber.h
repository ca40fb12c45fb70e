#pragma once
#include <cstdint>
#include <string_view>

// Numbers read from the start of a text as the C library's decimal
// conversions read them: leading blanks (and tabs, line ends) skipped, an
// optional sign, then as many characters as fit; 0 when nothing fits. The
// decimal point is always '.', whatever the process locale says. A whole
// number beyond the range of the result type gives the nearest limit.
double TextToDouble(std::string_view text);
int TextToInt(std::string_view text);
std::int32_t TextToLong(std::string_view text);

// Fast readers of the plain forms record files hold, for callers that fall
// back on the C library's conversions otherwise. A plain decimal is an
// optional '-', one or more digits and optionally '.' and digits: it is
// read correctly rounded, as strtod reads it in the "C" locale. A plain whole
// number is an optional '-' and 1 to 9 digits, as strtol reads it. The whole
// text must be the number; false, with `value` unchanged, for any other text.
bool PlainDecimal(std::string_view text, double& value);
bool PlainWhole(std::string_view text, std::int32_t& value);
