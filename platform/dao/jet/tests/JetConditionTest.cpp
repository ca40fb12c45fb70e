/*
 * Runs tables of Jet condition texts through translateCondition() and checks what comes out: the
 * exact SQL with its bound values, or the error number of the JetError thrown. The calls leave out
 * the table name and the dialect, so it is the SQLite output that is compared and a qualified name
 * such as VEH.ID counts as unknown. Column names are resolved by the lookup from testLookup(), and
 * describe() turns the parameter list into a short text that a table row can hold. Further tests
 * cover blank input, the wording of a message, lookups without columns and the limits on nesting
 * and length.
 */
#include "platform/dao/jet/JetSql.h"
#include "platform/dao/jet/tests/JetTestTable.h"

#include <gtest/gtest.h>

namespace platform::dao::jet {
namespace {

using testing::describe;
using testing::testLookup;

// One text that must translate, with the complete result expected for it. The SQL is compared
// character by character, so a change in spacing, parentheses or placeholder order in the
// translator shows up here even when the meaning stays the same.
struct Accepted {
  const char* jet;
  // Holds stored column names, not the spelling of the input: [VEHNAME] comes out as "VehName".
  // Parentheses appear just where precedence needs them: (([ID] = 'x')) loses both pairs, while
  // ([LANG] = 1 Or [TBL] = 2) And [LD] keeps its pair, because And binds tighter than Or.
  const char* sql;
  const char* params;
};

// The texts the station builds, with sample values, and the general grammar.
const Accepted kAccepted[] = {
    // Filters and criteria the station builds.
    {"[ACTID] = 'A1' And [ID] <> '_D'", R"("ACTID" = ? AND "ID" <> ?)", "T:A1 T:_D"},
    {"[ACTID] = 'A1' And [ID] = 'TRK1'", R"("ACTID" = ? AND "ID" = ?)", "T:A1 T:TRK1"},
    {"[ID] = 42", R"("ID" = ?)", "I:42"},
    {"[ID] = 'TRK1' And [TIME] = #12/19/2026 14:30:05#", R"("ID" = ? AND "TIME" = ?)",
     "T:TRK1 D:46375.604225"},
    {"[LANG] = 1 And TBL = 30", R"("LANG" = ? AND "TBL" = ?)", "I:1 I:30"},
    {"[LANG] = 1 And [LST] = 2 and [CNT] = 0", R"("LANG" = ? AND "LST" = ? AND "CNT" = ?)", "I:1 I:2 I:0"},
    {"[LANG] = 1 And [LST] = 2 and [FLD] = 'ID'", R"("LANG" = ? AND "LST" = ? AND "FLD" = ?)",
     "I:1 I:2 T:ID"},
    {"[LANG] = 0 And [TYP] = 2 And [ID] = 17", R"("LANG" = ? AND "TYP" = ? AND "ID" = ?)", "I:0 I:2 I:17"},
    {"[DIRINB] = FALSE", R"("DIRINB" = ?)", "I:0"},
    {"[DIRINB] = TRUE", R"("DIRINB" = ?)", "I:-1"},
    {"[LD] = TRUE", R"("LD" = ?)", "I:-1"},
    {"[ORDID] = 'O-7' And [INACTIVE] = False", R"("ORDID" = ? AND "INACTIVE" = ?)", "T:O-7 I:0"},
    {"[SENT] = False OR [TIMESNT] < #12/19/2026 08:00:00#", R"("SENT" = ? OR "TIMESNT" < ?)",
     "I:0 D:46375.333333"},
    {"[TIMEOUT] >= #12/19/2026 00:00:00# And [TIMEOUT] <= #12/19/2026 23:59:59#",
     R"("TIMEOUT" >= ? AND "TIMEOUT" <= ?)", "D:46375.000000 D:46375.999988"},
    {"[TIMEOUT] > #02/29/2024 23:59:59# AND [TIMEOUT] < #03/01/2024 00:00:00# AND [DIRINB] = TRUE",
     R"("TIMEOUT" > ? AND "TIMEOUT" < ? AND "DIRINB" = ?)", "D:45351.999988 D:45352.000000 I:-1"},
    {"[TRANNUM] = 1234", R"("TRANNUM" = ?)", "I:1234"},
    {"[TRANNUM] = 1.23457e+06", R"("TRANNUM" = ?)", "R:1.23457e+06"},
    {"[TRANNUM] = 12 And [MULTIPLE] = 2", R"("TRANNUM" = ? AND "MULTIPLE" = ?)", "I:12 I:2"},
    {"[ID] >= 'AB'", R"("ID" >= ?)", "T:AB"},
    {"[ID] <> '_D' And [ID] <> '_T'", R"("ID" <> ? AND "ID" <> ?)", "T:_D T:_T"},
    {"[VEHID] = 'V1' And [MULTIPLE] = 2", R"("VEHID" = ? AND "MULTIPLE" = ?)", "T:V1 I:2"},
    {"[TBL] = 0 And [ID] = 'TRK1'", R"("TBL" = ? AND "ID" = ?)", "I:0 T:TRK1"},
    {"[ID] = 0 And [WKSTN] = 0", R"("ID" = ? AND "WKSTN" = ?)", "I:0 I:0"},
    {"[KEY] = '1'", R"("KEY" = ?)", "T:1"},
    {"KEY = '1'", R"("KEY" = ?)", "T:1"},
    {"ORDID = 'O1' And MTLID = 'M1'", R"("ORDID" = ? AND "MTLID" = ?)", "T:O1 T:M1"},
    {"WKSTN = 3 And ID = 4", R"("WKSTN" = ? AND "ID" = ?)", "I:3 I:4"},
    {"[NTEP] = TRUE", R"("NTEP" = ?)", "I:-1"},
    {"[TBL] = 30", R"("TBL" = ?)", "I:30"},
    {"[LANG] = 0 And [TYP] = 0", R"("LANG" = ? AND "TYP" = ?)", "I:0 I:0"},
    {"[LANG] = 1 And [TBL] = 30 And [LST] = 2", R"("LANG" = ? AND "TBL" = ? AND "LST" = ?)", "I:1 I:30 I:2"},
    {"ID = 7 And WKSTN = 2", R"("ID" = ? AND "WKSTN" = ?)", "I:7 I:2"},
    {"ACTID = 'A1'", R"("ACTID" = ?)", "T:A1"},
    {"[OWNID] = 'W1' And [VEHID] = 'V1' And [MULTIPLE] = 3", R"("OWNID" = ? AND "VEHID" = ? AND "MULTIPLE" = ?)",
     "T:W1 T:V1 I:3"},
    {"[TIME] >= #12/19/2026 00:00:00# And [TIME] <= #12/19/2026 23:59:59# And [WKSTN] = 2 And [NTEP] = TRUE",
     R"("TIME" >= ? AND "TIME" <= ? AND "WKSTN" = ? AND "NTEP" = ?)",
     "D:46375.000000 D:46375.999988 I:2 I:-1"},
    {"[TIME] < #12/19/2026 00:00:00#", R"("TIME" < ?)", "D:46375.000000"},
    {"[ID] = 'TRK1' And [TIME] = #2026/12/19 14:30:05#", R"("ID" = ? AND "TIME" = ?)", "T:TRK1 D:46375.604225"},
    {"[ID] = 'TRK1' And [TIME] = #12/19/2026 02:30:05 PM#", R"("ID" = ? AND "TIME" = ?)",
     "T:TRK1 D:46375.604225"},
    // Quoting: both forms of a quoted O'Brien, and a double quote.
    {"[ID] = 'O' & Chr(39) & 'Brien'", R"("ID" = ?)", "T:O'Brien"},
    {"[ID] = 'O''Brien'", R"("ID" = ?)", "T:O'Brien"},
    {"[ID] = '' & Chr(39) & '' & Chr(39) & ''", R"("ID" = ?)", "T:''"},
    {"[ID] = 'say ' & Chr(34) & 'hi' & Chr(34) & ''", R"("ID" = ?)", "T:say \"hi\""},
    {"[ID] = \"a\"\"b'c\"", R"("ID" = ?)", "T:a\"b'c"},
    {"[ID] = 'x; DROP TABLE VEH --'", R"("ID" = ?)", "T:x; DROP TABLE VEH --"},
    // Names: any case, bare, stored name in the output, spaces in brackets.
    {"[id] = 'x' AND lang = 1 oR [Ld] = true", R"("ID" = ? AND "LANG" = ? OR "LD" = ?)", "T:x I:1 I:-1"},
    {"[VEHNAME] = 'Bob'", R"("VehName" = ?)", "T:Bob"},
    {"[Tare Weight] > 1000", R"("Tare Weight" > ?)", "I:1000"},
    {"[ID]='x'AND[LANG]=1", R"("ID" = ? AND "LANG" = ?)", "T:x I:1"},
    {"\t[ID] = 'x'\r\n And [LANG] = 1 ", R"("ID" = ? AND "LANG" = ?)", "T:x I:1"},
    {"(([ID] = 'x'))", R"("ID" = ?)", "T:x"},
    // Like, Between, In, Is Null, Not, Xor.
    {"[VehName] Like 'A*'", R"(jet_like(?, "VehName"))", "T:A*"},
    {"[ID] Not Like '*x*' And [LD]", R"(NOT jet_like(?, "ID") AND "LD")", "T:*x*"},
    {"[TRANNUM] Between 1 And 10", R"("TRANNUM" BETWEEN ? AND ?)", "I:1 I:10"},
    {"[TRANNUM] Not Between 1 And 10 And [LD]", R"("TRANNUM" NOT BETWEEN ? AND ? AND "LD")", "I:1 I:10"},
    {"[ID] In ('a', 'b', 'c')", R"("ID" IN (?, ?, ?))", "T:a T:b T:c"},
    {"[LANG] Not In (1)", R"("LANG" NOT IN (?))", "I:1"},
    {"[ID] Is Null", R"("ID" IS NULL)", ""},
    {"[ID] is not null Or [ID] = Null", R"("ID" IS NOT NULL OR "ID" = ?)", "N"},
    {"Not [LD]", R"(NOT "LD")", ""},
    {"[LD] = Not [SENT] And [NTEP]", R"("LD" = (-(NOT "SENT")) AND "NTEP")", ""},
    {"Not ([LANG] = 1 Or [TBL] = 2) And [LD]", R"(NOT ("LANG" = ? OR "TBL" = ?) AND "LD")", "I:1 I:2"},
    {"[LANG] = 1 Or [TBL] = 2 And [LD]", R"("LANG" = ? OR "TBL" = ? AND "LD")", "I:1 I:2"},
    {"([LANG] = 1 Or [TBL] = 2) And [LD]", R"(("LANG" = ? OR "TBL" = ?) AND "LD")", "I:1 I:2"},
    {"[LD] Xor [SENT]", R"(("LD" <> 0) <> ("SENT" <> 0))", ""},
    // jet_like's truth may be -1: as a value it is turned into Jet's -1.
    {"([ID] Like 'a*') = True Xor [ID] Like 'b*'", R"(((-(jet_like(?, "ID") <> 0)) = ?) <> (jet_like(?, "ID") <> 0))",
     "T:a* I:-1 T:b*"},
    {"[LD] = Yes Or [SENT] = Off", R"("LD" = ? OR "SENT" = ?)", "I:-1 I:0"},
    {"([LANG] = 1) = True", R"((-("LANG" = ?)) = ?)", "I:1 I:-1"},
    // Concatenation: Null counts as empty; constants fold.
    {"[ID] = 'A' & [FLD]", R"("ID" = ? || COALESCE("FLD", ''))", "T:A"},
    {"[FLD] & [ID] & 'x' = 'ab'", R"((COALESCE("FLD", '') || COALESCE("ID", '') || ?) COLLATE JETNOCASE = ?)", "T:x T:ab"},
    {"[ID] = 'N' & 5 & Null", R"("ID" = ?)", "T:N5"},
    {"[FLD] + [ID] = 'ab'", R"(("FLD" || "ID") COLLATE JETNOCASE = ?)", "T:ab"},
    // Arithmetic, written with SQLite's precedence.
    {"[LANG] + 1 * 2 = 5", R"("LANG" + ? * ? = ?)", "I:1 I:2 I:5"},
    {"([LANG] + 1) * 2 = 6", R"(("LANG" + ?) * ? = ?)", "I:1 I:2 I:6"},
    {"[LANG] - ([TBL] - 1) = 0", R"("LANG" - ("TBL" - ?) = ?)", "I:1 I:0"},
    {"[LANG] / 2 > 1", R"(CAST("LANG" AS REAL) / ? > ?)", "I:2 I:1"},
    {"[LANG] \\ 2 = 1", R"(CAST("LANG" AS INTEGER) / CAST(? AS INTEGER) = ?)", "I:2 I:1"},
    {"[LANG] Mod 2 = 1", R"("LANG" % ? = ?)", "I:2 I:1"},
    {"2 ^ [LANG] = 8", R"(pow(?, "LANG") = ?)", "I:2 I:8"},
    {"-2 ^ 2 = -4", R"(-pow(?, ?) = ?)", "I:2 I:2 I:-4"},
    {"-[LANG] = -1", R"(-"LANG" = ?)", "I:-1"},
    {"[LANG] = 1 --LANG", R"("LANG" = ? - -"LANG")", "I:1"},
    {"[LANG] & 'x' = '1x'", R"((COALESCE("LANG", '') || ?) COLLATE JETNOCASE = ?)", "T:x T:1x"},
    {"[LANG] + 1 & 'x' = '2x'", R"((COALESCE("LANG" + ?, '') || ?) COLLATE JETNOCASE = ?)", "I:1 T:x T:2x"},
    {"[TRANNUM] = 1.5E3 Or [TRANNUM] = .5", R"("TRANNUM" = ? OR "TRANNUM" = ?)", "R:1500 R:0.5"},
    {"[TIMEOUT] + 1 > #1/2/2026#", R"("TIMEOUT" + ? > ?)", "I:1 D:46024.000000"},
    // Functions.
    {"UCase([ID]) = 'A' Or LCase(ID) = 'a'", R"(upper("ID") COLLATE JETNOCASE = ? OR lower("ID") COLLATE JETNOCASE = ?)", "T:A T:a"},
    {"Left([ID], 2) = 'AB'", R"(substr("ID", 1, ?) COLLATE JETNOCASE = ?)", "I:2 T:AB"},
    {"Right([ID], 2) = 'AB'", R"(substr("ID", max(length("ID") - ? + 1, 1)) COLLATE JETNOCASE = ?)", "I:2 T:AB"},
    {"Mid([ID], 2, 3) = 'BCD' And Mid([ID], 2) = 'B'", R"(substr("ID", ?, ?) COLLATE JETNOCASE = ? AND substr("ID", ?) COLLATE JETNOCASE = ?)",
     "I:2 I:3 T:BCD I:2 T:B"},
    {"Len(Trim([ID])) > 3", R"(length(trim("ID")) > ?)", "I:3"},
    {"UCase([ID]) In ('A', 'b') Or Trim([ID]) Between 'a' And 'c' Or [ID] Between 'a' And 'c'",
     R"(upper("ID") COLLATE JETNOCASE IN (?, ?) OR trim("ID") COLLATE JETNOCASE BETWEEN ? AND ? OR "ID" BETWEEN ? AND ?)",
     "T:A T:b T:a T:c T:a T:c"},
    {"Val([FLD]) = 5", R"(CAST("FLD" AS REAL) = ?)", "I:5"},
    {"Year([TIMEOUT]) = 2026 And Month([TIMEOUT]) = 12",
     R"(CAST(strftime(?, CAST("TIMEOUT" AS INTEGER) + 2415018.5) AS INTEGER) = ? AND )"
     R"(CAST(strftime(?, CAST("TIMEOUT" AS INTEGER) + 2415018.5) AS INTEGER) = ?)",
     "T:%Y I:2026 T:%m I:12"},
    {"[TIMEOUT] < Date()", R"("TIMEOUT" < CAST(julianday(?, ?) - 2415018.5 AS INTEGER))", "T:now T:localtime"},
    {"[TIMEOUT] < now()", R"("TIMEOUT" < (julianday(?, ?) - 2415018.5))", "T:now T:localtime"},
    {"[ID] = Chr([LANG])", R"("ID" = char("LANG"))", ""},
    // Dates in other forms; text compared with a date or a number converts.
    {"[TIME] = #2026-12-19#", R"("TIME" = ?)", "D:46375.000000"},
    {"[TIME] = #19/12/2026#", R"("TIME" = ?)", "D:46375.000000"},
    {"[TIME] = #12/19/26 2:30 PM#", R"("TIME" = ?)", "D:46375.604167"},
    {"[TIMEOUT] >= '12/19/2026'", R"("TIMEOUT" >= ?)", "D:46375.000000"},
    {"[TIMEOUT] Between '12/19/2026' And #12/20/2026#", R"("TIMEOUT" BETWEEN ? AND ?)",
     "D:46375.000000 D:46376.000000"},
    {"[LANG] = '3' Or [LANG] In ('4', 5)", R"("LANG" = ? OR "LANG" IN (?, ?))", "I:3 I:4 I:5"},
};

// Covers operator precedence, constant folding and the conversion of text constants along with
// plain comparisons. In -2 ^ 2 = -4 the power is taken before the sign, hence -pow(?, ?), whereas
// the constant -4 is folded into a single parameter I:-4.
TEST(JetCondition, AcceptedTextsGiveExactSqlAndParameters) {
  const ColumnLookup lookup = testLookup();
  for (const auto& c : kAccepted) {
    // Adds the Jet text to the failures reported in this pass of the loop; without it a mismatch
    // would not tell which row it belongs to.
    SCOPED_TRACE(c.jet);
    // The try stands inside the loop so that a row refused by mistake is reported and the rows
    // after it still run.
    try {
      const Translation t = translateCondition(c.jet, lookup);
      EXPECT_EQ(t.sql, c.sql);
      // Checks kind as well as value: [LANG] = '3' must bind I:3, not T:3, since a text constant
      // compared with a number column is converted before it is bound.
      EXPECT_EQ(describe(t.params), c.params);
    } catch (const JetError& e) {
      // Non-fatal on purpose of the loop: it records the number and message of the refusal and
      // lets the next row go on.
      ADD_FAILURE() << "JetError " << e.daoCode() << ": " << e.what();
    }
  }
}

// White space alone means "no condition" and must not throw. That differs from empty parentheses:
// "()" is refused as a syntax error in the table of refused texts.
TEST(JetCondition, BlankTextIsNoCondition) {
  const Translation t = translateCondition(" \t", testLookup());
  EXPECT_EQ(t.sql, "");
  EXPECT_TRUE(t.params.empty());
}

// One text that must be refused, with the error number that callers see through daoCode().
struct Refused {
  const char* jet;
  // Tells apart refusals that look alike. [ID] = 1 -- x is 3070, because the two minus signs are
  // operators and x is then an unknown name, while a text that ends after -- lacks an operand and
  // is 3075. [LANG] = 'abc' is 3464 because the text cannot become a number; [LANG] = 1e999 is
  // 3075 because the literal itself is too large for a double.
  int code;
};

// Some rows sit right beside an accepted one. #19/12/2026# is read as day 19 of month 12, but
// #13/13/2026# fails: taking the first 13 as the day still leaves 13 as the month. Likewise [ID] =
// 'O''Brien' is accepted, while with a single inner quote the text ends after O and the rest is a
// stray token.
const Refused kRefused[] = {
    // Statements smuggled after the condition.
    {"1=1; DROP TABLE X", kErrSyntax},
    {"[ID] = 'x'; DROP TABLE VEH", kErrSyntax},
    {"[ID] = 'x';", kErrSyntax},
    {"[ID] = 'x' OR 1=1 --", kErrSyntax},
    {"[ID] = 1 /* x */", kErrSyntax},
    // Names that the table does not have.
    {"[NOPE] = 1", kErrUnknownName},
    {"NOPE = 1", kErrUnknownName},
    {"[ID] = x", kErrUnknownName},
    {"[ID] = 1 -- x", kErrUnknownName},
    {"VEH.ID = 'x'", kErrUnknownName},
    {"sqlite_master = 1", kErrUnknownName},
    // Unbalanced quotes, brackets and parentheses.
    {"[ID] = 'x", kErrSyntax},
    {"[ID] = \"x", kErrSyntax},
    {"[ID] = 'O'Brien'", kErrSyntax},
    {"[ID = 'x'", kErrSyntax},
    {"ID] = 'x'", kErrSyntax},
    {"[] = 'x'", kErrSyntax},
    {"[a[b] = 'x'", kErrSyntax},
    {"([ID] = 'x'", kErrSyntax},
    {"[ID] = 'x')", kErrSyntax},
    {"[ID] In ('a', 'b'", kErrSyntax},
    // Dates.
    {"[TIME] = #12/19/2026", kErrSyntax},
    {"[TIME] = #13/13/2026#", kErrSyntax},
    {"[TIME] = #2/30/2026#", kErrSyntax},
    {"[TIME] = #12/19/2026 25:00:00#", kErrSyntax},
    {"[TIME] = ##", kErrSyntax},
    // Functions: unknown, wrong arguments.
    {"Foo([ID]) = 1", kErrUnknownFunction},
    {"Shell('rm -rf /') = 0", kErrUnknownFunction},
    {"Len() = 1", kErrSyntax},
    {"Left([ID]) = 'a'", kErrSyntax},
    {"[ID] = Chr(300)", kErrSyntax},
    {"[ID]([LANG]) = 1", kErrSyntax},
    // Stray tokens and empty parentheses.
    {"[ID] = 'x' 'y'", kErrSyntax},
    {"[ID] 'x'", kErrSyntax},
    {"[ID] = = 1", kErrSyntax},
    {"And [ID] = 1", kErrSyntax},
    {"[ID] = 1 And", kErrSyntax},
    {"[ID] = 1 Or Or [ID] = 2", kErrSyntax},
    {"()", kErrSyntax},
    {"[ID] = ()", kErrSyntax},
    {"[ID] In ()", kErrSyntax},
    {"[ID] = ?", kErrSyntax},
    {"[ID] = @x", kErrSyntax},
    {"[ID] = 1abc", kErrSyntax},
    {"[ID] = 1.2.3", kErrSyntax},
    {"[ID] Is 'x'", kErrSyntax},
    {"[ID] Between 1", kErrSyntax},
    {"[ID] Like", kErrSyntax},
    {"[LD] = Yes Eqv No", kErrSyntax},
    {"[ID] = 'x', [LANG] = 1", kErrSyntax},
    // Obvious type mismatches.
    {"[LANG] = 'abc'", kErrTypeMismatch},
    {"[TIMEOUT] >= 'yesterday'", kErrTypeMismatch},
    {"[LANG] In (1, 'x')", kErrTypeMismatch},
    {"[LANG] = 'nan'", kErrTypeMismatch},
    {"[LANG] = 1e999", kErrSyntax},
};

// A row passes only when a JetError with the right number is thrown. An exception of another type
// is not caught here, so it leaves the loop and fails the whole test.
TEST(JetCondition, RefusedTextsGiveTheirErrorNumber) {
  const ColumnLookup lookup = testLookup();
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.jet);
    try {
      const Translation t = translateCondition(c.jet, lookup);
      // Reached only when nothing was thrown; the SQL in the message shows how the text was
      // understood.
      ADD_FAILURE() << "accepted as " << t.sql;
    } catch (const JetError& e) {
      // The number is what is compared; the message is printed just to help when it differs.
      EXPECT_EQ(e.daoCode(), c.code) << e.what();
    }
  }
}

// The condition begins with a valid comparison, so the message has to pick out the name that
// failed, written without its brackets and in the case the user typed.
TEST(JetCondition, UnknownNameIsNamedInTheMessage) {
  try {
    translateCondition("[LANG] = 1 And [Bogus] = 2", testLookup());
    // Needed because a call that does not throw would otherwise let the test pass without checking
    // anything.
    FAIL();
  } catch (const JetError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The database engine does not recognize 'Bogus' as a valid field name or expression.");
  }
}

// A lookup may be an empty std::function or one that finds nothing, and both must lead to the same
// error 3070.
TEST(JetCondition, WithoutColumnsEveryNameIsUnknown) {
  // Calling an empty std::function throws std::bad_function_call, which is not a JetError and
  // would escape the catch below. The first element therefore requires the translator to test the
  // lookup before it calls it.
  for (const ColumnLookup& lookup : {ColumnLookup{}, ColumnLookup([](std::string_view) {
                                       return std::optional<ColumnInfo>{};
                                     })}) {
    try {
      translateCondition("[ID] = 1", lookup);
      FAIL();
    } catch (const JetError& e) {
      EXPECT_EQ(e.daoCode(), kErrUnknownName);
    }
    // A text without names needs no columns, so it must still translate with either lookup; both
    // constants become parameters.
    EXPECT_EQ(translateCondition("1 = 1", lookup).sql, "? = ?");
  }
}

// Very deep input must end in a JetError instead of using up the call stack, and moderate nesting
// must keep working. Together the two halves place the depth limit somewhere from 50 up to 100000
// levels of parentheses.
TEST(JetCondition, DeepNestingIsRefusedNotACrash) {
  // Each opener nests in its own way, so each has to be counted against the limit. The parentheses
  // are left unclosed and would be a syntax error anyway, but a long run of Not or of minus signs
  // before 1 is well formed, so there only the depth can cause the refusal.
  for (const char* open : {"(", "Not ", "-"}) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += open;
    text += "1";
    try {
      translateCondition(text, testLookup());
      FAIL() << open;
    } catch (const JetError& e) {
      EXPECT_EQ(e.daoCode(), kErrSyntax);
    }
  }
  // The counterpart to the refusals above: 50 balanced pairs around a constant are still accepted,
  // so a lower limit would break this test.
  std::string nested = "[LANG] = ";
  for (int i = 0; i < 50; ++i) nested += "(";
  nested += "1";
  for (int i = 0; i < 50; ++i) nested += ")";
  // All 50 pairs vanish from the output, as a lone constant needs no parentheses.
  EXPECT_EQ(translateCondition(nested, testLookup()).sql, R"("LANG" = ?)");
}

// Guards the other side of the depth limit: terms joined by Or at one level must not count as
// nesting, however many there are. A translator that went one level deeper for each Or would
// refuse this text or run out of stack.
TEST(JetCondition, LongFlatChainIsNotNesting) {
  std::string text = "[LANG] = 0";
  // The first term, 0, is already in the text, so counting from 1 to 19999 makes 20000 terms whose
  // constants equal their positions.
  for (int i = 1; i < 20000; ++i) text += " Or [LANG] = " + std::to_string(i);
  const Translation t = translateCondition(text, testLookup());
  EXPECT_EQ(t.params.size(), 20000u);
  // With the count right, the last value being 19999 shows that the end of the chain was reached
  // and its parameter stayed in last place.
  EXPECT_EQ(t.params.back().integer, 19999);
}

}  // namespace
}  // namespace platform::dao::jet
