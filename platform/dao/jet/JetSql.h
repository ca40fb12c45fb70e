#pragma once
// Translator from Jet's SQL dialect (filters, sort texts, criteria and simple
// SELECT statements) into SQLite or PostgreSQL SQL text. The translator
// parses the text with a real grammar, checks every name against the table's
// columns and turns every literal into a bound parameter: nothing of the
// input reaches the engine as SQL text except the stored names of checked
// columns.
//
// Output conventions of the SQLite output (the dao layer relies on them):
//  - a column is written as a double-quoted identifier with its stored name;
//  - every literal is a plain '?' placeholder; its value is in params, in order
//    of appearance in the SQL;
//  - `x Like p` becomes `jet_like(p, x)` (pattern first): the dao layer
//    registers that function, calling likeMatch() (NULL when either is NULL);
//  - Xor is `(a <> 0) <> (b <> 0)`; Eqv and Imp are not supported;
//  - `&` becomes `COALESCE(a, '') || COALESCE(b, '')` (Jet's & treats Null as
//    empty); constant parts are folded, so 'O' & Chr(39) & 'Brien' is one
//    parameter "O'Brien";
//  - `+` concatenates (`||`) when both sides are known texts, else adds;
//  - `/` divides as reals, `\` as integers (operands truncated), Mod is `%`,
//    `^` is pow();
//  - True/False (Yes/No, On/Off) are the integers -1/0; a comparison used as a
//    value is negated so that its truth is -1 as in Jet;
//  - date literals (#m/d/yyyy [h:mm:ss]#, #yyyy-mm-dd#) are OLE dates (days
//    since 30 Dec 1899, the time of day as the fraction), as Date columns hold;
//  - functions: Chr (folded when constant), UCase, LCase, Left, Right, Mid,
//    Len, Trim, LTrim, RTrim, Val, Year, Month, Day, Date(), Now(); the date
//    ones use SQLite's date functions (local time) with their format texts
//    bound as parameters; ^ needs SQLite's math functions (pow);
//  - Jet compares texts without regard to case: a comparison or sort key with
//    a text column uses that column's collation (the dao layer declares text
//    columns with JETNOCASE); one between computed texts (UCase(x), x & y,
//    constants) gets COLLATE JETNOCASE, which the dao layer registers (ASCII
//    and Latin-1 letters folded, as likeMatch does).
// Comparing a Date, Number or Yes/No with a text constant converts the text
// ('12/19/2026', '7') or fails with 3464 when it cannot be converted.
//
// The PostgreSQL output (Dialect::Postgres) means the same on the types the
// dao layer gives columns there (texts text COLLATE "C", numbers bigint,
// smallint, integer or float8, Yes/No smallint 0/-1, dates float8 OLE dates):
//  - placeholders as above; a Null literal is written NULL instead (it has
//    no parameter), so the parameters are Integer (bind as int8), Real or
//    Date (float8) and Text (text) only;
//  - texts compare and sort as jet_fold(x) COLLATE "C" (jet_fold is the
//    fold of JETNOCASE: ASCII and Latin-1 capitals to small letters); a
//    number constant compared with a text column is compared as its text,
//    as SQLite does;
//  - truth values are booleans: a number where one is wanted (a Yes/No
//    column alone, an operand of And/Or/Not) is `x <> 0`, a truth used as a
//    value is -1/0; Like is `jet_like(p, x)`, a boolean;
//  - a text in arithmetic is read as the number at its start (jet_val), a
//    number where a text is wanted is written as SQLite writes it
//    (jet_text); x / 0, x \ 0 and x Mod 0 are Null as in SQLite; ^ is
//    jet_pow; Left/Mid/Right count as SQLite's substr (jet_substr,
//    jet_right); Year/Month/Day are jet_year/jet_month/jet_day, Date() and
//    Now() jet_date()/jet_now() in the session's time zone;
//  - a sort key puts Null first going up and last going down, as SQLite.
// postgresSupportSql() gives these functions. A comparison of a text with a
// number that is no constant is left to the server, which refuses it.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dao::jet {

enum class ColumnKind { Text, Memo, Number, Boolean, Date, Binary };

struct ColumnInfo {
  std::string name;  // as stored in the table
  ColumnKind kind;
};

// Case-insensitive lookup of a column of the table a text refers to.
using ColumnLookup = std::function<std::optional<ColumnInfo>(std::string_view name)>;

struct Literal {
  enum class Kind { Null, Integer, Real, Text, Date } kind = Kind::Null;
  std::int64_t integer = 0;  // Integer; True/False are -1/0
  double real = 0;           // Real, and Date (the OLE date)
  std::string text;          // Text (UTF-8)
};

struct Translation {
  std::string sql;              // uses plain '?' placeholders in order
  std::vector<Literal> params;  // one per placeholder
};

// Jet's error numbers used here.
inline constexpr int kErrSyntax = 3075;         // syntax error in query expression
inline constexpr int kErrUnknownName = 3070;    // not a valid field name or expression
inline constexpr int kErrUnknownTable = 3078;   // cannot find the input table or query
inline constexpr int kErrTypeMismatch = 3464;   // data type mismatch in criteria expression
inline constexpr int kErrUnknownFunction = 3085;  // undefined function in expression

class JetError : public std::runtime_error {
 public:
  JetError(int daoCode, std::string message);
  int daoCode() const { return code_; }

 private:
  int code_;
};

// The SQL the translation writes: SQLite's, or PostgreSQL's (see
// postgresSupportSql() for the functions that output calls).
enum class Dialect { Sqlite, Postgres };

// A condition: a filter, the criteria of a Find, the text after WHERE.
// A blank text gives an empty sql (no condition). Throws JetError.
Translation translateCondition(std::string_view jetText, const ColumnLookup& columns,
                               Dialect dialect = Dialect::Sqlite);
// The same where names may be qualified with the table's name (VEH.ID,
// [VEH].[ID]); any other qualifier is an unknown name (3070).
Translation translateCondition(std::string_view jetText, const ColumnLookup& columns, std::string_view table,
                               Dialect dialect = Dialect::Sqlite);

// A sort text: "[A], [B] DESC, C ASC" -> "\"A\", \"B\" DESC, \"C\"".
// A blank text gives an empty sql (no order). Throws JetError.
Translation translateOrder(std::string_view jetSort, const ColumnLookup& columns,
                           Dialect dialect = Dialect::Sqlite);
Translation translateOrder(std::string_view jetSort, const ColumnLookup& columns, std::string_view table,
                           Dialect dialect = Dialect::Sqlite);

struct SelectStatement {
  std::string table;  // as written, without brackets
  std::optional<Translation> where;
  std::optional<Translation> order;
  std::vector<std::string> columns;  // stored names of a column list; empty for *
};

// "SELECT * FROM [T] [WHERE cond] [ORDER BY sort] [;]", also with "T.*" or a
// column list "SELECT [A], T.B FROM ...". tables(name) returns the lookup of that table, or an
// empty function when there is no such table (JetError 3078).
SelectStatement parseSelect(std::string_view sql,
                            const std::function<ColumnLookup(std::string_view table)>& tables,
                            Dialect dialect = Dialect::Sqlite);

// The statements (CREATE OR REPLACE FUNCTION ...) that lay into a PostgreSQL
// database the functions the Postgres output calls: jet_fold(text), the
// case fold of JETNOCASE (IMMUTABLE, for indexes), jet_like(pattern, value),
// likeMatch(), and the others named above; each is safe to run again. The
// database is UTF-8 and has PL/pgSQL (as every new one has).
std::vector<std::string> postgresSupportSql();

// Jet's Like: * any run, ? one character, # one digit, [abc] [a-z] one of,
// [!abc] none of; case-insensitive for ASCII and Latin-1 letters. Texts are
// UTF-8. A malformed pattern (an unclosed '[') matches nothing.
bool likeMatch(std::string_view pattern, std::string_view value);

// The OLE date of the text of a Jet date literal (without the #): m/d/yyyy,
// m/d/yy, yyyy-mm-dd, each optionally followed by h:mm[:ss] [AM|PM], or a time
// alone (on day 0). A first number above 12 is taken as the day (d/m/yyyy), as
// Jet does. nullopt when the text is not a valid date.
std::optional<double> parseJetDate(std::string_view text);

// The OLE date of a calendar date and time of day: whole days from 30 Dec 1899
// plus (h * 3600 + m * 60 + s) / 86400 (taken away before day 0). Date
// literals are converted by this formula; values stored through the same
// formula compare equal to the literal of the same second.
double oleDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace platform::dao::jet
