#include "common/values/WtValue.h"

#include "common/values/NumText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// factor[from][to]: a weight in `from` times the factor is the weight in `to`.
// The values are the system's own and are used as they stand (they are not
// reciprocal to the last digit).
constexpr double kFactor[WT_UNIT_COUNT][WT_UNIT_COUNT] = {
    {1.0, 2000.0, 907.184, 0.907184, 0.8928571},
    {0.0005, 1.0, 0.453592, 0.000453592, 0.0004464286},
    {0.0011023122, 2.2046244202, 1.0, 0.001, 0.0009842},
    {1.1023122101, 2204.6244202, 1000.0, 1.0, 0.9842065},
    {1.12, 2240.0, 1016.047, 1.016047, 1.0},
};

constexpr std::string_view kWtText[WT_UNIT_COUNT] = {"tn", "lb", "kg", "t", "ton"};
constexpr std::string_view kRateText[WT_UNIT_COUNT] = {"/tn", "/lb", "/kg", "/t", "/ton"};


// An amount of money rounded to the cent, as "%.2f" read back.
double roundCents(double amount) { return RoundToDecimals(amount, 2); }

// Enough significant digits to show any weight or rate without losing the
// digits that its rounding kept.
constexpr int kTextDigits = 15;

}  // namespace

std::string_view WtUnitText(int unit) { return IsWtUnit(unit) ? kWtText[unit] : std::string_view(); }
std::string_view RateUnitText(int unit) { return IsWtUnit(unit) ? kRateText[unit] : std::string_view(); }

double WtConvFactor(double value, int from, int to) {
  if (!IsWtUnit(from) || !IsWtUnit(to)) return 0.0;
  return value * kFactor[from][to];
}

int IncrementDecimals(double increment) {
  increment = std::fabs(increment);
  if (!std::isfinite(increment) || increment == 0.0) return 0;
  // The shortest text that reads back as the increment: for any usual
  // increment the same digits as "%g", without its cut at six significant
  // digits, and with a tiny increment's exponent counted in.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, increment);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  std::size_t point = mantissa.find('.');
  int digits = point == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
  if (e != std::string_view::npos) digits -= std::atoi(std::string(text.substr(e + 1)).c_str());
  return std::clamp(digits, 0, 15);
}

double RoundToIncrement(double value, double increment) {
  if (increment == 0.0 || !std::isfinite(value)) return value;
  double q = value / increment;
  // A quotient that misses a whole or half multiple only by the binary error
  // of the division (0.145 / 0.01 = 14.4999...) is taken as that multiple.
  double nearestHalf = std::floor(q * 2.0 + 0.5) / 2.0;
  if (std::fabs(q - nearestHalf) <= 1e-11 * std::max(1.0, std::fabs(q))) q = nearestHalf;
  double r = std::floor(q + 0.5) * increment;
  // Keep exactly the increment's decimals (n * 0.01 is not always a two-decimal
  // double); unlike a "%g" round trip this keeps every significant digit.
  return RoundToDecimals(r, IncrementDecimals(increment));
}

// ---- CUnitValue

// A code that is not a unit gives 0.0 in unit 0: a value that converts to 0.0
// in every unit.
CUnitValue::CUnitValue(double value, int unit)
    : m_dValue(IsWtUnit(unit) ? value : 0.0), m_byUnit(static_cast<std::uint8_t>(IsWtUnit(unit) ? unit : 0)) {}

bool CUnitValue::SetUnit(int unit) {
  if (!IsWtUnit(unit)) return false;
  m_byUnit = static_cast<std::uint8_t>(unit);
  return true;
}

bool CUnitValue::Set(double value, int unit) {
  if (!IsWtUnit(unit)) return false;
  m_dValue = value;
  m_byUnit = static_cast<std::uint8_t>(unit);
  return true;
}

// ---- CWtValue

double CWtValue::GetAs(int unit, double increment) const {
  return RoundToIncrement(WtConvFactor(m_dValue, m_byUnit, unit), increment);
}

bool CWtValue::IsRounded(int unit, double increment) const {
  return GetAs(unit, increment) == GetAs(unit, 0.0);
}

CWtValue CWtValue::operator+(const CWtValue& other) const {
  return CWtValue(m_dValue + other.GetAs(m_byUnit), m_byUnit);
}

CWtValue& CWtValue::operator+=(const CWtValue& other) {
  m_dValue += other.GetAs(m_byUnit);
  return *this;
}

double CWtValue::operator*(const CRateValue& rate) const {
  return roundCents(GetAs(rate.GetUnit()) * rate.GetValue());
}

std::string CWtValue::GetText(int unit, double increment) const {
  return FormatG(GetAs(unit, increment), kTextDigits) + " " + std::string(WtUnitText(unit));
}

// ---- CRateValue

double CRateValue::GetIn(int unit) const {
  // A price per `unit` is the price per own unit times the own units in one
  // `unit`: the factor from `unit` to the own unit.
  return WtConvFactor(m_dValue, unit, m_byUnit);
}

bool CRateValue::operator!=(const CRateValue& other) const { return other.GetIn(m_byUnit) != m_dValue; }

double CRateValue::operator*(const CWtValue& weight) const { return weight * *this; }

std::string CRateValue::GetText(int unit) const {
  return FormatG(GetIn(unit), kTextDigits) + " " + std::string(RateUnitText(unit));
}
