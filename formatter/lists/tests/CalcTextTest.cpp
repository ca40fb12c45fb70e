// The two conversions of a calculation script, as a table of cases.
#include <gtest/gtest.h>

#include "formatter/lists/CalcText.h"

using namespace calctext;

namespace {

struct ToStored {
  const char* shown;
  const char* body;
};

TEST(CalcText, ShownTextConvertsToTheStoredBody) {
  const ToStored cases[] = {
      {"TOTAL = A+B", "TOTAL#A+B"},
      {"if a>1 then\r\n  b = 2\r\nend if", "?A>1,B#2,;"},
      {"\tIF A>1 THEN\n\t\tB = 2\n\tEND   IF\n", "?A>1,B#2,;"},
      {"IF A THEN\nIF B THEN\nX = 1\nEND IF\nEND IF", "?A,?B,X#1,;,;"},
      {"IF A = 1 THEN\nEND IF", "?A=1,;"},
      {"X = Y = 1", "X#Y=1"},
      {"X=(A+1)", "X=(A+1)"},
      {"X = A AND B OR C", "X#A&&B||C"},
      {"X = BRAND OR ORDER", "X#BRAND||ORDER"},
      {"x = \"Mixed  Case, kept\"", "X#\"Mixed  Case, kept\""},
      {"IF X = \"THEN\" THEN\nEND IF", "?X=\"THEN\",;"},
      // THEN only as a word: LENGTHEN is a name.
      {"IF LENGTHEN > 1 THEN\nEND IF", "?LENGTHEN>1,;"},
      {"END", "END"},
      {"IF", "IF"},
      {"$3\nTRAN1.TAX = TRAN1.TRNCHG*ACCT.TXRATE/100", "$3,TRAN1.TAX#TRAN1.TRNCHG*ACCT.TXRATE/100"},
      // A line of blanks is skipped: an empty item would end the script.
      {"A = 1\n   \n\nB = 2", "A#1,B#2"},
      {"", ""},
  };
  for (const ToStored& c : cases) {
    const Conversion r = ConvertCalc(c.shown);
    EXPECT_TRUE(r.ok) << c.shown << ": " << (r.errors.empty() ? "" : r.errors.front());
    EXPECT_EQ(r.body, c.body) << c.shown;
  }
}

struct Refused {
  const char* shown;
  std::vector<std::string> errors;
};

TEST(CalcText, StructureFaultsAreRefusedWithTheirMessages) {
  const Refused cases[] = {
      // A refused IF opens no block, so its END IF is one too many.
      {"IF A > 1\nEND IF", {kIfWithoutThen, kMismatch}},
      {"IF LENGTHEN > 1\nEND IF", {kIfWithoutThen, kMismatch}},
      {"IF A THEN B = 1\nEND IF", {kAfterThen}},
      {"IF A THEN B = 1", {kAfterThen, kMismatch}},
      {"IF A THEN\nEND WHILE", {kExpectingIf, kMismatch}},
      {"IF A THEN\nX = 1", {kMismatch}},
      {"X = 1\nEND IF", {kMismatch}},
      // Every line is still looked at: both faults are said.
      {"IF A\nIF B THEN C\nEND IF\nEND IF", {kIfWithoutThen, kAfterThen, kMismatch}},
  };
  for (const Refused& c : cases) {
    const Conversion r = ConvertCalc(c.shown);
    EXPECT_FALSE(r.ok) << c.shown;
    EXPECT_EQ(r.errors, c.errors) << c.shown;
  }
}

TEST(CalcText, StoredTextIsShownAfterItsHead) {
  const ToStored cases[] = {
      {"TOTAL = A+B", ">CALCTOT?TOTAL#A+B"},
      {"IF A>1 THEN\r\n\tB = 2\r\nEND IF", ">X??A>1,B#2,;"},
      {"IF A THEN\r\n\tIF B THEN\r\n\t\tX = 1\r\n\tEND IF\r\nEND IF", "?A,?B,X#1,;,;"},
      {"X = A AND B OR C", "X#A&&B||C"},
      {"X = \"A#B, C&&D\"", "X#\"A#B, C&&D\""},
      // No head: shown whole.
      {">NOHEAD", ">NOHEAD"},
      {"", ">CNT1?"},
  };
  for (const ToStored& c : cases) EXPECT_EQ(FormatCalc(c.body), c.shown) << c.body;
  EXPECT_EQ(HeadLength(">CALCTOT?TOTAL#A"), 9u);
  EXPECT_EQ(HeadLength("TOTAL#A?B"), 0u);
  EXPECT_EQ(HeadLength(">NOHEAD"), 0u);
}

TEST(CalcText, StoredBodiesComeBackFromTheirShownText) {
  for (const char* body : {"$3,TRAN1.TAX#TRAN1.TRNCHG*ACCT.TXRATE/100", "?A,?B,X#1,;,;",
                           "?TRAN1.NETWT>0&&MAT.RATEWT<>0,TRAN1.TRNCHG#TRAN1.NETWT*MAT.RATEWT,;",
                           "X#\"Kept  Text, A\""}) {
    const Conversion r = ConvertCalc(FormatCalc(body));
    EXPECT_TRUE(r.ok) << body;
    EXPECT_EQ(r.body, body);
  }
}

}  // namespace
