/*
 * Cuts a query text into tokens in one pass, choosing each token's kind from its first character.
 * Keywords come out as ordinary names, to be recognised with isWord, and the list closes with an
 * End token. Text that fits no token stops the whole scan with a JetError quoting the full input.
 */
#include "platform/dao/jet/JetLexer.h"

#include "platform/dao/jet/JetSql.h"

namespace platform::dao::jet::detail {
namespace {

// Bytes from 0x80 up count as letters, so a name with UTF-8 characters stays in one token.
bool nameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u >= 0x80;
}
bool digit(char c) { return c >= '0' && c <= '9'; }
bool namePart(char c) { return nameStart(c) || digit(c); }
bool space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

[[noreturn]] void fail(std::string_view what, std::string_view text) {
  throw JetError(kErrSyntax, std::string(what) + " in query expression '" + std::string(text) + "'.");
}

}  // namespace

// Only a to z are folded, and upperKeyword must already be in upper case or nothing matches.
bool isWord(std::string_view word, std::string_view upperKeyword) {
  if (word.size() != upperKeyword.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != upperKeyword[i]) return false;
  }
  return true;
}

std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (space(c)) {
      ++i;
    } else if (nameStart(c)) {
      const std::size_t start = i;
      while (i < s.size() && namePart(s[i])) ++i;
      // A dot begins a number if a digit follows, as in ".5"; otherwise it falls through to the
      // operators.
      out.push_back({Tok::Name, std::string(s.substr(start, i - start))});
    } else if (digit(c) || (c == '.' && i + 1 < s.size() && digit(s[i + 1]))) {
      const std::size_t start = i;
      while (i < s.size() && digit(s[i])) ++i;
      if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && digit(s[i])) ++i;
      }
      if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // Looks ahead with j and moves i only once a digit is found. "2E-3" becomes one number,
        // while "2E" leaves the E for the check below to reject.
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && digit(s[j])) {
          i = j;
          while (i < s.size() && digit(s[i])) ++i;
        }
      }
      // Refuses "12ab" and "1.2.3" instead of splitting them into two tokens.
      if (i < s.size() && (namePart(s[i]) || s[i] == '.')) fail("Syntax error in number", s);
      out.push_back({Tok::Number, std::string(s.substr(start, i - start))});
    } else if (c == '\'' || c == '"') {
      std::string value;
      ++i;
      for (;;) {
        if (i >= s.size()) fail("Syntax error in string", s);
        // A doubled quote stands for one: 'it''s' gives it's. The other quote character is plain
        // content.
        if (s[i] == c) {
          if (i + 1 < s.size() && s[i + 1] == c) {
            value += c;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += s[i++];
      }
      out.push_back({Tok::String, std::move(value)});
    } else if (c == '[') {
      // Everything up to the first ] is the name, so blanks and operators may appear in it.
      const std::size_t end = s.find(']', i + 1);
      if (end == std::string_view::npos) fail("Missing ), ], or Item", s);
      const std::string_view name = s.substr(i + 1, end - i - 1);
      if (name.empty() || name.find('[') != std::string_view::npos) fail("Invalid bracketing of name", s);
      out.push_back({Tok::Bracket, std::string(name)});
      i = end + 1;
    } else if (c == '#') {
      const std::size_t end = s.find('#', i + 1);
      if (end == std::string_view::npos) fail("Syntax error in date", s);
      // The content isn't checked here; any text between the signs becomes a Date token.
      out.push_back({Tok::Date, std::string(s.substr(i + 1, end - i - 1))});
      i = end + 1;
    } else {
      // Two-character operators are tried first, or "<=" would split into "<" and "=".
      static const std::string_view two[] = {"<>", "<=", ">="};
      std::string op;
      for (const auto t : two)
        if (s.substr(i, 2) == t) op = t;
      if (op.empty()) {
        if (std::string_view("=<>+-*/\\^&(),.;").find(c) == std::string_view::npos)
          fail("Syntax error (missing operator)", s);
        op = std::string(1, c);
      }
      // Must come before the move, which leaves op's length unspecified.
      i += op.size();
      out.push_back({Tok::Op, std::move(op)});
    }
  }
  out.push_back({Tok::End, {}});
  return out;
}

}  // namespace platform::dao::jet::detail
