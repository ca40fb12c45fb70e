#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

// What a weight indicator shows at one moment.
struct Reading {
  double weight = 0;
  double tare = 0;
  std::string unit = "L";
  char mode = 'G';  // 'G' gross, 'T' tare, 'N' net
  bool motion = false;
  bool zero = false;   // centre of zero
  bool under = false;  // below zero
  bool over = false;   // over capacity
  // A tally printer's report: offline, a ticket printed since the last
  // string, and the sequence number of its last ticket.
  bool offline = false;
  bool printed = false;
  long seq = 0;
};

// Turns the escapes \r \n \t \\ \{ \} and \xHH (one or two hex digits) into
// their bytes; any other backslash stands for itself.
std::string decodeEscapes(std::string_view text);
// The reverse, for showing bytes to a person: printable ASCII as it is,
// everything else as \r, \n, \t or \xHH.
std::string showBytes(std::string_view bytes);

// A weight string format: literal bytes with fields in braces (see
// README.md for the syntax).
class WeightTemplate {
 public:
  // The compiled template, or nothing with a message in *error.
  static std::optional<WeightTemplate> parse(std::string_view text, std::string* error = nullptr);
  std::string render(const Reading& r) const;

 private:
  enum class Kind { Text, Weight, Tare, Sign, Unit, Mode, Motion, Zero, Under, Over, Status, Xor, Offline, Printed, Seq };
  struct Part {
    Kind kind = Kind::Text;
    std::string text;  // literal bytes, or the characters a flag field shows
    bool zeroPad = false, signedValue = false;
    int width = 0, decimals = 0;
  };
  std::vector<Part> parts_;
};

// Ready-made formats of common indicator families.
struct Preset {
  const char* name;
  const char* format;  // template text, escapes not yet decoded
  const char* unit;
  const char* summary;
};
const std::vector<Preset>& presets();
const Preset* findPreset(std::string_view name);

}  // namespace devsim
