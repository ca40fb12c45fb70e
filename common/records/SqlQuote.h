#pragma once
#include <string>
#include <string_view>
#include <vector>

// Makes a value safe inside a single-quoted Jet literal of a filter
// ("[ID] = '%s'"): a single quote becomes ' & Chr(39) & ' and a double quote
// ' & Chr(34) & '; a value with neither comes back unchanged. The filter
// parser of the database layer reads the result as one text value.
std::string SqlQuote(std::string_view value);

// The names a Jet expression mentions: bracketed names ([A B]) and plain
// words outside its text and date literals, in order (keywords included).
std::vector<std::string> ExpressionNames(std::string_view expression);

// The expression with the inside of every text literal ('...' or "...") and
// date literal (#...#) replaced by asterisks; an unclosed literal is masked
// to the end.
std::string MaskExpressionLiterals(std::string_view expression);

// A database error text about `expression` with the expression's literals
// masked: the expression where it stands whole in the text, and any literal
// of it (with its quotes) found elsewhere.
std::string MaskLiteralsInText(std::string_view text, std::string_view expression);
