// Building the largest default form headless (reading its rows, the fields,
// the page windows and controls, showing the record's values, running the
// rules) against the least that work can cost: reading the same DSP rows
// and making one plain edit per field row, in the same run. Prints the
// ratio and the share of each step of the build.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "common/core/Station.h"
#include "common/forms/DspList.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/text/LangStrings.h"
#include "data/StationData.h"
#include "platform/dao/Database.h"
#include "platform/win/Controls.h"
#include "platform/win/Loop.h"

namespace dao = platform::dao;
namespace win = platform::win;

namespace {

// Both benchmarks work on one station, built on first use: a database in a temporary folder, the
// form with the most rows, its record and settings, and a parent view. They fetch it before their
// loops, so its cost stays out of the timings. Build_Form adds each step's time to g_steps, and
// main, once the benchmarks have run, turns those sums into means and shares. At the end main
// times SetupRows by itself on rows already in memory.
const win::TextMetrics kMetrics{16, 13, 3, 0, 0, 12, 24};

struct Station {
  Station() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array, not a
    // pointer to a literal.
    char tmpl[] = "/tmp/formsbuild-XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("HALVIK_RUNTIME_DIR", dir.c_str(), 1);
    const std::string path = dir + "/QETDATA.MDB";
    stationdata::buildDatabase(HALVIK_DATA_DIR, path, "pw");
    dao::OpenOptions o;
    o.password = "pw";
    db.open(path, o);
    StationGlobals().pDatabase = &db;
    lang.Load(&db);
    InstallLangStrings(&lang);
    // The largest form: the most rows.
    auto rs = db.openRecordset("DSP", dao::RecordsetType::Snapshot);
    std::map<int, int> rows;
    // Rows are counted per TBL over every LANG, while the benchmarks read LANG 0 alone.
    for (; !rs->isEOF(); rs->moveNext()) ++rows[static_cast<int>(rs->value("TBL").asInt())];
    // The map runs in ascending order and the comparison is strict, so a tie goes to the lower
    // number: with 3:40, 7:55 and 9:55, form becomes 3, then 7, and stays 7. The first lookup,
    // rows[0], adds a zero count if no such key exists, which leaves the map's iterators valid.
    for (auto [f, n] : rows)
      if (n > rows[form]) form = f;
    // Forms 51 to 53 work on table 30; any other form uses the table of its own number, so 52
    // gives 30 and 12 gives 12.
    table = form >= 51 && form <= 53 ? 30 : form;
    // The catalog must know the table, since the result of Find is dereferenced at once.
    record = std::make_unique<CTblData>(&db, catalog::Find(table)->table);
    record->Init(table);
    settings = std::make_unique<CTblData>(&db, "CFG");
    settings->Init(45);
    settings->Load("[KEY] = '1'");
    view.create("View", "", win::WS_OVERLAPPED, {0, 0, 1024, 768}, nullptr);
  }
  // The shared pointers to lang and db are cleared first, then the records built on db are
  // deleted, and only then is db closed and its folder removed.
  ~Station() {
    InstallLangStrings(nullptr);
    StationGlobals() = {};
    record.reset();
    settings.reset();
    db.close();
    std::filesystem::remove_all(dir);
  }
  std::string dir;
  dao::Database db;
  CLangStrings lang;
  int form = 0, table = 0;
  std::unique_ptr<CTblData> record, settings;
  // Declared before view, so the loop exists before the window is created and is destroyed after
  // it.
  win::Loop loop{std::make_unique<win::ManualClock>()};
  win::Window view;
};

Station& TheStation() {
  static Station station;
  return station;
}

using Clock = std::chrono::steady_clock;
// Times are sums in milliseconds over every pass of Build_Form, including those the library makes
// to settle its iteration count; dividing by runs gives the mean. The field count is that of the
// latest build.
struct Steps {
  double setup = 0, prompts = 0, show = 0, rules = 0, teardown = 0;
  int runs = 0, fields = 0;
} g_steps;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Six clock readings bound five adjoining steps, so no part of a build falls between two steps.
// Deleting the form is inside the measured loop too, as it is for the plain edits.
void Build_Form(benchmark::State& state) {
  Station& st = TheStation();
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto form = std::make_unique<CDspList>(st.record.get());
    form->SetupFields(st.form, kMetrics, st.settings.get());
    auto t1 = Clock::now();
    form->CreateEditPrompts(&st.view);
    auto t2 = Clock::now();
    form->ShowValues();
    auto t3 = Clock::now();
    form->RecalcAll();
    auto t4 = Clock::now();
    // Read before the form is deleted on the next line.
    g_steps.fields = form->FieldCount();
    form.reset();
    // Pumping in each pass keeps messages from one build from being handled during the next, and
    // charges them to teardown.
    st.loop.pumpMessages();
    auto t5 = Clock::now();
    g_steps.setup += Ms(t0, t1), g_steps.prompts += Ms(t1, t2), g_steps.show += Ms(t2, t3);
    g_steps.rules += Ms(t3, t4), g_steps.teardown += Ms(t4, t5);
    ++g_steps.runs;
  }
  state.counters["fields"] = g_steps.fields;
}

// The floor for the ratio: it reads only four columns per row and creates bare edits, with no form
// object, values or rules.
void Build_RowsAndPlainEdits(benchmark::State& state) {
  Station& st = TheStation();
  for (auto _ : state) {
    dao::RecordsetOptions o;
    o.filter = "[LANG] = 0 And [TBL] = " + std::to_string(st.form);
    o.sort = "[CNT]";
    auto rs = st.db.openRecordset("DSP", dao::RecordsetType::Snapshot, o);
    std::vector<DspRow> rows;
    for (; !rs->isEOF(); rs->moveNext()) {
      DspRow r;
      r.cnt = static_cast<std::int32_t>(rs->value("CNT").asInt());
      r.fld = rs->value("FLD").asText();
      r.x2 = static_cast<std::int32_t>(rs->value("X2").asInt());
      r.y = rs->value("Y").asDouble();
      rows.push_back(std::move(r));
    }
    win::Window page;
    page.create("Page", "", win::WS_CHILD, {0, 0, 1400, 1400}, &st.view);
    std::vector<std::unique_ptr<win::Edit>> edits;
    int n = 0;
    for (const DspRow& r : rows) {
      // Rows with an empty FLD, or one starting with any of these characters, get no edit: "?AB"
      // is skipped, "AB" is kept.
      if (r.fld.empty() || std::string("^+%?$|").find(r.fld[0]) != std::string::npos) continue;
      auto e = std::make_unique<win::Edit>();
      // n counts kept rows only, so ids and positions have no gaps: the third edit (n = 2) gets id
      // 602 and spans 40 to 58, two units above the next.
      e->create(&page, 600 + n, {200, 20 * n, 400, 20 * n + 18}, win::WS_CHILD | win::WS_VISIBLE);
      edits.push_back(std::move(e));
      ++n;
    }
    benchmark::DoNotOptimize(edits.size());
    // The edits go before their parent page, which is destroyed at the end of the pass.
    edits.clear();
  }
}

BENCHMARK(Build_Form)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(Build_RowsAndPlainEdits)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto form = reporter.Find("Build_Form");
  const auto plain = reporter.Find("Build_RowsAndPlainEdits");
  // If a command-line filter left out both benchmarks, this call is what builds the station, and
  // the field count prints as 0.
  std::cout << "largest default form: " << TheStation().form << ", " << g_steps.fields << " fields" << std::endl;
  // Without a run of Build_Form there is nothing to divide by, so the table is skipped.
  if (g_steps.runs > 0) {
    const double total = g_steps.setup + g_steps.prompts + g_steps.show + g_steps.rules + g_steps.teardown;
    // Prints a step's mean per build and its part of the summed steps: 500 ms over 100 runs, with
    // a total of 1000 ms, shows as 5.000 ms and 50.0%.
    auto share = [&](const char* what, double ms) {
      std::printf("  %-42s %7.3f ms  %5.1f%%\n", what, ms / g_steps.runs, 100 * ms / total);
    };
    std::cout << "where the build's time goes (per build):" << std::endl;
    share("SetupFields (rows, conditions, fields)", g_steps.setup);
    share("CreateEditPrompts (frame, pages, controls)", g_steps.prompts);
    share("ShowValues", g_steps.show);
    share("RecalcAll", g_steps.rules);
    share("deleting the form", g_steps.teardown);
  }
  {
    // The fields and pages alone, from rows read before: what SetupFields
    // spends beyond reading its rows.
    Station& st = TheStation();
    dao::RecordsetOptions o;
    o.filter = "[LANG] = 0 And [TBL] = " + std::to_string(st.form);
    o.sort = "[CNT]";
    auto rs = st.db.openRecordset("DSP", dao::RecordsetType::Snapshot, o);
    std::vector<DspRow> rows;
    for (; !rs->isEOF(); rs->moveNext()) {
      DspRow r;
      r.cnt = static_cast<std::int32_t>(rs->value("CNT").asInt());
      r.fld = rs->value("FLD").asText();
      r.str = static_cast<std::int32_t>(rs->value("STR").asInt());
      r.x1 = static_cast<std::int32_t>(rs->value("X1").asInt());
      r.x2 = static_cast<std::int32_t>(rs->value("X2").asInt());
      r.l1 = static_cast<std::uint8_t>(rs->value("L1").asInt());
      r.l2 = static_cast<std::uint8_t>(rs->value("L2").asInt());
      r.y = rs->value("Y").asDouble();
      rows.push_back(std::move(r));
    }
    constexpr int kRuns = 200;
    // The clock starts after the rows are read, so the database read is not in this figure.
    auto t0 = Clock::now();
    for (int i = 0; i < kRuns; ++i) {
      // A new list for each pass; its construction and destruction count in the mean.
      CDspList form(st.record.get());
      form.SetupRows(rows, kMetrics, st.settings.get());
    }
    std::printf("  of SetupFields, the fields and pages from rows read before: %.3f ms\n", Ms(t0, Clock::now()) / kRuns);
  }
  // Either result may be absent when a filter was given, and the plain times are divisors, so they
  // must be above zero.
  if (form && plain && plain->real > 0 && plain->cpu > 0)
    std::cout << "form build / rows and plain edits ratio: real time " << form->real / plain->real << ", CPU time "
              << form->cpu / plain->cpu << " (goal: within 4)" << std::endl;
  benchmark::Shutdown();
  return 0;
}
