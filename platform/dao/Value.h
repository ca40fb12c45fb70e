#pragma once
// Typed column values with null status, and the Jet column type codes.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace platform::dao {

// DAO field type codes, as the table definitions report them.
enum class FieldType : int {
  Boolean = 1,     // Yes/No: 0 or -1
  Byte = 2,
  Integer = 3,     // 16-bit
  Long = 4,        // 32-bit (AutoNumber is a Long with the AutoIncrement attribute)
  Currency = 5,    // stored as a double rounded to 4 decimals
  Single = 6,
  Double = 7,
  Date = 8,        // OLE date: days since 30 Dec 1899 as a double
  Binary = 9,
  Text = 10,       // up to 255 characters, compared without regard to case
  LongBinary = 11,
  Memo = 12,
  Guid = 15,
};

// The DAO name of a type code ("Yes/No", "Byte", ... "Unknown type").
std::string fieldTypeName(int daoType);
// Storage size in bytes that DAO reports for a type (Text: its declared length).
int fieldTypeSize(FieldType type, int textSize);

// A column value: null, an integer, a real, a text (UTF-8) or bytes.
class Value {
 public:
  enum class Kind { Null, Integer, Real, Text, Blob };
  struct Blob { std::string bytes; };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(std::int64_t(b ? -1 : 0)) {}
  Value(int i) : v_(std::int64_t(i)) {}
  Value(unsigned i) : v_(std::int64_t(i)) {}
  Value(long i) : v_(std::int64_t(i)) {}
  Value(long long i) : v_(std::int64_t(i)) {}
  Value(unsigned long i) : v_(std::int64_t(i)) {}
  Value(unsigned long long i) : v_(std::int64_t(i)) {}
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  static Value blob(std::string bytes) { Value v; v.v_ = Blob{std::move(bytes)}; return v; }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }

  // Conversions; a null gives 0, 0.0, "" or false. Text converts to numbers
  // as strtod does (0 when nothing fits); numbers to text in the shortest form.
  std::int64_t asInt() const;
  double asDouble() const;
  std::string asText() const;
  bool asBool() const { return asInt() != 0 || (kind() == Kind::Real && asDouble() != 0.0); }

  // Exact comparison of kind and content (no case folding).
  bool operator==(const Value& o) const;

 private:
  std::variant<std::monostate, std::int64_t, double, std::string, Blob> v_;
  friend bool operator==(const Blob& a, const Blob& b) { return a.bytes == b.bytes; }
};

// OLE dates: whole days since 30 December 1899, the fraction the time of day.
double oleDate(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
struct DateParts { int year, month, day, hour, minute; double second; };
DateParts oleDateParts(double oleDate);

}  // namespace platform::dao
