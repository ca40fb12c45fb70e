/*
 * Checks EvalOperator through tables of rows, each giving a left item, an operator character, a
 * right item and the expected outcome. A row holds factories, so its items are built when RunCases
 * reaches it; the loop then compares the error flag, the result's type and its value. Two further
 * tests stand outside the tables and check the wording of an error message and the DaysInMonth
 * helper.
 */
#include "common/expr/TypedOps.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "common/records/FldNumbers.h"
#include "common/records/FldString.h"
#include "common/records/FldTime.h"
#include "common/records/FldRate.h"
#include "common/records/FldWeight.h"

namespace {

using Maker = std::function<std::unique_ptr<CFldItem>()>;

// Returns a factory that builds a fresh item on each call. The lambda copies the name pointer, not
// its characters, so the name has to outlive the Maker; the literals passed below do.
template <class Item, class V>
Maker Stored(const char* name, V v) {
  return [=] {
    auto i = std::make_unique<Item>(name);
    i->SetStored(v);
    return i;
  };
}
Maker D(double v) { return Stored<CFldDouble>("D", v); }
Maker B(std::uint8_t v) { return Stored<CFldByte>("B", v); }
Maker Y(bool v) { return Stored<CFldBool>("Y", v); }
Maker S(std::string v) { return Stored<CFldString>("S", v); }
// Built by hand because the value goes in through SetNew: rows with a LongInt thereby check that
// operators read the current value, while the other makers set the stored one.
Maker L(std::int32_t v) {
  return [v] {
    auto i = std::make_unique<CFldLongInt>("L");
    i->SetNew(v);  // the current value is the new one
    return i;
  };
}
Maker T(int y, int mo, int d, int h, int mi, int s) { return Stored<CFldTime>("T", CDateTime(y, mo, d, h, mi, s)); }
Maker BadT() { return Stored<CFldTime>("T", CDateTime(std::numeric_limits<double>::quiet_NaN())); }
Maker W(double v, int unit) { return Stored<CFldWeight>("W", CWtValue(v, unit)); }
Maker R(double v, int unit) { return Stored<CFldRate>("R", CRateValue(v, unit)); }

struct Case {
  const char* what;
  Maker left;
  char op;
  Maker right;
  int type;          // FLD_DUMMY: no item
  double number;     // the result's number (String: unused)
  const char* text;  // String results; nullptr otherwise
  bool error;        // an operator error was reported
  int unit = -1;     // Weight results: the unit
};

// Reads the number through the accessor that fits the type. A Weight yields the figure in its own
// unit, so 1 tonne plus 500 kg reads as 1.5, and RunCases checks the unit separately.
double NumberOf(const CFldItem& item) {
  if (item.GetType() == FLD_LONGINT) return item.AsLong();
  if (item.GetType() == FLD_BYTE) return item.AsByte();
  if (item.GetType() == FLD_BOOL) return item.AsLong();
  if (item.GetType() == FLD_WEIGHT) return static_cast<const CFldWeight&>(item).GetValue().GetValue();
  return item.AsDouble();
}

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto l = c.left();
    auto r = c.right();
    CFormulaErrors errors;
    auto result = EvalOperator(*l, c.op, *r, &errors);
    // Compared ahead of the null branch, so rows that expect no item also prove that no error was
    // reported.
    EXPECT_EQ(errors.error, c.error) << errors.text;
    if (c.type == FLD_DUMMY) {
      EXPECT_EQ(result, nullptr);
      continue;
    }
    // Leaves RunCases on an unexpected null, since the lines below dereference the result; later
    // rows of that table are then not run.
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetType(), c.type);
    EXPECT_TRUE(result->GetName().empty());
    EXPECT_EQ(result->GetChanged(), 0);
    // The pointer, not the length, selects the text comparison. Numbers get gtest's tolerance of 4
    // units in the last place, which leaves room for rounding in unit conversions.
    if (c.text)
      EXPECT_EQ(result->GetText(), c.text);
    else
      EXPECT_DOUBLE_EQ(NumberOf(*result), c.number);
    if (c.unit >= 0) {
      EXPECT_EQ(static_cast<const CFldWeight&>(*result).GetValue().GetUnit(), c.unit);
    }
  }
}

// Integer results wrap to their width: the bytes 200 + 100 make 300 - 256 = 44. The backslash
// operator floors doubles, -3.5 to -4, but truncates longs, -7 by 2 to -3. Division by zero still
// returns an item, holding 0, along with the error; a pair or operator without a rule returns null
// and no error.
TEST(TypedOps, ArithmeticByTypePair) {
  const int kMin = std::numeric_limits<std::int32_t>::min();
  const int kMax = std::numeric_limits<std::int32_t>::max();
  RunCases({
      {"double divide", D(7), '/', D(2), FLD_DOUBLE, 3.5, nullptr, false},
      {"double integral divide", D(7), '\\', D(2), FLD_DOUBLE, 3.0, nullptr, false},
      {"negative double integral divide floors", D(-7), '\\', D(2), FLD_DOUBLE, -4.0, nullptr, false},
      {"double by zero: 0 and an error", D(10), '/', D(0), FLD_DOUBLE, 0.0, nullptr, true},
      {"double integral by zero", D(10), '\\', D(0), FLD_DOUBLE, 0.0, nullptr, true},
      {"double with long", D(1.5), '+', L(2), FLD_DOUBLE, 3.5, nullptr, false},
      {"long divide truncates", L(7), '/', L(2), FLD_LONGINT, 3, nullptr, false},
      {"long integral divide truncates", L(-7), '\\', L(2), FLD_LONGINT, -3, nullptr, false},
      {"long by zero: 0 and an error", L(7), '/', L(0), FLD_LONGINT, 0, nullptr, true},
      {"long sum wraps", L(kMax), '+', L(1), FLD_LONGINT, kMin, nullptr, false},
      {"long product wraps", L(65536), '*', L(65536), FLD_LONGINT, 0, nullptr, false},
      {"long min over -1 wraps", L(kMin), '/', L(-1), FLD_LONGINT, kMin, nullptr, false},
      {"long with byte", L(300), '-', B(1), FLD_LONGINT, 299, nullptr, false},
      {"bytes wrap", B(200), '+', B(100), FLD_BYTE, 44, nullptr, false},
      {"byte below zero wraps", B(1), '-', B(2), FLD_BYTE, 255, nullptr, false},
      {"byte by zero", B(1), '\\', B(0), FLD_BYTE, 0, nullptr, true},
      {"byte with bool", B(3), '*', Y(true), FLD_BYTE, 3, nullptr, false},
      {"text joins a number", S("AB"), '+', L(12), FLD_STRING, 0, "AB12", false},
      {"text times a number", S("AB"), '*', L(2), FLD_STRING, 0, "", true},
      {"minutes between times", T(2026, 3, 2, 9, 30, 30), '-', T(2026, 3, 2, 8, 0, 0), FLD_DOUBLE, 90.5, nullptr,
       false},
      {"time times time", T(2026, 3, 2, 9, 0, 0), '*', T(2026, 3, 2, 8, 0, 0), FLD_DOUBLE, 0, nullptr, true},
      {"invalid time: span 0, no message", BadT(), '*', T(2026, 3, 2, 8, 0, 0), FLD_DOUBLE, 0, nullptr, false},
      {"time with a number: none", T(2026, 3, 2, 8, 0, 0), '+', D(1), FLD_DUMMY, 0, nullptr, false},
      {"bools: none", Y(true), '+', Y(true), FLD_DUMMY, 0, nullptr, false},
      {"power: none", D(2), '^', D(3), FLD_DUMMY, 0, nullptr, false},
      {"percent: none", D(2), '%', D(3), FLD_DUMMY, 0, nullptr, false},
  });
}

// Every row expects a Bool item, even a time against a number, which gives no item in arithmetic.
// A number beside a text is compared as text, and a text beside a time is read as a date. For &
// and | a nonzero number counts as true: 2.5 & 0 is false, 0 | 3 is true.
TEST(TypedOps, ComparisonsByTypePair) {
  RunCases({
      {"texts in byte order", S("abc"), '<', S("abd"), FLD_BOOL, 1, nullptr, false},
      {"texts are case-sensitive", S("ABC"), '=', S("abc"), FLD_BOOL, 0, nullptr, false},
      {"text and number as texts", S("10"), '=', L(10), FLD_BOOL, 1, nullptr, false},
      {"text and: error", S("A"), '&', S("B"), FLD_BOOL, 0, nullptr, true},
      {"time and empty text: 1970", T(1970, 1, 1, 0, 0, 0), '=', S(""), FLD_BOOL, 1, nullptr, false},
      {"time against a date text", T(2026, 3, 2, 8, 0, 0), '>', S("3/1/2026"), FLD_BOOL, 1, nullptr, false},
      {"unreadable date text is not equal", T(2026, 3, 2, 8, 0, 0), '!', S("soon"), FLD_BOOL, 1, nullptr, false},
      {"times or: false, no message", T(2026, 3, 2, 8, 0, 0), '|', T(2026, 3, 2, 8, 0, 0), FLD_BOOL, 0, nullptr,
       false},
      {"double and long", D(2.5), ']', L(2), FLD_BOOL, 1, nullptr, false},
      {"double and", D(2.5), '&', D(0), FLD_BOOL, 0, nullptr, false},
      {"long or", L(0), '|', B(3), FLD_BOOL, 1, nullptr, false},
      {"bool equal", Y(true), '=', L(1), FLD_BOOL, 1, nullptr, false},
      {"time with a number: false", T(2026, 3, 2, 8, 0, 0), '>', D(1), FLD_BOOL, 0, nullptr, false},
  });
}

// A rate times a weight converts the weight to the rate's unit: 1500 lb is 0.75 short ton, and
// 0.75 * 25 = 18.75. Sums take the left side's unit, so 3000 lb minus a short ton of 2000 lb is
// 1000 lb. Scaling by a plain number keeps the weight's unit, whichever side the weight stands on.
TEST(TypedOps, WeightsAndRates) {
  RunCases({
      {"2000 lb at 25 per short ton", W(2000, WTU_POUND), '*', R(25, WTU_SHORTTON), FLD_DOUBLE, 25.0, nullptr, false},
      {"rate times weight", R(25, WTU_SHORTTON), '*', W(1500, WTU_POUND), FLD_DOUBLE, 18.75, nullptr, false},
      {"rate plus weight: error", R(25, WTU_SHORTTON), '+', W(1, WTU_POUND), FLD_DOUBLE, 0, nullptr, true},
      {"tonne plus kilograms", W(1, WTU_TONNE), '+', W(500, WTU_KILOGRAM), FLD_WEIGHT, 1.5, nullptr, false,
       WTU_TONNE},
      {"pounds minus a short ton", W(3000, WTU_POUND), '-', W(1, WTU_SHORTTON), FLD_WEIGHT, 1000, nullptr, false,
       WTU_POUND},
      {"weight over weight", W(1, WTU_SHORTTON), '/', W(500, WTU_POUND), FLD_DOUBLE, 4, nullptr, false},
      {"weight over zero weight", W(1, WTU_SHORTTON), '/', W(0, WTU_POUND), FLD_DOUBLE, 0, nullptr, true},
      {"weight times weight: error", W(1, WTU_POUND), '*', W(1, WTU_POUND), FLD_DOUBLE, 0, nullptr, true},
      {"weight times double", W(2, WTU_KILOGRAM), '*', D(1.5), FLD_WEIGHT, 3, nullptr, false, WTU_KILOGRAM},
      {"long over weight", L(10), '/', W(4, WTU_KILOGRAM), FLD_WEIGHT, 2.5, nullptr, false, WTU_KILOGRAM},
      {"weight by zero", W(2, WTU_KILOGRAM), '/', D(0), FLD_WEIGHT, 0, nullptr, true, WTU_KILOGRAM},
      {"weight plus double: error", W(2, WTU_KILOGRAM), '+', D(1), FLD_WEIGHT, 0, nullptr, true, WTU_KILOGRAM},
      {"rates: none", R(1, WTU_POUND), '+', R(1, WTU_POUND), FLD_DUMMY, 0, nullptr, false},
      {"weights compare by value", W(1, WTU_SHORTTON), '=', W(2000, WTU_POUND), FLD_BOOL, 1, nullptr, false},
  });
}

// The message gives the type, name and value of each side; the match is exact, down to the
// trailing blank.
TEST(TypedOps, OperatorErrorNamesBothSides) {
  CFldString s("NAME");
  s.SetStored("AB");
  CFldLongInt l("COUNT");
  l.SetStored(2);
  CFormulaErrors errors;
  EXPECT_EQ(EvalOperator(s, '*', l, &errors)->GetText(), "");
  EXPECT_EQ(errors.text, "Error: String NAME [AB] Operator [*] LongInt COUNT [2] ");

  // An item marked with SetSecret must keep its value out of the message; CDspString marks
  // password fields this way.
  CFldString secret("PASSW");
  secret.SetSecret(true);
  secret.SetStored("hunter2");
  CFormulaErrors masked;
  EvalOperator(secret, '-', l, &masked);
  EXPECT_EQ(masked.text.find("hunter2"), std::string::npos);
}

// 2100 divides by 100 but not by 400, so February has 28 days; 2000 divides by 400 and has 29.
// Month 13 gives 0.
TEST(TypedOps, DaysInMonthIsGregorian) {
  EXPECT_EQ(DaysInMonth(2100, 2), 28);
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2026, 4), 30);
  EXPECT_EQ(DaysInMonth(9999, 12), 31);
  EXPECT_EQ(DaysInMonth(2026, 13), 0);
}

}  // namespace
