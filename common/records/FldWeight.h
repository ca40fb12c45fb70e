#pragma once
#include "common/records/FldUnitItem.h"

// A weight field (type 7): a weight with its unit, written to the database
// in the storage weight unit with that unit's code in the column NAME + "T".
class CFldWeight : public CFldUnitItem<CWtValue> {
 public:
  explicit CFldWeight(std::string_view name);

  static constexpr int TYPE = FLD_WEIGHT;
  int GetType() const override { return TYPE; }
  bool IsNonZero() const override { return GetValue().GetValue() != 0.0; }
  // " {NAME:value unit}" of the current weight in the storage unit.
  void Dump(std::string& text) const override;
  // A weight typed in the current weight unit.
  void ParseNew(std::string_view text) override;
  // Flags 1-4 (AND 7) choose the unit (code + 1), others the output unit;
  // 0x08 rounded, 0x10 unrounded, 0x20 zero-filled numbers; otherwise the
  // rounded number and the unit's text, " (M)" (0x80) or " (K)" (0x40)
  // after a fixed width.
  void Format(std::string& out, int width, int decimals, unsigned flags) const override;
  // The current weight in the output unit, rounded, and its text.
  std::string GetText() const override;

 protected:
  std::uint8_t StorageUnit() const override;
  double InUnit(const CWtValue& value, int unit) const override { return value.GetAs(unit); }
  // Equal when the stored weight in the new weight's unit is its value.
  bool SameValue(const CWtValue& stored, const CWtValue& value) const override {
    return stored.GetAs(value.GetUnit()) == value.GetValue();
  }
  // Trimmed of blanks; an empty unit part is the storage unit.
  bool ParseUnitPart(std::string_view text, long& unit) const override;
  std::string EntryText(const CWtValue& value) const override;
};
