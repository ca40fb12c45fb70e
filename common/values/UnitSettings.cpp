/*
 * Keeps the weight and rate units with each unit's increment and decimals. Setters check the code
 * before storing it, so a refused code changes nothing and a stored unit can index the arrays.
 */
#include "common/values/UnitSettings.h"

void CUnitSettings::Reset() {
  m_byStorageUnit = m_byOutputUnit = m_byCurrentUnit = WTU_POUND;
  m_dIncrement = {0.01, 20.0, 10.0, 0.01, 0.01};
  // Decimals are derived from the increments just set, so this must come after them: 0.01 gives 2,
  // 20 gives 0.
  for (int unit = 0; unit < WT_UNIT_COUNT; ++unit) m_nDecimals[unit] = IncrementDecimals(m_dIncrement[unit]);
  m_byRateStorageUnit = m_byRateOutputUnit = m_byDefaultRateUnit = WTU_SHORTTON;
}

bool CUnitSettings::setUnit(std::uint8_t& target, int unit) {
  if (!IsWtUnit(unit)) return false;
  target = static_cast<std::uint8_t>(unit);
  return true;
}

bool CUnitSettings::SetWeightUnits(int unit) {
  if (!IsWtUnit(unit)) return false;
  m_byStorageUnit = m_byOutputUnit = m_byCurrentUnit = static_cast<std::uint8_t>(unit);
  return true;
}

bool CUnitSettings::SetIncrement(int unit, double increment) {
  if (!IsWtUnit(unit)) return false;
  m_dIncrement[unit] = increment;
  m_nDecimals[unit] = IncrementDecimals(increment);
  return true;
}

bool CUnitSettings::SetRateUnits(int unit) {
  if (!IsWtUnit(unit)) return false;
  m_byRateStorageUnit = m_byRateOutputUnit = m_byDefaultRateUnit = static_cast<std::uint8_t>(unit);
  return true;
}

CUnitSettings& UnitSettings() {
  // Built on the first call.
  static CUnitSettings settings;
  return settings;
}
