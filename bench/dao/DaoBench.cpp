// The DAO layer against each engine's own client on the same schema: adding
// 100,000 rows in one transaction, scanning them, seeking 100,000 keys, and
// opening a dynaset over 1,000,000 rows and moving to its last row. On
// SQLite the client is raw sqlite3; on PostgreSQL (a cluster of the
// benchmark's own on loopback, when the server programs are there) libpq
// with prepared statements. Prints the ratio of each pair after the runs.

#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "platform/dao/Database.h"
#include "platform/dao/SqlFunctions.h"
#include "platform/dao/pgtest/PgCluster.h"

using namespace platform::dao;

namespace {

// Runs the same work through the DAO layer and through an engine's own client, then prints how
// many times slower the layer is. The run function builds and fills the databases, draws the seek
// keys, runs the registered benchmarks and hands their times to printRatios, which pairs them by
// name. The small database serves scans and seeks, big the move to the last row, and add is
// emptied before each insert run. The targets, the keys and the cluster pointer are globals that
// must be set before the benchmarks start.
constexpr int kRows = 100000;
// Rows of the big database, which the OpenLast benchmarks use.
constexpr int kBigRows = 1000000;

std::string folder;
// Drawn once in run, so that the seek benchmarks look up the same keys in the same order.
std::vector<int> seekKeys;

// The three databases of an engine: files, or server databases by locator.
struct Target {
  std::string small, big, add;
  std::string password;                      // the server role's; none for the files
  std::string smallInfo, bigInfo, addInfo;   // libpq connection texts (server)
  std::vector<std::string> names;            // the server's databases
};
// The values are indexes into targets.
enum EngineId { kSqlite, kPg };
Target targets[2];
// Stays null when no server could be had; have() and the clean-up in run test it.
pgtest::Cluster* cluster = nullptr;

OpenOptions openOptions(EngineId e) {
  OpenOptions o;
  o.password = targets[e].password;
  return o;
}

// The dao benchmarks address these columns by position (ID 0, NAME 1, VAL 2, TS 3), and Seek_Dao
// selects the index by its name, so a change here must be carried through to them and to the SQL
// texts.
TableDef schema() {
  return TableDef{"T",
                  0,
                  {{"ID", FieldType::Long}, {"NAME", FieldType::Text, 30}, {"VAL", FieldType::Double},
                   {"TS", FieldType::Date}},
                  {{"PrimaryKey", {{"ID"}}, true, true}}};
}

struct Raw {
  sqlite3* db = nullptr;
  explicit Raw(const std::string& path) {
    // Without the create flag SQLite opens just an existing file, so freshTable has to have made
    // it first.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    registerSqlFunctions(db);  // the text columns' collation, as the dao layer has it
    // With a write-ahead log and full synchronisation a commit waits until the log is on disk, and
    // the raw insert time includes that wait.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  }
  ~Raw() { sqlite3_close(db); }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    return st;
  }
};

// The longest name, "Name 999999", has 11 characters and fits the 30 of the NAME column.
std::string nameOf(int i) { return "Name " + std::to_string(i); }

// An empty table T: a new file, or the server database's T made anew.
void freshTable(EngineId e, const std::string& path) {
  Database db;
  if (e == kSqlite) {
    std::filesystem::remove(path);
    db.create(path, "");
  } else {
    db.open(path, openOptions(e));
    if (db.tableExists("T")) db.deleteTable("T");
  }
  db.createTable(schema());
}

// A libpq connection; the password goes only to the server's authentication.
struct Pq {
  PGconn* conn = nullptr;
  explicit Pq(const std::string& info) {
    const char* keys[] = {"dbname", "password", nullptr};
    const char* values[] = {info.c_str(), targets[kPg].password.c_str(), nullptr};
    // The last argument lets libpq expand the connection text given as dbname into its separate
    // settings. Both arrays end with a null, which is how libpq finds their length.
    conn = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
      std::fprintf(stderr, "bench_dao: %s", PQerrorMessage(conn));
      std::exit(1);
    }
  }
  ~Pq() { PQfinish(conn); }
  void exec(const char* sql) { check(PQexec(conn, sql)); }
  void prepare(const char* name, const char* sql, int params) { check(PQprepare(conn, name, sql, params, nullptr)); }
  // The caller owns the result and must clear it, or pass it to check, which does so. A failed
  // statement does not return, since check then ends the process.
  PGresult* run(const char* name, int n, const char* const* values) {
    PGresult* r = PQexecPrepared(conn, name, n, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) check(r);
    return r;
  }
  // Takes over the result and clears it, so it must not be used afterwards. COPY_IN counts as
  // success because pqFill's COPY statement answers with it. A null result has the status of a
  // fatal error in libpq and ends the process as well.
  void check(PGresult* r) {
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_COPY_IN) {
      std::fprintf(stderr, "bench_dao: %s", PQresultErrorMessage(r));
      std::exit(1);
    }
    PQclear(r);
  }
};

// Rows 0..rows-1 of T through COPY (the benchmark's set-up, not measured).
void pqFill(const std::string& info, int rows) {
  Pq pq(info);
  pq.check(PQexec(pq.conn, "COPY \"T\" (\"ID\", \"NAME\", \"VAL\", \"TS\") FROM STDIN"));
  std::string chunk;
  for (int i = 0; i < rows; ++i) {
    char line[96];
    // COPY's text format wants tabs between values and a line feed after the row. Seventeen
    // significant digits carry a double over without loss. The longest line is under 50
    // characters, well within the buffer.
    std::snprintf(line, sizeof line, "%d\t%s\t%.17g\t%.17g\n", i, nameOf(i).c_str(), i * 0.5, 46000.0 + i / 1000.0);
    chunk += line;
    // Rows are gathered into pieces of about 60,000 bytes to spare a library call per row. The
    // second test sends the remainder after the last row.
    if (chunk.size() > 60000 || i + 1 == rows) {
      PQputCopyData(pq.conn, chunk.data(), static_cast<int>(chunk.size()));
      chunk.clear();
    }
  }
  PQputCopyEnd(pq.conn, nullptr);
  // The outcome of the COPY arrives after its end is sent, so a rejected row shows up here and not
  // at the sends.
  pq.check(PQgetResult(pq.conn));
}

// Used both to fill the small and big files and as the measured work of AddNew_Raw, so a change
// here alters that benchmark's time too.
void rawFill(const std::string& path, int rows) {
  Raw raw(path);
  // One transaction around the rows; without it SQLite would commit, and sync, after each insert.
  sqlite3_exec(raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = raw.prepare("INSERT INTO T (ID, NAME, VAL, TS) VALUES (?, ?, ?, ?)");
  for (int i = 0; i < rows; ++i) {
    std::string name = nameOf(i);
    sqlite3_bind_int64(st, 1, i);
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because name ends with this turn of
    // the loop while the binding outlives it.
    sqlite3_bind_text(st, 2, name.data(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 3, i * 0.5);
    sqlite3_bind_double(st, 4, 46000.0 + i / 1000.0);
    sqlite3_step(st);
    // A statement that has been stepped must be reset before new values can be bound to it.
    sqlite3_reset(st);
  }
  // The statement is finalized before raw goes out of scope, since sqlite3_close refuses a
  // connection that still has one.
  sqlite3_finalize(st);
  sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
}

// True when the run has the engine's databases (a PostgreSQL run needs the server).
bool have(benchmark::State& state, EngineId e) {
  if (e == kPg && !cluster) {
    state.SkipWithError("no PostgreSQL server programs");
    return false;
  }
  return true;
}

void AddNew_Dao(benchmark::State& state, EngineId e) {
  if (!have(state, e)) return;
  for (auto _ : state) {
    // Making the table anew and opening the database are kept out of the measured time.
    state.PauseTiming();
    freshTable(e, targets[e].add);
    Database db;
    db.open(targets[e].add, openOptions(e));
    state.ResumeTiming();
    auto rs = db.openRecordset("T");
    // The transaction spans the whole loop, as in the raw and libpq versions, so that one commit
    // is measured and not one per row.
    db.workspace().beginTrans();
    for (int i = 0; i < kRows; ++i) {
      rs->addNew();
      rs->setValue(0, i);
      rs->setValue(1, nameOf(i));
      rs->setValue(2, i * 0.5);
      rs->setValue(3, 46000.0 + i / 1000.0);
      rs->update();
    }
    db.workspace().commitTrans();
  }
}

void AddNew_Raw(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    freshTable(kSqlite, targets[kSqlite].add);
    // rawFill opens its own connection, so its opening and closing are part of the measured time.
    state.ResumeTiming();
    rawFill(targets[kSqlite].add, kRows);
  }
}

void AddNew_Pq(benchmark::State& state) {
  if (!have(state, kPg)) return;
  for (auto _ : state) {
    state.PauseTiming();
    freshTable(kPg, targets[kPg].add);
    state.ResumeTiming();
    Pq pq(targets[kPg].addInfo);
    // Parsed once and run for each row with four text parameters; the server works out their types
    // from the columns.
    pq.prepare("add", "INSERT INTO \"T\" (\"ID\", \"NAME\", \"VAL\", \"TS\") VALUES ($1, $2, $3, $4)", 4);
    pq.exec("BEGIN");
    for (int i = 0; i < kRows; ++i) {
      const std::string id = std::to_string(i), name = nameOf(i);
      char val[32], ts[32];
      std::snprintf(val, sizeof val, "%.17g", i * 0.5);
      std::snprintf(ts, sizeof ts, "%.17g", 46000.0 + i / 1000.0);
      const char* values[] = {id.c_str(), name.c_str(), val, ts};
      // run has already ended the process on an error, so check serves here to clear the result.
      pq.check(pq.run("add", 4, values));
    }
    pq.exec("COMMIT");
  }
}

void Scan_Dao(benchmark::State& state, EngineId e) {
  if (!have(state, e)) return;
  Database db;
  db.open(targets[e].small, openOptions(e));
  for (auto _ : state) {
    auto rs = db.openRecordset("T");
    double sum = 0;
    std::size_t chars = 0;
    for (; !rs->isEOF(); rs->moveNext()) {
      // The numbers are summed and the text lengths added up so that the four columns of the row
      // are really read.
      sum += double(rs->value(0).asInt()) + rs->value(2).asDouble() + rs->value(3).asDouble();
      chars += rs->value(1).asText().size();
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
}

void Scan_Raw(benchmark::State& state) {
  Raw raw(targets[kSqlite].small);
  for (auto _ : state) {
    // Sorting by rowid gives a fixed order of rows without a separate sort step.
    sqlite3_stmt* st = raw.prepare("SELECT ID, NAME, VAL, TS FROM T ORDER BY rowid");
    double sum = 0;
    std::size_t chars = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      sum += double(sqlite3_column_int64(st, 0)) + sqlite3_column_double(st, 2) + sqlite3_column_double(st, 3);
      // SQLite's text pointer holds good until the next step, so the name is copied into a string.
      std::string name(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), std::size_t(sqlite3_column_bytes(st, 1)));
      chars += name.size();
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
}

void Scan_Pq(benchmark::State& state) {
  if (!have(state, kPg)) return;
  Pq pq(targets[kPg].smallInfo);
  pq.prepare("scan", "SELECT \"ID\", \"NAME\", \"VAL\", \"TS\" FROM \"T\" ORDER BY \"__rowkey\"", 0);
  for (auto _ : state) {
    // The whole result is in the client's memory when this returns; the loop below then makes no
    // further trips to the server.
    PGresult* r = pq.run("scan", 0, nullptr);
    double sum = 0;
    std::size_t chars = 0;
    for (int row = 0, rows = PQntuples(r); row < rows; ++row) {
      // Values arrive as text, so the conversion to numbers is part of the libpq time.
      sum += std::strtod(PQgetvalue(r, row, 0), nullptr) + std::strtod(PQgetvalue(r, row, 2), nullptr) +
             std::strtod(PQgetvalue(r, row, 3), nullptr);
      std::string name(PQgetvalue(r, row, 1), std::size_t(PQgetlength(r, row, 1)));
      chars += name.size();
    }
    PQclear(r);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
}

void Seek_Dao(benchmark::State& state, EngineId e) {
  if (!have(state, e)) return;
  Database db;
  db.open(targets[e].small, openOptions(e));
  // Seeking needs a table-type recordset with its current index set, so both come before the loop.
  // The recordset is then reused for the keys of each iteration.
  auto rs = db.openRecordset("T", RecordsetType::Table);
  rs->setIndex("PrimaryKey");
  for (auto _ : state) {
    std::size_t chars = 0;
    for (int k : seekKeys) {
      if (rs->seek(SeekOp::Equal, {Value(k)})) chars += rs->value(1).asText().size();
    }
    benchmark::DoNotOptimize(chars);
  }
}

void Seek_Raw(benchmark::State& state) {
  Raw raw(targets[kSqlite].small);
  sqlite3_stmt* st = raw.prepare("SELECT ID, NAME, VAL, TS FROM T WHERE ID = ?");
  for (auto _ : state) {
    std::size_t chars = 0;
    for (int k : seekKeys) {
      sqlite3_bind_int64(st, 1, k);
      // One step is enough, because ID is the key and at most one row can match.
      if (sqlite3_step(st) == SQLITE_ROW) {
        std::string name(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                         std::size_t(sqlite3_column_bytes(st, 1)));
        chars += name.size();
      }
      sqlite3_reset(st);
    }
    benchmark::DoNotOptimize(chars);
  }
}

void Seek_Pq(benchmark::State& state) {
  if (!have(state, kPg)) return;
  Pq pq(targets[kPg].smallInfo);
  pq.prepare("seek", "SELECT \"ID\", \"NAME\", \"VAL\", \"TS\" FROM \"T\" WHERE \"ID\" = $1", 1);
  for (auto _ : state) {
    std::size_t chars = 0;
    for (int k : seekKeys) {
      const std::string key = std::to_string(k);
      const char* values[] = {key.c_str()};
      PGresult* r = pq.run("seek", 1, values);
      // A key without a row would add nothing. The keys are drawn from 0 to kRows - 1, which are
      // the IDs pqFill wrote, so each finds its row.
      if (PQntuples(r) == 1) {
        std::string name(PQgetvalue(r, 0, 1), std::size_t(PQgetlength(r, 0, 1)));
        chars += name.size();
      }
      PQclear(r);
    }
    benchmark::DoNotOptimize(chars);
  }
}

void OpenLast_Dao(benchmark::State& state, EngineId e) {
  if (!have(state, e)) return;
  Database db;
  db.open(targets[e].big, openOptions(e));
  for (auto _ : state) {
    auto rs = db.openRecordset("T");
    rs->moveLast();
    benchmark::DoNotOptimize(rs->value(0).asInt());
  }
}

void OpenLast_Raw(benchmark::State& state) {
  Raw raw(targets[kSqlite].big);
  for (auto _ : state) {
    // Steps through the keys of the whole table and keeps the last one seen, without reading the
    // other columns.
    sqlite3_stmt* st = raw.prepare("SELECT rowid FROM T");
    std::int64_t last = 0;
    while (sqlite3_step(st) == SQLITE_ROW) last = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(last);
  }
}

void OpenLast_Pq(benchmark::State& state) {
  if (!have(state, kPg)) return;
  Pq pq(targets[kPg].bigInfo);
  pq.prepare("keys", "SELECT \"__rowkey\" FROM \"T\" ORDER BY \"__rowkey\"", 0);
  for (auto _ : state) {
    PGresult* r = pq.run("keys", 0, nullptr);
    const int rows = PQntuples(r);
    // The test keeps an empty table from asking for row -1; last is then 0.
    std::int64_t last = rows ? std::strtoll(PQgetvalue(r, rows - 1, 0), nullptr, 10) : 0;
    PQclear(r);
    benchmark::DoNotOptimize(last);
  }
}

// The captured word becomes part of the run's name, as in "AddNew_Dao/sqlite/iterations:3".
// printRatios finds runs by the start of that name, so a renamed function or capture silently
// loses its ratio.
BENCHMARK_CAPTURE(AddNew_Dao, sqlite, kSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AddNew_Raw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(AddNew_Dao, pgsql, kPg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AddNew_Pq)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Scan_Dao, sqlite, kSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Scan_Raw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Scan_Dao, pgsql, kPg)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Scan_Pq)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Seek_Dao, sqlite, kSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Seek_Raw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Seek_Dao, pgsql, kPg)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Seek_Pq)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(OpenLast_Dao, sqlite, kSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(OpenLast_Raw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(OpenLast_Dao, pgsql, kPg)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(OpenLast_Pq)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// Makes the server's three databases and fills small and big; false (and a
// message) when there is no server.
bool setUpServer() {
  std::string why;
  // On failure the pointer is null and why holds the reason.
  cluster = pgtest::Cluster::get(&why);
  if (!cluster) {
    std::printf("bench_dao: PostgreSQL left out: %s\n", why.c_str());
    return false;
  }
  Target& t = targets[kPg];
  t.password = cluster->password();
  std::string* locators[] = {&t.small, &t.big, &t.add};
  std::string* infos[] = {&t.smallInfo, &t.bigInfo, &t.addInfo};
  for (int i = 0; i < 3; ++i) {
    // The name is noted as soon as the database exists, because run drops the databases listed in
    // names.
    const std::string name = t.names.emplace_back(cluster->createDatabase());
    *locators[i] = cluster->locator(name);
    *infos[i] = cluster->conninfo(name);
    Database db;
    db.create(*locators[i], t.password);
    db.createTable(schema());
  }
  pqFill(t.smallInfo, kRows);
  pqFill(t.bigInfo, kBigRows);
  // Brings the planner's statistics up to date after the bulk load. The temporary connection
  // closes at the end of the statement.
  Pq(t.smallInfo).exec("ANALYZE");
  Pq(t.bigInfo).exec("ANALYZE");
  return true;
}

// The arguments dao and own are the name parts that follow the operation: "Seek" with "_Dao/pgsql"
// is set against "Seek" with "_Pq/".
void printRatios(const bench::RatioReporter& reporter, const char* title, const char* dao, const char* own) {
  struct Pair { const char* name; double target; } pairs[] = {
      {"AddNew", 1.5}, {"Scan", 2.0}, {"Seek", 1.5}, {"OpenLast", 3.0}};
  bool any = false;
  for (const auto& p : pairs) {
    const auto d = reporter.Find(std::string(p.name) + dao);
    const auto r = reporter.Find(std::string(p.name) + own);
    // Pairs with a missing or failed run are passed over, and the title waits for the first pair
    // that has both.
    if (!d || !r || r->real <= 0) continue;
    if (!any) std::printf("\n%s:\n", title);
    any = true;
    double ratio = d->real / r->real;
    // With 30 ms against 20 ms AddNew gives 1.50 and "ok", as the target itself still passes; 31
    // ms gives 1.55 and "OVER". The exit code does not depend on it.
    std::printf("  %-9s %5.2f  (target %.1f) %s\n", p.name, ratio, p.target, ratio <= p.target ? "ok" : "OVER");
  }
}

int run(int argc, char** argv) {
  char tmpl[] = "/tmp/daobench-XXXXXX";
  folder = mkdtemp(tmpl);
  Target& lite = targets[kSqlite];
  lite.small = folder + "/small.mdb";
  lite.big = folder + "/big.mdb";
  lite.add = folder + "/add.mdb";
  freshTable(kSqlite, lite.small);
  rawFill(lite.small, kRows);
  freshTable(kSqlite, lite.big);
  rawFill(lite.big, kBigRows);
  // The result can be ignored: cluster stays null without a server, and the benchmarks check that
  // themselves.
  setUpServer();
  // The fixed seed repeats the same keys from run to run. They are drawn independently, so some
  // occur more than once and others not at all.
  std::mt19937 gen(42);
  std::uniform_int_distribution<int> pick(0, kRows - 1);
  for (int i = 0; i < kRows; ++i) seekKeys.push_back(pick(gen));

  // The arguments are read after the set-up, so a filter shortens the runs but not the filling of
  // the databases.
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(reporter, "DAO layer / raw SQLite", "_Dao/sqlite", "_Raw/");
  printRatios(reporter, "DAO layer / libpq (PostgreSQL on loopback)", "_Dao/pgsql", "_Pq/");
  std::filesystem::remove_all(folder);
  if (cluster)
    for (const std::string& name : targets[kPg].names) cluster->dropDatabase(name);
  return 0;
}

int main(int argc, char** argv) {
  // An error ends the run here, so that a server started for it is stopped.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_dao: %s\n", e.what());
    return 1;
  }
}
