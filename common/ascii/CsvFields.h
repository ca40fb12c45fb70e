#pragma once
// Comma-separated value lines: the reader of one line's values and the list
// of a header line's column names.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A value line and the position of the next value.
struct CCsvReader {
  std::string_view text;
  std::size_t pos = 0;
};

// The next value of the line into `out`: blanks and tabs before it are
// skipped; a value in double quotes ends at its closing quote (two double
// quotes inside stand for one, anything after the closing quote up to the
// comma is dropped); any other value ends before the next comma. The
// position moves past the comma. False, with `out` empty, when the line has
// no further value.
bool CsvNextValue(CCsvReader& reader, std::string& out);
// The same value as a view: into the line, or into `unquoted` for a quoted
// value with doubled quotes. The view lasts while both do.
bool CsvNextValue(CCsvReader& reader, std::string_view& value, std::string& unquoted);

// The texts of one line (the column names of a header line) in order, with
// an iteration position.
class CCsvFields {
 public:
  CCsvFields() = default;
  // The values of a line, read with CsvNextValue.
  explicit CCsvFields(std::string_view line);

  void Add(std::string text) { m_fields.push_back(std::move(text)); }
  int GetCount() const { return static_cast<int>(m_fields.size()); }
  const std::string& At(int index) const { return m_fields[static_cast<std::size_t>(index)]; }

  // Iteration: back to the first text; the next text, or null after the last.
  void Rewind() { m_pos = 0; }
  const std::string* Next() { return m_pos < m_fields.size() ? &m_fields[m_pos++] : nullptr; }

 private:
  std::vector<std::string> m_fields;
  std::size_t m_pos = 0;
};
