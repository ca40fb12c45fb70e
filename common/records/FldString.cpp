/*
 * Keeps text fields and moves them to and from the ASCII form, in which control characters and
 * back-quotes are escaped. AsciiStored adds the outer quotes and the escapes; ParseStored expects
 * the outer quotes to be gone and decodes the back-quote forms.
 */
#include "common/records/FldString.h"

#include <cstdio>

#include "platform/sys/CodePage.h"

void CFldString::AssignNewFrom(const CFldItem& other) {
  // An item of another type leaves the field as it was, where the number items would take zero.
  if (other.GetType() == FLD_STRING) SetNew(static_cast<const CFldString&>(other).GetCurrent());
}

void CFldString::AssignStoredFrom(const CFldItem& other) {
  if (other.GetType() == FLD_STRING) m_stored = static_cast<const CFldString&>(other).GetStored();
}

void CFldString::AsciiStored(std::string& text) const {
  if (m_stored.empty()) return;
  text += '"';
  for (std::size_t i = 0; i < m_stored.size(); ++i) {
    // Runs of ordinary characters are copied whole.
    std::size_t run = i;
    // Without the unsigned cast, UTF-8 bytes above 127 could be negative and pass for control
    // characters.
    while (run < m_stored.size() && static_cast<unsigned char>(m_stored[run]) >= 32 && m_stored[run] != '"' &&
           m_stored[run] != '`')
      ++run;
    if (run > i) {
      text.append(m_stored, i, run - i);
      i = run;
      // Without this break the string's terminator would be written as "`0000".
      if (i >= m_stored.size()) break;
    }
    char c = m_stored[i];
    auto code = static_cast<unsigned char>(c);
    if (code < 32) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "`%04X", code);
      text += hex;
    } else {
      if (c == '"' || c == '`') text += c;
      text += c;
    }
  }
  text += '"';
}

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

void CFldString::ParseStored(std::string_view text) {
  // No back-quote: the text as it stands (LN characters need at least LN bytes).
  if (text.find('`') == std::string_view::npos) {
    if (m_byLn != 0 && text.size() > m_byLn) text = platform::sys::utf8Prefix(text, m_byLn);
    m_stored.assign(text);
    return;
  }
  std::string value;
  value.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '`') {
      value += text[i];
      continue;
    }
    // This must come before the hex digits: a doubled back-quote has none after it and would
    // vanish.
    if (i + 1 < text.size() && text[i + 1] == '`') {
      value += '`';
      ++i;
      continue;
    }
    // Up to four hex digits give one character.
    char32_t code = 0;
    std::size_t j = i + 1;
    // "`0041B" gives 'A' and then an ordinary 'B', since the loop stops after four digits. A code
    // of 0, or no digits, adds nothing.
    for (; j < text.size() && j <= i + 4 && hexDigit(text[j]) >= 0; ++j) code = code * 16 + hexDigit(text[j]);
    if (code != 0) platform::sys::appendUtf8(value, code);
    i = j - 1;
  }
  // The cut follows the decoding, so an escape counts as one character.
  if (m_byLn != 0) value.resize(platform::sys::utf8Prefix(value, m_byLn).size());
  m_stored = std::move(value);
}

void CFldString::Format(std::string& out, int width, int /*decimals*/, unsigned flags) const {
  bool quoted = (flags & fmtflag::QuoteComma) && m_stored.find(',') != std::string::npos;
  std::string text = width == 0 ? m_stored : LeftAlign(m_stored, width);
  // The quotes go around the aligned text and so come on top of the width.
  out = quoted ? "\"" + text + "\"" : text;
}
