#pragma once
// What the Weight and Rate items share: a stored and a new value that carry
// their unit, and a column copy of the stored value in the process-wide
// storage unit. The database columns are NAME (the copy's value) and NAME +
// "T" (the copy's unit code); every change of the stored value sets the
// copy again, so a row is always written in the storage unit.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/records/FldItem.h"
#include "common/values/NumText.h"
#include "common/values/WtValue.h"

// A decimal number at the start of a text, as the C library reads it
// (leading blanks skipped, the rest after the number ignored), in any
// locale; 0.0 when the text does not start with one.
double ParseDecimalText(std::string_view text);
// A decimal integer read the same way; false when the text does not start
// with one (or it does not fit 32 bits).
bool ParseIntegerText(std::string_view text, long& value);
// "%*.*f", "%0*.*f" and "%.14g" (with ".00" when that has no point), in any
// locale.
std::string FixedText(double value, int width, int decimals, bool zeroFill);
std::string AsciiNumber(double value);
// The unit a format's flags ask for: 1-4 (flags AND 7) name the unit code
// + 1; anything else gives `defaultUnit`.
int FormatUnit(unsigned flags, int defaultUnit);

// A field of two columns: NAME and the unit column NAME + "T".
class CFldUnitField : public CFldItem {
 public:
  explicit CFldUnitField(std::string_view name) : CFldItem(name), m_strUnitColumn(std::string(name) + "T") {}
  const std::string& GetUnitColumn() const { return m_strUnitColumn; }
  int GetColumnCount() const override { return 2; }
  // Reads an ASCII value "value[,unit]"; false, with the field unchanged,
  // when the unit code is not a unit.
  virtual bool ParseStoredChecked(std::string_view text) = 0;

 protected:
  std::string m_strUnitColumn;
};

template <class V>
class CFldUnitItem : public CFldUnitField {
 public:
  explicit CFldUnitItem(std::string_view name) : CFldUnitField(name) {}

  // The current value: the new one when the mark is 1, else the stored one.
  const V& GetValue() const { return m_nChanged == 1 ? m_new : m_stored; }
  const V& GetStored() const { return m_stored; }
  const V& GetNew() const { return m_new; }
  // The stored value; the column copy follows it.
  void SetStored(const V& value) {
    m_stored = value;
    SetColumnCopy();
  }
  void SetNew(const V& value) {
    m_new = value;
    m_nChanged = 1;
  }
  // What the field exchange writes: the stored value in the storage unit.
  double GetColumnValue() const { return m_dColValue; }
  std::uint8_t GetColumnUnit() const { return m_byColUnit; }

  // Reads an ASCII value "value[,unit]" into the stored and new value
  // (mark 0): an empty text is 0.0 in unit 0; without a comma after the
  // first character the whole text is the value in the storage unit. False,
  // with the field unchanged, when the unit code is not a unit.
  bool ParseStoredChecked(std::string_view text) override {
    if (text.empty()) {
      m_stored = V();
      SetColumnCopy();
      return true;
    }
    long unit = StorageUnit();
    std::size_t comma = text.find(',', 1);
    if (comma != std::string_view::npos) {
      if (!ParseUnitPart(text.substr(comma + 1), unit)) return false;
      text = text.substr(0, comma);
    }
    return TakeParsed(ParseDecimalText(text), unit);
  }

  // Mode 1 clears both values and the column copy, any other mode only the
  // new value (and marks the field).
  void Reset(int mode) override {
    m_new = V();
    if (mode == 1) {
      m_stored = V();
      m_nChanged = 0;
      SetColumnCopy();
    } else {
      m_nChanged = 1;
    }
  }
  void ClearStored() override {
    m_stored = V();
    SetColumnCopy();
  }

  // A loading exchange fills the column copy from the row, and the stored
  // value takes the row's value and unit as they are. A null unit column,
  // or a code that is not a unit, reads as the storage unit (never as unit
  // 0, which would make pounds short tons).
  void DoFieldExchange(CFieldExchange& fx) override {
    fx.Double(m_strName, m_dColValue);
    fx.Byte(m_strUnitColumn, m_byColUnit);
    if (!fx.IsLoading()) return;
    if (fx.WasNull() || !m_stored.Set(m_dColValue, m_byColUnit)) m_stored.Set(m_dColValue, StorageUnit());
  }

  bool CommitChange(std::string& change, bool newOnly) override {
    if (m_nChanged == 0) return false;
    m_nChanged = 0;
    if (SameValue(m_stored, m_new)) return false;
    if (!change.empty()) {
      if (newOnly)
        AppendEntry(change, EntryText(m_new));
      else
        AppendEntry(change, EntryText(m_stored) + " = " + EntryText(m_new));
    }
    m_stored = m_new;
    SetColumnCopy();
    return true;
  }

  // Only from an item of the same type.
  void AssignNewFrom(const CFldItem& other) override {
    if (other.GetType() == GetType()) SetNew(static_cast<const CFldUnitItem&>(other).GetValue());
  }
  void AssignStoredFrom(const CFldItem& other) override {
    if (other.GetType() == GetType()) SetStored(static_cast<const CFldUnitItem&>(other).GetStored());
  }

  void AsciiName(std::string& text) const override {
    text += QuoteCsv(m_strName);
    text += ',';
    text += QuoteCsv(m_strUnitColumn);
  }
  // The stored value in the storage unit and that unit's code: "4000.00,1".
  void AsciiStored(std::string& text) const override {
    std::uint8_t unit = StorageUnit();
    text += AsciiNumber(InUnit(m_stored, unit));
    text += ',';
    text += std::to_string(unit);
  }
  void ParseStored(std::string_view text) override { ParseStoredChecked(text); }

  double AsDouble() const override { return InUnit(GetValue(), StorageUnit()); }
  std::int32_t AsLong() const override {
    double v = AsDouble();
    if (!(v > -2147483649.0 && v < 2147483648.0)) return v > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<std::int32_t>(v);
  }
  std::uint8_t AsByte() const override { return static_cast<std::uint8_t>(AsLong()); }

  void CopyStateFrom(const CFldItem& other) override {
    if (other.GetType() != GetType()) return;
    const auto& o = static_cast<const CFldUnitItem&>(other);
    m_stored = o.m_stored;
    m_new = o.m_new;
    m_nChanged = o.m_nChanged;
    m_dColValue = o.m_dColValue;
    m_byColUnit = o.m_byColUnit;
  }

 protected:
  // The process-wide unit the database columns are written in.
  virtual std::uint8_t StorageUnit() const = 0;
  // The value expressed in a unit (a weight's amount, a rate's price).
  virtual double InUnit(const V& value, int unit) const = 0;
  virtual bool SameValue(const V& stored, const V& value) const = 0;
  // The unit code after the comma of an ASCII value; `unit` holds the
  // storage unit on entry. False when the text is not a number.
  virtual bool ParseUnitPart(std::string_view text, long& unit) const = 0;
  // A dump and change entry: "%.14g" in the storage unit and its text.
  virtual std::string EntryText(const V& value) const = 0;
  std::string ShowText() const override { return ::FormatG(InUnit(m_stored, StorageUnit())); }

  void SetColumnCopy() {
    m_byColUnit = StorageUnit();
    m_dColValue = InUnit(m_stored, m_byColUnit);
  }
  // Sets stored and new value from a parsed ASCII value; false when `unit`
  // is not a unit.
  bool TakeParsed(double value, long unit) {
    if (!IsWtUnit(static_cast<int>(unit)) || unit != static_cast<int>(unit)) return false;
    m_stored.Set(value, static_cast<int>(unit));
    m_new = m_stored;
    m_nChanged = 0;
    SetColumnCopy();
    return true;
  }

  double m_dColValue = 0.0;
  std::uint8_t m_byColUnit = WTU_POUND;
  V m_stored{};
  V m_new{};
};
