/*
 * Runs short command items through CCommandItem::Parse and checks the letter, the split and
 * decoded parameters, and the text the log may show. Tables of cases drive the loops, and a
 * failure prints the item it came from. ItemNumber is checked apart, on plain strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/CommandItem.h"

namespace {

TEST(CommandItemTest, ParametersSplitDecodeAndCount) {
  // count is how many parameters the caller asks for, and the result has exactly that many: "X:0"
  // asked for 3 gives "0" and two empty strings.
  struct Case {
    const char* item;
    int count;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"X:75,SL*.ASC,Y", 3, {"75", "SL*.ASC", "Y"}},
      {"X:0", 3, {"0", "", ""}},
      {"X", 3, {"", "", ""}},
      {"W:*host:4000,,1,2", 5, {"*host:4000", "", "1", "2", ""}},
      // The last parameter takes the rest, commas included.
      {"E:a,b,c,d", 2, {"a", "b,c,d"}},
      // %hh decoded once, after the split: an encoded comma stays in its parameter.
      {"B:/srv/My%20Backups", 1, {"/srv/My Backups"}},
      {"E:a%2Cb,100%25,%2541", 3, {"a,b", "100%", "%41"}},
      {"B:50%", 1, {"50%"}},
  };
  for (const Case& c : cases) {
    const CCommandItem item = CCommandItem::Parse(c.item);
    EXPECT_EQ(item.letter, c.item[0]) << c.item;
    EXPECT_EQ(item.Parameters(c.count), c.expected) << c.item;
  }
}

TEST(CommandItemTest, NumbersReadTheLeadingDigits) {
  EXPECT_EQ(ItemNumber("45"), 45);
  EXPECT_EQ(ItemNumber("  -3x"), -3);
  EXPECT_EQ(ItemNumber("+7"), 7);
  EXPECT_EQ(ItemNumber("abc"), 0);
  EXPECT_EQ(ItemNumber(""), 0);
  // No overflow however many digits come.
  EXPECT_GT(ItemNumber("99999999999999999999999"), 100000000L);
}

TEST(CommandItemTest, TheLogMasksPasswords) {
  struct Case {
    const char* item;
    const char* shown;
  };
  // The password is the third parameter of R and D but the ninth of E. The mask is eight stars for
  // a six-letter secret, and a missing password adds nothing.
  const Case cases[] = {
      {"R:pop.site,user,secret,10,L,smtp.site,a@b,c@d", "R:pop.site,user,********,10,L,smtp.site,a@b,c@d"},
      {"D:entry,user,secret", "D:entry,user,********"},
      {"D:entry", "D:entry"},
      {"E:h,25,from,to,subj,body,files,user,secret,1,x,y", "E:h,25,from,to,subj,body,files,user,********,1,x,y"},
      {"P:4", "P:4"},
  };
  for (const Case& c : cases) EXPECT_EQ(CCommandItem::Parse(c.item).Shown(c.item), c.shown) << c.item;
}

}  // namespace
