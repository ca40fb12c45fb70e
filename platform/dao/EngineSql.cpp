/*
 * Turns Jet texts, table definitions and stored names into pieces of SQL, with a '?' for each
 * value. The clause builders append parameters in the order their placeholders appear, so a caller
 * must join the pieces in the order it called for them, the condition before the sort. Jet text is
 * translated through a lookup made by lookupOf, which maps a name in any case to its stored
 * spelling. Where a statement can hold no parameters, inlineParams puts the values back into the
 * text. Nothing here keeps state or talks to a database.
 */
#include "platform/dao/EngineSql.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/dao/Error.h"
#include "platform/dao/NameUtil.h"

namespace platform::dao::sql {

// In SQL a doubled quote stands for one quote character, so a quote in the text does not end it:
// a"b with the quote " becomes "a""b". An empty text gives just the two quotes.
std::string quoted(std::string_view text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    if (c == quote) out += quote;
    out += c;
  }
  return out + quote;
}

void checkName(std::string_view name, const char* source, std::size_t maxBytes, std::string_view reserved) {
  bool ok = !name.empty() && name.size() <= maxBytes && name.front() != ' ' &&
            (reserved.empty() || !equalsNoCase(name, reserved));
  // Read as unsigned, the bytes of a UTF-8 letter are 0x80 or more and pass; as signed chars they
  // would be negative and fail the control character test.
  for (unsigned char c : name)
    if (c < 0x20 || c == '.' || c == '!' || c == '`' || c == '[' || c == ']' || c == '"') ok = false;
  if (!ok) throw DaoError(err::InvalidName, "'" + std::string(name) + "' is not a valid name.", source);
}

jet::ColumnKind columnKind(FieldType t) {
  switch (t) {
    case FieldType::Text: return jet::ColumnKind::Text;
    case FieldType::Memo: return jet::ColumnKind::Memo;
    case FieldType::Boolean: return jet::ColumnKind::Boolean;
    case FieldType::Date: return jet::ColumnKind::Date;
    case FieldType::Binary:
    case FieldType::LongBinary:
    case FieldType::Guid: return jet::ColumnKind::Binary;
    // The integer, currency and floating types all end here, as would a field type added without a
    // case of its own.
    default: return jet::ColumnKind::Number;
  }
}

jet::ColumnLookup lookupOf(const TableDef& def) {
  // The stored f.name goes back, not the spelling asked for: a quoted name in PostgreSQL is
  // case-sensitive, so the SQL must carry the stored one.
  return [&def](std::string_view name) -> std::optional<jet::ColumnInfo> {
    for (const auto& f : def.fields)
      if (equalsNoCase(f.name, name)) return jet::ColumnInfo{f.name, columnKind(f.type)};
    return std::nullopt;
  };
}

std::function<jet::ColumnLookup(std::string_view)> tableLookups(
    std::function<std::optional<TableDef>(std::string_view)> table, std::vector<std::unique_ptr<TableDef>>& keep) {
  return [table = std::move(table), &keep](std::string_view t) -> jet::ColumnLookup {
    auto d = table(t);
    if (!d) return {};
    // lookupOf keeps a reference to the definition, so each one gets its own heap object: growing
    // `keep` moves the pointers, not the definitions. `keep` is itself held by reference and must
    // outlive the returned function.
    keep.push_back(std::make_unique<TableDef>(std::move(*d)));
    return lookupOf(*keep.back());
  };
}

std::string whereClause(const std::optional<jet::Translation>& base, std::string_view filter, const TableDef& def,
                        jet::Dialect dialect, std::vector<jet::Literal>& params) {
  std::string w;
  if (base && !base->sql.empty()) {
    // Both conditions are put in parentheses because AND binds tighter than OR: base a = 1 OR b =
    // 2 with filter c = 3 gives (a = 1 OR b = 2) AND (c = 3).
    w = "(" + base->sql + ")";
    params.insert(params.end(), base->params.begin(), base->params.end());
  }
  if (!filter.empty()) {
    jet::Translation t;
    try {
      t = jet::translateCondition(filter, lookupOf(def), dialect);
    } catch (const jet::JetError& e) {
      throw DaoError(e.daoCode(), e.what(), "DAO.Recordset");
    }
    if (!t.sql.empty()) {
      w += (w.empty() ? "(" : " AND (") + t.sql + ")";
      params.insert(params.end(), t.params.begin(), t.params.end());
    }
  }
  return w.empty() ? w : " WHERE " + w;
}

std::string orderClause(const std::optional<jet::Translation>& base, std::string_view sort, const TableDef& def,
                        jet::Dialect dialect, const std::string& keyExpr, std::vector<jet::Literal>& params) {
  std::string o;
  // A sort replaces the base order instead of extending it. The base's parameters are then left
  // out too, or the values would outnumber the placeholders.
  if (!sort.empty()) {
    jet::Translation t;
    try {
      t = jet::translateOrder(sort, lookupOf(def), dialect);
    } catch (const jet::JetError& e) {
      throw DaoError(e.daoCode(), e.what(), "DAO.Recordset");
    }
    o = t.sql;
    params.insert(params.end(), t.params.begin(), t.params.end());
  } else if (base && !base->sql.empty()) {
    o = base->sql;
    params.insert(params.end(), base->params.begin(), base->params.end());
  }
  // The key comes last to break ties, so rows with equal sort values keep one fixed order from one
  // read to the next.
  return " ORDER BY " + (o.empty() ? keyExpr : o + ", " + keyExpr);
}

// SELECT a FROM t UNION ALL SELECT b FROM u gives two parts: the first SELECT with an empty
// joiner, the second with " UNION ALL ". A text without UNION comes back whole as one part.
std::vector<std::pair<std::string, std::string>> unionParts(std::string_view sql) {
  std::vector<std::pair<std::string, std::string>> parts;
  std::string joiner, cur;
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (quote) {
      if (c == quote) quote = 0;
      cur += c;
      continue;
    }
    if (c == '\'' || c == '"') quote = c;
    // Brackets and # dates are skipped like quoted text, so a field [Labor Union Dues] does not
    // split the query. The closing character differs from the opening one only here.
    if (c == '[') quote = ']';
    if (c == '#') quote = '#';
    // The word must have white space or an end of the text on both sides, so a name such as
    // Reunion or Union_No is not taken for the keyword.
    auto word = [&](std::string_view w) {
      return i + w.size() <= sql.size() && equalsNoCase(sql.substr(i, w.size()), w) &&
             (i == 0 || std::isspace(static_cast<unsigned char>(sql[i - 1]))) &&
             (i + w.size() == sql.size() || std::isspace(static_cast<unsigned char>(sql[i + w.size()])));
    };
    if (!quote && word("UNION")) {
      parts.emplace_back(joiner, cur);
      cur.clear();
      i += 5;
      while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
      if (i + 3 <= sql.size() && equalsNoCase(sql.substr(i, 3), "ALL") &&
          (i + 3 == sql.size() || std::isspace(static_cast<unsigned char>(sql[i + 3])))) {
        joiner = " UNION ALL ";
        i += 2;
      } else {
        joiner = " UNION ";
        // The loop's own ++i then lands on the first character of the next part, which must be
        // looked at since it may open a quote or bracket.
        --i;
      }
      continue;
    }
    cur += c;
  }
  parts.emplace_back(joiner, cur);
  return parts;
}

std::string inlineParams(const jet::Translation& t, std::string_view jetText, bool typed) {
  const auto refuse = [&](const char* what) {
    std::string shown(jetText);
    // The message is later read as a C string through what(), where a NUL would cut it short.
    for (char& c : shown)
      if (c == '\0') c = '?';
    throw jet::JetError(jet::kErrSyntax, std::string(what) + " in query expression '" + shown + "'.");
  };
  std::string out;
  std::size_t p = 0;
  char quote = 0;
  for (char c : t.sql) {
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    // A '?' inside quotes belongs to a name or text and takes no parameter. Counting it would
    // shift all later values by one.
    if (c == '?' && !quote && p < t.params.size()) {
      const auto& l = t.params[p++];
      char buf[40];
      switch (l.kind) {
        case jet::Literal::Kind::Null: out += "NULL"; break;
        case jet::Literal::Kind::Integer:
          // The parentheses keep the sign with the number: a cast binds tighter than minus, so
          // -5::int8 would mean -(5::int8).
          out += typed ? "(" + std::to_string(l.integer) + ")::int8" : std::to_string(l.integer);
          break;
        case jet::Literal::Kind::Real:
        case jet::Literal::Kind::Date:
          if (!std::isfinite(l.real)) refuse("Syntax error in number");
          // 17 significant digits are enough to read back exactly the same double.
          std::snprintf(buf, sizeof buf, "%.17g", l.real);
          out += typed ? "'" + std::string(buf) + "'::float8" : std::string(buf);
          break;
        case jet::Literal::Kind::Text:
          if (l.text.find('\0') != std::string::npos) refuse("Syntax error in string");
          out += quoteText(l.text) + (typed ? "::text" : "");
          break;
      }
      continue;
    }
    out += c;
  }
  return out;
}

ColumnLists copyColumns(const TableDef& dest, const TableDef& source, int column) {
  ColumnLists out;
  for (std::size_t i = 0; i < dest.fields.size(); ++i) {
    const std::string& name = dest.fields[i].name;
    std::string from;
    // The parameter wins even when `source` has a column of that name. With `column` at -1 no
    // index matches and the lists hold no '?'.
    if (int(i) == column) {
      from = "?";
    } else {
      for (const auto& f : source.fields)
        if (equalsNoCase(f.name, name)) from = quoteIdent(f.name);
      // A column the source lacks is left out of both lists, so the two stay the same length and
      // the insert gives it its default.
      if (from.empty()) continue;
    }
    out.names += (out.names.empty() ? "" : ", ") + quoteIdent(name);
    out.values += (out.values.empty() ? "" : ", ") + from;
  }
  return out;
}

AppendLists appendColumns(const TableDef& dest, const TableDef& src, const std::vector<AppendColumn>& columns) {
  const auto columnOf = [](const TableDef& d, std::string_view name) -> const std::string& {
    for (const auto& f : d.fields)
      if (equalsNoCase(f.name, name)) return f.name;
    throw DaoError(err::ItemNotFound, "Item not found in this collection: '" + std::string(name) + "'.",
                   "DAO.Database");
  };
  AppendLists out;
  for (const auto& c : columns) {
    if (!out.names.empty()) out.names += ", ", out.exprs += ", ";
    out.names += quoteIdent(columnOf(dest, c.column));
    if (c.fixed) {
      out.exprs += "?";
      out.values.push_back(*c.fixed);
      continue;
    }
    std::string value = quoteIdent(columnOf(src, c.source.empty() ? c.column : c.source));
    if (c.scaleBy.empty() || c.factors.empty()) {
      out.exprs += value;
      continue;
    }
    // With scaleBy Class and factors 1 and 1.25 this writes CASE "Class" WHEN ? THEN v * ? WHEN ?
    // THEN v * ? ELSE v END, with the values 0, 1, 1, 1.25. A row whose Class is null, or 2 and
    // up, keeps its value unscaled.
    out.exprs += "CASE " + quoteIdent(columnOf(src, c.scaleBy));
    for (std::size_t n = 0; n < c.factors.size(); ++n) {
      out.exprs += " WHEN ? THEN " + value + " * ?";
      out.values.emplace_back(static_cast<long long>(n));
      out.values.emplace_back(c.factors[n]);
    }
    out.exprs += " ELSE " + value + " END";
  }
  return out;
}

}  // namespace platform::dao::sql
