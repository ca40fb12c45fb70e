#include "weighing/devices/CtlString.h"

#include <gtest/gtest.h>

TEST(CtlStringTest, DecodesTheNotation) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"^B%30%%^^^M", std::string("\x02" "0%^\r")},
      {"^@^A^J^[", std::string("\0\x01\x0a\x1b", 4)},
      {"^a", "!"},                        // lower case is not folded
      {"%0D%1b", "\r\x1b"},
      {"%%^A^B12%%^B^C", std::string("%\x01\x02" "12%\x02\x03")},
      {"AB%%^PCD", std::string("AB%\x10" "CD")},
      {"x^", "x^"},                       // a caret at the end stands for itself
      {"%4", "%4"},                       // and so does a '%' without two hex digits
      {"%zz", "%zz"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeCtlString(c.text), c.bytes) << c.text;
}

TEST(CtlStringTest, StopsAt255Bytes) {
  std::string text(300, 'x');
  std::uint8_t out[kMaxCtlBytes];
  EXPECT_EQ(DecodeCtlString(text, out), 255);
}
