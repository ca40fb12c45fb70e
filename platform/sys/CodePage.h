#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Code-page conversions: the stand-in for the system's multi-byte/wide
// conversions. Text in memory is UTF-8; the 8-bit files, protocols and
// records of the system are Windows-1252 and the wide records UTF-16.
//
// Every conversion accepts any input: an invalid UTF-8 sequence (or an
// unpaired UTF-16 surrogate) becomes one '?', as does a character that has no
// Windows-1252 form. The five bytes Windows-1252 leaves undefined (0x81 0x8D
// 0x8F 0x90 0x9D) are read as the C1 controls of the same value and written
// back as those bytes, so every byte string survives the round trip
// utf8ToCp1252(cp1252ToUtf8(bytes)).
namespace platform::sys {

std::string cp1252ToUtf8(std::string_view bytes);
std::string utf8ToCp1252(std::string_view text);

// The same conversions appending to `out` (runs of ASCII copied whole).
void appendCp1252AsUtf8(std::string& out, std::string_view bytes);
void appendUtf8AsCp1252(std::string& out, std::string_view text);
// The length of the leading run of ASCII bytes (below 0x80).
std::size_t asciiPrefix(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);
std::u16string utf8ToUtf16(std::string_view text);

// Character helpers over UTF-8 text (an invalid sequence counts as one
// character, as it becomes one '?' when converted).
std::size_t utf8Length(std::string_view text);
// The first maxChars characters of text (whole sequences only).
std::string_view utf8Prefix(std::string_view text, std::size_t maxChars);
// Appends the UTF-8 form of a code point; a surrogate or a value above
// U+10FFFF appends '?'.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace platform::sys
