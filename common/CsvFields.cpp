#include "common/CsvFields.h"

// The position is past the end (size + 1) once the last value was read.
bool CsvNextValue(CCsvReader& reader, std::string& out) {
  out.clear();
  std::string_view text = reader.text;
  if (reader.pos > text.size()) return false;
  std::size_t i = reader.pos;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i >= text.size()) {
    // Only blanks left: an empty last value after a comma, else no value.
    bool afterComma = reader.pos > 0;
    reader.pos = text.size() + 1;
    return afterComma;
  }
  if (text[i] == '"') {
    ++i;
    for (;;) {
      std::size_t quote = text.find('"', i);
      if (quote == std::string_view::npos) {
        out.append(text.substr(i));
        i = text.size();
        break;
      }
      out.append(text.substr(i, quote - i));
      i = quote + 1;
      if (i >= text.size() || text[i] != '"') break;
      out += '"';
      ++i;
    }
  } else {
    std::size_t end = text.find(',', i);
    out.assign(text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
    i = end == std::string_view::npos ? text.size() : end;
  }
  std::size_t comma = text.find(',', i);
  reader.pos = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
  return true;
}

CCsvFields::CCsvFields(std::string_view line) {
  CCsvReader reader{line};
  std::string value;
  while (CsvNextValue(reader, value)) m_fields.push_back(value);
}
