/*
 * Supplies the rate's side of the shared unit item: its units, its texts and its parsing. Three
 * process-wide units are kept apart: the storage unit for the column copy and change entries, the
 * output unit for Dump, GetText and Format, and the default unit for typed rates. Format shows the
 * stored rate, GetText the current one.
 */
#include "common/records/FldRate.h"

#include "common/values/UnitSettings.h"

namespace {
constexpr unsigned kNumber = 0x08;
constexpr unsigned kZeroFill = 0x20;
}  // namespace

// The column copy needs the virtual StorageUnit, which the base constructor cannot reach, so it is
// set here.
CFldRate::CFldRate(std::string_view name) : CFldUnitItem(name) { SetColumnCopy(); }

std::uint8_t CFldRate::StorageUnit() const { return UnitSettings().GetRateStorageUnit(); }

std::string CFldRate::EntryText(const CRateValue& value) const {
  std::uint8_t unit = StorageUnit();
  return FormatG(value.GetIn(unit), 14) + " " + std::string(RateUnitText(unit));
}

void CFldRate::Dump(std::string& text) const {
  if (!IsNonZero()) return;
  int unit = UnitSettings().GetRateOutputUnit();
  AppendEntry(text, FormatG(GetValue().GetIn(unit), 14) + " " + std::string(RateUnitText(unit)));
}

// Read as it stands; an empty unit is unit 0.
bool CFldRate::ParseUnitPart(std::string_view text, long& unit) const {
  // "12.5," ends up here and replaces the storage unit passed in; "12.5" without a comma keeps it.
  if (text.empty()) {
    unit = WTU_SHORTTON;
    return true;
  }
  return ParseIntegerText(text, unit);
}

void CFldRate::ParseNew(std::string_view text) {
  SetNew(CRateValue(ParseDecimalText(text), UnitSettings().GetDefaultRateUnit()));
}

void CFldRate::Format(std::string& out, int width, int decimals, unsigned flags) const {
  int unit = FormatUnit(flags, UnitSettings().GetRateOutputUnit());
  double value = m_stored.GetIn(unit);
  // The number flag wins over zero fill. Without either, a non-zero width just selects a fixed
  // layout of 7 characters and 3 decimals: 12.5 gives " 12.500" and the unit text.
  if (flags & kNumber)
    out = FixedText(value, width, decimals, false);
  else if (flags & kZeroFill)
    out = FixedText(value, width, decimals, true);
  else if (width == 0)
    out = FormatG(value) + " " + std::string(RateUnitText(unit));
  else
    out = FixedText(value, 7, 3, false) + " " + std::string(RateUnitText(unit));
}

std::string CFldRate::GetText() const {
  int unit = UnitSettings().GetRateOutputUnit();
  return FormatG(GetValue().GetIn(unit)) + " " + std::string(RateUnitText(unit));
}
