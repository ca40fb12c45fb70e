// Like patterns and date literals.
#include "platform/dao/jet/JetSql.h"

#include <gtest/gtest.h>

namespace platform::dao::jet {
namespace {

TEST(JetLike, Patterns) {
  const struct {
    const char* pattern;
    const char* value;
    bool match;
  } cases[] = {
      {"*", "", true},           {"*", "abc", true},         {"a*", "ABC", true},
      {"*c", "abc", true},       {"*b*", "abc", true},       {"*b*", "ac", false},
      {"a?c", "abc", true},      {"a?c", "ac", false},       {"a?c", "abbc", false},
      {"#", "5", true},          {"#", "x", false},          {"a#b", "a1b", true},
      {"[a-c]x", "Bx", true},    {"[a-c]x", "dx", false},    {"[!a-c]x", "dx", true},
      {"[!a-c]x", "ax", false},  {"[*]", "*", true},         {"[*]", "a", false},
      {"[?]#", "?1", true},      {"[#]", "#", true},         {"[a-]", "-", true},
      {"[ab!]", "!", true},      {"a[", "a[", false},        {"[]a", "a", true},
      {"*a*b", "xaybzb", true},  {"*a*b", "xaybz", false},   {"a*b*c", "abbbc", true},
      {"abc", "abcd", false},    {"", "", true},             {"", "a", false},
      {"O'*", "o'brien", true},  {"*x*", "PROXY", true},     {"TRK#", "trk7", true},
      {"é*", "ÉCOLE", true},     {"?", "é", true},           {"??", "é", false},
      {"[à-ÿ]", "Ö", true},      {"œ*", "ŒUVRE", true},      {"STRAßE", "straße", true},
      {"[!]", "x", true},        {"a*", "b\xff", false},     {"*\xff", "b\xff", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.value);
    EXPECT_EQ(likeMatch(c.pattern, c.value), c.match);
  }
}

TEST(JetLike, ManyStarsStayLinearEnough) {
  const std::string value(5000, 'a');
  EXPECT_FALSE(likeMatch("*a*a*a*a*a*a*a*a*b", value));
  EXPECT_TRUE(likeMatch("*a*a*a*a*a*a*a*a*", value));
}

TEST(JetDate, Literals) {
  const struct {
    const char* text;
    double ole;
  } cases[] = {
      {"12/19/2026", 46375},
      {"12/19/2026 23:59:59", 46375 + 86399.0 / 86400},
      {"12/19/2026 00:00:00", 46375},
      {"2026-12-19", 46375},
      {"2026-12-19 06:00", 46375.25},
      {"2/29/2024", 45351},
      {"12/30/1899", 0},
      {"12/29/1899 06:00", -1.25},
      {"13/1/2024", 45304},
      {"1/2/00", 36527},
      {"1/2/30", 10960},
      {"12:00", 0.5},
      {"12:00 AM", 0},
      {"1:30 PM", 13.5 / 24},
      {" 12/19/2026 2:30:15 pm ", 46375 + (14 * 3600 + 30 * 60 + 15) / 86400.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto d = parseJetDate(c.text);
    ASSERT_TRUE(d);
    EXPECT_NEAR(*d, c.ole, 1e-9);
  }
}

TEST(JetDate, InvalidLiterals) {
  for (const char* text : {"", "12/19", "12/19/2026 24:00", "12/19/2026 10:60", "12-19/2026", "abc",
                           "12/19/2026x", "0/1/2026", "1/32/2026", "2/29/2023", "12/19/2026 10:5",
                           "13/13/2026", "12/19/20266", "12/19/026", "13:00 PM", "1/1/0099"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseJetDate(text));
  }
}

}  // namespace
}  // namespace platform::dao::jet
