#pragma once
#include "common/records/FldItem.h"

// A date-time field (type 6). A new field holds the empty date-time with
// status null in both values, so it is written as a database null until
// set; clearing sets the empty date-time (valid).
class CFldTime : public CFldValueItem<CDateTime> {
 public:
  explicit CFldTime(std::string_view name);

  static constexpr int TYPE = FLD_TIME;
  int GetType() const override { return TYPE; }
  void DoFieldExchange(CFieldExchange& fx) override { fx.DateTime(m_strName, m_stored); }
  // Nothing for the empty date-time or a value that is not valid.
  void Dump(std::string& text) const override;
  void AssignNewFrom(const CFldItem& other) override;
  void AssignStoredFrom(const CFldItem& other) override;
  // Nothing for the empty date-time, else "%m/%d/%Y %H:%M:%S".
  void AsciiStored(std::string& text) const override;
  // An empty text gives the empty date-time; text that is not a date-time
  // gives an invalid one.
  void ParseStored(std::string_view text) override { m_stored = Parse(text); }
  void ParseNew(std::string_view text) override { SetNew(Parse(text)); }
  void Format(std::string& out, int width, int decimals, unsigned flags) const override;
  std::string GetText() const override { return GetCurrent().Format(); }

 protected:
  CDateTime EmptyValue() const override { return EmptyDateTime(); }
  std::string EntryText(const CDateTime& value) const override { return value.Format(); }
  std::string ShowText() const override { return m_stored.Format("%A, %B %d, %Y %H:%M"); }

 private:
  static CDateTime Parse(std::string_view text);
};
