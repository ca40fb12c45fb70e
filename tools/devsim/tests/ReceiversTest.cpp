#include "tools/devsim/Receivers.h"

#include <gtest/gtest.h>

#include "tools/devsim/Template.h"

namespace {

using namespace devsim;

// What a splitter makes of reads arriving one after the other: "(text)" for
// text, "#i" for request i.
std::string split(RequestSplitter& s, const std::vector<std::string>& reads) {
  std::string events;
  for (const std::string& r : reads)
    s.feed(r, [&](std::string_view t) { events += "(" + showBytes(t) + ")"; },
           [&](size_t i) { events += "#" + std::to_string(i); });
  return events;
}

TEST(RequestSplitterTest, FindsRequestsBetweenTextAndAcrossReads) {
  struct Case {
    std::vector<std::string> reads;
    const char* events;
  };
  const Case cases[] = {
      {{"FR\r\x05" "FS1\r"}, "(FR\\r)#0(FS1\\r)"},
      {{"\x05\x05"}, "#0#0"},
      {{"ab\x1b", "T", "cd"}, "(ab)#1(cd)"},       // a request split over reads
      {{"\x1b\x1bTx"}, "(\\x1B)#1(x)"},            // a false start goes on as text
      {{"a\x1b", "b"}, "(a)(\\x1Bb)"},             // held back until known
      {{"\x1bU\x05"}, "(\\x1BU)#0"},
  };
  for (const Case& c : cases) {
    RequestSplitter s({"\x05", "\x1bT"});
    EXPECT_EQ(split(s, c.reads), c.events) << showBytes(c.reads[0]);
  }
  RequestSplitter none;
  EXPECT_EQ(split(none, {"\x05x"}), "(\\x05x)");
}

// The station's idle text of a terminal: a command, the title on line 1, a
// blank line 2, a command.
const std::string kIdle = std::string("\x10S*\r|\x01\r") + "HALVIK WEIGH STATION" + "\x7f|\x01\x16\r" +
                          std::string(20, ' ') + "\x7f\x10" "E1\r";
const std::string kPleaseWait = "|\x01\r    PLEASE WAIT     \x7f";

TEST(TerminalDisplayTest, ShowsTheStationsTextsAndKeepsOtherBytes) {
  TerminalDisplay d;
  d.feed("|\x01\rVEHICLE ID?\x16\rline two\x7f");
  d.feed(kIdle.substr(0, 9));  // a text split over two reads
  d.feed(kIdle.substr(9));
  EXPECT_EQ(d.lines(), (std::vector<std::string>{"HALVIK WEIGH STATION", std::string(20, ' ')}));
  EXPECT_EQ(d.other(), "\x10S*\r\x10" "E1\r");
  d.feed(kPleaseWait);
  EXPECT_EQ(d.screens(), (std::vector<std::string>{"VEHICLE ID?\nline two", "HALVIK WEIGH STATION\nline two",
                                                   "HALVIK WEIGH STATION", "    PLEASE WAIT"}));

  // Writing goes on at the cursor, wraps into line 2 and stops at the end;
  // CR returns to the line's start; other controls in a text are ignored.
  d.forget();
  d.feed("|\x01" + std::string(20, 'a') + "bbb\rcc\x07" + std::string(30, 'd') + "\x7f");
  EXPECT_EQ(d.lines(), (std::vector<std::string>{std::string(20, 'a'), "cc" + std::string(18, 'd')}));
  EXPECT_TRUE(d.other().empty());
  ASSERT_EQ(d.screens().size(), 1u);
}

TEST(ScoreboardDisplayTest, ShowsFramedTextsAndBlanks) {
  ScoreboardDisplay b;
  b.feed("\x02   12340\r\x07\x02  --");
  EXPECT_EQ(b.current(), "   12340");
  b.feed("--  \r\x02\x0c\r");
  EXPECT_EQ(b.shown(), (std::vector<std::string>{"   12340", "  ----  ", ""}));
  EXPECT_EQ(b.current(), "");
  EXPECT_EQ(b.other(), "\x07");
}

TEST(PrinterTest, CutsJobsAndLines) {
  struct Case {
    bool all;
    std::vector<std::string> reads;
    const char* outside;  // what passed through
    std::vector<std::string> jobs, lines;
  };
  const Case cases[] = {
      {false, {"A\x1b@TICKET 12\r\nNET 24950\r\n\x0c" "B"}, "AB", {"TICKET 12\r\nNET 24950\r\n"}, {"TICKET 12", "NET 24950"}},
      {false, {"\x1b", "@x\ry", "\x0c"}, "", {"x\ry"}, {"x", "y"}},  // framing split over reads
      {false, {"\x1b" "A\x0c"}, "\x1b" "A\x0c", {}, {}},           // no start, no job
      {false, {"\x1b@\x1b" "2alt\n\x0c"}, "", {"\x1b" "2alt\n"}, {"\x1b" "2alt"}},
      {true, {"one\r\ntwo\x0cthree\n"}, "", {"one\r\ntwo"}, {"one", "two", "three"}},
      {true, {"\x1b@a\n\x0c\x1b@b\x0c"}, "", {"a\n", "b"}, {"a", "b"}},
  };
  for (const Case& c : cases) {
    Printer p("\x1b@", "\x0c", c.all);
    std::string outside;
    for (const std::string& r : c.reads) outside += p.feed(r);
    EXPECT_EQ(showBytes(outside), showBytes(c.outside)) << showBytes(c.reads[0]);
    EXPECT_EQ(p.jobs(), c.jobs) << showBytes(c.reads[0]);
    EXPECT_EQ(p.lines(), c.lines) << showBytes(c.reads[0]);
  }
}

}  // namespace
