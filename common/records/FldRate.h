#pragma once
#include "common/records/FldUnitItem.h"

// A rate field (type 8): a price per weight unit, written to the database in
// the rate storage unit with that unit's code in the column NAME + "T".
class CFldRate : public CFldUnitItem<CRateValue> {
 public:
  explicit CFldRate(std::string_view name);

  static constexpr int TYPE = FLD_RATE;
  int GetType() const override { return TYPE; }
  // Whether the current rate per pound is not 0.
  bool IsNonZero() const override { return GetValue().GetIn(WTU_POUND) != 0.0; }
  // " {NAME:value unit}" of the current rate in the rate output unit.
  void Dump(std::string& text) const override;
  // A rate typed in the default rate unit.
  void ParseNew(std::string_view text) override;
  // Flags 1-4 (AND 7) choose the unit (code + 1), others the rate output
  // unit; 0x08 the number, 0x20 zero-filled; otherwise the number and the
  // unit's rate text.
  void Format(std::string& out, int width, int decimals, unsigned flags) const override;
  // The current rate in the rate output unit and its text.
  std::string GetText() const override;

 protected:
  std::uint8_t StorageUnit() const override;
  double InUnit(const CRateValue& value, int unit) const override { return value.GetIn(unit); }
  // Equal when the new rate in the stored rate's unit is its value.
  bool SameValue(const CRateValue& stored, const CRateValue& value) const override { return !(stored != value); }
  // Read without trimming; an empty unit part is unit 0.
  bool ParseUnitPart(std::string_view text, long& unit) const override;
  std::string EntryText(const CRateValue& value) const override;
};
