/*
 * Cuts an expression text into tokens, with a separate reader for form rules, formulas and
 * blank-separated postfix text. The readers share one position that only moves forward, and an
 * empty token means the end. Quoted texts of form rules are kept as written, while those of
 * formulas have their escapes, character codes and language references resolved. Resolved quotes
 * are written doubled, which the postfix reader turns back into single ones. The closed flag and
 * the list of bad escapes describe the latest quoted text, so a caller must look at them before
 * reading on.
 */
#include "common/expr/ExprScanner.h"

#include <string>
#include <string_view>
#include <utility>

#include "platform/sys/CodePage.h"

namespace {

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A %hh escape names a character of the 8-bit code page the layouts were
// written in (Windows-1252); in memory the text is UTF-8.
std::string CharacterOfCode(unsigned code) {
  // Code E4 is one byte in the code page but becomes the two bytes C3 A4 in UTF-8.
  const char byte = static_cast<char>(code & 0xFF);
  return platform::sys::cp1252ToUtf8(std::string_view(&byte, 1));
}

// Length of the UTF-8 sequence that begins at text[i] (1 for a stray byte).
std::size_t CharLength(const std::string& text, std::size_t i) {
  std::size_t n = 1;
  // Bytes from C0 up begin a sequence, and those of the form 10xxxxxx continue it: E2 82 AC counts
  // 3. A sequence cut off by the end of the text counts what is there.
  if (static_cast<unsigned char>(text[i]) >= 0xC0) {
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
  }
  return n;
}

}  // namespace

// The text source may be null; references are then kept as written. It is used while tokens are
// read, so it must outlive the scanner.
CExprScanner::CExprScanner(std::string text, const ExprTextSource* texts)
    : m_text(std::move(text)), m_texts(texts) {}

// "A1<=5" gives "A1", "<=" and "5". A run of other characters also takes in blanks and brackets,
// so "+(" is one token here.
std::string CExprScanner::NextToken() {
  if (!Has(m_pos)) return {};
  const std::size_t start = m_pos;
  const char c = m_text[m_pos++];
  if (IsUpper(c) || c == '_') {
    while (Has(m_pos) && (IsUpper(At(m_pos)) || IsDigit(At(m_pos)) || At(m_pos) == '~')) ++m_pos;
  } else if (IsDigit(c)) {
    while (Has(m_pos) && (IsDigit(At(m_pos)) || At(m_pos) == '.')) ++m_pos;
  } else if (c == '"') {
    // Steps back so that the text reader starts at the opening quote.
    m_pos = start;
    return FormRuleText();
  } else if (c != '(' && c != ')') {
    while (Has(m_pos)) {
      const char n = At(m_pos);
      if (IsUpper(n) || IsDigit(n) || n == '"' || n == '_') break;
      ++m_pos;
    }
  }
  return m_text.substr(start, m_pos - start);
}

// No escapes and no doubled quotes: the next quote ends the text.
std::string CExprScanner::FormRuleText() {
  m_badEscapes.clear();
  const std::size_t start = m_pos++;
  while (Has(m_pos) && At(m_pos) != '"') ++m_pos;
  m_textClosed = Has(m_pos);
  if (m_textClosed) ++m_pos;
  return m_text.substr(start, m_pos - start);
}

// Unlike in NextToken, names may contain dots or start with an apostrophe, numbers may start with
// a dot, and a bracket ends an operator. "2*(A.B" gives "2", "*", "(" and "A.B".
std::string CExprScanner::NextFormulaToken() {
  if (!Has(m_pos)) return {};
  const std::size_t start = m_pos;
  const char c = m_text[m_pos++];
  if (IsUpper(c) || c == '\'') {
    while (Has(m_pos)) {
      const char n = At(m_pos);
      if (!IsUpper(n) && !IsDigit(n) && n != '.' && n != '~') break;
      ++m_pos;
    }
  } else if (c == '"') {
    m_pos = start;
    return FormulaText();
  } else if (IsDigit(c) || c == '.') {
    while (Has(m_pos) && (IsDigit(At(m_pos)) || At(m_pos) == '.')) ++m_pos;
  } else if (c != '(' && c != ')') {
    while (Has(m_pos)) {
      const char n = At(m_pos);
      if (IsUpper(n) || IsDigit(n) || n == '"' || n == '(' || n == ')') break;
      ++m_pos;
    }
  }
  return m_text.substr(start, m_pos - start);
}

// A quote that comes out of a reference or a code is doubled, or it would read as the end of the
// text.
void CExprScanner::AppendResolved(std::string& token, std::string_view chars) {
  for (char ch : chars) {
    token += ch;
    if (ch == '"') token += '"';
  }
}

std::string CExprScanner::FormulaText() {
  m_badEscapes.clear();
  m_textClosed = false;
  std::string token(1, '"');
  ++m_pos;
  while (Has(m_pos)) {
    const char ch = m_text[m_pos];
    if (ch == '"') {
      if (At(m_pos + 1) == '"') {
        token += "\"\"";
        m_pos += 2;
        continue;
      }
      token += '"';
      ++m_pos;
      m_textClosed = true;
      break;
    }
    if (ch == '\\') {
      if (!Has(m_pos + 1)) {
        m_badEscapes.emplace_back("\\");
        token += '\\';
        ++m_pos;
        continue;
      }
      const char next = m_text[m_pos + 1];
      // A reference is one to six digits between backslashes; the limit keeps the number within
      // the range of a long. In "\12x" the closing backslash is missing, so only "2x" remains.
      if (IsDigit(next)) {
        const std::size_t first = m_pos + 1;
        std::size_t end = first;
        while (Has(end) && IsDigit(At(end)) && end - first < 6) ++end;
        if (!Has(end)) {
          // The reference runs into the end of the text: keep it as written.
          m_badEscapes.push_back(m_text.substr(m_pos, end - m_pos));
          token += m_text.substr(m_pos, end - m_pos);
          m_pos = end;
        } else if (At(end) == '\\') {
          const std::string digits = m_text.substr(first, end - first);
          if (m_texts) {
            AppendResolved(token, m_texts->LanguageText(std::stol(digits)));
          } else {
            token += m_text.substr(m_pos, end + 1 - m_pos);
          }
          m_pos = end + 1;
        } else {
          m_pos = first + 1;  // no reference: the backslash and the first digit go
        }
        continue;
      }
      if (next == '\\') {
        token += '\\';
      } else if (next == 'n') {
        token += '\n';
      } else if (next == 'r') {
        token += '\r';
      } else {
        // Skipping the whole UTF-8 character avoids leaving its trailing bytes behind as broken
        // text.
        m_pos += 1 + CharLength(m_text, m_pos + 1);  // an unknown escape is dropped whole
        continue;
      }
      m_pos += 2;
      continue;
    }
    if (ch == '%') {
      if (At(m_pos + 1) == '%') {
        token += '%';
        m_pos += 2;
        continue;
      }
      const int high = Has(m_pos + 1) ? HexValue(m_text[m_pos + 1]) : -1;
      const int low = Has(m_pos + 2) ? HexValue(m_text[m_pos + 2]) : -1;
      if (high >= 0 && low >= 0) {
        // %22 is a quote and therefore enters the token doubled.
        AppendResolved(token, CharacterOfCode(static_cast<unsigned>(high * 16 + low)));
        m_pos += 3;
      } else {
        // Cut off by the end of the text or not a code: the percent sign stays
        // and what follows is read as ordinary text.
        std::size_t end = m_pos + 1;
        // Up to two characters are recorded to show the bad code, but reading resumes right after
        // the percent sign: "%zq" is recorded whole and also stays in the token.
        for (int i = 0; i < 2 && Has(end); ++i) end += CharLength(m_text, end);
        m_badEscapes.push_back(m_text.substr(m_pos, end - m_pos));
        token += '%';
        ++m_pos;
      }
      continue;
    }
    token += ch;
    ++m_pos;
  }
  return token;
}

// Blanks separate tokens except inside quotes. The outer quotes stay and doubled ones become
// single, so "a""b c" is one token with a single quote between a and b.
std::string CExprScanner::NextPostfixToken() {
  while (Has(m_pos) && At(m_pos) == ' ') ++m_pos;
  std::string token;
  bool quoted = false;
  while (Has(m_pos)) {
    const char ch = m_text[m_pos];
    if (!quoted) {
      if (ch == ' ') break;
      token += ch;
      ++m_pos;
      quoted = ch == '"';
      continue;
    }
    ++m_pos;
    token += ch;
    if (ch == '"') {
      if (At(m_pos) != '"') break;  // the closing quote ends the token
      ++m_pos;                      // a doubled quote stands for one
    }
  }
  return token;
}
