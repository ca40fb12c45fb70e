// The SQLite engine behind the DAO objects.
//
// Storage: one SQLite file in WAL mode, synchronous=FULL (a commit is on disk
// when it returns). Text and Memo columns are declared with the collation
// JETNOCASE (case folded for ASCII and Latin-1 letters); `jet_like(pattern,
// value)` gives Jet's Like; both are registered by SqlFunctions.h, which the
// SQLite shell extension shares. The declared column types carry the Jet types
// (see declType/parseDeclType). The layer's own tables:
//   MSysHalvik (key, value)            engine version, password salt/verifier
//   MSysIndexes (sqlname, tbl, name, isprimary)   Jet's per-table index names
//   MSysQueries (name, sql)            the Jet text of each saved query (a view)
//
// Keys are rowids. A new row goes above every key this database handed out or
// deleted, so a bookmark or a recordset never meets another row under an old
// key (the key of a row that another database deleted can come again). Table
// definitions are read once per schema version.
//
// Locks:
//  - the write lock is SQLite's (BEGIN IMMEDIATE), waited for at most the
//    lock timeout through SQLite's busy handler;
//  - exclusive opens and table locks live in the lock file "<name>.ldb"
//    beside the database: byte 0 is flock()ed shared by every open and
//    exclusively by an exclusive open; a table lock is an open-file-description
//    lock on one byte chosen by the table's name (shared for a writer's
//    recordset, exclusive for deny-write). Those locks belong to the open
//    lock file, so two databases in one process meet each other's locks too.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

#include "platform/dao/Database.h"
#include "platform/dao/Engine.h"
#include "platform/dao/EngineSql.h"
#include "platform/dao/Error.h"
#include "platform/dao/NameUtil.h"
#include "platform/dao/SqlFunctions.h"
#include "platform/dao/jet/JetSql.h"

namespace platform::dao {
namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- names and types

using sql::lookupOf;
using sql::quoteIdent;
using sql::quoteText;

void checkName(std::string_view name, const char* source) { sql::checkName(name, source, 64); }

// Writes a field's Jet type as the column type that parseDeclType reads back from the schema, so
// the two must change together. The names without a size are keys of that function's map; one
// missing there would fall to its substring tests and could come back as another type.
std::string declType(const FieldDef& f) {
  switch (f.type) {
    case FieldType::Boolean: return "BOOLEAN";
    case FieldType::Byte: return "TINYINT";
    case FieldType::Integer: return "SMALLINT";
    case FieldType::Long:
      // In SQLite an INTEGER PRIMARY KEY column is another name for the rowid, so the counter's
      // value is also the row's key.
      return (f.attributes & fieldAttr::AutoIncrement) ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "INTEGER";
    case FieldType::Currency: return "CURRENCY";
    case FieldType::Single: return "FLOAT4";
    case FieldType::Double: return "DOUBLE";
    case FieldType::Date: return "DATETIME";
    case FieldType::Binary: return "BINARY(" + std::to_string(f.size > 0 ? f.size : 255) + ")";
    case FieldType::Text:
      // A size of 0 or 300 becomes TEXT(255), 50 stays TEXT(50). SQLite does not enforce the
      // length; the number is kept so that the field's size can be read back.
      return "TEXT(" + std::to_string(f.size > 0 && f.size <= 255 ? f.size : 255) + ") COLLATE JETNOCASE";
    case FieldType::LongBinary: return "LONGBINARY";
    case FieldType::Memo: return "LONGTEXT COLLATE JETNOCASE";
    case FieldType::Guid: return "GUID";
  }
  return "TEXT";
}

// Rebuilds a field from what the schema reports: the bare type without its COLLATE clause, and pk
// telling whether the column belongs to the primary key. The two sized types are tried by prefix
// first, then the exact names, then substrings for types that declType does not write.
FieldDef parseDeclType(std::string name, std::string decl, bool pk) {
  FieldDef f;
  f.name = std::move(name);
  for (auto& c : decl) c = char(std::toupper(static_cast<unsigned char>(c)));
  auto sized = [&](const char* prefix, int dflt) {
    std::size_t n = std::strlen(prefix);
    // atoi stops at the closing bracket, so "TEXT(50)" gives 50, while a plain "TEXT" has no
    // bracket and takes the default.
    if (decl.size() > n && decl.compare(0, n, prefix) == 0 && decl[n] == '(') return std::atoi(decl.c_str() + n + 1);
    return dflt;
  };
  if (decl.rfind("TEXT", 0) == 0) {
    f.type = FieldType::Text;
    f.size = sized("TEXT", 255);
    return f;
  }
  if (decl.rfind("BINARY", 0) == 0) {
    f.type = FieldType::Binary;
    f.size = sized("BINARY", 255);
    return f;
  }
  static const std::map<std::string, FieldType> names = {
      {"BOOLEAN", FieldType::Boolean}, {"TINYINT", FieldType::Byte},     {"SMALLINT", FieldType::Integer},
      {"INTEGER", FieldType::Long},    {"CURRENCY", FieldType::Currency}, {"FLOAT4", FieldType::Single},
      {"DOUBLE", FieldType::Double},   {"DATETIME", FieldType::Date},     {"LONGBINARY", FieldType::LongBinary},
      {"LONGTEXT", FieldType::Memo},   {"GUID", FieldType::Guid}};
  auto it = names.find(decl);
  if (it != names.end()) {
    f.type = it->second;
  } else if (decl.find("INT") != std::string::npos) {
    // Types not in the map are sorted by what their names contain, and the order of the tests
    // decides: BIGINT becomes Long, BLOB LongBinary, and VARCHAR(20), which matches none of them,
    // Memo.
    f.type = FieldType::Long;
  } else if (decl.find("REAL") != std::string::npos || decl.find("FLOA") != std::string::npos ||
             decl.find("DOUB") != std::string::npos) {
    f.type = FieldType::Double;
  } else if (decl.find("BLOB") != std::string::npos) {
    f.type = FieldType::LongBinary;
  } else {
    f.type = FieldType::Memo;
  }
  // The counter attribute is not part of the type text; a Long column in the primary key is taken
  // for one.
  if (pk && f.type == FieldType::Long) f.attributes |= fieldAttr::AutoIncrement;
  f.size = fieldTypeSize(f.type, f.size);
  return f;
}

// ---------------------------------------------------------------- statements

[[noreturn]] void raise(sqlite3* db, int rc, int lockCode, const std::string& source) {
  // Extended result codes carry the primary code in their low byte, so the switch works on that
  // while rc keeps the detail needed to tell the constraints apart.
  int primary = rc & 0xFF;
  std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      // What a busy database means depends on the operation, so the caller chooses the DAO code:
      // reading, updating, saving and opening each pass their own.
      throw DaoError(lockCode, "Couldn't update; currently locked by another user.", source);
    case SQLITE_CONSTRAINT:
      // These two values are extended codes and arrive only because the constructor turned
      // extended codes on. Other constraint failures, such as NOT NULL, are reported as Internal
      // with SQLite's own text.
      if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
        throw DaoError(err::DuplicateKey,
                       "The changes you requested to the table were not successful because they would create "
                       "duplicate values in the index, primary key, or relationship.",
                       source);
      throw DaoError(err::Internal, msg, source);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      throw DaoError(err::CannotOpen, "The database is damaged or is not a database.", source);
    case SQLITE_READONLY:
      throw DaoError(err::ReadOnly, "Cannot update. Database or object is read-only.", source);
    case SQLITE_IOERR:
    case SQLITE_FULL:
      throw DaoError(err::DiskError, "Disk or network error.", source);
    case SQLITE_CANTOPEN:
      throw DaoError(err::FileNotFound, "Could not find file.", source);
    default:
      throw DaoError(err::Internal, msg, source);
  }
}

// Owns one prepared statement and finalizes it when destroyed. Failures to prepare or step are
// thrown as DaoError through raise; parameters count from 1 and columns from 0, as in SQLite. A
// statement left on a row keeps its read open, so long-lived ones must be reset after use.
class Stmt {
 public:
  Stmt() = default;
  Stmt(sqlite3* db, const std::string& sql, const std::string& source = "DAO.Database") : db_(db) {
    int rc = sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st_, nullptr);
    if (rc != SQLITE_OK) raise(db, rc, err::ReadLocked, source);
  }
  Stmt(Stmt&& o) noexcept : db_(o.db_), st_(o.st_) { o.st_ = nullptr; }
  // Swapping hands the old statement to the temporary, whose destructor finalizes it. This is how
  // the lazily prepared members are filled: an empty Stmt is replaced by a prepared one.
  Stmt& operator=(Stmt&& o) noexcept {
    std::swap(db_, o.db_);
    std::swap(st_, o.st_);
    return *this;
  }
  ~Stmt() { sqlite3_finalize(st_); }
  explicit operator bool() const { return st_ != nullptr; }
  sqlite3_stmt* get() const { return st_; }

  void reset() {
    // sqlite3_reset leaves the bound values in place; clearing them as well keeps a reused
    // statement from running with a value of its previous use.
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  void bind(int i, const Value& v) {
    switch (v.kind()) {
      case Value::Kind::Null: sqlite3_bind_null(st_, i); break;
      case Value::Kind::Integer: sqlite3_bind_int64(st_, i, v.asInt()); break;
      case Value::Kind::Real: sqlite3_bind_double(st_, i, v.asDouble()); break;
      case Value::Kind::Text: {
        std::string t = v.asText();
        // t ends with this block, before the statement is stepped, so SQLite must take its own
        // copy (SQLITE_TRANSIENT). The same holds for the blob below.
        sqlite3_bind_text(st_, i, t.data(), int(t.size()), SQLITE_TRANSIENT);
        break;
      }
      case Value::Kind::Blob: {
        std::string t = v.asText();
        sqlite3_bind_blob(st_, i, t.data(), int(t.size()), SQLITE_TRANSIENT);
        break;
      }
    }
  }
  void bind(int i, const jet::Literal& l) {
    switch (l.kind) {
      case jet::Literal::Kind::Null: sqlite3_bind_null(st_, i); break;
      case jet::Literal::Kind::Integer: sqlite3_bind_int64(st_, i, l.integer); break;
      case jet::Literal::Kind::Real:
      case jet::Literal::Kind::Date: sqlite3_bind_double(st_, i, l.real); break;
      case jet::Literal::Kind::Text:
        sqlite3_bind_text(st_, i, l.text.data(), int(l.text.size()), SQLITE_TRANSIENT);
        break;
    }
  }
  void bindText(int i, std::string_view t) { sqlite3_bind_text(st_, i, t.data(), int(t.size()), SQLITE_TRANSIENT); }
  // True while there is a row; throws on errors (lockCode for a busy database).
  bool step(int lockCode = err::ReadLocked, const std::string& source = "DAO.Database") {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The reset comes before the throw so that a cached statement is not left half-run; the error
    // text is still there for raise, since a reset reports the same failure again.
    sqlite3_reset(st_);
    raise(db_, rc, lockCode, source);
  }
  void run(int lockCode = err::UpdateLocked, const std::string& source = "DAO.Database") {
    while (step(lockCode, source)) {
    }
    sqlite3_reset(st_);
  }
  std::int64_t i64(int c) const { return sqlite3_column_int64(st_, c); }
  std::string text(int c) const {
    // The text is asked for before its byte count, since the call may convert the value. Using the
    // count keeps text with embedded zero bytes whole. NULL comes back as an empty string; callers
    // that care ask isNull.
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(st_, c))) : std::string();
  }
  bool isNull(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }

  // A column read as the Jet type of its field.
  Value value(int c, FieldType t) const {
    // SQLite lets a column hold values of another type than declared, so the stored type is looked
    // at first and the result is then shaped by the field's Jet type.
    int ct = sqlite3_column_type(st_, c);
    if (ct == SQLITE_NULL) return {};
    switch (t) {
      case FieldType::Boolean:
      case FieldType::Byte:
      case FieldType::Integer:
      case FieldType::Long:
        if (ct == SQLITE_INTEGER) return Value(static_cast<long long>(sqlite3_column_int64(st_, c)));
        // A real in a whole-number field is rounded, not cut off; under the default rounding mode
        // halves go to the even neighbour, so 2.5 reads as 2 and 3.5 as 4.
        return Value(static_cast<long long>(std::nearbyint(sqlite3_column_double(st_, c))));
      case FieldType::Currency:
      case FieldType::Single:
      case FieldType::Double:
      // CURRENCY and DATETIME columns have numeric affinity in SQLite, so 12.0 may be stored as
      // the integer 12; sqlite3_column_double turns it back into a real.
      case FieldType::Date: return Value(sqlite3_column_double(st_, c));
      case FieldType::Text:
      case FieldType::Memo: return Value(text(c));
      case FieldType::Binary:
      case FieldType::LongBinary:
      case FieldType::Guid: {
        auto p = static_cast<const char*>(sqlite3_column_blob(st_, c));
        return Value::blob(p ? std::string(p, std::size_t(sqlite3_column_bytes(st_, c))) : std::string());
      }
    }
    return {};
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
};

// index is the position of the last parameter bound, 0 at the start. It is advanced in place, so a
// caller can bind its own values before or after these and keep counting.
void bindAll(Stmt& st, int& index, const std::vector<jet::Literal>& params) {
  for (const auto& p : params) st.bind(++index, p);
}

// ---------------------------------------------------------------- lock file

off_t tableLockOffset(std::string_view table) {
  // Hashes the lower-cased name, so that "Orders" and "orders" lock the same byte. Every database
  // sharing a lock file must compute the same offset, so changing this breaks locking against
  // programs still using the old one.
  std::uint32_t h = 2166136261u;
  for (char c : table) h = (h ^ std::uint32_t(std::tolower(static_cast<unsigned char>(c)))) * 16777619u;
  // The result lies between 1 and 0x3FFFFFFF, which keeps byte 0 out of the table locks. Two names
  // may land on one byte; the cost is an unneeded conflict, not a missed one.
  return 1 + off_t(h % 0x3FFFFFFFu);
}

bool ofdLock(int fd, off_t at, bool exclusive) {
  // The braces zero the whole struct, which matters for l_pid: the kernel refuses an
  // open-file-description lock request when it is not 0.
  struct flock fl {};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  // SETLK does not wait; a conflict returns at once and retryUntil does the waiting. Asking again
  // for a byte already held converts the lock between shared and exclusive.
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Tries `attempt` until it succeeds or the timeout passes.
template <class F>
bool retryUntil(std::chrono::milliseconds timeout, F attempt) {
  // The attempt runs before the clock is looked at, so even a timeout of zero gets one try. The
  // pauses are 2, 4, 8, 16, 32 and then 50 ms, so the wait can overrun the timeout by up to one
  // pause.
  auto end = Clock::now() + timeout;
  auto pause = std::chrono::milliseconds(2);
  for (;;) {
    if (attempt()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

// ---------------------------------------------------------------- engine

class SqliteEngine;

// Reads and writes the rows of one table, or reads those of a query, for the recordsets above it.
// Statements are prepared on first use and cached by the shape of their SQL. It refers to its
// engine without owning it, so the engine must outlive it; the engine also keeps the memory of
// used keys that inserts and deletes here report to.
class SqliteTable : public TableAccess {
 public:
  SqliteTable(SqliteEngine& e, TableDef def, bool query, std::optional<jet::Translation> baseWhere,
              std::optional<jet::Translation> baseOrder);

  const TableDef& def() const override { return def_; }
  bool isQuery() const override { return query_; }
  std::vector<std::int64_t> keys(std::string_view filter, std::string_view sort) override;
  std::unordered_set<std::int64_t> matching(std::string_view criteria) override;
  bool fetch(std::int64_t key, Row& out) override;
  std::size_t fetchRange(std::int64_t lo, std::int64_t hi, std::vector<std::int64_t>& keys,
                         std::vector<Value>& values) override;
  std::size_t scanAfter(std::int64_t after, std::string_view filter, std::size_t limit,
                        std::vector<std::int64_t>& keys, std::vector<Value>& values) override;
  std::size_t fetchKeys(const std::vector<std::int64_t>& want, std::vector<std::int64_t>& keys,
                        std::vector<Value>& values) override;
  std::vector<std::int64_t> keysAfter(std::int64_t after, std::string_view filter) override;
  void rows(std::string_view filter, std::string_view sort, const RowSink& sink) override;
  std::int64_t insert(const std::vector<bool>& set, const Row& row) override;
  void update(std::int64_t key, const std::vector<bool>& set, const Row& row) override;
  bool remove(std::int64_t key) override;
  std::int64_t insertCopy(const TableAccess& source, std::int64_t key, int column, const Value& value) override;
  std::optional<std::vector<std::int64_t>> insertCopies(const TableAccess& source,
                                                        const std::vector<std::int64_t>& keys) override;
  std::int64_t removeMany(const std::vector<std::int64_t>& keys) override;
  std::optional<std::int64_t> seek(const IndexDef& index, SeekOp op, const std::vector<Value>& key,
                                   Row& out) override;
  std::vector<std::int64_t> keysByIndex(const IndexDef& index, std::string_view filter) override;

 private:
  sqlite3* db() const;
  // " WHERE ..." of the base condition and a filter, with their parameters.
  std::string where(std::string_view filter, std::vector<jet::Literal>& params) const;
  std::string orderBy(std::string_view sort, std::vector<jet::Literal>& params) const;
  // A view has no rowid of its own, so a query's rows are known by the number that fromClause
  // gives them.
  std::string keyExpr() const { return query_ ? "__k" : "rowid"; }
  std::string fromClause() const;
  void readRow(Stmt& st, int first, Row& out) const;
  // Steps a "SELECT key, columns..." to its end into keys and values; the number of rows.
  std::size_t readRows(Stmt& st, std::vector<std::int64_t>& keys, std::vector<Value>& values) const;
  // The key a new row must take, one above the greatest key ever given,
  // when that row was deleted (keys are not given again); none when the
  // table's own next key is higher.
  std::optional<std::int64_t> givenKey();
  // "INSERT INTO this (names) SELECT values FROM source": the columns of
  // this table found in `source` by name, `column` taking a parameter.
  std::string copyStatement(const TableAccess& source, int column, bool givenRowid) const;
  static std::string marks(std::size_t n) {
    std::string m;
    for (std::size_t i = 0; i < n; ++i) m += i ? ", ?" : "?";
    return m;
  }
  // One character per field: with the first and third of three fields set the mask is "101".
  // Writes with the same mask share one statement.
  std::string maskKey(const std::vector<bool>& set) const {
    std::string k;
    for (bool b : set) k += b ? '1' : '0';
    return k;
  }

  SqliteEngine& e_;
  TableDef def_;
  bool query_;
  std::optional<jet::Translation> baseWhere_, baseOrder_;
  std::string cols_;  // "c1","c2",...
  std::string qname_;
  Stmt fetch_, range_, remove_, scan_, top_;
  // The filter that scan_ was prepared for, and its parameters, which have to be bound again at
  // each call.
  std::string scanFilter_;
  std::vector<jet::Literal> scanParams_;
  // inserts_ and updates_ are keyed by field mask, an insert with an explicit rowid having "r" in
  // front; seeks_ is keyed by index name, operator and number of key values.
  std::map<std::string, Stmt> inserts_, updates_, seeks_;
  std::map<std::string, Stmt> copies_;  // copies and deletes of rows, by their kind and source
};

// One open database: its SQLite connection, its hold on the lock file, and what it remembers
// between calls, namely table definitions and the highest keys used. Table accessors and table
// locks refer back to it, so it must outlive them. Schema changes of several steps run inside a
// Savepoint, which keeps the SQLite schema and the MSys tables in step.
class SqliteEngine : public Engine {
 public:
  explicit SqliteEngine(const EngineOpen& how) : how_(how) {
    struct stat sb {};
    bool exists = ::stat(how.path.c_str(), &sb) == 0;
    if (how.create && exists)
      throw DaoError(err::DatabaseExists, "Database already exists.", "DAO.DBEngine");
    if (!how.create && !exists)
      throw DaoError(err::FileNotFound, "Could not find file '" + how.path + "'.", "DAO.DBEngine");
    if (how.create) {
      // O_EXCL makes this creation the real test for an existing file, should one appear after the
      // stat above. Creating it here also gives it mode 0600, and SQLite is then opened without
      // its create flag.
      int fd = ::open(how.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) throw DaoError(err::DiskError, "Could not create file '" + how.path + "'.", "DAO.DBEngine");
      ::close(fd);
    }
    // The lock comes before SQLite touches the file, so an exclusive open elsewhere is met first.
    // The destructor does not run when a constructor throws, so each failure from here on undoes
    // the earlier steps by hand.
    try {
      openLockFile();
    } catch (...) {
      if (how.create) ::unlink(how.path.c_str());
      throw;
    }
    // NOMUTEX turns off SQLite's own locking of the connection, so the caller must keep two
    // threads from using one engine at the same time.
    int flags = (how.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(how.path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      // A failed open usually still leaves a handle that has to be closed. raise is therefore
      // given no connection below and takes its text from the code alone.
      sqlite3_close_v2(db_);
      db_ = nullptr;
      releaseLockFile();
      if (how.create) ::unlink(how.path.c_str());
      raise(nullptr, rc, err::FileInUse, "DAO.DBEngine");
    }
    try {
      sqlite3_extended_result_codes(db_, 1);
      // Set before the first statement, so that the setup below also waits for a busy database
      // instead of failing at once.
      sqlite3_busy_timeout(db_, int(how.lockTimeout.count()));
      // Comes before any table is used: a statement that needs the JETNOCASE collation cannot be
      // prepared on a connection that does not know it.
      if (int fn = registerSqlFunctions(db_); fn != SQLITE_OK) raise(db_, fn, err::FileInUse, "DAO.DBEngine");
      // The WAL mode is recorded in the file and switching to it writes there, so a read-only open
      // takes the file as it finds it. synchronous belongs to the connection and is set each time.
      if (!how.readOnly) exec("PRAGMA journal_mode=WAL", err::FileInUse);
      exec("PRAGMA synchronous=FULL", err::FileInUse);
      if (how.create) {
        exec("CREATE TABLE MSysHalvik (key TEXT PRIMARY KEY COLLATE NOCASE, value TEXT)");
        exec("CREATE TABLE MSysIndexes (sqlname TEXT PRIMARY KEY, tbl TEXT COLLATE NOCASE, "
             "name TEXT COLLATE NOCASE, isprimary INTEGER)");
        exec("CREATE TABLE MSysQueries (name TEXT PRIMARY KEY COLLATE NOCASE, sql TEXT)");
      } else {
        // A valid SQLite file without MSysHalvik was not made by this layer and is refused here,
        // before any caller can rely on the other MSys tables.
        Stmt st(db_, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='MSysHalvik'");
        if (!st.step(err::FileInUse) || st.i64(0) != 1)
          throw DaoError(err::CannotOpen, "Unrecognized database format '" + how.path + "'.", "DAO.DBEngine");
      }
    } catch (...) {
      sqlite3_close_v2(db_);
      db_ = nullptr;
      releaseLockFile();
      if (how.create) ::unlink(how.path.c_str());
      throw;
    }
  }

  ~SqliteEngine() override { close(); }

  void close() override {
    if (!db_) return;
    // Work not committed is dropped at close. The result is ignored, since close also runs from
    // the destructor and has no one to tell.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);  // statements still held by recordsets finish the close when finalized
    // A null db_ marks the engine as closed: handle() throws from then on, and a second close
    // returns at once.
    db_ = nullptr;
    releaseLockFile();
  }
  bool isClosed() const override { return db_ == nullptr; }

  // SQLite gives a new row one more than the greatest key in the table, so the
  // key of a deleted (or rolled back) last row would come again. Keys that this
  // database handed out or deleted are remembered, and a new row goes above them.
  static std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }
  // After this database's own insert of the greatest key, the next one goes
  // above it without a look at the table; a delete or a rollback asks for one.
  void noteInsert(std::string_view table, std::int64_t key) {
    auto& k = highKey_[lower(table)];
    // When the insert is the highest so far, the table's top row is known and check can be off.
    // For example, after key 7 SQLite itself gives 8, so the next insert needs no explicit key.
    if (key >= k.high) k = {key, false};
  }
  void noteDelete(std::string_view table, std::int64_t key) {
    auto& k = highKey_[lower(table)];
    // With high at 7 and row 7 deleted, the table may end at 6 and SQLite would give 7 again.
    // check makes the next insert look and take 8 instead.
    k = {std::max(k.high, key), true};
  }
  void rolledBack() {
    // The rows that reached the remembered heights may be gone, so each table is looked at again;
    // high itself stays, because those keys were already handed out.
    for (auto& [table, k] : highKey_) k.check = true;
    described_.clear();  // a rolled back schema change may come back under the same version
  }
  // The key a new row must go above, when the table's own greatest key may be lower.
  std::optional<std::int64_t> highKey(std::string_view table) const {
    auto it = highKey_.find(lower(table));
    // No entry means this database has neither inserted into nor deleted from the table, and
    // SQLite's own numbering is used.
    if (it == highKey_.end() || !it->second.check) return std::nullopt;
    return it->second.high;
  }

  sqlite3* handle() const {
    if (!db_) throw DaoError(err::ObjectClosed, "Object invalid or no longer set.", "DAO.Database");
    return db_;
  }

  void exec(const std::string& sql, int lockCode = err::UpdateLocked, const std::string& source = "DAO.Database") {
    Stmt st(handle(), sql, source);
    st.run(lockCode, source);
  }

  // IMMEDIATE takes the write lock now. A plain BEGIN would take it at the first write, when the
  // transaction has already read and may be refused halfway through.
  void begin() override { exec("BEGIN IMMEDIATE", err::TableInUse, "DAO.Workspace"); }
  void commit(CommitOption option) override {
    exec("COMMIT", err::SaveLocked, "DAO.Workspace");
    // The flush moves the log into the main file. PASSIVE moves what it can without waiting for
    // readers or writers, and its result is ignored because the commit stands either way.
    if (option == CommitOption::ForceFlush)
      sqlite3_wal_checkpoint_v2(handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  // WAL with synchronous=NORMAL while deferred: each commit is appended to
  // the log in one piece and synced with a later one; turning it off syncs
  // what is pending through a checkpoint.
  void setDeferredFlush(bool on) override {
    exec(on ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL", err::TableInUse, "DAO.Database");
    // The threshold counts pages in the log: at 16000 automatic checkpoints, which have to sync,
    // come far less often than at SQLite's default of 1000.
    exec(on ? "PRAGMA wal_autocheckpoint=16000" : "PRAGMA wal_autocheckpoint=1000", err::TableInUse, "DAO.Database");
    if (!on) sqlite3_wal_checkpoint_v2(handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  void rollback() override {  // also after the engine ended the transaction by itself
    // Done before the early return, because a transaction that the engine ended by itself has also
    // undone inserts and schema changes.
    rolledBack();
    if (!inTransaction()) return;
    exec("ROLLBACK", err::SaveLocked, "DAO.Workspace");
  }
  bool inTransaction() const override { return db_ && !sqlite3_get_autocommit(db_); }
  void savepoint(int level) override { exec("SAVEPOINT s" + std::to_string(level), err::TableInUse, "DAO.Workspace"); }
  void releaseSavepoint(int level) override { exec("RELEASE s" + std::to_string(level), err::SaveLocked, "DAO.Workspace"); }
  void rollbackToSavepoint(int level) override {
    rolledBack();
    // ROLLBACK TO undoes the work but leaves the savepoint on SQLite's stack; the RELEASE after it
    // takes it off, so that the same level can be opened again.
    exec("ROLLBACK TO s" + std::to_string(level), err::SaveLocked, "DAO.Workspace");
    exec("RELEASE s" + std::to_string(level), err::SaveLocked, "DAO.Workspace");
  }

  std::optional<std::string> property(const std::string& key) override {
    // The key column collates NOCASE, so a key is found in any case. A missing key gives nullopt,
    // while a stored NULL would read as an empty string.
    Stmt st(handle(), "SELECT value FROM MSysHalvik WHERE key=?");
    st.bindText(1, key);
    if (!st.step()) return std::nullopt;
    return st.text(0);
  }
  void setProperty(const std::string& key, const std::optional<std::string>& value) override {
    if (value) {
      // REPLACE relies on the primary key of the table: an existing row whose key differs only in
      // case is replaced, not doubled.
      Stmt st(handle(), "INSERT OR REPLACE INTO MSysHalvik(key, value) VALUES(?, ?)");
      st.bindText(1, key);
      st.bindText(2, *value);
      st.run();
    } else {
      Stmt st(handle(), "DELETE FROM MSysHalvik WHERE key=?");
      st.bindText(1, key);
      st.run();
    }
  }

  // The stored name and kind ("table"/"view") of a schema object, by a name in any case.
  std::optional<std::pair<std::string, std::string>> object(std::string_view name) {
    // Also gives the name as stored, which callers use from there on in SQL and in the MSys
    // tables. NOCASE folds ASCII letters only, so names that differ in the case of an accented
    // letter are different objects.
    Stmt st(handle(),
            "SELECT name, type FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE");
    st.bindText(1, name);
    if (!st.step()) return std::nullopt;
    return std::make_pair(st.text(0), st.text(1));
  }

  // Accepts tables but not views, so a saved query given where a table is needed is reported as
  // not found.
  std::string storedTable(std::string_view name, const char* source = "DAO.TableDefs") {
    auto o = object(name);
    if (!o || o->second != "table")
      throw DaoError(err::TableNotFound,
                     "The database engine cannot find the input table or query '" + std::string(name) +
                         "'.",
                     source);
    return o->first;
  }

  std::vector<std::string> tableNames() override {
    std::vector<std::string> out;
    // In LIKE an underscore matches any character, so it is escaped to leave out just the names
    // starting with "sqlite_", such as sqlite_sequence. The MSys tables stay in the list; describe
    // marks them as system objects.
    Stmt st(handle(), "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                      "ORDER BY rowid");
    while (st.step()) out.push_back(st.text(0));
    return out;
  }

  std::vector<FieldDef> columnsOf(const std::string& stored) {
    std::vector<FieldDef> out;
    Stmt st(handle(), "SELECT name, type, pk FROM pragma_table_info(?)");
    st.bindText(1, stored);
    while (st.step()) out.push_back(parseDeclType(st.text(0), st.text(1), st.i64(2) != 0));
    return out;
  }

  std::vector<IndexDef> indexesOf(const std::string& stored) {
    std::vector<IndexDef> out;
    // Origin 'c' keeps the indexes made by CREATE INDEX and leaves out those SQLite makes itself
    // for PRIMARY KEY and UNIQUE columns. The outer join keeps an index that has no row in
    // MSysIndexes.
    Stmt list(handle(),
              "SELECT il.name, il.\"unique\", ix.name, ix.isprimary FROM pragma_index_list(?) il "
              "LEFT JOIN MSysIndexes ix ON ix.sqlname = il.name WHERE il.origin = 'c' ORDER BY il.seq DESC");
    list.bindText(1, stored);
    while (list.step()) {
      IndexDef d;
      std::string sqlName = list.text(0);
      d.unique = list.i64(1) != 0;
      // Without a row in MSysIndexes the SQLite name serves as the Jet name, and the NULL
      // isprimary below reads as 0, so such an index is not primary.
      d.name = list.isNull(2) ? sqlName : list.text(2);
      d.primary = list.i64(3) != 0;
      // index_xinfo is used because it reports the direction of each column. It also lists the
      // rowid that SQLite appends to an index, which key = 1 leaves out.
      Stmt cols(handle(), "SELECT name, desc FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno");
      cols.bindText(1, sqlName);
      while (cols.step()) d.fields.push_back({cols.text(0), cols.i64(1) != 0});
      out.push_back(std::move(d));
    }
    return out;
  }

  std::optional<TableDef> table(std::string_view name) override {
    const Described* d = describe(name);
    if (!d) return std::nullopt;
    return d->def;
  }

  // Definitions read from the schema, kept while its version stays the same
  // (any change of the schema, by any connection, changes the version).
  struct Described {
    TableDef def;
    bool view = false;
  };
  // Returns null when no such table or view exists. The pointer leads into described_ and stays
  // good until that map is cleared, which a later describe, a rollback or a failed schema change
  // may do; callers copy the definition if they need it longer.
  const Described* describe(std::string_view name) {
    if (!schemaVersion_) schemaVersion_ = Stmt(handle(), "PRAGMA schema_version");
    std::int64_t version = schemaVersion_.step() ? schemaVersion_.i64(0) : -1;
    // Without the reset the statement would stay on its row and keep a read open on the database.
    schemaVersion_.reset();
    if (version != describedVersion_) {
      // One changed version drops all definitions, not just the one asked for, since the number
      // does not tell which object changed.
      described_.clear();
      describedVersion_ = version;
    }
    std::string key = lower(name);
    if (auto it = described_.find(key); it != described_.end()) return &it->second;
    auto o = object(name);
    if (!o) return nullptr;
    Described d;
    d.def.name = o->first;
    d.def.fields = columnsOf(d.def.name);
    d.view = o->second == "view";
    if (!d.view) {
      if (startsWithNoCase(d.def.name, "MSys")) d.def.attributes = attr::SystemObject;
      d.def.indexes = indexesOf(d.def.name);
    }
    return &described_.emplace(key, std::move(d)).first->second;
  }

  void createTable(const TableDef& def) override {
    checkName(def.name, "DAO.TableDefs");
    // object finds tables and views alike, so a table cannot take the name of a saved query
    // either.
    if (object(def.name))
      throw DaoError(err::TableExists, "Table '" + def.name + "' already exists.", "DAO.TableDefs");
    if (def.fields.empty())
      throw DaoError(err::InvalidArgument, "Table '" + def.name + "' has no fields.", "DAO.TableDefs");
    std::string sql = "CREATE TABLE " + quoteIdent(def.name) + " (";
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
      checkName(def.fields[i].name, "DAO.Fields");
      // Each name is compared with those before it without regard to case, so "Id" and "ID" clash
      // here with a DAO error instead of an error from SQLite.
      for (std::size_t j = 0; j < i; ++j)
        if (equalsNoCase(def.fields[j].name, def.fields[i].name))
          throw DaoError(err::FieldExists, "Field '" + def.fields[i].name + "' is defined more than once.",
                         "DAO.Fields");
      if (i) sql += ", ";
      sql += quoteIdent(def.fields[i].name) + " " + declType(def.fields[i]);
    }
    sql += ")";
    // Covers the table and its indexes: if the third index fails, the table and the first two go
    // as well. createIndexOn opens a savepoint of the same name inside this one, which SQLite
    // allows, matching the innermost.
    Savepoint sp(*this);
    exec(sql);
    for (const auto& ix : def.indexes) createIndexOn(def.name, ix);
    sp.release();
  }

  void dropTable(std::string_view name) override {
    auto o = object(name);
    if (!o || o->second != "table")
      throw DaoError(err::NoSuchTable, "Table '" + std::string(name) + "' does not exist.", "DAO.TableDefs");
    if (startsWithNoCase(o->first, "MSys"))
      throw DaoError(err::ReadOnly, "Cannot delete a system table.", "DAO.TableDefs");
    Savepoint sp(*this);
    {
      // DROP TABLE takes the table's indexes with it but knows nothing of MSysIndexes. Rows left
      // there would meet the same SQLite index names when the table is made again.
      Stmt st(handle(), "DELETE FROM MSysIndexes WHERE tbl = ?");
      st.bindText(1, o->first);
      st.run();
    }
    exec("DROP TABLE " + quoteIdent(o->first), err::TableInUse);
    sp.release();
  }

  void renameTable(std::string_view from, std::string_view to) override {
    std::string stored = storedTable(from);
    checkName(to, "DAO.TableDefs");
    // A hit on the table itself is let through, so that a rename can change just the case, as from
    // "orders" to "Orders".
    if (auto o = object(to); o && !equalsNoCase(o->first, stored))
      throw DaoError(err::TableExists, "Table '" + std::string(to) + "' already exists.", "DAO.TableDefs");
    Savepoint sp(*this);
    exec("ALTER TABLE " + quoteIdent(stored) + " RENAME TO " + quoteIdent(to), err::TableInUse);
    // The rows follow the table, but the SQLite names of its indexes keep the old table name as
    // their prefix; createIndexOn allows for that.
    Stmt st(handle(), "UPDATE MSysIndexes SET tbl = ? WHERE tbl = ?");
    st.bindText(1, to);
    st.bindText(2, stored);
    st.run();
    sp.release();
  }

  void addField(std::string_view table, const FieldDef& field) override {
    std::string stored = storedTable(table, "DAO.Fields");
    checkName(field.name, "DAO.Fields");
    for (const auto& f : columnsOf(stored))
      if (equalsNoCase(f.name, field.name))
        throw DaoError(err::FieldExists, "Field '" + field.name + "' already exists.", "DAO.Fields");
    FieldDef f = field;
    f.attributes &= ~fieldAttr::AutoIncrement;  // a counter can only be made with its table
    // The column goes in after the existing ones, and rows already there read as NULL in it.
    exec("ALTER TABLE " + quoteIdent(stored) + " ADD COLUMN " + quoteIdent(f.name) + " " + declType(f),
         err::TableInUse);
  }

  void dropField(std::string_view table, std::string_view field) override {
    std::string stored = storedTable(table, "DAO.Fields");
    std::string col;
    for (const auto& f : columnsOf(stored))
      if (equalsNoCase(f.name, field)) col = f.name;
    if (col.empty()) throw DaoError(err::ItemNotFound, "Item not found in this collection.", "DAO.Fields");
    // Each field of each index is checked, so a column is refused even when it is the last of
    // several in one index. The index has to be dropped first.
    for (const auto& ix : indexesOf(stored))
      for (const auto& f : ix.fields)
        if (equalsNoCase(f.name, col))
          throw DaoError(err::FieldInIndex, "Cannot delete a field that is part of an index.", "DAO.Fields");
    exec("ALTER TABLE " + quoteIdent(stored) + " DROP COLUMN " + quoteIdent(col), err::TableInUse);
  }

  void createIndexOn(const std::string& stored, const IndexDef& index) {
    checkName(index.name, "DAO.Indexes");
    if (index.fields.empty()) throw DaoError(err::InvalidArgument, "An index needs fields.", "DAO.Indexes");
    // Jet index names have to be unique within one table only, so the check goes over this table's
    // indexes, not over the whole database.
    for (const auto& ix : indexesOf(stored))
      if (equalsNoCase(ix.name, index.name))
        throw DaoError(err::IndexExists, "Index '" + index.name + "' already exists.", "DAO.Indexes");
    auto cols = columnsOf(stored);
    std::string list;
    for (const auto& f : index.fields) {
      auto it = std::find_if(cols.begin(), cols.end(), [&](const FieldDef& c) { return equalsNoCase(c.name, f.name); });
      if (it == cols.end())
        throw DaoError(err::ItemNotFound, "Field '" + f.name + "' of index '" + index.name + "' not found.",
                       "DAO.Indexes");
      if (!list.empty()) list += ", ";
      // The column is written with its stored name, whatever case the caller used.
      list += quoteIdent(it->name) + (f.descending ? " DESC" : "");
    }
    // SQLite index names are shared by the whole database, so the table's name goes in front. If
    // index X of table T survives a rename of T to U, it is still "T_X"; a new T with an index X
    // then gets "T_X2".
    std::string sqlName = stored + "_" + index.name;
    for (int n = 2; object(sqlName) || indexExists(sqlName); ++n) sqlName = stored + "_" + index.name + std::to_string(n);
    // Jet's primary index becomes an ordinary unique index in SQLite, and its role is kept in
    // isprimary. On a table that already holds duplicates the creation fails with DuplicateKey and
    // leaves nothing behind.
    bool unique = index.unique || index.primary;
    Savepoint sp(*this);
    exec(std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " + quoteIdent(sqlName) + " ON " +
             quoteIdent(stored) + " (" + list + ")",
         err::TableInUse, "DAO.Indexes");
    Stmt st(handle(), "INSERT INTO MSysIndexes(sqlname, tbl, name, isprimary) VALUES(?, ?, ?, ?)");
    st.bindText(1, sqlName);
    st.bindText(2, stored);
    st.bindText(3, index.name);
    st.bind(4, Value(index.primary ? 1 : 0));
    st.run();
    sp.release();
  }

  bool indexExists(const std::string& sqlName) {
    Stmt st(handle(), "SELECT 1 FROM sqlite_master WHERE type='index' AND name = ? COLLATE NOCASE");
    st.bindText(1, sqlName);
    return st.step();
  }

  void createIndex(std::string_view table, const IndexDef& index) override {
    createIndexOn(storedTable(table, "DAO.Indexes"), index);
  }

  void dropIndex(std::string_view table, std::string_view index) override {
    std::string stored = storedTable(table, "DAO.Indexes");
    // Looks for the Jet name where one is recorded and for the SQLite name otherwise, which
    // matches the names that indexesOf reports.
    Stmt st(handle(), "SELECT il.name FROM pragma_index_list(?) il LEFT JOIN MSysIndexes ix ON ix.sqlname = il.name "
                      "WHERE il.origin = 'c' AND coalesce(ix.name, il.name) = ? COLLATE NOCASE");
    st.bindText(1, stored);
    st.bindText(2, index);
    if (!st.step()) throw DaoError(err::ItemNotFound, "Item not found in this collection.", "DAO.Indexes");
    std::string sqlName = st.text(0);
    // The SELECT is still on its row, and SQLite refuses to drop an index while another statement
    // of the connection is reading. The name was copied out just before.
    st.reset();
    Savepoint sp(*this);
    exec("DROP INDEX " + quoteIdent(sqlName), err::TableInUse, "DAO.Indexes");
    Stmt del(handle(), "DELETE FROM MSysIndexes WHERE sqlname = ?");
    del.bindText(1, sqlName);
    del.run();
    sp.release();
  }

  std::vector<QueryDef> queries() override {
    std::vector<QueryDef> out;
    Stmt st(handle(), "SELECT name, sql FROM MSysQueries ORDER BY rowid");
    while (st.step()) out.push_back({st.text(0), st.text(1)});
    return out;
  }

  std::function<jet::ColumnLookup(std::string_view)> tableLookups(std::vector<std::unique_ptr<TableDef>>& keep) {
    return sql::tableLookups([this](std::string_view t) { return table(t); }, keep);
  }

  // Stores a saved query twice: as a view holding the translated SQL, which reads use, and as the
  // Jet text in MSysQueries, which queries() gives back. Both are written in one savepoint, so
  // neither exists without the other.
  void createQuery(std::string_view name, std::string_view jetSql) override {
    checkName(name, "DAO.QueryDefs");
    if (object(name)) throw DaoError(err::TableExists, "Object '" + std::string(name) + "' already exists.", "DAO.QueryDefs");
    std::string view;
    std::vector<std::unique_ptr<TableDef>> keep;
    try {
      // Each SELECT of a union is parsed and translated on its own and joined again with the
      // joiner that stood before it.
      for (const auto& [joiner, text] : sql::unionParts(jetSql)) {
        jet::SelectStatement s = jet::parseSelect(text, tableLookups(keep));
        auto o = object(s.table);
        std::string part = "SELECT ";
        if (s.columns.empty()) {
          part += "*";
        } else {
          for (std::size_t i = 0; i < s.columns.size(); ++i) part += (i ? ", " : "") + quoteIdent(s.columns[i]);
        }
        // A table that exists is written with its stored name. An unknown one keeps the name
        // given.
        part += " FROM " + quoteIdent(o ? o->first : s.table);
        // SQLite allows no parameters in a view, so the literals that other statements bind are
        // written into the text here.
        if (s.where && !s.where->sql.empty()) part += " WHERE " + sql::inlineParams(*s.where, text, false);
        if (s.order && !s.order->sql.empty()) part += " ORDER BY " + sql::inlineParams(*s.order, text, false);
        view += joiner + part;
      }
    } catch (const jet::JetError& e) {
      throw DaoError(e.daoCode(), e.what(), "DAO.QueryDefs");
    }
    Savepoint sp(*this);
    exec("CREATE VIEW " + quoteIdent(name) + " AS " + view, err::TableInUse, "DAO.QueryDefs");
    Stmt st(handle(), "INSERT INTO MSysQueries(name, sql) VALUES(?, ?)");
    st.bindText(1, name);
    st.bindText(2, jetSql);
    st.run();
    sp.release();
  }

  void dropQuery(std::string_view name) override {
    auto o = object(name);
    // Checked as a view, so that a table of that name is not dropped through the query interface.
    if (!o || o->second != "view") throw DaoError(err::ItemNotFound, "Item not found in this collection.", "DAO.QueryDefs");
    Savepoint sp(*this);
    exec("DROP VIEW " + quoteIdent(o->first), err::TableInUse, "DAO.QueryDefs");
    Stmt st(handle(), "DELETE FROM MSysQueries WHERE name = ?");
    st.bindText(1, o->first);
    st.run();
    sp.release();
  }

  std::unique_ptr<TableAccess> access(std::string_view name) override {
    const Described* d = describe(name);
    if (!d)
      throw DaoError(err::TableNotFound,
                     "The database engine cannot find the input table or query '" + std::string(name) +
                         "'.",
                     "DAO.Database");
    // The definition is copied into the accessor, which therefore keeps its fields even if the
    // cache is cleared or the schema changes later.
    return std::make_unique<SqliteTable>(*this, d->def, d->view, std::nullopt, std::nullopt);
  }

  std::unique_ptr<TableAccess> accessSelect(std::string_view jetSelect) override {
    std::vector<std::unique_ptr<TableDef>> keep;
    jet::SelectStatement s;
    try {
      s = jet::parseSelect(jetSelect, tableLookups(keep));
    } catch (const jet::JetError& e) {
      throw DaoError(e.daoCode(), e.what(), "DAO.Database");
    }
    auto d = table(s.table);
    if (!d) throw DaoError(err::TableNotFound, "Cannot find the input table or query '" + s.table + "'.", "DAO.Database");
    if (!s.columns.empty()) {
      // The fields are put in the order the SELECT names them, because the column list and the
      // rows read by SqliteTable both follow the order of def_.fields.
      std::vector<FieldDef> chosen;
      for (const auto& c : s.columns)
        for (const auto& f : d->fields)
          if (f.name == c) chosen.push_back(f);
      d->fields = std::move(chosen);
    }
    // Worked out before the call below, which moves *d away. The result of object is used
    // unchecked because table() has just found the same name.
    bool query = object(d->name)->second == "view";
    return std::make_unique<SqliteTable>(*this, std::move(*d), query, s.where, s.order);
  }

  // Deletes the matching rows of a stored table and returns their number; an empty condition
  // deletes all of them. The literals of the condition are bound, not written into the statement.
  std::int64_t deleteWhere(std::string_view table, std::string_view condition) override {
    auto d = table_or_throw(table);
    jet::Translation t;
    try {
      t = jet::translateCondition(condition, lookupOf(d));
    } catch (const jet::JetError& e) {
      throw DaoError(e.daoCode(), e.what(), "DAO.Database");
    }
    {
      // The greatest key is noted before the delete, since afterwards it may be gone. If that row
      // survives, no harm is done: givenKey sees that the table still reaches this height and lets
      // SQLite number the next row.
      Stmt top(handle(), "SELECT max(rowid) FROM " + quoteIdent(d.name));
      if (top.step() && !top.isNull(0)) noteDelete(d.name, top.i64(0));
    }
    std::string sql = "DELETE FROM " + quoteIdent(d.name);
    if (!t.sql.empty()) sql += " WHERE " + t.sql;
    Stmt st(handle(), sql);
    int i = 0;
    bindAll(st, i, t.params);
    st.run(err::UpdateLocked);
    return sqlite3_changes64(handle());
  }

  Value maxOf(std::string_view table, std::string_view column, std::string_view condition) override {
    auto d = table_or_throw(table);
    const FieldDef* field = nullptr;
    for (const auto& f : d.fields)
      if (equalsNoCase(f.name, column)) field = &f;
    if (!field)
      throw DaoError(err::ItemNotFound, "Item not found in this collection.", "DAO.Database");
    jet::Translation t;
    try {
      t = jet::translateCondition(condition, lookupOf(d));
    } catch (const jet::JetError& e) {
      throw DaoError(e.daoCode(), e.what(), "DAO.Database");
    }
    std::string sql = "SELECT max(" + quoteIdent(field->name) + ") FROM " + quoteIdent(d.name);
    if (!t.sql.empty()) sql += " WHERE " + t.sql;
    Stmt st(handle(), sql);
    int i = 0;
    bindAll(st, i, t.params);
    // max without a GROUP BY yields one row even when nothing matches; its value is then NULL, and
    // value() turns that into an empty Value.
    if (!st.step()) return {};
    return st.value(0, field->type);
  }

  std::int64_t insertSelect(std::string_view table, std::string_view source, std::string_view condition,
                            const std::vector<AppendColumn>& columns) override {
    auto dest = table_or_throw(table);
    const Described* from = describe(source);
    if (!from)
      throw DaoError(err::TableNotFound,
                     "The database engine cannot find the input table or query '" + std::string(source) + "'.",
                     "DAO.Database");
    // Copied because the pointer from describe is good only until the cache is next cleared.
    const TableDef src = from->def;
    jet::Translation where;
    try {
      where = jet::translateCondition(condition, lookupOf(src));
    } catch (const jet::JetError& e) {
      throw DaoError(e.daoCode(), e.what(), "DAO.Database");
    }
    // Values go in as parameters in the order they appear in the text.
    sql::AppendLists lists = sql::appendColumns(dest, src, columns);
    std::vector<Value> values;
    std::string names, exprs;
    // A key this database handed out or deleted is not given again.
    const std::optional<std::int64_t> above = highKey(dest.name);
    if (above) {
      names = "rowid";
      // Numbers the new rows upwards from the remembered key: with 12 remembered, three rows get
      // 13, 14 and 15.
      exprs = "? + row_number() OVER ()";
      values.emplace_back(static_cast<long long>(*above));
    }
    if (!lists.names.empty()) {
      names += (names.empty() ? "" : ", ") + lists.names;
      exprs += (exprs.empty() ? "" : ", ") + lists.exprs;
      values.insert(values.end(), lists.values.begin(), lists.values.end());
    }
    if (names.empty()) return 0;
    std::string sql = "INSERT INTO " + quoteIdent(dest.name) + " (" + names + ") SELECT " + exprs + " FROM " +
                      quoteIdent(src.name);
    // The condition comes last in the text, so its parameters are bound after those of the column
    // list, with i counting on through both.
    if (!where.sql.empty()) sql += " WHERE " + where.sql;
    Stmt st(handle(), sql);
    int i = 0;
    for (const auto& v : values) st.bind(++i, v);
    bindAll(st, i, where.params);
    st.run(err::UpdateLocked);
    const std::int64_t added = sqlite3_changes64(handle());
    if (added > 0) {
      // The greatest key is read back so that noteInsert can record it and spare the next insert a
      // look at the table.
      Stmt top(handle(), "SELECT max(rowid) FROM " + quoteIdent(dest.name));
      if (top.step() && !top.isNull(0)) noteInsert(dest.name, top.i64(0));
    }
    return added;
  }

  // Returns a copy of a stored table's definition. The result of table() is used unchecked because
  // storedTable has just found that name.
  TableDef table_or_throw(std::string_view name) {
    std::string stored = storedTable(name, "DAO.Database");
    return *table(stored);
  }

  // Table locks are counted per open database: its own recordsets never
  // conflict with each other, other databases (in this process or another) do.
  class HeldLock : public TableLock {
   public:
    HeldLock(SqliteEngine& e, off_t at, bool exclusive) : e_(e), at_(at), exclusive_(exclusive) {}
    // Giving the lock back is tied to this object's lifetime. It may outlive close(), when
    // unlockTable just lowers the count, but not the engine itself.
    ~HeldLock() override { e_.unlockTable(at_, exclusive_); }

   private:
    SqliteEngine& e_;
    off_t at_;
    bool exclusive_;
  };

  std::unique_ptr<TableLock> lockTable(std::string_view table, bool denyWrite) override {
    off_t at = tableLockOffset(table);
    auto& held = held_[at];
    // The lock file is asked only when the hold has to grow. With one writer's recordset open the
    // counts are {1, 0}: a second writer needs nothing, while a deny-write must turn the shared
    // lock into an exclusive one. Once exclusive, a further share is already covered.
    bool needed = denyWrite ? held.second == 0 : held.first == 0 && held.second == 0;
    if (needed && lockFd_ >= 0 &&
        !retryUntil(how_.lockTimeout, [&] { return ofdLock(lockFd_, at, denyWrite); }))
      throw DaoError(denyWrite ? err::TableInUse : err::TableExclusive,
                     denyWrite ? "Couldn't lock table '" + std::string(table) + "'; currently in use by another user."
                               : "Table '" + std::string(table) + "' is exclusively locked by another user.",
                     "DAO.Database");
    (denyWrite ? held.second : held.first)++;
    return std::make_unique<HeldLock>(*this, at, denyWrite);
  }

  void unlockTable(off_t at, bool exclusive) {
    auto it = held_.find(at);
    // Nothing is recorded for this byte, so there is nothing to give back.
    if (it == held_.end()) return;
    auto& held = it->second;
    (exclusive ? held.second : held.first)--;
    // Without a lock file, or after close has released it, there are counts but no byte to unlock.
    if (lockFd_ < 0) return;
    // The byte is freed when the last holder of either kind goes. Freeing it earlier would drop
    // the lock for the recordsets that remain, since they all share one open file.
    if (held.first == 0 && held.second == 0) {
      struct flock fl {};
      fl.l_type = F_UNLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = at;
      fl.l_len = 1;
      fcntl(lockFd_, F_OFD_SETLK, &fl);
      held_.erase(it);
    } else if (exclusive && held.second == 0) {
      // From {2, 1} to {2, 0}: two writers' recordsets remain, so the byte is turned back to
      // shared rather than freed, and other databases may write again.
      ofdLock(lockFd_, at, false);  // back to the share of this database's writers
    }
  }

  // Writes a compacted copy under a temporary name and moves it into place, replacing a file
  // already there. SQLite runs no VACUUM inside a transaction, so none may be open.
  void copyTo(const std::string& destPath) override {
    std::string tmp = destPath + ".tmp";
    ::unlink(tmp.c_str());
    // The file is made beforehand to fix its mode at 0600; VACUUM INTO accepts an existing file as
    // long as it is empty. A leftover of an earlier copy was removed just above, which O_EXCL
    // needs.
    int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw DaoError(err::DiskError, "Could not create file '" + tmp + "'.", "DAO.DBEngine");
    ::close(fd);
    try {
      Stmt st(handle(), "VACUUM INTO ?", "DAO.DBEngine");
      st.bindText(1, tmp);
      st.run(err::FileInUse, "DAO.DBEngine");
    } catch (...) {
      ::unlink(tmp.c_str());
      throw;
    }
    // The copy is on disk before it takes the name (a repair replaces the
    // database with it), and the new name is on disk before we return.
    if (!syncFile(tmp)) {
      ::unlink(tmp.c_str());
      throw DaoError(err::DiskError, "Could not write file '" + tmp + "'.", "DAO.DBEngine");
    }
    // A journal left by an earlier file of that name must not be applied to this one.
    ::unlink((destPath + "-wal").c_str());
    ::unlink((destPath + "-shm").c_str());
    // Within one file system rename swaps the name in a single step, so anyone opening destPath
    // finds either the old file or the complete new one.
    if (::rename(tmp.c_str(), destPath.c_str()) != 0) {
      ::unlink(tmp.c_str());
      throw DaoError(err::DiskError, "Could not write file '" + destPath + "'.", "DAO.DBEngine");
    }
    syncFolderOf(destPath);
  }

  // A rename or a new link lives in the directory, so that has to be synced too. "/data/a.mdb"
  // syncs "/data", "a.mdb" syncs ".", and "/a.mdb" syncs "/". A failure is not reported.
  static void syncFolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    syncFile(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
  }

  static bool syncFile(const std::string& path) {
    // A read-only descriptor is enough for fsync, and lets the same function serve for
    // directories, which cannot be opened for writing.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  }

  // SQLite answers with the single line "ok" when it finds nothing wrong, otherwise with one row
  // per problem; the rows are joined with line breaks.
  std::string integrityCheck() override {
    Stmt st(handle(), "PRAGMA integrity_check", "DAO.DBEngine");
    std::string out;
    while (st.step(err::FileInUse, "DAO.DBEngine")) out += (out.empty() ? "" : "\n") + st.text(0);
    return out;
  }

  // Writes a fresh copy beside the database and puts it in its place. The ".repair" name keeps the
  // copy in the same folder, so that the final rename stays within one file system. After success
  // the engine is closed; on failure the copy is removed.
  void rebuildAndClose() override {
    std::string rebuilt = how_.path + ".repair";
    copyTo(rebuilt);
    try {
      replaceAndClose(rebuilt);
    } catch (...) {
      ::unlink(rebuilt.c_str());
      throw;
    }
  }

  // Moves every commit of the journal into the main file and empties the
  // journal; false when some of it could not be moved (another reader).
  bool checkpointAll() {
    // SQLite leaves both counters at -1 for a database that is not in WAL mode, so such a file
    // counts as fully moved. Inside a write transaction the call fails and the result is false.
    int logFrames = -1, done = -1;
    int rc = sqlite3_wal_checkpoint_v2(handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &done);
    return rc == SQLITE_OK && logFrames == done;
  }

  void keepAs(const std::string& destPath) override {
    struct stat sb {};
    // lstat does not follow links, so a symbolic link counts as taken even when its target is
    // missing.
    if (::lstat(destPath.c_str(), &sb) == 0)
      throw DaoError(err::DatabaseExists, "Database '" + destPath + "' already exists.", "DAO.DBEngine");
    // A link shares the main file, so it is a whole database only when the
    // journal holds nothing of its own.
    if (how_.exclusive && checkpointAll() && ::link(how_.path.c_str(), destPath.c_str()) == 0) {
      // After the link both names lead to one file. Replacing the database by rename leaves the
      // old content under destPath, but a write made in place would show under both names. When
      // linking is not possible, for instance across file systems, a full copy is made below.
      syncFolderOf(destPath);
      return;
    }
    copyTo(destPath);
  }

  void replaceAndClose(const std::string& replacement) override {
    if (!how_.exclusive)
      throw DaoError(err::FileInUse, "The database must be opened exclusively to be replaced.", "DAO.DBEngine");
    // The journal of this file must not be applied to its replacement: it is
    // emptied first, then removed once the file is closed.
    checkpointAll();
    // close() gives up lockFd_, and with it the exclusive hold. An flock lasts until the last
    // duplicate of its descriptor is closed, so this one keeps other opens out until the rename is
    // done.
    int keep = lockFd_ >= 0 ? ::dup(lockFd_) : -1;  // the same open file: its lock stays held
    close();
    ::unlink((how_.path + "-wal").c_str());
    ::unlink((how_.path + "-shm").c_str());
    // The engine is closed by now whether or not the rename succeeds; on failure the old database
    // is still under its name and the caller has to open it again.
    int rc = ::rename(replacement.c_str(), how_.path.c_str());
    if (rc == 0) syncFolderOf(how_.path);
    if (keep >= 0) ::close(keep);
    if (rc != 0) throw DaoError(err::DiskError, "Could not replace '" + how_.path + "'.", "DAO.DBEngine");
  }

  // A savepoint around a definition change, so that a failure leaves nothing half done.
  class Savepoint {
   public:
    // Outside a transaction SAVEPOINT starts one, and the matching RELEASE commits it. Inside a
    // workspace transaction it only nests, and the change waits for the outer commit.
    explicit Savepoint(SqliteEngine& e) : e_(e) { e_.exec("SAVEPOINT ddl", err::TableInUse); }
    void release() {
      e_.exec("RELEASE ddl", err::TableInUse);
      // Set after the RELEASE has succeeded, so that if it throws, the destructor still undoes the
      // change.
      done_ = true;
    }
    ~Savepoint() {
      if (!done_ && e_.db_) {
        // Definitions read during the failed change describe a schema that is being undone, and
        // its version number may be used again for another one.
        e_.described_.clear();
        // sqlite3_exec is used because exec() throws, which would end the program while another
        // exception is unwinding. ROLLBACK TO keeps the savepoint, so the RELEASE has to follow.
        sqlite3_exec(e_.db_, "ROLLBACK TO ddl", nullptr, nullptr, nullptr);
        sqlite3_exec(e_.db_, "RELEASE ddl", nullptr, nullptr, nullptr);
      }
    }

   private:
    SqliteEngine& e_;
    bool done_ = false;
  };

 private:
  void openLockFile() {
    lockPath_ = lockFilePath(how_.path);
    // Created when missing, so the first open of a database makes its lock file.
    lockFd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
      if (how_.exclusive)
        throw DaoError(err::FileInUse, "Couldn't lock file '" + how_.path + "'.", "DAO.DBEngine");
      return;  // a read-only folder: no locks to share, like a read-only share
    }
    int mode = how_.exclusive ? LOCK_EX : LOCK_SH;
    // LOCK_NB makes each try return at once, which lets retryUntil enforce the timeout; a blocking
    // flock could wait without end.
    if (!retryUntil(how_.lockTimeout, [&] { return ::flock(lockFd_, mode | LOCK_NB) == 0; })) {
      ::close(lockFd_);
      lockFd_ = -1;
      throw DaoError(err::FileInUse, "Couldn't use '" + how_.path + "'; file already in use.", "DAO.DBEngine");
    }
  }
  void releaseLockFile() {
    // The file itself stays on disk. Were it removed, a later open would create and lock a new
    // file of the same name while others still held the old one.
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
  }

  EngineOpen how_;
  Stmt schemaVersion_;
  std::map<std::string, Described> described_;  // by lower-cased name
  std::int64_t describedVersion_ = -1;
  struct HighKey {
    std::int64_t high = 0;  // the greatest key handed out or deleted
    bool check = false;     // the table may hold no row at `high` any more
  };
  std::map<std::string, HighKey> highKey_;  // by lower-cased table name
  // A byte stands for a table name by its hash, so two names that share a byte also share these
  // counts.
  std::map<off_t, std::pair<int, int>> held_;  // table lock byte -> {shared, exclusive} holders
  sqlite3* db_ = nullptr;
  int lockFd_ = -1;
  std::string lockPath_;
};

// ---------------------------------------------------------------- table access

SqliteTable::SqliteTable(SqliteEngine& e, TableDef def, bool query, std::optional<jet::Translation> baseWhere,
                         std::optional<jet::Translation> baseOrder)
    : e_(e), def_(std::move(def)), query_(query), baseWhere_(std::move(baseWhere)), baseOrder_(std::move(baseOrder)) {
  // The order of fields fixes the column positions that readRow and readRows depend on.
  for (std::size_t i = 0; i < def_.fields.size(); ++i) cols_ += (i ? ", " : "") + quoteIdent(def_.fields[i].name);
  qname_ = quoteIdent(def_.name);
}

sqlite3* SqliteTable::db() const { return e_.handle(); }

std::string SqliteTable::fromClause() const {
  // The numbering happens inside, before any filter or sort is applied outside, so a row has the
  // same key in keys, matching and fetch. The keys are positions in the view's output and hold
  // only as long as that output stays the same.
  if (query_) return "(SELECT row_number() OVER () AS __k, * FROM " + qname_ + ")";
  return qname_;
}

std::string SqliteTable::where(std::string_view filter, std::vector<jet::Literal>& params) const {
  return sql::whereClause(baseWhere_, filter, def_, jet::Dialect::Sqlite, params);
}

std::string SqliteTable::orderBy(std::string_view sort, std::vector<jet::Literal>& params) const {
  return sql::orderClause(baseOrder_, sort, def_, jet::Dialect::Sqlite, keyExpr(), params);
}

void SqliteTable::readRow(Stmt& st, int first, Row& out) const {
  // Resized each time because rows() moves its Row out to the sink and may get it back empty.
  out.resize(def_.fields.size());
  for (std::size_t i = 0; i < def_.fields.size(); ++i) out[i] = st.value(first + int(i), def_.fields[i].type);
}

// The values are appended flat, one row after the other: with three fields the second row read
// here takes the fourth to sixth values added. Both vectors are added to, not cleared.
std::size_t SqliteTable::readRows(Stmt& st, std::vector<std::int64_t>& keys, std::vector<Value>& values) const {
  std::size_t n = 0;
  while (st.step(err::ReadLocked, "DAO.Recordset")) {
    keys.push_back(st.i64(0));
    for (std::size_t i = 0; i < def_.fields.size(); ++i) values.push_back(st.value(1 + int(i), def_.fields[i].type));
    ++n;
  }
  sqlite3_reset(st.get());
  return n;
}

std::vector<std::int64_t> SqliteTable::keys(std::string_view filter, std::string_view sort) {
  std::vector<jet::Literal> params;
  std::string sql = "SELECT " + keyExpr() + " FROM " + fromClause();
  sql += where(filter, params);
  sql += orderBy(sort, params);
  Stmt st(db(), sql, "DAO.Recordset");
  int i = 0;
  bindAll(st, i, params);
  std::vector<std::int64_t> out;
  while (st.step(err::ReadLocked, "DAO.Recordset")) out.push_back(st.i64(0));
  return out;
}

// Gives the same keys as keys() but as a set and without an order, which suits asking whether a
// given row meets the criteria.
std::unordered_set<std::int64_t> SqliteTable::matching(std::string_view criteria) {
  std::vector<jet::Literal> params;
  std::string sql = "SELECT " + keyExpr() + " FROM " + fromClause() + where(criteria, params);
  Stmt st(db(), sql, "DAO.Recordset");
  int i = 0;
  bindAll(st, i, params);
  std::unordered_set<std::int64_t> out;
  while (st.step(err::ReadLocked, "DAO.Recordset")) out.insert(st.i64(0));
  return out;
}

bool SqliteTable::fetch(std::int64_t key, Row& out) {
  if (!fetch_) fetch_ = Stmt(db(), "SELECT " + cols_ + " FROM " + fromClause() + " WHERE " + keyExpr() + " = ?", "DAO.Recordset");
  sqlite3_reset(fetch_.get());
  // The single parameter is overwritten at each call, so a plain reset is enough and the bindings
  // need no clearing.
  sqlite3_bind_int64(fetch_.get(), 1, key);
  bool found = fetch_.step(err::ReadLocked, "DAO.Recordset");
  if (found) readRow(fetch_, 0, out);
  // The row has been copied out by now; the reset ends the read, so the cached statement does not
  // pin an old state of the database between calls.
  sqlite3_reset(fetch_.get());
  return found;
}

std::size_t SqliteTable::fetchRange(std::int64_t lo, std::int64_t hi, std::vector<std::int64_t>& keys,
                                    std::vector<Value>& values) {
  if (!range_)
    range_ = Stmt(db(),
                  "SELECT " + keyExpr() + ", " + cols_ + " FROM " + fromClause() + " WHERE " + keyExpr() +
                      " BETWEEN ? AND ? ORDER BY " + keyExpr(),
                  "DAO.Recordset");
  // Both ends are included, and keys in the range that have no row are simply passed over, so
  // fewer rows than hi - lo + 1 may come back.
  sqlite3_reset(range_.get());
  sqlite3_bind_int64(range_.get(), 1, lo);
  sqlite3_bind_int64(range_.get(), 2, hi);
  return readRows(range_, keys, values);
}

std::size_t SqliteTable::fetchKeys(const std::vector<std::int64_t>& want, std::vector<std::int64_t>& keys,
                                   std::vector<Value>& values) {
  // A prepared lookup per key: no round trips to save on a file.
  std::size_t n = 0;
  Row row;
  for (std::int64_t k : want) {
    // A row that no longer exists is left out, so keys can be shorter than want; the order of want
    // is kept. The caller has to match rows by key, not by position.
    if (!fetch(k, row)) continue;
    keys.push_back(k);
    values.insert(values.end(), std::make_move_iterator(row.begin()), std::make_move_iterator(row.end()));
    ++n;
  }
  return n;
}

std::size_t SqliteTable::scanAfter(std::int64_t after, std::string_view filter, std::size_t limit,
                                   std::vector<std::int64_t>& keys, std::vector<Value>& values) {
  // Reading on with the same filter reuses the statement; another filter has another text and
  // needs a new one. The test for scan_ covers the first call, where an empty filter would equal
  // the empty scanFilter_.
  if (!scan_ || scanFilter_ != filter) {
    scanParams_.clear();
    std::string w = where(filter, scanParams_);
    w = w.empty() ? " WHERE rowid > ?" : w + " AND rowid > ?";
    // Starting after a key rather than at an offset lets SQLite go straight to it. To read on, the
    // caller passes the last key it got. The statement names rowid and the bare table, so it
    // serves stored tables, not queries.
    scan_ = Stmt(db(), "SELECT rowid, " + cols_ + " FROM " + qname_ + w + " ORDER BY rowid LIMIT ?", "DAO.Recordset");
    scanFilter_ = filter;
  }
  scan_.reset();
  int b = 0;
  bindAll(scan_, b, scanParams_);
  sqlite3_bind_int64(scan_.get(), ++b, after);
  // The bind order follows the text: the filter's parameters, then the key, then the limit. The
  // largest size_t becomes -1 here, which SQLite takes as no limit.
  sqlite3_bind_int64(scan_.get(), ++b, std::int64_t(limit));
  return readRows(scan_, keys, values);
}

std::vector<std::int64_t> SqliteTable::keysAfter(std::int64_t after, std::string_view filter) {
  std::vector<jet::Literal> params;
  std::string w = where(filter, params);
  // With a filter the new condition joins the existing WHERE; without one it has to start it.
  w = w.empty() ? " WHERE rowid > ?" : w + " AND rowid > ?";
  Stmt st(db(), "SELECT rowid FROM " + qname_ + w + " ORDER BY rowid", "DAO.Recordset");
  int b = 0;
  bindAll(st, b, params);
  sqlite3_bind_int64(st.get(), ++b, after);
  std::vector<std::int64_t> out;
  while (st.step(err::ReadLocked, "DAO.Recordset")) out.push_back(st.i64(0));
  return out;
}

void SqliteTable::rows(std::string_view filter, std::string_view sort, const RowSink& sink) {
  std::vector<jet::Literal> params;
  std::string sql = "SELECT " + keyExpr() + ", " + cols_ + " FROM " + fromClause();
  sql += where(filter, params);
  sql += orderBy(sort, params);
  Stmt st(db(), sql, "DAO.Recordset");
  int i = 0;
  bindAll(st, i, params);
  Row r;
  while (st.step(err::ReadLocked, "DAO.Recordset")) {
    readRow(st, 1, r);
    // The sink runs while the statement is still on its row, so the read stays open until the last
    // row has been delivered.
    sink(st.i64(0), std::move(r));
  }
}

// Decides whether the next insert has to name its rowid. The table is queried only when highKey
// reports a remembered key that the table may no longer reach; a plain run of inserts costs no
// extra SELECT.
std::optional<std::int64_t> SqliteTable::givenKey() {
  auto hw = e_.highKey(def_.name);
  if (!hw) return std::nullopt;
  if (!top_) top_ = Stmt(db(), "SELECT max(rowid) FROM " + qname_, "DAO.Recordset");
  top_.reset();
  // True when the table still holds a row at or above the remembered key, in which case SQLite's
  // own next key is high enough. An empty table gives NULL and so does not count.
  const bool below = top_.step(err::ReadLocked, "DAO.Recordset") && !top_.isNull(0) && top_.i64(0) >= *hw;
  top_.reset();
  if (below) return std::nullopt;
  // With 9 remembered and rows up to 7 left, the new row takes 10, where SQLite alone would have
  // given 8.
  return *hw + 1;
}

std::int64_t SqliteTable::insert(const std::vector<bool>& set, const Row& row) {
  if (query_) throw DaoError(err::ReadOnly, "Cannot update. Database or object is read-only.", "DAO.Recordset");
  const std::optional<std::int64_t> given = givenKey();
  const bool above = given.has_value();
  // A statement with an explicit rowid has one more parameter, so it must not share a cache entry
  // with the plain one for the same fields.
  std::string key = (above ? "r" : "") + maskKey(set);
  auto it = inserts_.find(key);
  if (it == inserts_.end()) {
    std::string names = above ? "rowid" : "", marks = above ? "?" : "";
    for (std::size_t i = 0; i < set.size(); ++i)
      if (set[i]) {
        names += (names.empty() ? "" : ", ") + quoteIdent(def_.fields[i].name);
        marks += marks.empty() ? "?" : ", ?";
      }
    // With no field set and no key to give, there is no column list to write, and SQLite wants
    // DEFAULT VALUES instead.
    std::string sql = names.empty() ? "INSERT INTO " + qname_ + " DEFAULT VALUES"
                                    : "INSERT INTO " + qname_ + " (" + names + ") VALUES (" + marks + ")";
    it = inserts_.emplace(key, Stmt(db(), sql, "DAO.Recordset")).first;
  }
  Stmt& st = it->second;
  st.reset();
  int b = 0;
  // The rowid stands first in the column list, so it takes the first parameter; the set fields
  // follow in field order, as when the statement was built.
  if (above) sqlite3_bind_int64(st.get(), ++b, *given);
  for (std::size_t i = 0; i < set.size(); ++i)
    if (set[i]) st.bind(++b, row[i]);
  st.run(err::UpdateLocked, "DAO.Recordset");
  std::int64_t k = sqlite3_last_insert_rowid(db());
  // Records the new top key. After an explicit key this also turns the check off, so the following
  // inserts go back to SQLite's numbering.
  e_.noteInsert(def_.name, k);
  return k;
}

void SqliteTable::update(std::int64_t key, const std::vector<bool>& set, const Row& row) {
  if (query_) throw DaoError(err::ReadOnly, "Cannot update. Database or object is read-only.", "DAO.Recordset");
  std::string mask = maskKey(set);
  // Nothing to set would leave an empty SET list, which is not valid SQL. The call then returns
  // without looking whether the row still exists.
  if (mask.find('1') == std::string::npos) return;
  auto it = updates_.find(mask);
  if (it == updates_.end()) {
    std::string assigns;
    for (std::size_t i = 0; i < set.size(); ++i)
      if (set[i]) assigns += (assigns.empty() ? "" : ", ") + quoteIdent(def_.fields[i].name) + " = ?";
    it = updates_.emplace(mask, Stmt(db(), "UPDATE " + qname_ + " SET " + assigns + " WHERE rowid = ?", "DAO.Recordset")).first;
  }
  Stmt& st = it->second;
  st.reset();
  int b = 0;
  for (std::size_t i = 0; i < set.size(); ++i)
    if (set[i]) st.bind(++b, row[i]);
  sqlite3_bind_int64(st.get(), ++b, key);
  st.run(err::UpdateLocked, "DAO.Recordset");
  // SQLite counts a matched row as changed even when the values are the same, so zero means that
  // no row has this key any more.
  if (sqlite3_changes(db()) == 0)
    throw DaoError(err::RecordDeleted, "Record is deleted.", "DAO.Recordset");
}

// Copies one row inside SQLite without bringing its values into the program. The field at position
// column takes value instead of the source's; a position outside the fields, such as -1, copies
// without replacing any.
std::int64_t SqliteTable::insertCopy(const TableAccess& source, std::int64_t key, int column, const Value& value) {
  if (query_ || source.isQuery())
    throw DaoError(err::NotSupported, "Operation is not supported for this type of object.", "DAO.Recordset");
  const std::optional<std::int64_t> given = givenKey();
  const bool above = given.has_value();
  // The source's name is part of the key because the statement text names that table.
  const std::string cacheKey = (above ? "r" : "") + std::to_string(column) + "|" + source.def().name;
  auto it = copies_.find(cacheKey);
  if (it == copies_.end()) {
    it = copies_.emplace(cacheKey, Stmt(db(), copyStatement(source, column, above) + " WHERE rowid = ?", "DAO.Recordset"))
             .first;
  }
  Stmt& st = it->second;
  st.reset();
  int b = 0;
  if (above) sqlite3_bind_int64(st.get(), ++b, *given);
  if (column >= 0 && column < int(def_.fields.size())) st.bind(++b, value);
  // The source key comes last, after the optional rowid and the optional value, as the "?" marks
  // stand in the text.
  sqlite3_bind_int64(st.get(), ++b, key);
  st.run(err::UpdateLocked, "DAO.Recordset");
  if (sqlite3_changes(db()) == 0) throw DaoError(err::RecordDeleted, "Record is deleted.", "DAO.Recordset");
  std::int64_t k = sqlite3_last_insert_rowid(db());
  e_.noteInsert(def_.name, k);
  return k;
}

std::string SqliteTable::copyStatement(const TableAccess& source, int column, bool givenRowid) const {
  const sql::ColumnLists lists = sql::copyColumns(def_, source.def(), column);
  // The rowid goes in front of the copied columns in both lists, which is why the callers bind it
  // first.
  std::string names = givenRowid ? "rowid" : "", values = givenRowid ? "?" : "";
  if (!lists.names.empty()) {
    names += (names.empty() ? "" : ", ") + lists.names;
    values += (values.empty() ? "" : ", ") + lists.values;
  }
  return "INSERT INTO " + qname_ + " (" + names + ") SELECT " + values + " FROM " + quoteIdent(source.def().name);
}

// Copies many rows with one statement and returns the new keys. They follow the ascending order of
// the source keys, so the first result belongs to the smallest key given, wherever that stood in
// the list.
std::optional<std::vector<std::int64_t>> SqliteTable::insertCopies(const TableAccess& source,
                                                                   const std::vector<std::int64_t>& keys) {
  if (query_ || source.isQuery())
    throw DaoError(err::NotSupported, "Operation is not supported for this type of object.", "DAO.Recordset");
  if (keys.empty()) return std::vector<std::int64_t>{};
  // One statement cannot give each row a key of its own here, so nullopt reports that nothing was
  // copied; insertCopy can then copy row by row with explicit keys.
  if (givenKey()) return std::nullopt;
  const std::string cacheKey = "*" + std::to_string(keys.size()) + "|" + source.def().name;
  auto it = copies_.find(cacheKey);
  if (it == copies_.end()) {
    // ORDER BY fixes which copy gets which new key. The number of marks depends on the number of
    // keys, so the cache key contains that count.
    const std::string sql = copyStatement(source, -1, false) + " WHERE rowid IN (" + marks(keys.size()) + ") ORDER BY rowid";
    it = copies_.emplace(cacheKey, Stmt(db(), sql, "DAO.Recordset")).first;
  }
  Stmt& st = it->second;
  st.reset();
  for (std::size_t i = 0; i < keys.size(); ++i) sqlite3_bind_int64(st.get(), int(i) + 1, keys[i]);
  st.run(err::UpdateLocked, "DAO.Recordset");
  const std::int64_t n = sqlite3_changes(db());
  // Fewer rows than keys means that a source row is gone, or that a key was given twice, as IN
  // finds it once. The rows already copied are left for the caller's transaction to undo.
  if (n != std::int64_t(keys.size())) throw DaoError(err::RecordDeleted, "Record is deleted.", "DAO.Recordset");
  // One statement numbers its rows one after the other.
  const std::int64_t last = sqlite3_last_insert_rowid(db());
  e_.noteInsert(def_.name, last);
  std::vector<std::int64_t> added;
  // With last at 12 and three rows copied, the keys are 10, 11 and 12.
  for (std::int64_t k = last - n + 1; k <= last; ++k) added.push_back(k);
  return added;
}

std::int64_t SqliteTable::removeMany(const std::vector<std::int64_t>& keys) {
  if (query_) throw DaoError(err::ReadOnly, "Cannot update. Database or object is read-only.", "DAO.Recordset");
  if (keys.empty()) return 0;
  // copies_ also holds insertCopy's statements, where column -1 gives "-1|Name"; this key has no
  // bar, so the two cannot meet.
  const std::string cacheKey = "-" + std::to_string(keys.size());
  auto it = copies_.find(cacheKey);
  if (it == copies_.end())
    it = copies_.emplace(cacheKey, Stmt(db(), "DELETE FROM " + qname_ + " WHERE rowid IN (" + marks(keys.size()) + ")",
                                        "DAO.Recordset")).first;
  Stmt& st = it->second;
  st.reset();
  for (std::size_t i = 0; i < keys.size(); ++i) sqlite3_bind_int64(st.get(), int(i) + 1, keys[i]);
  st.run(err::UpdateLocked, "DAO.Recordset");
  // The largest key asked for is noted even if its row was already gone; that can only push the
  // next new key higher.
  e_.noteDelete(def_.name, *std::max_element(keys.begin(), keys.end()));
  return sqlite3_changes(db());
}

bool SqliteTable::remove(std::int64_t key) {
  if (query_) throw DaoError(err::ReadOnly, "Cannot update. Database or object is read-only.", "DAO.Recordset");
  if (!remove_) remove_ = Stmt(db(), "DELETE FROM " + qname_ + " WHERE rowid = ?", "DAO.Recordset");
  sqlite3_reset(remove_.get());
  sqlite3_bind_int64(remove_.get(), 1, key);
  remove_.run(err::UpdateLocked, "DAO.Recordset");
  // Already deleted, perhaps by another database: the caller learns it from the result, and no key
  // is noted.
  if (sqlite3_changes(db()) == 0) return false;
  e_.noteDelete(def_.name, key);
  return true;
}

// Finds the first row in index order that meets the comparison, and fills out only when there is
// one. key may hold fewer values than the index has fields; the comparison then covers just the
// leading ones.
std::optional<std::int64_t> SqliteTable::seek(const IndexDef& index, SeekOp op, const std::vector<Value>& key,
                                              Row& out) {
  if (key.empty() || key.size() > index.fields.size())
    throw DaoError(err::InvalidArgument, "Invalid argument.", "DAO.Recordset");
  // The operator and the number of values shape the SQL, so both belong to the key along with the
  // index name.
  std::string cacheKey = index.name + "|" + std::to_string(int(op)) + "|" + std::to_string(key.size());
  auto it = seeks_.find(cacheKey);
  if (it == seeks_.end()) {
    std::string lhs, rhs, cond;
    for (std::size_t i = 0; i < key.size(); ++i) {
      lhs += (i ? ", " : "") + quoteIdent(index.fields[i].name);
      rhs += i ? ", ?" : "?";
      cond += (i ? " AND " : "") + quoteIdent(index.fields[i].name) + " = ?";
    }
    // Less and LessEqual want the nearest row below the key, which is the first one when the order
    // is turned round.
    bool backwards = op == SeekOp::Less || op == SeekOp::LessEqual;
    std::string order;
    // The order uses all fields of the index, even those without a key value, and then the rowid,
    // so that among equal rows the same one is found each time.
    for (std::size_t i = 0; i < index.fields.size(); ++i)
      order += (i ? ", " : "") + quoteIdent(index.fields[i].name) + (backwards ? " DESC" : "");
    order += backwards ? ", rowid DESC" : ", rowid";
    // Indexed by the number of the SeekOp, so this list must keep the order of that enumeration.
    const char* ops[] = {"=", ">=", ">", "<", "<="};
    // Row values compare field by field from the left: (2, 1) > (1, 9) holds because 2 > 1
    // decides. Comparing each field separately and joining with AND would miss that row.
    std::string w = op == SeekOp::Equal ? cond : "(" + lhs + ") " + ops[int(op)] + " (" + rhs + ")";
    std::string sql = "SELECT rowid, " + cols_ + " FROM " + qname_ + " WHERE " + w + " ORDER BY " + order + " LIMIT 1";
    it = seeks_.emplace(cacheKey, Stmt(db(), sql, "DAO.Recordset")).first;
  }
  Stmt& st = it->second;
  st.reset();
  for (std::size_t i = 0; i < key.size(); ++i) st.bind(int(i) + 1, key[i]);
  std::optional<std::int64_t> found;
  if (st.step(err::ReadLocked, "DAO.Recordset")) {
    found = st.i64(0);
    readRow(st, 1, out);
  }
  sqlite3_reset(st.get());
  return found;
}

// Lists all keys that pass the filter in the order of the index, each field in its own direction,
// with the rowid settling ties.
std::vector<std::int64_t> SqliteTable::keysByIndex(const IndexDef& index, std::string_view filter) {
  std::vector<jet::Literal> params;
  std::string sql = "SELECT rowid FROM " + qname_ + where(filter, params) + " ORDER BY ";
  for (const auto& f : index.fields) sql += quoteIdent(f.name) + (f.descending ? " DESC, " : ", ");
  sql += "rowid";
  Stmt st(db(), sql, "DAO.Recordset");
  int i = 0;
  bindAll(st, i, params);
  std::vector<std::int64_t> out;
  while (st.step(err::ReadLocked, "DAO.Recordset")) out.push_back(st.i64(0));
  return out;
}

}  // namespace

std::unique_ptr<Engine> openSqliteEngine(const EngineOpen& how) { return std::make_unique<SqliteEngine>(how); }

std::string lockFilePath(const std::string& dbPath) {
  std::string p = dbPath;
  std::size_t slash = p.rfind('/');
  std::size_t dot = p.rfind('.');
  // A dot counts only within the file's own name: "/data/a.mdb" gives "/data/a.ldb", while
  // "/data.d/a" has its dot before the last slash and gives "/data.d/a.ldb".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.erase(dot);
  return p + ".ldb";
}

}  // namespace platform::dao
