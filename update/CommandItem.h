#pragma once
// One command item of the update program: a letter, ':' and a parameter text
// ("X:75,SL*.ASC,Y"). The parameter list splits at ',' into at most the
// item's number of parameters (the last takes the rest, commas included);
// each parameter is then decoded once: "%hh" stands for the byte of two
// hexadecimal digits, so %20 is a blank, %2C a comma and %25 a percent sign
// (a command line carries none of them in a parameter).
#include <string>
#include <string_view>
#include <vector>

struct CCommandItem {
  char letter = 0;
  std::string parameter;  // the text from the item's third character on

  static CCommandItem Parse(std::string_view item);
  // Up to `count` parameters, decoded; missing ones are empty.
  std::vector<std::string> Parameters(int count) const;
  // The item as the log shows it: the password parameters of R, D (3rd) and
  // E (9th) replaced by asterisks.
  std::string Shown(std::string_view item) const;
};

// "%hh" decoded once; a '%' without two hexadecimal digits stays.
std::string DecodeItemText(std::string_view text);
// The number of a parameter's leading decimal digits (blanks and a sign may
// come first); 0 without digits.
long ItemNumber(std::string_view text);
