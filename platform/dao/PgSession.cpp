/*
 * Runs SQL on one PostgreSQL connection through libpq and turns failures into DaoErrors with Jet
 * numbers. exec numbers the placeholders, lets send run the statement, and returns a Result or has
 * raise throw. Inside a transaction the statement runs under a savepoint, so its failure does not
 * abort the caller's work. Queries and row changes are prepared once and found again through
 * prepared_ and lru_, which must agree with each other and with what the server holds. connect
 * must come first; control, lock and unlock bypass this cache.
 */
#include "platform/dao/PgSession.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "platform/dao/Server.h"

namespace platform::dao::pg {
namespace {

// PostgreSQL's fixed type numbers of its built-in types. Sending them with the parameters spares
// the server from inferring a type from the context.
constexpr Oid kInt8 = 20, kFloat8 = 701, kText = 25, kBytea = 17, kInt8Array = 1016;

// PostgreSQL spells the special values this way, whatever printf would write for them. 17 digits
// bring an ordinary double back unchanged.
std::string realText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

// The name of this process's local time zone ("Europe/Oslo"), as the C
// library takes it: $TZ, else the zone /etc/localtime links to, else
// /etc/timezone; empty when none is known or the name holds anything but
// the characters of a zone name.
std::string localZoneName() {
  std::string zone;
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    // A leading colon in TZ is only a marker and not part of the name.
    zone = tz[0] == ':' ? tz + 1 : tz;
  } else {
    char link[512];
    ssize_t n = ::readlink("/etc/localtime", link, sizeof link - 1);
    if (n > 0) {
      // readlink writes no terminating NUL, so the length it returns must bound the text.
      zone.assign(link, std::size_t(n));
    } else {
      std::ifstream in("/etc/timezone");
      std::getline(in, zone);
    }
  }
  // A link to /usr/share/zoneinfo/Europe/Oslo becomes Europe/Oslo. A TZ rule such as
  // CET-1CEST,M3.5.0,M10.5.0 fails the character test below and gives an empty name.
  if (std::size_t at = zone.find("zoneinfo/"); at != std::string::npos) zone = zone.substr(at + 9);
  if (zone.empty() || zone.size() > 64) return {};
  for (char c : zone)
    if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("/_+-", c)) return {};
  return zone;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// SQLSTATE class 08 holds the connection exceptions.
bool isConnectionState(std::string_view state) { return state.size() == 5 && state.substr(0, 2) == "08"; }

}  // namespace

Param param(const Value& v) {
  Param p;
  switch (v.kind()) {
    // Returns before `null` is cleared below, so the parameter goes out as SQL NULL with no type
    // set here.
    case Value::Kind::Null: return p;
    case Value::Kind::Integer: p.type = kInt8; p.data = std::to_string(v.asInt()); break;
    case Value::Kind::Real: p.type = kFloat8; p.data = realText(v.asDouble()); break;
    case Value::Kind::Text: p.type = kText; p.data = v.asText(); break;
    // Bytes travel in binary format, which needs no escaping and may hold NULs; exec's NUL check
    // passes binary parameters by.
    case Value::Kind::Blob: p.type = kBytea; p.binary = true; p.data = v.asText(); break;
  }
  p.null = false;
  return p;
}

Param param(const jet::Literal& l) {
  Param p;
  switch (l.kind) {
    case jet::Literal::Kind::Null: return p;
    case jet::Literal::Kind::Integer: p.type = kInt8; p.data = std::to_string(l.integer); break;
    case jet::Literal::Kind::Real:
    // A date is sent as its plain number, in the same form as a real.
    case jet::Literal::Kind::Date: p.type = kFloat8; p.data = realText(l.real); break;
    case jet::Literal::Kind::Text: p.type = kText; p.data = l.text; break;
  }
  p.null = false;
  return p;
}

Param textParam(std::string_view t) {
  Param p;
  p.type = kText;
  p.null = false;
  p.data = std::string(t);
  return p;
}

Param intParam(std::int64_t i) { return param(Value(static_cast<long long>(i))); }

// One array parameter carries any number of keys, so the SQL text stays the same and its prepared
// statement can be reused. The keys 3 and 7 give {3,7}, no keys give {}.
Param keysParam(const std::vector<std::int64_t>& keys) {
  Param p;
  p.type = kInt8Array;
  p.null = false;
  p.data = "{";
  for (std::size_t i = 0; i < keys.size(); ++i) p.data += (i ? "," : "") + std::to_string(keys[i]);
  p.data += "}";
  return p;
}

// a = ? AND b = '?' AND c = ? becomes a = $1 AND b = '?' AND c = $2. A doubled quote closes and
// reopens the quoted stretch, so it needs no case of its own.
std::string numbered(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  char quote = 0;
  int n = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    if (c == '?') {
      out += "$" + std::to_string(++n);
      continue;
    }
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------- results

std::string Result::text(int row, int col) const {
  const char* p = PQgetvalue(r_.get(), row, col);
  return std::string(p, std::size_t(PQgetlength(r_.get(), row, col)));
}

// A null reads as 0, since libpq returns an empty text for it; ask isNull where the difference
// matters.
std::int64_t Result::i64(int row, int col) const { return std::strtoll(PQgetvalue(r_.get(), row, col), nullptr, 10); }

// libpq gives an empty text for commands that count no rows, which becomes 0.
std::int64_t Result::affected() const {
  const char* n = PQcmdTuples(r_.get());
  return n && *n ? std::strtoll(n, nullptr, 10) : 0;
}

Value Result::value(int row, int col, FieldType t) const {
  if (isNull(row, col)) return {};
  const char* p = PQgetvalue(r_.get(), row, col);
  switch (t) {
    case FieldType::Boolean:
    case FieldType::Byte:
    case FieldType::Integer:
    case FieldType::Long: {
      // An expression may bring a whole-number column back as a decimal text. strtoll would cut
      // 2.7 to 2; this path rounds it to 3.
      if (std::strpbrk(p, ".eEnN")) return Value(static_cast<long long>(std::nearbyint(std::strtod(p, nullptr))));
      return Value(static_cast<long long>(std::strtoll(p, nullptr, 10)));
    }
    case FieldType::Currency:
    case FieldType::Single:
    case FieldType::Double:
    case FieldType::Date: return Value(std::strtod(p, nullptr));
    case FieldType::Text:
    case FieldType::Memo: return Value(text(row, col));
    case FieldType::Binary:
    case FieldType::LongBinary:
    case FieldType::Guid: {
      std::string s = text(row, col);
      std::string bytes;
      // The server writes bytea as \x and two hex digits a byte, so \x4869 becomes the bytes 0x48
      // and 0x69. Text without that prefix is taken as it stands.
      if (s.size() >= 2 && s[0] == '\\' && s[1] == 'x') {
        for (std::size_t i = 2; i + 1 < s.size(); i += 2)
          bytes += char(hexDigit(s[i]) * 16 + hexDigit(s[i + 1]));
      } else {
        bytes = s;
      }
      return Value::blob(std::move(bytes));
    }
  }
  return {};
}

// ---------------------------------------------------------------- session

Session::~Session() { close(); }

// May be called again on a closed session: the cache is then empty and c_ null. connect relies on
// this to start afresh.
void Session::close() {
  forgetAll(false);  // the server's statements end with the session
  if (c_) PQfinish(c_);
  c_ = nullptr;
  std::fill(password_.begin(), password_.end(), '\0');
  password_.clear();
}

std::string Session::scrub(std::string text) const {
  if (!password_.empty())
    for (std::size_t at = text.find(password_); at != std::string::npos; at = text.find(password_, at))
      text.replace(at, password_.size(), "***");
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

void Session::connect(const std::string& locator, const std::string& password, std::chrono::milliseconds lockTimeout) {
  close();
  auto loc = parseServerLocator(locator);
  if (!loc) throw DaoError(err::FileNotFound, "Not a valid server database name.", "DAO.DBEngine");
  const std::string port = std::to_string(loc->port), mode = loc->sslMode();
  // `keys` and `values` run in parallel and end with a null each. The pointers lead into loc,
  // port, mode and `password`, which must live until the connect call returns.
  std::vector<const char*> keys = {"host", "port", "dbname", "user", "sslmode", "client_encoding",
                                   "application_name", "connect_timeout"};
  std::vector<const char*> values = {loc->host.c_str(), port.c_str(), loc->database.c_str(), loc->user.c_str(),
                                     mode.c_str(), "UTF8", "halvik", "10"};
  if (!loc->caFile.empty()) {
    keys.push_back("sslrootcert");
    values.push_back(loc->caFile.c_str());
  }
  if (!password.empty()) {
    keys.push_back("password");
    values.push_back(password.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // Set after the close() above, which clears it, and before connecting, so that scrub knows it
  // when the first message arrives.
  password_ = password;
  c_ = PQconnectdbParams(keys.data(), values.data(), 0);
  if (!c_ || PQstatus(c_) != CONNECTION_OK) {
    // The message must be taken before close(), which frees the connection it is read from and
    // clears the password scrub looks for.
    std::string msg = scrub(c_ ? PQerrorMessage(c_) : "out of memory");
    // A failed connect yields no result and so no SQLSTATE; libpq's flag and the message text are
    // what is left to tell a refused login from an unreachable server.
    const bool login = (c_ && PQconnectionNeedsPassword(c_)) || msg.find("authentication failed") != std::string::npos ||
                       msg.find("no password supplied") != std::string::npos;
    close();
    if (login) throw DaoError(err::BadPassword, "Not a valid password. " + msg, "DAO.DBEngine");
    throw DaoError(err::FileNotFound, "Could not open the server database " + describeServer(*loc) + ": " + msg,
                   "DAO.DBEngine");
  }
  // PostgreSQL takes a lock_timeout of 0 as no limit, so a timeout of 0 becomes 1 ms instead of an
  // endless wait.
  const long long ms = std::max<long long>(1, lockTimeout.count());
  // A statement that meets another session's table lock (a definition
  // change) waits no longer than any other lock of the layer.
  control("SET lock_timeout = " + std::to_string(ms), err::FileInUse, "DAO.DBEngine");
  // A saved query's literals are written into its view as quoted texts: a
  // backslash in them must stay a backslash.
  control("SET standard_conforming_strings = on", err::FileInUse, "DAO.DBEngine");
  // Date() and Now() in a condition are this station's local day and time,
  // as they are on a file, whatever zone the server keeps. A zone the
  // server does not know leaves its own.
  // (The name holds only letters, digits and "/_+-", checked above.)
  if (const std::string zone = localZoneName(); !zone.empty()) {
    try {
      control("SET TimeZone = '" + zone + "'", err::FileInUse, "DAO.DBEngine");
    } catch (const DaoError&) {
    }
  }
}

namespace {

// Skips opening parentheses, so (SELECT ...) UNION ... counts as SELECT. A text of nothing but
// blanks gives an empty word.
std::string firstWord(std::string_view sql) {
  std::string word;
  std::size_t i = sql.find_first_not_of(" \t\r\n(");
  for (; i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])); ++i)
    word += char(std::toupper(static_cast<unsigned char>(sql[i])));
  return word;
}

// These are the kinds PostgreSQL can prepare; others, such as CREATE, go out unprepared each time.
bool keptKind(const std::string& word) {
  return word == "SELECT" || word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "WITH" ||
         word == "VALUES";
}

bool changesDefinitions(const std::string& word) { return word == "CREATE" || word == "ALTER" || word == "DROP"; }

// A null result counts as a failure too, since libpq reports a fatal error status for it.
bool ok(PGresult* r) { return PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK; }

}  // namespace

// Reads the result of one pipelined command and the null that ends it, so that the next call meets
// the next command. Calls must follow the order of sending. A sync result has no null after it.
PGresult* Session::take() {
  PGresult* r = PQgetResult(c_);
  // Each command of a pipeline ends with a null result.
  if (r && PQresultStatus(r) != PGRES_PIPELINE_SYNC)
    while (PGresult* extra = PQgetResult(c_)) {
      PQclear(extra);
      if (PQstatus(c_) != CONNECTION_OK) break;
    }
  return r;
}

void Session::deallocate(const std::string& what) {
  if (!c_ || PQstatus(c_) != CONNECTION_OK) return;
  // Outside a transaction, or in one already aborted, there is nothing a failure could spoil, so
  // the outcome is ignored.
  if (PQtransactionStatus(c_) != PQTRANS_INTRANS) {
    PQclear(PQexec(c_, ("DEALLOCATE " + what).c_str()));
    return;
  }
  // Inside a transaction a statement the server has lost already would
  // abort it: the deallocation runs under a savepoint of its own.
  PGresult* r = PQexec(c_, ("SAVEPOINT halvik_free; DEALLOCATE " + what + "; RELEASE SAVEPOINT halvik_free").c_str());
  // The three commands stop at the first error, which leaves the transaction aborted; going back
  // to the savepoint revives it.
  if (!ok(r)) PQclear(PQexec(c_, "ROLLBACK TO SAVEPOINT halvik_free; RELEASE SAVEPOINT halvik_free"));
  PQclear(r);
}

void Session::forget(const std::string& key, bool onServer) {
  auto it = prepared_.find(key);
  if (it == prepared_.end()) return;
  // The name is copied because the erase destroys its node. `key` may lie in that same node, as
  // when send drops the oldest entry, so it is not read after this point.
  const std::string name = it->second->name;
  lru_.erase(it->second);
  prepared_.erase(it);
  if (onServer) deallocate(name);
}

// ALL clears the server in one command. Without `onServer` only the local record goes, for a
// session that has ended.
void Session::forgetAll(bool onServer) {
  if (onServer && !prepared_.empty()) deallocate("ALL");
  prepared_.clear();
  lru_.clear();
}

Session::Trip Session::send(const std::string& sql, const std::vector<Param>& params, bool guard) {
  std::vector<Oid> types;
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (const auto& p : params) {
    types.push_back(p.type);
    values.push_back(p.null ? nullptr : p.data.c_str());
    lengths.push_back(int(p.data.size()));
    formats.push_back(p.binary ? 1 : 0);
  }
  const int n = int(params.size());
  Trip t;
  const bool keep = keptKind(firstWord(sql));
  bool prepare = false;
  if (keep) {
    t.key = sql;
    // The types are part of the key because a prepared statement is bound to them: the same text
    // with an integer and later a text needs two statements. The NUL keeps the SQL apart from the
    // type list.
    t.key += '\0';
    for (Oid type : types) t.key += std::to_string(type) + ",";
    auto it = prepared_.find(t.key);
    if (it != prepared_.end()) {
      // splice moves the node without copying it, so the iterator stored in prepared_ stays valid.
      lru_.splice(lru_.begin(), lru_, it->second);
      t.name = it->second->name;
      t.reused = true;
    } else {
      // Makes room before pipeline mode starts, since forget may run PQexec, which libpq refuses
      // inside a pipeline.
      if (prepared_.size() >= kCacheSize) forget(lru_.back().key, true);
      t.name = "halvik_" + std::to_string(++nextName_);
      prepare = true;
    }
  }
  // One statement on its own: nothing to send with it.
  if (!guard && !prepare) {
    t.statement = keep ? PQexecPrepared(c_, t.name.c_str(), n, values.data(), lengths.data(), formats.data(), 0)
                       : PQexecParams(c_, sql.c_str(), n, types.data(), values.data(), lengths.data(), formats.data(), 0);
    return t;
  }

  auto control = [&](const char* text) { return PQsendQueryParams(c_, text, 0, nullptr, nullptr, nullptr, nullptr, 0); };
  // Savepoint, prepare, statement and release go out together and cost one round trip. After the
  // first failure the server skips the rest up to the sync.
  bool sent = PQenterPipelineMode(c_) == 1;
  sent = sent && (!guard || control("SAVEPOINT halvik_stmt"));
  sent = sent && (!prepare || PQsendPrepare(c_, t.name.c_str(), sql.c_str(), n, types.data()));
  sent = sent && (keep ? PQsendQueryPrepared(c_, t.name.c_str(), n, values.data(), lengths.data(), formats.data(), 0)
                       : PQsendQueryParams(c_, sql.c_str(), n, types.data(), values.data(), lengths.data(),
                                           formats.data(), 0));
  sent = sent && (!guard || control("RELEASE SAVEPOINT halvik_stmt"));
  sent = sent && PQpipelineSync(c_);
  if (!sent) {
    PQexitPipelineMode(c_);
    return t;  // no results: the connection's own message tells why
  }
  // Results come back in the order sent, each present under the same condition as its sending; a
  // mismatch would assign one command's result to another.
  if (guard) t.savepoint = take();
  PGresult* prepared = prepare ? take() : nullptr;
  t.statement = take();
  if (guard) t.release = take();
  // Everything up to the sync must be read, or libpq will not leave pipeline mode.
  while (PGresult* r = PQgetResult(c_)) {
    const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
    PQclear(r);
    if (sync || PQstatus(c_) != CONNECTION_OK) break;
  }
  PQexitPipelineMode(c_);
  // Recorded even when the statement itself failed: a prepared statement belongs to the session
  // and outlives a rollback, so the server still has it.
  if (prepare && PQresultStatus(prepared) == PGRES_COMMAND_OK) {
    lru_.push_front({t.key, t.name});
    prepared_[t.key] = lru_.begin();
  } else if (prepare && prepared && PQresultStatus(prepared) != PGRES_PIPELINE_ABORTED) {
    // The statement was refused when it was prepared: that is its error.
    PQclear(t.statement);
    t.statement = prepared;
    prepared = nullptr;
  }
  PQclear(prepared);
  return t;
}

bool Session::inTransaction() const {
  if (!c_ || PQstatus(c_) != CONNECTION_OK) return false;
  auto t = PQtransactionStatus(c_);
  // An aborted transaction is still open until it is rolled back, so it counts as well.
  return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
}

// Does not return. It takes over `r`, so state and message are copied before the result is freed;
// a null `r` falls back on the connection's own message.
void Session::raise(PGresult* r, int lockCode, const char* source) {
  std::string state = r ? (PQresultErrorField(r, PG_DIAG_SQLSTATE) ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : "")
                        : "";
  std::string msg = scrub(r ? PQresultErrorMessage(r) : (c_ ? PQerrorMessage(c_) : ""));
  if (r) PQclear(r);
  // Tested first, because on a lost connection any other reading of the error would mislead. 57P01
  // is the server shutting the session down.
  if (!c_ || PQstatus(c_) != CONNECTION_OK || isConnectionState(state) || state == "57P01") {
    forgetAll(false);  // a new session knows none of them
    throw DaoError(err::DiskError, "Disk or network error: the connection to the server was lost. " + msg, source);
  }
  if (state == "23505")
    throw DaoError(err::DuplicateKey,
                   "The changes you requested to the table were not successful because they would create "
                   "duplicate values in the index, primary key, or relationship.",
                   source);
  // A lock wait that ran out (55P03) or a cancelled statement (57014) gets the caller's number,
  // since the operation decides which Jet lock error fits.
  if (state == "55P03" || state == "57014")
    throw DaoError(lockCode, "Couldn't update; currently locked by another user.", source);
  // A serialization failure or a deadlock: another transaction got in the way, which callers see
  // as a changed row.
  if (state == "40001" || state == "40P01")
    throw DaoError(err::RowChanged, "The data has been changed by another user. " + msg, source);
  if (state == "28P01" || state == "28000") throw DaoError(err::BadPassword, "Not a valid password.", source);
  if (state == "25006" || state == "42501")
    throw DaoError(err::ReadOnly, "Cannot update. Database or object is read-only.", source);
  if (state == "22003") throw DaoError(err::NumericOverflow, "Numeric field overflow.", source);
  if (state == "53100") throw DaoError(err::DiskError, "Disk or network error. " + msg, source);
  throw DaoError(err::Internal, msg, source);
}

Result Session::exec(std::string_view sql, const std::vector<Param>& params, int lockCode, const char* source) {
  if (!c_) throw DaoError(err::ObjectClosed, "Object invalid or no longer set.", source);
  // libpq ends a text value at its first NUL: such a text would be stored or
  // compared cut short, so it is refused.
  for (const auto& p : params)
    if (!p.null && !p.binary && p.data.find('\0') != std::string::npos)
      throw DaoError(err::ConversionError, "A text with a NUL character cannot be stored on the server.", source);
  const std::string text = numbered(sql);
  for (int attempt = 0;; ++attempt) {
    // Asked anew on each try. PostgreSQL aborts the whole transaction on any error, so within one
    // the statement needs a savepoint to fall back to.
    const bool guard = inTransaction();
    Trip t = send(text, params, guard);
    // When the savepoint is refused the server skips the statement and the release, so this result
    // holds the actual cause.
    if (guard && !ok(t.savepoint)) {
      PQclear(t.statement);
      PQclear(t.release);
      raise(t.savepoint, lockCode, source);
    }
    PQclear(t.savepoint);
    if (ok(t.statement)) {
      if (guard && !ok(t.release)) {
        PQclear(t.statement);
        raise(t.release, lockCode, source);
      }
      PQclear(t.release);
      // Prepared statements may depend on the definition just changed, so all are dropped and
      // prepared again at their next use. An empty name marks a statement that was not kept.
      if (t.name.empty() && changesDefinitions(firstWord(text))) forgetAll(true);
      return Result(t.statement);
    }
    PQclear(t.release);
    if (guard && PQstatus(c_) == CONNECTION_OK) {
      // Undoes the failed statement alone; the caller's earlier changes and the transaction stay.
      // The release then removes the savepoint, which a rollback to it leaves in place.
      PQclear(PQexec(c_, "ROLLBACK TO SAVEPOINT halvik_stmt"));
      PQclear(PQexec(c_, "RELEASE SAVEPOINT halvik_stmt"));
    }
    // A kept statement whose plan no longer fits a changed definition (its
    // result's columns changed), or one the server no longer has: prepared
    // and run again once; the savepoint above undid its try.
    const char* state = t.statement ? PQresultErrorField(t.statement, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";  // a copy: the result is cleared below
    if (attempt == 0 && t.reused && (code == "0A000" || code == "26000") && PQstatus(c_) == CONNECTION_OK) {
      PQclear(t.statement);
      // With 26000 the server does not know the name, so there is nothing to deallocate; with
      // 0A000 it still holds the old statement. The next try finds no entry and prepares afresh,
      // and a second failure is raised.
      forget(t.key, code == "0A000");
      continue;
    }
    raise(t.statement, lockCode, source);
  }
}

// Sends the text as it is, with no parameters, cache or savepoint: a failure inside a transaction
// leaves that transaction aborted.
void Session::control(const std::string& sql, int lockCode, const char* source) {
  if (!c_) throw DaoError(err::ObjectClosed, "Object invalid or no longer set.", source);
  PGresult* r = PQexec(c_, sql.c_str());
  if (PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK) {
    PQclear(r);
    return;
  }
  raise(r, lockCode, source);
}

// Takes a session-level advisory lock, which lasts beyond the end of a transaction until unlock or
// the end of the session. The server counts repeated locks, so each success needs its own unlock.
// False means the time ran out.
bool Session::lock(std::int32_t space, std::int32_t key, bool exclusive, std::chrono::milliseconds timeout) {
  const std::string sql = std::string(exclusive ? "SELECT pg_try_advisory_lock(" : "SELECT pg_try_advisory_lock_shared(") +
                          std::to_string(space) + ", " + std::to_string(key) + ")";
  auto end = std::chrono::steady_clock::now() + timeout;
  auto pause = std::chrono::milliseconds(2);
  for (;;) {
    PGresult* r = PQexec(c_, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) raise(r, err::TableInUse, "DAO.Database");
    const bool got = PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't';
    PQclear(r);
    if (got) return true;
    // Tested after the attempt, so a timeout of 0 still tries once. The last pause may overrun the
    // limit by up to 50 ms.
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(pause);
    // The pauses run 2, 4, 8, 16, 32 and then 50 ms: short waits end quickly, long ones do not
    // flood the server.
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

// `exclusive` must be as it was for lock, since the server keeps the two kinds apart. On a lost
// connection nothing is left to do: session locks end with their session.
void Session::unlock(std::int32_t space, std::int32_t key, bool exclusive) {
  if (!c_ || PQstatus(c_) != CONNECTION_OK) return;
  const std::string sql = std::string(exclusive ? "SELECT pg_advisory_unlock(" : "SELECT pg_advisory_unlock_shared(") +
                          std::to_string(space) + ", " + std::to_string(key) + ")";
  PQclear(PQexec(c_, sql.c_str()));
}

}  // namespace platform::dao::pg
