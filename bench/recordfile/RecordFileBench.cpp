// 200,000 TRAN1 rows written to a record export file and read back into an
// empty TRAN1, against the database layer doing the least of the same work
// in the same run: a scan reading every column of every row, and an insert
// of the same values in one transaction. Each way runs twice on a fresh
// copy; the faster run counts. Prints the times and both ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/records/TblData.h"
#include "common/ui/RecordExport.h"
#include "common/values/DateTime.h"
#include "bench/TranFill.h"
#include "data/StationData.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/win/Loop.h"
#include "station/windows/RecordImport.h"

namespace dao = platform::dao;

namespace {

// Each of the two rounds makes four timed passes that feed one another: the export writes the file
// that the import reads, and the scan fills the values that the plain insert writes. Their order
// within a round is therefore fixed. Each pass keeps its shortest time, and the ratios are taken
// from those after the last round.
constexpr const char* kPassword = "pw";

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

dao::OpenOptions Options() {
  dao::OpenOptions o;
  o.password = kPassword;
  return o;
}


}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
  platform::win::Loop loop;
  const std::string folder = (std::filesystem::temp_directory_path() / "halvik-bench-recordfile").string();
  // Clears what an earlier run left behind, as the early returns below skip the removal at the
  // end.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string base = folder + "/BASE.MDB", work = folder + "/QETDATA.MDB", file = folder + "/T1.ASC";
  stationdata::buildDatabase(HALVIK_DATA_DIR, base, kPassword);
  bench::FillTran1(base, kPassword, rows);
  // Replaces the working file with the filled base, so it must be called while no Database has
  // that file open; the blocks below see to that. The -wal and -shm files belong to the previous
  // copy, and SQLite could otherwise take them for the new one's. Emptying TRAN1 happens here,
  // before any clock starts.
  auto fresh = [&](bool emptyTran) {
    std::filesystem::remove(work);
    std::filesystem::remove(work + "-wal");
    std::filesystem::remove(work + "-shm");
    std::filesystem::copy_file(base, work);
    if (emptyTran) {
      dao::Database db;
      db.open(work, Options());
      db.deleteRows("TRAN1", "");
    }
  };

  // Start values in seconds, far above any real run, so the first round always replaces them.
  double exported = 1e9, scanned = 1e9, imported = 1e9, inserted = 1e9;
  // Lives outside the blocks because the insert needs the scanned values after the scan's database
  // is closed.
  std::vector<std::vector<dao::Value>> values;
  for (int round = 0; round < 2; ++round) {
    fresh(false);
    {
      dao::Database db;
      db.open(work, Options());
      CTblData tran(&db, "TRAN1");
      tran.Init(30);
      auto t = std::chrono::steady_clock::now();
      const long n = ExportRecords(tran, file, "");
      exported = std::min(exported, Seconds(t));
      // A short export would make its time meaningless, so the run ends with status 1.
      if (n != rows) {
        std::fprintf(stderr, "exported %ld of %d\n", n, rows);
        return 1;
      }
      // The scan: every column of every row.
      t = std::chrono::steady_clock::now();
      auto rs = db.openRecordset("TRAN1", dao::RecordsetType::Snapshot);
      const int columns = rs->fieldCount();
      // Dropping the previous round's values and reserving room are part of the scan's time, as is
      // storing each value.
      values.clear();
      values.reserve(static_cast<std::size_t>(rows));
      for (; !rs->isEOF(); rs->moveNext()) {
        std::vector<dao::Value>& row = values.emplace_back();
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) row.push_back(rs->value(c));
      }
      scanned = std::min(scanned, Seconds(t));
    }
    fresh(true);
    {
      dao::Database db;
      db.open(work, Options());
      CTblData tran(&db, "TRAN1");
      tran.Init(30);
      const auto t = std::chrono::steady_clock::now();
      const long n = ImportRecords(tran, file, CImportOptions{});
      imported = std::min(imported, Seconds(t));
      if (n != rows) {
        std::fprintf(stderr, "imported %ld of %d\n", n, rows);
        return 1;
      }
    }
    fresh(true);
    {
      dao::Database db;
      db.open(work, Options());
      const auto t = std::chrono::steady_clock::now();
      // One transaction around all rows means one commit, not one per row.
      db.workspace().beginTrans();
      auto rs = db.openRecordset("TRAN1", dao::RecordsetType::Table);
      for (const auto& row : values) {
        rs->addNew();
        // Values go back by column position, which relies on this recordset having the columns in
        // the same order as the snapshot they were read from.
        for (std::size_t c = 0; c < row.size(); ++c) rs->setValue(static_cast<int>(c), row[c]);
        rs->update();
      }
      // The recordset is released before the commit, and the commit is still inside the timed
      // part.
      rs.reset();
      db.workspace().commitTrans();
      inserted = std::min(inserted, Seconds(t));
    }
  }
  std::printf("%d TRAN1 rows\n", rows);
  // Above 1 means slower than the database layer: 1.5 s against 0.6 s gives 2.50, within the goal
  // of 3. The two times may come from different rounds, and a missed goal does not change the exit
  // status.
  std::printf("ExportRecords      %8.3f s   dao scan   %8.3f s   ratio %6.2f (goal 3)\n", exported, scanned,
              exported / scanned);
  std::printf("ImportRecords      %8.3f s   dao insert %8.3f s   ratio %6.2f (goal 5)\n", imported, inserted,
              imported / inserted);
  std::filesystem::remove_all(folder);
  return 0;
}
