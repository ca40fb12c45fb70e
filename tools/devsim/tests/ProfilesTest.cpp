// The station database's device profiles made for the simulator's modes fit
// what the simulator sends and understands: a profile and the simulator
// drifting apart is a fault no other test sees until a station misreads.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "data/StationData.h"
#include "tools/devsim/Fill.h"
#include "tools/devsim/Receivers.h"
#include "tools/devsim/Simulator.h"
#include "tools/devsim/Template.h"

namespace {

using namespace devsim;
using Profile = std::map<std::string, std::string>;

// Profiles are keyed by the ID column, and each cell is filed under the column name at the same
// position. A later row with the same ID replaces the earlier one. Values stay text as written in
// the table; decode() and number() turn them into bytes or integers where a check needs it.
std::map<std::string, Profile> readProfiles() {
  std::ifstream in(std::string(HALVIK_DATA_DIR) + "/tables/DEVPROF.table");
  std::stringstream text;
  text << in.rdbuf();
  stationdata::TableFile file = stationdata::parseTableFile(text.str(), "DEVPROF.table");
  std::map<std::string, Profile> profiles;
  for (const auto& row : file.rows) {
    Profile p;
    for (size_t i = 0; i < row.size(); ++i) p[file.rowColumns[i]] = row[i];
    profiles[p["ID"]] = p;
  }
  return profiles;
}

// The command notation of the profiles: ^X a control character, ^^, %hh, %%.
std::string decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '^' && i + 1 < text.size()) {
      // Subtracting 64 turns a letter into its control character: ^M is 77 - 64 = 13, CR, and ^[
      // is 91 - 64 = 27, ESC. The mask takes ^?, 63 - 64 = -1, to 0xFF. A lone ^ at the end of the
      // text falls through to the last branch and stays as it is.
      out += text[i + 1] == '^' ? '^' : static_cast<char>((text[i + 1] - 64) & 0xFF);
      ++i;
    } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (text[i] == '%' && i + 2 < text.size()) {
      // The two characters after % are read as hex, so %05 gives byte 5, and std::stoi throws if
      // they don't start with a hex digit. A printf conversion in a profile must therefore be
      // written with %%, or its % would be used up here.
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A missing field throws from at() and a value that isn't numeric throws from stoi, so a gap in a
// profile ends the test instead of passing as 0.
int number(const Profile& p, const char* field) { return std::stoi(p.at(field)); }

// A weight string of `format` read with the profile's layout, as the
// station cuts it: length, start and stop bytes, the value and the markers.
void expectLayout(const Profile& p, const std::string& format, const char* id) {
  // Motion and net mode are both set so that the string carries the two markers compared at MPOS
  // and NPOS below.
  Reading r;
  r.weight = 1234;
  r.motion = true;
  r.mode = 'N';
  const std::string s = WeightTemplate::parse(format)->render(r);
  SCOPED_TRACE(id);
  // WTLEN is one less than the byte count: a 14-byte string goes with 13. The length is asserted
  // before the positions below index into the string; a failure here leaves this helper, but the
  // calling test goes on.
  ASSERT_EQ(static_cast<int>(s.size()) - 1, number(p, "WTLEN"));
  EXPECT_NE(decode(p.at("WTSTART")).find(s[0]), std::string::npos);
  // STOPOFF counts back from the last byte: 0 is the last one, and 1 is the CR of a string ending
  // in CR LF.
  EXPECT_EQ(s[s.size() - 1 - number(p, "STOPOFF")], decode(p.at("WTSTOP"))[0]);
  // VALSTART and VALSTOP are zero-based and both inclusive, hence the + 1. The expected text has
  // eight characters, so VALSTOP must be VALSTART + 7.
  EXPECT_EQ(s.substr(number(p, "VALSTART"), number(p, "VALSTOP") - number(p, "VALSTART") + 1), "    1234");
  EXPECT_EQ(s[number(p, "MPOS")], decode(p.at("MCHR"))[0]);
  EXPECT_EQ(s[number(p, "NPOS")], decode(p.at("NCHR"))[0]);
  EXPECT_EQ(s[number(p, "LBPOS")], decode(p.at("LBCHR"))[0]);
}

// The members are initialised anew for each test, so the table is read again every time and no
// test sees changes made by another.
class ProfilesTest : public ::testing::Test {
 protected:
  std::map<std::string, Profile> all = readProfiles();
  const Config defaults;
  std::string polarity = findPreset("polarity")->format;
};

TEST_F(ProfilesTest, FillControllerProfileSpeaksTheFillMode) {
  const Profile& p = all.at("FILLCTL");
  expectLayout(p, polarity, "FILLCTL");
  EXPECT_EQ(p.at("DMD"), "True");  // asked, never streaming: the controller is quiet between replies
  // The two sides use different notations, carets in the profile and backslashes in the
  // simulator's configuration, so both are decoded and the raw bytes compared.
  EXPECT_EQ(decode(p.at("ENQ")), decodeEscapes(defaults.request));
  EXPECT_EQ(p.at("FILL"), "True");

  // Each command as the station sends it (its data mark and CR left out) is
  // the simulator's text of that name; each status pattern its reply.
  const FillTexts sim;
  // Pointers to members let one loop compare each profile field with its own FillTexts string; a
  // new command or status needs just one more pair here.
  const std::pair<const char*, const std::string FillTexts::*> texts[] = {
      {"FILLENQ", &FillTexts::enq},         {"FILLRST", &FillTexts::reset},       {"FILLSPD", &FillTexts::speed},
      {"FILLGATE", &FillTexts::gate},       {"FILLDROP", &FillTexts::drops},      {"FILLPRST", &FillTexts::preset},
      {"FILLSPRC", &FillTexts::slowPreact}, {"FILLFPRC", &FillTexts::fastPreact}, {"FILLPST", &FillTexts::pauseTime},
      {"FILLSTRT", &FillTexts::start},      {"FILLSTOP", &FillTexts::stop},       {"FILLPS", &FillTexts::pause},
      {"FILLDMP", &FillTexts::dump},        {"ZRO", &FillTexts::zero},            {"GRS", &FillTexts::gross},
      {"NET", &FillTexts::net},             {"FILLIDLE", &FillTexts::idle},       {"FILLRUN", &FillTexts::run},
      {"FILLRDY", &FillTexts::ready},       {"FILLDPG", &FillTexts::dribble},     {"FILLDONE", &FillTexts::done},
      {"FILLDRP", &FillTexts::dropWait},    {"FILLERR", &FillTexts::error},
  };
  for (const auto& [name, member] : texts) {
    std::string bytes = decode(p.at(name));
    // The data mark has to go first, because a CR standing before it is the last byte only once
    // the mark is gone. A command without data, such as FR with its CR, skips this step and loses
    // the CR on the next line.
    if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "%\x05") == 0) bytes.resize(bytes.size() - 2);
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    EXPECT_EQ(bytes, sim.*member) << name;
    // The first byte of a command or status must not be one of the WTSTART bytes, since that byte
    // is what tells a weight string from other messages.
    EXPECT_EQ(decode(p.at("WTSTART")).find(bytes[0]), std::string::npos) << name;
  }

  // A preset as the station formats it reaches the controller whole.
  char data[32];
  // Two digits of bin and a value six wide without decimals give "03 25000". The blank is padding,
  // not a separator, so a six-digit preset would follow the bin directly.
  std::snprintf(data, sizeof data, "%02d%6.*f", 3, 0, 25000.0);
  FillController f;
  Reading r;
  EXPECT_EQ(f.command(sim.preset + data, r).substr(0, 2), sim.done);
  EXPECT_EQ(f.bin(), 3);
  EXPECT_EQ(f.preset(), 25000);
  EXPECT_EQ(f.command(sim.enq, r).back(), decode(p.at("OTHSTOP"))[0]);
}

TEST_F(ProfilesTest, TerminalProfileReadsTheKeypadsAndShowsItsTexts) {
  const Profile& p = all.at("TR810");
  expectLayout(p, polarity, "TR810");
  EXPECT_EQ(p.at("TERMIND"), "True");
  EXPECT_EQ(p.at("TERMTYP"), "0");
  EXPECT_EQ(p.at("BDGIND"), "True");
  EXPECT_EQ(p.at("TERMECHO"), "True");

  // The station drops two bytes of a matched message: a key is then exactly
  // '*', '[', the code, ']'; keypad 2 matches only the second pattern.
  auto patterns = [&](const char* name) {
    std::vector<std::string> list;
    std::stringstream text(p.at(name));
    // The list is split at the bars before each piece is decoded, so a bar written as a hex escape
    // stays inside its pattern. An empty piece between two bars would match any message.
    for (std::string piece; std::getline(text, piece, '|');) list.push_back(decode(piece));
    return list;
  };
  const std::vector<std::string> first = patterns("BDGRCV"), second = patterns("BDGRCV2");
  // A pattern matches as a prefix. compare() takes at most what the message has, so a message
  // shorter than the pattern doesn't match.
  auto matches = [](const std::vector<std::string>& patterns, const std::string& message) {
    for (const std::string& pattern : patterns)
      if (message.compare(0, pattern.size(), pattern) == 0) return true;
    return false;
  };
  const std::string entry = decodeEscapes(defaults.entryStart), entry2 = decodeEscapes(defaults.entry2Start);
  const std::string card = decodeEscapes(defaults.cardStart), stop = decodeEscapes(defaults.entryStop);
  EXPECT_TRUE(matches(first, entry + "TRUCK7" + stop));
  EXPECT_TRUE(matches(first, card + "4711" + stop));
  EXPECT_EQ(card[1], '3');  // the class of a badge, whose leading 'A' the station drops
  EXPECT_FALSE(matches(first, entry2 + "7" + stop));
  EXPECT_TRUE(matches(second, entry2 + "7" + stop));
  // Dropping two bytes leaves the '*' in front of the bracket, so entryStart has to be three bytes
  // long with '*' as its last.
  EXPECT_EQ((entry + "[\x0f]").substr(2), "*[\x0f]");
  EXPECT_EQ(decode(p.at("OTHSTOP")), stop);
  EXPECT_EQ(decode(p.at("WTSTART")).find(entry[0]), std::string::npos);

  TerminalDisplay display;
  display.feed(decode(p.at("BDGREDO")));
  char echo[64];
  std::snprintf(echo, sizeof echo, decode(p.at("TERMESTR")).c_str(), 24950.0);
  display.feed(echo);
  EXPECT_EQ(display.screens().back(), "  UNKNOWN MATERIAL\n  WEIGHT    24950");
  EXPECT_EQ(display.other(), "");
}

TEST_F(ProfilesTest, BadgeReaderProfileTakesBadgesAndShowsItsTexts) {
  const Profile& p = all.at("TRF");
  EXPECT_EQ(p.at("TYPE"), "1");
  EXPECT_EQ(p.at("TRF"), "True");
  // WTSTART is searched as a set of possible start bytes, so the badge start may stand anywhere in
  // it; WTSTOP on the next line must equal the badge stop exactly.
  EXPECT_NE(decode(p.at("WTSTART")).find(decodeEscapes(defaults.badgeStart)), std::string::npos);
  EXPECT_EQ(decode(p.at("WTSTOP")), decodeEscapes(defaults.badgeStop));
  for (const char* name : {"TRFSWP", "TRFPROC", "TRFDONE", "TRFERR", "TRFIDL", "EXIT", "ERR"}) {
    // Each text gets a fresh display, so the single screen and the two full lines of 20 characters
    // come from that text alone and not from one shown before it.
    TerminalDisplay display;
    display.feed(decode(p.at(name)));
    EXPECT_EQ(display.screens().size(), 1u) << name;
    EXPECT_EQ(display.other(), "") << name;
    for (const std::string& line : display.lines()) EXPECT_EQ(line.size(), 20u) << name;
  }
}

TEST_F(ProfilesTest, TallyProfileReadsTheSequenceNumber) {
  const Profile& p = all.at("TALLY");
  expectLayout(p, findPreset("tally")->format, "TALLY");
  EXPECT_EQ(decode(p.at("TENQ")), decodeEscapes(defaults.tallyRequest));
  Reading r;
  // Both flags are set so that the reply carries the characters compared at TOFFPOS and TPRTPOS.
  r.offline = true;
  r.printed = true;
  r.seq = 42;
  // With the unit and each marker one character wide, the reply has 22 bytes: TWTLEN is then 21,
  // the offline and printed marks stand at 12 and 13, and the six digits 000042 at 14 to 19.
  const std::string reply =
      WeightTemplate::parse("\\x02{sign}{weight:7}{unit}{mode}{status}{offline}{printed}{seq:06}\\r\\n")->render(r);
  EXPECT_EQ(static_cast<int>(reply.size()) - 1, number(p, "TWTLEN"));
  EXPECT_EQ(reply.substr(number(p, "TSEQSTART"), number(p, "TSEQSTOP") - number(p, "TSEQSTART") + 1), "000042");
  EXPECT_EQ(reply[number(p, "TOFFPOS")], decode(p.at("TOFFCHR"))[0]);
  EXPECT_EQ(reply[number(p, "TPRTPOS")], decode(p.at("TPRTCHR"))[0]);
}

TEST_F(ProfilesTest, ScoreboardAndPrinterFramingsAreUnderstood) {
  const Profile& board = all.at("SCORE");
  ScoreboardDisplay display;
  char weight[64];
  std::snprintf(weight, sizeof weight, decode(board.at("SBFMT")).c_str(), 12340.0);
  display.feed(weight);
  // The order of these names is the order of the texts expected from shown() after the weight:
  // eight blanks, the dashes, then an empty text.
  for (const char* name : {"SBBLANK", "SBIDLE", "SBCLR"}) display.feed(decode(board.at(name)));
  EXPECT_EQ(display.shown(), (std::vector<std::string>{"   12340", "        ", "  ----  ", ""}));
  EXPECT_EQ(display.other(), "");

  for (const char* id : {"PRINTER", "TRF", "TR810"}) {
    const Profile& p = all.at(id);
    Printer printer(decodeEscapes(defaults.printStart), decodeEscapes(defaults.printStop));
    std::string outside = printer.feed(decode(p.at("PRTSTRT")) + "TICKET\r\n" + decode(p.at("PRTSTOP")));
    // The second start is the printer's normal start followed by ESC 2. Just the normal start is
    // cut off, so ESC 2 stays as the beginning of the job. Bytes not belonging to a job come back
    // from feed() and must add up to nothing.
    outside += printer.feed(decode(p.at("PRTSTRT2")) + "ALT\r\n" + decode(p.at("PRTSTOP")));
    EXPECT_EQ(outside, "") << id;
    // The literal is split after \x1b because a hex escape takes in all hex digits that follow,
    // and the 2 would become part of it.
    EXPECT_EQ(printer.jobs(), (std::vector<std::string>{"TICKET\r\n", "\x1b" "2ALT\r\n"})) << id;
  }
}

}  // namespace
