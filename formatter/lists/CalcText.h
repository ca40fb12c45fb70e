#pragma once
// The two forms of a calculation script. Stored: an optional name head
// (">NAME?"), then items separated by commas, without blanks, in upper case
// ("?cond" opens a block, ";" closes it, "TARGET#expr" assigns). Shown: one
// item a line, IF cond THEN ... END IF indented by a TAB a level, " = " for
// the assignment, AND and OR for && and ||. Text between double quotes is
// copied as it stands both ways.
#include <string>
#include <string_view>
#include <vector>

namespace calctext {

// Where the body of a stored text starts: after the first "?" when the text
// begins with ">" (and has one), else 0.
std::size_t HeadLength(std::string_view stored);

// Stored text -> the text the editor shows (lines end with CR LF).
std::string FormatCalc(std::string_view stored);

// The shown (edited) text -> the stored body. `ok` false with the reasons,
// one message per failed line and one for an unbalanced text.
struct Conversion {
  bool ok = true;
  std::string body;
  std::vector<std::string> errors;
};
Conversion ConvertCalc(std::string_view shown);

// The structure messages.
inline constexpr const char* kIfWithoutThen = "IF without THEN";
inline constexpr const char* kExpectingIf = "Expecting IF after END";
inline constexpr const char* kMismatch = "IF / END IF mismatch";
inline constexpr const char* kAfterThen = "A statement after THEN belongs on the next line";

}  // namespace calctext
