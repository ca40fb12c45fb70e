// storecrash: what the transaction engine keeps when its process dies, and
// how stations sharing one database number their transactions.
//
//   storecrash crash [--kills N] [--seed S] [--folder DIR] [DATABASES]
//       Runs first passes and completions (TRFIRST 0 and 1, one-pass and
//       two-pass, NET on) in a child process, kills it with SIGKILL at a
//       random moment, checks the database, and does it again N times
//       (default 100). Exit 0 when every check passed.
//   storecrash race [--procs P] [--count N] [--folder DIR] [DATABASES]
//       P processes (default 8) each complete N transactions (default 1000)
//       on one database with NET on; checks that the numbers are distinct
//       and consecutive and the totals agree.
//
// DATABASES: without them the runs use files in the work folder. On a
// PostgreSQL server:
//   --db pgtest     databases made for the run on the tests' cluster (the
//                   one CTest runs, else one of the process's own), each
//                   reached through both of its addresses in turn;
//   --db LOCATOR    an empty database named by a "pgsql:" locator; race:
//                   the one database, repeated to reach it through several
//                   addresses (the processes take them in turn); crash:
//                   twice, the TRFIRST 0 and the TRFIRST 1 database;
//   --password-file FILE   the role's password for --db LOCATOR: the first
//                   line of FILE, which only its owner may read ("-":
//                   standard input). The password never goes on a command
//                   line or into an environment: the processes the run
//                   starts read it from a file of mode 0600.
// Exit 77 when --db pgtest finds no server programs on this machine.
//
// The checks after a kill:
//  - every number below ACCUM's TRANNUM is in exactly one transaction or one
//    open first pass, and none at or above it;
//  - no first pass is both open and completed;
//  - ACCUM's period accumulators and each vehicle's and the material's
//    LDACCUM and NETACCUM equal the sums over TRAN1;
//  - WTLOG (no pruning) has one row per completion;
//  - every store the driver saw return is there.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/core/Station.h"
#include "common/expr/TblSet.h"
#include "common/records/MemRecord.h"
#include "common/records/TblData.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "data/StationData.h"
#include "platform/dao/Copy.h"
#include "platform/dao/Database.h"
#include "platform/dao/Server.h"
#include "platform/dao/pgtest/PgCluster.h"
#include "platform/ipc/Process.h"
#include "platform/sys/AtomicFile.h"
#include "weighing/tran/TranUtl.h"

namespace dao = platform::dao;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "storecrash";  // the files'
constexpr int kVehicles = 20;
constexpr int kSkipped = 77;  // no server programs for --db pgtest

// The password every open of this process gives: the files' own, or the
// server role's read from a password file.
std::string g_password = kPassword;

// Messages go to standard error; questions are answered Yes.
class QuietHost : public IMessageHost {
 public:
  int ShowMessage(std::string_view text, std::string_view, unsigned) override {
    std::fprintf(stderr, "storecrash: %.*s\n", static_cast<int>(text.size()), text.data());
    return msgbox::IdYes;
  }
  int ShowLangMessage(int id, unsigned, const std::vector<platform::sys::FormatArg>&) override {
    std::fprintf(stderr, "storecrash: message %d\n", id);
    return msgbox::IdYes;
  }
};

// No other stations' scales, no camera, no update program.
class LoneHost : public ITranHost {
 public:
  bool IsOtherStationScale(std::uint8_t) override { return false; }
  void SendStationRecord(std::uint8_t, std::uint8_t, const std::string&) override {}
  void NotifyUpdateProgram() override {}
  CVideoCapture* GetCamera() override { return nullptr; }
  std::string GetDataFolder() override { return {}; }
};

dao::OpenOptions Options() {
  dao::OpenOptions o;
  o.password = g_password;
  return o;
}

void SetSettings(dao::Database& db, int trFirst) {
  dao::RecordsetOptions o;
  o.filter = "[KEY] = '1'";
  auto rs = db.openRecordset("CFG", dao::RecordsetType::Dynaset, o);
  rs->edit();
  rs->setValue("NET", true);
  rs->setValue("TRFIRST", trFirst);
  rs->setValue("WTLOGCNT", 0);
  rs->setValue("WTLOGDAYS", 0);
  rs->setValue("NETDELAY", 0);
  rs->update();
}

// Lays the content of the station file `file` into the empty server database `locator`.
void CopyToServer(const std::string& file, const std::string& locator) {
  dao::OpenOptions from;
  from.password = kPassword;
  dao::Database source;
  source.open(file, from);
  dao::Database dest;
  dest.create(locator, g_password);
  dao::copyDatabase(source, dest);
}

// A fresh database with vehicles V1.. (stored tare 10 000 lb) and material M1.
// A server database, which must be empty, gets the content of a file built
// once in `folder`.
void MakeDatabase(const std::string& path, int trFirst, int vehicles, const std::string& folder) {
  if (dao::isServerLocator(path)) {
    const std::string file = folder + "/station.MDB";
    if (!fs::exists(file)) stationdata::buildDatabase(HALVIK_DATA_DIR, file, kPassword);
    CopyToServer(file, path);
  } else {
    stationdata::buildDatabase(HALVIK_DATA_DIR, path, kPassword);
  }
  dao::Database db;
  db.open(path, Options());
  SetSettings(db, trFirst);
  auto veh = db.openRecordset("VEH");
  for (int i = 1; i <= vehicles; ++i) {
    veh->addNew();
    veh->setValue("ID", "V" + std::to_string(i));
    veh->setValue("VHTARE", 10000.0);
    veh->setValue("VHTARET", 1);
    veh->update();
  }
  auto mat = db.openRecordset("MAT");
  mat->addNew();
  mat->setValue("ID", "M1");
  mat->setValue("RATEWT", 10.0);
  mat->setValue("RATEWTT", 0);
  mat->update();
}

// One station of the tool: the database, its globals and an engine.
struct Station {
  dao::Database db;
  QuietHost host;
  LoneHost tranHost;
  std::unique_ptr<CSysLog> log;
  std::unique_ptr<CTblData> mem;
  std::unique_ptr<CTranUtl> engine;

  explicit Station(const std::string& path) {
    dao::OpenOptions o = Options();
    o.lockTimeout = std::chrono::milliseconds(500);
    db.open(path, o);
    StationGlobals().pDatabase = &db;
    StationGlobals().pMsgHost = &host;
    log = std::make_unique<CSysLog>(&db, 1);
    StationGlobals().pSysLog = log.get();
    mem = CreateMemRecord(&db);
    StationGlobals().pMem = mem.get();
    LoadSysSettingsRecord(&db);
    ReadSysSettings();
    engine = std::make_unique<CTranUtl>(&db, SysSettings().pRecord.get(), log.get(), nullptr, 0, true, false,
                                        &tranHost);
  }
  ~Station() {
    engine.reset();
    StationGlobals() = {};
  }
  void NewTran(const std::string& vehicle, int type) {
    engine->ResetTran();
    engine->m_pTran->SetStrNew("VEHID", vehicle);
    engine->m_pTran->SetStrNew("MTLID", "M1");
    engine->m_pTran->SetByteNew("CHRGFLG", 0);
    engine->m_pTran->SetByteNew("TRTYP", static_cast<std::uint8_t>(type));
  }
  CTranResult OnePass(const std::string& vehicle, int type, double gross) {
    NewTran(vehicle, type);
    engine->ReadRelated(true);
    CWtValue g, t, n;
    engine->SetStoredTare(CWtValue(gross, WTU_POUND), g, t, n);
    std::string v = vehicle;
    return engine->CompleteTran(v, g, t, n, false, false, false, nullptr);
  }
};

std::int64_t Rows(dao::Database& db, const char* table, const std::string& filter = {}) {
  dao::RecordsetOptions o;
  o.filter = filter;
  return db.openRecordset(table, dao::RecordsetType::Snapshot, o)->recordCount();
}

// ---- the driver in the child

int Drive(const std::string& path, const std::string& journalPath, unsigned seed) {
  Station st(path);
  std::ofstream journal(journalPath, std::ios::app);
  journal << "R\n" << std::flush;  // ready: the kill's moment is counted from here
  std::mt19937 rng(seed);
  for (;;) {
    const std::string v = "V" + std::to_string(1 + rng() % kVehicles);
    const int type = static_cast<int>(rng() % 3);
    const bool open = Rows(st.db, "INP", "[VEHID] = '" + v + "'") > 0;
    CTranResult r;
    char kind;
    if (open) {
      st.NewTran(v, type);
      if (!st.engine->RecallFirstPass(v)) continue;
      st.engine->m_pSet->RunCalc("INPROC", false);
      CWtValue g, t, n;
      st.engine->SetWeights(CWtValue(8000 + rng() % 7000, WTU_POUND), g, t, n);
      std::string id = v;
      r = st.engine->CompleteTran(id, g, t, n, true, false, false, nullptr);
      kind = 'C';
    } else if (rng() % 2) {
      st.NewTran(v, type);
      // A weight of its own for each first pass (one in 10^9), so the
      // checker can tell it from the vehicle's earlier ones.
      const double w = 30000 + static_cast<double>(rng() % 1000000000u) / 100000.0;
      r = st.engine->StoreOpenTran(v, CWtValue(w, WTU_POUND), 1, nullptr);
      kind = 'F';
      if (r.Stored()) journal << "F " << v << ' ' << TranNumberText(r.number) << ' ' << std::fixed << w << '\n'
                              << std::flush;
      continue;
    } else {
      r = st.OnePass(v, type, 20000 + rng() % 20000);
      kind = 'C';
    }
    if (r.Stored()) journal << kind << ' ' << TranNumberText(r.number) << '\n' << std::flush;
  }
}

// ---- the checks

struct Checker {
  dao::Database db;
  std::vector<std::string> faults;

  void Fault(std::string text) { faults.push_back(std::move(text)); }
  static bool Near(double a, double b) { return std::fabs(a - b) <= 1e-6 * (1 + std::fabs(a) + std::fabs(b)); }

  // A server may still be ending the killed driver's session, whose last
  // commit may be on its way: the check opens exclusively, which waits until
  // every other user of the database is gone.
  void OpenAlone(const std::string& path) {
    dao::OpenOptions o = Options();
    o.exclusive = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      try {
        db.open(path, o);
        return;
      } catch (const dao::DaoError& e) {
        if (e.code() != dao::err::FileInUse || std::chrono::steady_clock::now() > deadline) throw;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  void Run(const std::string& path, const std::string& journalPath, int trFirst) {
    OpenAlone(path);
    auto accum = db.openRecordset("ACCUM", dao::RecordsetType::Snapshot);
    const double next = accum->value("TRANNUM").asDouble();

    // Numbers.
    std::map<double, int> inTran, inInp;
    std::map<std::string, double> vehLoads, vehNet;
    double loads[3] = {}, net[3] = {}, matNet = 0;
    std::int64_t tranRows = 0;
    std::set<std::pair<std::string, double>> completedFirst;  // (vehicle, gross) of two-pass rows
    for (auto rs = db.openRecordset("TRAN1", dao::RecordsetType::Snapshot); !rs->isEOF(); rs->moveNext()) {
      ++tranRows;
      const double n = rs->value("TRANNUM").asDouble();
      ++inTran[n];
      const int type = static_cast<int>(rs->value("TRTYP").asInt());
      const double w = rs->value("NETWT").asDouble();
      const std::string v = rs->value("VEHID").asText();
      if (type < 0 || type > 2) Fault("type " + std::to_string(type));
      else {
        loads[type] += 1;
        net[type] += w;
      }
      vehLoads[v] += 1;
      vehNet[v] += w;
      matNet += w;
      if (rs->value("GRFIRST").asBool()) completedFirst.insert({v, rs->value("GROSSWT").asDouble()});
    }
    std::map<double, int> logged;
    std::int64_t logRows = 0;
    for (auto rs = db.openRecordset("WTLOG", dao::RecordsetType::Snapshot); !rs->isEOF(); rs->moveNext()) {
      ++logged[rs->value("TRANNUM").asDouble()];
      ++logRows;
    }
    for (auto& [n, c] : inTran)
      if (logged[n] != c) Fault("transaction " + TranNumberText(n) + " without its one weight log row");
    if (logRows != tranRows) Fault("weight log rows " + std::to_string(logRows));
    for (auto rs = db.openRecordset("INP", dao::RecordsetType::Snapshot); !rs->isEOF(); rs->moveNext()) {
      if (trFirst != 0) ++inInp[rs->value("TRANNUM").asDouble()];
      if (completedFirst.count({rs->value("VEHID").asText(), rs->value("TAREWT").asDouble()}))
        Fault("first pass of " + rs->value("VEHID").asText() + " both open and completed");
    }
    for (double n = 1; n < next; ++n) {
      const int count = (inTran.count(n) ? inTran[n] : 0) + (inInp.count(n) ? inInp[n] : 0);
      if (count != 1) Fault("number " + TranNumberText(n) + " held " + std::to_string(count) + " times");
    }
    for (auto& [n, c] : inTran)
      if (n >= next || n < 1) Fault("transaction number " + TranNumberText(n) + " outside 1.." + TranNumberText(next - 1));
    for (auto& [n, c] : inInp)
      if (n >= next || n < 1) Fault("first pass number " + TranNumberText(n) + " outside the numbers given");

    // Totals.
    for (int d = 1; d <= 4; ++d)
      for (int type = 0; type < 3; ++type) {
        const char c = static_cast<char>('A' + type);
        char ld[16], wt[16];
        std::snprintf(ld, sizeof ld, "LDACC%d%c", d, c);
        std::snprintf(wt, sizeof wt, "WTACC%d%c", d, c);
        if (!Near(accum->value(ld).asDouble(), loads[type])) Fault(std::string(ld) + " disagrees with TRAN1");
        if (!Near(accum->value(wt).asDouble(), net[type])) Fault(std::string(wt) + " disagrees with TRAN1");
      }
    for (auto rs = db.openRecordset("VEH", dao::RecordsetType::Snapshot); !rs->isEOF(); rs->moveNext()) {
      const std::string v = rs->value("ID").asText();
      if (!Near(rs->value("LDACCUM").asDouble(), vehLoads[v])) Fault("LDACCUM of " + v);
      if (!Near(rs->value("NETACCUM").asDouble(), vehNet[v])) Fault("NETACCUM of " + v);
    }
    dao::RecordsetOptions mo;
    mo.filter = "[ID] = 'M1'";
    auto mat = db.openRecordset("MAT", dao::RecordsetType::Snapshot, mo);
    if (!Near(mat->value("NETACCUM").asDouble(), matNet)) Fault("NETACCUM of M1");
    if (!Near(mat->value("LDACCUM").asDouble(), static_cast<double>(tranRows))) Fault("LDACCUM of M1");

    // What the driver saw stored.
    std::ifstream journal(journalPath);
    std::string line;
    while (std::getline(journal, line)) {
      std::istringstream in(line);
      char kind = 0;
      in >> kind;
      if (kind == 'C') {
        double n = 0;
        in >> n;
        if (!inTran.count(n)) Fault("completion " + TranNumberText(n) + " reported stored is missing");
      } else if (kind == 'F' && trFirst != 0) {
        std::string v;
        double n = 0;
        in >> v >> n;
        if (!inTran.count(n) && !inInp.count(n)) Fault("first pass " + TranNumberText(n) + " reported stored is missing");
      }
    }
    db.close();
  }
};

std::string Arg(const std::vector<std::string>& args, const std::string& name, const std::string& fallback) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == name) return args[i + 1];
  return fallback;
}

// This program's file, found once at start (a rebuild may replace the file
// while a run goes on).
std::string g_self;
std::string SelfPath() { return g_self; }

std::vector<std::string> Args(const std::vector<std::string>& args, const std::string& name) {
  std::vector<std::string> values;
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == name) values.push_back(args[++i]);
  return values;
}

std::string WorkFolder(const std::vector<std::string>& args) {
  std::string folder = Arg(args, "--folder", "");
  if (folder.empty()) {
    folder = (fs::temp_directory_path() / ("storecrash-" + std::to_string(std::random_device{}()))).string();
  }
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  return folder;
}

// The first line of a password file that only its owner may read, or of
// standard input for "-"; nullopt (and `why`) otherwise.
std::optional<std::string> ReadPasswordFile(const std::string& file, std::string& why) {
  std::string line;
  if (file == "-") {
    if (!std::getline(std::cin, line)) {
      why = "no password on standard input";
      return std::nullopt;
    }
    return line;
  }
  std::error_code ec;
  const fs::file_status st = fs::status(file, ec);
  if (ec || !fs::is_regular_file(st)) {
    why = "cannot read the password file " + file;
    return std::nullopt;
  }
  using fs::perms;
  if ((st.permissions() & (perms::group_all | perms::others_all)) != perms::none) {
    why = "the password file " + file + " may be read by others than its owner (make it mode 0600)";
    return std::nullopt;
  }
  std::ifstream in(file);
  if (!std::getline(in, line)) {
    why = "the password file " + file + " is empty";
    return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The databases of a run: files in the work folder, or server databases
// (--db). Each database has one or more paths (the same database through
// several server addresses) that its processes take in turn. Databases made
// on the tests' cluster are dropped, and the password file written for the
// processes removed, when the run ends.
struct Databases {
  std::vector<std::vector<std::string>> paths;
  std::vector<std::string> passFileArg;  // what the processes are given to read the password, or none
  pgtest::Cluster* cluster = nullptr;
  std::vector<std::string> made;
  std::string ownPassFile;

  bool server() const { return !passFileArg.empty(); }
  const std::string& Path(std::size_t database, std::size_t turn) const {
    return paths[database][turn % paths[database].size()];
  }
  ~Databases() {
    for (const std::string& name : made) cluster->dropDatabase(name);
    if (!ownPassFile.empty()) fs::remove(ownPassFile);
  }
};

// Sets up the databases of a run, the `files` when no --db is given; 0,
// kSkipped, or 2 (and a message).
int SetUp(const std::vector<std::string>& args, const std::vector<std::string>& files, const std::string& folder,
          Databases& dbs) {
  const std::vector<std::string> given = Args(args, "--db");
  const std::size_t count = files.size();
  if (given.empty()) {
    for (const std::string& f : files) {
      fs::remove(f);
      dbs.paths.push_back({f});
    }
    return 0;
  }
  std::string passFile = Arg(args, "--password-file", "");
  if (given.size() == 1 && given[0] == "pgtest") {
    std::string why;
    dbs.cluster = pgtest::Cluster::get(&why);
    if (!dbs.cluster) {
      std::printf("storecrash: skipped: %s\n", why.c_str());
      return kSkipped;
    }
    for (std::size_t k = 0; k < count; ++k) {
      dbs.made.push_back(dbs.cluster->createDatabase());
      // Database k starts on address k: each address serves a first run.
      const char* hosts[] = {"127.0.0.1", "127.0.0.2"};
      dbs.paths.push_back({dbs.cluster->locator(dbs.made.back(), hosts[k % 2]),
                           dbs.cluster->locator(dbs.made.back(), hosts[(k + 1) % 2])});
    }
    g_password = dbs.cluster->password();
    passFile.clear();
  } else {
    for (const std::string& g : given) {
      if (!dao::parseServerLocator(g)) {
        std::fprintf(stderr, "storecrash: --db takes pgtest or a pgsql: locator, not %s\n", g.c_str());
        return 2;
      }
    }
    if (count == 1) {
      dbs.paths.push_back(given);
    } else if (given.size() == count) {
      for (const std::string& g : given) dbs.paths.push_back({g});
    } else {
      std::fprintf(stderr, "storecrash: this run takes %zu databases (--db)\n", count);
      return 2;
    }
    std::string why;
    auto password = ReadPasswordFile(passFile.empty() ? "-" : passFile, why);
    if (!password) {
      std::fprintf(stderr, "storecrash: %s\n", why.c_str());
      return 2;
    }
    g_password = *password;
    if (passFile == "-") passFile.clear();
  }
  if (passFile.empty()) {
    dbs.ownPassFile = folder + "/password";
    if (!platform::sys::replaceFileAtomically(dbs.ownPassFile, g_password, 0600)) {
      std::fprintf(stderr, "storecrash: cannot write %s\n", dbs.ownPassFile.c_str());
      dbs.ownPassFile.clear();
      return 2;
    }
    passFile = dbs.ownPassFile;
  }
  dbs.passFileArg = {"--password-file", passFile};
  return 0;
}

// A run that could not set up removes the work folder it made; `rc`.
int LeaveFolder(const std::vector<std::string>& args, const std::string& folder, int rc) {
  if (Arg(args, "--folder", "").empty()) fs::remove_all(folder);
  return rc;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Waits (30 s at most) until the file is larger than `size`.
void WaitForGrowth(const std::string& file, std::uintmax_t size) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::error_code ec;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::uintmax_t now = fs::file_size(file, ec);
    if (!ec && now > size) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int Crash(const std::vector<std::string>& args) {
  const int kills = std::stoi(Arg(args, "--kills", "100"));
  const unsigned seed = static_cast<unsigned>(std::stoul(Arg(args, "--seed", std::to_string(std::random_device{}()))));
  const std::string folder = WorkFolder(args);
  std::mt19937 rng(seed);
  Databases dbs;
  if (int rc = SetUp(args, {folder + "/TRFIRST0.MDB", folder + "/TRFIRST1.MDB"}, folder, dbs))
    return LeaveFolder(args, folder, rc);
  std::string journal[2];
  for (int k = 0; k < 2; ++k) {
    journal[k] = folder + "/journal" + std::to_string(k) + ".txt";
    fs::remove(journal[k]);
    MakeDatabase(dbs.Path(k, 0), k, kVehicles, folder);
  }
  std::printf("storecrash: %d kills, seed %u, in %s\n", kills, seed, folder.c_str());
  // Each round drives both databases at once and kills each driver at a
  // moment of its own.
  int failed = 0, done = 0;
  for (int round = 0; done < kills; ++round) {
    const int drivers = kills - done >= 2 ? 2 : 1;
    platform::ipc::ChildProcess child[2];
    int delay[2];
    std::uintmax_t journalSize[2] = {};
    for (int k = 0; k < drivers; ++k) {
      std::error_code ec;
      journalSize[k] = fs::exists(journal[k]) ? fs::file_size(journal[k]) : 0;
      child[k] = platform::ipc::ChildProcess::start(
          SelfPath(), Join({"drive", dbs.Path(k, round), journal[k], std::to_string(rng())}, dbs.passFileArg), "",
          ec);
      if (ec) {
        std::fprintf(stderr, "storecrash: cannot start the driver: %s\n", ec.message().c_str());
        return 2;
      }
      delay[k] = static_cast<int>(40 + rng() % 400);
    }
    // The moments count from the drivers' readiness: a connection to a
    // server takes a good part of the window, which would leave few kills
    // during stores.
    for (int k = 0; k < drivers; ++k) WaitForGrowth(journal[k], journalSize[k]);
    const int first = drivers == 2 && delay[1] < delay[0] ? 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay[first]));
    child[first].killNow();
    if (drivers == 2) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay[1 - first] - delay[first]));
      child[1 - first].killNow();
    }
    for (int k = 0; k < drivers; ++k) {
      child[k].wait(std::chrono::seconds(30));
      Checker checker;
      checker.Run(dbs.Path(k, round), journal[k], k);
      ++done;
      if (!checker.faults.empty()) {
        ++failed;
        std::printf("round %d (TRFIRST %d):\n", round + 1, k);
        for (const std::string& f : checker.faults) std::printf("  %s\n", f.c_str());
      }
      if (done % 100 == 0) std::printf("%d kills checked, %d failed\n", done, failed);
      std::fflush(stdout);
    }
  }
  for (int k = 0; k < 2; ++k) {
    dao::Database d;
    d.open(dbs.Path(k, 0), Options());
    std::printf("TRFIRST %d: %lld transactions, %lld open first passes\n", k,
                static_cast<long long>(Rows(d, "TRAN1")), static_cast<long long>(Rows(d, "INP")));
  }
  std::printf("storecrash: %d of %d checks failed\n", failed, kills);
  if (failed == 0 && Arg(args, "--folder", "").empty()) fs::remove_all(folder);
  return failed == 0 ? 0 : 1;
}

int Complete(const std::string& path, int count, int tag) {
  Station st(path);
  const std::string v = "V" + std::to_string(tag);
  for (int i = 0; i < count; ++i) {
    CTranResult r = st.OnePass(v, 0, 30000);
    if (!r.Stored()) {
      std::fprintf(stderr, "storecrash: process %d gave up at %d (reason %d)\n", tag, i, static_cast<int>(r.reason));
      return 1;
    }
  }
  return 0;
}

int Race(const std::vector<std::string>& args) {
  const int procs = std::stoi(Arg(args, "--procs", "8"));
  const int count = std::stoi(Arg(args, "--count", "1000"));
  const std::string folder = WorkFolder(args);
  Databases dbs;
  if (int rc = SetUp(args, {folder + "/RACE.MDB"}, folder, dbs)) return LeaveFolder(args, folder, rc);
  const std::string path = dbs.Path(0, 0);
  MakeDatabase(path, 0, procs, folder);
  const auto start = std::chrono::steady_clock::now();
  std::vector<platform::ipc::ChildProcess> children;
  for (int p = 1; p <= procs; ++p) {
    std::error_code ec;
    children.push_back(platform::ipc::ChildProcess::start(
        SelfPath(), Join({"complete", dbs.Path(0, p - 1), std::to_string(count), std::to_string(p)}, dbs.passFileArg),
        "", ec));
    if (ec) return 2;
  }
  // 8 x 1,000 on a loaded machine's server takes a quarter of an hour.
  const auto deadline = start + std::chrono::hours(1);
  int failed = 0;
  for (auto& c : children) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto st = c.wait(std::max(left, std::chrono::milliseconds(0)));
    if (!st || !st->exited || st->code != 0) ++failed;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  dao::Database db;
  db.open(path, Options());
  std::set<double> numbers;
  std::int64_t rows = 0;
  for (auto rs = db.openRecordset("TRAN1", dao::RecordsetType::Snapshot); !rs->isEOF(); rs->moveNext()) {
    numbers.insert(rs->value("TRANNUM").asDouble());
    ++rows;
  }
  const double total = static_cast<double>(procs) * count;
  std::vector<std::string> faults;
  if (failed) faults.push_back(std::to_string(failed) + " process(es) did not store all");
  if (rows != static_cast<std::int64_t>(total) || numbers.size() != static_cast<std::size_t>(total))
    faults.push_back("rows " + std::to_string(rows) + ", distinct numbers " + std::to_string(numbers.size()));
  if (!numbers.empty() && (*numbers.begin() != 1 || *numbers.rbegin() != total))
    faults.push_back("numbers run " + TranNumberText(*numbers.begin()) + ".." + TranNumberText(*numbers.rbegin()));
  auto accum = db.openRecordset("ACCUM", dao::RecordsetType::Snapshot);
  if (accum->value("TRANNUM").asDouble() != total + 1) faults.push_back("ACCUM's next number");
  if (accum->value("LDACC1A").asDouble() != total) faults.push_back("ACCUM's loads");
  if (!Checker::Near(accum->value("WTACC1A").asDouble(), total * 20000)) faults.push_back("ACCUM's net");
  for (auto rs = db.openRecordset("VEH", dao::RecordsetType::Snapshot); !rs->isEOF(); rs->moveNext())
    if (const std::string id = rs->value("ID").asText(); id != "_D" && id != "_T" && rs->value("LDACCUM").asDouble() != count)
      faults.push_back("loads of " + rs->value("ID").asText());
  db.close();
  std::printf("storecrash race: %d processes x %d completions in %.1f s\n", procs, count, seconds);
  for (const std::string& f : faults) std::printf("  %s\n", f.c_str());
  if (faults.empty() && Arg(args, "--folder", "").empty()) fs::remove_all(folder);
  return faults.empty() ? 0 : 1;
}

}  // namespace

static int Run(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fprintf(stderr, "usage: storecrash crash [--kills N] [--seed S] [--folder DIR] [DATABASES]\n"
                         "       storecrash race [--procs P] [--count N] [--folder DIR] [DATABASES]\n"
                         "DATABASES: --db pgtest | --db pgsql:LOCATOR... [--password-file FILE|-]\n");
    return 2;
  }
  const std::string mode = args[0];
  if ((mode == "drive" || mode == "complete") && !Arg(args, "--password-file", "").empty()) {
    std::string why;
    auto password = ReadPasswordFile(Arg(args, "--password-file", ""), why);
    if (!password) {
      std::fprintf(stderr, "storecrash: %s\n", why.c_str());
      return 2;
    }
    g_password = *password;
  }
  if (mode == "drive" && args.size() >= 4) return Drive(args[1], args[2], static_cast<unsigned>(std::stoul(args[3])));
  if (mode == "complete" && args.size() >= 4) return Complete(args[1], std::stoi(args[2]), std::stoi(args[3]));
  if (mode == "crash") return Crash(args);
  if (mode == "race") return Race(args);
  std::fprintf(stderr, "storecrash: unknown mode %s\n", mode.c_str());
  return 2;
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::error_code ec;
  g_self = fs::canonical("/proc/self/exe", ec).string();
  if (ec) g_self = fs::absolute(argv[0]).string();
  // An error ends the run here, so that its databases are dropped and a
  // server started for it is stopped.
  try {
    return Run(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "storecrash: %s\n", e.what());
    return 2;
  }
}
