// Two-pass completions through the transaction engine against the same rows
// written with plain dao recordsets: TRAN1 added, ACCUM (number and period
// totals), the vehicle and material rows (totals, last use, the vehicle's
// weight statistics), a WTLOG row, the INP row deleted; one workspace
// transaction each, the ordinary commit in both.
//
// Each round first adds the vehicle's INP row with the timer paused.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "common/core/Station.h"
#include "common/expr/TblSet.h"
#include "common/records/MemRecord.h"
#include "common/records/TblData.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "data/StationData.h"
#include "platform/dao/Database.h"
#include "weighing/tran/TranUtl.h"

namespace dao = platform::dao;

namespace {

// One benchmark iteration runs this many completions, and each benchmark runs a single iteration,
// so this is the whole measured load.
constexpr int kCompletions = 10000;

// Answers Yes to whatever the engine asks, so no completion waits for an operator.
class QuietHost : public IMessageHost {
 public:
  int ShowMessage(std::string_view, std::string_view, unsigned) override { return msgbox::IdYes; }
  int ShowLangMessage(int, unsigned, const std::vector<platform::sys::FormatArg>&) override { return msgbox::IdYes; }
};

// A station that stands alone: no scale belongs to another station, records are sent nowhere, and
// there is no camera and no data folder.
class LoneHost : public ITranHost {
 public:
  bool IsOtherStationScale(std::uint8_t) override { return false; }
  void SendStationRecord(std::uint8_t, std::uint8_t, const std::string&) override {}
  void NotifyUpdateProgram() override {}
  CVideoCapture* GetCamera() override { return nullptr; }
  std::string GetDataFolder() override { return {}; }
};

// The station globals hold raw pointers into this object, and the folder name is fixed, so only
// one Bed may exist at a time. Each benchmark builds its own and so starts from a fresh database.
struct Bed {
  std::string folder, path;
  dao::Database db;
  QuietHost host;
  LoneHost tranHost;
  std::unique_ptr<CSysLog> log;
  std::unique_ptr<CTblData> mem;

  Bed() {
    folder = (std::filesystem::temp_directory_path() / "halvik-bench-engine").string();
    // Clears what a run that ended early may have left, so the database is always built from
    // nothing.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    path = folder + "/QETDATA.MDB";
    stationdata::buildDatabase(HALVIK_DATA_DIR, path, "bench");
    dao::OpenOptions o;
    o.password = "bench";
    db.open(path, o);
    // V1 and M1 are the rows that AddFirstPass refers to; both ways update them on each
    // completion.
    auto veh = db.openRecordset("VEH");
    veh->addNew();
    veh->setValue("ID", "V1");
    veh->setValue("VHTARE", 10000.0);
    veh->setValue("VHTARET", 1);
    veh->update();
    auto mat = db.openRecordset("MAT");
    mat->addNew();
    mat->setValue("ID", "M1");
    mat->setValue("RATEWT", 10.0);
    mat->setValue("RATEWTT", 0);
    mat->update();
    StationGlobals().pDatabase = &db;
    StationGlobals().pMsgHost = &host;
    log = std::make_unique<CSysLog>(&db, 1);
    StationGlobals().pSysLog = log.get();
    mem = CreateMemRecord(&db);
    StationGlobals().pMem = mem.get();
    LoadSysSettingsRecord(&db);
    ReadSysSettings();
  }
  ~Bed() {
    // The globals are emptied first because they point at members about to go. The database is
    // closed before its folder is removed, since Windows doesn't delete a file that is held open.
    StationGlobals() = {};
    db.close();
    std::filesystem::remove_all(folder);
  }
  // Writes the row that one completion uses up. The completion deletes it, so this must run once
  // before each. The first weight, 30000, is stored in TAREWT but becomes the gross once the
  // lighter 12000 follows.
  void AddFirstPass() {
    auto inp = db.openRecordset("INP");
    inp->addNew();
    inp->setValue("VEHID", "V1");
    inp->setValue("MTLID", "M1");
    inp->setValue("MULTIPLE", 0);
    inp->setValue("TAREWT", 30000.0);
    inp->setValue("TAREWTT", 1);
    inp->setValue("CHRGFLG", 0);
    inp->setValue("TRTYP", 0);
    inp->update();
  }
};

void ThroughEngine(benchmark::State& state) {
  Bed bed;
  // Takes its settings record from SysSettings(), which the Bed constructor has loaded, so the Bed
  // must come first. It is also destroyed before the Bed whose database and log it uses.
  CTranUtl engine(&bed.db, SysSettings().pRecord.get(), bed.log.get(), nullptr, 0, true, false, &bed.tranHost);
  for (auto _ : state) {
    for (int i = 0; i < kCompletions; ++i) {
      state.PauseTiming();
      bed.AddFirstPass();
      state.ResumeTiming();
      // One engine serves all rounds, so each starts with a reset. The vehicle is then set and its
      // first pass recalled before the second weight goes in, as the net needs both weights.
      engine.ResetTran();
      engine.m_pTran->SetStrNew("VEHID", "V1");
      engine.RecallFirstPass("V1");
      engine.m_pSet->RunCalc("INPROC", false);
      CWtValue g, t, n;
      engine.SetWeights(CWtValue(12000, WTU_POUND), g, t, n);
      std::string v = "V1";
      // A completion that fails early would look fast, so one failure voids the run. Leaving the
      // loop with return is allowed here because SkipWithError was called first.
      if (!engine.CompleteTran(v, g, t, n, true, false, false, nullptr).Stored()) {
        state.SkipWithError("a completion was not stored");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kCompletions);
}

// The same rows by hand: what a completion has to write at the least.
void ThroughDao(benchmark::State& state) {
  Bed bed;
  for (auto _ : state) {
    for (int i = 0; i < kCompletions; ++i) {
      state.PauseTiming();
      bed.AddFirstPass();
      state.ResumeTiming();
      dao::Database& db = bed.db;
      // A date serial that moves on one second per round: i = 60 gives 46000 plus 60/86400. All
      // 10,000 rounds stay within the same day.
      const double now = 46000.0 + i / 86400.0;
      dao::RecordsetOptions lock;
      lock.filter = "[KEY] = '1'";
      lock.denyWrite = true;
      auto accum = db.openRecordset("ACCUM", dao::RecordsetType::Dynaset, lock);
      dao::RecordsetOptions byVeh;
      // Matches the row AddFirstPass has just written, so first below is 30000.
      byVeh.filter = "[VEHID] = 'V1' And [MULTIPLE] = 0";
      auto inp = db.openRecordset("INP", dao::RecordsetType::Dynaset, byVeh);
      const double first = inp->value("TAREWT").asDouble();
      // Everything from here to commitTrans is one unit: the totals, the log, the transaction row
      // and the INP deletion are stored together or not at all.
      db.workspace().beginTrans();
      accum->edit();
      // ACCUM holds the next free number. The value read here goes to WTLOG and TRAN1, and the row
      // is left one higher for the next round.
      const double number = accum->value("TRANNUM").asDouble();
      accum->setValue("TRANNUM", number + 1);
      for (const char* f : {"LDACC1A", "LDACC2A", "LDACC3A", "LDACC4A"})
        accum->setValue(f, accum->value(f).asDouble() + 1);
      // The net is 30000 - 12000 = 18000. The 90 added below fits M1's RATEWT of 10 for each 2000:
      // 18000 / 2000 * 10.
      for (const char* f : {"WTACC1A", "WTACC2A", "WTACC3A", "WTACC4A"})
        accum->setValue(f, accum->value(f).asDouble() + (first - 12000));
      for (const char* f : {"CHGACC1A", "CHGACC2A", "CHGACC3A", "CHGACC4A"})
        accum->setValue(f, accum->value(f).asDouble() + 90);
      accum->update();
      auto wtlog = db.openRecordset("WTLOG", dao::RecordsetType::Dynaset, {});
      wtlog->addNew();
      wtlog->setValue("TBL", 0);
      wtlog->setValue("ID", "V1");
      wtlog->setValue("TIME", now);
      wtlog->setValue("TRANNUM", number);
      wtlog->setValue("GROSS", first);
      wtlog->setValue("TARE", 12000.0);
      wtlog->setValue("STAT", 0);
      wtlog->update();
      for (const char* table : {"VEH", "MAT"}) {
        dao::RecordsetOptions o;
        // The table's first letter picks the key: VEH looks up V1, MAT looks up M1.
        o.filter = std::string("[ID] = '") + (table[0] == 'V' ? "V1" : "M1") + "'";
        auto rs = db.openRecordset(table, dao::RecordsetType::Dynaset, o);
        rs->edit();
        rs->setValue("LDACCUM", rs->value("LDACCUM").asDouble() + 1);
        rs->setValue("NETACCUM", rs->value("NETACCUM").asDouble() + (first - 12000));
        rs->setValue("CHGACCUM", rs->value("CHGACCUM").asDouble() + 90);
        rs->setValue("LASTUSED", now);
        // Only the vehicle keeps weight statistics. Every round weighs the same, so the averages
        // equal the weights and are written without reading the old ones.
        if (table[0] == 'V') {
          rs->setValue("LOGCNT", 1);
          rs->setValue("AVGGROSS", first);
          rs->setValue("AVGTARE", 12000.0);
        }
        rs->update();
      }
      dao::RecordsetOptions append;
      // An append-only recordset doesn't fetch the existing rows, so the cost of adding one
      // doesn't grow with TRAN1.
      append.appendOnly = true;
      auto tran = db.openRecordset("TRAN1", dao::RecordsetType::Dynaset, append);
      tran->addNew();
      tran->setValue("TRANNUM", number);
      tran->setValue("MULTIPLE", 0);
      tran->setValue("VEHID", "V1");
      tran->setValue("MTLID", "M1");
      tran->setValue("GROSSWT", first);
      tran->setValue("TAREWT", 12000.0);
      tran->setValue("NETWT", first - 12000);
      tran->setValue("TRNCHG", 90.0);
      tran->setValue("NETCH", 90.0);
      tran->setValue("TIMEOUT", now);
      tran->update();
      inp->deleteRow();
      db.workspace().commitTrans();
    }
  }
  state.SetItemsProcessed(state.iterations() * kCompletions);
}

// A fixed count of one stops the library from repeating the 10,000 completions to calibrate
// itself.
BENCHMARK(ThroughEngine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ThroughDao)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto engine = reporter.Find("ThroughEngine");
  const auto direct = reporter.Find("ThroughDao");
  // A benchmark left out by a command line filter has no result, and a zero time can't be divided
  // by; in both cases no ratio is printed.
  if (engine && direct && direct->real > 0 && direct->cpu > 0)
    std::cout << "engine / dao ratio: real time " << engine->real / direct->real << ", CPU time "
              << engine->cpu / direct->cpu << " (goal: within 3)" << std::endl;
  benchmark::Shutdown();
  return 0;
}
