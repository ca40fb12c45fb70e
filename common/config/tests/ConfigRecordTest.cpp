#include "common/config/ConfigRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ConfigTextTest, SetCutsToFitAndClearsTheRest) {
  ConfigText<char, 6> t;
  t.set("abcdefgh");
  EXPECT_EQ(t.get(), "abcde");
  EXPECT_EQ(t.at(5), '\0');

  t.set("xy");
  EXPECT_EQ(t.get(), "xy");
  for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(t.at(i), '\0') << i;  // nothing of "abcde" is left

  t.set(std::string("ab\0cd", 5));
  EXPECT_EQ(t.get(), "ab");
  t.set({});
  EXPECT_TRUE(t.empty());
}

TEST(ConfigTextTest, WideTextIsCutBetweenCharactersNotInsideAPair) {
  ConfigText<char16_t, 4> t;
  t.set(u"ab\U0001F600");  // a, b and a surrogate pair: 4 units, 3 fit
  EXPECT_EQ(t.get(), u"ab");
  t.set(u"a\U0001F600z");
  EXPECT_EQ(t.get(), u"a\U0001F600");
}

TEST(ConfigTextTest, AFieldWithoutTerminatorReadsToItsEndAndTerminates) {
  ConfigText<char16_t, 3> t;
  for (std::size_t i = 0; i < 3; ++i) t.put(i, u'Q');
  EXPECT_EQ(t.get(), u"QQQ");
  t.terminate();
  EXPECT_EQ(t.get(), u"QQ");
  EXPECT_EQ(t.at(2), u'\0');

  ConfigText<char, 4> fits;  // a terminated field keeps every byte, even after its NUL
  fits.put(0, 'a'), fits.put(1, '\0'), fits.put(2, 'z'), fits.put(3, 'z');
  fits.terminate();
  EXPECT_EQ(fits.get(), "a");
  EXPECT_EQ(fits.at(2), 'z');
}

}  // namespace
