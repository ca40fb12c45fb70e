/*
 * Reads and writes field definitions and brings the database tables built from them into line.
 * ColumnsOf is the one place that maps a field to its columns; both AlignColumns, which adds and
 * drops columns in place, and RecreateTable, which copies the rows through an export file into a
 * new table, build on it. Saved queries over the affected tables are removed with SetQueriesAside
 * before such work and restored with PutQueriesBack after it. Nothing here opens a transaction, so
 * the caller must hold one around the changes.
 */
#include "formatter/tables/TblDefs.h"

#include <algorithm>
#include <cctype>

#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/text/LangStrings.h"
#include "common/ui/RecordExport.h"
#include "platform/dao/Database.h"
#include "platform/dao/NameUtil.h"
#include "platform/dao/Recordset.h"
#include "platform/sys/Format.h"
#include "station/windows/RecordImport.h"

namespace dao = platform::dao;
using platform::sys::formatText;

namespace tbldefs {

namespace {

// In the order of the type codes, which start at 1: code 7 is found at index 6.
constexpr const char* kTypeNames[kTypeCount] = {"String", "Double", "LongInt", "Byte",
                                                "Bool",   "Time",   "Weight",  "Rate"};
constexpr int kTextImporting = 3111;
constexpr int kMsgRecreateShort = 11362;

// The result points into `fields` and is valid only while that vector is unchanged; null when no
// name matches, whatever the case.
const CTblField* FieldNamed(const std::vector<CTblField>& fields, std::string_view name) {
  for (const CTblField& f : fields)
    if (dao::equalsNoCase(f.id, name)) return &f;
  return nullptr;
}

bool HasColumn(const std::vector<dao::FieldInfo>& columns, std::string_view name) {
  return std::any_of(columns.begin(), columns.end(), [&](const dao::FieldInfo& c) { return dao::equalsNoCase(c.name, name); });
}

// A column kept for a Weight or Rate field: its unit column NAME + "T".
bool IsUnitColumn(const std::vector<CTblField>& fields, std::string_view column) {
  // Ending in T is not enough: NETT counts as a unit column only if there is a field NET of type 7
  // or 8, and LOT only if there is such a field LO.
  if (column.size() < 2 || std::toupper(static_cast<unsigned char>(column.back())) != 'T') return false;
  const CTblField* f = FieldNamed(fields, column.substr(0, column.size() - 1));
  return f && HasUnitColumn(f->typ);
}

std::int64_t RowCount(dao::Database& db, const std::string& table) {
  return db.openRecordset(table, dao::RecordsetType::Snapshot)->recordCount();
}

std::string TitleOfTable(const std::string& table) {
  const int id = FindTableByName(table.c_str());
  const char* title = id >= 0 ? GetTableTitle(id) : nullptr;
  return title ? title : table;
}

}  // namespace

const char* TypeName(int typ) { return typ >= 1 && typ <= kTypeCount ? kTypeNames[typ - 1] : ""; }

// The empty test must come before name[0] is read. A leading '_' is accepted and makes the field
// local. The test for codes below 0x80 keeps out letters that isalnum may accept in some locales.
bool ValidFieldName(std::string_view name) {
  if (name.empty() || name.size() > static_cast<std::size_t>(kMaxNameLength)) return false;
  if (std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && (std::isalnum(u) || c == '_');
  });
}

bool HasUnitColumn(int typ) { return typ == 7 || typ == 8; }

std::string DefinitionTable(int definition) { return formatText("F%02d", definition); }

int DefinitionOf(int table, dao::Database& db) {
  const int definition = CTblData::DefinitionTableId(table);
  if (definition == 40 && !db.tableExists(DefinitionTable(40))) return 30;
  return definition;
}

std::vector<std::string> TablesOf(int definition, dao::Database& db) {
  std::vector<std::string> names;
  switch (definition) {
    case 30:
      names = {"TRAN1", "TRAN2", "TRAN3", "TRAN4", "TRANRPT"};
      // The in-process table is built from F30 while there is no F40.
      if (!db.tableExists(DefinitionTable(40))) names.push_back("INP");
      break;
    case 41: names = {"TKT", "TKTA", "TKTI", "TKTL", "TKTS1", "TKTS2", "TKTS3"}; break;
    case 46: names = {"ASCT", "ASCV", "ASCD", "ASCD2", "ASCD3"}; break;
    case 4: names = {"TRL", "TRL2", "TRL3"}; break;
    default:
      if (const char* name = GetTableName(definition); name && *name) names.push_back(name);
      break;
  }
  // The lists above are only candidates; with none of them in the database the result is empty.
  std::erase_if(names, [&](const std::string& n) { return !db.tableExists(n); });
  return names;
}

// A key shared by several tables appears once for each, and the definition's own keys may come a
// second time from the last loop, so use the result for lookup, not for counting.
std::vector<std::string> KeyFieldsOf(int definition, dao::Database& db) {
  std::vector<std::string> keys;
  for (const std::string& table : TablesOf(definition, db)) {
    const int id = FindTableByName(table.c_str());
    for (const char* key : {GetTableKeyField(id), GetTableKey2Field(id)})
      if (key) keys.emplace_back(key);
  }
  // A definition with no table in the database still keeps its own keys.
  for (const char* key : {GetTableKeyField(definition), GetTableKey2Field(definition)})
    if (key) keys.emplace_back(key);
  return keys;
}

// A field NET of type 7 gives the column NET as Double and NETT as Byte. Local fields are not
// filtered here; callers test IsLocal first.
std::vector<dao::FieldDef> ColumnsOf(const CTblField& f) {
  dao::FieldDef c;
  c.name = f.id;
  switch (f.typ) {
    case 2: case 7: case 8: c.type = dao::FieldType::Double; break;
    case 3: c.type = dao::FieldType::Long; break;
    case 4: c.type = dao::FieldType::Byte; break;
    case 5: c.type = dao::FieldType::Boolean; break;
    case 6: c.type = dao::FieldType::Date; break;
    default:
      c.type = dao::FieldType::Text;
      // Length 40 gives 40 characters, while 0 and 300 both give 255, the limit of a Text column.
      // Codes outside 1-8 also end here as Text.
      c.size = f.ln > 0 ? std::min(f.ln, 255) : 255;
      break;
  }
  std::vector<dao::FieldDef> columns{c};
  if (HasUnitColumn(f.typ)) columns.push_back(dao::FieldDef{f.id + "T", dao::FieldType::Byte});
  return columns;
}

std::vector<CTblField> ReadFields(dao::Database& db, int definition) {
  std::vector<CTblField> fields;
  auto rs = db.openRecordset(DefinitionTable(definition), dao::RecordsetType::Dynaset);
  for (; !rs->isEOF(); rs->moveNext()) {
    CTblField f;
    f.ky = static_cast<int>(rs->value("KY").asInt());
    f.id = rs->value("ID").asText();
    f.typ = static_cast<int>(rs->value("TYP").asInt());
    f.flg = static_cast<int>(rs->value("FLG").asInt());
    f.pr = rs->value("PR").asText();
    f.ln = static_cast<int>(rs->value("LN").asInt());
    fields.push_back(std::move(f));
  }
  return fields;
}

// Positions come from the list order and the ky in each field is ignored, so moving a field in the
// vector is enough to move its row. An error after the deletion leaves the table incomplete until
// the caller rolls back.
void WriteFields(dao::Database& db, int definition, const std::vector<CTblField>& fields) {
  const std::string table = DefinitionTable(definition);
  db.deleteRows(table, "");
  auto rs = db.openRecordset(table, dao::RecordsetType::Dynaset);
  int ky = 1;
  for (const CTblField& f : fields) {
    rs->addNew();
    rs->setValue("KY", ky++);
    rs->setValue("ID", f.id);
    rs->setValue("TYP", f.typ);
    rs->setValue("LN", f.ln);
    rs->setValue("FLG", f.flg);
    rs->setValue("PR", f.pr);
    rs->update();
  }
}

// Works in passes, because a query can read a table through another query. Suppose Q2 reads Q1, Q1
// reads the table, and Q2 comes first: pass one takes Q1 and adds its name to the search, pass two
// takes Q2, and pass three finds nothing new and ends the loop.
std::vector<dao::QueryDef> SetQueriesAside(dao::Database& db, const std::vector<std::string>& tables) {
  std::vector<std::string> names = tables;
  const std::vector<dao::QueryDef> all = db.queryDefs();
  std::vector<bool> aside(all.size(), false);
  // The names a query's text mentions, as the words between its brackets,
  // blanks and operators.
  auto mentions = [&](const std::string& sql) {
    // Whole words are compared, so TRAN1 is not found in TRAN10. A column or literal spelled like
    // a table also counts, which only means that one more query is removed and made again.
    std::size_t i = 0;
    while (i < sql.size()) {
      while (i < sql.size() && !std::isalnum(static_cast<unsigned char>(sql[i])) && sql[i] != '_') ++i;
      std::size_t j = i;
      while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
      const std::string_view word(sql.data() + i, j - i);
      for (const std::string& n : names)
        if (!word.empty() && dao::equalsNoCase(word, n)) return true;
      i = j;
    }
    return false;
  };
  for (bool more = true; more;) {
    more = false;
    for (std::size_t q = 0; q < all.size(); ++q) {
      if (aside[q] || !mentions(all[q].sql)) continue;
      aside[q] = more = true;
      names.push_back(all[q].name);
    }
  }
  std::vector<dao::QueryDef> out;
  for (std::size_t q = 0; q < all.size(); ++q)
    if (aside[q]) out.push_back(all[q]);
  // Deleted only after the copies are complete: `out` is then the only place that holds the text
  // of these queries until PutQueriesBack runs.
  for (const dao::QueryDef& q : out) db.deleteQueryDef(q.name);
  return out;
}

void PutQueriesBack(dao::Database& db, const std::vector<dao::QueryDef>& queries) {
  for (const dao::QueryDef& q : queries) db.createQueryDef(q.name, q.sql);
}

void AlignColumns(dao::Database& db, const std::string& table, const std::vector<CTblField>& fields) {
  // Read once, before any change. Columns added below are missing from this list, but the second
  // loop would keep them anyway because a field names them.
  const std::vector<dao::FieldInfo> columns = db.fields(table);
  for (const CTblField& f : fields) {
    if (IsLocal(f)) continue;
    // Only names are compared. An existing column of another type or size stays as it is; such
    // changes need RecreateTable.
    for (const dao::FieldDef& c : ColumnsOf(f))
      if (!HasColumn(columns, c.name)) db.appendField(table, c);
  }
  for (const dao::FieldInfo& c : columns) {
    if (c.attributes & dao::fieldAttr::AutoIncrement) continue;
    if (FieldNamed(fields, c.name) || IsUnitColumn(fields, c.name)) continue;
    db.deleteField(table, c.name);
  }
}

// Builds the new table beside the old one, moves the rows through the file and swaps the names
// only when every count agrees. On false both tables still exist, so the caller's rollback is what
// removes the new one.
bool RecreateTable(dao::Database& db, const std::string& table, int definition,
                   const std::vector<CTblField>& fields, const std::string& exportPath, ISysLogWriter* pLog,
                   std::string& why) {
  const std::vector<dao::FieldInfo> old = db.fields(table);
  const std::string fresh = table + "_";
  dao::TableDef def;
  def.name = fresh;
  for (const CTblField& f : fields)
    if (!IsLocal(f))
      for (dao::FieldDef& c : ColumnsOf(f)) def.fields.push_back(std::move(c));
  // A counter no record writes keeps its column (it is numbered afresh).
  for (const dao::FieldInfo& c : old)
    if ((c.attributes & dao::fieldAttr::AutoIncrement) && !FieldNamed(fields, c.name))
      def.fields.push_back(dao::FieldDef{c.name, c.type, c.size, c.attributes});
  db.createTableLike(def, table);

  // The export reads the old table through the new definitions; a field
  // the old table has no column for yet is left out and starts empty.
  CTblData out(&db, table);
  for (const CTblField& f : fields) {
    if (!IsLocal(f) && !HasColumn(old, f.id)) continue;
    // A Weight or Rate needs both of its columns in the old table. If a Double NET becomes a
    // Weight and there is no NETT yet, the whole field is left out of the export.
    if (HasUnitColumn(f.typ) && !HasColumn(old, f.id + "T")) continue;
    out.AddField(f.id, f.typ, static_cast<std::uint8_t>(f.flg), static_cast<std::uint8_t>(f.ln), f.pr);
  }
  // Counted before the export, as the measure for the exported, imported and stored counts.
  const std::int64_t rows = RowCount(db, table);
  const long exported = ExportRecords(out, exportPath, "");

  long imported = 0;
  std::int64_t stored = 0;
  if (exported == rows) {
    CTblData in(&db, fresh);
    // This record gets its fields by definition number, while `out` got them from `fields`, so the
    // two must describe the same definition.
    in.Init(definition);
    CImportOptions options;
    options.pSysLog = pLog;
    options.progressText = formatText(LangString(kTextImporting, langtype::HelpLine), TitleOfTable(table));
    imported = ImportRecords(in, exportPath, options);
    stored = RowCount(db, fresh);
  }
  // The stored rows are counted apart from what the import reports. The message names the step
  // that fell short: with 1200 rows, all exported but 1198 stored, it gives 1198 of 1200; a short
  // export gives the exported count.
  if (exported != rows || imported != rows || stored != rows) {
    why = formatText(LangString(kMsgRecreateShort, langtype::MsgBox), table, exported == rows ? stored : exported,
                     rows, exportPath);
    return false;
  }
  // The old table has to go first, because the new one takes over its name.
  db.deleteTable(table);
  db.renameTable(fresh, table);
  return true;
}

}  // namespace tbldefs
