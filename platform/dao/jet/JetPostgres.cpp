// The PostgreSQL functions the Postgres output of the translator calls. Each
// gives what the SQLite output gives on SQLite: jet_fold is the fold of the
// JETNOCASE collation, jet_like is likeMatch(), and the others are SQLite's
// own functions as the SQLite output uses them. The texts are plain ASCII
// (letters beyond it as \u escapes), for any client encoding; the database
// is UTF-8.
#include "platform/dao/jet/JetSql.h"

namespace platform::dao::jet {
namespace {

// The letters JETNOCASE folds: ASCII A-Z and the Latin-1 capitals (not the
// multiplication sign), each to its small letter.
constexpr const char* kCapitals =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "\\u00C0\\u00C1\\u00C2\\u00C3\\u00C4\\u00C5\\u00C6\\u00C7\\u00C8\\u00C9\\u00CA\\u00CB"
    "\\u00CC\\u00CD\\u00CE\\u00CF\\u00D0\\u00D1\\u00D2\\u00D3\\u00D4\\u00D5\\u00D6"
    "\\u00D8\\u00D9\\u00DA\\u00DB\\u00DC\\u00DD\\u00DE";
constexpr const char* kSmall =
    "abcdefghijklmnopqrstuvwxyz"
    "\\u00E0\\u00E1\\u00E2\\u00E3\\u00E4\\u00E5\\u00E6\\u00E7\\u00E8\\u00E9\\u00EA\\u00EB"
    "\\u00EC\\u00ED\\u00EE\\u00EF\\u00F0\\u00F1\\u00F2\\u00F3\\u00F4\\u00F5\\u00F6"
    "\\u00F8\\u00F9\\u00FA\\u00FB\\u00FC\\u00FD\\u00FE";
// Like folds, besides, the capitals of the Windows code page: S, OE and Z
// with caron, Y with diaeresis.
constexpr const char* kLikeCapitals = "\\u0160\\u0152\\u017D\\u0178";
constexpr const char* kLikeSmall = "\\u0161\\u0153\\u017E\\u00FF";

std::string fold(const std::string& arg, const std::string& extraFrom = "", const std::string& extraTo = "") {
  return "translate(" + arg + ", E'" + kCapitals + extraFrom + "', E'" + kSmall + extraTo + "')";
}

}  // namespace

std::vector<std::string> postgresSupportSql() {
  std::vector<std::string> sql;
  const auto add = [&sql](std::string s) { sql.push_back(std::move(s)); };

  add("CREATE OR REPLACE FUNCTION jet_fold(x text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE "
      "AS $f$SELECT " + fold("x") + "$f$");

  // Like matches the folded value against a regular expression made of the
  // pattern: every character of the pattern written as its code point, so
  // none of them is taken as an operator of the expression. jet_like is
  // plain SQL, which the server writes into the query, so that the pattern
  // of a statement is made into its expression once, not at every row.
  add("CREATE OR REPLACE FUNCTION jet_like_pattern(pattern text) RETURNS text LANGUAGE plpgsql "
      "IMMUTABLE STRICT PARALLEL SAFE AS $f$\n"
      "DECLARE\n"
      "  p text[] := string_to_array(" + fold("pattern", kLikeCapitals, kLikeSmall) + ", NULL);\n"
      "  n integer := coalesce(array_length(p, 1), 0);\n"
      "  re text := '';\n"
      "  list text;\n"
      "  i integer := 1;\n"
      "  j integer;\n"
      "  first integer;\n"
      "  negated boolean;\n"
      "  lo integer;\n"
      "  hi integer;\n"
      "BEGIN\n"
      "  WHILE i <= n LOOP\n"
      "    IF p[i] = '*' THEN\n"
      "      re := re || '.*';\n"
      "    ELSIF p[i] = '?' THEN\n"
      "      re := re || '.';\n"
      "    ELSIF p[i] = '#' THEN\n"
      "      re := re || '[0-9]';\n"
      "    ELSIF p[i] = '[' THEN\n"
      "      j := i + 1;\n"
      "      negated := j <= n AND p[j] = '!';\n"
      "      IF negated THEN j := j + 1; END IF;\n"
      "      first := j;\n"
      "      list := '';\n"
      "      WHILE j <= n AND p[j] <> ']' LOOP\n"
      "        lo := ascii(p[j]);\n"
      "        IF j + 2 <= n AND p[j + 1] = '-' AND p[j + 2] <> ']' THEN\n"
      "          hi := ascii(p[j + 2]);\n"
      "          j := j + 3;\n"
      "        ELSE\n"
      "          hi := lo;\n"
      "          j := j + 1;\n"
      "        END IF;\n"
      "        IF lo <= hi THEN\n"  // a range running backwards holds nothing
      "          list := list || E'\\\\U' || lpad(to_hex(lo), 8, '0') || E'-\\\\U' || lpad(to_hex(hi), 8, '0');\n"
      "        END IF;\n"
      "      END LOOP;\n"
      "      IF j > n THEN RETURN '.^'; END IF;\n"  // an unclosed [ matches nothing
      "      IF j = first AND NOT negated THEN\n"
      "        NULL;\n"  // [] matches the empty text
      "      ELSIF list = '' THEN\n"
      "        IF NOT negated THEN RETURN '.^'; END IF;\n"
      "        re := re || '.';\n"
      "      ELSE\n"
      "        re := re || '[' || CASE WHEN negated THEN '^' ELSE '' END || list || ']';\n"
      "      END IF;\n"
      "      i := j;\n"
      "    ELSE\n"
      "      re := re || E'\\\\U' || lpad(to_hex(ascii(p[i])), 8, '0');\n"
      "    END IF;\n"
      "    i := i + 1;\n"
      "  END LOOP;\n"
      "  RETURN '^(' || re || ')$';\n"
      "END\n"
      "$f$");
  add("CREATE OR REPLACE FUNCTION jet_like(pattern text, value text) RETURNS boolean LANGUAGE sql IMMUTABLE "
      "STRICT PARALLEL SAFE AS $f$SELECT " + fold("value", kLikeCapitals, kLikeSmall) +
      " COLLATE \"C\" ~ jet_like_pattern(pattern)$f$");

  // SQLite's substr(x, y[, z]): characters from y (counted from the end when
  // below 0), z of them (those before y when below 0); y and z cut to whole
  // numbers.
  add("CREATE OR REPLACE FUNCTION jet_substr(x text, y float8, z float8) RETURNS text LANGUAGE plpgsql "
      "IMMUTABLE STRICT PARALLEL SAFE AS $f$\n"
      "DECLARE\n"
      "  p1 bigint := trunc(greatest(least(y, 1e15), -1e15));\n"
      "  p2 bigint := trunc(greatest(least(z, 1e15), -1e15));\n"
      "  backwards boolean := p2 < 0;\n"
      "BEGIN\n"
      "  IF backwards THEN p2 := -p2; END IF;\n"
      "  IF p1 < 0 THEN\n"
      "    p1 := p1 + length(x);\n"
      "    IF p1 < 0 THEN\n"
      "      p2 := greatest(p2 + p1, 0);\n"
      "      p1 := 0;\n"
      "    END IF;\n"
      "  ELSIF p1 > 0 THEN\n"
      "    p1 := p1 - 1;\n"
      "  ELSIF p2 > 0 THEN\n"
      "    p2 := p2 - 1;\n"
      "  END IF;\n"
      "  IF backwards THEN\n"
      "    p1 := p1 - p2;\n"
      "    IF p1 < 0 THEN\n"
      "      p2 := p2 + p1;\n"
      "      p1 := 0;\n"
      "    END IF;\n"
      "  END IF;\n"
      "  RETURN substr(x, CAST(least(p1, length(x)) + 1 AS integer), CAST(least(p2, length(x)) AS integer));\n"
      "END\n"
      "$f$");
  add("CREATE OR REPLACE FUNCTION jet_substr(x text, y float8) RETURNS text LANGUAGE sql "
      "IMMUTABLE STRICT PARALLEL SAFE AS $f$SELECT jet_substr(x, y, 1e9)$f$");
  add("CREATE OR REPLACE FUNCTION jet_right(x text, n float8) RETURNS text LANGUAGE sql "
      "IMMUTABLE STRICT PARALLEL SAFE AS $f$SELECT jet_substr(x, greatest(length(x) - n + 1, 1))$f$");

  // A number as SQLite writes it in a text: an integer plainly, a real with
  // 15 digits and always a point ("2.5", "3.0", "1.0e+20", "Inf").
  for (const char* type : {"smallint", "integer", "bigint"})
    add(std::string("CREATE OR REPLACE FUNCTION jet_text(x ") + type +
        ") RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$SELECT CAST(x AS text)$f$");
  add("CREATE OR REPLACE FUNCTION jet_text(x float8) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT "
      "PARALLEL SAFE SET extra_float_digits = 0 AS $f$\n"
      "DECLARE\n"
      "  s text := CAST(x AS text);\n"
      "BEGIN\n"
      "  IF x = 'Infinity' THEN RETURN 'Inf'; END IF;\n"
      "  IF x = '-Infinity' THEN RETURN '-Inf'; END IF;\n"
      "  IF strpos(s, '.') > 0 OR s = 'NaN' THEN RETURN s; END IF;\n"
      "  IF strpos(s, 'e') > 0 THEN RETURN replace(s, 'e', '.0e'); END IF;\n"
      "  RETURN s || '.0';\n"
      "END\n"
      "$f$");

  // SQLite's CAST(x AS REAL): the number at the start of the text, else 0.
  add("CREATE OR REPLACE FUNCTION jet_val(x text) RETURNS float8 LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE "
      "AS $f$SELECT coalesce(CAST(substring(x FROM "
      "E'^[ \\t\\n\\x0B\\f\\r]*([+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?)') AS float8), 0)$f$");

  // SQLite's pow(): infinity where the result is too large or divides by
  // 0, 0 where it is too small, Null where it is not a real number.
  add("CREATE OR REPLACE FUNCTION jet_pow(x float8, y float8) RETURNS float8 LANGUAGE plpgsql "
      "IMMUTABLE STRICT PARALLEL SAFE AS $f$\n"
      "BEGIN\n"
      "  IF x = 0 AND y < 0 THEN RETURN 'Infinity'; END IF;\n"
      "  IF x < 0 AND y <> trunc(y) THEN RETURN NULL; END IF;\n"
      "  RETURN power(x, y);\n"
      "EXCEPTION WHEN numeric_value_out_of_range THEN\n"
      "  IF (abs(x) > 1) <> (y > 0) THEN RETURN 0; END IF;\n"
      "  IF x < 0 AND y - 2 * trunc(y / 2) <> 0 THEN RETURN '-Infinity'; END IF;\n"
      "  RETURN 'Infinity';\n"
      "END\n"
      "$f$");

  // The year, month and day of the calendar day of an OLE date (its whole
  // days from 30 Dec 1899); Null outside the years 1 to 9999, where SQLite
  // has no date either.
  for (const char* part : {"year", "month", "day"})
    add(std::string("CREATE OR REPLACE FUNCTION jet_") + part +
        "(x float8) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $f$SELECT CASE WHEN trunc(x) "
        "BETWEEN -693593 AND 2958465 THEN CAST(extract(" +
        part + " FROM DATE '1899-12-30' + CAST(trunc(x) AS integer)) AS bigint) END$f$");

  // Now and today as OLE dates in the session's time zone, fixed for a
  // statement as SQLite's 'now' is.
  add("CREATE OR REPLACE FUNCTION jet_now() RETURNS float8 LANGUAGE sql STABLE PARALLEL SAFE "
      "AS $f$SELECT CAST(extract(epoch FROM CAST(statement_timestamp() AS timestamp)) AS float8) / 86400 "
      "+ 25569$f$");
  add("CREATE OR REPLACE FUNCTION jet_date() RETURNS bigint LANGUAGE sql STABLE PARALLEL SAFE "
      "AS $f$SELECT CAST(trunc(jet_now()) AS bigint)$f$");
  return sql;
}

}  // namespace platform::dao::jet
