#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Weight units, by their codes as stored in the unit columns.
enum WtUnit : std::uint8_t {
  WTU_SHORTTON = 0,  // 2000 lb
  WTU_POUND = 1,
  WTU_KILOGRAM = 2,
  WTU_TONNE = 3,     // metric tonne
  WTU_LONGTON = 4,   // 2240 lb
};
constexpr int WT_UNIT_COUNT = 5;

constexpr bool IsWtUnit(int unit) { return unit >= 0 && unit < WT_UNIT_COUNT; }

// The text written after a weight in that unit ("tn", "lb", "kg", "t", "ton")
// and after a rate per that unit ("/tn", ...); empty for an unknown code.
std::string_view WtUnitText(int unit);
std::string_view RateUnitText(int unit);

// value in `from` units expressed in `to` units, through the fixed factor table
// (factor[from][to]); 0.0 when either code is not a unit.
double WtConvFactor(double value, int from, int to);

// Number of digits after the point of an increment (0.01 -> 2, 20 -> 0,
// 0.25 -> 2, 1e-05 -> 5, 0.3333333 -> 7), at most 15.
int IncrementDecimals(double increment);

// value rounded to the nearest multiple of increment (a half goes up), kept
// exact to the increment's decimals; increment 0 leaves the value unchanged.
double RoundToIncrement(double value, double increment);

class CRateValue;

// What a weight and a rate share: a value and a unit code that is always 0-4.
class CUnitValue {
 public:
  double GetValue() const { return m_dValue; }
  std::uint8_t GetUnit() const { return m_byUnit; }
  void SetValue(double value) { m_dValue = value; }
  // A code that is not a unit is refused: the value keeps its unit and false
  // is returned.
  bool SetUnit(int unit);
  bool Set(double value, int unit);

 protected:
  CUnitValue() = default;
  // A code that is not a unit makes the value 0.0 in unit 0, so that it
  // converts to 0.0 in every unit; values read from files, rows or settings
  // go through Set/SetUnit instead, which refuse such a code.
  CUnitValue(double value, int unit);

  double m_dValue = 0.0;
  std::uint8_t m_byUnit = WTU_SHORTTON;
};

// A weight with its unit.
class CWtValue : public CUnitValue {
 public:
  CWtValue() = default;
  // A code that is not a unit gives 0.0 (see CUnitValue).
  CWtValue(double value, int unit) : CUnitValue(value, unit) {}

  // The weight in `unit`, rounded to `increment` (0: not rounded).
  double GetAs(int unit, double increment = 0.0) const;
  // Whether the weight in `unit` already lies on the increment.
  bool IsRounded(int unit, double increment) const;

  // Sum in this weight's unit.
  CWtValue operator+(const CWtValue& other) const;
  CWtValue& operator+=(const CWtValue& other);
  CWtValue operator-() const { return CWtValue(-m_dValue, m_byUnit); }
  CWtValue Divide(double divisor) const { return CWtValue(m_dValue / divisor, m_byUnit); }

  // The amount of this weight at the rate, rounded to the cent.
  double operator*(const CRateValue& rate) const;

  // "<value> <unit text>" of the weight in `unit`, rounded to `increment`.
  std::string GetText(int unit, double increment) const;
};

// A price per weight unit.
class CRateValue : public CUnitValue {
 public:
  CRateValue() = default;
  // A code that is not a unit gives 0.0 (see CUnitValue).
  CRateValue(double value, int unit) : CUnitValue(value, unit) {}

  // The price per `unit` (the reverse of a weight's conversion); 0.0 for a
  // code that is not a unit.
  double GetIn(int unit) const;

  // Compare after converting the other rate into this rate's unit.
  bool operator!=(const CRateValue& other) const;
  bool operator==(const CRateValue& other) const { return !(*this != other); }

  // The amount of the weight at this rate, rounded to the cent.
  double operator*(const CWtValue& weight) const;

  // "<value> <rate unit text>" of the rate per `unit`.
  std::string GetText(int unit) const;
};
