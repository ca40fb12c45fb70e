// Posting 100,000 transactions from TRAN1 to TRAN2 through the posting core
// (network pauses off) against the database doing the same move by itself:
// INSERT INTO TRAN2 SELECT * FROM TRAN1 and the DELETE of those rows in one
// transaction. Each way runs on a fresh copy of the same file, twice; the
// faster run counts. Prints both times, the ratio, and the core's time spent
// in commits and in positioning the source at each batch (the rest is the
// per-row work: reading, adding, the key checks and deleting).

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "common/values/DateTime.h"
#include "bench/TranFill.h"
#include "data/StationData.h"
#include "platform/dao/Database.h"
#include "platform/dao/SqlFunctions.h"
#include "weighing/post/PostCore.h"

namespace dao = platform::dao;

namespace {

constexpr const char* kPassword = "pw";

class QuietHost : public IPostHost {
 public:
  void ShowStatus(std::string_view) override {}
  void Pump() override {}
};

// Processor time of the process (user and system), which a loaded machine
// disturbs less than the wall clock.
double CpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}


}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::string folder = (std::filesystem::temp_directory_path() / "halvik-bench-post").string();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string base = folder + "/BASE.MDB", work = folder + "/QETDATA.MDB";
  stationdata::buildDatabase(HALVIK_DATA_DIR, base, kPassword);
  bench::FillTran1(base, kPassword, rows);
  auto fresh = [&] {
    std::filesystem::remove(work);
    std::filesystem::remove(work + "-wal");
    std::filesystem::remove(work + "-shm");
    std::filesystem::copy_file(base, work);
  };

  double core = 1e9, plain = 1e9, coreCpu = 1e9, plainCpu = 1e9;
  CPostTimes best;
  for (int round = 0; round < 2; ++round) {
    fresh();
    {
      dao::Database db;
      dao::OpenOptions o;
      o.password = kPassword;
      db.open(work, o);
      QuietHost host;
      CPostTimes times;
      CPostOptions options;
      options.times = &times;
      const auto t = std::chrono::steady_clock::now();
      const double cpu = CpuSeconds();
      CPostResult r = PostTranTable(&db, options, host, nullptr);
      const double s = Seconds(t);
      coreCpu = std::min(coreCpu, CpuSeconds() - cpu);
      if (r.moved != rows) {
        std::fprintf(stderr, "posted %ld of %d\n", r.moved, rows);
        return 1;
      }
      if (s < core) {
        core = s;
        best = times;
      }
    }
    fresh();
    {
      sqlite3* raw = nullptr;
      sqlite3_open_v2(work.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
      dao::registerSqlFunctions(raw);
      sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
      const auto t = std::chrono::steady_clock::now();
      const double cpu = CpuSeconds();
      char* error = nullptr;
      sqlite3_exec(raw,
                   "BEGIN IMMEDIATE; INSERT INTO TRAN2 SELECT * FROM TRAN1; DELETE FROM TRAN1; COMMIT",
                   nullptr, nullptr, &error);
      plain = std::min(plain, Seconds(t));
      plainCpu = std::min(plainCpu, CpuSeconds() - cpu);
      if (error) {
        std::fprintf(stderr, "%s\n", error);
        return 1;
      }
      sqlite3_close(raw);
    }
  }
  std::printf("%d transactions TRAN1 to TRAN2\n", rows);
  std::printf("posting core        %8.3f s\n", core);
  std::printf("INSERT SELECT+DELETE %7.3f s\n", plain);
  std::printf("ratio               %8.2f\n", core / plain);
  std::printf("processor time      %8.3f s against %.3f s: ratio %.2f\n", coreCpu, plainCpu, coreCpu / plainCpu);
  std::printf("core: commits %.1f%%, positioning %.1f%%, per-row work %.1f%%\n", 100 * best.commits / core,
              100 * best.positioning / core, 100 * (core - best.commits - best.positioning) / core);
  std::filesystem::remove_all(folder);
  return 0;
}
