#include "tools/devsim/Commands.h"

#include <gtest/gtest.h>

#include "tools/devsim/Simulator.h"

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

  std::string out;
  EXPECT_TRUE(runCommand(sim, "w abc", &out));
  EXPECT_EQ(out, "? w abc\n");
  out.clear();
  EXPECT_TRUE(runCommand(sim, "show", &out));
  EXPECT_EQ(out, "\\x02       7KN \\r\\n   (0 connected)\n");
  EXPECT_TRUE(runCommand(sim, "", nullptr));
  EXPECT_FALSE(runCommand(sim, "quit", nullptr));
}

}  // namespace
