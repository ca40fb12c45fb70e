// Compact Database (the tools' compaction: the Z copy, the B file, the
// rename) on a copy with 1,000,000 TRAN1 transactions, against the
// database layer's compactDatabase alone in the same run. Prints the times
// and the ratio (goal: within 1.3x).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/TranFill.h"
#include "common/records/DbMaintenance.h"
#include "data/StationData.h"
#include "platform/dao/Database.h"

namespace {

namespace fs = std::filesystem;
const char* const kPassword = "QJTR526";

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const fs::path folder = fs::temp_directory_path() / "halvik-bench-compact";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string base = (folder / "BASE.MDB").string(), work = (folder / "QETDATA.MDB").string();
  stationdata::buildDatabase(HALVIK_DATA_DIR, base, kPassword);
  bench::FillTran1(base, kPassword, rows);
  std::printf("%d transactions in TRAN1, %.1f MB\n", rows, double(fs::file_size(base)) / 1e6);
  auto fresh = [&] {
    for (const char* name : {"QETDATA.MDB", "QETDATAZ.MDB", "QETDATAB.MDB", "PLAIN.MDB"}) fs::remove(folder / name);
    fs::copy_file(base, work);
  };
  // The fastest of the rounds of each, taken in turns.
  double tool = 1e9, plain = 1e9;
  for (int i = 0; i < rounds; ++i) {
    fresh();
    auto t = std::chrono::steady_clock::now();
    const DbToolResult r = CompactDatabase(work, kPassword);
    const double s = Seconds(t);
    if (!r.ok()) {
      std::fprintf(stderr, "Compact Database failed: %s\n", r.description.c_str());
      return 1;
    }
    tool = std::min(tool, s);
    fresh();
    t = std::chrono::steady_clock::now();
    platform::dao::compactDatabase(work, (folder / "PLAIN.MDB").string(), kPassword);
    plain = std::min(plain, Seconds(t));
  }
  std::printf("Compact Database                 %8.3f s\n", tool);
  std::printf("dao compactDatabase alone        %8.3f s  ratio %.2f (goal 1.3)\n", plain, tool / plain);
  fs::remove_all(folder);
  return 0;
}
