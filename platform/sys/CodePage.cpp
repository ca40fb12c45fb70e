/*
 * Converts text between UTF-8, Windows-1252 and UTF-16 and counts or cuts it by characters.
 * Everything that reads UTF-8 goes through decodeUtf8, so all agree on where a broken sequence
 * ends. The two Windows-1252 directions copy runs of ASCII whole and decode only what lies between
 * them; the functions returning a string reserve room and then append.
 */
#include "platform/sys/CodePage.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace platform::sys {
namespace {

// Above U+10FFFF, so no decoded character can equal it.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Windows-1252 bytes 0x80..0x9F; the undefined ones keep their C1 value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

char32_t cp1252Char(unsigned char b) {
  return (b >= 0x80 && b <= 0x9F) ? kHigh[b - 0x80] : b;
}

int cp1252Byte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  // The C1 values kept in the table are found here as well, so U+0081 returns 0x81. U+0080 is not
  // in the table and gives -1.
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == cp) return static_cast<int>(0x80 + i);
  }
  return -1;
}

struct Decoded {
  char32_t cp;      // kInvalid for a broken sequence
  std::size_t len;  // bytes consumed, at least 1
};

// Decodes one character at text[pos]. A broken sequence consumes its lead byte
// and the continuation bytes that were valid so far (one '?' per broken
// sequence). Overlong forms, surrogates and values above U+10FFFF are broken.
Decoded decodeUtf8(std::string_view text, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t need;
  char32_t cp;
  // Narrowing the second byte is enough to refuse bad values early: after E0 a byte below A0 would
  // be overlong, after ED one above 9F a surrogate, after F0 one below 90 overlong, and after F4
  // one above 8F beyond U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1; cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2; cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3; cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // A stray continuation byte, C0 or C1 (overlong by nature), or F5 and up.
    return {kInvalid, 1};
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (pos + i >= text.size()) return {kInvalid, i};
    const auto b = static_cast<unsigned char>(text[pos + i]);
    const unsigned char min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
    // The offending byte is not consumed, as it may start a character of its own: E2 41 gives one
    // broken sequence, then A.
    if (b < min || b > max) return {kInvalid, i};
    // Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, i};
}

// Calls f with each character of text (kInvalid for a broken sequence).
template <class F>
void eachChar(std::string_view text, F f) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decodeUtf8(text, pos);
    pos += d.len;
    f(d.cp);
  }
}

}  // namespace

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      out += '?';
      return;
    }
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += '?';
  }
}

std::size_t asciiPrefix(std::string_view text) {
  std::size_t i = 0;
  // Eight bytes at a time while none has its high bit set.
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    // memcpy, because the text may start at any address and a direct 64-bit read needs alignment.
    std::memcpy(&word, text.data() + i, 8);
    // Leaves i at the start of the block; the byte loop below finds the exact place, and also
    // covers a tail shorter than eight.
    if (word & 0x8080808080808080ULL) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

void appendCp1252AsUtf8(std::string& out, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t ascii = asciiPrefix(bytes);
    out.append(bytes.data(), ascii);
    if (ascii == bytes.size()) break;
    appendUtf8(out, cp1252Char(static_cast<unsigned char>(bytes[ascii])));
    // Drops the run and the one high byte after it, so each turn makes progress.
    bytes.remove_prefix(ascii + 1);
  }
}

void appendUtf8AsCp1252(std::string& out, std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t ascii = asciiPrefix(text.substr(pos));
    out.append(text.data() + pos, ascii);
    pos += ascii;
    if (pos >= text.size()) break;
    const Decoded d = decodeUtf8(text, pos);
    pos += d.len;
    const int b = d.cp == kInvalid ? -1 : cp1252Byte(d.cp);
    out += b < 0 ? '?' : static_cast<char>(b);
  }
}

std::string cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  // Only a starting size: a high byte grows to two or three.
  out.reserve(bytes.size());
  appendCp1252AsUtf8(out, bytes);
  return out;
}

std::string utf8ToCp1252(std::string_view text) {
  std::string out;
  // Enough for the whole result, as each sequence of one or more bytes yields one.
  out.reserve(text.size());
  appendUtf8AsCp1252(out, text);
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      appendUtf8(out, u);  // a lone surrogate becomes '?'
    }
  }
  return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  eachChar(text, [&](char32_t cp) {
    if (cp == kInvalid) {
      out += u'?';
    } else if (cp >= 0x10000) {
      // The reverse split: 0x1F600 less 0x10000 is 0xF600, whose top ten bits give D83D and low
      // ten DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  });
  return out;
}

std::size_t utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) pos += decodeUtf8(text, pos).len;
  return n;
}

std::string_view utf8Prefix(std::string_view text, std::size_t maxChars) {
  std::size_t pos = 0;
  // Stops at the end of the text, so a maxChars beyond its length returns it whole.
  for (std::size_t n = 0; n < maxChars && pos < text.size(); ++n) pos += decodeUtf8(text, pos).len;
  return text.substr(0, pos);
}

}  // namespace platform::sys
