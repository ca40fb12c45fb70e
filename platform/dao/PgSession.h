#pragma once
// One libpq connection of the PostgreSQL engine: statements with bound
// values, results read as Jet values, server errors as DAO errors, and the
// session advisory locks the engine's locking is made of.
//
// Every statement is sent with its values bound ('?' placeholders, numbered
// $1..$n here outside quoted names and texts): no value is ever written into
// SQL text. Inside a transaction each statement runs under a savepoint of its
// own, so that a failed one (a duplicate key) leaves the transaction as it
// was, as the file engine does; PostgreSQL would otherwise abort it whole.
//
// Reads and writes (SELECT, INSERT, UPDATE, DELETE, WITH) are prepared once
// per session and kept by their text and their values' types, the least
// recently used given up past kCacheSize. The savepoint, the statement (with
// its prepare when it is new) and the release go to the server in one round
// trip (libpq's pipeline mode). A kept statement the server no longer takes
// (its plan's result changed under a definition change, or it is gone) is
// prepared and run once more, after the savepoint is rolled back to inside a
// transaction. A definition change of this session gives up every kept
// statement; a lost, reset or closed connection forgets them.

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dao/Error.h"
#include "platform/dao/Value.h"
#include "platform/dao/jet/JetSql.h"

namespace platform::dao::pg {

struct Param {
  Oid type = 0;        // 0: the server infers it
  bool null = true;
  bool binary = false;  // bytea travels as raw bytes
  std::string data;
};

Param param(const Value& v);
Param param(const jet::Literal& l);
Param textParam(std::string_view t);
Param intParam(std::int64_t i);
// An int8[] of the keys, for "= ANY(?)".
Param keysParam(const std::vector<std::int64_t>& keys);

// '?' placeholders outside "..." and '...' as $1, $2, ...
std::string numbered(std::string_view sql);

class Result {
 public:
  explicit Result(PGresult* r = nullptr) : r_(r, &PQclear) {}
  int rows() const { return r_ ? PQntuples(r_.get()) : 0; }
  int columns() const { return r_ ? PQnfields(r_.get()) : 0; }
  bool isNull(int row, int col) const { return PQgetisnull(r_.get(), row, col) != 0; }
  std::string text(int row, int col) const;
  std::int64_t i64(int row, int col) const;
  std::int64_t affected() const;  // rows changed by INSERT/UPDATE/DELETE
  // A column read as the Jet type of its field.
  Value value(int row, int col, FieldType t) const;

 private:
  std::unique_ptr<PGresult, void (*)(PGresult*)> r_;
};

class Session {
 public:
  Session() = default;
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Connects with the locator's keywords and `password` (libpq's password
  // keyword only). 3031 when the server refuses the login, 3024 when it
  // cannot be reached or has no such database; texts carry the server's
  // message with any trace of the password taken out.
  void connect(const std::string& locator, const std::string& password, std::chrono::milliseconds lockTimeout);
  void close();
  bool isOpen() const { return c_ != nullptr; }

  // A statement; `lockCode` is the error of a lock wait that timed out.
  Result exec(std::string_view sql, const std::vector<Param>& params = {}, int lockCode = err::UpdateLocked,
              const char* source = "DAO.Database");
  // Transaction control, outside the statement savepoints.
  void control(const std::string& sql, int lockCode, const char* source);
  bool inTransaction() const;

  // Session advisory locks on (space, key); tried until the timeout passes.
  bool lock(std::int32_t space, std::int32_t key, bool exclusive, std::chrono::milliseconds timeout);
  void unlock(std::int32_t space, std::int32_t key, bool exclusive);

  [[noreturn]] void raise(PGresult* r, int lockCode, const char* source);

  static constexpr std::size_t kCacheSize = 256;
  std::size_t preparedCount() const { return prepared_.size(); }

 private:
  struct Prepared {
    std::string key, name;
  };
  // What one round trip gave: the savepoint's, the statement's and the
  // release's results (null where not sent).
  struct Trip {
    PGresult* savepoint = nullptr;
    PGresult* statement = nullptr;
    PGresult* release = nullptr;
    bool reused = false;  // the statement was one kept from before
    std::string key;      // its key in the cache
    std::string name;     // its prepared name, empty when sent unprepared
  };

  std::string scrub(std::string text) const;
  Trip send(const std::string& sql, const std::vector<Param>& params, bool guard);
  PGresult* take();
  void deallocate(const std::string& what);
  void forget(const std::string& key, bool onServer);
  void forgetAll(bool onServer);

  std::list<Prepared> lru_;  // most recently used first
  std::unordered_map<std::string, std::list<Prepared>::iterator> prepared_;
  std::uint64_t nextName_ = 0;

  PGconn* c_ = nullptr;
  std::string password_;  // to take it out of the server's messages
};

}  // namespace platform::dao::pg
