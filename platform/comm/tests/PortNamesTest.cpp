/*
 * Checks how a configured port name becomes a device path, through a mapping text or the default
 * rule, and which names count as COM numbers.
 */
#include "platform/comm/PortNames.h"

#include <gtest/gtest.h>

namespace {

using platform::comm::comPortNumber;
using platform::comm::serialDevicePath;

struct PathCase {
  const char* name;
  const char* mapping;
  const char* path;
};

TEST(PortNamesTest, MapsConfiguredNamesToDevicePaths) {
  // Entries end at a semicolon or a newline, and blanks around name and path are dropped. "bad"
  // and "=x" are malformed on purpose and must not disturb their neighbours.
  const char* table = " COM1 = /dev/ttyS0 ; \\\\.\\COM3=/dev/ttyUSB0;bad;=x;COM4=;COM3=/dev/second\nLPT1=/dev/lp0";
  // Without a usable entry, numbers 1 to 256 map to the ttyS device one lower, so COM10 gives
  // /dev/ttyS9.
  const PathCase cases[] = {
      {"COM1", table, "/dev/ttyS0"},
      {"com3", table, "/dev/ttyUSB0"},           // first entry wins, prefix and case ignored
      {"\\\\.\\COM3", table, "/dev/ttyUSB0"},
      {"COM03", table, "/dev/ttyUSB0"},           // numbers compare as numbers
      {"COM4", table, "/dev/ttyS3"},              // empty path: default rule
      {"LPT1", table, "/dev/lp0"},
      {"COM2", "", "/dev/ttyS1"},
      {"\\\\.\\COM10", "", "/dev/ttyS9"},
      {"COM256", "", "/dev/ttyS255"},
      {"COM257", "", "COM257"},                   // not a port number: used as it is
      {"COM0", "", "COM0"},
      {"/dev/ttyACM0", "", "/dev/ttyACM0"},
      {"\\\\.\\/dev/ttyACM1", "", "/dev/ttyACM1"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(serialDevicePath(c.name, c.mapping), c.path) << c.name;
}

TEST(PortNamesTest, RecognisesPortNumbers) {
  EXPECT_EQ(comPortNumber("COM9"), 9);
  EXPECT_EQ(comPortNumber("\\\\.\\com12"), 12);
  // Digits must follow COM directly and run to the end of the name.
  EXPECT_FALSE(comPortNumber("COM"));
  EXPECT_FALSE(comPortNumber("COM1x"));
  EXPECT_FALSE(comPortNumber("COMM1"));
  EXPECT_FALSE(comPortNumber("LPT1"));
}

}  // namespace
