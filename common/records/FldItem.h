#pragma once
// Typed field items: one field of a CTblData record, with a stored value
// (what the database holds), a new value (set and not yet committed) and a
// changed mark. The typed items are in FldString.h, FldNumbers.h and
// FldTime.h; the record creates them through CreateFldItem.
//
// Names are kept whole: a name longer than the 15 characters the definition
// editor allows still binds to its own column (cutting it could bind two
// fields to one column).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/values/DateTime.h"

// Field type codes, one table for the whole system.
enum FldType : int {
  FLD_DUMMY = 0,
  FLD_STRING = 1,
  FLD_DOUBLE = 2,
  FLD_LONGINT = 3,
  FLD_BYTE = 4,
  FLD_BOOL = 5,
  FLD_TIME = 6,
  FLD_WEIGHT = 7,
  FLD_RATE = 8,
  FLD_CMDBTN = 9,
};

// The system's name of a type code ("String", ...); empty for an unknown code.
std::string_view FldTypeName(int type);

// Field flag byte bits (FLG of a definition row).
namespace fldflag {
inline constexpr std::uint8_t Accum = 0x01;   // accumulator
inline constexpr std::uint8_t Ntep = 0x04;    // legal-for-trade weight or price
inline constexpr std::uint8_t Money = 0x20;   // a Double set from another field keeps 2 decimals
inline constexpr std::uint8_t Percent = 0x40;
inline constexpr std::uint8_t Accum2 = 0x80;  // second class of accumulated fields
}  // namespace fldflag

// Format flags of CFldItem::Format.
namespace fmtflag {
inline constexpr unsigned Words = 0x01;      // Double: amount in words
inline constexpr unsigned CheckProt = 0x02;  // Double: leading '*' and '$'
inline constexpr unsigned QuoteComma = 0x04; // String: quoted when it holds a comma; Time: "%m%d%y"
inline constexpr unsigned DateCode = 0x08;   // Time: year digit, month letter, day
inline constexpr unsigned TimeFmt = 0x10;    // Time: the time format
inline constexpr unsigned ZeroFill = 0x20;   // Double, LongInt: zero fill; Time: the date format
inline constexpr unsigned ShortDate = 0x40;  // Time: the short date format
}  // namespace fmtflag

// The exchange of field values with a recordset's columns. A record binds
// its stored fields in order; each item names its column(s) and passes its
// stored value (Weight and Rate: their column copy) by reference: a loading
// exchange sets it from the row, a storing exchange writes it to the row.
class CFieldExchange {
 public:
  virtual ~CFieldExchange() = default;
  virtual void Text(const std::string& column, std::string& value) = 0;
  virtual void Double(const std::string& column, double& value) = 0;
  virtual void Long(const std::string& column, std::int32_t& value) = 0;
  virtual void Byte(const std::string& column, std::uint8_t& value) = 0;
  virtual void Bool(const std::string& column, bool& value) = 0;
  virtual void DateTime(const std::string& column, CDateTime& value) = 0;
  // True while the exchange reads a row into the fields (items that keep a
  // value beside their column copy take it from the copy then).
  virtual bool IsLoading() const { return false; }
  // While loading: whether the column just read was null.
  virtual bool WasNull() const { return false; }
};

// The process-wide date and time formats that Time items use (set from the
// settings DATEFMT and TIMEFMT; these are the values before that).
struct CDateFormats {
  std::string strDate = "%m/%d/%Y";
  std::string strShortDate = "%m/%d/%y";
  std::string strTime = "%I:%M %p";
};
CDateFormats& DateFormats();

// The empty date-time: 1 January 1970 00:00:00, valid.
const CDateTime& EmptyDateTime();

// The text in double quotes, inner double quotes doubled.
std::string QuoteCsv(std::string_view text);

// The text left-aligned in `width` characters, padded with blanks and cut
// ("%-*.*s"); width 0 or less gives the text unchanged.
std::string LeftAlign(std::string_view text, int width);

// What a change text, dump or export shows instead of a secret value.
inline constexpr std::string_view SECRET_MASK = "*******";
// The tag of a secret kept as a salted hash (operator passwords): such a
// value may travel in record files, since it reveals no password; a secret
// kept in clear is written as SECRET_MASK.
inline constexpr std::string_view kSecretHashTag = "pbkdf2-sha256$";

// Whether a field of that name holds a secret: its name begins with PASSW
// (any letter case): the operator password PASSW and any further ones.
bool IsSecretFieldName(std::string_view name);

class CFldItem {
 public:
  CFldItem(std::string_view name) : m_strName(name), m_bSecretName(IsSecretFieldName(name)) {}
  virtual ~CFldItem() = default;
  CFldItem(const CFldItem&) = delete;
  CFldItem& operator=(const CFldItem&) = delete;

  const std::string& GetName() const { return m_strName; }
  bool IsLocal() const { return !m_strName.empty() && m_strName[0] == '_'; }
  int GetChanged() const { return m_nChanged; }
  void SetChanged(int mark) { m_nChanged = mark; }
  std::uint8_t GetFlags() const { return m_byFlg; }
  void SetFlags(std::uint8_t flg) { m_byFlg = flg; }
  std::uint8_t GetLength() const { return m_byLn; }
  void SetLength(std::uint8_t ln) { m_byLn = ln; }
  const std::string& GetCaption() const { return m_strCaption; }
  void SetCaption(std::string caption) { m_strCaption = std::move(caption); }
  // A secret field (a password) shows its name with a mask in change texts,
  // dumps, exports and diagnostic boxes, never its value. A field is secret
  // when its name says so (IsSecretFieldName) or when it is marked (a form
  // marks the fields of its password edits).
  bool IsSecret() const { return m_bSecret || m_bSecretName; }
  void SetSecret(bool secret) { m_bSecret = secret; }

  virtual int GetType() const = 0;
  // 1 when the current value is not empty or zero.
  virtual bool IsNonZero() const = 0;
  // Mode 1: stored and new value cleared, mark 0; other modes: new value
  // cleared, mark 1.
  virtual void Reset(int mode) = 0;
  virtual void ClearStored() = 0;
  virtual void DoFieldExchange(CFieldExchange& fx) = 0;
  // Appends " {NAME:value}" of the current value; nothing when it is empty
  // or zero.
  virtual void Dump(std::string& text) const = 0;
  // When the mark is set: clears it, and when the new value differs from the
  // stored one appends the change entry to a non-empty change text, takes
  // the new value as stored and returns true.
  virtual bool CommitChange(std::string& change, bool newOnly) = 0;
  // A diagnostic message box with the name and the stored value (the mask
  // for a secret field).
  virtual void ShowValue() const;
  virtual void AssignNewFrom(const CFldItem& other) = 0;
  virtual void AssignStoredFrom(const CFldItem& other) = 0;
  virtual int GetColumnCount() const { return 1; }
  // The column name(s) for an ASCII header line, appended.
  virtual void AsciiName(std::string& text) const;
  // The stored value as ASCII, appended; for a secret field the mask in
  // double quotes in each of its columns (nothing when it holds nothing).
  void AsciiValue(std::string& text) const;
  virtual void ParseStored(std::string_view text) = 0;
  virtual void ParseNew(std::string_view text) = 0;
  // The stored value formatted for output.
  virtual void Format(std::string& out, int width, int decimals, unsigned flags) const = 0;
  // The current value as display text.
  virtual std::string GetText() const = 0;
  virtual double AsDouble() const { return 0.0; }
  virtual std::int32_t AsLong() const { return 0; }
  virtual std::uint8_t AsByte() const { return 0; }

  // Stored value, new value and mark from an item of the same type (the
  // record's way back after a failed save); other types are ignored.
  virtual void CopyStateFrom(const CFldItem& other) = 0;

 protected:
  // The stored value's text for ShowValue ("%s: " and this).
  virtual std::string ShowText() const = 0;
  // The stored value as ASCII, appended (AsciiValue without the mask).
  virtual void AsciiStored(std::string& text) const = 0;
  // Appends " {NAME:value}", or the mask for a secret field.
  void AppendEntry(std::string& text, std::string_view value) const;
  // Appends " {NAME:old=new}", or the mask for a secret field.
  void AppendChange(std::string& text, std::string_view oldValue, std::string_view newValue) const;

  std::string m_strName;
  int m_nChanged = 0;
  std::uint8_t m_byFlg = 0;
  std::uint8_t m_byLn = 0;
  std::string m_strCaption;
  bool m_bSecret = false;
  bool m_bSecretName;
};

// The shared frame of the items with one stored and one new value of type T.
// Derived items give the value's empty form, its entry text and exchange.
template <class T>
class CFldValueItem : public CFldItem {
 public:
  using CFldItem::CFldItem;

  const T& GetStored() const { return m_stored; }
  const T& GetNew() const { return m_new; }
  // The new value when the mark says so (1; Bool: any non-zero mark), else
  // the stored value.
  const T& GetCurrent() const { return CurIsNew() ? m_new : m_stored; }
  void SetStored(const T& value) { m_stored = value; }
  void SetNew(const T& value) {
    m_new = value;
    m_nChanged = 1;
  }

  void Reset(int mode) override {
    m_new = EmptyValue();
    if (mode == 1) {
      m_stored = EmptyValue();
      m_nChanged = 0;
    } else {
      m_nChanged = 1;
    }
  }
  void ClearStored() override { m_stored = EmptyValue(); }
  bool IsNonZero() const override { return !(GetCurrent() == EmptyValue()); }
  void Dump(std::string& text) const override {
    if (IsNonZero()) AppendEntry(text, EntryText(GetCurrent()));
  }
  bool CommitChange(std::string& change, bool newOnly) override {
    if (m_nChanged == 0) return false;
    m_nChanged = 0;
    if (m_new == m_stored) return false;
    if (!change.empty()) {
      if (newOnly)
        AppendEntry(change, EntryText(m_new));
      else
        AppendChange(change, EntryText(m_stored), EntryText(m_new));
    }
    m_stored = m_new;
    return true;
  }
  void CopyStateFrom(const CFldItem& other) override {
    if (other.GetType() != GetType()) return;
    const auto& o = static_cast<const CFldValueItem<T>&>(other);
    m_stored = o.m_stored;
    m_new = o.m_new;
    m_nChanged = o.m_nChanged;
  }

 protected:
  virtual bool CurIsNew() const { return m_nChanged == 1; }
  virtual T EmptyValue() const { return T{}; }
  // The value as a dump and change entry shows it.
  virtual std::string EntryText(const T& value) const = 0;

  T m_stored{};
  T m_new{};
};

// A new item of a type code, or null when the code has no item (0, 9).
std::unique_ptr<CFldItem> CreateFldItem(int type, std::string_view name);
