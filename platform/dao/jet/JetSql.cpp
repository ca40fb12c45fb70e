// Parser of Jet's expression grammar that writes SQLite or PostgreSQL SQL as it
// goes.
#include "platform/dao/jet/JetSql.h"

#include "platform/dao/jet/JetLexer.h"

#include <charconv>
#include <cstdio>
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
// PostgreSQL has one level for all comparisons (kRelation, none chaining)
// and puts || below + and - (kOtherOp).
enum Prec : int {
  kOr = 1,
  kAnd,
  kNot,
  kEquality,  // = <> IS IN BETWEEN
  kRelation,  // < <= > >=
  kOtherOp = 7,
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

// The text SQLite gives a real converted to text: 15 significant digits and
// always a decimal point ("2.5", "1000000.0", "1.0e+20").
std::string sqliteRealText(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  std::string s = buf;
  if (s.find_first_of(".ni") != std::string::npos) return s;  // has a point, or inf/nan
  const std::size_t e = s.find('e');
  s.insert(e == std::string::npos ? s.size() : e, ".0");
  return s;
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
      left = binary(truth(left), "<>", truth(right), equality(), Type::Logical);
    }
    return left;
  }

  // A whole condition. PostgreSQL's WHERE takes only a truth: a number
  // there (a Yes/No column alone) is true when it is not 0, as in SQLite.
  Frag condition() {
    Frag f = expression();
    return pg() ? truth(std::move(f)) : f;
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
      Frag key = caseless(value(expression()));
      // PostgreSQL refuses a bare NULL as a sort key.
      if (pg() && key.constant && key.params[0].kind == Literal::Kind::Null) key = numeric(std::move(key));
      b << key;
      const bool desc = takeWord("DESC");
      if (!desc) takeWord("ASC");
      // SQLite sorts Null first going up; PostgreSQL would put it last.
      if (pg()) b << (desc ? " DESC NULLS LAST" : " NULLS FIRST");
      else if (desc) b << " DESC";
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

  bool pg() const { return dialect_ == Dialect::Postgres; }

  // A value of a logical used where Jet wants its number (-1 for true).
  Frag value(Frag f) const {
    if (f.type != Type::Logical) return f;
    Builder b;
    if (pg()) b << "(-CAST(" << f << " AS integer))";
    else b << "(-(" << f << (f.anyTruth ? " <> 0))" : "))");
    return b.done(Type::Number, kAtom);
  }
  // Jet compares and sorts texts without regard to case. In SQLite a column
  // brings its collation (the dao layer declares text columns so); a
  // computed text gets JETNOCASE, the collation the dao layer registers for
  // text columns. In PostgreSQL every text goes through jet_fold, the same
  // fold, compared by code point (COLLATE "C").
  Frag caseless(Frag f) const {
    if (f.type != Type::Text) return f;
    if (pg()) return folded(std::move(f), true);
    if (f.column) return f;
    Builder b;
    b.operand(std::move(f), kUnary) << " COLLATE JETNOCASE";
    return b.done(Type::Text, kCollate);
  }
  // jet_fold(f), with COLLATE "C" on the side that sets the collation.
  Frag folded(Frag f, bool collate) const {
    Builder b;
    b << "jet_fold(" << asText(std::move(f)) << ")";
    if (!collate) return b.done(Type::Text, kAtom);
    b << " COLLATE \"C\"";
    return b.done(Type::Text, kCollate);
  }
  // A comparison of texts: one side is a text and the other a text or Null.
  static bool textual(const Frag& a, const Frag& b) {
    auto other = [](Type t) { return t == Type::Text || t == Type::Null || t == Type::Unknown; };
    return (a.type == Type::Text && other(b.type)) || (b.type == Type::Text && other(a.type));
  }

  // PostgreSQL does not turn numbers into texts by itself as SQLite does;
  // jet_text writes them as SQLite does (a real always with its point).
  Frag asText(Frag f) const {
    if (!pg() || texty(f.type) || f.type == Type::Unknown) return f;
    Builder b;
    b << "jet_text(" << f << ")";
    return b.done(Type::Text, kAtom);
  }
  // In PostgreSQL, a number as SQLite's CAST(x AS INTEGER) gives it (the
  // fraction cut off, where PostgreSQL's cast would round).
  Frag asInteger(Frag f, std::string_view type = "bigint") const {
    if (f.constant && f.params[0].kind == Literal::Kind::Integer && type == "bigint") return f;
    Builder b;
    b << "CAST(trunc(CAST(" << numeric(std::move(f)) << " AS float8)) AS " << type << ")";
    return b.done(Type::Number, kAtom);
  }
  // An operand of arithmetic. SQLite reads a text there as the number at
  // its start ('7' is 7, '12/19/2026' is 12, 'x' is 0), which PostgreSQL
  // does not do by itself; and PostgreSQL needs a type for a bare Null.
  Frag numeric(Frag f) const {
    if (!pg()) return f;
    const bool null = f.constant && f.params[0].kind == Literal::Kind::Null;
    if (f.type != Type::Text && !null) return f;
    Builder b;
    if (null) b << "CAST(" << f << " AS float8)";
    else b << "jet_val(" << f << ")";
    return b.done(null ? Type::Null : Type::Number, kAtom);
  }

  // The truth of an operand of Xor as SQLite's 1/0/NULL (PostgreSQL's
  // boolean); in PostgreSQL also of And, Or and Not.
  Frag truth(Frag f) const {
    if (f.type == Type::Logical && !f.anyTruth) return f;
    Builder b;
    b.operand(numeric(std::move(f)), equality() + 1) << " <> 0";
    return b.done(Type::Logical, equality());
  }
  // The levels of = <> IS IN BETWEEN, and of ||.
  int equality() const { return pg() ? kRelation : kEquality; }
  int concatenation() const { return pg() ? kOtherOp : kConcat; }

  Frag orExpr() { return logicalChain("OR", kOr, &Parser::andExpr); }
  Frag andExpr() { return logicalChain("AND", kAnd, &Parser::notExpr); }

  // operand {keyword operand}, written with the same keyword.
  Frag logicalChain(std::string_view keyword, int prec, Frag (Parser::*operand)()) {
    Frag left = (this->*operand)();
    while (takeWord(keyword)) {
      Frag right = (this->*operand)();
      if (pg()) {
        left = truth(std::move(left));
        right = truth(std::move(right));
      }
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
  Frag notOf(Frag operand) const {
    if (pg()) operand = truth(std::move(operand));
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
  // A number constant compared with a text column: SQLite compares it as a
  // text ("42", "2.5"), and so must PostgreSQL, which would refuse the pair.
  static void textAffinity(Frag& constant, const Frag& other) {
    if (!constant.constant || other.type != Type::Text || !other.column) return;
    Literal& l = constant.params[0];
    if (l.kind == Literal::Kind::Integer) constant.params[0] = textLit(std::to_string(l.integer));
    else if (l.kind == Literal::Kind::Real) constant.params[0] = textLit(sqliteRealText(l.real));
    else return;
    constant.type = Type::Text;
  }
  void coercePair(Frag& a, Frag& b) const {
    coerce(a, b.type);
    coerce(b, a.type);
    if (!pg()) return;
    textAffinity(a, b);
    textAffinity(b, a);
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
        if (pg() && textual(l, r)) {
          l = folded(std::move(l), true);
          r = folded(std::move(r), false);
        } else if (!pg() && r.type == Type::Text && !r.column) {
          l = caseless(std::move(l));
        }
        left = binary(std::move(l), op->first, r, op->second == kEquality ? equality() : kRelation, Type::Logical);
        continue;
      }
      const bool negate = peekWord("NOT") && (peekWord("LIKE", 1) || peekWord("BETWEEN", 1) || peekWord("IN", 1));
      if (negate) ++pos_;
      if (takeWord("LIKE")) {
        Frag l = value(std::move(left));
        Frag pattern = value(concat());
        Builder b;
        if (negate) b << "NOT ";
        b << "jet_like(" << asText(std::move(pattern)) << ", " << asText(std::move(l)) << ")";
        left = b.done(Type::Logical, negate ? kNot : kAtom);
        left.anyTruth = !negate && !pg();  // PostgreSQL's jet_like gives a boolean
      } else if (takeWord("BETWEEN")) {
        Frag l = value(std::move(left));
        Frag lo = value(concat());
        if (!takeWord("AND")) syntaxError();
        Frag hi = value(concat());
        coercePair(l, lo);
        coercePair(l, hi);
        if (pg() && textual(l, lo) && textual(l, hi)) {
          l = folded(std::move(l), true);
          lo = folded(std::move(lo), false);
          hi = folded(std::move(hi), false);
        } else if (!pg()) {
          l = caseless(std::move(l));
        }
        Builder b;
        b.operand(l, equality() + 1) << (negate ? " NOT BETWEEN " : " BETWEEN ");
        b.operand(lo, equality() + 1) << " AND ";
        b.operand(hi, equality() + 1);
        left = b.done(Type::Logical, equality());
      } else if (takeWord("IN")) {
        Frag l = value(std::move(left));
        expectOp("(");
        std::vector<Frag> items;
        do {
          items.push_back(value(expression()));
          coercePair(l, items.back());
        } while (takeOp(","));
        expectOp(")");
        if (pg()) {
          bool texts = true;
          for (const Frag& item : items) texts = texts && textual(l, item);
          if (texts) {
            for (Frag& item : items) item = folded(std::move(item), false);
            l = folded(std::move(l), true);
          }
        } else {
          l = caseless(std::move(l));
        }
        Builder b;
        b.operand(l, equality() + 1) << (negate ? " NOT IN (" : " IN (");
        for (std::size_t i = 0; i < items.size(); ++i) b << (i ? ", " : "") << items[i];
        b << ")";
        left = b.done(Type::Logical, equality());
      } else if (takeWord("IS")) {
        const bool isNot = takeWord("NOT");
        if (!takeWord("NULL")) syntaxError();
        Builder b;
        b.operand(value(std::move(left)), equality() + 1) << (isNot ? " IS NOT NULL" : " IS NULL");
        left = b.done(Type::Logical, equality());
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
      left = bld.done(Type::Text, concatenation());
      left.nonNull = true;
    }
    return left;
  }
  void concatOperand(Builder& b, Frag&& f) const {
    if (f.nonNull) b.operand(asText(std::move(f)), concatenation());
    else b << "COALESCE(" << asText(std::move(f)) << ", '')";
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
        left = binary(std::move(l), "||", r, concatenation(), Type::Text);
        continue;
      }
      Type t = Type::Number;
      if (l.type == Type::Date && r.type != Type::Date) t = Type::Date;
      if (plus && r.type == Type::Date && l.type != Type::Date) t = Type::Date;
      left = binary(numeric(std::move(l)), plus ? "+" : "-", numeric(std::move(r)), kAdd, t);
    }
  }

  Frag modulo() {
    Frag left = intDivision();
    while (takeWord("MOD")) {
      Frag l = value(std::move(left));
      Frag r = value(intDivision());
      if (pg()) {  // SQLite takes the operands as integers; x Mod 0 is Null
        Builder b;
        b.operand(asInteger(std::move(l)), kMul) << " % NULLIF(" << asInteger(std::move(r)) << ", 0)";
        left = b.done(Type::Number, kMul);
        continue;
      }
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
      if (pg()) {  // SQLite's x / 0 is Null
        b.operand(asInteger(std::move(l)), kMul) << " / NULLIF(" << asInteger(std::move(r)) << ", 0)";
      } else {
        b << "CAST(" << l << " AS INTEGER) / CAST(" << r << " AS INTEGER)";
      }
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
      if (times) {
        b.operand(numeric(std::move(l)), kMul) << " * ";
        b.operand(numeric(std::move(r)), kMul + 1);
      } else if (pg()) {
        b << "CAST(" << numeric(std::move(l)) << " AS float8) / NULLIF(CAST(" << numeric(std::move(r))
          << " AS float8), 0)";
      } else {
        b << "CAST(" << l << " AS REAL) / ";
        b.operand(r, kMul + 1);
      }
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

  Frag negate(Frag f) const {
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
    b.operand(numeric(std::move(f)), kUnary);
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
      b << (pg() ? "jet_pow(" : "pow(") << numeric(value(std::move(left))) << ", "
        << numeric(value(std::move(exponent))) << ")";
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
    if (pg() && id != "CHR") return postgresCall(id, std::move(a));
    Builder b;
    if (id == "CHR") {
      if (a[0].constant) {
        const Literal& l = a[0].params[0];
        if (l.kind != Literal::Kind::Integer || l.integer < 0 || l.integer > 255) syntaxError();
        return constantFrag(textLit(ansiChar(static_cast<int>(l.integer))), Type::Text);
      }
      if (pg()) b << "chr(" << asInteger(std::move(a[0]), "integer") << ")";
      else b << "char(" << a[0] << ")";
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

  // The functions in PostgreSQL, with the meaning of SQLite's output above:
  // the text ones take any value as its text, upper() and lower() change
  // ASCII letters only, substr() counts as SQLite's does (jet_substr), Val
  // reads the number at the start of the text, the date parts are those of
  // the calendar day of the OLE date, Date() and Now() the local time.
  Frag postgresCall(std::string_view id, std::vector<Frag> a) const {
    Builder b;
    Type type = Type::Text;
    const auto text = [&](std::size_t i) { return asText(std::move(a[i])); };
    if (id == "UCASE" || id == "LCASE") {
      b << (id == "UCASE" ? "upper(" : "lower(");
      b.operand(text(0), kCollate) << " COLLATE \"C\")";
    } else if (id == "TRIM" || id == "LTRIM" || id == "RTRIM") {
      b << (id == "TRIM" ? "trim(" : id == "LTRIM" ? "ltrim(" : "rtrim(") << text(0) << ")";
    } else if (id == "LEN") {
      b << "length(" << text(0) << ")";
      type = Type::Number;
    } else if (id == "LEFT") {
      b << "jet_substr(" << text(0) << ", 1, " << numeric(std::move(a[1])) << ")";
    } else if (id == "MID") {
      b << "jet_substr(" << text(0);
      for (std::size_t i = 1; i < a.size(); ++i) b << ", " << numeric(std::move(a[i]));
      b << ")";
    } else if (id == "RIGHT") {
      b << "jet_right(" << text(0) << ", " << numeric(std::move(a[1])) << ")";
    } else if (id == "VAL") {
      b << "jet_val(" << text(0) << ")";
      type = Type::Number;
    } else if (id == "YEAR" || id == "MONTH" || id == "DAY") {
      coerce(a[0], Type::Date);
      b << (id == "YEAR" ? "jet_year(" : id == "MONTH" ? "jet_month(" : "jet_day(") << numeric(std::move(a[0])) << ")";
      type = Type::Number;
    } else {
      b << (id == "DATE" ? "jet_date()" : "jet_now()");
      type = Type::Date;
    }
    return b.done(type, kAtom);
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

// In PostgreSQL a Null parameter has no type, which some places need: it is
// written as NULL instead (a constant of our own, not of the input).
void inlineNulls(Translation& t) {
  std::string sql;
  std::vector<Literal> params;
  std::size_t next = 0;
  char quote = 0;
  for (const char c : t.sql) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '?') {
      Literal& l = t.params[next++];
      if (l.kind == Literal::Kind::Null) {
        sql += "NULL";
        continue;
      }
      params.push_back(std::move(l));
    }
    sql += c;
  }
  t.sql = std::move(sql);
  t.params = std::move(params);
}

Translation toTranslation(Frag f, Dialect dialect) {
  Translation t{std::move(f.sql), std::move(f.params)};
  if (dialect == Dialect::Postgres) inlineNulls(t);
  return t;
}

}  // namespace

Translation translateCondition(std::string_view jetText, const ColumnLookup& columns, Dialect dialect) {
  return translateCondition(jetText, columns, {}, dialect);
}

Translation translateCondition(std::string_view jetText, const ColumnLookup& columns, std::string_view table,
                               Dialect dialect) {
  if (blank(jetText)) return {};
  Parser p(jetText, &columns, dialect);
  p.bind(&columns, table);
  Frag f = p.condition();
  if (!p.atEnd()) p.syntaxError();
  return toTranslation(std::move(f), dialect);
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
  return toTranslation(std::move(f), dialect);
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
  if (p.takeWord("WHERE")) st.where = toTranslation(p.condition(), dialect);
  if (p.takeWord("ORDER")) {
    if (!p.takeWord("BY")) p.syntaxError();
    st.order = toTranslation(p.orderList(), dialect);
  }
  p.takeOp(";");
  if (!p.atEnd()) p.syntaxError();
  return st;
}

}  // namespace platform::dao::jet
