/*
 * Scans Jet expressions as plain text: to fit a value into one, to list the names in one, or to
 * hide its literals before it is shown. The scanners walk left to right and jump over a whole
 * literal or bracketed name at a time, so the apostrophe in [Driver's] opens nothing. They share
 * OpensLiteral and LiteralEnd and so agree on where a literal ends. MaskLiteralsInText builds on
 * MaskExpressionLiterals.
 */
#include "common/records/SqlQuote.h"

std::string SqlQuote(std::string_view value) {
  if (value.find_first_of("'\"") == std::string_view::npos) return std::string(value);
  std::string out;
  out.reserve(value.size() + 32);
  for (char c : value) {
    // The first quote closes the caller's literal and the last one reopens it: O'Brien put into
    // '%s' reads 'O' & Chr(39) & 'Brien'.
    if (c == '\'')
      out += "' & Chr(39) & '";
    else if (c == '"')
      out += "' & Chr(34) & '";
    else
      out += c;
  }
  return out;
}

namespace {

// One fixed length for every literal, so the masked text does not show how long the hidden one
// was.
constexpr std::string_view kLiteralMask = "*******";

bool WordChar(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would fail the last test.
  auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u >= 0x80;
}

// The end (one past the closing character) of the literal opened at `i`;
// the text's size when it is not closed. A doubled quote inside a text
// literal stands for one quote.
std::size_t LiteralEnd(std::string_view text, std::size_t i, bool* pClosed = nullptr) {
  const char close = text[i];
  if (pClosed) *pClosed = true;
  for (std::size_t j = i + 1; j < text.size(); ++j) {
    if (text[j] != close) continue;
    // In 'it''s' the quotes at 3 and 4 are skipped as a pair and the one at 6 closes, which
    // returns 7. A # has no doubled form.
    if (close != '#' && j + 1 < text.size() && text[j + 1] == close) {
      ++j;
      continue;
    }
    return j + 1;
  }
  if (pClosed) *pClosed = false;
  return text.size();
}

bool OpensLiteral(char c) { return c == '\'' || c == '"' || c == '#'; }

}  // namespace

std::vector<std::string> ExpressionNames(std::string_view expression) {
  std::vector<std::string> names;
  std::size_t i = 0;
  while (i < expression.size()) {
    char c = expression[i];
    if (OpensLiteral(c)) {
      i = LiteralEnd(expression, i);
    } else if (c == '[') {
      std::size_t close = expression.find(']', i + 1);
      // Without a closing bracket the name runs to the end, and i then passes the size, which ends
      // the loop.
      if (close == std::string_view::npos) close = expression.size();
      names.emplace_back(expression.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (WordChar(c)) {
      // Digits are word characters too, so 12.5 gives the names 12 and 5.
      std::size_t end = i;
      while (end < expression.size() && WordChar(expression[end])) ++end;
      names.emplace_back(expression.substr(i, end - i));
      i = end;
    } else {
      ++i;
    }
  }
  return names;
}

std::string MaskExpressionLiterals(std::string_view expression) {
  std::string out;
  std::size_t i = 0;
  while (i < expression.size()) {
    char c = expression[i];
    if (c == '[') {
      std::size_t close = expression.find(']', i + 1);
      close = close == std::string_view::npos ? expression.size() : close + 1;
      out.append(expression.substr(i, close - i));
      i = close;
    } else if (OpensLiteral(c)) {
      bool closed = false;
      std::size_t end = LiteralEnd(expression, i, &closed);
      out += c;
      out += kLiteralMask;
      if (closed) out += c;
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string MaskLiteralsInText(std::string_view text, std::string_view expression) {
  std::string out(text);
  // An empty text is found at every position, so the loop below would never end.
  if (expression.empty()) return out;
  const std::string masked = MaskExpressionLiterals(expression);
  // The search resumes behind the replacement; an expression without literals is its own mask and
  // would otherwise be found again forever.
  for (std::size_t at = out.find(expression); at != std::string::npos; at = out.find(expression, at + masked.size()))
    out.replace(at, expression.size(), masked);
  // Literals quoted on their own elsewhere in the text.
  for (std::size_t i = 0; i < expression.size();) {
    if (expression[i] == '[') {
      std::size_t close = expression.find(']', i + 1);
      i = close == std::string_view::npos ? expression.size() : close + 1;
      continue;
    }
    if (!OpensLiteral(expression[i])) {
      ++i;
      continue;
    }
    std::size_t end = LiteralEnd(expression, i);
    std::string_view literal = expression.substr(i, end - i);
    std::string replacement = MaskExpressionLiterals(literal);
    // Passes over '' and a lone quote, which would match unrelated quotes in the message.
    if (literal.size() > 2)
      for (std::size_t at = out.find(literal); at != std::string::npos; at = out.find(literal, at + replacement.size()))
        out.replace(at, literal.size(), replacement);
    i = end;
  }
  return out;
}
