#include "common/records/SqlQuote.h"

std::string SqlQuote(std::string_view value) {
  if (value.find_first_of("'\"") == std::string_view::npos) return std::string(value);
  std::string out;
  out.reserve(value.size() + 32);
  for (char c : value) {
    if (c == '\'')
      out += "' & Chr(39) & '";
    else if (c == '"')
      out += "' & Chr(34) & '";
    else
      out += c;
  }
  return out;
}
