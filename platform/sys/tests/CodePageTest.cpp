#include "platform/sys/CodePage.h"

#include <gtest/gtest.h>

using namespace platform::sys;

namespace {

TEST(CodePageTest, EveryWindows1252ByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = cp1252ToUtf8(one);
    EXPECT_EQ(utf8ToCp1252(utf8), one) << "byte " << b;
    EXPECT_EQ(utf8Length(utf8), 1u) << "byte " << b;
    all += one;
  }
  EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
}

TEST(CodePageTest, Windows1252MapsToTheRightCharacters) {
  EXPECT_EQ(cp1252ToUtf8("\x80"), "\u20AC");
  EXPECT_EQ(cp1252ToUtf8("\x9F"), "\u0178");
  EXPECT_EQ(cp1252ToUtf8("\x92"), "\u2019");
  EXPECT_EQ(cp1252ToUtf8("caf\xE9"), "caf\u00E9");
  EXPECT_EQ(cp1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "\u0081\u008D\u008F\u0090\u009D");
  EXPECT_EQ(utf8ToCp1252("\u20AC 5 \u2013 caf\u00E9"), "\x80 5 \x96 caf\xE9");
}

TEST(CodePageTest, UnmappableAndInvalidUtf8BecomeOneQuestionMarkEach) {
  const struct {
    std::string in, out;
    bool valid;  // valid UTF-8 (only unmappable)
  } cases[] = {
      {"\u0100", "?", true},                 // no Windows-1252 form
      {"a\u65E5\u672Cb", "a??b", true},      // CJK
      {"\U0001F600", "?", true},             // outside the BMP
      {"\x85", "?", false},                   // stray continuation byte
      {"\xFF\xFE", "??", false},              // bytes that never start a sequence
      {"\xC3", "?", false},                   // cut short at the end
      {"\xE2\x82" "A", "?A", false},          // cut short before an ASCII byte
      {"\xC0\xAF", "??", false},              // overlong '/'
      {"\xE0\x80\xAF", "???", false},         // overlong three-byte form
      {"\xED\xA0\x80", "???", false},         // an encoded surrogate
      {"\xF4\x90\x80\x80", "????", false},    // above U+10FFFF
      {std::string("x\0y", 3), std::string("x\0y", 3), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8ToCp1252(c.in), c.out) << c.in;
    // Through UTF-16, valid text comes back whole and invalid text as the same '?'s.
    const std::string back = utf16ToUtf8(utf8ToUtf16(c.in));
    EXPECT_EQ(back, c.valid ? c.in : c.out) << c.in;
  }
}

TEST(CodePageTest, Utf16RoundTripIncludingASurrogatePair) {
  const std::string text = "a\u00E9\u20AC\U0001F600z";
  const std::u16string wide = utf8ToUtf16(text);
  EXPECT_EQ(wide, (std::u16string{u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, u'z'}));
  EXPECT_EQ(utf16ToUtf8(wide), text);

  EXPECT_EQ(utf16ToUtf8(std::u16string{0xD800, u'x', 0xDC00}), "?x?");  // unpaired halves
  EXPECT_EQ(utf16ToUtf8(std::u16string{0xDE00, 0xD83D}), "??");         // pair in the wrong order
  EXPECT_EQ(utf8ToUtf16("\xFF" "a\xC3"), u"?a?");
}

TEST(CodePageTest, CharacterCountsAndPrefixes) {
  const std::string text = "a\u00E9\u20AC\U0001F600";
  EXPECT_EQ(utf8Length(text), 4u);
  EXPECT_EQ(utf8Prefix(text, 2), "a\u00E9");
  EXPECT_EQ(utf8Prefix(text, 3), "a\u00E9\u20AC");
  EXPECT_EQ(utf8Prefix(text, 9), text);
  EXPECT_EQ(utf8Prefix("\xE2\x82", 1), "\xE2\x82");  // a broken sequence is one character
  EXPECT_EQ(utf8Length("\xE2\x82" "A"), 2u);

  std::string out;
  appendUtf8(out, 0xD800);
  appendUtf8(out, 0x110000);
  appendUtf8(out, 0x10FFFF);
  EXPECT_EQ(out, "??\U0010FFFF");
}

}  // namespace
