/*
 * Turns the raw text of one command item into usable pieces and into the form the log shows. Parse
 * separates the letter from the parameter text. Parameters splits that text at its commas and
 * decodes each piece afterwards, while Shown splits without decoding, so the log repeats the item
 * as it was given. ItemNumber then reads numbers from the decoded pieces.
 */
#include "update/CommandItem.h"

#include <cctype>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Stops after count - 1 commas: "a,b,c,d" with count 3 gives "a", "b" and "c,d". The resize fills
// a short list with empty strings, so callers can index every position below count without
// checking the length.
std::vector<std::string> Split(std::string_view text, int count) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (static_cast<int>(parts.size()) < count - 1) {
    const std::size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) break;
    parts.emplace_back(text.substr(pos, comma - pos));
    pos = comma + 1;
  }
  if (pos <= text.size()) parts.emplace_back(text.substr(pos));
  parts.resize(static_cast<std::size_t>(count));
  return parts;
}

}  // namespace

std::string DecodeItemText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

long ItemNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Tested before the multiplication, so the largest result is 1000000009, which still fits a
    // 32-bit long.
    if (value > 100000000L) break;  // far beyond any count or port an item gives
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

CCommandItem CCommandItem::Parse(std::string_view item) {
  CCommandItem parsed;
  if (!item.empty()) parsed.letter = item.front();
  if (item.size() > 2) parsed.parameter = std::string(item.substr(2));
  return parsed;
}

std::vector<std::string> CCommandItem::Parameters(int count) const {
  std::vector<std::string> parts = Split(parameter, count);
  // Decoding has to follow the split: a %2C then becomes a comma inside its parameter instead of
  // separating two.
  for (std::string& part : parts) part = DecodeItemText(part);
  return parts;
}

std::string CCommandItem::Shown(std::string_view item) const {
  int secret = 0, count = 0;
  switch (letter) {
    case 'R': secret = 3, count = 8; break;
    case 'D': secret = 3, count = 5; break;
    case 'E': secret = 9, count = 12; break;
    default: return std::string(item);
  }
  std::vector<std::string> parts = Split(parameter, count);
  // "R:a,b,c" is shown as "R:a,b,********". An empty password stays empty, so the log still tells
  // that none was given.
  std::string& hidden = parts[static_cast<std::size_t>(secret - 1)];
  if (!hidden.empty()) hidden = "********";
  std::string shown = std::string(item.substr(0, std::min<std::size_t>(item.size(), 2)));
  // Keep as many parameters as the item gave.
  int given = 1;
  for (char c : parameter) given += c == ',';
  for (int i = 0; i < std::min(given, count); ++i) {
    if (i > 0) shown += ',';
    shown += parts[static_cast<std::size_t>(i)];
  }
  return shown;
}
