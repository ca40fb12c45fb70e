// Parser of Jet's expression grammar that writes SQLite SQL as it goes.
#include "platform/dao/jet/JetSql.h"

#include "platform/dao/jet/JetLexer.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace platform::dao::jet {

JetError::JetError(int daoCode, std::string message)
    : std::runtime_error(std::move(message)), code_(daoCode) {}

namespace {

using detail::isWord;
using detail::Tok;
using detail::Token;

// SQLite's precedence levels of what we write (higher binds tighter).
enum Prec : int {
  kOr = 1,
  kAnd,
  kNot,
  kEquality,  // = <> IS IN BETWEEN
  kRelation,  // < <= > >=
  kAdd = 8,
  kMul,
  kConcat,
  kCollate,
  kUnary,
  kAtom,
};

// What a piece of SQL yields: Logical is SQLite's 1/0 of a comparison.
enum class Type { Unknown, Text, Number, Boolean, Date, Null, Logical };

struct Frag {
  std::string sql;
  std::vector<Literal> params;
  Type type = Type::Unknown;
  int prec = kAtom;
  bool constant = false;  // a single bound literal: sql is "?"
  bool nonNull = false;   // never NULL (the result of &)
  bool column = false;    // a bare column, which brings its own collation
  bool anyTruth = false;  // a Logical whose truth is any non-zero (jet_like)
};

Frag constantFrag(Literal lit, Type type) {
  Frag f;
  f.sql = "?";
  f.type = type;
  f.constant = true;
  f.nonNull = lit.kind != Literal::Kind::Null;
  f.params.push_back(std::move(lit));
  return f;
}

Literal integerLit(std::int64_t v) {
  Literal l;
  l.kind = Literal::Kind::Integer;
  l.integer = v;
  return l;
}
Literal realLit(double v, Literal::Kind kind = Literal::Kind::Real) {
  Literal l;
  l.kind = kind;
  l.real = v;
  return l;
}
Literal textLit(std::string v) {
  Literal l;
  l.kind = Literal::Kind::Text;
  l.text = std::move(v);
  return l;
}

// Builds SQL and its parameters in the same order.
struct Builder {
  Frag out;
  Builder& operator<<(std::string_view s) {
    out.sql += s;
    return *this;
  }
  Builder& operator<<(const Frag& f) {
    out.sql += f.sql;
    out.params.insert(out.params.end(), f.params.begin(), f.params.end());
    return *this;
  }
  // f, in parentheses when it binds less tightly than minPrec.
  Builder& operand(const Frag& f, int minPrec) {
    const bool wrap = needsParentheses(f, minPrec);
    if (wrap) out.sql += '(';
    *this << f;
    if (wrap) out.sql += ')';
    return *this;
  }
  // The same, taking over f's text when it comes first (long And chains).
  Builder& operand(Frag&& f, int minPrec) {
    if (!out.sql.empty() || !out.params.empty() || needsParentheses(f, minPrec)) return operand(f, minPrec);
    out.sql = std::move(f.sql);
    out.params = std::move(f.params);
    return *this;
  }
  static bool needsParentheses(const Frag& f, int minPrec) {
    // A leading '-' after a '-' would start an SQL comment.
    return f.prec < minPrec || (minPrec == kUnary && !f.sql.empty() && f.sql[0] == '-');
  }
  Frag done(Type type, int prec) {
    out.type = type;
    out.prec = prec;
    return std::move(out);
  }
};

// l op r at SQLite precedence prec; comparisons do not chain without parentheses.
Frag binary(Frag l, std::string_view op, const Frag& r, int prec, Type type) {
  const bool chains = prec != kEquality && prec != kRelation;
  Builder b;
  b.operand(std::move(l), chains ? prec : prec + 1) << " " << op << " ";
  b.operand(r, prec + 1);
  return b.done(type, prec);
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

std::string quoteIdentifier(std::string_view name) {
  std::string s = "\"";
  for (const char c : name) {
    if (c == '"') s += '"';
    s += c;
  }
  return s + '"';
}

Type typeOf(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Text:
    case ColumnKind::Memo: return Type::Text;
    case ColumnKind::Number: return Type::Number;
    case ColumnKind::Boolean: return Type::Boolean;
    case ColumnKind::Date: return Type::Date;
    case ColumnKind::Binary: return Type::Unknown;
  }
  return Type::Unknown;
}

// A number as written in a text compared with a number ("12", " -1.5 ").
std::optional<Literal> numberFromText(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::int64_t i = 0;
  auto [pi, ei] = std::from_chars(s.data(), s.data() + s.size(), i);
  if (ei == std::errc() && pi == s.data() + s.size()) return integerLit(i);
  double d = 0;
  auto [pd, ed] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ed == std::errc() && pd == s.data() + s.size() && std::isfinite(d)) return realLit(d);
  return std::nullopt;
}

// The character of a code of the Windows Latin-1 code page, as UTF-8.
std::string ansiChar(int code) {
  static const char16_t high[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  const char32_t cp = code >= 0x80 && code < 0xA0 ? high[code - 0x80] : static_cast<char32_t>(code);
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

constexpr int kMaxDepth = 100;

class Parser {
 public:
  Parser(std::string_view text, const ColumnLookup* columns, Dialect dialect)
      : text_(text), toks_(detail::tokenize(text)), columns_(columns), dialect_(dialect) {}

  // The table the names refer to, once it is known.
  void bind(const ColumnLookup* columns, std::string_view table) {
    columns_ = columns;
    table_ = table;
  }

  bool atEnd() const { return peek().kind == Tok::End; }
  const Token& peek(std::size_t ahead = 0) const {
    const std::size_t i = pos_ + ahead;
    return i < toks_.size() ? toks_[i] : toks_.back();
  }
  bool peekWord(std::string_view kw, std::size_t ahead = 0) const {
    return peek(ahead).kind == Tok::Name && isWord(peek(ahead).text, kw);
  }
  bool peekOp(std::string_view op, std::size_t ahead = 0) const {
    return peek(ahead).kind == Tok::Op && peek(ahead).text == op;
  }
  bool takeWord(std::string_view kw) {
    if (!peekWord(kw)) return false;
    ++pos_;
    return true;
  }
  bool takeOp(std::string_view op) {
    if (!peekOp(op)) return false;
    ++pos_;
    return true;
  }
  void expectOp(std::string_view op) {
    if (!takeOp(op)) syntaxError();
  }
  const Token& next() {
    const Token& t = peek();
    if (t.kind != Tok::End) ++pos_;
    return t;
  }

  [[noreturn]] void syntaxError() const {
    throw JetError(kErrSyntax,
                   "Syntax error (missing operator) in query expression '" + std::string(text_) + "'.");
  }
  [[noreturn]] static void unknownName(std::string_view name) {
    throw JetError(kErrUnknownName, "The database engine does not recognize '" + std::string(name) +
                                        "' as a valid field name or expression.");
  }
  [[noreturn]] static void typeMismatch() {
    throw JetError(kErrTypeMismatch, "Data type mismatch in criteria expression.");
  }

  // Expression, lowest precedence first.
  Frag expression() {
    Depth guard(*this);
    Frag left = orExpr();
    while (takeWord("XOR")) {
      Frag right = orExpr();
      left = binary(truth(left), "<>", truth(right), kEquality, Type::Logical);
    }
    return left;
  }

  // A column reference: [Name], Name, [Table].[Name] or Table.Name.
  Frag columnRef(const Token& first) {
    std::string qualifier, name = first.text;
    if (peekOp(".") && (peek(1).kind == Tok::Name || peek(1).kind == Tok::Bracket)) {
      pos_ += 1;
      qualifier = std::move(name);
      name = next().text;
    }
    const ColumnInfo info = resolve(qualifier, name);
    Frag f;
    f.sql = quoteIdentifier(info.name);
    f.type = typeOf(info.kind);
    f.column = true;
    return f;
  }

  // The column of that name; a qualifier must name the table.
  ColumnInfo resolve(const std::string& qualifier, const std::string& name) const {
    if (!qualifier.empty() && (table_.empty() || !sameName(qualifier, table_)))
      unknownName(qualifier + "." + name);
    std::optional<ColumnInfo> info;
    if (columns_ && *columns_) info = (*columns_)(name);
    if (!info) unknownName(name);
    return *info;
  }

  // Comma-separated sort keys, each with ASC or DESC.
  Frag orderList() {
    Builder b;
    for (bool first = true;; first = false) {
      if (!first) b << ", ";
      b << caseless(value(expression()));
      if (takeWord("DESC")) b << " DESC";
      else takeWord("ASC");
      if (!takeOp(",")) break;
    }
    return b.done(Type::Unknown, kAtom);
  }

 private:
  struct Depth {
    explicit Depth(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxDepth) p_.syntaxError();
    }
    ~Depth() { --p_.depth_; }
    Parser& p_;
  };

  // A value of a logical used where Jet wants its number (-1 for true).
  static Frag value(Frag f) {
    if (f.type != Type::Logical) return f;
    Builder b;
    b << "(-(" << f << (f.anyTruth ? " <> 0))" : "))");
    return b.done(Type::Number, kAtom);
  }
  // Jet compares and sorts texts without regard to case. A column brings
  // its collation (the dao layer declares text columns so); a computed text
  // gets JETNOCASE, the collation the dao layer registers for text columns.
  static Frag caseless(Frag f) {
    if (f.type != Type::Text || f.column) return f;
    Builder b;
    b.operand(std::move(f), kUnary) << " COLLATE JETNOCASE";
    return b.done(Type::Text, kCollate);
  }

  // The truth of an operand of Xor as SQLite's 1/0/NULL.
  static Frag truth(Frag f) {
    if (f.type == Type::Logical && !f.anyTruth) return f;
    Builder b;
    b.operand(f, kEquality + 1) << " <> 0";
    return b.done(Type::Logical, kEquality);
  }

  Frag orExpr() { return logicalChain("OR", kOr, &Parser::andExpr); }
  Frag andExpr() { return logicalChain("AND", kAnd, &Parser::notExpr); }

  // operand {keyword operand}, written with the same keyword.
  Frag logicalChain(std::string_view keyword, int prec, Frag (Parser::*operand)()) {
    Frag left = (this->*operand)();
    while (takeWord(keyword)) {
      Frag right = (this->*operand)();
      left = binary(std::move(left), keyword, right, prec, Type::Logical);
    }
    return left;
  }

  Frag notExpr() {
    if (takeWord("NOT")) {
      Depth guard(*this);
      return notOf(notExpr());
    }
    return comparison();
  }
  static Frag notOf(Frag operand) {
    Builder b;
    b << "NOT ";
    b.operand(std::move(operand), kNot);
    return b.done(Type::Logical, kNot);
  }

  // A text constant compared with a date or a number becomes one, as Jet
  // converts it; one that cannot be converted is a type mismatch.
  static void coerce(Frag& constant, Type other) {
    if (!constant.constant || constant.params[0].kind != Literal::Kind::Text) return;
    const std::string& text = constant.params[0].text;
    if (other == Type::Date) {
      const auto d = parseJetDate(text);
      if (!d) typeMismatch();
      constant.params[0] = realLit(*d, Literal::Kind::Date);
      constant.type = Type::Date;
    } else if (other == Type::Number || other == Type::Boolean) {
      auto n = numberFromText(text);
      if (!n) typeMismatch();
      constant.params[0] = std::move(*n);
      constant.type = Type::Number;
    }
  }
  static void coercePair(Frag& a, Frag& b) {
    coerce(a, b.type);
    coerce(b, a.type);
  }

  Frag comparison() {
    Frag left = concat();
    for (;;) {
      static const std::pair<std::string_view, int> ops[] = {
          {"=", kEquality}, {"<>", kEquality}, {"<", kRelation},
          {"<=", kRelation}, {">", kRelation}, {">=", kRelation}};
      const std::pair<std::string_view, int>* op = nullptr;
      for (const auto& o : ops)
        if (peekOp(o.first)) op = &o;
      if (op) {
        ++pos_;
        Frag l = value(std::move(left));
        Frag r = value(concat());
        coercePair(l, r);
        if (r.type == Type::Text && !r.column) l = caseless(std::move(l));
        left = binary(std::move(l), op->first, r, op->second, Type::Logical);
        continue;
      }
      const bool negate = peekWord("NOT") && (peekWord("LIKE", 1) || peekWord("BETWEEN", 1) || peekWord("IN", 1));
      if (negate) ++pos_;
      if (takeWord("LIKE")) {
        Frag l = value(std::move(left));
        Frag pattern = value(concat());
        Builder b;
        if (negate) b << "NOT ";
        b << "jet_like(" << pattern << ", " << l << ")";
        left = b.done(Type::Logical, negate ? kNot : kAtom);
        left.anyTruth = !negate;
      } else if (takeWord("BETWEEN")) {
        Frag l = value(std::move(left));
        Frag lo = value(concat());
        if (!takeWord("AND")) syntaxError();
        Frag hi = value(concat());
        coercePair(l, lo);
        coercePair(l, hi);
        l = caseless(std::move(l));
        Builder b;
        b.operand(l, kEquality + 1) << (negate ? " NOT BETWEEN " : " BETWEEN ");
        b.operand(lo, kEquality + 1) << " AND ";
        b.operand(hi, kEquality + 1);
        left = b.done(Type::Logical, kEquality);
      } else if (takeWord("IN")) {
        Frag l = value(std::move(left));
        expectOp("(");
        std::vector<Frag> items;
        do {
          items.push_back(value(expression()));
          coercePair(l, items.back());
        } while (takeOp(","));
        expectOp(")");
        l = caseless(std::move(l));
        Builder b;
        b.operand(l, kEquality + 1) << (negate ? " NOT IN (" : " IN (");
        for (std::size_t i = 0; i < items.size(); ++i) b << (i ? ", " : "") << items[i];
        b << ")";
        left = b.done(Type::Logical, kEquality);
      } else if (takeWord("IS")) {
        const bool isNot = takeWord("NOT");
        if (!takeWord("NULL")) syntaxError();
        Builder b;
        b.operand(value(std::move(left)), kEquality + 1) << (isNot ? " IS NOT NULL" : " IS NULL");
        left = b.done(Type::Logical, kEquality);
      } else {
        if (negate) --pos_;
        return left;
      }
    }
  }

  static bool foldable(const Frag& f) {
    if (!f.constant) return false;
    const auto k = f.params[0].kind;
    return k == Literal::Kind::Text || k == Literal::Kind::Integer || k == Literal::Kind::Null;
  }
  static std::string foldText(const Literal& l) {
    return l.kind == Literal::Kind::Integer ? std::to_string(l.integer) : l.text;
  }

  // & joins texts; Null counts as empty.
  Frag concat() {
    Frag left = additive();
    while (takeOp("&")) {
      Frag right = value(additive());
      left = value(std::move(left));
      if (foldable(left) && foldable(right)) {
        const Literal& a = left.params[0];
        const Literal& b = right.params[0];
        if (a.kind == Literal::Kind::Null && b.kind == Literal::Kind::Null) continue;
        left = constantFrag(textLit(foldText(a) + foldText(b)), Type::Text);
        continue;
      }
      Builder bld;
      concatOperand(bld, std::move(left));
      bld << " || ";
      concatOperand(bld, std::move(right));
      left = bld.done(Type::Text, kConcat);
      left.nonNull = true;
    }
    return left;
  }
  static void concatOperand(Builder& b, Frag&& f) {
    if (f.nonNull) b.operand(std::move(f), kConcat);
    else b << "COALESCE(" << f << ", '')";
  }

  static bool texty(Type t) { return t == Type::Text || t == Type::Null; }

  Frag additive() {
    Frag left = modulo();
    for (;;) {
      const bool plus = peekOp("+");
      if (!plus && !peekOp("-")) return left;
      ++pos_;
      Frag l = value(std::move(left));
      Frag r = value(modulo());
      if (plus && texty(l.type) && texty(r.type) && (l.type == Type::Text || r.type == Type::Text)) {
        left = binary(std::move(l), "||", r, kConcat, Type::Text);
        continue;
      }
      Type t = Type::Number;
      if (l.type == Type::Date && r.type != Type::Date) t = Type::Date;
      if (plus && r.type == Type::Date && l.type != Type::Date) t = Type::Date;
      left = binary(std::move(l), plus ? "+" : "-", r, kAdd, t);
    }
  }

  Frag modulo() {
    Frag left = intDivision();
    while (takeWord("MOD")) {
      Frag l = value(std::move(left));
      Frag r = value(intDivision());
      left = binary(std::move(l), "%", r, kMul, Type::Number);
    }
    return left;
  }

  Frag intDivision() {
    Frag left = multiplicative();
    while (takeOp("\\")) {
      Frag l = value(std::move(left));
      Frag r = value(multiplicative());
      Builder b;
      b << "CAST(" << l << " AS INTEGER) / CAST(" << r << " AS INTEGER)";
      left = b.done(Type::Number, kMul);
    }
    return left;
  }

  Frag multiplicative() {
    Frag left = unary();
    for (;;) {
      const bool times = peekOp("*");
      if (!times && !peekOp("/")) return left;
      ++pos_;
      Frag l = value(std::move(left));
      Frag r = value(unary());
      Builder b;
      if (times) b.operand(l, kMul) << " * ";
      else b << "CAST(" << l << " AS REAL) / ";
      b.operand(r, kMul + 1);
      left = b.done(Type::Number, kMul);
    }
  }

  // Unary minus binds less tightly than ^: -2^2 is -4.
  Frag unary() {
    if (takeOp("+")) {
      Depth guard(*this);
      return unary();
    }
    if (takeOp("-")) {
      Depth guard(*this);
      return negate(value(unary()));
    }
    return power();
  }

  static Frag negate(Frag f) {
    if (f.constant) {
      Literal& l = f.params[0];
      if (l.kind == Literal::Kind::Integer && l.integer != INT64_MIN) {
        l.integer = -l.integer;
        f.type = Type::Number;
        return f;
      }
      if (l.kind == Literal::Kind::Real) {
        l.real = -l.real;
        return f;
      }
      if (l.kind == Literal::Kind::Null) return f;
    }
    const Type t = f.type == Type::Date ? Type::Date : Type::Number;
    Builder b;
    b << "-";
    b.operand(f, kUnary);
    return b.done(t, kUnary);
  }

  Frag power() {
    Frag left = primary();
    while (takeOp("^")) {
      Frag exponent;
      {
        Depth guard(*this);
        exponent = powerOperand();
      }
      Builder b;
      b << "pow(" << value(std::move(left)) << ", " << value(std::move(exponent)) << ")";
      left = b.done(Type::Number, kAtom);
    }
    return left;
  }
  Frag powerOperand() {
    if (takeOp("-")) {
      Depth guard(*this);
      return negate(value(powerOperand()));
    }
    return primary();
  }

  Frag primary() {
    const Token& t = next();
    switch (t.kind) {
      case Tok::End: syntaxError();
      case Tok::String: return constantFrag(textLit(t.text), Type::Text);
      case Tok::Number: {
        const char* b = t.text.data();
        const char* e = b + t.text.size();
        std::int64_t i = 0;
        auto [pi, ei] = std::from_chars(b, e, i);
        if (ei == std::errc() && pi == e) return constantFrag(integerLit(i), Type::Number);
        double d = 0;
        auto [pd, ed] = std::from_chars(b, e, d);
        if (pd != e || ed != std::errc()) syntaxError();  // 1e999 does not fit
        return constantFrag(realLit(d), Type::Number);
      }
      case Tok::Date: {
        const auto d = parseJetDate(t.text);
        if (!d)
          throw JetError(kErrSyntax, "Syntax error in date in query expression '" + std::string(text_) + "'.");
        return constantFrag(realLit(*d, Literal::Kind::Date), Type::Date);
      }
      case Tok::Bracket:
        if (peekOp("(")) syntaxError();
        return columnRef(t);
      case Tok::Op:
        if (t.text == "(") {
          Frag inner = expression();
          expectOp(")");
          return inner;
        }
        syntaxError();
      case Tok::Name: break;
    }
    if (isWord(t.text, "NULL")) return constantFrag(Literal{}, Type::Null);
    for (const auto kw : {"TRUE", "YES", "ON"})
      if (isWord(t.text, kw)) return constantFrag(integerLit(-1), Type::Boolean);
    for (const auto kw : {"FALSE", "NO", "OFF"})
      if (isWord(t.text, kw)) return constantFrag(integerLit(0), Type::Boolean);
    if (isWord(t.text, "NOT")) {  // as an operand: [LD] = Not [SENT]
      Depth guard(*this);
      return notOf(comparison());
    }
    for (const auto kw : {"AND", "OR", "XOR", "LIKE", "BETWEEN", "IN", "IS", "MOD"})
      if (isWord(t.text, kw)) syntaxError();
    if (peekOp("(")) return call(t.text);
    return columnRef(t);
  }

  std::vector<Frag> arguments() {
    expectOp("(");
    std::vector<Frag> args;
    if (takeOp(")")) return args;
    do args.push_back(value(expression()));
    while (takeOp(","));
    expectOp(")");
    return args;
  }

  Frag call(const std::string& name) {
    struct Function {
      const char* name;
      std::size_t minArgs, maxArgs;
    };
    static const Function functions[] = {
        {"CHR", 1, 1},   {"UCASE", 1, 1}, {"LCASE", 1, 1}, {"LEFT", 2, 2},  {"RIGHT", 2, 2},
        {"MID", 2, 3},   {"LEN", 1, 1},   {"TRIM", 1, 1},  {"LTRIM", 1, 1}, {"RTRIM", 1, 1},
        {"VAL", 1, 1},   {"YEAR", 1, 1},  {"MONTH", 1, 1}, {"DAY", 1, 1},   {"DATE", 0, 0},
        {"NOW", 0, 0}};
    const Function* fn = nullptr;
    for (const auto& f : functions)
      if (isWord(name, f.name)) fn = &f;
    if (!fn) throw JetError(kErrUnknownFunction, "Undefined function '" + name + "' in expression.");
    std::vector<Frag> a = arguments();
    if (a.size() < fn->minArgs || a.size() > fn->maxArgs) syntaxError();
    const std::string_view id = fn->name;
    Builder b;
    if (id == "CHR") {
      if (a[0].constant) {
        const Literal& l = a[0].params[0];
        if (l.kind != Literal::Kind::Integer || l.integer < 0 || l.integer > 255) syntaxError();
        return constantFrag(textLit(ansiChar(static_cast<int>(l.integer))), Type::Text);
      }
      b << "char(" << a[0] << ")";
      return b.done(Type::Text, kAtom);
    }
    static const std::pair<std::string_view, std::string_view> plain[] = {
        {"UCASE", "upper"}, {"LCASE", "lower"}, {"TRIM", "trim"},   {"LTRIM", "ltrim"},
        {"RTRIM", "rtrim"}, {"LEN", "length"},  {"LEFT", "substr"}, {"MID", "substr"}};
    for (const auto& [jet, sqlite] : plain) {
      if (id != jet) continue;
      b << sqlite << "(" << a[0];
      if (id == "LEFT") b << ", 1";
      for (std::size_t i = 1; i < a.size(); ++i) b << ", " << a[i];
      b << ")";
      return b.done(id == "LEN" ? Type::Number : Type::Text, kAtom);
    }
    if (id == "RIGHT") {
      b << "substr(" << a[0] << ", max(length(" << a[0] << ") - ";
      b.operand(a[1], kAdd + 1) << " + 1, 1))";
      return b.done(Type::Text, kAtom);
    }
    if (id == "VAL") {
      b << "CAST(" << a[0] << " AS REAL)";
      return b.done(Type::Number, kAtom);
    }
    if (id == "YEAR" || id == "MONTH" || id == "DAY") {
      coerce(a[0], Type::Date);
      const char* format = id == "YEAR" ? "%Y" : id == "MONTH" ? "%m" : "%d";
      b << "CAST(strftime(" << constantFrag(textLit(format), Type::Text) << ", CAST(" << a[0]
        << " AS INTEGER) + 2415018.5) AS INTEGER)";
      return b.done(Type::Number, kAtom);
    }
    // Date() and Now(): local time as an OLE date.
    b << (id == "DATE" ? "CAST(julianday(" : "(julianday(") << constantFrag(textLit("now"), Type::Text)
      << ", " << constantFrag(textLit("localtime"), Type::Text)
      << (id == "DATE" ? ") - 2415018.5 AS INTEGER)" : ") - 2415018.5)");
    return b.done(Type::Date, kAtom);
  }

  std::string_view text_;
  std::vector<Token> toks_;
  const ColumnLookup* columns_;
  Dialect dialect_;
  std::string table_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

bool blank(std::string_view s) {
  for (const char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

Translation toTranslation(Frag f) { return {std::move(f.sql), std::move(f.params)}; }

}  // namespace

Translation translateCondition(std::string_view jetText, const ColumnLookup& columns, Dialect dialect) {
  return translateCondition(jetText, columns, {}, dialect);
}

Translation translateCondition(std::string_view jetText, const ColumnLookup& columns, std::string_view table,
                               Dialect dialect) {
  if (blank(jetText)) return {};
  Parser p(jetText, &columns, dialect);
  p.bind(&columns, table);
  Frag f = p.expression();
  if (!p.atEnd()) p.syntaxError();
  return toTranslation(std::move(f));
}

Translation translateOrder(std::string_view jetSort, const ColumnLookup& columns, Dialect dialect) {
  return translateOrder(jetSort, columns, {}, dialect);
}

Translation translateOrder(std::string_view jetSort, const ColumnLookup& columns, std::string_view table,
                           Dialect dialect) {
  if (blank(jetSort)) return {};
  Parser p(jetSort, &columns, dialect);
  p.bind(&columns, table);
  Frag f = p.orderList();
  if (!p.atEnd()) p.syntaxError();
  return toTranslation(std::move(f));
}

SelectStatement parseSelect(std::string_view sql,
                            const std::function<ColumnLookup(std::string_view table)>& tables, Dialect dialect) {
  Parser p(sql, nullptr, dialect);
  if (!p.takeWord("SELECT")) p.syntaxError();
  auto name = [&p]() -> std::string {
    const Token& t = p.next();
    if (t.kind != Tok::Name && t.kind != Tok::Bracket) p.syntaxError();
    return t.text;
  };
  std::vector<std::pair<std::string, std::string>> list;  // qualifier, name
  std::string allOf;                                       // T of "SELECT T.*"
  if (p.peek().kind != Tok::End && p.peekOp(".", 1) && p.peekOp("*", 2)) {
    allOf = name();
    p.takeOp(".");
    p.takeOp("*");
  } else if (!p.takeOp("*")) {
    do {
      std::string qualifier, column = name();
      if (p.takeOp(".")) qualifier = std::exchange(column, name());
      list.emplace_back(std::move(qualifier), std::move(column));
    } while (p.takeOp(","));
  }
  if (!p.takeWord("FROM")) p.syntaxError();
  SelectStatement st;
  st.table = name();
  if (!allOf.empty() && !sameName(allOf, st.table)) p.unknownName(allOf + ".*");
  const ColumnLookup columns = tables ? tables(st.table) : ColumnLookup{};
  if (!columns)
    throw JetError(kErrUnknownTable, "The database engine cannot find the input table or query '" +
                                         st.table + "'. Make sure it exists and that its name is spelled correctly.");
  p.bind(&columns, st.table);
  for (const auto& [qualifier, column] : list) st.columns.push_back(p.resolve(qualifier, column).name);
  if (p.takeWord("WHERE")) st.where = toTranslation(p.expression());
  if (p.takeWord("ORDER")) {
    if (!p.takeWord("BY")) p.syntaxError();
    st.order = toTranslation(p.orderList());
  }
  p.takeOp(";");
  if (!p.atEnd()) p.syntaxError();
  return st;
}

}  // namespace platform::dao::jet
