/*
 * Runs ParseStationLanSettings over a table of host strings and checks the site list, the
 * workstation's own entry, the group address and the port.
 */
#include "common/station/StationLan.h"

#include <gtest/gtest.h>

namespace {

TEST(StationLanSettings, HostListAndTheWorkstationsOwnEntry) {
  struct Case {
    const char* hosts;
    int workstation;
    std::vector<std::string> site;
    const char* own;
  } cases[] = {
      {"", 1, {}, ""},
      {"10.0.0.5 10.0.0.6", 1, {"10.0.0.5", "10.0.0.6"}, ""},
      {" scale-a, scale-b;;\tscale-c ", 2, {"scale-a", "scale-b", "scale-c"}, ""},
      {"1=10.0.0.5, 2=10.0.0.6 office", 2, {"10.0.0.5", "10.0.0.6", "office"}, "10.0.0.6"},
      {"2=first 2=second", 2, {"first", "second"}, "first"},
      {"12=a 1=b", 1, {"a", "b"}, "b"},           // 12 is not 1
      {"1= 1=b", 1, {"b"}, "b"},                  // an empty entry is none
      {"x=host 1234=h", 1, {"x=host", "1234=h"}, ""},  // not workstation numbers: names as written
  };
  for (const Case& c : cases) {
    // The blanks around the group address must be trimmed away, as the check below expects. With
    // 2=first and 2=second both names stay in the site list, but the first match becomes the own
    // host.
    const CStationLanSettings s = ParseStationLanSettings(4711, " 10.0.0.255 ", c.hosts, static_cast<std::uint8_t>(c.workstation));
    EXPECT_EQ(s.hosts, c.site) << c.hosts;
    EXPECT_EQ(s.strOwnHost, c.own) << c.hosts;
    EXPECT_EQ(s.strGroup, "10.0.0.255");
    EXPECT_EQ(s.lPort, 4711);
  }
}

}  // namespace
