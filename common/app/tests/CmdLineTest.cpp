/*
 * Checks how a command line is cut into tokens and what those tokens do to the station name and
 * the mailslot names. The first test collects plain tokens through Tokens; the second hands the
 * scanner to ApplyCmdLineTokens, with a new scanner and services object for each case, and
 * compares the resulting names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/station/StationServices.h"
#include "common/app/CmdLineScanner.h"

namespace {

// The scanner marks its end with an empty string, so collecting stops at the first empty token
// even if text follows it.
std::vector<std::string> Tokens(const std::string& text) {
  CCmdLineScanner scanner;
  scanner.SetText(text);
  std::vector<std::string> out;
  for (std::string t = scanner.GetCmdLineToken(); !t.empty(); t = scanner.GetCmdLineToken()) out.push_back(t);
  return out;
}

TEST(CmdLineTokens, SlashesAndBlanksPartTokens) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    V tokens;
  } cases[] = {
      {"", V{}},
      {"   ", V{}},
      {"/M:ONE /W:TWO", V{"M:ONE", "W:TWO"}},
      {"M:ONE W:TWO", V{"M:ONE", "W:TWO"}},
      {"M:ONE/W:TWO", V{"M:ONE", "W:TWO"}},
      {"  /M:ONE   W:TWO  ", V{"M:ONE", "W:TWO"}},
      {"M:ONE //W:TWO", V{"M:ONE"}},  // two slashes: an empty token ends the scan
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << '"' << c.text << '"';
}

// Keys count in upper case only, and unknown ones are ignored. An M without a name empties the
// station name but leaves the default mailslots. The station's own target comes first, followed by
// at most three W targets: of A, B, C and D, the last is dropped.
TEST(CmdLineTokens, NameTheStationAndItsMailslots) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    const char* station;
    const char* own;
    V targets;
  } cases[] = {
      {"", "Halvik", "\\\\.\\mailslot\\halvik", V{"\\\\*\\mailslot\\halvik"}},
      {"M:SCALE2", "SCALE2", "\\\\.\\mailslot\\SCALE2", V{"\\\\*\\mailslot\\SCALE2"}},
      {"M", "", "\\\\.\\mailslot\\halvik", V{"\\\\*\\mailslot\\halvik"}},
      {"M:", "", "\\\\.\\mailslot\\halvik", V{"\\\\*\\mailslot\\halvik"}},
      {"m:LOW w:LOW", "Halvik", "\\\\.\\mailslot\\halvik", V{"\\\\*\\mailslot\\halvik"}},
      {"W:A W:B W:C W:D", "Halvik", "\\\\.\\mailslot\\halvik",
       V{"\\\\*\\mailslot\\halvik", "\\\\*\\mailslot\\A", "\\\\*\\mailslot\\B", "\\\\*\\mailslot\\C"}},
      {"/M:NORTH /W:SOUTH X:IGNORED", "NORTH", "\\\\.\\mailslot\\NORTH",
       V{"\\\\*\\mailslot\\NORTH", "\\\\*\\mailslot\\SOUTH"}},
  };
  for (const Case& c : cases) {
    CStationServices services;
    CCmdLineScanner scanner;
    scanner.SetText(c.text);
    ApplyCmdLineTokens(scanner, services);
    EXPECT_EQ(services.GetStationName(), c.station) << c.text;
    EXPECT_EQ(services.GetOwnMailslotName(), c.own) << c.text;
    EXPECT_EQ(services.GetTargetMailslotNames(), c.targets) << c.text;
  }
}

}  // namespace
