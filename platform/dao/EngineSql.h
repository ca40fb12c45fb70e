#pragma once
// SQL text that both engines build alike: quoted names, the checks of new
// names, the column lookups the Jet translator takes, the parts of a saved
// query, the columns of a row copy and of an append. Names written here are
// checked stored names, each quoted; values stay parameters.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dao/TableDef.h"
#include "platform/dao/Value.h"
#include "platform/dao/jet/JetSql.h"

namespace platform::dao::sql {

// The text between two quote characters, a quote inside doubled.
std::string quoted(std::string_view text, char quote);
inline std::string quoteIdent(std::string_view name) { return quoted(name, '"'); }
inline std::string quoteText(std::string_view text) { return quoted(text, '\''); }

// A name a new table, field, index or query may take: 1 to `maxBytes` bytes,
// no leading space, none of . ! ` [ ] " nor control characters, and not
// `reserved` (in any case); 3125 otherwise.
void checkName(std::string_view name, const char* source, std::size_t maxBytes, std::string_view reserved = {});

jet::ColumnKind columnKind(FieldType t);
// Case-insensitive lookup of the columns of `def` (which must outlive it).
jet::ColumnLookup lookupOf(const TableDef& def);
// Lookups of the tables `table(name)` describes, kept alive in `keep`.
std::function<jet::ColumnLookup(std::string_view)> tableLookups(
    std::function<std::optional<TableDef>(std::string_view)> table, std::vector<std::unique_ptr<TableDef>>& keep);

// " WHERE ..." of a recordset's base condition and a Jet filter (empty when
// there is neither), and " ORDER BY ..." of a Jet sort or else the base
// order, then `keyExpr`; their parameters appended to `params`. Errors of the
// texts as DaoErrors of DAO.Recordset.
std::string whereClause(const std::optional<jet::Translation>& base, std::string_view filter, const TableDef& def,
                        jet::Dialect dialect, std::vector<jet::Literal>& params);
std::string orderClause(const std::optional<jet::Translation>& base, std::string_view sort, const TableDef& def,
                        jet::Dialect dialect, const std::string& keyExpr, std::vector<jet::Literal>& params);

// Splits a Jet query text at UNION [ALL] outside quotes and brackets:
// {joiner before the part (empty, " UNION " or " UNION ALL "), the part}.
std::vector<std::pair<std::string, std::string>> unionParts(std::string_view sql);

// The SQL of a translation with its literals written in, for a view's text
// (a view holds no parameters); with `typed`, numbers and texts are written
// as typed constants (::int8, ::float8, ::text). A text with a NUL or a
// number that is not finite is refused (jet::JetError 3075) with the Jet
// text it came from.
std::string inlineParams(const jet::Translation& t, std::string_view jetText, bool typed);

// The columns of a copy of a row of `source` into `dest`: each column of
// `dest` that `source` has by name, `column` (an index into dest's fields,
// or -1) taking a parameter; "names" and "values" as a column list and a
// select list.
struct ColumnLists {
  std::string names, values;
};
ColumnLists copyColumns(const TableDef& dest, const TableDef& source, int column);

// The columns of an append of the rows of `src` into `dest` (see
// AppendColumn): the column list, the select list, and the values of its
// parameters in order. 3265 for a name that is not there.
struct AppendLists {
  std::string names, exprs;
  std::vector<Value> values;
};
AppendLists appendColumns(const TableDef& dest, const TableDef& src, const std::vector<AppendColumn>& columns);

}  // namespace platform::dao::sql
