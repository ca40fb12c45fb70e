/*
 * Implements an open database on top of an engine, which is a SQLite file or a PostgreSQL server
 * depending on the path. Database keeps one Shared block with the engine, the transaction counters
 * and the open recordsets; a successful open makes a new block, and close empties it and lets it
 * go. Changes to an existing table first take a lock on that table. Workspace calls land in
 * Shared, which maps nested BeginTrans levels and edit locks onto one engine transaction with
 * savepoints. The free functions near the end open a database exclusively for one maintenance
 * task.
 */
#include "platform/dao/Database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/dao/Engine.h"
#include "platform/dao/NameUtil.h"
#include "platform/dao/RecordsetImpl.h"
#include "platform/dao/Server.h"
#include "platform/dao/Shared.h"
#include "platform/sys/Hash.h"

namespace platform::dao {
namespace {

constexpr int kMaxNesting = 5;
// Applies to new verifiers: each file records its own count in pwiter, so a change here leaves
// existing passwords working. It must stay within the limit that passwordMatches accepts.
constexpr std::uint32_t kPasswordIterations = 20000;

// Database::open compares the stored property with "Access97" and takes anything else as
// Access2000, so these texts must stay as they are.
const char* versionName(EngineVersion v) { return v == EngineVersion::Access97 ? "Access97" : "Access2000"; }

// The verifier of a password: PBKDF2 over a fresh salt; none for an empty password.
void storePassword(Engine& e, const std::string& password) {
  // All three properties go together, since a leftover pwhash would still demand a password.
  if (password.empty()) {
    e.setProperty("pwsalt", std::nullopt);
    e.setProperty("pwhash", std::nullopt);
    e.setProperty("pwiter", std::nullopt);
    return;
  }
  std::string salt = sys::randomBytes(16);
  e.setProperty("pwsalt", sys::toHex(salt));
  e.setProperty("pwiter", std::to_string(kPasswordIterations));
  e.setProperty("pwhash", sys::toHex(sys::pbkdf2Sha256(password, salt, kPasswordIterations, 32)));
}

// A file without a verifier has no password and opens with any (as Jet does).
bool passwordMatches(Engine& e, const std::string& password) {
  auto hash = e.property("pwhash");
  if (!hash) return true;
  std::string salt = sys::fromHex(e.property("pwsalt").value_or(""));
  long iter = std::atol(e.property("pwiter").value_or("0").c_str());
  // A missing or unreadable count becomes 0 and fails here; the upper limit keeps a damaged count
  // from running the derivation for a very long time.
  if (iter <= 0 || iter > 10000000) return false;
  std::string derived = sys::pbkdf2Sha256(password, salt, std::uint32_t(iter), 32);
  // The time of this comparison does not tell how many leading digits agree.
  return sys::constantTimeEqual(sys::toHex(derived), *hash);
}

[[noreturn]] void badPassword() { throw DaoError(err::BadPassword, "Not a valid password.", "DAO.DBEngine"); }

// The file operations have no meaning for a server database: its copies are
// the copy tool's, its upkeep the server's.
void refuseOnServer(std::string_view path) {
  if (isServerLocator(path))
    throw DaoError(err::NotSupported,
                   "Operation is not supported on a server database; copy a server database with dbcopy.",
                   "DAO.DBEngine");
}

}  // namespace

// A file's upkeep is compaction and repair through copies.
void Engine::compactTables() {
  throw DaoError(err::NotSupported, "Operation is not supported for a database file.", "DAO.DBEngine");
}
void Engine::reindexTables() {
  throw DaoError(err::NotSupported, "Operation is not supported for a database file.", "DAO.DBEngine");
}

// ------------------------------------------------------------------ workspace

void Shared::begin() {
  Engine& e = live();
  if (depth >= kMaxNesting)
    throw DaoError(err::TooManyTransactions, "Couldn't start transaction; too many transactions already nested.",
                   "DAO.Workspace");
  requireOpenTransaction();
  if (depth == 0) {
    // A pending edit already runs an engine transaction, so the first level becomes savepoint 1
    // inside it; rolling that level back must not undo what the edit wrote before.
    outerIsSavepoint = editLocks > 0;
    if (outerIsSavepoint)
      e.savepoint(1);
    else
      e.begin();
  } else {
    // Savepoints are numbered by level: at depth 1 this sets savepoint 2, and a commit or rollback
    // at depth 2 then uses that same number.
    e.savepoint(depth + 1);
  }
  ++depth;
}

// Only the outermost level can reach the engine's commit. An inner one releases its savepoint, its
// `option` has no effect, and its writes still depend on the levels around it.
void Shared::commit(CommitOption option) {
  Engine& e = live();
  if (depth == 0) throw DaoError(err::NoTransaction, "Commit or Rollback without BeginTrans.", "DAO.Workspace");
  // A failed commit leaves its level open: the caller's Rollback closes it.
  if (depth > 1) {
    e.releaseSavepoint(depth);
  } else if (!outerIsSavepoint) {
    e.commit(option);
  } else {
    e.releaseSavepoint(1);
    if (editLocks == 0) e.commit(option);  // otherwise the last edit's end commits it
  }
  --depth;
}

// A transaction that the engine ended by itself (a failed commit, a disk error)
// refuses writes and nested levels until the caller has rolled its levels back.
void Shared::requireOpenTransaction() {
  if ((depth > 0 || editLocks > 0) && !live().inTransaction())
    throw DaoError(err::DiskError, "The transaction was rolled back after a disk error; roll it back and start again.",
                   "DAO.Workspace");
}

void Shared::rollback() {
  Engine& e = live();
  if (depth == 0) throw DaoError(err::NoTransaction, "Commit or Rollback without BeginTrans.", "DAO.Workspace");
  if (!e.inTransaction()) {  // already rolled back by the engine
    // Each call closes one level, so a caller with three levels open still makes three Rollback
    // calls after the engine has ended the transaction. Edit locks are dropped with the last
    // level, because the transaction that they relied on is gone.
    e.rollback();
    if (--depth == 0) {
      outerIsSavepoint = false;
      editLocks = 0;
    }
    return;
  }
  if (depth > 1) {
    e.rollbackToSavepoint(depth);
  } else if (!outerIsSavepoint) {
    e.rollback();
  } else {
    e.rollbackToSavepoint(1);
    // With no edit locks left, the edits ended while this level was open and unlockForEdit left
    // their commit to this point.
    if (editLocks == 0) e.commit(CommitOption::Normal);  // what was written before the transaction stays
  }
  --depth;
}

// Returns true when it has counted a lock, which then needs one unlockForEdit. Inside a
// transaction it returns false and counts nothing, since that transaction already covers the edit.
// The first edit starts the engine's transaction and later ones share it.
bool Shared::lockForEdit() {
  Engine& e = live();
  if (depth > 0) return false;
  if (editLocks > 0 && !e.inTransaction()) editLocks = 0;  // the engine ended it
  if (editLocks == 0) e.begin();
  ++editLocks;
  return true;
}

void Shared::unlockForEdit() {
  Engine& e = live();
  // Zero here means that the locks were already dropped, as by a rollback after the engine ended
  // the transaction.
  if (editLocks == 0) return;
  // With two edits open, the end of the first leaves the count at 1 and commits nothing. While a
  // BeginTrans level is open, the commit or rollback of that level finishes the work instead.
  if (--editLocks > 0 || depth > 0) return;
  try {
    e.commit(CommitOption::Normal);
  } catch (...) {
    // The edit has no level for the caller to roll back, so the transaction is closed here; a
    // second error is dropped in favour of the first.
    try {
      e.rollback();
    } catch (...) {
    }
    throw;
  }
}

// ------------------------------------------------------------------ database

struct Database::State {
  std::shared_ptr<Shared> shared;
  std::string path;
  OpenOptions options;
  EngineVersion version = EngineVersion::Access2000;
  Workspace workspace;
  explicit State(Database& db) : workspace(db) {}
};

// Walks the parts between semicolons and takes the first that begins with PWD= in any letter case.
// For ";PWD=secret" the first part is empty, the second runs from character 1 to 10, and the
// result is "secret". Without such a part the result is empty.
std::string passwordFromConnect(std::string_view connect) {
  std::size_t i = 0;
  while (i < connect.size()) {
    std::size_t end = connect.find(';', i);
    if (end == std::string_view::npos) end = connect.size();
    std::string_view part = connect.substr(i, end - i);
    if (startsWithNoCase(part, "PWD=")) return std::string(part.substr(4));
    i = end + 1;
  }
  return {};
}

Database::Database() : s_(std::make_unique<State>(*this)) {}
Database::~Database() {
  // A destructor must not throw, so errors of the close are dropped here; a caller who needs them
  // calls close first.
  try {
    close();
  } catch (...) {
  }
}

void Database::create(const std::string& path, const std::string& password, EngineVersion version) {
  close();
  EngineOpen how;
  how.path = path;
  how.create = true;
  how.exclusive = true;
  const bool server = isServerLocator(path);
  // A server's role has its own password: the database keeps no verifier.
  if (server) how.password = password;
  // Stands outside the try block, so that a failure to open, as when the file already exists, does
  // not reach the unlink below.
  std::shared_ptr<Engine> engine = server ? openPgEngine(how) : openSqliteEngine(how);
  try {
    engine->setProperty("engine", versionName(version));
    if (!server) storePassword(*engine, password);
  } catch (...) {
    engine->close();
    if (!server) ::unlink(path.c_str());
    throw;
  }
  s_->shared = std::make_shared<Shared>();
  s_->shared->engine = std::move(engine);
  s_->path = path;
  s_->options = OpenOptions{};
  s_->options.exclusive = true;
  s_->version = version;
}

void Database::open(const std::string& path, const OpenOptions& options) {
  close();
  EngineOpen how;
  how.path = path;
  how.exclusive = options.exclusive;
  how.readOnly = options.readOnly;
  how.lockTimeout = options.lockTimeout;
  const bool server = isServerLocator(path);
  if (server) how.password = options.password;
  std::shared_ptr<Engine> engine = server ? openPgEngine(how) : openSqliteEngine(how);
  // The verifier is stored in the file itself, so the file has to be opened before the password
  // can be checked; on a mismatch it is closed again. `s_` takes the engine only after that.
  if (!server && !passwordMatches(*engine, options.password)) {
    engine->close();
    badPassword();
  }
  s_->shared = std::make_shared<Shared>();
  s_->shared->engine = std::move(engine);
  s_->shared->readOnly = options.readOnly;
  s_->path = path;
  s_->options = options;
  s_->options.password.clear();  // not kept: setPassword asks for the old one
  s_->version = s_->shared->engine->property("engine").value_or("") == "Access97" ? EngineVersion::Access97
                                                                                  : EngineVersion::Access2000;
}

void Database::close() {
  if (!s_->shared) return;
  // Taken out of `s_` first: isOpen is false from here on, and a nested close returns at once.
  auto shared = std::move(s_->shared);
  // Recordsets close first (an open edit is cancelled), so that no statement outlives the file's close.
  while (!shared->recordsets.empty()) (*shared->recordsets.begin())->close();
  shared->depth = 0;
  shared->editLocks = 0;
  shared->closed = true;
  if (shared->engine) shared->engine->close();
}

bool Database::isOpen() const { return s_->shared != nullptr; }
bool Database::isServer() const { return isServerLocator(s_->path); }
const std::string& Database::path() const { return s_->path; }
EngineVersion Database::version() const { return s_->version; }
bool Database::exclusive() const { return s_->options.exclusive; }
bool Database::readOnly() const { return s_->options.readOnly; }
Workspace& Database::workspace() { return s_->workspace; }

Engine& Database::engine() {
  if (!s_->shared) throw DaoError(err::ObjectClosed, "Object invalid or no longer set.", "DAO.Database");
  return s_->shared->live();
}

std::unique_ptr<Recordset> Database::openRecordset(std::string_view source, RecordsetType type,
                                                   const RecordsetOptions& options) {
  engine();
  return std::unique_ptr<Recordset>(new Recordset(RecordsetImpl::open(s_->shared, source, type, options)));
}

std::vector<TableDef> Database::tableDefs() {
  std::vector<TableDef> out;
  for (const auto& name : engine().tableNames())
    if (auto d = engine().table(name)) out.push_back(std::move(*d));
  return out;
}

std::optional<TableDef> Database::tableDef(std::string_view name) {
  // The engine also answers for saved queries, which are views. A definition with an index is
  // taken as a table at once; only one without indexes is looked up in the query list, and a match
  // there means that no table has this name.
  auto d = engine().table(name);
  if (d && !d->indexes.empty()) return d;
  if (d) {
    for (const auto& q : engine().queries())
      if (equalsNoCase(q.name, d->name)) return std::nullopt;  // a query, not a table
  }
  return d;
}

bool Database::tableExists(std::string_view name) { return tableDef(name).has_value(); }

namespace {
// A definition change holds the table's deny-write lock: another database with
// the table open for writing keeps it from changing under its recordsets.
std::unique_ptr<TableLock> lockForDefinition(Engine& e, std::string_view table) {
  try {
    // The lock covers the definition change only while the caller holds the returned object, so
    // callers keep it in a variable until the change is done.
    return e.lockTable(table, true);
  } catch (const DaoError&) {
    throw DaoError(err::TableInUseByOthers,
                   "The database engine could not lock table '" + std::string(table) +
                       "' because it is already in use by another person or process.",
                   "DAO.TableDefs");
  }
}
}  // namespace

void Database::createTable(const TableDef& def) { engine().createTable(def); }
void Database::deleteTable(std::string_view name) {
  auto lock = lockForDefinition(engine(), name);
  engine().dropTable(name);
}
void Database::renameTable(std::string_view from, std::string_view to) {
  auto lock = lockForDefinition(engine(), from);
  engine().renameTable(from, to);
}

void Database::createTableLike(const TableDef& def, std::string_view like) {
  auto other = engine().table(like);
  if (!other)
    throw DaoError(err::TableNotFound, "Cannot find the input table '" + std::string(like) + "'.", "DAO.TableDefs");
  TableDef d = def;
  d.indexes = other->indexes;
  engine().createTable(d);
}

std::vector<FieldInfo> Database::fields(std::string_view table) {
  // Unlike tableDef, this accepts saved queries too, as it asks the engine directly.
  auto d = engine().table(table);
  if (!d) throw DaoError(err::TableNotFound, "Cannot find the input table or query '" + std::string(table) + "'.",
                         "DAO.TableDefs");
  std::vector<FieldInfo> out;
  for (const auto& f : d->fields) out.push_back({f.name, f.type, f.size, f.attributes});
  return out;
}

void Database::appendField(std::string_view table, const FieldDef& field) {
  auto lock = lockForDefinition(engine(), table);
  engine().addField(table, field);
}
void Database::deleteField(std::string_view table, std::string_view field) {
  auto lock = lockForDefinition(engine(), table);
  engine().dropField(table, field);
}

std::vector<IndexDef> Database::indexes(std::string_view table) {
  auto d = engine().table(table);
  if (!d) throw DaoError(err::TableNotFound, "Cannot find the input table '" + std::string(table) + "'.",
                         "DAO.TableDefs");
  return d->indexes;
}

void Database::createIndex(std::string_view table, const IndexDef& index) {
  auto lock = lockForDefinition(engine(), table);
  engine().createIndex(table, index);
}
void Database::deleteIndex(std::string_view table, std::string_view index) {
  auto lock = lockForDefinition(engine(), table);
  engine().dropIndex(table, index);
}

std::vector<QueryDef> Database::queryDefs() { return engine().queries(); }
void Database::createQueryDef(std::string_view name, std::string_view jetSql) { engine().createQuery(name, jetSql); }
void Database::deleteQueryDef(std::string_view name) { engine().dropQuery(name); }

void Database::setDeferredFlush(bool on) {
  if (workspace().inTransaction())
    throw DaoError(err::InvalidArgument, "The flush of commits cannot change inside a transaction.", "DAO.Database");
  engine().setDeferredFlush(on);
}

std::int64_t Database::deleteRows(std::string_view table, std::string_view condition) {
  if (s_->options.readOnly) throw DaoError(err::ReadOnly, "Cannot update. Database or object is read-only.");
  // Passing false asks for the writer's lock, which several writers can hold together, and not for
  // the deny-write lock that a definition change takes.
  auto lock = engine().lockTable(table, false);
  // Without this check, a write after the engine ended the transaction would run by itself and
  // survive the Rollback that the caller still owes.
  s_->shared->requireOpenTransaction();
  return engine().deleteWhere(table, condition);
}

Value Database::maxValue(std::string_view table, std::string_view column, std::string_view condition) {
  return engine().maxOf(table, column, condition);
}

std::int64_t Database::appendRows(std::string_view table, std::string_view source, std::string_view condition,
                                  const std::vector<AppendColumn>& columns) {
  if (s_->options.readOnly) throw DaoError(err::ReadOnly, "Cannot update. Database or object is read-only.");
  auto lock = engine().lockTable(table, false);
  s_->shared->requireOpenTransaction();
  return engine().insertSelect(table, source, condition, columns);
}

void Database::setPassword(const std::string& oldPassword, const std::string& newPassword) {
  Engine& e = engine();
  refuseOnServer(s_->path);
  if (!s_->options.exclusive)
    throw DaoError(err::FileInUse, "The database must be opened exclusively to change its password.", "DAO.Database");
  if (!passwordMatches(e, oldPassword)) badPassword();
  // Salt, count and verifier change together: a failure between them would
  // leave a file that no password opens.
  Shared& shared = *s_->shared;
  // Inside a caller's transaction this is one more level, so the new password becomes final with
  // the outermost commit.
  shared.begin();
  try {
    storePassword(e, newPassword);
    shared.commit(CommitOption::ForceFlush);
  } catch (...) {
    try {
      shared.rollback();
    } catch (...) {
    }
    throw;
  }
}

void Database::backup(const std::string& destPath) { engine().copyTo(destPath); }

void Database::keepCopy(const std::string& destPath) { engine().keepAs(destPath); }

void Database::replaceFileAndClose(const std::string& replacement) {
  // The path and options outlive close, so the checks below could pass on a closed database
  // without this call.
  engine();
  refuseOnServer(s_->path);
  if (!s_->options.exclusive)
    throw DaoError(err::FileInUse, "The database must be opened exclusively to be replaced.", "DAO.Database");
  engine().replaceAndClose(replacement);
  close();
}

std::string Database::integrityCheck() { return engine().integrityCheck(); }

void Database::compactServer() { engine().compactTables(); }

// ------------------------------------------------------------------ maintenance

void compactDatabase(const std::string& source, const std::string& dest, const std::string& password) {
  refuseOnServer(source);
  refuseOnServer(dest);
  struct stat sb {};
  if (::stat(dest.c_str(), &sb) == 0)
    throw DaoError(err::DatabaseExists, "Database '" + dest + "' already exists.", "DAO.DBEngine");
  Database db;
  OpenOptions o;
  o.exclusive = true;
  o.password = password;
  db.open(source, o);
  // The exclusive open keeps other users from changing the source during the copy; the destructor
  // of `db` closes it.
  db.engine().copyTo(dest);
}

void repairDatabase(const std::string& path, const std::string& password) {
  Database db;
  OpenOptions o;
  o.exclusive = true;
  o.password = password;
  db.open(path, o);
  if (db.isServer()) {
    db.engine().reindexTables();
    db.close();
    return;
  }
  // Taken before the rebuild, so that the error below can say what was wrong. The text does not
  // decide whether the rebuild runs.
  std::string check = db.engine().integrityCheck();
  try {
    db.engine().rebuildAndClose();
  } catch (const DaoError& e) {
    // A disk error does not show that the file's content is damaged, so it keeps its own code;
    // other errors become CannotOpen with the findings.
    if (e.code() == err::DiskError) throw;
    throw DaoError(err::CannotOpen, "The database is damaged and could not be repaired: " + check, "DAO.DBEngine");
  }
  db.close();
}

// The exclusive open meets the condition of setPassword, which checks the old password a second
// time and refuses a server locator.
void changeDatabasePassword(const std::string& path, const std::string& oldPassword, const std::string& newPassword) {
  Database db;
  OpenOptions o;
  o.exclusive = true;
  o.password = oldPassword;
  db.open(path, o);
  db.setPassword(oldPassword, newPassword);
}

// ------------------------------------------------------------------ workspace forwarding

void Workspace::beginTrans() {
  if (!db_.s_->shared) throw DaoError(err::ObjectClosed, "Object invalid or no longer set.", "DAO.Workspace");
  db_.s_->shared->begin();
}
void Workspace::commitTrans(CommitOption option) {
  if (!db_.s_->shared) throw DaoError(err::ObjectClosed, "Object invalid or no longer set.", "DAO.Workspace");
  db_.s_->shared->commit(option);
}
void Workspace::rollback() {
  if (!db_.s_->shared) throw DaoError(err::ObjectClosed, "Object invalid or no longer set.", "DAO.Workspace");
  db_.s_->shared->rollback();
}
// A closed database counts as depth 0, where the three calls above throw.
int Workspace::depth() const { return db_.s_->shared ? db_.s_->shared->depth : 0; }

}  // namespace platform::dao
