// ID completion of a vehicle field over a table of 1,000,000 vehicles: one
// completion keystroke (the edit's change, the search for the first ID at or
// after the typed text, the completed text set back) against a direct,
// indexed SQLite query for the same first ID, in the same run; prints the
// ratio. Also builds the field over that table and prints how many rows the
// build read (at most 101) and how long it took.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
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
#include "common/forms/DspField.h"
#include "common/forms/IdAutoComplete.h"
#include "common/records/FldString.h"
#include "common/station/SysSettings.h"
#include "common/ui/TextEdit.h"
#include "data/StationData.h"
#include "platform/dao/Database.h"
#include "platform/win/Loop.h"

namespace dao = platform::dao;
namespace win = platform::win;

namespace {

constexpr int kVehicles = 1000000;
constexpr int kPrefixes = 4096;

std::string VehicleId(int i) {
  char id[16];
  std::snprintf(id, sizeof id, "V%07d", i);
  return id;
}

int jetNoCase(void*, int n1, const void* a, int n2, const void* b) {
  int r = strncasecmp(static_cast<const char*>(a), static_cast<const char*>(b), std::size_t(std::min(n1, n2)));
  return r ? r : n1 - n2;
}

struct Raw {
  sqlite3* db = nullptr;
  explicit Raw(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_create_collation(db, "JETNOCASE", SQLITE_UTF8, nullptr, jetNoCase);
  }
  ~Raw() { sqlite3_close(db); }
};

// The default station database with a million vehicles, added in an order
// unlike their IDs' (rowid order is not ID order).
struct Station {
  Station() {
    char tmpl[] = "/tmp/formsbench-XXXXXX";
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
      sqlite3_prepare_v2(raw.db, "INSERT INTO VEH (ID) VALUES (?)", -1, &st, nullptr);
      for (int i : order) {
        std::string id = VehicleId(i * 3);  // gaps: some prefixes have no vehicle
        sqlite3_bind_text(st, 1, id.data(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
      }
      sqlite3_finalize(st);
      sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
    }
    dao::OpenOptions o;
    o.password = "pw";
    db.open(path, o);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(0, kVehicles * 3);
    for (int i = 0; i < kPrefixes; ++i) prefixes.push_back(VehicleId(pick(rng)).substr(0, 6));
  }
  ~Station() {
    db.close();
    std::filesystem::remove_all(dir);
  }
  std::string dir, path;
  dao::Database db;
  std::vector<std::string> prefixes;
};

Station& TheStation() {
  static Station station;
  return station;
}

// A vehicle field on a plain page, completing over the station's VEH.
struct Form {
  explicit Form(Station& st) {
    StationGlobals().pDatabase = &st.db;
    SysSettings().bAutoCmpl = true;
    page.create("Page", "", win::WS_OVERLAPPED, {0, 0, 400, 100}, nullptr);
    auto t0 = std::chrono::steady_clock::now();
    field = std::make_unique<CDspString>(&item, 1, "Vehicle~0", win::Point{10, 10}, win::Point{110, 10}, 100, 120, 0);
    field->CreatePrompt(&page);
    buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  win::Loop loop{std::make_unique<win::ManualClock>()};
  win::Window page;
  CFldString item{"VEHID"};
  std::unique_ptr<CDspString> field;
  double buildMs = 0;
};

int g_rowsRead = -1;
double g_buildMs = 0, g_firstKeyMs = 0;

void Keystroke_Field(benchmark::State& state) {
  Station& st = TheStation();
  Form form(st);
  CIdAutoComplete* ac = form.field->GetAutoComplete();
  if (!ac || !ac->GetSearch()) {
    state.SkipWithError("the field does not search the table");
    return;
  }
  g_rowsRead = ac->GetRowsRead();
  g_buildMs = form.buildMs;
  CTextEdit& edit = *form.field->GetEdit();
  auto t0 = std::chrono::steady_clock::now();
  edit.setText(st.prefixes[0]);
  g_firstKeyMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::size_t i = 1, completed = 0;
  for (auto _ : state) {
    // The typed text changes: the field searches and sets the completed ID.
    edit.setText(st.prefixes[i++ % st.prefixes.size()]);
    completed += edit.text().size() > 6;
  }
  benchmark::DoNotOptimize(completed);
  state.counters["completed"] = static_cast<double>(completed) / static_cast<double>(state.iterations());
  StationGlobals() = {};
}

void Keystroke_Sqlite(benchmark::State& state) {
  Station& st = TheStation();
  Raw raw(st.path);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(raw.db, "SELECT ID FROM VEH WHERE ID >= ? ORDER BY ID LIMIT 1", -1, &q, nullptr);
  std::size_t i = 1, completed = 0;
  for (auto _ : state) {
    const std::string& prefix = st.prefixes[i++ % st.prefixes.size()];
    sqlite3_bind_text(q, 1, prefix.data(), int(prefix.size()), SQLITE_STATIC);
    if (sqlite3_step(q) == SQLITE_ROW) {
      std::string id(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), std::size_t(sqlite3_column_bytes(q, 0)));
      completed += id.compare(0, prefix.size(), prefix) == 0;
    }
    sqlite3_reset(q);
  }
  sqlite3_finalize(q);
  benchmark::DoNotOptimize(completed);
  state.counters["completed"] = static_cast<double>(completed) / static_cast<double>(state.iterations());
}

BENCHMARK(Keystroke_Field)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(Keystroke_Sqlite)->Unit(benchmark::kMicrosecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto field = reporter.Find("Keystroke_Field");
  const auto direct = reporter.Find("Keystroke_Sqlite");
  if (g_rowsRead >= 0)
    std::cout << "building the field over " << kVehicles << " vehicles read " << g_rowsRead << " rows in "
              << g_buildMs << " ms; its first keystroke took " << g_firstKeyMs << " ms" << std::endl;
  if (field && direct && direct->real > 0 && direct->cpu > 0)
    std::cout << "completion keystroke / direct SQLite query ratio: real time " << field->real / direct->real
              << ", CPU time " << field->cpu / direct->cpu << " (goal: within 3)" << std::endl;
  benchmark::Shutdown();
  return 0;
}
