#pragma once
// Tokens of Jet's SQL dialect; used by the translator only.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dao::jet::detail {

enum class Tok {
  End,      // after the last token
  Name,     // a bare name or keyword: letters, digits, _
  Bracket,  // [name]; text is the name without the brackets
  String,   // '...' or "..."; text is the value, doubled quotes made single
  Number,   // text as written: 12, 1.5, 2E-3, .5
  Date,     // #...#; text is what lies between the # signs
  Op,       // = <> < <= > >= + - * / \ ^ & ( ) , . ;
};

struct Token {
  Tok kind = Tok::End;
  std::string text;
};

// Splits a whole text into tokens (the last one is End).
// Throws JetError 3075 on an unclosed quote, bracket or date, or a character
// that has no place in the dialect.
std::vector<Token> tokenize(std::string_view text);

// ASCII case-insensitive comparison of a word with an upper-case keyword.
bool isWord(std::string_view word, std::string_view upperKeyword);

}  // namespace platform::dao::jet::detail
