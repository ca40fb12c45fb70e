// A double click on a ticket field into the field dialog with the live
// values of the newest transaction, over 1,000,000 transaction rows, against
// plain dao reads of the newest row and its related records (vehicle,
// material) in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "bench/FormFrameBed.h"
#include "bench/RatioReporter.h"
#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/station/StationServices.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "data/StationData.h"
#include "formatter/FormFrame.h"
#include "formatter/TktFmtWnd.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/win/Backend.h"
#include "platform/win/Loop.h"

namespace dao = platform::dao;
namespace win = platform::win;

namespace {

// The size of TRAN1, which both ways must search for its newest row.
constexpr int kRows = 1000000;

// The frame with 1,000,000 transactions of one vehicle and material, the
// ticket editor open.
struct Bed : benchbed::FormFrameBed {
  // Stays null if the frame's active editor isn't the ticket editor; ThroughDialog tests for that
  // before it uses the pointer.
  CTktFmtWnd* tkt = nullptr;
  Bed()
      : FormFrameBed(
            "halvik-bench-formatter",
            [](dao::Database& db) {
              // Adds a single row from name and value pairs; its recordset closes on return.
              auto add = [&](const char* table, std::initializer_list<std::pair<const char*, dao::Value>> values) {
                auto rs = db.openRecordset(table);
                rs->addNew();
                for (const auto& [k, v] : values) rs->setValue(k, v);
                rs->update();
              };
              add("VEH", {{"ID", "V1"}, {"DESC", "Truck"}});
              add("MAT", {{"ID", "M1"}, {"DESC", "Gravel"}});
              auto tran = db.openRecordset("TRAN1");
              for (int n = 1; n <= kRows; ++n) {
                tran->addNew();
                // Numbers rise with n, so the newest transaction is 1,000,000, with a gross weight
                // of 40000 + 0.
                tran->setValue("TRANNUM", static_cast<double>(n));
                tran->setValue("MULTIPLE", 0);
                tran->setValue("VEHID", "V1");
                tran->setValue("MTLID", "M1");
                tran->setValue("GROSSWT", 40000.0 + n % 1000);
                tran->update();
              }
            },
            win::IDCANCEL) {
    tkt = dynamic_cast<CTktFmtWnd*>(frame->ActiveEditor());
  }
};

// Filling in a million rows is slow, so one Bed is made on first use and serves both benchmarks.
// Neither changes the transactions, so the order they run in doesn't matter for the data.
Bed& TheBed() {
  static Bed bed;
  return bed;
}

void ThroughDialog(benchmark::State& state) {
  Bed& bed = TheBed();
  if (!bed.tkt) {
    state.SkipWithError("no ticket editor");
    return;
  }
  // The vehicle field of the default ticket: column 12, line 4.
  const win::Point at{13 * bed.tkt->CharWidth(), 4 * bed.tkt->LineHeight() + 2};
  for (auto _ : state) {
    bed.loop->doubleClick(*bed.tkt, at);
    // Lets messages still queued run now, so that work left over from one double click isn't
    // counted in the next iteration.
    bed.loop->waitPumping(0);
  }
}

void ThroughDao(benchmark::State& state) {
  Bed& bed = TheBed();
  dao::Database& db = bed.frame->Database();
  for (auto _ : state) {
    dao::RecordsetOptions sorted;
    // Sorted by number and then by MULTIPLE, so moveLast lands on the newest row, and on the
    // highest MULTIPLE if a number occurs more than once.
    sorted.sort = "[TRANNUM], [MULTIPLE]";
    auto tran = db.openRecordset("TRAN1", dao::RecordsetType::Dynaset, sorted);
    tran->moveLast();
    // The values read are not used further; this keeps the compiler from dropping the reads.
    benchmark::DoNotOptimize(tran->value("GROSSWT").asDouble());
    for (const char* table : {"VEH", "MAT"}) {
      dao::RecordsetOptions o;
      // The table's first letter decides which key of the transaction is looked up: VEHID for VEH,
      // MTLID for MAT.
      o.filter = std::string("[ID] = '") + tran->value(table[0] == 'V' ? "VEHID" : "MTLID").asText() + "'";
      auto rs = db.openRecordset(table, dao::RecordsetType::Dynaset, o);
      benchmark::DoNotOptimize(rs->value("DESC").asText());
    }
  }
}

// A fixed 20 rounds for both, so the two averages rest on the same number of samples.
BENCHMARK(ThroughDialog)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(ThroughDao)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto dialog = reporter.Find("ThroughDialog");
  const auto direct = reporter.Find("ThroughDao");
  // Without both results, or with a zero time to divide by, no ratio is printed.
  if (dialog && direct && direct->real > 0 && direct->cpu > 0)
    std::cout << "dialog / dao ratio: real time " << dialog->real / direct->real << ", CPU time "
              << dialog->cpu / direct->cpu << " (goal: within 3)" << std::endl;
  benchmark::Shutdown();
  return 0;
}
