// The DAO layer against raw SQLite on the same schema: adding 100,000 rows
// in one transaction, scanning them, seeking 100,000 keys, and opening a
// dynaset over 1,000,000 rows and moving to its last row. Prints the ratio
// of each pair after the runs.

#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "platform/dao/Database.h"
#include "platform/dao/SqlFunctions.h"

using namespace platform::dao;

namespace {

constexpr int kRows = 100000;
constexpr int kBigRows = 1000000;

std::string folder;
std::string smallDb, bigDb, addDb;
std::vector<int> seekKeys;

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
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    registerSqlFunctions(db);  // the text columns' collation, as the dao layer has it
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  }
  ~Raw() { sqlite3_close(db); }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    return st;
  }
};

void freshTable(const std::string& path) {
  std::filesystem::remove(path);
  Database db;
  db.create(path, "");
  db.createTable(schema());
}

std::string nameOf(int i) { return "Name " + std::to_string(i); }

void rawFill(const std::string& path, int rows) {
  Raw raw(path);
  sqlite3_exec(raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = raw.prepare("INSERT INTO T (ID, NAME, VAL, TS) VALUES (?, ?, ?, ?)");
  for (int i = 0; i < rows; ++i) {
    std::string name = nameOf(i);
    sqlite3_bind_int64(st, 1, i);
    sqlite3_bind_text(st, 2, name.data(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 3, i * 0.5);
    sqlite3_bind_double(st, 4, 46000.0 + i / 1000.0);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
}

void AddNew_Dao(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    freshTable(addDb);
    Database db;
    db.open(addDb);
    state.ResumeTiming();
    auto rs = db.openRecordset("T");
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
    freshTable(addDb);
    state.ResumeTiming();
    rawFill(addDb, kRows);
  }
}

void Scan_Dao(benchmark::State& state) {
  Database db;
  db.open(smallDb);
  for (auto _ : state) {
    auto rs = db.openRecordset("T");
    double sum = 0;
    std::size_t chars = 0;
    for (; !rs->isEOF(); rs->moveNext()) {
      sum += double(rs->value(0).asInt()) + rs->value(2).asDouble() + rs->value(3).asDouble();
      chars += rs->value(1).asText().size();
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
}

void Scan_Raw(benchmark::State& state) {
  Raw raw(smallDb);
  for (auto _ : state) {
    sqlite3_stmt* st = raw.prepare("SELECT ID, NAME, VAL, TS FROM T ORDER BY rowid");
    double sum = 0;
    std::size_t chars = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      sum += double(sqlite3_column_int64(st, 0)) + sqlite3_column_double(st, 2) + sqlite3_column_double(st, 3);
      std::string name(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), std::size_t(sqlite3_column_bytes(st, 1)));
      chars += name.size();
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
}

void Seek_Dao(benchmark::State& state) {
  Database db;
  db.open(smallDb);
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
  Raw raw(smallDb);
  sqlite3_stmt* st = raw.prepare("SELECT ID, NAME, VAL, TS FROM T WHERE ID = ?");
  for (auto _ : state) {
    std::size_t chars = 0;
    for (int k : seekKeys) {
      sqlite3_bind_int64(st, 1, k);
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

void OpenLast_Dao(benchmark::State& state) {
  Database db;
  db.open(bigDb);
  for (auto _ : state) {
    auto rs = db.openRecordset("T");
    rs->moveLast();
    benchmark::DoNotOptimize(rs->value(0).asInt());
  }
}

void OpenLast_Raw(benchmark::State& state) {
  Raw raw(bigDb);
  for (auto _ : state) {
    sqlite3_stmt* st = raw.prepare("SELECT rowid FROM T");
    std::int64_t last = 0;
    while (sqlite3_step(st) == SQLITE_ROW) last = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(last);
  }
}

BENCHMARK(AddNew_Dao)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AddNew_Raw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Scan_Dao)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Scan_Raw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Seek_Dao)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Seek_Raw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(OpenLast_Dao)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(OpenLast_Raw)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/daobench-XXXXXX";
  folder = mkdtemp(tmpl);
  smallDb = folder + "/small.mdb";
  bigDb = folder + "/big.mdb";
  addDb = folder + "/add.mdb";
  freshTable(smallDb);
  rawFill(smallDb, kRows);
  freshTable(bigDb);
  rawFill(bigDb, kBigRows);
  std::mt19937 gen(42);
  std::uniform_int_distribution<int> pick(0, kRows - 1);
  for (int i = 0; i < kRows; ++i) seekKeys.push_back(pick(gen));

  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  struct Pair { const char* name; double target; } pairs[] = {
      {"AddNew", 1.5}, {"Scan", 2.0}, {"Seek", 1.5}, {"OpenLast", 3.0}};
  std::printf("\nDAO layer / raw SQLite:\n");
  for (const auto& p : pairs) {
    const auto d = reporter.Find(std::string(p.name) + "_Dao/");
    const auto r = reporter.Find(std::string(p.name) + "_Raw/");
    if (!d || !r || r->real <= 0) continue;
    double ratio = d->real / r->real;
    std::printf("  %-9s %5.2f  (target %.1f) %s\n", p.name, ratio, p.target, ratio <= p.target ? "ok" : "OVER");
  }
  std::filesystem::remove_all(folder);
  return 0;
}
