/*
 * Compiles a weight string format into a list of parts and renders readings with it.
 * WeightTemplate::parse decodes the escapes and checks the fields up front, so render reports no
 * errors and only walks the parts in order, appending bytes. Both parse and decodeEscapes go
 * through decodeEscape, so an escape means the same in a format as in a plain text. The presets
 * hold undecoded template text, ready for parse.
 */
#include "tools/devsim/Template.h"

#include <cmath>
#include <cstdio>

namespace devsim {

namespace {

// The value 0 to 15 of a hex digit in either case, or -1, by which decodeEscape finds where the
// digits of \x end.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the escape at text[i] (a backslash) into out; returns the index
// after it.
size_t decodeEscape(std::string_view text, size_t i, std::string& out) {
  // A backslash at the very end has nothing to escape and is kept; the index returned is then
  // text.size(), which ends the caller's loop.
  if (i + 1 >= text.size()) {
    out += '\\';
    return i + 1;
  }
  char c = text[i + 1];
  switch (c) {
    case 'r': out += '\r'; return i + 2;
    case 'n': out += '\n'; return i + 2;
    case 't': out += '\t'; return i + 2;
    case '\\': case '{': case '}': out += c; return i + 2;
    case 'x': {
      // Takes at most two digits: \x2e5 is the byte 2e followed by the character 5, and \x7 before
      // a non-digit is the byte 7.
      size_t j = i + 2;
      int value = 0, digits = 0;
      while (j < text.size() && digits < 2 && hexValue(text[j]) >= 0) value = value * 16 + hexValue(text[j++]), ++digits;
      // \x without a digit is no escape: the backslash is put out below, and the caller reads the
      // x as an ordinary character.
      if (digits == 0) break;
      out += static_cast<char>(value);
      return j;
    }
    default: break;
  }
  out += '\\';
  return i + 1;
}

// "[+][0]W[.D]" of a weight field.
bool parseNumberSpec(std::string_view field, bool& signedValue, bool& zeroPad, int& width, int& decimals) {
  // The results are built up from what the caller passes, so they must come in as false and 0, as
  // in a new Part. An empty field is valid and leaves them so. "+07" gives signed, zero-padded,
  // width 7; "08.2" gives zero-padded, width 8, two decimals.
  size_t i = 0;
  if (i < field.size() && field[i] == '+') signedValue = true, ++i;
  // Just the first 0 is the padding flag; a later one is a digit of the width, so 010 pads to 10.
  if (i < field.size() && field[i] == '0') zeroPad = true, ++i;
  while (i < field.size() && field[i] >= '0' && field[i] <= '9') width = width * 10 + (field[i++] - '0');
  if (i < field.size() && field[i] == '.') {
    ++i;
    if (i == field.size()) return false;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') decimals = decimals * 10 + (field[i++] - '0');
  }
  // Leftover characters make the format invalid. The width limit keeps the padding well inside
  // render's 64-character buffer.
  return i == field.size() && width <= 40 && decimals <= 9;
}

}  // namespace

std::string decodeEscapes(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\\')
      i = decodeEscape(text, i, out);
    else
      out += text[i++];
  }
  return out;
}

std::string showBytes(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    // Unsigned, because a negative char would be widened with its sign and print as more than two
    // hex digits.
    auto c = static_cast<unsigned char>(ch);
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else if (c >= 0x20 && c < 0x7f) out += ch;
    else {
      // Room for the backslash, the x, two digits and the terminating null. Writing both digits
      // keeps a following digit apart: bytes 02 31 show as \x021, which decodeEscapes reads back
      // correctly.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::optional<WeightTemplate> WeightTemplate::parse(std::string_view text, std::string* error) {
  struct Field {
    const char* name;
    Kind kind;
    // For fields that show characters, the length is also the number of characters an argument
    // must supply: 2 for a flag, 3 for mode, 5 for status.
    const char* defaults;  // the characters shown without arguments
  };
  static const Field kFields[] = {
      {"weight", Kind::Weight, ""}, {"tare", Kind::Tare, ""},    {"sign", Kind::Sign, " -"},
      {"unit", Kind::Unit, ""},     {"mode", Kind::Mode, "GTN"}, {"motion", Kind::Motion, "M "},
      {"zero", Kind::Zero, "Z "},   {"under", Kind::Under, "U "}, {"over", Kind::Over, "O "},
      {"status", Kind::Status, "OMUZ "}, {"xor", Kind::Xor, ""},
      {"offline", Kind::Offline, "O "}, {"printed", Kind::Printed, "P "}, {"seq", Kind::Seq, ""},
  };
  auto failWith = [&](const std::string& message) -> std::optional<WeightTemplate> {
    if (error) *error = message;
    return std::nullopt;
  };
  WeightTemplate t;
  std::string literal;
  // Collects neighbouring literal characters into one Text part, and adds no part when there are
  // none.
  auto flushLiteral = [&] {
    if (literal.empty()) return;
    t.parts_.push_back({Kind::Text, literal});
    literal.clear();
  };
  for (size_t i = 0; i < text.size();) {
    // Tested before the braces, so that \{ gives a literal brace instead of opening a field.
    if (text[i] == '\\') {
      i = decodeEscape(text, i, literal);
      continue;
    }
    if (text[i] == '}') return failWith("unmatched '}' at " + std::to_string(i));
    if (text[i] != '{') {
      literal += text[i++];
      continue;
    }
    // The first closing brace ends the field, even after a backslash; an argument that needs this
    // character can write it as \x7d.
    size_t close = text.find('}', i);
    if (close == std::string_view::npos) return failWith("unclosed '{' at " + std::to_string(i));
    std::string_view inside = text.substr(i + 1, close - i - 1);
    i = close + 1;
    size_t colon = inside.find(':');
    // Without a colon the count is npos, which takes the whole of the inside as the name.
    std::string_view name = inside.substr(0, colon);
    std::string args = colon == std::string_view::npos ? std::string() : decodeEscapes(inside.substr(colon + 1));
    const Field* field = nullptr;
    for (const Field& f : kFields)
      if (name == f.name) field = &f;
    if (!field) return failWith("unknown field {" + std::string(name) + "}");
    Part part{field->kind, field->defaults};
    switch (field->kind) {
      case Kind::Weight:
      case Kind::Tare:
      case Kind::Seq:
        if (!parseNumberSpec(args, part.signedValue, part.zeroPad, part.width, part.decimals))
          return failWith("bad number format '" + args + "' in {" + std::string(name) + "}");
        break;
      case Kind::Unit:
      case Kind::Xor:
        if (!args.empty()) return failWith("{" + std::string(name) + "} takes no arguments");
        break;
      default: {
        // Must be read before the argument replaces the defaults, whose length it is.
        size_t wanted = part.text.size();
        if (args.empty()) break;
        if (wanted == 2 && args.size() == 1) args += ' ';  // a flag with only its "on" character
        if (args.size() != wanted)
          return failWith("{" + std::string(name) + "} takes " + std::to_string(wanted) + " characters");
        part.text = args;
      }
    }
    // The text before the field has to go into the list first, since render follows the order of
    // the parts.
    flushLiteral();
    t.parts_.push_back(std::move(part));
  }
  flushLiteral();
  return t;
}

std::string WeightTemplate::render(const Reading& r) const {
  std::string out;
  auto number = [&](const Part& p, double value) {
    // Without + in the format the minus is dropped, and {sign} can show it instead. With + a
    // negative value keeps its minus, but a positive one gets no plus: "+07" shows -5 as -000005
    // and 5 as 0000005.
    if (!p.signedValue) value = std::fabs(value);
    if (value == 0) value = 0;  // no "-0"
    char buf[64];
    // The width counts the point and a minus too, so 08.2 shows 123.45 as 00123.45. A longer
    // number is not cut to the width.
    std::snprintf(buf, sizeof buf, p.zeroPad ? "%0*.*f" : "%*.*f", p.width, p.decimals, value);
    out += buf;
  };
  auto flag = [&](const Part& p, bool on) { out += p.text[on ? 0 : 1]; };
  for (const Part& p : parts_) {
    switch (p.kind) {
      case Kind::Text: out += p.text; break;
      case Kind::Weight: number(p, r.weight); break;
      case Kind::Tare: number(p, r.tare); break;
      case Kind::Seq: number(p, static_cast<double>(r.seq)); break;
      case Kind::Offline: flag(p, r.offline); break;
      case Kind::Printed: flag(p, r.printed); break;
      // The first character is for zero and above, the second for below zero, so flag, which puts
      // its "on" character first, does not fit here.
      case Kind::Sign: out += p.text[r.weight < 0 ? 1 : 0]; break;
      case Kind::Unit: out += r.unit; break;
      case Kind::Mode: out += p.text[r.mode == 'T' ? 1 : r.mode == 'N' ? 2 : 0]; break;
      case Kind::Motion: flag(p, r.motion); break;
      case Kind::Zero: flag(p, r.zero); break;
      case Kind::Under: flag(p, r.under); break;
      case Kind::Over: flag(p, r.over); break;
      case Kind::Status:
        // One character has to stand for several states, so the first that holds wins: over,
        // motion, under, zero, then none. With over and zero both set, the default characters show
        // O.
        out += p.text[r.over ? 0 : r.motion ? 1 : r.under ? 2 : r.zero ? 3 : 4];
        break;
      case Kind::Xor: {
        unsigned char x = 0;
        // Covers the bytes put out so far, a start byte included, and nothing after the field. In
        // the "checked" preset that takes in the CR.
        for (char c : out) x ^= static_cast<unsigned char>(c);
        out += static_cast<char>(x);
        break;
      }
    }
  }
  return out;
}

const std::vector<Preset>& presets() {
  // Static, so the pointers that findPreset returns into the list stay valid after the call.
  static const std::vector<Preset> list = {
      {"polarity", "\\x02{sign}{weight:7}{unit}{mode}{status}\\r\\n", "L",
       "STX, sign, 7 digits blank-padded, unit, mode, status, CR LF"},
      {"zeropad", "\\x02{weight:+07} {unit}{mode}{motion}{zero}\\r", "L",
       "STX, 7 digits zero-padded (signed), blank, unit, mode, motion, zero, CR"},
      {"decimal", "\\x02{sign}{weight:08.2} {unit} {mode}{status}\\r\\n", "kg",
       "STX, sign, 8 characters with a decimal point, blank, 2-letter unit, blank, mode, status, CR LF"},
      {"checked", "\\x02{sign}{weight:6}{unit}{mode}{status}\\r{xor}", "L",
       "STX, sign, 6 digits, unit, mode, status, CR, XOR check byte"},
      {"plain", "{sign}{weight:7} {unit} {mode}{status}\\r\\n", "lb",
       "no start byte: sign, 7 digits, blank, unit, blank, mode, status, CR LF"},
      {"tally", "\\x02{sign}{weight:7}{unit}{mode}{status}{offline}{printed}\\r\\n", "L",
       "polarity with a tally printer's offline and printed markers before CR LF"},
  };
  return list;
}

const Preset* findPreset(std::string_view name) {
  for (const Preset& p : presets())
    if (name == p.name) return &p;
  return nullptr;
}

}  // namespace devsim
