// A grouped log report over 500,000 transactions to a PDF, against a plain
// snapshot read of the same rows and columns through platform/dao in the
// same run. Prints the ratio (goal: within 100 times) and the report's split
// between the query, the layout and the PDF writing.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/RatioReporter.h"
#include "data/StationData.h"
#include "platform/dao/Database.h"
#include "platform/report/Report.h"

namespace {

using namespace platform;

constexpr int kRows = 500000;
const char* kPassword = "benchpw";
std::string folder, dbPath;

const char* kColumns[] = {"TRANNUM", "TIMEOUT", "VEHID", "MTLID", "ACTID", "GROSSWT", "TAREWT", "NETWT", "TRNCHG"};

const char* kLog = R"(table TRAN1
parameter WTDEC number = 0
page landscape
font Arial 8
sort = {TRAN1.TRANNUM}
group = {TRAN1.ACTID}
section pageheader height=30
text w=720 size=12 bold align=center = Transaction Log
field y=14 x=520 w=200 align=right = "Page " & ToText(PageNumber, 0) & " of " & ToText(TotalPageCount, 0)
section groupheader 1 height=14
field w=300 bold = "Account: " & {TRAN1.ACTID}
section detail
field w=50 align=right format=0 = {TRAN1.TRANNUM}
field x=54 w=74 format="MM/dd/yyyy HH:mm" = {TRAN1.TIMEOUT}
field x=132 w=62 = {TRAN1.VEHID}
field x=198 w=62 = {TRAN1.MTLID}
field x=264 w=62 = {TRAN1.ACTID}
field x=330 w=62 align=right format="#,##0" decimals={?WTDEC} = {TRAN1.GROSSWT}
field x=396 w=62 align=right format="#,##0" decimals={?WTDEC} = {TRAN1.TAREWT}
field x=462 w=62 align=right format="#,##0" decimals={?WTDEC} = {TRAN1.NETWT}
field x=528 w=60 align=right format="#,##0.00" = {TRAN1.TRNCHG}
section groupfooter 1 height=16
field w=200 bold = "Total " & {TRAN1.ACTID}
summary count x=264 w=62 align=right bold = {TRAN1.TRANNUM}
summary sum x=462 w=62 align=right bold format="#,##0" = {TRAN1.NETWT}
summary sum x=528 w=60 align=right bold format="#,##0.00" = {TRAN1.TRNCHG}
section reportfooter height=16
text w=200 bold = Report Total
summary sum x=462 w=62 align=right bold format="#,##0" = {TRAN1.NETWT}
)";

void fill() {
  stationdata::buildDatabase(HALVIK_DATA_DIR, dbPath, kPassword);
  dao::Database db;
  dao::OpenOptions o;
  o.password = kPassword;
  db.open(dbPath, o);
  db.workspace().beginTrans();
  auto rs = db.openRecordset("TRAN1");
  const char* mtl[] = {"SAND", "GRAVEL", "STONE", "FILL"};
  for (int i = 0; i < kRows; ++i) {
    rs->addNew();
    rs->setValue("TRANNUM", static_cast<double>(i + 1));
    rs->setValue("MULTIPLE", 0);
    rs->setValue("VEHID", "V" + std::to_string(i % 997));
    rs->setValue("MTLID", mtl[i % 4]);
    rs->setValue("ACTID", "A" + std::to_string(i % 40));
    rs->setValue("GROSSWT", 30000.0 + i % 20000);
    rs->setValue("TAREWT", 12000.0);
    rs->setValue("NETWT", 18000.0 + i % 20000);
    rs->setValue("TRNCHG", 25.5 + i % 100);
    rs->setValue("TIMEOUT", dao::oleDate(2026, 1, 1) + i / 1000.0);
    rs->update();
  }
  rs.reset();
  db.workspace().commitTrans();
}

double queryS = 0, layoutS = 0, pdfS = 0;
size_t pages = 0;

void Report_Pdf(benchmark::State& state) {
  for (auto _ : state) {
    std::string error;
    auto r = report::Report::fromText(kLog, folder, error);
    if (!r) {
      state.SkipWithError(error.c_str());
      return;
    }
    r->setPassword(kPassword);
    if (!r->run(error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    if (!r->exportPdf(folder + "/log.pdf").ok()) {
      state.SkipWithError("PDF not written");
      return;
    }
    pdfS = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    queryS = r->timing().query;
    layoutS = r->timing().layout;
    pages = r->pages().pages.size();
  }
}

void Select_Dao(benchmark::State& state) {
  for (auto _ : state) {
    dao::Database db;
    dao::OpenOptions o;
    o.password = kPassword;
    o.readOnly = true;
    db.open(dbPath, o);
    dao::RecordsetOptions ro;
    ro.sort = "[TRANNUM]";
    ro.lock = dao::LockMode::ReadOnly;
    auto rs = db.openRecordset("TRAN1", dao::RecordsetType::Snapshot, ro);
    std::vector<int> cols;
    for (const char* c : kColumns) cols.push_back(rs->fieldIndex(c));
    size_t n = 0;
    for (; !rs->isEOF(); rs->moveNext()) {
      for (int c : cols) benchmark::DoNotOptimize(rs->value(c));
      ++n;
    }
    if (n != kRows) state.SkipWithError("rows missing");
  }
}

BENCHMARK(Report_Pdf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Select_Dao)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/rptbench-XXXXXX";
  folder = mkdtemp(tmpl);
  dbPath = folder + "/QETDATA.MDB";
  fill();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto rpt = reporter.Find("Report_Pdf/");
  const auto sel = reporter.Find("Select_Dao/");
  if (rpt && sel && sel->real > 0) {
    const double ratio = rpt->real / sel->real;
    std::printf("\nGrouped log report of %d rows to PDF (%zu pages) / plain dao SELECT: %.1f (goal within 100) %s\n",
                kRows, pages, ratio, ratio <= 100 ? "ok" : "OVER");
    std::printf("  query %.2f s, layout %.2f s, PDF writing %.2f s; SELECT %.2f s\n", queryS, layoutS, pdfS,
                sel->real / 1000.0);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
