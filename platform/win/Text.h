#pragma once
// UTF-8 helpers of the controls (positions in controls count characters).
#include <string>

namespace platform::win {

std::u32string toUtf32(const std::string& utf8);
std::string toUtf8(const std::u32string& text);
std::string toUtf8(char32_t c);
// Characters in a UTF-8 text.
std::size_t charCount(const std::string& utf8);

}  // namespace platform::win
