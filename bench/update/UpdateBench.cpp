// Item P:0 of the update program over 100,000 TRAN1 transactions (the whole
// run: the window, the index check, the posting core and event 212) against
// the same moves in plain platform/dao: each transaction added to TRAN2 with
// all its values and deleted from TRAN1 in a workspace transaction of its
// own (flushed to disk each, and again with the flushes deferred). Each way
// runs on a fresh copy of one file; prints the times and the ratios.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/station/StationServices.h"
#include "common/values/DateTime.h"
#include "bench/TranFill.h"
#include "data/StationData.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/win/Loop.h"
#include "update/UpdMainWindow.h"

namespace dao = platform::dao;
namespace win = platform::win;

namespace {

constexpr const char* kPassword = "pw";

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Open(dao::Database& db, const std::string& path) {
  dao::OpenOptions o;
  o.password = kPassword;
  db.open(path, o);
}


// `deferred`: the commits stay atomic but are not each flushed to disk, as
// the posting core's batches are.
double PlainMoves(const std::string& path, bool deferred) {
  dao::Database db;
  Open(db, path);
  db.setDeferredFlush(deferred);
  auto source = db.openRecordset("TRAN1", dao::RecordsetType::Table);
  auto target = db.openRecordset("TRAN2", dao::RecordsetType::Table);
  const int fields = source->fieldCount();
  const auto t = std::chrono::steady_clock::now();
  source->moveFirst();
  while (!source->isEOF()) {
    db.workspace().beginTrans();
    target->addNew();
    for (int f = 0; f < fields; ++f) target->setValue(f, source->value(f));
    target->update();
    source->deleteRow();
    db.workspace().commitTrans();
    source->moveNext();
  }
  db.setDeferredFlush(false);
  return Seconds(t);
}

double UpdateItem(const std::string& folder, const std::string& path) {
  win::Loop loop(std::make_unique<win::ManualClock>());
  CStationConfig& c = StationConfig();
  c.strDbFile = "QETDATA.MDB";
  c.strDbPath = path;
  c.strConnect = std::string(";PWD=") + kPassword;
  c.strDataFolder = folder + "/";
  StationGlobals().byWorkstation = 1;
  const auto t = std::chrono::steady_clock::now();
  CUpdMainWindow main({"/N", "/P:0"});
  if (!main.CreateFrame(win::SW_SHOWNORMAL)) return -1;
  while (main.CommandLineRunning() && loop.pumpMessages() > 0) {
  }
  const double s = Seconds(t);
  main.send(win::WM_CLOSE);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::string folder = (std::filesystem::temp_directory_path() / "halvik-bench-update").string();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string base = folder + "/BASE.MDB", work = folder + "/QETDATA.MDB";
  stationdata::buildDatabase(HALVIK_DATA_DIR, base, kPassword);
  bench::FillTran1(base, kPassword, rows);
  auto fresh = [&] {
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(work + end);
    std::filesystem::copy_file(base, work);
  };
  fresh();
  const double item = UpdateItem(folder, work);
  long left = -1;
  {
    dao::Database db;
    Open(db, work);
    left = static_cast<long>(db.openRecordset("TRAN1", dao::RecordsetType::Snapshot)->recordCount());
  }
  if (item < 0 || left != 0) {
    std::fprintf(stderr, "the item left %ld records in TRAN1\n", left);
    return 1;
  }
  fresh();
  const double plain = PlainMoves(work, false);
  fresh();
  const double deferred = PlainMoves(work, true);
  std::printf("%d transactions TRAN1 to TRAN2\n", rows);
  std::printf("Update P:0                       %8.3f s\n", item);
  std::printf("plain dao, one commit each       %8.3f s  ratio %.2f (goal 2)\n", plain, item / plain);
  std::printf("  the same, commits not flushed  %8.3f s  ratio %.2f\n", deferred, item / deferred);
  std::filesystem::remove_all(folder);
  return 0;
}
