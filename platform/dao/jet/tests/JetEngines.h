/*
 * Runs SQL in either engine and boils a query's answer down to one string, so a test compares
 * engines, or an engine and an expected literal, by plain string equality. Setup statements go
 * through exec, which throws on failure, while keys returns a failure as text, so it surfaces in
 * the comparison. SQLite takes the '?' placeholders as they stand; the PostgreSQL side first
 * rewrites them in send, which keys and prepare share. Each object holds one connection from its
 * constructor to its destructor.
 */
#pragma once
// The two engines of the dialect tests, at their lowest: a SQLite file with
// the dao layer's functions, and a database of the tests' PostgreSQL cluster
// through libpq. Each runs a translation's SQL with its parameters bound as
// the engines bind them.
#include "platform/dao/SqlFunctions.h"
#include "platform/dao/jet/JetSql.h"
#include "platform/dao/pgtest/PgCluster.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::dao::jet::testing {

// The keys (column K) a query gives, in order, as "1 2 3"; or the engine's error.
using Keys = std::string;

class SqliteSide {
 public:
  // SQLite keeps application functions per connection, so they are registered here, before any
  // statement can call them.
  explicit SqliteSide(const std::filesystem::path& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK || registerSqlFunctions(db_) != SQLITE_OK)
      throw std::runtime_error("cannot open the SQLite file");
  }
  ~SqliteSide() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      // Copied first, because the buffer belongs to SQLite and is freed on the next line.
      const std::string message = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(sql + ": " + message);
    }
  }
  Keys keys(const std::string& sql, const std::vector<Literal>& params) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      return "error: " + std::string(sqlite3_errmsg(db_));
    for (std::size_t i = 0; i < params.size(); ++i) {
      const Literal& l = params[i];
      const int n = static_cast<int>(i + 1);
      switch (l.kind) {
        case Literal::Kind::Null: sqlite3_bind_null(st, n); break;
        case Literal::Kind::Integer: sqlite3_bind_int64(st, n, l.integer); break;
        case Literal::Kind::Real:
        case Literal::Kind::Date: sqlite3_bind_double(st, n, l.real); break;
        // The explicit length keeps embedded zero bytes, and an empty text binds as '' rather than
        // NULL because data() is never null.
        case Literal::Kind::Text: sqlite3_bind_text(st, n, l.text.data(), static_cast<int>(l.text.size()), SQLITE_TRANSIENT); break;
      }
    }
    Keys out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) out += (out.empty() ? "" : " ") + std::to_string(sqlite3_column_int64(st, 0));
    // A failure midway replaces the keys gathered so far, so a partial list cannot pass for an
    // answer. The message is read before the finalize.
    if (rc != SQLITE_DONE) out = "error: " + std::string(sqlite3_errmsg(db_));
    sqlite3_finalize(st);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

class PostgresSide {
 public:
  PostgresSide(const pgtest::Cluster& cluster, const std::string& database) {
    const std::string info = cluster.conninfo(database);
    const char* keys[] = {"dbname", "password", nullptr};
    const char* values[] = {info.c_str(), cluster.password().c_str(), nullptr};
    // The final 1 makes libpq expand dbname as a whole connection string; the password stays a
    // separate value and needs no quoting inside it.
    conn_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn_));
  }
  ~PostgresSide() { PQfinish(conn_); }
  void exec(const std::string& sql) {
    PGresult* r = PQexec(conn_, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    const std::string message = ok ? "" : PQresultErrorMessage(r);
    PQclear(r);
    if (!ok) throw std::runtime_error(sql + ": " + message);
  }
  // Runs sql with its '?' placeholders numbered $1..$n, each parameter
  // typed by its kind, as the engine sends them.
  Keys keys(const std::string& sql, const std::vector<Literal>& params) {
    Keys out;
    PGresult* r = send(sql, params, false);
    if (!r) return "error: the placeholders do not match the parameters";
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      out = "error: " + std::string(PQresultErrorMessage(r));
    } else {
      // Values arrive as text whatever the column type, so an EXPLAIN plan also comes back, its
      // lines joined by spaces.
      for (int i = 0; i < PQntuples(r); ++i) out += (i ? " " : "") + std::string(PQgetvalue(r, i, 0));
    }
    PQclear(r);
    return out;
  }
  // Only prepares it: "" when the server takes it, else its SQLSTATE and message.
  std::string prepare(const std::string& sql, const std::vector<Literal>& params) {
    PGresult* r = send(sql, params, true);
    if (!r) return "the placeholders do not match the parameters";
    std::string out;
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
      out = std::string(PQresultErrorField(r, PG_DIAG_SQLSTATE)) + " " + PQresultErrorMessage(r);
    PQclear(r);
    return out;
  }

 private:
  // Gives nullptr, without contacting the server, when the placeholder count differs from the
  // parameters or one is Null.
  PGresult* send(const std::string& sql, const std::vector<Literal>& params, bool prepareOnly) {
    std::string numbered;
    int n = 0;
    char quote = 0;
    for (const char c : sql) {
      // A '?' inside quotes is data and stays: 'a?' = ? becomes 'a?' = $1. A doubled quote closes
      // and reopens at once, so the state remains right.
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '?') {
        numbered += "$" + std::to_string(++n);
        continue;
      }
      numbered += c;
    }
    if (n != static_cast<int>(params.size())) return nullptr;
    std::vector<std::string> texts;
    std::vector<Oid> types;
    for (const Literal& l : params) {
      char buf[40];
      switch (l.kind) {
        case Literal::Kind::Null: return nullptr;  // the Postgres output has none
        case Literal::Kind::Integer: texts.push_back(std::to_string(l.integer)); types.push_back(20); break;
        case Literal::Kind::Real:
        case Literal::Kind::Date:
          // Seventeen significant digits bring a double back bit for bit, so date equality
          // survives the trip through text.
          std::snprintf(buf, sizeof buf, "%.17g", l.real);
          texts.push_back(buf);
          types.push_back(701);
          break;
        case Literal::Kind::Text: texts.push_back(l.text); types.push_back(25); break;
      }
    }
    // The unnamed statement is replaced by the next prepare, so nothing needs deallocating; the
    // parameter values are not sent.
    if (prepareOnly) return PQprepare(conn_, "", numbered.c_str(), n, types.data());
    std::vector<const char*> values;
    // Pointers are taken only once texts is complete, since its growth could move the strings.
    for (const auto& t : texts) values.push_back(t.c_str());
    return PQexecParams(conn_, numbered.c_str(), n, types.data(), values.data(), nullptr, nullptr, 0);
  }

  PGconn* conn_ = nullptr;
};

}  // namespace platform::dao::jet::testing
