/*
 * Declares number fields as thin layers over CFldValueItem, which is given the C++ type of the
 * value. A field keeps a stored value, which goes to the database column and the ASCII text, and a
 * new value set by ParseNew and AssignNewFrom. The integer conversions sit in one shared template,
 * while Double and Bool derive from the value item directly. GetType returns the class's TYPE, and
 * the copying methods rely on it before a static_cast, so a derived class with another value type
 * needs its own code.
 */
#pragma once
// The number items: Double (type 2), LongInt (3), Byte (4) and Bool (5).

#include "common/records/FldItem.h"

class CFldDouble : public CFldValueItem<double> {
 public:
  using CFldValueItem::CFldValueItem;
  static constexpr int TYPE = FLD_DOUBLE;
  int GetType() const override { return TYPE; }
  // Only m_stored is exchanged with the column; a pending new value stays out of the row until it
  // has become the stored one.
  void DoFieldExchange(CFieldExchange& fx) override { fx.Double(m_strName, m_stored); }
  // From a Double its current value, else 0.0; a money field keeps 2 decimals.
  void AssignNewFrom(const CFldItem& other) override;
  void AssignStoredFrom(const CFldItem& other) override;
  // "%.14g", with ".00" when that has no decimal point.
  void AsciiStored(std::string& text) const override;
  void ParseStored(std::string_view text) override;
  void ParseNew(std::string_view text) override;
  void Format(std::string& out, int width, int decimals, unsigned flags) const override;
  std::string GetText() const override;
  // AsLong and AsByte are not overridden for Double, so the inherited versions apply.
  double AsDouble() const override { return GetCurrent(); }

 protected:
  // EntryText formats whatever value it is handed, so it can serve old and new values alike;
  // ShowText is tied to m_stored.
  std::string EntryText(const double& value) const override;
  std::string ShowText() const override;
};

// What LongInt and Byte share: integer texts and conversions.
template <class T>
class CFldIntegerItem : public CFldValueItem<T> {
 public:
  using CFldValueItem<T>::CFldValueItem;
  // The base class depends on T, so its members must be reached through "this->". to_string
  // promotes a byte to int, so 65 gives "65" and not "A".
  std::string GetText() const override { return std::to_string(this->GetCurrent()); }
  double AsDouble() const override { return this->GetCurrent(); }
  std::int32_t AsLong() const override { return this->GetCurrent(); }
  // Keeps the low eight bits: a LongInt of 300 gives 44, and -1 gives 255.
  std::uint8_t AsByte() const override { return static_cast<std::uint8_t>(this->GetCurrent()); }

 protected:
  std::string EntryText(const T& value) const override { return std::to_string(value); }
  std::string ShowText() const override { return std::to_string(this->m_stored); }
};

class CFldLongInt : public CFldIntegerItem<std::int32_t> {
 public:
  using CFldIntegerItem::CFldIntegerItem;
  static constexpr int TYPE = FLD_LONGINT;
  int GetType() const override { return TYPE; }
  void DoFieldExchange(CFieldExchange& fx) override { fx.Long(m_strName, m_stored); }
  void AssignNewFrom(const CFldItem& other) override;
  void AssignStoredFrom(const CFldItem& other) override;
  void AsciiStored(std::string& text) const override;
  void ParseStored(std::string_view text) override;
  void ParseNew(std::string_view text) override;
  void Format(std::string& out, int width, int decimals, unsigned flags) const override;
};

// 255 is a Byte's empty value in ASCII files.
class CFldByte : public CFldIntegerItem<std::uint8_t> {
 public:
  using CFldIntegerItem::CFldIntegerItem;
  static constexpr int TYPE = FLD_BYTE;
  int GetType() const override { return TYPE; }
  void DoFieldExchange(CFieldExchange& fx) override { fx.Byte(m_strName, m_stored); }
  void AssignNewFrom(const CFldItem& other) override;
  void AssignStoredFrom(const CFldItem& other) override;
  void AsciiStored(std::string& text) const override;
  void ParseStored(std::string_view text) override;
  void ParseNew(std::string_view text) override;
  // The empty value gets no special treatment here or in GetText: 255 is printed as "255". It
  // turns into an empty text in AsciiStored alone.
  void Format(std::string& out, int width, int decimals, unsigned flags) const override;
};

// Values 0 and 1; the current value is the new one on any non-zero mark.
class CFldBool : public CFldValueItem<bool> {
 public:
  using CFldValueItem::CFldValueItem;
  static constexpr int TYPE = FLD_BOOL;
  int GetType() const override { return TYPE; }
  void DoFieldExchange(CFieldExchange& fx) override { fx.Bool(m_strName, m_stored); }
  void ShowValue() const override;
  // 1 when the other item, of any type, is non-zero.
  void AssignNewFrom(const CFldItem& other) override { SetNew(other.IsNonZero()); }
  void AssignStoredFrom(const CFldItem& other) override;
  // False is written as '0', so a Bool always adds one character, where a Byte can add none.
  void AsciiStored(std::string& text) const override { text += m_stored ? '1' : '0'; }
  void ParseStored(std::string_view text) override;
  void ParseNew(std::string_view text) override;
  void Format(std::string& out, int width, int decimals, unsigned flags) const override;
  std::string GetText() const override { return GetCurrent() ? "1" : "0"; }
  double AsDouble() const override { return GetCurrent() ? 1.0 : 0.0; }
  std::int32_t AsLong() const override { return GetCurrent() ? 1 : 0; }
  std::uint8_t AsByte() const override { return GetCurrent() ? 1 : 0; }

 protected:
  bool CurIsNew() const override { return m_nChanged != 0; }
  // Format also uses this text when the width is 0, so a change here alters formatted output too.
  std::string EntryText(const bool& value) const override { return value ? "1" : "0"; }
  std::string ShowText() const override { return m_stored ? "True" : "False"; }
};
