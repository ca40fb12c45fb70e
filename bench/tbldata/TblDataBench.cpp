// Load by key and Update of 10,000 rows of a 40-field record: through
// CTblData, and the same work through the database layer directly. Prints
// the ratio of the two times. Argument 0: every save commits on its own (the
// commit's flush to disk dominates the real time, which then depends on the
// disk's other users); 1: all of them inside one outer transaction, so the
// time is the record layer's own.

#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include <stdlib.h>

#include <cstdio>
#include <iostream>
#include <filesystem>
#include <map>
#include <string>

#include "common/records/TblData.h"
#include "bench/tbldata/TableBuilder.h"
#include "platform/dao/Database.h"

namespace dao = platform::dao;
using namespace tbltest;

namespace {

constexpr int kRows = 10000;

std::vector<FieldSpec> Fields() {
  std::vector<FieldSpec> f = {{"ID", FLD_STRING, 0, 10}};
  const int types[] = {FLD_STRING, FLD_DOUBLE, FLD_LONGINT, FLD_BYTE, FLD_BOOL, FLD_TIME};
  for (int i = 1; f.size() < 40; ++i) {
    int typ = types[i % 6];
    std::string name = "F";
    name += std::to_string(i);
    f.push_back({name, typ, 0, typ == FLD_STRING ? 20 : 0});
  }
  return f;
}

std::string Key(int i) {
  char key[16];
  std::snprintf(key, sizeof key, "K%05d", i);
  return key;
}

std::string Filter(int i) {
  std::string filter = "[ID] = '";
  filter += Key(i);
  filter += '\'';
  return filter;
}

struct Station {
  Station() {
    char tmpl[] = "/tmp/tblbench-XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("HALVIK_RUNTIME_DIR", dir.c_str(), 1);
    db.create(dir + "/QETDATA.MDB", "pw");
    MakeDefTable(db, 1, Fields());
    MakeDataTable(db, "MAT", Fields(), {PrimaryKey("ID")});
    db.workspace().beginTrans();
    auto rs = db.openRecordset("MAT");
    for (int i = 0; i < kRows; ++i) {
      rs->addNew();
      for (int c = 0; c < rs->fieldCount(); ++c) {
        const dao::FieldInfo& f = rs->fields()[static_cast<std::size_t>(c)];
        if (f.type == dao::FieldType::Text)
          rs->setValue(c, c == 0 ? Key(i) : std::to_string(i * 7));
        else if (f.type == dao::FieldType::Date)
          rs->setValue(c, 46000.5 + i);
        else
          rs->setValue(c, (i + c) % 100);
      }
      rs->update();
    }
    rs.reset();
    db.workspace().commitTrans();
  }
  ~Station() {
    db.close();
    std::filesystem::remove_all(dir);
  }
  std::string dir;
  dao::Database db;
};

// One outer transaction around a run, when asked for.
struct Batch {
  Batch(dao::Database& db, bool on) : db(db), on(on) {
    if (on) db.workspace().beginTrans();
  }
  ~Batch() {
    if (on) db.workspace().commitTrans();
  }
  dao::Database& db;
  bool on;
};

Station& TheStation() {
  static Station station;
  return station;
}

void ThroughTblData(benchmark::State& state) {
  Station& st = TheStation();
  CTblData rec(&st.db, "MAT");
  rec.Init(1);
  int round = 0;
  for (auto _ : state) {
    ++round;
    Batch batch(st.db, state.range(0) != 0);
    for (int i = 0; i < kRows; ++i) {
      std::string filter = Filter(i);
      if (!rec.Load(filter)) state.SkipWithError("row not found");
      rec.SetDblNew("F1", rec.GetDbl("F1") + 1);
      rec.SetLongNew("F2", round);
      std::string change;
      if (!rec.Update(filter, nullptr, change, true)) state.SkipWithError("update failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void ThroughDao(benchmark::State& state) {
  Station& st = TheStation();
  int round = 0;
  for (auto _ : state) {
    ++round;
    Batch batch(st.db, state.range(0) != 0);
    for (int i = 0; i < kRows; ++i) {
      dao::RecordsetOptions o;
      o.filter = Filter(i);
      // Load: read the row's 40 values.
      {
        auto rs = st.db.openRecordset("MAT", dao::RecordsetType::Dynaset, o);
        if (rs->isEOF()) state.SkipWithError("row not found");
        for (int c = 0; c < rs->fieldCount(); ++c) benchmark::DoNotOptimize(rs->value(c));
      }
      // Update: the row again, in a transaction, two values written.
      auto rs = st.db.openRecordset("MAT", dao::RecordsetType::Dynaset, o);
      double f1 = 0;
      for (int c = 0; c < rs->fieldCount(); ++c) {
        dao::Value v = rs->value(c);
        if (c == 1) f1 = v.asDouble();
      }
      st.db.workspace().beginTrans();
      rs->edit();
      rs->setValue(1, f1 + 1);
      rs->setValue(2, round);
      rs->update();
      st.db.workspace().commitTrans();
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(ThroughTblData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ThroughDao)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* arg : {"/0", "/1"}) {
    const auto tbl = reporter.Find(std::string("ThroughTblData") + arg);
    const auto direct = reporter.Find(std::string("ThroughDao") + arg);
    if (tbl && direct && direct->real > 0 && direct->cpu > 0)
      std::cout << "CTblData / dao ratio" << arg << ": real time " << tbl->real / direct->real << ", CPU time "
                << tbl->cpu / direct->cpu << " (target: at most 2)" << std::endl;
  }
  benchmark::Shutdown();
  return 0;
}
