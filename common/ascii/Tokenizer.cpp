/*
 * Cuts quoted texts into tokens, with the position in CTokenizer as the state kept between calls.
 * Both functions skip blanks first and leave the position just behind the token, behind its
 * closing quote or brace if it had one. A missing closing mark ends the token at the end of the
 * text.
 */
#include "common/ascii/Tokenizer.h"

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }

void skipBlanks(CTokenizer& tok) {
  while (tok.pos < tok.text.size() && isBlank(tok.text[tok.pos])) ++tok.pos;
}
}  // namespace

std::string NextToken(CTokenizer& tok) {
  if (tok.pos >= tok.text.size()) return {};
  skipBlanks(tok);
  if (tok.pos >= tok.text.size()) return {};
  if (tok.text[tok.pos] == '"') {
    std::size_t start = tok.pos + 1;
    std::size_t close = tok.text.find('"', start);
    if (close == std::string::npos) {
      tok.pos = tok.text.size();
      return tok.text.substr(start);
    }
    tok.pos = close + 1;
    return tok.text.substr(start, close - start);
  }
  tok.pos = tok.text.size();
  return tok.text;
}

std::string NextTokenBraced(CTokenizer& tok) {
  if (tok.pos >= tok.text.size()) return {};
  skipBlanks(tok);
  const std::string& s = tok.text;
  std::size_t i = tok.pos;
  if (i >= s.size()) return {};
  std::string out;
  if (s[i] == '"') {
    for (++i; i < s.size(); ++i) {
      if (s[i] == '"') {
        if (i + 1 < s.size() && s[i + 1] == '"') {
          out += '"';
          ++i;
          continue;
        }
        ++i;
        break;
      }
      out += s[i];
    }
  } else if (s[i] == '{') {
    // Quote marks switch the brace counting off and on: in {a "}" {b}} the quoted brace is passed
    // over, {b} takes the depth to 2 and back, and the last brace ends the token.
    int depth = 1;
    bool quoted = false;
    for (++i; i < s.size(); ++i) {
      char c = s[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && c == '{') {
        ++depth;
      } else if (!quoted && c == '}' && --depth == 0) {
        ++i;
        break;
      }
      out += c;
    }
  } else {
    while (i < s.size() && !isBlank(s[i])) out += s[i++];
  }
  tok.pos = i;
  return out;
}
