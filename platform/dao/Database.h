#pragma once
// An open station database: a file with a password, its workspace, its
// recordsets, its table and query definitions and its maintenance.
//
// Files are SQLite databases; the layer keeps its own data (password
// verifier, engine version, index names, saved query texts) in tables whose
// names begin with "MSys", reported with the SystemObject attribute.
//
// Locking between processes (and between databases of one process):
//  - the file is in WAL mode with synchronous=FULL (setDeferredFlush relaxes
//    it for a while): readers never wait for a
//    writer, and a commit is on disk when it returns;
//  - a writer takes the database write lock at BeginTrans (BEGIN IMMEDIATE),
//    or for the length of one AddNew/Update/Delete outside a transaction, or
//    from a pessimistic Edit to its Update; another writer waits at most the
//    lock timeout and then gets 3262 (BeginTrans), 3260 (Edit) or 3218/3202
//    (Update, Delete);
//  - an exclusive open holds an exclusive flock() on the lock file
//    "<name>.ldb" beside the database, every other open a shared one: the
//    loser of a conflict gets 3045 after the lock timeout;
//  - a recordset opened with writes denied holds an exclusive lock on one
//    byte of the lock file chosen by the table name; every updatable
//    recordset holds a shared lock on it. Opening against another database's
//    lock gives 3262 (deny-write wanted) or 3261 (writer blocked) after the
//    lock timeout. Recordsets of one database never conflict with each other.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dao/Error.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Value.h"
#include "platform/dao/Workspace.h"

namespace platform::dao {

// The recorded engine version of a file ("Access 97" or "Access 2000");
// both are the same storage, the choice is kept and reported.
enum class EngineVersion { Access97 = 1, Access2000 = 2 };

struct OpenOptions {
  bool exclusive = false;
  bool readOnly = false;
  std::string password;                                  // never logged
  std::chrono::milliseconds lockTimeout{3000};           // bounded wait for any lock
};

// The lock file beside a database file: its name less the extension, plus ".ldb".
// It stays after the last close (removing it could split the users of a file).
std::string lockFilePath(const std::string& dbPath);

// Parses a DAO connect text (";PWD=secret", ";pwd=x;LANGID=...") for its password.
std::string passwordFromConnect(std::string_view connect);

class Engine;

class Database {
 public:
  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Creates a new empty database file (mode 0600; 3204 when it exists) and
  // leaves it open exclusively. With a server locator: lays the layer's
  // tables into an existing empty server database (3204 when they are there
  // already), `password` being the role's, which the server checks.
  void create(const std::string& path, const std::string& password,
              EngineVersion version = EngineVersion::Access2000);
  // Opens an existing file: 3024 when missing, 3049 when not a database of
  // this layer, 3031 for a wrong password, 3045 when another user has it
  // open exclusively (or when opening exclusively while others have it open).
  // A server locator opens that server database with the same numbers (3024
  // when the server cannot be reached or has no such database, 3031 when it
  // refuses the login); the password goes only to the server's login.
  void open(const std::string& path, const OpenOptions& options = {});
  void close();  // rolls back an open transaction and closes every recordset's use of the file
  bool isOpen() const;
  // A database on a server ("pgsql:" locator, see Server.h) rather than a file.
  bool isServer() const;
  const std::string& path() const;
  EngineVersion version() const;
  bool exclusive() const;
  bool readOnly() const;

  Workspace& workspace();

  // Recordsets. The source is a table or saved query name, or a Jet
  // "SELECT * FROM [T] WHERE ... ORDER BY ..." text.
  std::unique_ptr<Recordset> openRecordset(std::string_view source,
                                           RecordsetType type = RecordsetType::Dynaset,
                                           const RecordsetOptions& options = {});

  // Table definitions. Changes to an existing table (delete, rename, fields,
  // indexes) fail with 3211 while another database has it open for writing.
  std::vector<TableDef> tableDefs();                      // every table, system ones included
  std::optional<TableDef> tableDef(std::string_view name); // case-insensitive
  bool tableExists(std::string_view name);
  void createTable(const TableDef& def);                  // fields and indexes; 3010 when it exists
  void deleteTable(std::string_view name);                // 3376 when missing
  void renameTable(std::string_view from, std::string_view to);
  // Creates table `name` with the fields of `def` and every index of table `like`.
  void createTableLike(const TableDef& def, std::string_view like);

  // Fields.
  std::vector<FieldInfo> fields(std::string_view table);  // 3078 when missing
  void appendField(std::string_view table, const FieldDef& field);   // 3191 when it exists
  void deleteField(std::string_view table, std::string_view field);  // 3265 when missing

  // Indexes (names are per table, as in Jet).
  std::vector<IndexDef> indexes(std::string_view table);
  void createIndex(std::string_view table, const IndexDef& index);   // 3284 when it exists; 3022 when unique and rows clash
  void deleteIndex(std::string_view table, std::string_view index);

  // Saved queries, kept as views: "SELECT * FROM [T] [WHERE ...] [ORDER BY ...]",
  // or several such joined by UNION / UNION ALL.
  std::vector<QueryDef> queryDefs();
  void createQueryDef(std::string_view name, std::string_view jetSql);
  void deleteQueryDef(std::string_view name);

  // While deferred (outside any transaction only), commits stay atomic but
  // are not flushed to disk each on its own: a later commit or the end of
  // the deferral flushes them. A killed process keeps every commit; a
  // machine that loses power may lose the last ones, each whole. For long
  // loops of small batches, which need atomicity and not a flush a batch.
  void setDeferredFlush(bool on);

  // Deletes every row of `table` matching the Jet condition (all rows when
  // empty); returns the number deleted.
  std::int64_t deleteRows(std::string_view table, std::string_view condition);
  // The largest value of `column` over the rows of `table` matching the Jet
  // condition (every row when empty), read in one statement; null when no
  // row matches. 3265 for a column that is not there.
  Value maxValue(std::string_view table, std::string_view column, std::string_view condition = {});
  // Adds to `table` one row for each row of `source` (a table or saved
  // query) matching the Jet condition (every row when empty), in one
  // statement: all rows or, on an error, none. Columns of `table` not
  // listed get their defaults. Every name is checked against its table (3265
  // for a column that is not there) and the condition's literals and the
  // factors are bound as values. Returns the number of rows added.
  std::int64_t appendRows(std::string_view table, std::string_view source, std::string_view condition,
                          const std::vector<AppendColumn>& columns);

  // Maintenance on the open database.
  void setPassword(const std::string& oldPassword, const std::string& newPassword);  // needs exclusive open; 3031 when old is wrong
  void backup(const std::string& destPath);              // online copy of the open database (mode 0600)
  // The file as it is now, kept under `destPath` (3204 when that exists):
  // a hard link when the database is open exclusively, else an online copy.
  void keepCopy(const std::string& destPath);
  // Open exclusively only: `replacement`, a complete database file, takes
  // this file's name in one rename and the database closes. No other user
  // can open the file before the rename is done.
  void replaceFileAndClose(const std::string& replacement);
  // The storage's own check of the file: "ok" when it is sound. On a server:
  // "ok", or what is wrong (an index the server could not build, a layer's
  // table missing).
  std::string integrityCheck();
  // A server database's counterpart of compacting a file: every table
  // rewritten without its dead rows and its statistics renewed (VACUUM FULL,
  // ANALYZE); outside any transaction. 3251 on a file.
  void compactServer();

  // The engine behind this database (for the layer's own classes).
  Engine& engine();

 private:
  friend class Workspace;
  struct State;
  std::unique_ptr<State> s_;
};

// Copies `source` into a new file `dest` (which must not exist), rebuilt
// and without free space, keeping every row, definition and the password.
// `source` is only read; `dest` appears complete or not at all.
void compactDatabase(const std::string& source, const std::string& dest, const std::string& password);
// Checks the file's integrity and rebuilds it in place (through a compacted
// copy that replaces the file only when complete). A server database has
// every index of its tables rebuilt (REINDEX).
void repairDatabase(const std::string& path, const std::string& password);
// Opens the file exclusively and changes its password (3031 when old is wrong).
void changeDatabasePassword(const std::string& path, const std::string& oldPassword,
                            const std::string& newPassword);

}  // namespace platform::dao
