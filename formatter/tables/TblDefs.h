#pragma once
// The field definitions of one definition table "F%02d" as the table
// definition editor holds them, the tables built from a definition, and the
// column work that brings those tables into line with it: columns added and
// dropped, or the table re-created through a record export and import.
#include <string>
#include <string_view>
#include <vector>

#include "platform/dao/TableDef.h"

namespace platform::dao {
class Database;
}
class ISysLogWriter;

// One field definition row: KY the position, ID the name, TYP the type code
// (1 String ... 8 Rate), FLG the flag byte, PR the prompt, LN the length.
struct CTblField {
  int ky = 0;
  std::string id;
  int typ = 1;
  int flg = 0;
  std::string pr;
  int ln = 0;
};

namespace tbldefs {

inline constexpr int kMaxNameLength = 15;

// "String", "Double", "LongInt", "Byte", "Bool", "Time", "Weight", "Rate" for
// the codes 1-8; empty for any other code.
const char* TypeName(int typ);
inline constexpr int kTypeCount = 8;

// 1-15 letters, digits or '_', not starting with a digit.
bool ValidFieldName(std::string_view name);
bool HasUnitColumn(int typ);  // Weight and Rate
// A field beginning with '_' is local: it has no column.
inline bool IsLocal(const CTblField& f) { return !f.id.empty() && f.id[0] == '_'; }

// The definition number the editor of catalog table `table` edits: the
// aliases' shared definition, and for the in-process table 40 definition 30
// while the database has no F40 (its records are built from F30 then).
int DefinitionOf(int table, platform::dao::Database& db);
std::string DefinitionTable(int definition);  // "F%02d"

// The names of the database tables whose records are built from
// `definition`, the definition's own table first; only those that exist.
std::vector<std::string> TablesOf(int definition, platform::dao::Database& db);
// The key field names of those tables (first and second keys).
std::vector<std::string> KeyFieldsOf(int definition, platform::dao::Database& db);

// The column of a field and, for a Weight or Rate, its unit column "%sT".
std::vector<platform::dao::FieldDef> ColumnsOf(const CTblField& f);

// Reads the definition rows in table order; throws DaoError.
std::vector<CTblField> ReadFields(platform::dao::Database& db, int definition);
// Replaces every row of the definition table with one row per field in list
// order (KY 1, 2, 3 ...); throws DaoError.
void WriteFields(platform::dao::Database& db, int definition, const std::vector<CTblField>& fields);

// The saved queries that read `tables`, directly or through another such
// query, taken out of the database (in their order): a query over tables
// whose columns change one after the other would not hold in between.
// PutQueriesBack makes them again once every table is done; both throw
// DaoError (inside the caller's transaction).
std::vector<platform::dao::QueryDef> SetQueriesAside(platform::dao::Database& db,
                                                     const std::vector<std::string>& tables);
void PutQueriesBack(platform::dao::Database& db, const std::vector<platform::dao::QueryDef>& queries);

// Adds the missing columns of `fields` to `table` and drops the columns no
// field names (a Weight or Rate field's unit column, and counters, which no
// record writes, are kept); throws DaoError.
void AlignColumns(platform::dao::Database& db, const std::string& table, const std::vector<CTblField>& fields);

// Re-creates `table` after type or length changes, inside the caller's
// transaction: a new table "<table>_" with the fields' columns and every
// index of the old one; the rows exported through the definition's record
// into `exportPath` (kept) and imported into the new table; then, when the
// new table holds as many rows as the old one, the old one is dropped and
// the new one takes its name. False (with `why` said to the user) when the
// export or the import fell short: the caller rolls everything back. Throws
// DaoError for the database's own errors.
bool RecreateTable(platform::dao::Database& db, const std::string& table, int definition,
                   const std::vector<CTblField>& fields, const std::string& exportPath, ISysLogWriter* pLog,
                   std::string& why);

}  // namespace tbldefs
