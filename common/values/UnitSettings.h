#pragma once
#include "common/values/WtValue.h"

#include <array>
#include <cstdint>

// The weight and rate units of this program: one set per process, read by the
// field items and the forms, set at device set-up and by the unit commands.
// Every setter refuses a code that is not a unit (the setting keeps its
// value and false is returned).
class CUnitSettings {
 public:
  CUnitSettings() { Reset(); }

  // Back to the start values: pound everywhere for weights, short ton for
  // rates, increments 0.01, 20, 10, 0.01, 0.01 with 2, 0, 0, 2, 2 decimals.
  void Reset();

  // Unit in which weights are written to the database.
  std::uint8_t GetStorageUnit() const { return m_byStorageUnit; }
  bool SetStorageUnit(int unit) { return setUnit(m_byStorageUnit, unit); }
  // Unit in which a weight is formatted when its format chooses none.
  std::uint8_t GetOutputUnit() const { return m_byOutputUnit; }
  bool SetOutputUnit(int unit) { return setUnit(m_byOutputUnit, unit); }
  // Unit the operator works in; typed weights are in it.
  std::uint8_t GetCurrentUnit() const { return m_byCurrentUnit; }
  bool SetCurrentUnit(int unit) { return setUnit(m_byCurrentUnit, unit); }
  // Storage, output and current unit together (the scale's capacity unit).
  bool SetWeightUnits(int unit);

  // Rounding increment (scale division) and decimals of a unit; an unknown
  // code reads increment 0 and 0 decimals.
  double GetIncrement(int unit) const { return IsWtUnit(unit) ? m_dIncrement[unit] : 0.0; }
  int GetDecimals(int unit) const { return IsWtUnit(unit) ? m_nDecimals[unit] : 0; }
  // Sets the increment and, from it, the unit's decimals.
  bool SetIncrement(int unit, double increment);

  std::uint8_t GetRateStorageUnit() const { return m_byRateStorageUnit; }
  bool SetRateStorageUnit(int unit) { return setUnit(m_byRateStorageUnit, unit); }
  std::uint8_t GetRateOutputUnit() const { return m_byRateOutputUnit; }
  bool SetRateOutputUnit(int unit) { return setUnit(m_byRateOutputUnit, unit); }
  std::uint8_t GetDefaultRateUnit() const { return m_byDefaultRateUnit; }
  bool SetDefaultRateUnit(int unit) { return setUnit(m_byDefaultRateUnit, unit); }
  // The three rate units together.
  bool SetRateUnits(int unit);
  // From the price unit setting: 1-5 give units 0-4; 0 (not set) and any
  // other value leave the rate units as they are and return false.
  bool SetRateUnitsFromPriceUnit(int priceUnit) { return priceUnit >= 1 && SetRateUnits(priceUnit - 1); }

 private:
  static bool setUnit(std::uint8_t& target, int unit);

  std::uint8_t m_byStorageUnit{};
  std::uint8_t m_byOutputUnit{};
  std::uint8_t m_byCurrentUnit{};
  std::array<double, WT_UNIT_COUNT> m_dIncrement{};
  std::array<int, WT_UNIT_COUNT> m_nDecimals{};
  std::uint8_t m_byRateStorageUnit{};
  std::uint8_t m_byRateOutputUnit{};
  std::uint8_t m_byDefaultRateUnit{};
};

// The process-wide set.
CUnitSettings& UnitSettings();
