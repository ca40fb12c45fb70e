/*
 * Converts UTF-8 text to a charset chosen by name, going through UTF-16 or a code page helper; an
 * unknown name gives no value, which differs from an empty text.
 */
#include "mail/Charset.h"

#include "platform/sys/CodePage.h"

namespace mail {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Code points up to `highest` as single bytes, others as '?'.
std::string toSingleBytes(std::string_view utf8, char16_t highest) {
  // With a highest of 0x7F, U+00E9 gives one '?', and so does a character stored as a surrogate
  // pair.
  std::string out;
  for (const char16_t c : platform::sys::utf8ToUtf16(utf8)) {
    if (c >= 0xDC00 && c <= 0xDFFF) continue;  // the second half of a pair: its first made the '?'
    out += c <= highest ? static_cast<char>(c) : '?';
  }
  return out;
}

}  // namespace

std::optional<std::string> ToCharset(std::string_view utf8, std::string_view charset) {
  // The text is decoded and encoded again, not copied, so malformed input passes through the
  // converters too.
  if (sameName(charset, "utf-8")) return platform::sys::utf16ToUtf8(platform::sys::utf8ToUtf16(utf8));
  if (sameName(charset, "windows-1252")) return platform::sys::utf8ToCp1252(utf8);
  if (sameName(charset, "iso-8859-1")) return toSingleBytes(utf8, 0xFF);
  if (sameName(charset, "us-ascii")) return toSingleBytes(utf8, 0x7F);
  return std::nullopt;
}

}  // namespace mail
