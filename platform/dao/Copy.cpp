/*
 * Copies the non-system tables, their rows and the saved queries of one open database into
 * another, then checks the result by comparing checksums. copyDatabase drives it: it refuses a
 * destination that has user tables, creates and fills the tables one at a time, adds the queries
 * and ends with compareDatabases. Copying and checking share two steps: columnMap finds fields by
 * name, because the two sides may order columns differently, and canonical brings a value to its
 * field's type. The source's definition is the reference for both sides, so field order and types
 * are the same in both checksums.
 */
#include "platform/dao/Copy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/dao/Database.h"
#include "platform/dao/Engine.h"
#include "platform/dao/Error.h"
#include "platform/dao/NameUtil.h"
#include "platform/sys/Hash.h"

namespace platform::dao {
namespace {

constexpr const char* kSource = "DAO.Copy";

bool userTable(const TableDef& def) { return (def.attributes & attr::SystemObject) != attr::SystemObject; }

bool integral(FieldType t) {
  return t == FieldType::Boolean || t == FieldType::Byte || t == FieldType::Integer || t == FieldType::Long;
}
bool real(FieldType t) {
  return t == FieldType::Single || t == FieldType::Double || t == FieldType::Currency || t == FieldType::Date;
}
bool binary(FieldType t) { return t == FieldType::Binary || t == FieldType::LongBinary || t == FieldType::Guid; }

// The value as its field's type holds it, whichever engine read it: an
// engine may hand back a whole number in a real column as an integer, or
// bytes as text. A value that does not fit its type is left as it is, so
// that the check sees it.
Value canonical(FieldType type, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Integer:
      if (type == FieldType::Boolean) return Value(v.asInt() != 0);
      if (real(type)) return Value(double(v.asInt()));
      return v;
    case Value::Kind::Real:
      // Only a whole number below 9.0e18 in size is cast, since a cast beyond the range of long
      // long is undefined. 3.0 in a Long field becomes 3; 3.5, NaN and infinities stay real, so
      // the checksum shows the difference.
      if (integral(type) && std::nearbyint(v.asDouble()) == v.asDouble() && std::fabs(v.asDouble()) < 9.0e18)
        return type == FieldType::Boolean ? Value(v.asDouble() != 0.0) : Value(static_cast<long long>(v.asDouble()));
      return v;
    case Value::Kind::Text:
      if (binary(type)) return Value::blob(v.asText());
      return v;
    default: return v;
  }
}

// Lowest byte first on any machine: 258 gives 02 01 00 00.
void put32(std::string& out, std::uint32_t n) {
  for (int i = 0; i < 4; ++i) out.push_back(char((n >> (8 * i)) & 0xFF));
}
void put64(std::string& out, std::uint64_t n) {
  for (int i = 0; i < 8; ++i) out.push_back(char((n >> (8 * i)) & 0xFF));
}

// Tag, then the content: 'N'; 'I' and 8 bytes; 'R' and the 8 bytes of the
// double; 'T' or 'B', a 4-byte length and the bytes. Numbers little-endian.
void encode(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: out.push_back('N'); break;
    case Value::Kind::Integer:
      out.push_back('I');
      put64(out, static_cast<std::uint64_t>(v.asInt()));
      break;
    case Value::Kind::Real: {
      double d = v.asDouble();
      if (d == 0.0) d = 0.0;  // -0.0 and 0.0 are one value
      std::uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      out.push_back('R');
      put64(out, bits);
      break;
    }
    case Value::Kind::Text:
    case Value::Kind::Blob: {
      const std::string bytes = v.asText();
      out.push_back(v.kind() == Value::Kind::Text ? 'T' : 'B');
      // The length keeps neighbouring texts apart. With tags alone, the fields "xTy", "z" and the
      // fields "x", "yTz" would both encode as TxTyTz and give one digest for two different rows.
      put32(out, static_cast<std::uint32_t>(bytes.size()));
      out += bytes;
      break;
    }
  }
}

// Where each of `def`'s fields is in the rows of `access` (by name).
std::vector<std::size_t> columnMap(const TableDef& def, const TableAccess& access) {
  std::vector<std::size_t> map;
  const auto& fields = access.def().fields;
  for (const FieldDef& f : def.fields) {
    std::size_t at = fields.size();
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (equalsNoCase(fields[i].name, f.name)) at = i;
    if (at == fields.size())
      throw DaoError(err::ItemNotFound, "Table '" + def.name + "' has no field '" + f.name + "'.", kSource);
    map.push_back(at);
  }
  return map;
}

// The checksum of `access`'s rows, encoded in the field order of `def`.
TableSum sumRows(TableAccess& access, const TableDef& def) {
  const std::vector<std::size_t> map = columnMap(def, access);
  // One digest is held for each row until the scan ends, so memory grows with the row count. Equal
  // rows keep separate digests and so count separately.
  std::vector<platform::sys::Digest256> digests;
  std::string encoded;
  access.rows({}, {}, [&](std::int64_t, Row&& row) {
    encoded.clear();
    for (std::size_t i = 0; i < map.size(); ++i) encode(encoded, canonical(def.fields[i].type, row[map[i]]));
    digests.push_back(platform::sys::sha256(encoded));
  });
  std::sort(digests.begin(), digests.end());
  platform::sys::Sha256 all;
  for (const auto& d : digests) all.update(d.data(), d.size());
  return {static_cast<std::int64_t>(digests.size()), platform::sys::toHex(all.finish())};
}

std::vector<TableDef> userTables(Database& db) {
  std::vector<TableDef> out;
  for (TableDef& def : db.tableDefs())
    if (userTable(def)) out.push_back(std::move(def));
  return out;
}

// Both sums use the source's `def`; a destination table that lacks one of its fields makes
// columnMap throw instead of giving a mismatch.
TableCheck check(Database& source, Database& dest, const TableDef& def) {
  TableCheck c;
  c.table = def.name;
  auto from = source.engine().access(def.name);
  const TableSum a = sumRows(*from, def);
  c.rows = a.rows;
  c.checksum = a.checksum;
  if (!dest.tableExists(def.name)) {
    // No row count is negative, so matches() is false for a missing table even when the source's
    // table is empty.
    c.destRows = -1;
    return c;
  }
  auto to = dest.engine().access(def.name);
  const TableSum b = sumRows(*to, def);
  c.destRows = b.rows;
  c.destChecksum = b.checksum;
  return c;
}

// Every row of the table, in one transaction of `dest`.
void copyRows(Database& source, Database& dest, const TableDef& def) {
  auto from = source.engine().access(def.name);
  auto to = dest.engine().access(def.name);
  const std::vector<std::size_t> fromMap = columnMap(def, *from), toMap = columnMap(def, *to);
  const std::size_t width = to->def().fields.size();
  std::vector<bool> set(width, false);
  for (std::size_t at : toMap) set[at] = true;
  // One row buffer serves the whole scan; each pass overwrites every mapped column, so nothing of
  // the previous row remains in them.
  Row out(width);
  dest.workspace().beginTrans();
  try {
    from->rows({}, {}, [&](std::int64_t, Row&& row) {
      for (std::size_t i = 0; i < fromMap.size(); ++i)
        out[toMap[i]] = canonical(def.fields[i].type, row[fromMap[i]]);
      to->insert(set, out);
    });
    dest.workspace().commitTrans();
  } catch (...) {
    // A failed commit leaves its level open, so it is closed here too. With no level open,
    // rollback would throw and hide the error being handled.
    if (dest.workspace().inTransaction()) dest.workspace().rollback();
    throw;
  }
}

}  // namespace

TableSum tableChecksum(Database& db, std::string_view table) {
  auto access = db.engine().access(table);
  // The table's own definition sets the field order here, so two tables with the same rows but
  // differently ordered fields generally give different checksums; compareDatabases avoids that by
  // using the source's order on both sides.
  const TableDef def = access->def();
  return sumRows(*access, def);
}

std::vector<TableCheck> compareDatabases(Database& source, Database& dest, const CopyReport& report) {
  std::vector<TableCheck> out;
  for (const TableDef& def : userTables(source)) {
    out.push_back(check(source, dest, def));
    if (report) report(out.back());
  }
  return out;
}

void copyDatabase(Database& source, Database& dest, const CopyReport& report) {
  for (const TableDef& def : userTables(dest))
    throw DaoError(err::TableExists,
                   "The destination database is not empty: it has table '" + def.name + "'.", kSource);
  const std::vector<TableDef> tables = userTables(source);
  for (const TableDef& def : tables) {
    // The table is created before copyRows opens its transaction, so undoing the rows leaves the
    // empty table in place.
    dest.createTable(def);
    copyRows(source, dest, def);
  }
  for (const QueryDef& q : source.queryDefs()) dest.createQueryDef(q.name, q.sql);
  std::string mismatched;
  for (const TableCheck& c : compareDatabases(source, dest, report))
    if (!c.matches()) mismatched += (mismatched.empty() ? "" : ", ") + c.table;
  if (!mismatched.empty())
    throw DaoError(err::Internal, "The copy does not match the source in table " + mismatched + ".", kSource);
}

}  // namespace platform::dao
