// The disk utilities' transaction export through the engine (ExportTrans:
// each row's related records read, a detail line per row, day totals with
// a sum of the net) against a plain dao loop doing the same indexed lookups
// (vehicle, material, account, operator) and writing the same lines with
// the same date and weight texts. Both
// run on the same database file in the same run, twice each; the faster
// run counts. Prints the times, the ratio, and the time per row at 10,000
// and at 100,000 rows (the export should scale linearly).
//
// Usage: bench_export [ROWS] (100000 by default; 10% of them are run too).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/ascii/AsciiFile.h"
#include "common/core/Station.h"
#include "common/expr/TblSet.h"
#include "common/records/MemRecord.h"
#include "common/records/TblData.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "common/values/DateTime.h"
#include "common/values/UnitSettings.h"
#include "common/values/WtValue.h"
#include "data/StationData.h"
#include "platform/dao/Database.h"
#include "weighing/output/OutputTran.h"

namespace dao = platform::dao;

namespace {

// Used both to build the database and to open it, so the two must agree.
constexpr const char* kPassword = "bench";
// Ids run from 0 to the count less one, and Fill picks them with a modulo, so each transaction's
// vehicle, material and account exists.
constexpr int kVehicles = 500, kMaterials = 50, kAccounts = 100;
constexpr double kFirstDay = 46174.0;  // 1 June 2026
// Sets how often a total line falls due: 100,000 rows make 250 days and so 250 totals.
constexpr int kRowsPerDay = 400;

// Answers OK to every message, so the export never stops for one.
class QuietHost : public IMessageHost {
 public:
  int ShowMessage(std::string_view, std::string_view, unsigned) override { return msgbox::IdOk; }
  int ShowLangMessage(int, unsigned, const std::vector<platform::sys::FormatArg>&) override { return msgbox::IdOk; }
};

// Uses the steady clock, which a change of the system time doesn't move.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Id('V', 7) gives "V7".
std::string Id(char letter, int n) { return std::string(1, letter) + std::to_string(n); }

// The related rows, `rows` transactions over days of kRowsPerDay, and the
// export layout: a detail line per row, a total line per day.
void Fill(dao::Database& db, int rows) {
  // All the rows go in under one transaction, which spares a commit for each of up to 100,000
  // rows.
  db.workspace().beginTrans();
  auto add = [&db](const char* table, int count, char letter, const char* text) {
    auto rs = db.openRecordset(table, dao::RecordsetType::Table);
    for (int i = 0; i < count; ++i) {
      rs->addNew();
      rs->setValue("ID", Id(letter, i));
      rs->setValue(text, std::string(table) + " " + std::to_string(i));
      rs->update();
    }
  };
  add("VEH", kVehicles, 'V', "DESC");
  add("MAT", kMaterials, 'M', "DESC");
  add("ACCT", kAccounts, 'A', "NAME");
  auto tran = db.openRecordset("TRAN1", dao::RecordsetType::Table);
  for (int i = 1; i <= rows; ++i) {
    tran->addNew();
    tran->setValue("TRANNUM", double(i));
    tran->setValue("MULTIPLE", 0);
    // The division is between integers, so rows 1 to 400 fall on the first day and row 401 on the
    // second. The added 0.25 is 6:00 in the morning.
    tran->setValue("TIMEOUT", kFirstDay + (i - 1) / kRowsPerDay + 0.25);
    tran->setValue("VEHID", Id('V', i % kVehicles));
    tran->setValue("MTLID", Id('M', i % kMaterials));
    tran->setValue("ACTID", Id('A', i % kAccounts));
    tran->setValue("OPER", "OP");
    // The three weights agree in every row: 40000 - 15000 = 25000, with the same i % 1000 added to
    // gross and net.
    tran->setValue("GROSSWT", 40000.0 + i % 1000);
    tran->setValue("TAREWT", 15000.0);
    tran->setValue("NETWT", 25000.0 + i % 1000);
    tran->setValue("NETCH", 100.0 + i % 7);
    tran->update();
  }
  // Lets go of the recordset before the commit, so no open cursor outlives the transaction.
  tran.reset();
  db.workspace().commitTrans();
  // One ASCD row. MEM.PASS=0 marks the parts of a detail line and MEM.PASS=1 those of a total
  // line. The inner quotes belong to the formula, so "," there is a literal comma. ln and flg stay
  // 0 unless given; the last row sets them to 10 and 0x08. ThroughDao must write the same text, so
  // a change here needs one there.
  struct Row {
    int id;
    const char* cond;
    const char* exp;
    int sty;
    int ln = 0, flg = 0;
  } layout[] = {
      {-1, "", "", 0},
      {0, "", "", 0},
      {1, "MEM.PASS=0", "TRAN1.TRANNUM", 0},
      {2, "MEM.PASS=0", "\",\"+TRAN1.VEHID+\",\"+VEH.DESC+\",\"+MAT.DESC+\",\"+ACCT.NAME+\",\"", 0},
      {3, "MEM.PASS=0", "TRAN1.TIMEOUT", 0x01},
      {4, "MEM.PASS=0", "\",\"", 0},
      {5, "MEM.PASS=0", "TRAN1.NETWT", 0x08},
      {6, "MEM.PASS=0", "\",\"", 0},
      {7, "MEM.PASS=0", "TRAN1.NETCH", 0},
      {8, "MEM.PASS=1", "\"TOTAL,\"", 0},
      {9, "MEM.PASS=1", "TOT.NETWT", 0, 10, 0x08},  // "%10.0f", rounded: a day's total passes 1e6
  };
  // The built database may bring a layout of its own, whose rows would otherwise mix with these.
  db.deleteRows("ASCD", "");
  auto asc = db.openRecordset("ASCD", dao::RecordsetType::Table);
  for (const Row& r : layout) {
    asc->addNew();
    asc->setValue("ID", r.id);
    asc->setValue("COND", r.cond);
    asc->setValue("FLG", r.flg);
    asc->setValue("EXP", r.exp);
    asc->setValue("LN", r.ln);
    // Only row 7, the charge, has two decimals; the plain loop matches it with "%.2f".
    asc->setValue("DP", r.id == 7 ? 2 : 0);
    asc->setValue("STY", r.sty);
    asc->update();
  }
}

// The station globals point into this object, so two must not be alive together, even though their
// folders differ by row count.
struct Bed {
  std::string folder, path;
  dao::Database db;
  QuietHost host;
  std::unique_ptr<CSysLog> log;
  std::unique_ptr<CTblData> mem;

  explicit Bed(int rows) {
    folder = (std::filesystem::temp_directory_path() / ("halvik-bench-export-" + std::to_string(rows))).string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    path = folder + "/QETDATA.MDB";
    stationdata::buildDatabase(HALVIK_DATA_DIR, path, kPassword);
    dao::OpenOptions o;
    o.password = kPassword;
    db.open(path, o);
    Fill(db, rows);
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
    // Drops the pointers to this object's members before they go, and closes the database before
    // its file is deleted.
    StationGlobals() = {};
    db.close();
    std::filesystem::remove_all(folder);
  }
};

// Counts line feeds in binary mode, so a last line without one isn't counted and a file that can't
// be opened gives 0.
int Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// Reads the bytes unchanged, line ends included, because Run compares the two files exactly.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file's second line (the first detail after the header).
std::string SecondLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  // Binary mode leaves the carriage return of "\r\n" at the end of the line; it would spoil the
  // printed sample.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The export as the disk utilities run it: the engine, its totals record,
// the layout, the selection opened in number order.
double ThroughEngine(Bed& bed, const std::string& out, int& lines) {
  // The default host: an export sends nothing to other stations.
  COutputTranUtl engine(&bed.db, SysSettings().pRecord.get(), bed.log.get(), nullptr, 0, true, false);
  CTblData tot(&bed.db, "TOT");
  tot.Init(30);
  tot.AddField("TMP", 2, 0, 10, "TMP");
  // The layout's total line names TOT.NETWT, so the totals record has to be among the set's
  // tables.
  engine.m_pSet->AddTable(&tot);
  engine.m_pSet->LoadAsc("ASCD");
  // No filter, so all transactions, in the same order as the plain loop's query. The -1 marks
  // failure: it survives the std::min in Run, and main looks for a negative time.
  if (!engine.OpenSets({}, "[TRANNUM]")) return -1;
  // The time covers ExportTrans alone; loading the layout, opening the sets and counting the lines
  // are left out.
  const auto t = std::chrono::steady_clock::now();
  engine.ExportTrans(nullptr, out);
  const double s = Seconds(t);
  engine.CloseSets();
  lines = Lines(out);
  return s;
}

// The same lookups and lines by hand.
double ThroughDao(Bed& bed, const std::string& out, int& lines) {
  dao::Database& db = bed.db;
  const auto t = std::chrono::steady_clock::now();
  auto tran = db.openRecordset("SELECT * FROM [TRAN1] ORDER BY [TRANNUM]", dao::RecordsetType::Dynaset);
  auto open = [&db](const char* table) {
    auto rs = db.openRecordset(table, dao::RecordsetType::Table);
    // A table recordset can only seek once an index is chosen, and the key passed to seek is then
    // compared with that index.
    rs->setIndex("PrimaryKey");
    return rs;
  };
  auto veh = open("VEH"), mat = open("MAT"), acct = open("ACCT"), oper = open("OPER");
  auto text = [](dao::Recordset& rs, const dao::Value& key, const char* field) {
    // A key that isn't found gives an empty text instead of the field of some other row.
    return rs.seek(dao::SeekOp::Equal, {key}) ? rs.value(field).asText() : std::string();
  };
  CAsciiFile file;
  if (!file.Open(out, CAsciiFile::modeCreate)) return -1;
  // Below zero means no row has been read yet, which keeps a total from being written ahead of the
  // first day.
  double day = -1, sum = 0;
  char buf[64];
  const double increment = UnitSettings().GetIncrement(WTU_POUND);
  // Works on sum and buf by reference, so it prints whatever has been added up at the time of the
  // call. The first day adds 400 * 25000 + 80200 = 10080200 before rounding. The width of 10
  // matches the layout's last row.
  auto total = [&] {
    std::snprintf(buf, sizeof buf, "TOTAL,%10.0f\r\n", CWtValue(sum, WTU_POUND).GetAs(WTU_POUND, increment));
    file.Write(buf);
  };
  for (; !tran->isEOF(); tran->moveNext()) {
    const double timeOut = tran->value("TIMEOUT").asDouble();
    const double net = tran->value("NETWT").asDouble();
    // The check comes before the row's net is added, because the row already belongs to the new
    // day. Row 401 has day 46175 against 46174, so the first total is written and the sum starts
    // again.
    if (day >= 0 && std::floor(timeOut) != day) {
      total();
      sum = 0;
    }
    day = std::floor(timeOut);
    sum += net;
    // The name isn't part of the line; the lookup is made for its cost, since the engine reads the
    // operator's record too.
    text(*oper, tran->value("OPER"), "NAME");
    std::string line = tran->value("TRANNUM").asText() + "," + tran->value("VEHID").asText() + "," +
                       text(*veh, tran->value("VEHID"), "DESC") + "," + text(*mat, tran->value("MTLID"), "DESC") +
                       "," + text(*acct, tran->value("ACTID"), "NAME") + ",";
    // Date and weight go through the program's own classes, so that the texts can match the
    // engine's byte for byte.
    line += CDateTime(timeOut).Format("%m/%d/%Y %H:%M") + "," + CWtValue(net, WTU_POUND).GetText(WTU_POUND, increment);
    std::snprintf(buf, sizeof buf, ",%.2f\r\n", tran->value("NETCH").asDouble());
    line += buf;
    file.Write(line);
  }
  // No later row sets off the last day's total, so it is written here.
  total();
  // Closed within the timed part, and before Lines reads the file, so that all output is on disk
  // by then.
  file.Close();
  const double s = Seconds(t);
  lines = Lines(out);
  return s;
}

// The times start far above any real one, so the first run replaces them. A failed run's -1 is
// lower still and stays.
struct Result {
  double engine = 1e9, plain = 1e9;
  int engineLines = 0, plainLines = 0;
  std::string engineSample, plainSample;
  bool same = false;
};

// The two ways take turns on one database, so both meet similar cache conditions. Each round
// overwrites the files, so the comparison sees the last one. The samples are copied out because
// the Bed deletes its folder on return.
Result Run(int rows) {
  Bed bed(rows);
  Result r;
  for (int round = 0; round < 2; ++round) {
    r.engine = std::min(r.engine, ThroughEngine(bed, bed.folder + "/engine.asc", r.engineLines));
    r.plain = std::min(r.plain, ThroughDao(bed, bed.folder + "/plain.asc", r.plainLines));
  }
  r.engineSample = SecondLine(bed.folder + "/engine.asc");
  r.plainSample = SecondLine(bed.folder + "/plain.asc");
  const std::string a = Contents(bed.folder + "/engine.asc"), b = Contents(bed.folder + "/plain.asc");
  r.same = a == b;
  if (!r.same) {
    // Where they part, for the report below.
    const std::size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
    // Steps back 40 characters for context, but not past the start, where the unsigned subtraction
    // would wrap. The start never passes the shorter file's end, so substr accepts it for both.
    const std::size_t from = at < 40 ? 0 : at - 40;
    std::fprintf(stderr, "engine: ...%s\nplain:  ...%s\n", a.substr(from, 80).c_str(), b.substr(from, 80).c_str());
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  // A text that isn't a number reads as 0 and is raised to 10. With at least 10 rows the small run
  // has at least one, which keeps the per-row divisions below valid.
  const int rows = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100000;
  // The small run ends, Bed and all, before the large one begins, as the station globals can serve
  // only one at a time.
  const Result small = Run(rows / 10), large = Run(rows);
  for (const Result* r : {&small, &large}) {
    // Times are worth comparing only when both ways did the same work, so a failed run or any
    // differing byte ends the program with 1.
    if (r->engine < 0 || r->plain < 0 || !r->same) {
      std::fprintf(stderr, "the two ways wrote different files: %d and %d lines\n", r->engineLines, r->plainLines);
      return 1;
    }
  }
  std::printf("%d transactions, %d lines each way\n", rows, large.engineLines);
  std::printf("a line: %s\n        %s\n", large.engineSample.c_str(), large.plainSample.c_str());
  std::printf("ExportTrans         %8.3f s\n", large.engine);
  std::printf("plain dao loop      %8.3f s\n", large.plain);
  std::printf("ratio               %8.2f (goal: within 3)\n", large.engine / large.plain);
  // Seconds to microseconds per row: 2 s over 100,000 rows is 20 us.
  const double perSmall = small.engine / (rows / 10) * 1e6, perLarge = large.engine / rows * 1e6;
  const double plainSmall = small.plain / (rows / 10) * 1e6, plainLarge = large.plain / rows * 1e6;
  std::printf("per row at %6d   %8.2f us (plain loop %.2f us)\n", rows / 10, perSmall, plainSmall);
  std::printf("per row at %6d   %8.2f us (plain loop %.2f us); x%.2f (plain x%.2f): 1 is linear\n", rows, perLarge,
              plainLarge, perLarge / perSmall, plainLarge / plainSmall);
  return 0;
}
