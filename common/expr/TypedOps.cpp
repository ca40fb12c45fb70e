/*
 * Evaluates one binary operator on two field items and returns the value as a new temporary item.
 * EvalOperator sorts the operator into arithmetic or comparison; each path then picks its rule
 * from the two operand types, so the order of the type tests decides which rule wins. Arithmetic
 * hands over to a helper for weights, date-times, doubles, longs or bytes, and returns null where
 * no rule fits. Operations a rule refuses, such as a zero divisor, go through ReportOperatorError
 * and still give a neutral value, so evaluation can go on.
 */
#include "common/expr/TypedOps.h"

#include <cmath>
#include <cstdint>

#include "common/records/FldNumbers.h"
#include "common/records/FldString.h"
#include "common/records/FldTime.h"
#include "common/records/FldRate.h"
#include "common/records/FldWeight.h"

namespace {

bool IsArithmetic(char op) { return op == '*' || op == '+' || op == '-' || op == '/' || op == '\\'; }
bool IsComparison(char op) {
  return op == '=' || op == '!' || op == '<' || op == '[' || op == '>' || op == ']' || op == '&' || op == '|';
}

bool Either(const CFldItem& l, const CFldItem& r, int type) { return l.GetType() == type || r.GetType() == type; }

// Needs only ==, <, <=, > and >= of the type, since '!' is the negated ==. Other codes give false,
// so '&' and '|' must be handled before the call.
template <class T>
bool Compare(char op, const T& a, const T& b) {
  switch (op) {
    case '=': return a == b;
    case '!': return !(a == b);
    case '<': return a < b;
    case '[': return a <= b;
    case '>': return a > b;
    case ']': return a >= b;
    default: return false;
  }
}

// Reports a zero divisor and tells whether there was one.
bool ZeroDivisor(const CFldItem& l, char op, const CFldItem& r, bool zero, CFormulaErrors* errors) {
  // Callers pass the zero test whatever the operator; it counts only for the two divisions, so 5 *
  // 0 passes without an error.
  if (zero && (op == '/' || op == '\\')) {
    ReportOperatorError(l, op, r, errors);
    return true;
  }
  return false;
}

// 32-bit integer arithmetic that wraps.
std::int32_t Wrap(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

std::unique_ptr<CFldItem> DoubleArithmetic(const CFldItem& l, char op, const CFldItem& r, CFormulaErrors* errors) {
  const double a = l.AsDouble(), b = r.AsDouble();
  if (ZeroDivisor(l, op, r, b == 0.0, errors)) return MakeTempDouble(0.0);
  switch (op) {
    case '+': return MakeTempDouble(a + b);
    case '-': return MakeTempDouble(a - b);
    case '*': return MakeTempDouble(a * b);
    case '/': return MakeTempDouble(a / b);
    default: return MakeTempDouble(std::floor(a / b));
  }
}

std::unique_ptr<CFldItem> LongArithmetic(const CFldItem& l, char op, const CFldItem& r, CFormulaErrors* errors) {
  // Computing in 64 bits keeps the step itself from overflowing; Wrap then keeps the low 32 bits,
  // so 2147483647 + 1 becomes -2147483648.
  const std::int64_t a = l.AsLong(), b = r.AsLong();
  if (ZeroDivisor(l, op, r, b == 0, errors)) return MakeTempLong(0);
  switch (op) {
    case '+': return MakeTempLong(Wrap(a + b));
    case '-': return MakeTempLong(Wrap(a - b));
    case '*': return MakeTempLong(Wrap(a * b));
    default: return MakeTempLong(Wrap(a / b));  // truncates; INT32_MIN / -1 wraps to INT32_MIN
  }
}

// Results are cut to 8 bits: 200 + 100 = 300 gives 44, and 5 - 10 gives 251.
std::unique_ptr<CFldItem> ByteArithmetic(const CFldItem& l, char op, const CFldItem& r, CFormulaErrors* errors) {
  const unsigned a = l.AsByte(), b = r.AsByte();
  if (ZeroDivisor(l, op, r, b == 0, errors)) return MakeTempByte(0);
  switch (op) {
    case '+': return MakeTempByte(static_cast<std::uint8_t>(a + b));
    case '-': return MakeTempByte(static_cast<std::uint8_t>(a - b));
    case '*': return MakeTempByte(static_cast<std::uint8_t>(a * b));
    default: return MakeTempByte(static_cast<std::uint8_t>(a / b));
  }
}

// The cast is unchecked, so the caller must have tested for FLD_TIME first; WeightOf and RateOf
// need the same care with their types.
const CDateTime& TimeOf(const CFldItem& item) { return static_cast<const CFldTime&>(item).GetCurrent(); }

// Minutes, with a fraction, between or of the sum of two date-times.
std::unique_ptr<CFldItem> TimeArithmetic(const CFldItem& l, char op, const CFldItem& r, CFormulaErrors* errors) {
  const CDateTime& a = TimeOf(l);
  const CDateTime& b = TimeOf(r);
  // Stays 0 when either side is invalid, which gives 0.0 minutes without an error, whatever the
  // operator.
  double span = 0.0;
  if (a.IsValid() && b.IsValid()) {
    if (op == '+') {
      span = a.GetValue() + b.GetValue();
    } else if (op == '-') {
      span = a.GetValue() - b.GetValue();
    } else {
      ReportOperatorError(l, op, r, errors);
      return MakeTempDouble(0.0);
    }
  }
  // The span is in days and the added constant is half a second, so truncating rounds a positive
  // span to whole seconds: 90 seconds becomes 90.5, then 90, and the result is 1.5 minutes.
  const double seconds = std::trunc((span + 0.000005787037037037037) * 86400.0);
  return MakeTempDouble(seconds / 60.0);
}

const CWtValue& WeightOf(const CFldItem& item) { return static_cast<const CFldWeight&>(item).GetValue(); }
const CRateValue& RateOf(const CFldItem& item) { return static_cast<const CFldRate&>(item).GetValue(); }

// Expects a pair that WeightRule accepted, so at least one side is a weight. The partner decides
// the result: with a rate a Double, with a second weight a weight or a plain ratio, with a number
// a weight.
std::unique_ptr<CFldItem> WeightArithmetic(const CFldItem& l, char op, const CFldItem& r, CFormulaErrors* errors) {
  const bool leftWt = l.GetType() == FLD_WEIGHT, rightWt = r.GetType() == FLD_WEIGHT;
  if (Either(l, r, FLD_RATE)) {
    if (op != '*') {
      ReportOperatorError(l, op, r, errors);
      return MakeTempDouble(0.0);
    }
    return MakeTempDouble(leftWt ? WeightOf(l) * RateOf(r) : WeightOf(r) * RateOf(l));
  }
  if (leftWt && rightWt) {
    const CWtValue& a = WeightOf(l);
    // The right weight is converted into the left one's unit first, so sums and differences carry
    // the left unit and a quotient has none.
    const double b = WeightOf(r).GetAs(a.GetUnit());
    switch (op) {
      case '+': return MakeTempWeight(CWtValue(a.GetValue() + b, a.GetUnit()));
      case '-': return MakeTempWeight(CWtValue(a.GetValue() - b, a.GetUnit()));
      case '/':
      case '\\':
        if (ZeroDivisor(l, op, r, b == 0.0, errors)) return MakeTempDouble(0.0);
        return MakeTempDouble(op == '/' ? a.GetValue() / b : std::floor(a.GetValue() / b));
      default: ReportOperatorError(l, op, r, errors); return MakeTempDouble(0.0);
    }
  }
  // One weight and one number: the result keeps the weight's unit.
  const CWtValue& w = WeightOf(leftWt ? l : r);
  const CFldItem& number = leftWt ? r : l;
  const double n = number.GetType() == FLD_LONGINT ? static_cast<double>(number.AsLong()) : number.AsDouble();
  // The sides keep their written order because division depends on it: 10 / w divides by the
  // weight, w / 10 by the number.
  const double a = leftWt ? w.GetValue() : n, b = leftWt ? n : w.GetValue();
  const int unit = w.GetUnit();
  if (op == '+' || op == '-') {
    ReportOperatorError(l, op, r, errors);
    return MakeTempWeight(CWtValue(0.0, unit));
  }
  if (ZeroDivisor(l, op, r, b == 0.0, errors)) return MakeTempWeight(CWtValue(0.0, unit));
  // Only '*', '/' and '\' get this far, so the last branch is the rounded-down division.
  const double value = op == '*' ? a * b : op == '/' ? a / b : std::floor(a / b);
  return MakeTempWeight(CWtValue(value, unit));
}

// A rate partner is accepted for any operator, so that WeightArithmetic can report the ones other
// than '*'. A weight beside a String is refused here and falls to the text rule in Arithmetic.
bool WeightRule(const CFldItem& l, const CFldItem& r) {
  if (!Either(l, r, FLD_WEIGHT)) return false;
  if (Either(l, r, FLD_RATE)) return true;
  const CFldItem& other = l.GetType() == FLD_WEIGHT ? r : l;
  const int type = other.GetType();
  return type == FLD_WEIGHT || type == FLD_DOUBLE || type == FLD_LONGINT;
}

std::unique_ptr<CFldItem> Arithmetic(const CFldItem& l, char op, const CFldItem& r, CFormulaErrors* errors) {
  if (WeightRule(l, r)) return WeightArithmetic(l, op, r, errors);
  // Tested before the date and number rules, so '+' with a String on either side joins the two
  // display texts; any other operator is reported and gives an empty String.
  if (Either(l, r, FLD_STRING)) {
    if (op == '+') return MakeTempString(l.GetText() + r.GetText());
    ReportOperatorError(l, op, r, errors);
    return MakeTempString({});
  }
  // A date-time goes only with another date-time (or a text, above).
  if (Either(l, r, FLD_TIME)) {
    if (l.GetType() == r.GetType()) return TimeArithmetic(l, op, r, errors);
    return nullptr;
  }
  // From here the first type found in the order Double, LongInt, Byte sets the arithmetic for both
  // sides: Byte 200 + LongInt 100 is 300, while two Bytes would wrap to 44.
  if (Either(l, r, FLD_DOUBLE)) return DoubleArithmetic(l, op, r, errors);
  if (Either(l, r, FLD_LONGINT)) return LongArithmetic(l, op, r, errors);
  if (Either(l, r, FLD_BYTE)) return ByteArithmetic(l, op, r, errors);
  return nullptr;
}

// A side of a date comparison: a date-time with its status; an empty text is
// the empty date-time, other text is read as a date.
CDateTime DateSide(const CFldItem& item) {
  if (item.GetType() == FLD_TIME) return TimeOf(item);
  // The cast relies on Comparison letting only date-times and Strings through to here.
  const std::string& text = static_cast<const CFldString&>(item).GetCurrent();
  if (text.empty()) return EmptyDateTime();
  CDateTime value;
  value.ParseDateTime(text);
  return value;
}

// Equality uses the date-time's own ==, while the ordering operators compare the bare numeric
// values. The logical operators give false without a report.
bool CompareDates(char op, const CDateTime& a, const CDateTime& b) {
  switch (op) {
    case '=': return a == b;
    case '!': return !(a == b);
    case '&':
    case '|': return false;
    default: return Compare(op, a.GetValue(), b.GetValue());
  }
}

template <class T>
bool CompareNumbers(char op, T a, T b) {
  if (op == '&') return a != 0 && b != 0;
  if (op == '|') return a != 0 || b != 0;
  return Compare(op, a, b);
}

// Tests run from special to general: dates against dates or texts, then anything against a String,
// then reals, then integers. Two Strings compare by character, so "10" < "9" is true, while as
// numbers it is false.
bool Comparison(const CFldItem& l, char op, const CFldItem& r, CFormulaErrors* errors) {
  const int lt = l.GetType(), rt = r.GetType();
  const auto dateOrText = [](int t) { return t == FLD_TIME || t == FLD_STRING; };
  if ((lt == FLD_TIME || rt == FLD_TIME) && dateOrText(lt) && dateOrText(rt))
    return CompareDates(op, DateSide(l), DateSide(r));
  if (lt == FLD_STRING || rt == FLD_STRING) {
    if (op == '&' || op == '|') {
      ReportOperatorError(l, op, r, errors);
      return false;
    }
    return Compare(op, l.GetText(), r.GetText());
  }
  const auto isReal = [](int t) { return t == FLD_DOUBLE || t == FLD_WEIGHT || t == FLD_RATE; };
  const auto isInteger = [](int t) { return t == FLD_LONGINT || t == FLD_BYTE || t == FLD_BOOL; };
  if (lt == FLD_TIME || rt == FLD_TIME) return false;  // a date-time with a number
  if (isReal(lt) || isReal(rt)) return CompareNumbers(op, l.AsDouble(), r.AsDouble());
  if (isInteger(lt) || isInteger(rt)) return CompareNumbers(op, l.AsLong(), r.AsLong());
  return false;
}

// Only the text of a secret item is masked; its type and name still appear in the message.
void AppendSide(std::string& text, const CFldItem& item) {
  text += FldTypeName(item.GetType());
  text += ' ';
  text += item.GetName();
  text += " [";
  text += item.IsSecret() ? std::string(SECRET_MASK) : item.GetText();
  text += ']';
}

template <class Item, class V>
std::unique_ptr<CFldItem> MakeTemp(const V& value) {
  auto item = std::make_unique<Item>("");
  item->SetStored(value);
  return item;
}

}  // namespace

// Arithmetic can return null, so callers must test the result. A comparison always yields a Bool
// item, which is false when no rule fits the types.
std::unique_ptr<CFldItem> EvalOperator(const CFldItem& left, char op, const CFldItem& right, CFormulaErrors* errors) {
  if (IsArithmetic(op)) return Arithmetic(left, op, right, errors);
  if (IsComparison(op)) return MakeTempBool(Comparison(left, op, right, errors));
  return nullptr;
}

void ReportOperatorError(const CFldItem& left, char op, const CFldItem& right, CFormulaErrors* errors) {
  std::string text = "Error: ";
  AppendSide(text, left);
  text += " Operator [";
  text += op;
  text += "] ";
  AppendSide(text, right);
  ReportFormulaMessage(text, errors);
}

int DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  const CDateTime first(year, month, 1, 0, 0, 0);
  // The length is the distance between two firsts of the month: 1 March 2024 minus 1 February 2024
  // is 29. December has to step into January of the next year, as there is no month 13.
  const CDateTime next = month == 12 ? CDateTime(year + 1, 1, 1, 0, 0, 0) : CDateTime(year, month + 1, 1, 0, 0, 0);
  if (!first.IsValid()) return 0;
  if (!next.IsValid()) return 31;  // December 9999
  return static_cast<int>(std::lround(next.GetValue() - first.GetValue()));
}

std::unique_ptr<CFldItem> MakeTempDouble(double value) { return MakeTemp<CFldDouble>(value); }
std::unique_ptr<CFldItem> MakeTempLong(std::int32_t value) { return MakeTemp<CFldLongInt>(value); }
std::unique_ptr<CFldItem> MakeTempByte(std::uint8_t value) { return MakeTemp<CFldByte>(value); }
std::unique_ptr<CFldItem> MakeTempBool(bool value) { return MakeTemp<CFldBool>(value); }
std::unique_ptr<CFldItem> MakeTempString(std::string value) { return MakeTemp<CFldString>(value); }
// Beyond what MakeTemp does, the new value is set to the empty date-time and the changed mark
// cleared, so that only the stored value carries the result.
std::unique_ptr<CFldItem> MakeTempTime(const CDateTime& value) {
  auto item = std::make_unique<CFldTime>("");
  item->SetStored(value);
  item->SetNew(EmptyDateTime());
  item->SetChanged(0);
  return item;
}
std::unique_ptr<CFldItem> MakeTempWeight(const CWtValue& value) { return MakeTemp<CFldWeight>(value); }
