/*
 * Parses and evaluates a small formula language for reports, and holds the number and date
 * formatting it needs. parseFormula() runs a recursive-descent parser over a lexer with one token
 * of lookahead and returns a tree of shared nodes. evaluate() walks that tree, asking the
 * EvalContext for fields, parameters and other formulas, and offering it function calls before the
 * built-in ones are tried. Dates are doubles that count days from 30 Dec 1899 with the time as the
 * fraction, so date arithmetic is plain addition. Syntax errors, unknown functions, wrong argument
 * counts and division by zero are thrown as FormulaError.
 */
#include "platform/report/Formula.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace platform::report {

namespace {

// The casts to unsigned char matter here and below: tolower() is undefined for a negative char,
// which bytes above 127 can be.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ---- tokens

enum class Tok { End, Number, String, Date, Field, Param, Formula, Name, Op, LParen, RParen, Comma };

// number carries the value of Number and Date tokens; the other kinds that have content keep it in
// text, without braces or quotes.
struct Token {
  Tok kind = Tok::End;
  std::string text;
  double number = 0;
  size_t pos = 0;
};

// Holds only a view of the formula, so the text has to outlive the lexer and the parser around it.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  Token next() {
    skipSpace();
    Token t;
    t.pos = i_;
    if (i_ >= s_.size()) return t;
    const char c = s_[i_];
    if (c == '{') {
      const size_t close = s_.find('}', i_);
      if (close == std::string_view::npos) fail("unclosed brace");
      std::string inner(s_.substr(i_ + 1, close - i_ - 1));
      i_ = close + 1;
      if (!inner.empty() && inner[0] == '?') { t.kind = Tok::Param; t.text = inner.substr(1); }
      else if (!inner.empty() && inner[0] == '@') { t.kind = Tok::Formula; t.text = inner.substr(1); }
      else {
        // The dot is required here because the parser splits the name at it without checking.
        if (inner.find('.') == std::string::npos) fail("a field is written {TABLE.FIELD}");
        t.kind = Tok::Field;
        t.text = inner;
      }
      if (t.text.empty()) fail("empty name in braces");
      return t;
    }
    if (c == '\'' || c == '"') {
      std::string v;
      ++i_;
      for (;;) {
        if (i_ >= s_.size()) fail("unclosed string");
        if (s_[i_] == c) {
          // A doubled quote stands for one quote, so 'it''s' reads as it's. The other kind of
          // quote needs no doubling inside.
          if (i_ + 1 < s_.size() && s_[i_ + 1] == c) { v += c; i_ += 2; continue; }
          ++i_;
          break;
        }
        v += s_[i_++];
      }
      t.kind = Tok::String;
      t.text = std::move(v);
      return t;
    }
    if (c == '#') {
      const size_t close = s_.find('#', i_ + 1);
      if (close == std::string_view::npos) fail("unclosed date");
      t.kind = Tok::Date;
      t.number = parseDate(s_.substr(i_ + 1, close - i_ - 1));
      i_ = close + 1;
      return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))) {
      size_t j = i_;
      while (j < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[j])) || s_[j] == '.')) ++j;
      // An exponent is taken only when a digit follows the e and its optional sign. 2e3 is 2000,
      // while in 2em the number ends at 2 and em becomes a name.
      if (j < s_.size() && (s_[j] == 'e' || s_[j] == 'E')) {
        size_t k = j + 1;
        if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
        if (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) {
          while (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) ++k;
          j = k;
        }
      }
      const std::string num(s_.substr(i_, j - i_));
      auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), t.number);
      // The scan above accepts any mix of digits and dots, so the conversion has to use up all of
      // it: 1.2.3 stops after 1.2 and is refused. A value out of range is refused too.
      if (ec != std::errc() || p != num.data() + num.size()) fail("bad number");
      t.kind = Tok::Number;
      i_ = j;
      return t;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t j = i_;
      while (j < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[j])) || s_[j] == '_')) ++j;
      t.kind = Tok::Name;
      t.text = std::string(s_.substr(i_, j - i_));
      i_ = j;
      return t;
    }
    ++i_;
    switch (c) {
      case '(': t.kind = Tok::LParen; return t;
      case ')': t.kind = Tok::RParen; return t;
      case ',': t.kind = Tok::Comma; return t;
      case '<':
        t.kind = Tok::Op;
        if (i_ < s_.size() && (s_[i_] == '=' || s_[i_] == '>')) t.text = std::string("<") + s_[i_++];
        else t.text = "<";
        return t;
      case '>':
        t.kind = Tok::Op;
        if (i_ < s_.size() && s_[i_] == '=') { t.text = ">="; ++i_; }
        else t.text = ">";
        return t;
      case '=': case '+': case '-': case '*': case '/': case '&':
        t.kind = Tok::Op;
        t.text = std::string(1, c);
        return t;
      default: break;
    }
    fail(std::string("unexpected character '") + c + "'");
    return t;
  }

  // The position counts from 1 and is where the lexer stands, which for errors raised by the
  // parser is just past its current token.
  [[noreturn]] void fail(const std::string& why) const {
    throw FormulaError(why + " at character " + std::to_string(i_ + 1));
  }

 private:
  // Skips blanks and // comments in turn, since either may follow the other. Two slashes in a row
  // therefore start a comment and are not seen as division.
  void skipSpace() {
    for (;;) {
      while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
      if (i_ + 1 < s_.size() && s_[i_] == '/' && s_[i_ + 1] == '/') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
        continue;
      }
      return;
    }
  }

  double parseDate(std::string_view d) const {
    int y = 0, mo = 0, da = 0, h = 0, mi = 0, se = 0;
    const std::string s(d);
    // The dash form puts the year first and needs one above 31, so 12-31-2000 is not taken for the
    // year 12. The slash form is month, day, year. Three matched numbers are enough; a missing
    // time stays at midnight.
    if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &da, &h, &mi, &se) >= 3 && y > 31) {
    } else if (std::sscanf(s.c_str(), "%d/%d/%d %d:%d:%d", &mo, &da, &y, &h, &mi, &se) >= 3) {
    } else {
      fail("bad date");
    }
    if (mo < 1 || mo > 12 || da < 1 || da > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59)
      fail("bad date");
    return oleFromParts(y, mo, da, h, mi, se);
  }

  std::string_view s_;
  size_t i_ = 0;
};

// ---- parser

class Parser {
 public:
  // Reads the first token at once, because every parsing method expects tok_ to hold the next
  // unread token and leaves it that way.
  explicit Parser(std::string_view s) : lex_(s) { advance(); }

  NodePtr parseAll() {
    NodePtr n = expr();
    // Without this check, text after a complete formula, as in 1 2, would be silently dropped.
    if (tok_.kind != Tok::End) lex_.fail("unexpected text");
    return n;
  }

 private:
  void advance() { tok_ = lex_.next(); }
  bool isName(const char* kw) const { return tok_.kind == Tok::Name && iequals(tok_.text, kw); }
  bool isOp(const char* op) const { return tok_.kind == Tok::Op && tok_.text == op; }
  void expectName(const char* kw) {
    if (!isName(kw)) lex_.fail(std::string("expected ") + kw);
    advance();
  }

  static NodePtr make(Node::Kind k, std::string name, std::vector<NodePtr> args) {
    auto n = std::make_shared<Node>();
    n->kind = k;
    n->name = std::move(name);
    n->args = std::move(args);
    return n;
  }

  // The methods from here to primary() form the precedence ladder, loosest first: If, Or, And,
  // Not, comparison, &, plus and minus, times and divide, sign. Each one calls the next tighter
  // level for its operands, so 1 + 2 * 3 becomes 1 + (2 * 3).
  NodePtr expr() {
    if (isName("If")) {
      advance();
      NodePtr cond = expr();
      expectName("Then");
      NodePtr then = expr();
      // Stays null when there is no Else. An If node still has three arguments, so code that walks
      // the tree must check the third. In nested Ifs an Else goes to the nearest one, because the
      // inner expr() sees it first.
      NodePtr other;
      if (isName("Else")) {
        advance();
        other = expr();
      }
      return make(Node::Kind::If, "If", {cond, then, other});
    }
    return orExpr();
  }
  NodePtr orExpr() {
    NodePtr l = andExpr();
    while (isName("Or")) {
      advance();
      // The loop wraps what it has so far as the left operand, which makes the operators of a
      // level group from the left: 10 - 4 - 3 is (10 - 4) - 3.
      l = make(Node::Kind::Binary, "Or", {l, andExpr()});
    }
    return l;
  }
  NodePtr andExpr() {
    NodePtr l = notExpr();
    while (isName("And")) {
      advance();
      l = make(Node::Kind::Binary, "And", {l, notExpr()});
    }
    return l;
  }
  // Not sits below comparison, so Not a = b means Not (a = b).
  NodePtr notExpr() {
    if (isName("Not")) {
      advance();
      return make(Node::Kind::Unary, "Not", {notExpr()});
    }
    return compare();
  }
  NodePtr compare() {
    NodePtr l = concat();
    while (tok_.kind == Tok::Op && (tok_.text == "=" || tok_.text == "<>" || tok_.text == "<" ||
                                    tok_.text == ">" || tok_.text == "<=" || tok_.text == ">=")) {
      std::string op = tok_.text;
      advance();
      l = make(Node::Kind::Binary, op, {l, concat()});
    }
    return l;
  }
  NodePtr concat() {
    NodePtr l = additive();
    while (isOp("&")) {
      advance();
      l = make(Node::Kind::Binary, "&", {l, additive()});
    }
    return l;
  }
  NodePtr additive() {
    NodePtr l = term();
    while (isOp("+") || isOp("-")) {
      std::string op = tok_.text;
      advance();
      l = make(Node::Kind::Binary, op, {l, term()});
    }
    return l;
  }
  NodePtr term() {
    NodePtr l = unary();
    while (isOp("*") || isOp("/")) {
      std::string op = tok_.text;
      advance();
      l = make(Node::Kind::Binary, op, {l, unary()});
    }
    return l;
  }
  NodePtr unary() {
    if (isOp("-")) {
      advance();
      return make(Node::Kind::Unary, "-", {unary()});
    }
    // A leading plus leaves no node in the tree.
    if (isOp("+")) {
      advance();
      return unary();
    }
    return primary();
  }
  NodePtr primary() {
    auto n = std::make_shared<Node>();
    switch (tok_.kind) {
      case Tok::Number: n->kind = Node::Kind::Literal; n->literal = Value::num(tok_.number); advance(); return n;
      case Tok::String: n->kind = Node::Kind::Literal; n->literal = Value::str(tok_.text); advance(); return n;
      case Tok::Date: n->kind = Node::Kind::Literal; n->literal = Value::date(tok_.number); advance(); return n;
      case Tok::Param: n->kind = Node::Kind::Param; n->name = tok_.text; advance(); return n;
      case Tok::Formula: n->kind = Node::Kind::Formula; n->name = tok_.text; advance(); return n;
      case Tok::Field: {
        n->kind = Node::Kind::Field;
        n->name = tok_.text;
        // Split at the first dot, so {A.B.C} is field B.C of table A. The lexer has made sure that
        // there is one.
        const size_t dot = tok_.text.find('.');
        n->table = tok_.text.substr(0, dot);
        n->field = tok_.text.substr(dot + 1);
        advance();
        return n;
      }
      case Tok::LParen: {
        advance();
        NodePtr inner = expr();
        if (tok_.kind != Tok::RParen) lex_.fail("expected )");
        advance();
        return inner;
      }
      case Tok::Name: {
        if (isName("True") || isName("False")) {
          n->kind = Node::Kind::Literal;
          n->literal = Value::boolean(isName("True"));
          advance();
          return n;
        }
        // These words are refused because other names become calls; a misplaced Else would
        // otherwise turn into a function of that name.
        if (isName("Then") || isName("Else") || isName("And") || isName("Or")) lex_.fail("unexpected " + tok_.text);
        n->kind = Node::Kind::Call;
        n->name = tok_.text;
        advance();
        // Parentheses are optional for a function without arguments: CurrentDate and CurrentDate()
        // give the same node.
        if (tok_.kind == Tok::LParen) {
          advance();
          if (tok_.kind != Tok::RParen) {
            for (;;) {
              n->args.push_back(expr());
              if (tok_.kind == Tok::Comma) { advance(); continue; }
              break;
            }
          }
          if (tok_.kind != Tok::RParen) lex_.fail("expected ) after the arguments of " + n->name);
          advance();
        }
        return n;
      }
      default: break;
    }
    lex_.fail(tok_.kind == Tok::End ? "formula ends too early" : "unexpected token");
  }

  Lexer lex_;
  Token tok_;
};

// ---- evaluation helpers

double num(const Value& v) {
  if (v.kind == Value::Kind::String) {
    double d = 0;
    std::from_chars(v.text.data(), v.text.data() + v.text.size(), d);
    return d;
  }
  return v.number;
}

std::string text(const Value& v) { return v.isNull() ? std::string() : v.toText(); }

// Both bounds are inclusive. fn is the name as written in the formula, so the message shows the
// author's own spelling.
void need(const std::vector<Value>& a, size_t lo, size_t hi, const std::string& fn) {
  if (a.size() < lo || a.size() > hi) throw FormulaError("wrong number of arguments to " + fn);
}

bool anyNull(const std::vector<Value>& a) {
  return std::any_of(a.begin(), a.end(), [](const Value& v) { return v.isNull(); });
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3. A negative n rounds to tens and
// hundreds, so 1234 with n = -2 gives 1200.
double roundTo(double v, int n) {
  const double f = std::pow(10.0, n);
  return std::round(v * f) / f;
}

// Returns false only for a name it does not know; a known name with the wrong number of arguments
// throws. Names compare without case. Most functions pass a null through, while the text functions
// treat it as empty text.
bool builtin(const std::string& fn, const std::vector<Value>& a, Value& r) {
  const std::string f = lower(fn);
  if (f == "isnull") { need(a, 1, 1, fn); r = Value::boolean(a[0].isNull()); return true; }
  if (f == "currentdate" || f == "printdate") {
    // Local time, so the date changes at midnight in the machine's own time zone.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    r = Value::date(oleFromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    return true;
  }
  if (f == "currentdatetime" || f == "printtime") {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    r = Value::date(oleFromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec));
    return true;
  }
  if (f == "year" || f == "month" || f == "day" || f == "hour" || f == "minute" || f == "second" || f == "dayofweek") {
    need(a, 1, 1, fn);
    if (a[0].isNull()) { r = Value::null(); return true; }
    const DateTimeParts p = partsOfOle(num(a[0]));
    const int v = f == "year" ? p.year : f == "month" ? p.month : f == "day" ? p.day : f == "hour" ? p.hour
                  : f == "minute" ? p.minute : f == "second" ? p.second : p.dayOfWeek;
    r = Value::num(v);
    return true;
  }
  if (f == "date" || f == "datetime") {
    need(a, 1, 6, fn);
    if (anyNull(a)) { r = Value::null(); return true; }
    if (a.size() == 1) {
      const double d = num(a[0]);
      // Date drops the time of day and DateTime keeps it: 45356.75 becomes 45356 or stays as it
      // is.
      r = Value::date(f == "date" ? std::floor(d) : d);
    } else {
      // The first check let two arguments through; building a date takes at least year, month and
      // day.
      need(a, 3, 6, fn);
      const int h = a.size() > 3 ? static_cast<int>(num(a[3])) : 0;
      const int mi = a.size() > 4 ? static_cast<int>(num(a[4])) : 0;
      const double s = a.size() > 5 ? num(a[5]) : 0;
      r = Value::date(oleFromParts(static_cast<int>(num(a[0])), static_cast<int>(num(a[1])),
                                   static_cast<int>(num(a[2])), h, mi, s));
    }
    return true;
  }
  if (f == "totext" || f == "cstr") {
    need(a, 1, 2, fn);
    if (a[0].isNull()) { r = Value::str(""); return true; }
    // The kind of the second argument decides: text is a date pattern, a number is a count of
    // decimals.
    if (a.size() == 2 && a[1].kind == Value::Kind::String) {
      r = Value::str(formatDate(num(a[0]), a[1].text));
    } else if (a.size() == 2) {
      r = Value::str(formatNumber(num(a[0]), static_cast<int>(num(a[1])), true));
    } else if (a[0].kind == Value::Kind::Number) {
      // A lone number gets two decimals and thousands separators, so 1234.5 gives 1,234.50,
      // whereas toText() would give 1234.5.
      r = Value::str(formatNumber(a[0].number, 2, true));
    } else {
      r = Value::str(a[0].toText());
    }
    return true;
  }
  if (f == "tonumber" || f == "val") { need(a, 1, 1, fn); r = a[0].isNull() ? Value::null() : Value::num(num(a[0])); return true; }
  if (f == "round" || f == "truncate") {
    need(a, 1, 2, fn);
    if (anyNull(a)) { r = Value::null(); return true; }
    const int n = a.size() == 2 ? static_cast<int>(num(a[1])) : 0;
    if (f == "round") r = Value::num(roundTo(num(a[0]), n));
    else {
      const double p = std::pow(10.0, n);
      // Cuts towards zero, so -2.7 becomes -2 where rounding gives -3.
      r = Value::num(std::trunc(num(a[0]) * p) / p);
    }
    return true;
  }
  if (f == "abs") { need(a, 1, 1, fn); r = a[0].isNull() ? Value::null() : Value::num(std::fabs(num(a[0]))); return true; }
  // Counts bytes, so a character that takes several bytes in UTF-8 counts several times.
  if (f == "length" || f == "len") { need(a, 1, 1, fn); r = Value::num(static_cast<double>(text(a[0]).size())); return true; }
  if (f == "uppercase" || f == "ucase" || f == "lowercase" || f == "lcase") {
    need(a, 1, 1, fn);
    std::string s = text(a[0]);
    for (char& c : s) c = static_cast<char>(f[0] == 'u' ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
    r = Value::str(std::move(s));
    return true;
  }
  if (f == "trim") {
    need(a, 1, 1, fn);
    std::string s = text(a[0]);
    const size_t b = s.find_first_not_of(' ');
    const size_t e = s.find_last_not_of(' ');
    // Only spaces are trimmed, not tabs or line ends. Text of nothing but spaces has no first
    // position and must not reach substr().
    r = Value::str(b == std::string::npos ? std::string() : s.substr(b, e - b + 1));
    return true;
  }
  if (f == "left" || f == "right") {
    need(a, 2, 2, fn);
    const std::string s = text(a[0]);
    // Clamped before the cast, because a negative count would become a huge size_t, and a count
    // beyond the length would make the subtraction for Right wrap.
    const size_t n = static_cast<size_t>(std::clamp(num(a[1]), 0.0, static_cast<double>(s.size())));
    r = Value::str(f == "left" ? s.substr(0, n) : s.substr(s.size() - n));
    return true;
  }
  if (f == "mid") {
    need(a, 2, 3, fn);
    const std::string s = text(a[0]);
    const double start = std::max(1.0, num(a[1]));
    // Positions count from 1 and a start below that is taken as 1. Past the end the answer is
    // empty; without this test substr() would throw. Mid("abcdef", 3, 2) gives cd, and without a
    // length it runs to the end.
    if (start > static_cast<double>(s.size())) { r = Value::str(""); return true; }
    const size_t from = static_cast<size_t>(start) - 1;
    size_t n = std::string::npos;
    if (a.size() == 3) n = static_cast<size_t>(std::max(0.0, num(a[2])));
    r = Value::str(s.substr(from, n));
    return true;
  }
  return false;
}

}  // namespace

// Text is true when it is not empty, whatever it says; the other kinds are true when their number
// is not 0.
bool Value::truthy() const {
  switch (kind) {
    case Kind::Null: return false;
    case Kind::String: return !text.empty();
    default: return number != 0;
  }
}

std::string Value::toText() const {
  switch (kind) {
    case Kind::Null: return {};
    case Kind::String: return text;
    case Kind::Bool: return number != 0 ? "True" : "False";
    // A whole number of days means midnight, and then the time is left out.
    case Kind::Date: return formatDate(number, std::floor(number) == number ? "MM/dd/yyyy" : "MM/dd/yyyy HH:mm:ss");
    case Kind::Number: {
      char buf[32];
      // Writes the shortest digits that read back as the same double, so 0.1 stays 0.1.
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, number);
      return ec == std::errc() ? std::string(buf, p) : std::string();
    }
  }
  return {};
}

NodePtr parseFormula(std::string_view text) {
  // An empty formula is allowed and gives no value.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Literal;
    return n;
  }
  return Parser(text).parseAll();
}

// The inverse of the lexer's string rule: it's becomes 'it''s', which parses back to the same
// text.
std::string quoteString(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

// Gives -1, 0 or 1. Null sorts before everything and equals null. Text compares without case, and
// a shorter text comes before a longer one that starts with it.
int compareValues(const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
  if (a.kind == Value::Kind::String && b.kind == Value::Kind::String) {
    const size_t n = std::min(a.text.size(), b.text.size());
    for (size_t i = 0; i < n; ++i) {
      const int x = std::tolower(static_cast<unsigned char>(a.text[i]));
      const int y = std::tolower(static_cast<unsigned char>(b.text[i]));
      if (x != y) return x < y ? -1 : 1;
    }
    return a.text.size() == b.text.size() ? 0 : (a.text.size() < b.text.size() ? -1 : 1);
  }
  if (a.kind == Value::Kind::String || b.kind == Value::Kind::String) {
    // When just one side is text, both are compared as text, so the number 10 comes before the
    // text 9.
    const std::string x = a.toText(), y = b.toText();
    return compareValues(Value::str(x), Value::str(y));
  }
  const double x = a.number, y = b.number;
  return x < y ? -1 : (x > y ? 1 : 0);
}

Value evaluate(const Node& n, EvalContext& ctx) {
  switch (n.kind) {
    case Node::Kind::Literal: return n.literal;
    case Node::Kind::Field: return ctx.field(n.table, n.field);
    case Node::Kind::Param: return ctx.parameter(n.name);
    case Node::Kind::Formula: return ctx.formula(n.name);
    case Node::Kind::If: {
      if (evaluate(*n.args[0], ctx).truthy()) return evaluate(*n.args[1], ctx);
      if (n.args[2]) return evaluate(*n.args[2], ctx);
      // The Then branch is evaluated although the condition is false, because only its result
      // tells which kind of empty value to return. A date or a null gives null.
      const Value then = evaluate(*n.args[1], ctx);
      // An If without Else gives the empty value of the Then branch's kind.
      if (then.kind == Value::Kind::String) return Value::str("");
      if (then.kind == Value::Kind::Number) return Value::num(0);
      if (then.kind == Value::Kind::Bool) return Value::boolean(false);
      return Value::null();
    }
    case Node::Kind::Unary: {
      const Value v = evaluate(*n.args[0], ctx);
      if (n.name == "Not") return Value::boolean(!v.truthy());
      return v.isNull() ? v : Value::num(-num(v));
    }
    case Node::Kind::Call: {
      std::vector<Value> args;
      args.reserve(n.args.size());
      for (const auto& a : n.args) args.push_back(evaluate(*a, ctx));
      Value r;
      // The context goes first, so a host function can replace a built-in one of the same name.
      if (ctx.call(n.name, args, r)) return r;
      if (builtin(n.name, args, r)) return r;
      throw FormulaError("unknown function " + n.name);
    }
    case Node::Kind::Binary: break;
  }
  const std::string& op = n.name;
  if (op == "And") {
    // And and Or stop as soon as the left side settles the answer, so {T.N} <> 0 And 1 / {T.N} > 2
    // does not divide when the field is 0. A null counts as false.
    if (!evaluate(*n.args[0], ctx).truthy()) return Value::boolean(false);
    return Value::boolean(evaluate(*n.args[1], ctx).truthy());
  }
  if (op == "Or") {
    if (evaluate(*n.args[0], ctx).truthy()) return Value::boolean(true);
    return Value::boolean(evaluate(*n.args[1], ctx).truthy());
  }
  const Value a = evaluate(*n.args[0], ctx);
  const Value b = evaluate(*n.args[1], ctx);
  // The & operator takes a null as empty text, whereas + with text and a null gives null below.
  if (op == "&") return Value::str(text(a) + text(b));
  if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") {
    // Any comparison with a null is false, even <>, so a formula has to ask IsNull.
    // compareValues() never gets a null from here.
    if (a.isNull() || b.isNull()) return Value::boolean(false);
    const int c = compareValues(a, b);
    const bool r = op == "=" ? c == 0 : op == "<>" ? c != 0 : op == "<" ? c < 0 : op == ">" ? c > 0
                   : op == "<=" ? c <= 0 : c >= 0;
    return Value::boolean(r);
  }
  // One text operand is enough to make + join its operands, so 1 + "2" gives 12.
  if (op == "+" && (a.kind == Value::Kind::String || b.kind == Value::Kind::String)) {
    if (a.isNull() || b.isNull()) return Value::null();
    return Value::str(text(a) + text(b));
  }
  if (a.isNull() || b.isNull()) return Value::null();
  const double x = num(a), y = num(b);
  if (op == "+") return a.kind == Value::Kind::Date ? Value::date(x + y) : Value::num(x + y);
  if (op == "-") {
    // A date minus a number of days is a date; a date minus a date falls through and gives the
    // days between them as a number.
    if (a.kind == Value::Kind::Date && b.kind != Value::Kind::Date) return Value::date(x - y);
    return Value::num(x - y);
  }
  if (op == "*") return Value::num(x * y);
  if (y == 0) throw FormulaError("division by zero");
  return Value::num(x / y);
}

// Calls fn on a node before its children, from left to right, and skips the null left by a missing
// Else.
void visit(const Node& node, const std::function<void(const Node&)>& fn) {
  fn(node);
  for (const auto& a : node.args)
    if (a) visit(*a, fn);
}

double oleFromParts(int y, int mo, int d, int h, int mi, double s) {
  // Days from the civil date (Howard Hinnant's algorithm), then from 30 Dec 1899.
  y -= mo <= 2;
  // Subtracting 399 first makes the division round down for negative years. An era is 400 years,
  // or 146097 days, after which the calendar repeats.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Months count from March, so the leap day ends the year and (153 * m + 2) / 5 gives the days
  // before month m: 31 for April, 61 for May.
  const unsigned doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = era * 146097L + static_cast<long>(doe) - 719468L;  // since 1970-01-01
  // 25569 is the number of days from 30 Dec 1899 to 1 Jan 1970. For 5 March 2024 doe is 8770, days
  // is 19787 and the result 45356.
  const double ole = static_cast<double>(days + 25569);
  return ole + (h * 3600.0 + mi * 60.0 + s) / 86400.0;
}

// Undoes oleFromParts(), to the nearest second. floor() puts the day at or before the value, so
// the time of day is never negative, even for dates before 1899.
DateTimeParts partsOfOle(double ole) {
  double dayPart = std::floor(ole);
  long secs = std::lround((ole - dayPart) * 86400.0);
  // Rounding can reach a full 86400 seconds, which has to become midnight of the next day and not
  // hour 24.
  if (secs >= 86400) { secs -= 86400; dayPart += 1; }
  long z = static_cast<long>(dayPart) - 25569 + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The divisions take out the leap days so that 365 divides evenly. For 45356, doe is 8770 and
  // yoe is 24; doy is then 4, which leads to 5 March 2024.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int yy = static_cast<int>(yoe) + static_cast<int>(era) * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  DateTimeParts p{};
  // January and February belong to the March-based year before, so the calendar year is one
  // higher.
  p.year = yy + (m <= 2);
  p.month = m;
  p.day = d;
  p.hour = static_cast<int>(secs / 3600);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  // 30 Dec 1899 was a Saturday; Sunday is 1.
  long dow = (static_cast<long>(dayPart) + 6) % 7;
  // The remainder is negative for days well before the start date. For 45356 it is 2, which gives
  // 3, a Tuesday.
  if (dow < 0) dow += 7;
  p.dayOfWeek = static_cast<int>(dow) + 1;
  return p;
}

std::string formatNumber(double v, int decimals, bool thousands) {
  decimals = std::clamp(decimals, 0, 15);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  // A small negative value can round to zero; -0.004 with two decimals would print as -0.00, so
  // the sign is removed.
  if (s == "-0" || (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)) s.erase(0, 1);
  if (!thousands) return s;
  const bool neg = !s.empty() && s[0] == '-';
  const size_t start = neg ? 1 : 0;
  size_t end = s.find('.');
  if (end == std::string::npos) end = s.size();
  // Commas go in from the right, so the positions still to come do not shift: 1234567 gets one at
  // 4, then one at 1. Stopping before start keeps a comma from following the minus sign.
  for (long i = static_cast<long>(end) - 3; i > static_cast<long>(start); i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

// Works through runs of one repeated letter. M is the month and m the minute, so case matters, and
// a run without a meaning is copied as it is. For 5 March 2024, M/d/yyyy gives 3/5/2024 and
// MM/dd/yy gives 03/05/24.
std::string formatDate(double ole, std::string_view pat) {
  const DateTimeParts p = partsOfOle(ole);
  std::string out;
  char buf[16];
  for (size_t i = 0; i < pat.size();) {
    size_t n = 1;
    while (i + n < pat.size() && pat[i + n] == pat[i]) ++n;
    const char c = pat[i];
    auto two = [&](int v) { std::snprintf(buf, sizeof buf, "%02d", v); out += buf; };
    if (c == 'y') {
      if (n >= 4) { std::snprintf(buf, sizeof buf, "%04d", p.year); out += buf; }
      else two(p.year % 100);
    } else if (c == 'M') {
      n >= 2 ? two(p.month) : void(out += std::to_string(p.month));
    } else if (c == 'd') {
      n >= 2 ? two(p.day) : void(out += std::to_string(p.day));
    } else if (c == 'H') {
      n >= 2 ? two(p.hour) : void(out += std::to_string(p.hour));
    } else if (c == 'h') {
      // On the 12-hour clock both midnight and noon are shown as 12.
      const int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
      n >= 2 ? two(h12) : void(out += std::to_string(h12));
    } else if (c == 'm') {
      two(p.minute);
    } else if (c == 's') {
      two(p.second);
    } else if (c == 't') {
      out += p.hour < 12 ? "AM" : "PM";
    } else {
      out.append(n, c);
    }
    i += n;
  }
  return out;
}

}  // namespace platform::report
