#pragma once
// Two small tokenizers over quoted texts; each call takes the next token of
// the text and moves the position on.

#include <cstddef>
#include <string>

struct CTokenizer {
  std::string text;
  std::size_t pos = 0;
};

// Blanks and tabs skipped; a double-quoted token is the text up to the next
// double quote (or the end). Any other text is taken whole: the token is the
// tokenizer's entire text and the position moves to its end. Empty at the
// end.
std::string NextToken(CTokenizer& tok);

// Blanks and tabs skipped; a double-quoted token (two double quotes inside
// give one); a braced group, up to its matching closing brace, where braces
// inside double quotes do not count (the quotes stay in the token); else a
// word up to the next blank or tab. Empty at the end.
std::string NextTokenBraced(CTokenizer& tok);
