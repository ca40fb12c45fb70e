/*
 * Checks weights and rates that carry their own unit: conversion, rounding to a graduation,
 * arithmetic, comparison, refusal of bad unit codes, and text. Two tables run each unit against
 * all five, weights by the direct factor and rates by the reverse one. Tolerances are used where
 * only the conversion matters; rounded results are compared exactly, since they must be the very
 * double that the decimal literal gives.
 */
#include "common/values/WtValue.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Indexed by unit code, in the order tn, lb, kg, t, ton.
constexpr double kDefaultIncrement[WT_UNIT_COUNT] = {0.01, 20.0, 10.0, 0.01, 0.01};

// One weight in one unit and what it must become in another. For 81234 lb in kg, the conversion
// gives 36847.092528; divided by 10 and rounded that is 3685 steps, so 36850.
struct ConvCase {
  int from;
  double value;
  int to;
  double converted;  // unrounded
  double rounded;    // to the default increment of `to`
};

// One weight per unit, converted into every unit.
const ConvCase kConvCases[] = {
    {0, 37.5, 0, 37.5, 37.5},          {0, 37.5, 1, 75000.0, 75000},          {0, 37.5, 2, 34019.4, 34020},
    {0, 37.5, 3, 34.0194, 34.02},      {0, 37.5, 4, 33.48214125, 33.48},      {1, 81234, 0, 40.617, 40.62},
    {1, 81234, 1, 81234, 81240},       {1, 81234, 2, 36847.092528, 36850},    {1, 81234, 3, 36.847092528, 36.85},
    {1, 81234, 4, 36.2651808924, 36.27}, {2, 36500, 0, 40.2343953, 40.23},    {2, 36500, 1, 80468.7913373, 80460},
    {2, 36500, 2, 36500, 36500},       {2, 36500, 3, 36.5, 36.5},             {2, 36500, 4, 35.9233, 35.92},
    {3, 28.25, 0, 31.140319935325, 31.14}, {3, 28.25, 1, 62280.63987065, 62280}, {3, 28.25, 2, 28250, 28250},
    {3, 28.25, 3, 28.25, 28.25},       {3, 28.25, 4, 27.803833625, 27.8},     {4, 33.4, 0, 37.408, 37.41},
    {4, 33.4, 1, 74816, 74820},        {4, 33.4, 2, 33935.9698, 33940},       {4, 33.4, 3, 33.9359698, 33.94},
    {4, 33.4, 4, 33.4, 33.4},
};

TEST(WtValue, ConvertsBetweenEveryPairOfUnits) {
  for (const ConvCase& c : kConvCases) {
    SCOPED_TRACE(testing::Message() << c.value << " unit " << c.from << " -> unit " << c.to);
    CWtValue w(c.value, c.from);
    // The tolerance is relative, one part in 10^9 of the expected weight, so it suits 34 t and
    // 75000 lb alike.
    EXPECT_NEAR(w.GetAs(c.to), c.converted, 1e-9 * c.converted);
    EXPECT_EQ(w.GetAs(c.to, kDefaultIncrement[c.to]), c.rounded);
    // Despite its name, WtConvFactor takes the weight itself and returns the converted weight, not
    // a bare factor.
    EXPECT_NEAR(WtConvFactor(c.value, c.from, c.to), c.converted, 1e-9 * c.converted);
  }
}

// A price per `unit` and the same price per `in`. At 12.5 per tn, one lb is 0.0005 tn and so costs
// 0.00625: the smaller the asked unit, the smaller the number, the opposite of a weight.
struct RateCase {
  int unit;
  double value;
  int in;
  double expected;
};

// A rate converts by the factor from the asked unit to its own unit.
const RateCase kRateCases[] = {
    {0, 12.5, 0, 12.5},       {0, 12.5, 1, 0.00625},        {0, 12.5, 2, 0.0137789025},
    {0, 12.5, 3, 13.77890262625}, {0, 12.5, 4, 14.0},        {1, 0.0075, 0, 15.0},
    {1, 0.0075, 1, 0.0075},   {1, 0.0075, 2, 0.0165346831515}, {1, 0.0075, 3, 16.5346831515},
    {1, 0.0075, 4, 16.8},     {2, 0.02, 0, 18.14368},       {2, 0.02, 1, 0.00907184},
    {2, 0.02, 2, 0.02},       {2, 0.02, 3, 20.0},           {2, 0.02, 4, 20.32094},
    {3, 14.0, 0, 12.700576},  {3, 14.0, 1, 0.006350288},    {3, 14.0, 2, 0.014},
    {3, 14.0, 3, 14.0},       {3, 14.0, 4, 14.224658},      {4, 11.2, 0, 9.99999952},
    {4, 11.2, 1, 0.00500000032}, {4, 11.2, 2, 0.01102304},  {4, 11.2, 3, 11.0231128},
    {4, 11.2, 4, 11.2},
};

TEST(RateValue, ConvertsBetweenEveryPairOfUnitsByTheReverseFactor) {
  for (const RateCase& c : kRateCases) {
    SCOPED_TRACE(testing::Message() << c.value << " per unit " << c.unit << " in unit " << c.in);
    EXPECT_NEAR(CRateValue(c.value, c.unit).GetIn(c.in), c.expected, 1e-9 * c.expected);
  }
}

struct RoundCase {
  double value;
  double increment;
  double expected;
};

TEST(WtValue, RoundsToTheIncrementWithoutLosingDigits) {
  // Halves go towards plus infinity, not away from zero: 1010 / 20 is 50.5 and becomes 51 steps,
  // 1020, while -1010 / 20 is -50.5 and becomes -50 steps, -1000. A quotient that misses a half
  // only through binary error counts as a half, but 123456789.49 is truly below one and must go
  // down.
  const RoundCase cases[] = {
      {453.592, 10, 450},            // 1000 lb in kg
      {1.2345678, 0.01, 1.23},       // 1234.5678 kg in t
      {12345.67, 0.01, 12345.67},    // seven significant digits are kept
      {987654.321, 0.001, 987654.321},
      {12345, 20, 12340},
      {1010, 20, 1020},              // a half goes up
      {-1010, 20, -1000},
      {1009.99, 20, 1000},
      {0.145, 0.01, 0.15},           // 0.145 / 0.01 is 14.4999... in binary
      {2.675, 0.01, 2.68},
      {0.3, 0.1, 0.3},
      {7.3, 0.25, 7.25},
      {7.4, 0.25, 7.5},
      {123456789.49, 1, 123456789},  // near a half, but not within the division's error
      {1234567.449, 0.1, 1234567.4},
      {0.9999999, 0.3333333, 0.9999999},
      {123.456, 0, 123.456},         // no increment: unchanged
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " to " << c.increment);
    // Exact equality is meant: a result such as 1234567.4 that is one bit off, as multiplying
    // steps by 0.1 can leave it, fails here.
    EXPECT_EQ(RoundToIncrement(c.value, c.increment), c.expected);
  }
  EXPECT_EQ(CWtValue(12345.67, WTU_POUND).GetAs(WTU_POUND, 0.01), 12345.67);
  EXPECT_EQ(CWtValue(3, WTU_SHORTTON).GetAs(WTU_POUND), 6000);
}

TEST(WtValue, IsRoundedTellsWhetherAWeightLiesOnTheIncrement) {
  EXPECT_FALSE(CWtValue(1010, WTU_POUND).IsRounded(WTU_POUND, 20));
  EXPECT_TRUE(CWtValue(1020, WTU_POUND).IsRounded(WTU_POUND, 20));
  EXPECT_TRUE(CWtValue(1.15, WTU_SHORTTON).IsRounded(WTU_SHORTTON, 0.05));
  // In binary 0.3 / 0.1 comes out just below 3, so the check has to allow for division error and
  // cannot ask for a whole quotient.
  EXPECT_TRUE(CWtValue(0.3, WTU_TONNE).IsRounded(WTU_TONNE, 0.1));
  EXPECT_FALSE(CWtValue(0.305, WTU_TONNE).IsRounded(WTU_TONNE, 0.01));
  // 2000 lb in short tons is 1.0 exactly, on the 0.01 graduation.
  EXPECT_TRUE(CWtValue(2000, WTU_POUND).IsRounded(WTU_SHORTTON, 0.01));
}

TEST(WtValue, IncrementDecimalsCountsTheDigitsAfterThePoint) {
  // Small increments such as 1.5e-07 are often printed with an exponent, yet the count is of plain
  // decimal places: 0.00000015 has eight. The sign plays no part, and zero has no decimals.
  const std::pair<double, int> cases[] = {{0.01, 2}, {20, 0}, {10, 0}, {0.25, 2}, {0.005, 3},
                                          {2.5, 1},  {0, 0},  {1e-05, 5}, {1.5e-07, 8}, {5e+20, 0},
                                          {0.3333333, 7}, {-0.05, 2}};
  for (auto [increment, decimals] : cases) EXPECT_EQ(IncrementDecimals(increment), decimals) << increment;
}

TEST(WtValue, AddsInTheUnitOfTheLeftWeight) {
  CWtValue ton(1, WTU_SHORTTON), lb(500, WTU_POUND);
  CWtValue a = ton + lb;
  EXPECT_EQ(a.GetUnit(), WTU_SHORTTON);
  // 500 lb is 0.25 tn, so the sum is 1.25 in the left operand's unit; swapped, the same two
  // weights give 2500 lb.
  EXPECT_DOUBLE_EQ(a.GetValue(), 1.25);
  CWtValue b = lb + ton;
  EXPECT_EQ(b.GetUnit(), WTU_POUND);
  EXPECT_DOUBLE_EQ(b.GetValue(), 2500);

  CWtValue acc(100, WTU_KILOGRAM);
  acc += CWtValue(1, WTU_TONNE);
  EXPECT_EQ(acc.GetUnit(), WTU_KILOGRAM);
  EXPECT_DOUBLE_EQ(acc.GetValue(), 1100);

  CWtValue neg = -acc;
  EXPECT_EQ(neg.GetUnit(), WTU_KILOGRAM);
  EXPECT_DOUBLE_EQ(neg.GetValue(), -1100);
  // The positive 275 also shows that the unary minus above returned a new weight and left acc at
  // 1100.
  CWtValue half = acc.Divide(4);
  EXPECT_EQ(half.GetUnit(), WTU_KILOGRAM);
  EXPECT_DOUBLE_EQ(half.GetValue(), 275);
}

TEST(WtValue, AmountAtARateIsRoundedToTheCent) {
  CRateValue perTon(10.0, WTU_SHORTTON);
  EXPECT_DOUBLE_EQ(perTon.GetIn(WTU_POUND), 0.005);
  CWtValue load(4000, WTU_POUND);
  // The weight and the rate are in different units: 4000 lb at 0.005 per lb, or 2 tn at 10 per tn,
  // is 20.00. Either operand order must give the same amount.
  EXPECT_EQ(load * perTon, 20.00);
  EXPECT_EQ(perTon * load, 20.00);
  // 36847.09 kg at 4.37 per t = 161.0217... -> 161.02
  CWtValue kg(36847.09, WTU_KILOGRAM);
  EXPECT_EQ(kg * CRateValue(4.37, WTU_TONNE), 161.02);
  EXPECT_EQ(CRateValue(4.37, WTU_TONNE) * kg, 161.02);
}

TEST(RateValue, ComparesInItsOwnUnit) {
  CRateValue perTon(10.0, WTU_SHORTTON);
  EXPECT_FALSE(perTon != CRateValue(0.005, WTU_POUND));
  // 0.005 per lb is 10 per tn, so rates in different units can be equal; the same number per kg is
  // another price.
  EXPECT_TRUE(perTon == CRateValue(0.005, WTU_POUND));
  EXPECT_TRUE(perTon != CRateValue(0.006, WTU_POUND));
  EXPECT_TRUE(perTon != CRateValue(10.0, WTU_KILOGRAM));
}

TEST(WtValue, RefusesCodesThatAreNotUnits) {
  CWtValue w(12.5, WTU_KILOGRAM);
  EXPECT_FALSE(w.SetUnit(5));
  EXPECT_FALSE(w.SetUnit(-1));
  // Set is all or nothing: 99.0 would be a fine value, but the bad unit keeps it out as well.
  EXPECT_FALSE(w.Set(99.0, 7));
  EXPECT_EQ(w.GetUnit(), WTU_KILOGRAM);
  EXPECT_EQ(w.GetValue(), 12.5);
  EXPECT_TRUE(w.Set(3.0, WTU_LONGTON));
  EXPECT_EQ(w.GetUnit(), WTU_LONGTON);

  CRateValue r(2.0, WTU_TONNE);
  EXPECT_FALSE(r.SetUnit(255));
  EXPECT_FALSE(r.Set(1.0, 5));
  EXPECT_EQ(r.GetUnit(), WTU_TONNE);
  EXPECT_EQ(r.GetValue(), 2.0);

  // Constructed with such a code (a damaged row, a peer's record), a value
  // throws nothing and converts to 0.0 in every unit.
  for (int code : {5, 7, -1, 255, 1000}) {
    CWtValue bad(1.0, code);
    CRateValue badRate(1.0, code);
    for (int unit = 0; unit < WT_UNIT_COUNT; ++unit) {
      EXPECT_EQ(bad.GetAs(unit), 0.0) << code;
      EXPECT_EQ(badRate.GetIn(unit), 0.0) << code;
    }
    // The constructor does not keep the bad code: GetUnit reports a real unit, so callers can
    // still index a table by it.
    EXPECT_TRUE(IsWtUnit(bad.GetUnit()));
    // Such a weight adds nothing to a sum and costs nothing at any rate tried here.
    EXPECT_EQ((CWtValue(100.0, WTU_POUND) + bad).GetValue(), 100.0);
    EXPECT_EQ(bad * CRateValue(10.0, WTU_POUND), 0.0);
  }

  // Asking for a code that is not a unit gives nothing.
  EXPECT_EQ(WtConvFactor(100.0, 7, WTU_POUND), 0.0);
  EXPECT_EQ(WtConvFactor(100.0, WTU_POUND, 5), 0.0);
  EXPECT_EQ(CWtValue(100.0, WTU_POUND).GetAs(5, 20), 0.0);
  EXPECT_EQ(r.GetIn(9), 0.0);
}

TEST(WtValue, TextForms) {
  const char* wt[] = {"tn", "lb", "kg", "t", "ton"};
  const char* rate[] = {"/tn", "/lb", "/kg", "/t", "/ton"};
  for (int unit = 0; unit < WT_UNIT_COUNT; ++unit) {
    EXPECT_EQ(WtUnitText(unit), wt[unit]);
    EXPECT_EQ(RateUnitText(unit), rate[unit]);
  }
  // A code that is not a unit has an empty text, with no slash for a rate either.
  EXPECT_EQ(WtUnitText(5), "");
  EXPECT_EQ(RateUnitText(-1), "");

  // 12345 / 20 is 617.25, so 617 steps remain and the text shows 12340.
  EXPECT_EQ(CWtValue(12345, WTU_POUND).GetText(WTU_POUND, 20), "12340 lb");
  EXPECT_EQ(CWtValue(12345.67, WTU_TONNE).GetText(WTU_TONNE, 0.01), "12345.67 t");
  // Trailing zeros are dropped, so an increment of 0.01 does not give "1.00 tn".
  EXPECT_EQ(CWtValue(2000, WTU_POUND).GetText(WTU_SHORTTON, 0.01), "1 tn");
  EXPECT_EQ(CWtValue(1000, WTU_POUND).GetText(WTU_KILOGRAM, 0), "453.592 kg");
  // Seven digits must come out in full; the six significant digits of a default %g would switch to
  // an exponent here.
  EXPECT_EQ(CWtValue(1234567, WTU_KILOGRAM).GetText(WTU_KILOGRAM, 10), "1234570 kg");
  EXPECT_EQ(CRateValue(10, WTU_SHORTTON).GetText(WTU_POUND), "0.005 /lb");
  EXPECT_EQ(CRateValue(4.37, WTU_TONNE).GetText(WTU_TONNE), "4.37 /t");
}

}  // namespace
