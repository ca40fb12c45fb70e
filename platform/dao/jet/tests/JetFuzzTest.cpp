// Random token sequences: the translator either writes SQL whose only words
// from the input are checked column names, or refuses with a JetError.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>

#include "platform/dao/jet/JetSql.h"
#include "platform/dao/jet/tests/JetEngines.h"
#include "platform/dao/jet/tests/JetTestTable.h"

namespace platform::dao::jet {
namespace {

// Checks the SQL's shape: names are quoted stored column names (or the
// collation "C"), the only text literal of its own is the '' of COALESCE,
// placeholders match params.
void checkSql(const Translation& t, const std::string& input) {
  std::set<std::string> names;
  for (const auto& c : testing::testColumns()) names.insert(c.name);
  std::size_t placeholders = 0;
  const std::string& s = t.sql;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') {
      const bool collation = s.compare(i >= 8 ? i - 8 : 0, 11, "COLLATE \"C\"") == 0;
      std::string name;
      for (++i; i < s.size(); ++i) {
        if (s[i] == '"' && (i + 1 >= s.size() || s[i + 1] != '"')) break;
        if (s[i] == '"') ++i;
        name += s[i];
      }
      EXPECT_TRUE(names.count(name) || (collation && name == "C")) << input << " -> " << s;
    } else if (s[i] == '\'') {
      EXPECT_EQ(s.compare(i, 3, "'')"), 0) << input << " -> " << s;
      i += 1;
    } else if (s[i] == '?') {
      ++placeholders;
    } else {
      EXPECT_TRUE(s[i] != ';' && s.compare(i, 2, "--") != 0 && s.compare(i, 2, "/*") != 0)
          << input << " -> " << s;
    }
  }
  EXPECT_EQ(placeholders, t.params.size()) << input << " -> " << s;
}

// Mostly well-formed expressions from a small grammar, then a few tokens
// replaced, dropped or doubled.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::string text() {
    tokens_.clear();
    condition(0);
    for (int n = pick(2) == 0 ? 1 + pick(3) : 0; n > 0; --n) mutate();
    std::string out;
    for (const auto& t : tokens_) {
      out += t;
      if (pick(4) != 0) out += ' ';
    }
    return out;
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  const char* any(std::initializer_list<const char*> list) {
    return list.begin()[pick(static_cast<int>(list.size()))];
  }
  void put(std::string t) { tokens_.push_back(std::move(t)); }

  void condition(int depth) {
    switch (depth > 3 ? pick(5) : pick(8)) {
      case 0:
        operand(depth);
        put(any({"=", "<>", "<", "<=", ">", ">="}));
        operand(depth);
        break;
      case 1:
        operand(depth);
        if (pick(2)) put("Not");
        put("Like");
        put(any({"'*a?[b-c]#'", "'x*'", "[FLD]"}));
        break;
      case 2:
        operand(depth);
        put("Between");
        operand(depth);
        put("And");
        operand(depth);
        break;
      case 3:
        operand(depth);
        put("Is");
        if (pick(2)) put("Not");
        put("Null");
        break;
      case 4:
        operand(depth);
        if (pick(2)) put("Not");
        put("In");
        put("(");
        operand(depth);
        put(",");
        operand(depth);
        put(")");
        break;
      case 5:
        put("Not");
        condition(depth + 1);
        break;
      case 6:
        condition(depth + 1);
        put(any({"And", "Or", "Xor", "AND", "or"}));
        condition(depth + 1);
        break;
      default:
        put("(");
        condition(depth + 1);
        put(")");
        break;
    }
  }

  void operand(int depth) {
    switch (depth > 3 ? pick(2) : pick(7)) {
      case 0:
        put(any({"[ID]", "[LANG]", "ID", "timeout", "[Tare Weight]", "[LD]", "[TIME]", "[VEH].[ID]", "STR"}));
        break;
      case 1:
        put(any({"'x'", "'O''B'", "\"q\"\"\"", "''", "#12/19/2026#", "#1/2/26 10:00 PM#", "1", "2.5", "1e3",
                 "True", "No", "Null", "'12/19/2026'", "'7'"}));
        break;
      case 2:
        operand(depth + 1);
        put(any({"+", "-", "*", "/", "\\", "^", "&", "Mod"}));
        operand(depth + 1);
        break;
      case 3:
        put(any({"UCase", "Len", "Trim", "Val", "Year", "Chr"}));
        put("(");
        operand(depth + 1);
        put(")");
        break;
      case 4:
        put(any({"Left", "Right", "Mid"}));
        put("(");
        operand(depth + 1);
        put(",");
        operand(depth + 1);
        put(")");
        break;
      case 5:
        put("-");
        operand(depth + 1);
        break;
      default:
        put("(");
        operand(depth + 1);
        put(")");
        break;
    }
  }

  void mutate() {
    static const char* const junk[] = {"'",      "\"",  "#",    "[",        "]",   "(",   ")",    ";",
                                       "--",     "/*",  "?",    "@",        ",",   ".",   "DROP", "TABLE",
                                       "[NOPE]", "Foo", "\x01", "\xc3\xa9", "Not", "And", "="};
    const auto at = static_cast<std::size_t>(pick(static_cast<int>(tokens_.size()) + 1));
    switch (pick(3)) {
      case 0:
        tokens_.insert(tokens_.begin() + static_cast<long>(at),
                       junk[pick(static_cast<int>(std::size(junk)))]);
        break;
      case 1:
        if (at < tokens_.size()) tokens_.erase(tokens_.begin() + static_cast<long>(at));
        break;
      default:
        if (at < tokens_.size()) tokens_.insert(tokens_.begin() + static_cast<long>(at), tokens_[at]);
        break;
    }
  }

  std::mt19937 rng_;
  std::vector<std::string> tokens_;
};

template <typename F>
void feed(int count, unsigned seed, F translate, int& accepted) {
  Generator gen(seed);
  for (int i = 0; i < count; ++i) {
    const std::string text = gen.text();
    try {
      translate(text);
      ++accepted;
    } catch (const JetError&) {
    } catch (const std::exception& e) {
      ADD_FAILURE() << text << ": " << e.what();
    }
  }
}

TEST(JetFuzz, RandomTokensGiveSafeSqlOrJetError) {
  const ColumnLookup lookup = testing::testLookup();
  int accepted = 0;
  feed(
      4000, 1, [&](const std::string& text) { checkSql(translateCondition(text, lookup), text); }, accepted);
  feed(
      1000, 2, [&](const std::string& text) { checkSql(translateOrder(text, lookup), text); }, accepted);
  const auto tables = [&](std::string_view name) {
    return testing::sameText(name, "VEH") ? lookup : ColumnLookup{};
  };
  feed(
      1000, 3,
      [&](const std::string& text) {
        const SelectStatement st = parseSelect("SELECT * FROM VEH WHERE " + text, tables);
        if (st.where) checkSql(*st.where, text);
        if (st.order) checkSql(*st.order, text);
      },
      accepted);
  // The vocabulary is rich enough that some sequences pass.
  EXPECT_GT(accepted, 1000);
}

// The Postgres output of the same random texts is as safe, and the server
// takes it: precedence and types as PostgreSQL wants them.
TEST(JetFuzz, PostgresOutputIsSafeAndTheServerTakesIt) {
  std::string why;
  pgtest::Cluster* cluster = pgtest::Cluster::get(&why);
  if (!cluster) GTEST_SKIP() << why;
  const std::string db = cluster->createDatabase();
  {
    testing::PostgresSide pg(*cluster, db);
    for (const auto& s : postgresSupportSql()) pg.exec(s);
    std::string create = "CREATE TABLE \"VEH\" (";
    for (const auto& c : testing::testColumns()) {
      static const char* const types[] = {"text COLLATE \"C\"", "text COLLATE \"C\"", "bigint", "smallint",
                                          "float8", "bytea"};
      create += (create.back() == '(' ? "\"" : ", \"") + c.name + "\" " + types[static_cast<int>(c.kind)];
    }
    pg.exec(create + ")");
    const ColumnLookup lookup = testing::testLookup();
    // The one refusal left to the server: a comparison of a text with a
    // number that is no constant, which SQLite makes by its own rules of
    // affinity and PostgreSQL will not make.
    static const std::regex mixed(
        "42883 ERROR:  operator does not exist: "
        "(text (=|<>|<|<=|>|>=) (bigint|smallint|integer|double precision)|"
        "(bigint|smallint|integer|double precision) (=|<>|<|<=|>|>=) text)\n[^]*");
    const auto check = [&](const Translation& t, const std::string& text, const char* clause) {
      checkSql(t, text);
      const std::string error = pg.prepare(std::string("SELECT 1 FROM \"VEH\" ") + clause + t.sql, t.params);
      EXPECT_TRUE(error.empty() || std::regex_match(error, mixed)) << text << " -> " << t.sql << ": " << error;
    };
    int accepted = 0;
    for (const bool order : {false, true}) {
      feed(
          order ? 1000 : 3000, order ? 5 : 4,
          [&](const std::string& text) {
            const Translation t = order ? translateOrder(text, lookup, Dialect::Postgres)
                                        : translateCondition(text, lookup, Dialect::Postgres);
            if (!t.sql.empty()) check(t, text, order ? "ORDER BY " : "WHERE ");
          },
          accepted);
    }
    EXPECT_GT(accepted, 1000);
  }
  cluster->dropDatabase(db);
}

}  // namespace
}  // namespace platform::dao::jet
