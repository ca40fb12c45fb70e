// Jet's Like operator.
#include "platform/dao/jet/JetSql.h"

#include <vector>

namespace platform::dao::jet {
namespace {

// Code points of a UTF-8 text; a byte that does not start a valid sequence
// stands for itself in a private range, so it only matches the same byte.
std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ok) {
      out.push_back(cp);
      i += static_cast<std::size_t>(len);
    } else {
      out.push_back(0x110000 + b);
      ++i;
    }
  }
  return out;
}

// Lower case of ASCII and Latin-1 letters (and the Latin-1 letters of cp1252).
char32_t fold(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x160 || c == 0x152 || c == 0x17D) return c + 1;  // Š Œ Ž
  if (c == 0x178) return 0xFF;                                 // Ÿ
  return c;
}

// One element of a pattern: a literal, ?, #, * or a bracketed list.
struct Element {
  enum Kind { Char, Any, Digit, Star, List };
  explicit Element(Kind k, char32_t ch = 0) : kind(k), c(ch) {}
  Kind kind;
  char32_t c;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;

  bool matches(char32_t v) const {
    switch (kind) {
      case Char: return fold(v) == c;
      case Any: return true;
      case Digit: return v >= '0' && v <= '9';
      case Star: return true;
      case List: {
        bool in = false;
        const char32_t f = fold(v);
        for (const auto& [lo, hi] : ranges) in = in || (f >= lo && f <= hi);
        return in != negated;
      }
    }
    return false;
  }
};

// The pattern's elements; false when a '[' is not closed. An empty list "[]"
// matches the empty text and is dropped.
bool compile(const std::vector<char32_t>& p, std::vector<Element>& out) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    if (c == '*') {
      if (out.empty() || out.back().kind != Element::Star) out.emplace_back(Element::Star);
    } else if (c == '?') {
      out.emplace_back(Element::Any);
    } else if (c == '#') {
      out.emplace_back(Element::Digit);
    } else if (c == '[') {
      std::size_t j = i + 1;
      Element e(Element::List);
      if (j < p.size() && p[j] == '!') {
        e.negated = true;
        ++j;
      }
      const std::size_t first = j;
      while (j < p.size() && p[j] != ']') {
        const char32_t lo = fold(p[j]);
        if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
          const char32_t hi = fold(p[j + 2]);
          e.ranges.emplace_back(lo, hi);
          j += 3;
        } else {
          e.ranges.emplace_back(lo, lo);
          ++j;
        }
      }
      if (j >= p.size()) return false;
      if (j == first && !e.negated) {
        i = j;
        continue;
      }
      if (j == first) e.kind = Element::Any;  // "[!]"
      out.push_back(std::move(e));
      i = j;
    } else {
      out.emplace_back(Element::Char, fold(c));
    }
  }
  return true;
}

}  // namespace

bool likeMatch(std::string_view pattern, std::string_view value) {
  std::vector<Element> pat;
  if (!compile(decode(pattern), pat)) return false;
  const std::vector<char32_t> v = decode(value);
  // Every element but * takes exactly one character, so going back to the
  // last * is enough.
  std::size_t p = 0, i = 0, starP = pat.size(), starI = 0;
  while (i < v.size()) {
    if (p < pat.size() && pat[p].kind == Element::Star) {
      starP = p++;
      starI = i;
    } else if (p < pat.size() && pat[p].matches(v[i])) {
      ++p;
      ++i;
    } else if (starP != pat.size()) {
      p = starP + 1;
      i = ++starI;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p].kind == Element::Star) ++p;
  return p == pat.size();
}

}  // namespace platform::dao::jet
