/*
 * Checks PlainDecimal and PlainWhole against strtod and strtol on chosen and generated digit
 * strings, then gives both readers text they must refuse.
 */
#include "common/values/TextToNumber.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The fast readers give what the C library's readers give, bit for bit, for
// every text they take; they take every plain form and nothing else.
TEST(TextToNumber, PlainReadersMatchTheCLibrary) {
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, so it shows whether a tie rounds as
  // strtod rounds it.
  std::vector<std::string> plain = {"0", "-0", "0.00", "-0.00", "12.5", "30000.00", "8.75", "1.",
                                    "123456789", "-123456789", "0.1", "0.30000000000000004",
                                    "9007199254740993", "179769313486231570000000000000000000000.5",
                                    "2.2250738585072011", "1.00000000000000011102230246251565404236316680908203125"};
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 2 ? "-" : "";
    for (int n = 1 + static_cast<int>(random() % 20); n > 0; --n) text += static_cast<char>('0' + random() % 10);
    if (random() % 4 != 0) {
      text += '.';
      for (int n = static_cast<int>(random() % 20); n > 0; --n) text += static_cast<char>('0' + random() % 10);
    }
    plain.push_back(text);
  }
  for (const std::string& text : plain) {
    double fast = -1.0;
    ASSERT_TRUE(PlainDecimal(text, fast)) << text;
    double slow = std::strtod(text.c_str(), nullptr);
    // Comparing bytes tells -0.0 from 0.0, which == would call equal.
    ASSERT_EQ(std::memcmp(&fast, &slow, sizeof fast), 0) << text;
    std::int32_t whole = -1;
    // The sign is not a digit: "-123456789" has ten characters but nine digits, so it still counts
    // as whole.
    const bool isWhole = text.find('.') == std::string::npos && text.size() - (text[0] == '-') <= 9;
    ASSERT_EQ(PlainWhole(text, whole), isWhole) << text;
    if (isWhole) {
      EXPECT_EQ(whole, static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10))) << text;
    }
  }
  for (const char* text : {"", "-", "+1", " 1", "1 ", ".5", "-.5", "1e5", "1.5e3", "0x10", "inf", "nan",
                           "1.2.3", "1,5", "--1", "1-", "12a"}) {
    // The 42s show that a refused text leaves the caller's variable untouched.
    double value = 42.0;
    std::int32_t whole = 42;
    EXPECT_FALSE(PlainDecimal(text, value)) << text;
    EXPECT_FALSE(PlainWhole(text, whole)) << text;
    EXPECT_EQ(value, 42.0);
    EXPECT_EQ(whole, 42);
  }
  std::int32_t whole = 42;
  EXPECT_FALSE(PlainWhole("1234567890", whole));  // ten digits may not fit
}

}  // namespace
