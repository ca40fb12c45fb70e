/*
 * Compares rendered weight strings byte for byte with what a template should give, checks that
 * malformed templates are refused with an error text, and holds the presets to a fixed length.
 * make() builds the readings from a few flag letters. The last test covers the backslash notation
 * in which the templates are written.
 */
#include "tools/devsim/Template.h"

#include <gtest/gtest.h>

namespace {

using namespace devsim;

Reading make(double weight, const char* flags = "", char mode = 'G', const char* unit = "L") {
  Reading r;
  r.weight = weight;
  r.mode = mode;
  r.unit = unit;
  for (const char* f = flags; *f; ++f) {
    if (*f == 'M') r.motion = true;
    if (*f == 'Z') r.zero = true;
    if (*f == 'U') r.under = true;
    if (*f == 'O') r.over = true;
  }
  return r;
}

TEST(WeightTemplateTest, RendersFieldsAndEscapes) {
  struct Case {
    const char* format;
    Reading reading;
    const char* expected;
  };
  // {weight} prints the magnitude unless + is given: -250 is 0000250 with 07 and -000250 with +07.
  // {status} shows one character, over before motion before under, so OM gives O and MU gives M.
  // {xor} covers all bytes before it: 02 ^ 41 ^ 42 ^ 0D is 0C.
  const Case cases[] = {
      {"\\x02{sign}{weight:7}{unit}{mode}{status}\\r\\n", make(1234, "M"), "\x02    1234LGM\r\n"},
      {"\\x02{sign}{weight:7}{unit}{mode}{status}\\r\\n", make(-250, "MU", 'N'), "\x02-    250LNM\r\n"},
      {"{sign}{weight:7}", make(-0.0), "       0"},
      {"{status}", make(0, "Z"), "Z"},
      {"{status}", make(5, "OM"), "O"},
      {"{status:abcd_}", make(5), "_"},
      {"{status:abcd_}", make(-5, "U"), "c"},
      {"{weight:+07}", make(-250), "-000250"},
      {"{weight:07}", make(-250), "0000250"},
      {"{weight:08.2}|{weight:.1}|{weight}", make(12.345), "00012.35|12.3|12"},
      {"{tare:6}{mode:gtn}", [] { Reading r = make(0, "", 'T'); r.tare = 480; return r; }(), "   480t"},
      {"{motion}{zero}{under}{over}", make(0, "MZUO"), "MZUO"},
      {"{motion}{zero}{under}{over}", make(0), "    "},
      {"{motion:m}{zero:10}", make(0, "Z"), " 1"},
      {"{sign:+-}{weight}{unit}", make(3, "", 'G', "kg"), "+3kg"},
      {"\\{x\\}\\\\\\t\\x7\\q", make(0), "{x}\\\t\x07\\q"},
      {"\\x02AB\\r{xor}", make(0), "\x02" "AB\r\x0C"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto t = WeightTemplate::parse(c.format, &error);
    ASSERT_TRUE(t) << c.format << ": " << error;
    EXPECT_EQ(t->render(c.reading), c.expected) << c.format;
  }
}

TEST(WeightTemplateTest, RejectsBadTemplates) {
  // Some of these fail on the count of letters alone: {mode} takes three, as in gtn, and {status}
  // five, as in abcd_.
  for (const char* bad : {"{weight", "x}", "{nothing}", "{weight:abc}", "{weight:7.}", "{unit:x}", "{mode:GT}",
                          "{status:OM}", "{motion:abc}"}) {
    std::string error;
    EXPECT_FALSE(WeightTemplate::parse(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(WeightTemplateTest, PresetsParseAndKeepTheirLayout) {
  for (const Preset& p : presets()) {
    auto t = WeightTemplate::parse(p.format);
    ASSERT_TRUE(t) << p.name;
    Reading r = make(1234, "M", 'G', p.unit);
    Reading neg = make(-56, "U", 'G', p.unit);
    EXPECT_EQ(t->render(r).size(), t->render(neg).size()) << p.name;  // fixed positions
  }
  ASSERT_NE(findPreset("zeropad"), nullptr);
  EXPECT_EQ(WeightTemplate::parse(findPreset("zeropad")->format)->render(make(1234, "", 'G')),
            "\x02" "0001234 LG  \r");
  EXPECT_EQ(findPreset("none"), nullptr);
}

TEST(EscapesTest, DecodeAndShowRoundTrip) {
  // The \x at the end has no hex digits after it and stays as two plain characters.
  EXPECT_EQ(decodeEscapes("\\x05P\\r\\n\\x"), "\x05P\r\n\\x");
  EXPECT_EQ(showBytes("\x02 12\r\n\\\x7f"), "\\x02 12\\r\\n\\\\\\x7F");
  EXPECT_EQ(decodeEscapes(showBytes("\x01\x02z\t")), "\x01\x02z\t");
}

}  // namespace
