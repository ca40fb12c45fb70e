// The vehicle list over a table of 1,000,000 vehicles: opening the list and
// scrolling to its end through the owner-data list (the fill, then the last
// screen's cells through the row cache) against a plain SQLite SELECT of the
// page's columns of the same rows, in the same order, stepped to the last
// row, in the same run; prints the ratio (goal: within 1.5). Also counts the
// rows a jump to any row reads (at most the cache's 50 and its spare row).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "common/core/Station.h"
#include "common/lists/GenMaintWindow.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "data/StationData.h"
#include "platform/dao/SqlFunctions.h"
#include "platform/dao/Database.h"
#include "platform/win/Loop.h"

namespace dao = platform::dao;
namespace win = platform::win;

namespace {

constexpr int kVehicles = 1000000;
constexpr int kScreen = 30;  // rows a screen of the list shows

struct Raw {
  sqlite3* db = nullptr;
  explicit Raw(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    platform::dao::registerSqlFunctions(db);  // the programs' text collation and Like
  }
  ~Raw() { sqlite3_close(db); }
};

// The default station database with a million vehicles, added in an order
// unlike their IDs'.
struct Station {
  Station() {
    char tmpl[] = "/tmp/listsbench-XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("HALVIK_RUNTIME_DIR", dir.c_str(), 1);
    path = dir + "/QETDATA.MDB";
    stationdata::buildDatabase(HALVIK_DATA_DIR, path, "pw");
    {
      Raw raw(path);
      std::vector<int> order(kVehicles);
      std::iota(order.begin(), order.end(), 0);
      std::shuffle(order.begin(), order.end(), std::mt19937(7));
      sqlite3_exec(raw.db, "BEGIN", nullptr, nullptr, nullptr);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(raw.db, "INSERT INTO VEH (ID, DESC, VHTARE, VHTARET) VALUES (?, ?, ?, 1)", -1, &st, nullptr);
      for (int i : order) {
        char id[16];
        std::snprintf(id, sizeof id, "V%07d", i);
        const std::string desc = std::string("Truck ") + id;
        sqlite3_bind_text(st, 1, id, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, desc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 3, 14000 + 20 * (i % 100));
        sqlite3_step(st);
        sqlite3_reset(st);
      }
      sqlite3_finalize(st);
      sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
    }
    dao::OpenOptions o;
    o.password = "pw";
    db.open(path, o);
  }
  ~Station() {
    db.close();
    std::filesystem::remove_all(dir);
  }
  std::string dir, path;
  dao::Database db;
};

Station& TheStation() {
  static Station station;
  return station;
}

// The vehicle list in a headless window, with the station's texts and settings.
struct List {
  explicit List(Station& st) {
    StationGlobals().pDatabase = &st.db;
    lang.Load(&st.db);
    InstallLangStrings(&lang);
    LoadSysSettingsRecord(&st.db);
    ReadSysSettings();
    main.create("Main", "", win::WS_OVERLAPPED, {0, 0, 1024, 768}, nullptr);
    list = std::make_unique<CGenMaintWindow>(main.clientRect(), 0, &main);
  }
  ~List() {
    list.reset();
    main.destroy();
    InstallLangStrings(nullptr);
    SysSettings() = CSysSettings();
    StationGlobals() = {};
  }
  win::Loop loop{std::make_unique<win::ManualClock>()};
  CLangStrings lang;
  win::Window main;
  std::unique_ptr<CGenMaintWindow> list;
};

long g_jumpMaxRows = -1;
int g_listRows = 0;

void ToTheEnd_List(benchmark::State& state) {
  List l(TheStation());
  CGenMaintWindow& w = *l.list;
  const int columns = w.GetListCtrl()->columnCount();
  std::size_t chars = 0;
  for (auto _ : state) {
    w.FillList();
    const int n = w.GetRowCount();
    w.OnCacheHint(kListCtrlId, n - kScreen, n - 1);
    for (int r = n - kScreen; r < n; ++r)
      for (int c = 0; c < columns; ++c) chars += w.GetListCtrl()->itemText(r, c).size();
  }
  benchmark::DoNotOptimize(chars);
  g_listRows = w.GetRowCount();
  // Jumps anywhere: each reads at most the cache and its spare row.
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> pick(0, w.GetRowCount() - kScreen - 1);
  for (int i = 0; i < 200; ++i) {
    const long before = w.GetRowsRead();
    const int top = pick(rng);
    w.OnCacheHint(kListCtrlId, top, top + kScreen - 1);
    for (int r = top; r < top + kScreen; ++r) w.GetListCtrl()->itemText(r, 0);
    w.GetListCtrl()->itemText(top + kScreen + 5, 0);  // one row beyond the screen
    g_jumpMaxRows = std::max(g_jumpMaxRows, w.GetRowsRead() - before);
  }
}

void ToTheEnd_Sqlite(benchmark::State& state) {
  Raw raw(TheStation().path);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(raw.db,
                     "SELECT ID, DESC, ACTID, OWNID, VHTARE, VHTARET, TARETIME FROM VEH "
                     "WHERE ID <> '_D' AND ID <> '_T' ORDER BY ID",
                     -1, &q, nullptr);
  std::size_t chars = 0;
  for (auto _ : state) {
    int rows = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
      ++rows;
      chars += std::size_t(sqlite3_column_bytes(q, 0) + sqlite3_column_bytes(q, 1));
      benchmark::DoNotOptimize(sqlite3_column_double(q, 4));
    }
    sqlite3_reset(q);
    benchmark::DoNotOptimize(rows);
  }
  sqlite3_finalize(q);
  benchmark::DoNotOptimize(chars);
}

BENCHMARK(ToTheEnd_List)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(3);
BENCHMARK(ToTheEnd_Sqlite)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto list = reporter.Find("ToTheEnd_List");
  const auto direct = reporter.Find("ToTheEnd_Sqlite");
  std::cout << "the list held " << g_listRows << " rows; a jump to any row read at most " << g_jumpMaxRows
            << " rows (goal: at most 51)" << std::endl;
  if (list && direct && direct->real > 0 && direct->cpu > 0)
    std::cout << "list to its end / direct SQLite SELECT ratio: real time " << list->real / direct->real
              << ", CPU time " << list->cpu / direct->cpu << " (goal: within 1.5)" << std::endl;
  benchmark::Shutdown();
  return 0;
}
