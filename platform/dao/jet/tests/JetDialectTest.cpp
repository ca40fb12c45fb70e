// The SQLite and the PostgreSQL output answer alike: the same conditions and
// sort texts run in both engines on the same rows give the same rows in the
// same order (and the ones expected here).
#include "platform/dao/jet/JetSql.h"
#include "platform/dao/jet/tests/JetEngines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::dao::jet {
namespace {

namespace fs = std::filesystem;
using testing::Keys;
using testing::PostgresSide;
using testing::SqliteSide;

// A column of the rows: its name, kind, and type in each engine.
struct Column {
  const char* name;
  ColumnKind kind;
  const char* sqlite;
  const char* postgres;
};
const Column kColumns[] = {
    {"K", ColumnKind::Number, "INTEGER", "bigint"},
    {"T", ColumnKind::Text, "TEXT COLLATE JETNOCASE", "text COLLATE \"C\""},
    {"N", ColumnKind::Number, "INTEGER", "bigint"},
    {"R", ColumnKind::Number, "REAL", "float8"},
    {"D", ColumnKind::Date, "REAL", "float8"},
    {"B", ColumnKind::Boolean, "INTEGER", "smallint"},
};

// The rows, as SQL values both engines read alike (%.17g the date of the first,
// to the last bit). Dates are OLE dates: 45658 is 1 Jan 2025.
const char* const kRows[] = {
    "1, 'abc', 1, 1.5, %.17g, -1",  // 19 Dec 2024 14:30:05
    "2, 'ABC', 2, -2.5, 45646, 0",
    "3, '\xC3\x80lpha', 0, 0, 45351.999988, -1",  // Àlpha
    "4, '\xC3\xA0lpha', 5, 10, NULL, 0",           // àlpha
    "5, 'alpha', NULL, NULL, 2.5, NULL",
    "6, NULL, -3, 3.75, -1.5, -1",
    "7, '_x', 7, 1000000, 45658, 0",
    "8, 'Zed', 10, 0.1, 73050, -1",
    "9, '42', 42, 42, 45658.75, 0",
    "10, '\xC5\xA1x', 3, -0.5, 45700, -1",      // šx: Like folds it, comparisons do not
    "11, '', 4, 2, 45000, 0",
    "12, ' pad ', 6, 7.25, 45001, -1",
    "13, '[x]', 8, 8, 45002, 0",
    "14, 'a*b', 9, 9, 45003, -1",
    "15, 'O''Brien', 11, 11, 45004, 0",
};

ColumnLookup lookup() {
  return [](std::string_view name) -> std::optional<ColumnInfo> {
    for (const auto& c : kColumns)
      if (name.size() == 1 && (name[0] == c.name[0] || name[0] == c.name[0] + 32)) return ColumnInfo{c.name, c.kind};
    return std::nullopt;
  };
}

// The table of the rows, and a table CHARS (K, T) of every character up to
// U+02FF (its code point, the character alone).
std::vector<std::string> tables(bool postgres) {
  std::string rows = "CREATE TABLE \"ROWS\" (";
  for (std::size_t i = 0; i < std::size(kColumns); ++i)
    rows += (i ? ", \"" : "\"") + std::string(kColumns[i].name) + "\" " +
            (postgres ? kColumns[i].postgres : kColumns[i].sqlite);
  std::string insert = "INSERT INTO \"ROWS\" VALUES ";
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    char row[200];
    std::snprintf(row, sizeof row, kRows[i], oleDate(2024, 12, 19, 14, 30, 5));
    insert += (i ? ", (" : "(") + std::string(row) + ")";
  }
  std::string chars = "INSERT INTO \"CHARS\" VALUES ";
  for (unsigned cp = 1; cp < 0x300; ++cp) {
    std::string c;
    if (cp < 0x80) {
      c = cp == '\'' ? "''" : std::string(1, static_cast<char>(cp));
    } else {
      c += static_cast<char>(0xC0 | (cp >> 6));
      c += static_cast<char>(0x80 | (cp & 0x3F));
    }
    chars += (cp > 1 ? ", (" : "(") + std::to_string(cp) + ", '" + c + "')";
  }
  return {rows + ")", insert,
          std::string("CREATE TABLE \"CHARS\" (\"K\" bigint, \"T\" ") +
              (postgres ? kColumns[1].postgres : kColumns[1].sqlite) + ")",
          chars};
}

// Both engines holding the rows, each in a database of its own.
class JetDialect : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    cluster_ = pgtest::Cluster::get(&why);
    if (!cluster_) GTEST_SKIP() << why;
    database_ = cluster_->createDatabase();
    pg_.emplace(*cluster_, database_);
    for (const auto& s : postgresSupportSql()) pg_->exec(s);
    for (const auto& s : postgresSupportSql()) pg_->exec(s);  // again, as at every open
    char dir[] = "/tmp/jetdialectXXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    lite_.emplace(dir_ / "rows.db");
    for (const auto& s : tables(false)) lite_->exec(s);
    for (const auto& s : tables(true)) pg_->exec(s);
  }
  void TearDown() override {
    pg_.reset();
    lite_.reset();
    if (cluster_ && !database_.empty()) cluster_->dropDatabase(database_);
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // The keys of the rows of the table that match, in the order, from each engine.
  std::pair<Keys, Keys> query(const char* jet, const char* order = "[K]", const char* table = "ROWS") {
    Keys got[2];
    for (const Dialect d : {Dialect::Sqlite, Dialect::Postgres}) {
      const Translation w = translateCondition(jet, lookup(), d);
      const Translation o = translateOrder(order, lookup(), d);
      std::vector<Literal> params = w.params;
      params.insert(params.end(), o.params.begin(), o.params.end());
      const std::string sql = "SELECT \"K\" FROM \"" + std::string(table) + "\"" +
                              (w.sql.empty() ? "" : " WHERE " + w.sql) + " ORDER BY " + o.sql;
      got[d == Dialect::Postgres] = run(d, sql, params);
    }
    return {got[0], got[1]};
  }
  Keys run(Dialect d, const std::string& sql, const std::vector<Literal>& params) {
    return d == Dialect::Postgres ? pg_->keys(sql, params) : lite_->keys(sql, params);
  }

  pgtest::Cluster* cluster_ = nullptr;
  std::string database_;
  std::optional<PostgresSide> pg_;
  std::optional<SqliteSide> lite_;
  fs::path dir_;
};

struct Case {
  const char* jet;
  const char* keys;  // expected, in key order
};

TEST_F(JetDialect, ConditionsSelectTheSameRows) {
  const Case cases[] = {
      // Texts compare with ASCII and Latin-1 letters folded; accents stay apart.
      {"[T] = 'abc'", "1 2"},
      {"[T] = '\xC3\xA0LPHA'", "3 4"},  // ÀLPHA
      {"[T] = 'ALPHA'", "5"},
      {"[T] <> 'abc'", "3 4 5 7 8 9 10 11 12 13 14 15"},
      {"[T] < 'a'", "7 9 11 12 13"},  // '_' sorts before the letters, as 'a' does
      {"[T] > 'zz'", "3 4 10"},
      {"[T] = '\xC5\xA0X'", ""},       // ŠX: the comparison does not fold Š
      {"[T] >= 'B' And [T] <= 'Z'", "15"},
      {"[T] Between 'a' And 'b'", "1 2 5 14"},
      {"[T] Not Between 'a' And 'b'", "3 4 7 8 9 10 11 12 13 15"},
      {"[T] In ('ABC', 'zed', 42)", "1 2 8 9"},
      {"[T] Not In ('abc', '')", "3 4 5 7 8 9 10 12 13 14 15"},
      {"[T] = 42", "9"},
      {"[T] = 'O' & Chr(39) & 'brien'", "15"},
      {"[T] Is Null", "6"},
      {"[T] = Null", ""},
      // Like.
      {"[T] Like 'a*'", "1 2 5 14"},
      {"[T] Like '*LPHA'", "3 4 5"},
      {"[T] Like '[a-b]?[c-c]'", "1 2"},
      {"[T] Like '[!a-z]*'", "3 4 7 9 10 12 13"},
      {"[T] Like '#?'", "9"},
      {"[T] Like 'a[*]b'", "14"},
      {"[T] Like '[[]x]'", "13"},
      {"[T] Like '\xC5\xA0X'", "10"},  // ŠX: Like folds Š
      {"[T] Like '[z-a]*'", ""},
      {"[T] Like 'a[bc'", ""},
      {"[T] Like ''", "11"},
      {"[T] Like '*'", "1 2 3 4 5 7 8 9 10 11 12 13 14 15"},
      {"[T] Not Like '*a*'", "7 8 9 10 11 13 15"},
      {"[N] Like '1*'", "1 8 15"},
      // Dates, date literals, texts as dates, the date functions.
      {"[D] >= #12/19/2024# And [D] < #12/20/2024#", "1"},
      {"[D] = #12/19/2024 14:30:05#", "1"},
      {"[D] > '1/1/2025'", "8 9 10"},
      {"[D] Between #2/29/2024# And #3/1/2024#", "3"},
      {"Year([D]) = 2025", "7 9 10"},
      {"Month([D]) = 12 And Day([D]) = 20", "2"},
      {"Year([D]) = 1899 And Day([D]) = 29", "6"},
      {"Day([D]) = 1 And Month([D]) = 1", "5 7 9"},
      {"Year([D] * 100000) Is Null", "1 2 3 4 7 8 9 10 11 12 13 14 15"},  // no date past 9999
      {"Year('12/19/2024') = [D] - 42979", "14"},
      {"[D] < Now() And [D] > Date() - 36500", "1 2 3 7 9 10 11 12 13 14 15"},
      {"[D] > Now()", "8"},
      {"[D] + 1 > #1/1/2025# And [D] - 1 < #1/1/2025#", "7 9"},
      // Numbers, texts as numbers, Null.
      {"[N] = '7'", "7"},
      {"[N] > ' 8.5 '", "8 9 14 15"},
      {"[N] In (1, '2', Null)", "1 2"},
      {"[N] Not In (1, 2)", "3 4 6 7 8 9 10 11 12 13 14 15"},
      {"[N] Is Null", "5"},
      {"[N] + Null Is Null", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"},
      {"[R] = 1000000", "7"},
      {"[R] < 0", "2 10"},
      {"-[N] = 3", "6"},
      {"Null Is Null And [K] < 3", "1 2"},
      // Arithmetic.
      {"[N] / 4 = 2.5", "8"},
      {"[N] / 0 Is Null", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"},
      {"[N] \\ 4 = 2", "8 13 14 15"},
      {"[R] \\ 1 = -2", "2"},
      {"[R] \\ 0.5 Is Null", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"},
      {"[N] Mod 4 = 1", "1 4 14"},
      {"[R] Mod 2 = 1", "1 6 12 14 15"},
      {"[N] Mod 4 = -3", "6"},
      {"[N] Mod 0 Is Null", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"},
      {"[N] ^ 2 = 25", "4"},
      {"2 ^ -[N] = 0.5", "1"},
      {"-2 ^ 2 = [N] - 8", "11"},
      {"0 ^ -1 > 1e300 And [K] = 1", "1"},
      {"(-8) ^ 0.5 Is Null And [K] = 1", "1"},
      {"[N] * 2 + 1 = 15", "7"},
      {"[N] & [T] = '1abc'", "1"},
      {"[T] & Null & [N] = 'abc1'", "1"},
      {"[T] & [R] = '_x1000000.0' Or [T] & [R] = 'abc1.5'", "1 7"},
      {"[T] + 'x' = 'abcx'", "1 2"},
      {"[T] + Null Is Null", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"},
      // Jet's truth values: -1 and 0, a Yes/No column alone, Not, Xor.
      {"[B]", "1 3 6 8 10 12 14"},
      {"Not [B]", "2 4 7 9 11 13 15"},
      {"[B] = True", "1 3 6 8 10 12 14"},
      {"[B] = No And [N] < 5", "2 11"},
      {"[B] = ([N] > 5)", "2 4 8 11 12 14"},
      {"([N] > 8) = -1", "8 9 14 15"},
      {"([N] > 8) + 1 = 0", "8 9 14 15"},
      {"[B] Xor [N] > 8", "1 3 6 9 10 12 15"},
      {"[B] And [N] > 5 Or [K] = 2", "2 8 12 14"},
      {"Not ([T] Like 'a*') And [K] < 8", "3 4 7"},
      {"[B] = Not [K] > 2", "1 4 7 9 11 13 15"},
      {"[N]", "1 2 4 6 7 8 9 10 11 12 13 14 15"},
      {"[T] Or [K] = 1", "1 9"},  // a text as a truth: its number
      // The text functions.
      {"UCase([T]) = '\xC5\xA1X'", "10"},  // šX: only ASCII letters change
      {"LCase([T]) = 'O''BRIEN'", "15"},
      {"Trim([T]) = 'PAD'", "12"},
      {"LTrim([T]) = 'pad '", "12"},
      {"RTrim([T]) = ' pad'", "12"},
      {"Len([T]) = 5 And [K] > 4", "5 12"},
      {"Len([T]) = 0", "11"},
      {"Left([T], 2) = 'ab'", "1 2"},
      {"Left([T], -1) = ''", "1 2 3 4 5 7 8 9 10 11 12 13 14 15"},
      {"Right([T], 3) = 'PHA'", "3 4 5"},
      {"Right([T], [N]) = 'c'", "1"},
      {"Mid([T], 2, 3) = 'lph'", "3 4 5"},
      {"Mid([T], 2) = 'bc'", "1 2"},
      {"Mid([T], -2) = 'ha'", "3 4 5"},
      {"Mid([T], 0, 2) = 'a'", "1 2 5 14"},
      {"Mid([T], 3, -2) = 'AB' Or Mid([T], 3, -2) = 'a*'", "1 2 14"},
      {"Val([T]) = 42", "9"},
      {"Val([T]) = 0", "1 2 3 4 5 7 8 10 11 12 13 14 15"},
      {"Val([N] & '.5e1x') = 15", "1"},
      {"Chr([N] + 64) = 'a'", "1"},
      {"[T] = Chr(79) & Chr(39) & 'Brien'", "15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jet);
    const auto [sqlite, postgres] = query(c.jet);
    EXPECT_EQ(sqlite, c.keys);
    EXPECT_EQ(postgres, c.keys);
  }
}

TEST_F(JetDialect, SortTextsGiveTheSameOrder) {
  const Case cases[] = {
      {"[T], [K]", "6 11 12 9 13 7 14 1 2 5 15 8 3 4 10"},
      {"[T] DESC, [K] DESC", "10 4 3 8 15 5 2 1 14 7 13 9 12 11 6"},
      {"[N] DESC, [K]", "9 15 8 14 13 7 12 4 11 10 2 1 3 6 5"},
      {"[N], [K]", "5 6 3 1 2 10 11 4 12 7 13 14 8 15 9"},
      {"[D], [K]", "4 6 5 11 12 13 14 15 3 1 2 7 9 10 8"},
      {"[B], [K]", "5 1 3 6 8 10 12 14 2 4 7 9 11 13 15"},
      {"UCase(Mid([T], 2)), [K]", "6 11 15 14 9 1 2 8 3 4 5 12 7 10 13"},
      {"[T] & [N], [K]", "12 6 11 9 13 7 14 1 2 5 15 8 3 4 10"},
      {"[N] Mod 3 DESC, [N] > 5, [K]", "13 15 2 4 7 8 1 11 9 12 14 3 6 10 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jet);
    const auto [sqlite, postgres] = query("", c.jet);
    EXPECT_EQ(sqlite, c.keys);
    EXPECT_EQ(postgres, c.keys);
  }
}

// Every character up to U+02FF sorts and compares in both as JETNOCASE has
// it: ASCII and Latin-1 capitals with their small letters, nothing else.
TEST_F(JetDialect, EveryCharacterFoldsAlike) {
  const auto [sqlite, postgres] = query("", "[T], [K]", "CHARS");
  EXPECT_EQ(sqlite, postgres);
  for (const char* run : {" 95 96 65 97 ",            // _ ` A a: letters sort as small ones
                          " 89 121 90 122 123 ",       // Y y Z z {
                          " 191 215 223 192 224 ",     // ¿ × ß À à
                          " 214 246 247 216 248 ",     // Ö ö ÷ Ø ø
                          " 254 255 256 257 "})        // þ ÿ Ā ā: nothing beyond Latin-1
    EXPECT_NE(sqlite.find(run), std::string::npos) << run;
  const Case cases[] = {
      {"[T] = 'a'", "65 97"},
      {"[T] = '\xC3\xA0'", "192 224"},  // à
      {"[T] = '\xC3\x97'", "215"},       // ×
      {"[T] = '\xC3\x9F'", "223"},       // ß
      {"[T] = '\xC3\xBF'", "255"},       // ÿ
      {"[T] = '\xC5\xA0'", "352"},       // Š
      {"[T] = '\xC4\x80'", "256"},       // Ā
      {"[T] Like '\xC5\xA1'", "352 353"},  // š, as Like folds it
      {"[T] Like '\xC3\xBF'", "255 376"},  // ÿ and Ÿ
      {"[T] Like '[\xC3\x80-\xC3\x82]'", "192 193 194 224 225 226"},  // [À-Â]
      {"[T] Between 'x' And 'z'", "88 89 90 120 121 122"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jet);
    const auto [lite, pg] = query(c.jet, "[K]", "CHARS");
    EXPECT_EQ(lite, c.keys);
    EXPECT_EQ(pg, c.keys);
  }
}

// A unique index through jet_fold refuses what a unique JETNOCASE column
// refuses, and nothing more.
TEST_F(JetDialect, UniqueFoldedIndexRefusesAsJetNoCase) {
  lite_->exec("CREATE TABLE \"U\" (\"T\" TEXT COLLATE JETNOCASE UNIQUE)");
  pg_->exec("CREATE TABLE \"U\" (\"T\" text COLLATE \"C\")");
  pg_->exec("CREATE UNIQUE INDEX \"U_T\" ON \"U\" (jet_fold(\"T\"))");
  const struct {
    const char* text;
    bool taken;
  } inserts[] = {
      {"A1", true}, {"a1", false}, {"\xC3\xA0" "b", true}, {"ab", true}, {"\xC3\x80" "B", false},
      {"\xC5\xA1", true}, {"\xC5\xA0", true}, {"\xC3\x9F", true}, {"SS", true},
  };
  for (const auto& i : inserts) {
    SCOPED_TRACE(i.text);
    const std::string sql = std::string("INSERT INTO \"U\" VALUES ('") + i.text + "')";
    bool taken[2];
    try {
      lite_->exec(sql);
      taken[0] = true;
    } catch (const std::runtime_error&) {
      taken[0] = false;
    }
    try {
      pg_->exec(sql);
      taken[1] = true;
    } catch (const std::runtime_error&) {
      taken[1] = false;
    }
    EXPECT_EQ(taken[0], i.taken);
    EXPECT_EQ(taken[1], i.taken);
  }
}

// The text conditions the station builds can use an index on the folded
// column, as the engine makes it.
TEST_F(JetDialect, TextConditionsCanUseTheFoldedIndex) {
  pg_->exec("CREATE INDEX \"ROWS_T\" ON \"ROWS\" ((jet_fold(\"T\") COLLATE \"C\"))");
  pg_->exec("SET enable_seqscan = off");
  for (const char* jet : {"[T] = 'abc'", "[T] >= 'a' And [T] < 'b'", "[T] Between 'a' And 'b'", "[T] In ('x', 'Y')"}) {
    SCOPED_TRACE(jet);
    const Translation t = translateCondition(jet, lookup(), Dialect::Postgres);
    const Keys plan = pg_->keys("EXPLAIN SELECT \"K\" FROM \"ROWS\" WHERE " + t.sql, t.params);
    EXPECT_NE(plan.find("ROWS_T"), std::string::npos) << plan;
  }
}

// The SELECT forms, and saved queries joined by UNION and UNION ALL as the
// engines write them: each part through parseSelect, the order after all.
TEST_F(JetDialect, SelectsAndUnionsAnswerAlike) {
  const auto tables = [](std::string_view name) -> ColumnLookup {
    return name == "ROWS" ? lookup() : ColumnLookup{};
  };
  const char* const parts[] = {"SELECT [K], T FROM [ROWS] WHERE [T] Like 'a*'",
                               "select ROWS.K from ROWS where [N] > 8 And [B] = False Or [T] = 'ABC';"};
  for (const char* joiner : {" UNION ", " UNION ALL "}) {
    Keys got[2];
    for (const Dialect d : {Dialect::Sqlite, Dialect::Postgres}) {
      std::string sql;
      std::vector<Literal> params;
      for (const char* part : parts) {
        const SelectStatement st = parseSelect(part, tables, d);
        ASSERT_TRUE(st.where);
        sql += (sql.empty() ? "" : joiner) + std::string("SELECT \"") + st.columns.at(0) + "\" FROM \"" + st.table +
               "\" WHERE " + st.where->sql;
        params.insert(params.end(), st.where->params.begin(), st.where->params.end());
      }
      got[d == Dialect::Postgres] = run(d, sql + " ORDER BY 1", params);
    }
    SCOPED_TRACE(joiner);
    const char* expected = std::string_view(joiner) == " UNION " ? "1 2 5 9 14 15" : "1 1 2 2 5 9 14 15";
    EXPECT_EQ(got[0], expected);
    EXPECT_EQ(got[1], expected);
  }
  Keys got[2];
  for (const Dialect d : {Dialect::Sqlite, Dialect::Postgres}) {
    const SelectStatement st = parseSelect("SELECT * FROM ROWS WHERE [B] ORDER BY [T] DESC, [K]", tables, d);
    ASSERT_TRUE(st.where && st.order);
    std::vector<Literal> params = st.where->params;
    params.insert(params.end(), st.order->params.begin(), st.order->params.end());
    got[d == Dialect::Postgres] =
        run(d, "SELECT \"K\" FROM \"ROWS\" WHERE " + st.where->sql + " ORDER BY " + st.order->sql, params);
  }
  EXPECT_EQ(got[0], "10 3 8 1 14 12 6");
  EXPECT_EQ(got[1], got[0]);
}

}  // namespace
}  // namespace platform::dao::jet
