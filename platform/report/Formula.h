#pragma once
// The report formula language: field references {TABLE.FIELD}, parameters
// {?NAME}, formulas {@NAME}, numbers, strings in either quote (a doubled
// quote stands for itself), True/False, If-Then-Else, IsNull, arithmetic,
// "&" joining, And/Or/Not, comparisons and functions. A formula is parsed
// once into a tree and evaluated against a context per row.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::report {

// A formula value. Dates are OLE dates (days since 30 Dec 1899) with their
// own kind, so that comparisons and functions know them.
struct Value {
  enum class Kind { Null, Number, String, Bool, Date } kind = Kind::Null;
  double number = 0;  // Number, Date (OLE), Bool (0 or 1)
  std::string text;   // String

  static Value null() { return {}; }
  static Value num(double d) { return {Kind::Number, d, {}}; }
  static Value str(std::string s) { return {Kind::String, 0, std::move(s)}; }
  static Value boolean(bool b) { return {Kind::Bool, b ? 1.0 : 0.0, {}}; }
  static Value date(double ole) { return {Kind::Date, ole, {}}; }
  bool isNull() const { return kind == Kind::Null; }
  bool truthy() const;
  // The value as a text, as ToText gives it without a format.
  std::string toText() const;
};

// A formula that cannot be parsed or evaluated: the text says where and why.
class FormulaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Node;
using NodePtr = std::shared_ptr<const Node>;

struct Node {
  enum class Kind { Literal, Field, Param, Formula, Unary, Binary, If, Call } kind;
  Value literal;
  std::string name;   // Field: "TABLE.FIELD"; Param/Formula: NAME; Call: function; Unary/Binary: operator
  std::string table, field;  // Field
  std::vector<NodePtr> args;  // operands, If: condition, then, else (else may be null)
};

// Parses a formula text; throws FormulaError.
NodePtr parseFormula(std::string_view text);
// The formula text of a string value, quoted so that it reads back as the
// same string whatever quotes it holds.
std::string quoteString(std::string_view s);

// What evaluation needs from the report.
class EvalContext {
 public:
  virtual ~EvalContext() = default;
  virtual Value field(const std::string& table, const std::string& field) = 0;
  virtual Value parameter(const std::string& name) = 0;
  virtual Value formula(const std::string& name) = 0;
  // Functions the context adds (PageNumber, user functions); false when unknown.
  virtual bool call(const std::string& name, const std::vector<Value>& args, Value& result) = 0;
};

Value evaluate(const Node& node, EvalContext& ctx);

// Visits every node of a tree (to collect the fields a formula reads).
void visit(const Node& node, const std::function<void(const Node&)>& fn);

// Comparison of two values (Null sorts first); text compares without regard
// to letter case, as the station database does.
int compareValues(const Value& a, const Value& b);

// OLE dates.
double oleFromParts(int y, int mo, int d, int h = 0, int mi = 0, double s = 0);
struct DateTimeParts { int year, month, day, hour, minute, second, dayOfWeek; };
DateTimeParts partsOfOle(double ole);

// Number text with a fixed count of decimals and optional thousands commas.
std::string formatNumber(double v, int decimals, bool thousands);
// Date and time text by a pattern: yyyy, yy, MM, M, dd, d, HH, H, hh, h, mm, ss, tt.
std::string formatDate(double ole, std::string_view pattern);

}  // namespace platform::report
