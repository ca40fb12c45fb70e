/*
 * Drives a started Simulator through runCommand, one line at a time, and checks what follows: the
 * weight string, the text answered, or the bytes that reach a TCP client. Within a test the lines
 * act on the same simulator, so their order matters.
 */
#include "tools/devsim/Commands.h"

#include <gtest/gtest.h>

#include "tools/devsim/Simulator.h"
#include "tools/devsim/tests/TcpEnd.h"

namespace {

using namespace devsim;

TEST(CommandsTest, DriveTheSimulatorState) {
  Config config;
  config.mode = Mode::Quiet;
  config.tcp = false;
  Simulator sim(config);
  ASSERT_TRUE(sim.start());
  struct Case {
    const char* line;
    const char* string;  // the weight string afterwards
  };
  // Each row builds on the state left by those before. For -5.4 the sign takes its own column, the
  // weight is rounded to 5 in 7 columns, and the status becomes U. After "over off" the Z returns,
  // since over had only hidden it.
  const Case cases[] = {
      {"w 12340", "\x02   12340LG \r\n"},
      {"motion on", "\x02   12340LGM\r\n"},
      {"motion off", "\x02   12340LG \r\n"},
      {"weight -5.4", "\x02-      5LGU\r\n"},
      {"zero", "\x02       0LGZ\r\n"},
      {"over on", "\x02       0LGO\r\n"},
      {"over off", "\x02       0LGZ\r\n"},
      {"w 7", "\x02       7LG \r\n"},
      {"under 1", "\x02       7LGU\r\n"},
      {"under 0", "\x02       7LG \r\n"},
      {"mode n", "\x02       7LN \r\n"},
      {"unit K", "\x02       7KN \r\n"},
      {"w abc", "\x02       7KN \r\n"},  // not a number: no change
      {"mode x", "\x02       7KN \r\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(runCommand(sim, c.line, &out));
    EXPECT_EQ(sim.currentString(), c.string) << c.line;
  }

  // The table compares only the weight string; here the answer to a refused line is checked too.
  std::string out;
  EXPECT_TRUE(runCommand(sim, "w abc", &out));
  EXPECT_EQ(out, "? w abc\n");
  out.clear();
  EXPECT_TRUE(runCommand(sim, "show", &out));
  EXPECT_EQ(out, "\\x02       7KN \\r\\n   (0 connected)\n");
  // The output pointer may be null. An empty line lets the command loop go on; quit ends it.
  EXPECT_TRUE(runCommand(sim, "", nullptr));
  EXPECT_FALSE(runCommand(sim, "quit", nullptr));
}

TEST(CommandsTest, TerminalKeysGoOutFramed) {
  Config config;
  // No weight strings may come between the keys, as each row expects nothing but its own bytes.
  config.mode = Mode::Quiet;
  Simulator sim(config);
  ASSERT_TRUE(sim.start());
  devsimtest::TcpEnd end;
  ASSERT_TRUE(end.connect(sim.port()));
  ASSERT_TRUE(sim.waitForConnections(1, 2000));
  struct Case {
    const char* line;
    std::string bytes;
  };
  // The literals are split after \x1b because the compiler would otherwise take the digit that
  // follows into the hex escape. The row with \\x2e5 shows that commands decode escapes: \x2e is
  // the point in 12.5.
  const Case cases[] = {
      {"key TRUCK7", "\x1b" "1*TRUCK7\r"},
      {"key 12\\x2e5", "\x1b" "1*12.5\r"},
      {"key2 GRAVEL", "\x1b" "2*GRAVEL\r"},
      {"card 004711", "\x1b" "3*A004711\r"},
      {"esc", "\x1b" "1*[ESC]\r"},
      {"noentry", "\x1b" "1*[NO ENTRY]\r"},
      {"ikey f", "\x1b" "1*>f<\r"},
      {"label IDLE", "\x1b" "1*~IDLE\r"},
      {"zerokey", std::string("\x1b" "1*[\x0f]\r")},
      {"restartkey", std::string("\x1b" "1*[\x18]\r")},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(runCommand(sim, c.line, &out));
    EXPECT_EQ(out, "") << c.line;
    EXPECT_TRUE(end.expect(c.bytes)) << c.line;
    EXPECT_EQ(end.got, "") << c.line;
  }
}

TEST(CommandsTest, ModeCommandsCheckTheirArguments) {
  Config config;
  config.mode = Mode::Tally;
  config.tcp = false;
  Simulator sim(config);
  ASSERT_TRUE(sim.start());
  // Known commands with missing, extra or unsuitable arguments are answered like unknown ones,
  // with a question mark and the line itself.
  for (const char* bad : {"fill err", "fill err x", "fill mute -1", "fill learned 1", "fill learned 1 2 3",
                          "fill step 1.5", "fill go", "ikey ab", "esc now", "tally loud on", "tally offline maybe",
                          "screen 2", "key"}) {
    std::string out;
    EXPECT_TRUE(runCommand(sim, bad, &out));
    EXPECT_EQ(out, std::string("? ") + bad + "\n");
  }
  // Shared by all the good lines, so one comparison afterwards shows that none of them answered.
  std::string out;
  for (const char* good : {"fill err 2", "fill mute 1", "fill ready", "fill learned 12.5 3", "fill step",
                           "fill step 4", "tally offline on", "tally print", "tally silent off"})
    EXPECT_TRUE(runCommand(sim, good, &out)) << good;
  EXPECT_EQ(out, "");
  // Z is the status at weight 0, O comes from "tally offline on" and P from "tally print".
  EXPECT_EQ(sim.currentString(), "\x02       0LGZOP\r\n");
  EXPECT_TRUE(runCommand(sim, "tally", &out));
  EXPECT_EQ(out, "sequence 1\n");
  out.clear();
  EXPECT_TRUE(runCommand(sim, "fill", &out));
  // Compares just the beginning of the answer. It is still idle, because "fill step" lets the flow
  // run without starting a fill.
  EXPECT_EQ(out.substr(0, 17), "idle: bin 1, pres");
}

}  // namespace
