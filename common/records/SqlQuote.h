#pragma once
#include <string>
#include <string_view>

// Makes a value safe inside a single-quoted Jet literal of a filter
// ("[ID] = '%s'"): a single quote becomes ' & Chr(39) & ' and a double quote
// ' & Chr(34) & '; a value with neither comes back unchanged. The filter
// parser of the database layer reads the result as one text value.
std::string SqlQuote(std::string_view value);
