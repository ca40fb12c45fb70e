/*
 * Expands printf-style placeholders from a typed argument list. formatText scans the text once,
 * parses each placeholder into a Placeholder and hands it with the next argument to filled, which
 * picks a formatter by conversion letter. Numbers end in printed, which builds a fresh C format
 * whose length and letter fit the C++ type passed; texts and characters end in padded, which
 * counts characters. The formatters start from zero or an empty text and overwrite it for the
 * types they handle, so a mismatched argument still has a defined result.
 */
#include "platform/sys/Format.h"

#include "platform/sys/CodePage.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace platform::sys {
namespace {

// Bounds the output one placeholder can ask for, and keeps the arithmetic in readNumber far from
// int overflow.
constexpr int kMaxWidth = 4096;

struct Placeholder {
  std::string flags;  // each of "-+ #0" at most once
  int width = -1;     // -1: none
  int precision = -1;
  char conversion = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads digits at text[i], capped at kMaxWidth.
int readNumber(std::string_view text, std::size_t& i) {
  // "5000" gives 4096, and further digits are still consumed so that parsing resumes after the
  // number. Without digits the result is 0, which makes "%.f" mean precision 0.
  int n = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) n = n >= kMaxWidth ? kMaxWidth : n * 10 + (text[i] - '0');
  return n > kMaxWidth ? kMaxWidth : n;
}

void skipLength(std::string_view text, std::size_t& i) {
  // Matched as a whole first: digits are not in the set below, so "I64d" would otherwise stop at
  // the '6' and count as unknown.
  if (text.compare(i, 3, "I64") == 0 || text.compare(i, 3, "I32") == 0) {
    i += 3;
    return;
  }
  while (i < text.size() && std::string_view("hlLqjztI").find(text[i]) != std::string_view::npos) ++i;
}

bool isConversion(char c) { return std::string_view("diuoxXcsfFeEgG").find(c) != std::string_view::npos; }

std::int64_t clampToInt(double d) {
  // Despite the name, a value out of range becomes 0, not the nearest limit. The test comes before
  // the cast because casting such a double is undefined; the upper bound is 2^63, one above the
  // largest int64.
  if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) return 0;
  return static_cast<std::int64_t>(d);
}

// The printf text of one value, from a format built here from the parsed placeholder only.
template <class T>
std::string printed(const Placeholder& ph, const char* length, char conversion, T value) {
  std::string fmt = "%" + ph.flags;
  if (ph.width >= 0) fmt += std::to_string(ph.width);
  if (ph.precision >= 0) fmt += "." + std::to_string(ph.precision);
  fmt += length;
  fmt += conversion;
  // The first call measures and the second writes. The type of value must match length and
  // conversion, as the compiler cannot check a format built at run time.
  const int n = std::snprintf(nullptr, 0, fmt.c_str(), value);
  // Zero is a proper result too: "%.0d" of 0 prints no characters.
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), fmt.c_str(), value);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Pads text to the placeholder's width in characters.
std::string padded(const Placeholder& ph, std::string text) {
  const std::size_t chars = utf8Length(text);
  // Text that is already wide enough is returned whole. The fill is spaces even with the '0' flag:
  // width 4 makes "ab" into "  ab", or "ab  " with '-'.
  if (ph.width < 0 || chars >= static_cast<std::size_t>(ph.width)) return text;
  const std::string fill(static_cast<std::size_t>(ph.width) - chars, ' ');
  return ph.flags.find('-') != std::string::npos ? text + fill : fill + text;
}

// A code point as text; 0 gives nothing.
std::string characterText(char32_t cp) {
  std::string out;
  if (cp != 0) appendUtf8(out, cp);
  return out;
}

// The character a number stands for: 1..255 a Windows-1252 byte, above that
// a code point.
std::string numberCharacterText(std::int64_t v) {
  // Tested before the casts below, which would turn a negative number into some unrelated
  // character.
  if (v < 0 || v > 0x10FFFF) return "?";
  if (v == 0) return {};
  if (v < 0x100) return cp1252ToUtf8(std::string(1, static_cast<char>(v)));
  return characterText(static_cast<char32_t>(v));
}

std::string formatSigned(const Placeholder& ph, const FormatArg::Value& v) {
  std::int64_t n = 0;
  if (const auto* i = std::get_if<std::int64_t>(&v)) n = *i;
  if (const auto* u = std::get_if<std::uint64_t>(&v)) {
    // Such a value would turn negative as a signed number, so it is printed unsigned.
    if (*u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return printed(ph, "ll", 'u', static_cast<unsigned long long>(*u));
    }
    n = static_cast<std::int64_t>(*u);
  }
  if (const auto* d = std::get_if<double>(&v)) n = clampToInt(*d);
  if (const auto* c = std::get_if<char32_t>(&v)) n = *c;
  return printed(ph, "ll", 'd', static_cast<long long>(n));
}

std::string formatUnsigned(const Placeholder& ph, const FormatArg::Value& v) {
  std::int64_t n = 0;
  std::uint64_t u = 0;
  if (const auto* p = std::get_if<std::uint64_t>(&v)) u = *p;
  if (const auto* p = std::get_if<std::int64_t>(&v)) n = *p;
  if (const auto* p = std::get_if<double>(&v)) n = clampToInt(*p);
  if (const auto* p = std::get_if<char32_t>(&v)) u = *p;
  if (n < 0) {
    // Arguments were widened to 64 bits, so -1 is narrowed back here and %x prints ffffffff. A
    // value such as -3000000000 does not fit 32 bits and keeps its 64-bit form.
    const bool fits32 = n >= std::numeric_limits<std::int32_t>::min();
    u = fits32 ? static_cast<std::uint32_t>(n) : static_cast<std::uint64_t>(n);
  } else if (n > 0) {
    u = static_cast<std::uint64_t>(n);
  }
  return printed(ph, "ll", ph.conversion, static_cast<unsigned long long>(u));
}

std::string formatReal(const Placeholder& ph, const FormatArg::Value& v) {
  double d = 0;
  if (const auto* p = std::get_if<double>(&v)) d = *p;
  if (const auto* p = std::get_if<std::int64_t>(&v)) d = static_cast<double>(*p);
  if (const auto* p = std::get_if<std::uint64_t>(&v)) d = static_cast<double>(*p);
  if (const auto* p = std::get_if<char32_t>(&v)) d = *p;
  return printed(ph, "", ph.conversion, d);
}

std::string formatString(const Placeholder& ph, const FormatArg::Value& v) {
  std::string text;
  if (const auto* s = std::get_if<std::string>(&v)) text = *s;
  if (const auto* c = std::get_if<char32_t>(&v)) text = characterText(*c);
  if (std::holds_alternative<std::int64_t>(v) || std::holds_alternative<std::uint64_t>(v) ||
      std::holds_alternative<double>(v)) {
    // The number is printed without the caller's flags, width and precision; precision then cuts
    // its characters and the width pads it. So "%5.2s" of 1234 gives "   12".
    Placeholder plain;
    plain.conversion = std::holds_alternative<double>(v) ? 'g' : 'd';
    text = plain.conversion == 'g' ? formatReal(plain, v) : formatSigned(plain, v);
  }
  if (ph.precision >= 0) text = std::string(utf8Prefix(text, static_cast<std::size_t>(ph.precision)));
  return padded(ph, std::move(text));
}

std::string formatCharacter(const Placeholder& ph, const FormatArg::Value& v) {
  std::string text;
  if (const auto* s = std::get_if<std::string>(&v)) text = std::string(utf8Prefix(*s, 1));
  if (const auto* c = std::get_if<char32_t>(&v)) text = characterText(*c);
  if (const auto* i = std::get_if<std::int64_t>(&v)) text = numberCharacterText(*i);
  if (const auto* u = std::get_if<std::uint64_t>(&v)) {
    // Large values are mapped to -1, which prints '?', before the cast could make them negative or
    // misleading.
    text = numberCharacterText(*u > 0x10FFFF ? -1 : static_cast<std::int64_t>(*u));
  }
  if (const auto* d = std::get_if<double>(&v)) text = numberCharacterText(clampToInt(*d));
  return padded(ph, std::move(text));
}

std::string filled(const Placeholder& ph, const FormatArg::Value& v) {
  switch (ph.conversion) {
    case 'd':
    case 'i': return formatSigned(ph, v);
    case 'u':
    case 'o':
    case 'x':
    case 'X': return formatUnsigned(ph, v);
    case 's': return formatString(ph, v);
    case 'c': return formatCharacter(ph, v);
    // isConversion has let through only the listed letters, so what remains here is f, F, e, E, g
    // or G.
    default: return formatReal(ph, v);
  }
}

// The value of an argument for a '*': 0 when it is not a number.
std::int64_t starValue(const FormatArg::Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (const auto* u = std::get_if<std::uint64_t>(&v)) {
    return *u > kMaxWidth ? kMaxWidth : static_cast<std::int64_t>(*u);
  }
  if (const auto* d = std::get_if<double>(&v)) return clampToInt(*d);
  return 0;
}

// Callers deal with negative values first, so the result lies in 0..4096.
int capped(std::int64_t n) { return n > kMaxWidth ? kMaxWidth : static_cast<int>(n); }

}  // namespace

// A char is stored as the character its Windows-1252 byte stands for, so
// that %c and %s show the same character.
FormatArg::FormatArg(char c) : value_(static_cast<char32_t>(utf8ToUtf16(cp1252ToUtf8(std::string(1, c)))[0])) {}

std::string formatText(std::string_view text, const std::vector<FormatArg>& args) {
  std::string out;
  // A guess that saves reallocations; the text may grow beyond it.
  out.reserve(text.size() + 16 * args.size());
  std::size_t next = 0;  // the next argument
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    const std::size_t start = i++;
    if (i < text.size() && text[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Placeholder ph;
    bool missing = false;
    for (; i < text.size() && std::string_view("-+ #0").find(text[i]) != std::string_view::npos; ++i) {
      // Repeated flags are dropped, so the format built in printed stays short however many the
      // text holds.
      if (ph.flags.find(text[i]) == std::string::npos) ph.flags += text[i];
    }
    if (i < text.size() && text[i] == '*') {
      ++i;
      if (next < args.size()) {
        std::int64_t w = starValue(args[next++].value());
        if (w < 0) {
          if (ph.flags.find('-') == std::string::npos) ph.flags += '-';
          // A width of -10 becomes the '-' flag and width 10. The limit is tested before negating,
          // because the lowest int64 has no positive counterpart.
          w = w < -kMaxWidth ? kMaxWidth : -w;
        }
        ph.width = capped(w);
      } else {
        // Parsing goes on to find the placeholder's end, so that its whole text can be copied to
        // the output.
        missing = true;
      }
    } else if (i < text.size() && isDigit(text[i])) {
      ph.width = readNumber(text, i);
    }
    if (i < text.size() && text[i] == '.') {
      ++i;
      if (i < text.size() && text[i] == '*') {
        ++i;
        if (next < args.size()) {
          const std::int64_t p = starValue(args[next++].value());
          ph.precision = p < 0 ? -1 : capped(p);
        } else {
          missing = true;
        }
      } else {
        ph.precision = readNumber(text, i);
      }
    }
    skipLength(text, i);
    // The character that ended the parse is not consumed: "%5%d" copies "%5" and then reads "%d"
    // as a placeholder of its own.
    if (i >= text.size() || !isConversion(text[i])) {
      out.append(text.substr(start, i - start));  // not a placeholder: the text as it is
      continue;
    }
    ph.conversion = text[i++];
    if (missing || next >= args.size()) {
      out.append(text.substr(start, i - start));
      continue;
    }
    // The value comes after the arguments taken for '*': "%*d" with 4 and 7 uses 4 as the width
    // and prints "   7".
    out += filled(ph, args[next++].value());
  }
  return out;
}

}  // namespace platform::sys
