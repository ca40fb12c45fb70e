#pragma once
// Copying a whole station database into another one, between any two open
// databases (a file and a server database, either way, or two files), and
// checking the copy table by table.
//
// What is copied: every table but the layer's own (their attribute
// SystemObject: the password verifier, the engine version, index names and
// saved query texts, which each engine keeps in its own way), with its
// fields and indexes, then every row, then every saved query. The rows of a
// table are written in one transaction of the destination. AutoNumber
// values are copied as they are, and the destination's counter carries on
// past them.
//
// The check: for each table, the row count and a SHA-256 checksum read back
// from both databases. A row is encoded by the types of its table's fields
// (null, 64-bit integer, IEEE double, UTF-8 text, bytes; each with its tag
// and length), so that the same row gives the same bytes whatever engine
// stored it; the checksum is the SHA-256 of the sorted SHA-256 digests of
// the rows. It does not depend on the order in which an engine returns the
// rows (text that differs only by letter case sorts in no fixed order), and
// tables without a primary key are checked as well as the others.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dao {

class Database;

// One table's counts and checksums (hex) on both sides. destRows is -1 when
// the destination has no table of that name.
struct TableCheck {
  std::string table;
  std::int64_t rows = 0;
  std::string checksum;
  std::int64_t destRows = 0;
  std::string destChecksum;
  bool matches() const { return destRows == rows && destChecksum == checksum; }
};

struct TableSum {
  std::int64_t rows = 0;
  std::string checksum;  // 64 hex digits
};

// Hears each table once it has been checked.
using CopyReport = std::function<void(const TableCheck&)>;

// The row count and checksum of one table (3078 when there is no such table).
TableSum tableChecksum(Database& db, std::string_view table);

// Every table of `source` but the layer's own, checked against the table of
// the same name in `dest`; reported one by one and returned.
std::vector<TableCheck> compareDatabases(Database& source, Database& dest, const CopyReport& report = {});

// Copies `source` into `dest`, which must hold no table but the layer's own
// (3010 naming the first one it has, nothing copied), then checks every
// table as compareDatabases does. Throws a DaoError naming the table when a
// table's copy does not match (after every table has been reported), and
// any error of either database as it comes (the table being copied then
// has no rows in `dest`).
void copyDatabase(Database& source, Database& dest, const CopyReport& report = {});

}  // namespace platform::dao
