#pragma once
// The seam between the DAO objects and the storage engine. Database,
// Workspace and Recordset talk only to these interfaces; SqliteEngine.cpp is
// the local file's, PgEngine.cpp a PostgreSQL server's; both take the same
// Jet texts (filters, sorts, criteria, queries) and translate them for their
// own SQL.
//
// Keys are the engine's row identities: stable for the life of a row, never
// reused while a recordset may still hold them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Value.h"

namespace platform::dao {

using Row = std::vector<Value>;
using RowSink = std::function<void(std::int64_t key, Row&& row)>;

// Row access to one table or saved query; its columns are fixed when made.
class TableAccess {
 public:
  virtual ~TableAccess() = default;
  virtual const TableDef& def() const = 0;      // stored names, column order of every Row
  virtual bool isQuery() const = 0;             // a saved query: read-only, keys are ordinals

  virtual std::vector<std::int64_t> keys(std::string_view filter, std::string_view sort) = 0;
  virtual std::unordered_set<std::int64_t> matching(std::string_view criteria) = 0;
  virtual bool fetch(std::int64_t key, Row& out) = 0;                      // false: no such row
  // Rows in key order, appended to `keys` and (row after row, one value per
  // column) to `values`; the number of rows read. fetchRange reads the keys
  // lo..hi; scanAfter the first `limit` keys after `after` that match the filter.
  virtual std::size_t fetchRange(std::int64_t lo, std::int64_t hi, std::vector<std::int64_t>& keys,
                                 std::vector<Value>& values) = 0;
  virtual std::size_t scanAfter(std::int64_t after, std::string_view filter, std::size_t limit,
                                std::vector<std::int64_t>& keys, std::vector<Value>& values) = 0;
  // The rows of the keys `want` (any order), appended as fetchRange does but
  // in no given order; a key with no row is left out. The number of rows read.
  virtual std::size_t fetchKeys(const std::vector<std::int64_t>& want, std::vector<std::int64_t>& keys,
                                std::vector<Value>& values) = 0;
  // The keys after `after` that match the filter, in key order.
  virtual std::vector<std::int64_t> keysAfter(std::int64_t after, std::string_view filter) = 0;
  virtual void rows(std::string_view filter, std::string_view sort, const RowSink& sink) = 0;

  // `set` marks the columns of `row` to write; the others take their defaults.
  virtual std::int64_t insert(const std::vector<bool>& set, const Row& row) = 0;
  virtual void update(std::int64_t key, const std::vector<bool>& set, const Row& row) = 0;
  virtual bool remove(std::int64_t key) = 0;
  // Adds a copy of row `key` of `source` (a table of the same database):
  // each column takes the stored value of the source's column of its name
  // (as it is, no conversion), except `column`, which takes `value`; the
  // others take their defaults. The new key.
  virtual std::int64_t insertCopy(const TableAccess& source, std::int64_t key, int column, const Value& value) = 0;
  // Copies of the rows `keys` of `source` (as insertCopy, no column given)
  // in one statement, all or none; the new keys. Nothing (and no row added)
  // when new keys must be given (see insert): the caller copies row by row.
  virtual std::optional<std::vector<std::int64_t>> insertCopies(const TableAccess& source,
                                                                const std::vector<std::int64_t>& keys) = 0;
  // Deletes the rows `keys` in one statement; the number deleted.
  virtual std::int64_t removeMany(const std::vector<std::int64_t>& keys) = 0;
  // The first row in index order at the key by the operator (for < and <=,
  // the last one before it); key may give a leading part of the columns.
  virtual std::optional<std::int64_t> seek(const IndexDef& index, SeekOp op, const std::vector<Value>& key,
                                           Row& out) = 0;
  // Keys in the order of an index.
  virtual std::vector<std::int64_t> keysByIndex(const IndexDef& index, std::string_view filter) = 0;
};

// A lock on a table that other users meet (deny-write, or a writer's share).
class TableLock {
 public:
  virtual ~TableLock() = default;
};

class Engine {
 public:
  virtual ~Engine() = default;
  virtual void close() = 0;
  virtual bool isClosed() const = 0;

  // Transactions: begin takes the write lock (3262 when another user holds it
  // past the lock timeout). Savepoints number the nested levels from 2.
  virtual void begin() = 0;
  virtual void commit(CommitOption option) = 0;
  virtual void setDeferredFlush(bool on) = 0;
  virtual void rollback() = 0;  // does nothing when no transaction is open
  virtual void savepoint(int level) = 0;
  virtual void releaseSavepoint(int level) = 0;
  virtual void rollbackToSavepoint(int level) = 0;
  // False when no transaction is open, also when the engine ended one by
  // itself (a commit that failed, a disk error that rolled it back).
  virtual bool inTransaction() const = 0;

  // The layer's own values kept in the file (password verifier, version).
  virtual std::optional<std::string> property(const std::string& key) = 0;
  virtual void setProperty(const std::string& key, const std::optional<std::string>& value) = 0;

  // Definitions (names matched without regard to case).
  virtual std::vector<std::string> tableNames() = 0;   // tables only, in creation order
  virtual std::optional<TableDef> table(std::string_view name) = 0;
  virtual void createTable(const TableDef& def) = 0;
  virtual void dropTable(std::string_view name) = 0;
  virtual void renameTable(std::string_view from, std::string_view to) = 0;
  virtual void addField(std::string_view table, const FieldDef& field) = 0;
  virtual void dropField(std::string_view table, std::string_view field) = 0;
  virtual void createIndex(std::string_view table, const IndexDef& index) = 0;
  virtual void dropIndex(std::string_view table, std::string_view index) = 0;
  virtual std::vector<QueryDef> queries() = 0;
  virtual void createQuery(std::string_view name, std::string_view jetSql) = 0;
  virtual void dropQuery(std::string_view name) = 0;

  // Row access (table or saved query); 3078 when there is neither.
  virtual std::unique_ptr<TableAccess> access(std::string_view name) = 0;
  // Row access through a Jet "SELECT * FROM [T] WHERE ... ORDER BY ..." text: the
  // statement's condition and order apply to everything the access reads.
  virtual std::unique_ptr<TableAccess> accessSelect(std::string_view jetSelect) = 0;
  virtual std::int64_t deleteWhere(std::string_view table, std::string_view condition) = 0;
  // The largest value of `column` over the rows of `table` matching the Jet
  // condition (all when empty), as the column's type; null when none.
  virtual Value maxOf(std::string_view table, std::string_view column, std::string_view condition) = 0;
  virtual std::int64_t insertSelect(std::string_view table, std::string_view source, std::string_view condition,
                                    const std::vector<AppendColumn>& columns) = 0;

  virtual std::unique_ptr<TableLock> lockTable(std::string_view table, bool denyWrite) = 0;

  // Maintenance.
  virtual void copyTo(const std::string& destPath) = 0;  // a consistent copy, written completely or not at all
  virtual std::string integrityCheck() = 0;              // "ok" when sound
  // Rebuilds the database in place through a complete copy, then closes the
  // engine; the exclusive open is held until the copy has replaced the file.
  virtual void rebuildAndClose() = 0;
  // Keeps the file as it is under `destPath` (which must not exist): a hard
  // link once every commit is in the main file, else a copy as copyTo makes.
  virtual void keepAs(const std::string& destPath) = 0;
  // With the file open exclusively: `replacement` (a complete file on disk)
  // takes the file's name in one rename and the engine closes; the
  // exclusive open is held until the rename is done.
  virtual void replaceAndClose(const std::string& replacement) = 0;

  // A server database: the files of the operations above are not ours to
  // copy; the server's own upkeep stands in for them (3251 on a file).
  virtual void compactTables();  // rewrites every table and its statistics
  virtual void reindexTables();  // rebuilds every index
};

struct EngineOpen {
  std::string path;
  bool create = false;
  bool exclusive = false;
  bool readOnly = false;
  std::chrono::milliseconds lockTimeout{3000};
  std::string password;  // a server's: only for its authentication, never logged
};

std::unique_ptr<Engine> openSqliteEngine(const EngineOpen& how);
// `how.path` is a server locator (Server.h).
std::unique_ptr<Engine> openPgEngine(const EngineOpen& how);

}  // namespace platform::dao
