#pragma once
// The collation and SQL functions that station databases need on every
// connection: the tables' text columns are declared with JETNOCASE, and the
// translated filters, criteria and saved queries (views) call jet_like and
// use COLLATE JETNOCASE. The engine registers them on each database it
// opens; the SQLite shell extension (libHalvikSql.so) registers the same
// ones from the same source, so a text compares and sorts alike in both.
//
//   JETNOCASE          text order with ASCII and Latin-1 letters folded to
//                      lower case, compared by code point
//   jet_like(p, x)     Jet's Like of x against pattern p: -1 or 0, NULL
//                      when either is NULL

struct sqlite3;

namespace platform::dao {

// Registers them on db: SQLITE_OK, or the error code of the first that failed.
int registerSqlFunctions(sqlite3* db);

}  // namespace platform::dao
