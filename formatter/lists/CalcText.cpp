#include "formatter/lists/CalcText.h"

#include <cctype>

namespace calctext {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// The characters of names and numbers.
bool IsWordChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'; }
// For finding THEN as a word of its own, '_' belongs to the name.
bool IsNameChar(char c) { return IsWordChar(c) || c == '_' || (c >= 'a' && c <= 'z'); }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}
std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Upper case, except between double quotes (a quote left open runs to the
// end of the line).
std::string UpperOutsideQuotes(std::string_view line) {
  std::string out(line);
  bool quoted = false;
  for (char& c : out) {
    if (c == '"') quoted = !quoted;
    else if (!quoted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// The place of THEN standing as a word of its own outside quotes, from `from`.
std::size_t FindThen(std::string_view line, std::size_t from) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (quoted || i < from || line.substr(i, 4) != "THEN") continue;
    const bool before = i == 0 || !IsNameChar(line[i - 1]);
    const bool after = i + 4 >= line.size() || !IsNameChar(line[i + 4]);
    if (before && after) return i;
  }
  return std::string_view::npos;
}

class Converter {
 public:
  void Line(std::string_view raw);
  Conversion Finish();

 private:
  void Tokens(std::string_view text);
  void Token(std::string_view token);
  void Separate() {
    if (!m_out.body.empty()) m_out.body += ',';
  }
  void Fail(const char* message) {
    m_out.ok = false;
    m_out.errors.emplace_back(message);
  }

  Conversion m_out;
  int m_depth = 0;
  bool m_firstEquals = false;
};

void Converter::Line(std::string_view raw) {
  const std::string upper = UpperOutsideQuotes(raw);
  const std::string_view line = TrimLeft(upper);
  // A line of blanks alone is an empty line: an empty item would end the
  // script where it stands.
  if (line.empty()) return;
  m_firstEquals = true;
  std::size_t blank = 0;
  while (blank < line.size() && !IsBlank(line[blank])) ++blank;
  if (blank == line.size()) blank = 0;  // no blank: neither IF nor END IF
  if (blank == 2 && line.starts_with("IF")) {
    const std::size_t then = FindThen(line, 2);
    if (then == std::string_view::npos) return Fail(kIfWithoutThen);
    if (!Trim(line.substr(then + 4)).empty()) {
      // The block is still open: its END IF is not a second fault.
      ++m_depth;
      return Fail(kAfterThen);
    }
    Separate();
    m_out.body += '?';
    m_firstEquals = false;
    Tokens(line.substr(2, then - 2));
    ++m_depth;
    return;
  }
  if (blank == 3 && line.starts_with("END")) {
    const std::string_view rest = TrimLeft(line.substr(3));
    if (rest == "IF" || (rest.size() > 2 && rest.starts_with("IF") && IsBlank(rest[2]))) {
      --m_depth;
      Separate();
      m_out.body += ';';
      return;
    }
    return Fail(kExpectingIf);
  }
  Separate();
  Tokens(line);
}

// Tokens: runs of word characters, runs of other characters, and quoted
// texts, which stay whole; blanks between them only separate.
void Converter::Tokens(std::string_view text) {
  text = Trim(text);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    std::size_t end = i + 1;
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    if (c == '"') {
      end = text.find('"', i + 1);
      end = end == std::string_view::npos ? text.size() : end + 1;
    } else if (IsWordChar(c)) {
      while (end < text.size() && IsWordChar(text[end])) ++end;
    } else {
      while (end < text.size() && !IsWordChar(text[end]) && !IsBlank(text[end]) && text[end] != '"') ++end;
    }
    Token(text.substr(i, end - i));
    i = end;
  }
}

void Converter::Token(std::string_view token) {
  if (token == "AND") m_out.body += "&&";
  else if (token == "OR") m_out.body += "||";
  else if (token == "=" && m_firstEquals) {
    m_out.body += '#';
    m_firstEquals = false;
  } else {
    m_out.body += token;
  }
}

Conversion Converter::Finish() {
  if (m_depth != 0) Fail(kMismatch);
  return std::move(m_out);
}

}  // namespace

std::size_t HeadLength(std::string_view stored) {
  if (!stored.starts_with('>')) return 0;
  const std::size_t question = stored.find('?');
  return question == std::string_view::npos ? 0 : question + 1;
}

std::string FormatCalc(std::string_view stored) {
  std::string shown;
  int depth = 0;
  bool inIf = false, quoted = false;
  auto newLine = [&] {
    shown += "\r\n";
    shown.append(static_cast<std::size_t>(depth), '\t');
  };
  for (std::size_t i = HeadLength(stored); i < stored.size(); ++i) {
    const char c = stored[i];
    const char next = i + 1 < stored.size() ? stored[i + 1] : '\0';
    if (quoted || c == '"') {
      if (c == '"') quoted = !quoted;
      shown += c;
      continue;
    }
    switch (c) {
      case ',':
        if (inIf) {
          shown += " THEN";
          inIf = false;
          ++depth;
        }
        if (next != ';') newLine();
        break;
      case '#': shown += " = "; break;
      case '?':
        shown += "IF ";
        inIf = true;
        break;
      case ';':
        if (depth > 0) --depth;
        newLine();
        shown += "END IF";
        break;
      case '|':
      case '&':
        if (next == c) {
          shown += c == '|' ? " OR " : " AND ";
          ++i;
        } else {
          shown += c;
        }
        break;
      default: shown += c; break;
    }
  }
  return shown;
}

Conversion ConvertCalc(std::string_view shown) {
  Converter converter;
  std::size_t start = 0;
  while (start <= shown.size()) {
    std::size_t end = shown.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = shown.size();
    if (end > start) converter.Line(shown.substr(start, end - start));
    start = end + 1;
  }
  return converter.Finish();
}

}  // namespace calctext
