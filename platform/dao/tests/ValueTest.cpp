/*
 * Pins the conversion rules of Value (null, booleans, rounding, text, numeric prefixes), two field
 * type names, the lock error test, and the mapping between calendar times and OLE day numbers in
 * both directions.
 */
#include "platform/dao/Value.h"

#include <gtest/gtest.h>

#include "platform/dao/Error.h"

using namespace platform::dao;

TEST(Value, ConversionsAndNull) {
  Value null;
  EXPECT_TRUE(null.isNull());
  EXPECT_EQ(null.asInt(), 0);
  EXPECT_EQ(null.asText(), "");
  EXPECT_EQ(Value(true).asInt(), -1);
  EXPECT_EQ(Value(false).asInt(), 0);
  EXPECT_EQ(Value(2.5).asInt(), 2);  // to nearest, halves to even
  EXPECT_EQ(Value(3.5).asInt(), 4);
  EXPECT_EQ(Value(0.1).asText(), "0.1");
  EXPECT_EQ(Value(std::size_t(7)).asText(), "7");
  EXPECT_DOUBLE_EQ(Value("12.5kg").asDouble(), 12.5);
  EXPECT_FALSE(Value(1) == Value(1.0));  // kinds differ
  EXPECT_EQ(fieldTypeName(12), "Memo");
  EXPECT_EQ(fieldTypeName(99), "Unknown type");
  EXPECT_TRUE(isLockError(err::TableInUse));
  EXPECT_FALSE(isLockError(err::DuplicateKey));
}

TEST(Value, OleDates) {
  // Before day 0 the fraction still counts forward within the day: -1.25 is day -1 (1899-12-29)
  // plus a quarter day, 06:00, not 1.25 days before midnight of the 30th.
  struct Case { int y, m, d, h, mi; double ole; } cases[] = {
      {1899, 12, 30, 0, 0, 0.0},     {1900, 1, 1, 0, 0, 2.0},      {1970, 1, 1, 0, 0, 25569.0},
      {2026, 12, 17, 18, 0, 46373.75}, {1899, 12, 29, 6, 0, -1.25}, {2000, 2, 29, 12, 0, 36585.5},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(oleDate(c.y, c.m, c.d, c.h, c.mi), c.ole) << c.y << "-" << c.m << "-" << c.d;
    DateParts p = oleDateParts(c.ole);
    EXPECT_EQ(p.year, c.y);
    EXPECT_EQ(p.month, c.m);
    EXPECT_EQ(p.day, c.d);
    EXPECT_EQ(p.hour, c.h);
  }
}
