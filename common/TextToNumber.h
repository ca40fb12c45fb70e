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
