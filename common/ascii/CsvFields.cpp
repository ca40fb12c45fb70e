#include "common/ascii/CsvFields.h"

// The position is past the end (size + 1) once the last value was read.
bool CsvNextValue(CCsvReader& reader, std::string_view& value, std::string& unquoted) {
  value = {};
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
  if (text[i] != '"') {
    // The value runs to the comma; the next one starts after it.
    std::size_t end = i;
    while (end < text.size() && text[end] != ',') ++end;
    value = text.substr(i, end - i);
    reader.pos = end + 1;  // past the end when there was no comma
    return true;
  }
  ++i;
  std::size_t quote = text.find('"', i);
  if (quote == std::string_view::npos) {
    value = text.substr(i);
    i = text.size();
  } else if (quote + 1 >= text.size() || text[quote + 1] != '"') {
    // No doubled quote: the text between the quotes as it stands.
    value = text.substr(i, quote - i);
    i = quote + 1;
  } else {
    unquoted.clear();
    for (;;) {
      if (quote == std::string_view::npos) {
        unquoted.append(text.substr(i));
        i = text.size();
        break;
      }
      unquoted.append(text.substr(i, quote - i));
      i = quote + 1;
      if (i >= text.size() || text[i] != '"') break;
      unquoted += '"';
      ++i;
      quote = text.find('"', i);
    }
    value = unquoted;
  }
  std::size_t comma = text.find(',', i);
  reader.pos = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
  return true;
}

bool CsvNextValue(CCsvReader& reader, std::string& out) {
  std::string_view value;
  std::string unquoted;
  bool found = CsvNextValue(reader, value, unquoted);
  out.assign(value);
  return found;
}

CCsvFields::CCsvFields(std::string_view line) {
  CCsvReader reader{line};
  std::string value;
  while (CsvNextValue(reader, value)) m_fields.push_back(value);
}
