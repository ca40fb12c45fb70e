#pragma once
#include "common/records/FldItem.h"

// A text field (type 1): a Text column of up to 255 characters; LN is the
// number of characters an ASCII value keeps (0: any length).
class CFldString : public CFldValueItem<std::string> {
 public:
  // Also the item of a form's label, which has only a name.
  explicit CFldString(std::string_view name) : CFldValueItem(name) {}

  static constexpr int TYPE = FLD_STRING;
  int GetType() const override { return TYPE; }
  void DoFieldExchange(CFieldExchange& fx) override { fx.Text(m_strName, m_stored); }
  void AssignNewFrom(const CFldItem& other) override;
  void AssignStoredFrom(const CFldItem& other) override;
  // Nothing for an empty text; else the text in double quotes, control
  // characters as '`' and four hex digits, '"' and '`' doubled.
  void AsciiStored(std::string& text) const override;
  // Reads an ASCII value (without its quotes) back, cut to LN characters.
  void ParseStored(std::string_view text) override;
  void ParseNew(std::string_view text) override { SetNew(std::string(text)); }
  void Format(std::string& out, int width, int decimals, unsigned flags) const override;
  std::string GetText() const override { return GetCurrent(); }

 protected:
  std::string EntryText(const std::string& value) const override { return QuoteCsv(value); }
  std::string ShowText() const override { return m_stored; }
};
