#pragma once
// Two sites as two update programs on loopback: each a station folder with a
// copy of the default database, each program with a site server (G) and a W
// at the other site through a relay. The test completes transactions and
// changes records at each site, has the programs exchange them, and compares
// what both databases hold.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/core/Station.h"
#include "common/records/MemRecord.h"
#include "common/records/TblData.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "common/values/WtValue.h"
#include "platform/comm/TcpSocket.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/ipc/Process.h"
#include "platform/win/Desktop.h"
#include "platform/win/Loop.h"
#include "station/tests/StationTestSupport.h"
#include "tools/siterelay/SiteRelay.h"
#include "update/UpdMainWindow.h"
#include "weighing/tran/TranUtl.h"

namespace sitetest {

namespace fs = std::filesystem;
namespace dao = platform::dao;
namespace win = platform::win;
using namespace std::chrono_literals;

inline int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

inline std::uint16_t FreePort() {
  platform::comm::TcpListener probe;
  probe.listen("127.0.0.1", 0);
  return probe.port();
}

// The engine's host: nothing around it.
class QuietTranHost : public ITranHost {
 public:
  explicit QuietTranHost(std::string folder) : m_folder(std::move(folder)) {}
  bool IsOtherStationScale(std::uint8_t) override { return false; }
  void SendStationRecord(std::uint8_t, std::uint8_t, const std::string&) override {}
  void NotifyUpdateProgram() override {}
  CVideoCapture* GetCamera() override { return nullptr; }
  std::string GetDataFolder() override { return m_folder; }

 private:
  std::string m_folder;
};

inline std::unique_ptr<dao::Database> OpenDb(const fs::path& path) {
  auto db = std::make_unique<dao::Database>();
  dao::OpenOptions options;
  options.password = DefaultDbPassword();
  options.lockTimeout = std::chrono::milliseconds(5000);
  db->open(path.string(), options);
  return db;
}

// One site: its station folder, its ports and its update program.
struct Site {
  int number = 0;      // 1 or 2
  std::unique_ptr<stationtest::StationFolder> folder;
  std::uint16_t serverPort = 0;
  std::uint16_t sendPort = 0;  // where its W sends (the relay to the other site)
  platform::ipc::ChildProcess process;
  int starts = 0;

  fs::path Db() const { return folder->dbPath; }
  int OtherBit() const { return number == 1 ? 2 : 1; }
};

class TwoSites : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSystemLibraryFolder(HALVIK_BIN_DIR);
    for (int n : {1, 2}) {
      Site& s = site[n - 1];
      s.number = n;
      s.folder = std::make_unique<stationtest::StationFolder>("site" + std::to_string(n), "bin", 1);
      s.serverPort = FreePort();
    }
    runtime = site[0].folder->root / "shared-run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("HALVIK_RUNTIME_DIR", runtime.c_str(), 1);
    loop = std::make_unique<win::Loop>();
    desktop = std::make_unique<win::Desktop>(*loop);
    relay[0] = std::make_unique<siterelay::CSiteRelay>(0, site[1].serverPort);  // site 1 to site 2
    relay[1] = std::make_unique<siterelay::CSiteRelay>(0, site[0].serverPort);
    site[0].sendPort = relay[0]->port();
    site[1].sendPort = relay[1]->port();
  }
  void TearDown() override {
    for (Site& s : site) Stop(s, false);
    relay[0].reset();
    relay[1].reset();
    desktop.reset();
    loop.reset();
    StationGlobals() = {};
    SysSettings() = CSysSettings();
    for (Site& s : site) s.folder.reset();
  }

  // The settings that queue transactions and changes for the other site,
  // and transaction numbers of a range of the site's own.
  void Configure(Site& s) {
    auto db = OpenDb(s.Db());
    {
      dao::RecordsetOptions o;
      o.filter = "[KEY] = '1'";
      auto rs = db->openRecordset("CFG", dao::RecordsetType::Dynaset, o);
      rs->edit();
      rs->setValue("TRANSND", s.OtherBit());
      rs->setValue("SLSND", s.OtherBit());
      rs->update();
    }
    auto rs = db->openRecordset("ACCUM", dao::RecordsetType::Dynaset);
    rs->edit();
    rs->setValue("TRANNUM", s.number * 1000000.0);
    rs->update();
  }

  // Completes `count` one-pass transactions through the engine (vehicles
  // <prefix>0-<prefix>19, material M<n>) and makes `changes` record changes:
  // vehicles added, and every fourth one edited again.
  void Work(Site& s, int count, int changes, int round = 0) {
    auto db = OpenDb(s.Db());
    StationGlobals() = {};
    StationGlobals().pDatabase = db.get();
    StationGlobals().byWorkstation = 1;
    auto log = std::make_unique<CSysLog>(db.get(), 1);
    StationGlobals().pSysLog = log.get();
    LoadSysSettingsRecord(db.get());
    ReadSysSettings();
    auto mem = CreateMemRecord(db.get());
    StationGlobals().pMem = mem.get();
    const std::string tag = "S" + std::to_string(s.number);
    std::string change;
    if (round == 0) {
      CTblData veh(db.get(), "VEH");
      veh.Init(0);
      for (int v = 0; v < 20; ++v) {
        veh.ClearAll(1);
        veh.SetStrNew("ID", tag + "V" + std::to_string(v));
        veh.SetWtNew("VHTARE", CWtValue(10000.0 + v, WTU_POUND));
        veh.SetByteNew("VHTARET", 1);
        change = "0 " + tag + "V" + std::to_string(v);
        ASSERT_TRUE(veh.AddNew(log.get(), change, true));
      }
      CTblData mat(db.get(), "MAT");
      mat.Init(1);
      mat.ClearAll(1);
      mat.SetStrNew("ID", tag + "M");
      mat.SetDblNew("RATEWT", 10.0);
      change = "1 " + tag + "M";
      ASSERT_TRUE(mat.AddNew(log.get(), change, true));
    }
    {
      QuietTranHost host(s.folder->dataFolder.string() + "/");
      CTranUtl engine(db.get(), SysSettings().pRecord.get(), log.get(), nullptr, 0, true, false, &host);
      for (int i = 0; i < count; ++i) {
        engine.ResetTran();
        const std::string vehicle = tag + "V" + std::to_string(i % 20);
        engine.m_pTran->SetStrNew("VEHID", vehicle);
        engine.m_pTran->SetStrNew("MTLID", tag + "M");
        engine.m_pTran->SetByteNew("TRTYP", static_cast<std::uint8_t>(i % 3));
        engine.ReadRelated(true);
        CWtValue g, t, n;
        engine.SetStoredTare(CWtValue(30000.0 + i, WTU_POUND), g, t, n);
        std::string v = vehicle;
        ASSERT_TRUE(engine.CompleteTran(v, g, t, n, false, true, false, nullptr).Stored()) << i;
      }
    }
    CTblData veh(db.get(), "VEH");
    veh.Init(0);
    for (int c = 0; c < changes; ++c) {
      const std::string id = tag + "R" + std::to_string(round) + "-" + std::to_string(c);
      if (c % 4 == 3) {
        const std::string earlier = tag + "R" + std::to_string(round) + "-" + std::to_string(c - 1);
        const std::string filter = "[ID] = '" + earlier + "'";
        ASSERT_TRUE(veh.Load(filter));
        veh.SetStrNew("DESC", "edited \"" + earlier + "\" {x}");
        change = "0 " + earlier;
        ASSERT_TRUE(veh.Update(filter, log.get(), change, true));
      } else {
        veh.ClearAll(1);
        veh.SetStrNew("ID", id);
        veh.SetStrNew("DESC", "from site " + std::to_string(s.number));
        veh.SetWtNew("VHTARE", CWtValue(9000.0 + c, WTU_POUND));
        change = "0 " + id;
        ASSERT_TRUE(veh.AddNew(log.get(), change, true));
      }
    }
    StationGlobals() = {};
    mem.reset();
    log.reset();
    SysSettings() = CSysSettings();
  }

  // Both sites set up and started, their vehicles and materials made and
  // exchanged, so that the work to come finds them at both sites.
  void StartWithRecords() {
    for (Site& s : site) {
      Configure(s);
      Work(s, 0, 0);
      Start(s);
    }
    ASSERT_TRUE(Exchange(60s)) << "the records did not travel";
  }

  void Start(Site& s) {
    ::setenv("HALVIK_APPDATA_DIR", (s.folder->root / "app").c_str(), 1);
    ::setenv("HALVIK_CONFIG_DIR", (s.folder->root / "config").c_str(), 1);
    ::setenv("HALVIK_RUNTIME_DIR", runtime.c_str(), 1);
    std::error_code ec;
    s.process = platform::ipc::ChildProcess::start(
        std::string(HALVIK_BIN_DIR) + "/Update",
        {"--display=headless", "W:*127.0.0.1:" + std::to_string(s.sendPort) + ",," + std::to_string(s.number) + "," +
                                   std::to_string(3 - s.number),
         "G:" + std::to_string(s.serverPort)},
        "", ec);
    ASSERT_TRUE(s.process.started()) << ec.message();
    ++s.starts;
    // Up when its window is on the desktop and its server listens.
    const fs::path log = s.folder->dataFolder / "UPD_LOG.TXT";
    const auto logged = [&] {
      std::ifstream in(log, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::size_t n = 0;
      for (std::size_t at = text.find("Started TCP/IP server"); at != std::string::npos;
           at = text.find("Started TCP/IP server", at + 1))
        ++n;
      return n;
    };
    for (int i = 0; i < 400 && (!Window(s) || logged() < static_cast<std::size_t>(s.starts)); ++i)
      loop->waitPumping(25);
    ASSERT_TRUE(Window(s)) << "site " << s.number << " did not start";
  }
  // Ends the program: SIGKILL (`kill`), else SIGTERM and its own close.
  void Stop(Site& s, bool kill) {
    if (!s.process.started()) return;
    if (kill) s.process.killNow();
    else s.process.terminate();
    if (!s.process.wait(30s)) {
      s.process.killNow();
      s.process.wait(5s);
    }
    s.process = {};
  }
  std::optional<win::DesktopWindow> Window(const Site& s) {
    for (const win::DesktopWindow& w : desktop->windows())
      if (w.pid == s.process.pid() && w.title.ends_with("Update Program")) return w;
    return std::nullopt;
  }
  // Command 2011 to the site's program: a send run.
  void Send(Site& s) {
    if (auto w = Window(s)) desktop->post(*w, win::WM_COMMAND, updcmd::SendToSites);
  }

  long Count(const Site& s, const std::string& sql) {
    auto db = OpenDb(s.Db());
    auto rs = db->openRecordset(sql, dao::RecordsetType::Snapshot);
    long n = 0;
    for (; !rs->isEOF(); rs->moveNext()) ++n;
    return n;
  }
  long Queued(const Site& s) { return Count(s, "SELECT * FROM [TRANSND]") + Count(s, "SELECT * FROM [SLSND]"); }
  // Runs the loop (the relays) until both queues are empty, asking both
  // sites to send now and then; false after `limit`.
  bool Exchange(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    auto next = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
      if (std::chrono::steady_clock::now() >= next) {
        if (Queued(site[0]) == 0 && Queued(site[1]) == 0 && relay[0]->openConnections() == 0 &&
            relay[1]->openConnections() == 0)
          return true;
        Send(site[0]);
        Send(site[1]);
        next = std::chrono::steady_clock::now() + 1500ms;
      }
      loop->waitPumping(20);
    }
    return false;
  }

  // Every row of a table as text, ordered, without the columns a site
  // numbers on its own.
  std::vector<std::string> Rows(const Site& s, const std::string& table, const std::string& order,
                                std::set<std::string> skip = {}) {
    // When a site saved the row is its own.
    skip.insert({"CREATED", "LASTMOD"});
    auto db = OpenDb(s.Db());
    auto rs = db->openRecordset("SELECT * FROM [" + table + "]" + (order.empty() ? "" : " ORDER BY " + order),
                                dao::RecordsetType::Snapshot);
    std::vector<std::string> out;
    for (; !rs->isEOF(); rs->moveNext()) {
      std::string row;
      for (int i = 0; i < rs->fieldCount(); ++i)
        if (!skip.count(rs->fields()[i].name)) row += rs->fields()[i].name + "=" + rs->value(i).asText() + "|";
      out.push_back(row);
    }
    return out;
  }
  // TRANNUM/MULTIPLE of every transaction in TRAN1-TRAN4 with its count.
  std::map<std::string, int> Transactions(const Site& s) {
    std::map<std::string, int> seen;
    auto db = OpenDb(s.Db());
    for (const char* table : {"TRAN1", "TRAN2", "TRAN3", "TRAN4"})
      for (auto rs = db->openRecordset(table, dao::RecordsetType::Snapshot); !rs->isEOF(); rs->moveNext())
        ++seen[rs->value("TRANNUM").asText() + "/" + rs->value("MULTIPLE").asText()];
    return seen;
  }
  std::set<std::string> QueuedTransactions(const Site& s) {
    std::set<std::string> out;
    auto db = OpenDb(s.Db());
    for (auto rs = db->openRecordset("TRANSND", dao::RecordsetType::Snapshot); !rs->isEOF(); rs->moveNext())
      out.insert(rs->value("TRANNUM").asText() + "/" + rs->value("MULTIPLE").asText());
    return out;
  }

  // The first row of two tables' rows that differs, side by side.
  static std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
      if (a[i] != b[i]) return "row " + std::to_string(i) + ":\n" + a[i] + "\n" + b[i];
    return a.size() == b.size() ? "" : "rows " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  }

  // Both sites hold the same transactions, each once, the same records and
  // the same accumulators; both queues are empty.
  void ExpectInStep(std::size_t transactions) {
    EXPECT_EQ(Queued(site[0]), 0);
    EXPECT_EQ(Queued(site[1]), 0);
    for (const Site& s : site) {
      const auto seen = Transactions(s);
      EXPECT_EQ(seen.size(), transactions) << "site " << s.number;
      for (const auto& [key, n] : seen) EXPECT_EQ(n, 1) << "site " << s.number << " " << key;
    }
    const auto tran1 = Rows(site[0], "TRAN1", "[TRANNUM], [MULTIPLE]");
    EXPECT_EQ(tran1.size(), transactions);
    const auto tran1There = Rows(site[1], "TRAN1", "[TRANNUM], [MULTIPLE]");
    EXPECT_TRUE(tran1 == tran1There) << "TRAN1 differs, " << FirstDifference(tran1, tran1There);
    // A vehicle's weighing statistics and a record's last use are of the
    // site that weighed; the accumulators travel with each transaction.
    std::set<std::string> local = {"LASTUSED"};
    for (const char* stat : {"LOGCNT", "TARECNT", "GROSSCNT"}) local.insert(stat);
    for (const char* stat : {"AVGGROSS", "MINGROSS", "MAXGROSS", "AVGTARE", "MINTARE", "MAXTARE"}) {
      local.insert(stat);
      local.insert(std::string(stat) + "T");
    }
    for (const char* table : {"VEH", "MAT"}) {
      const auto a = Rows(site[0], table, "[ID]", local), b = Rows(site[1], table, "[ID]", local);
      EXPECT_EQ(a.size(), b.size()) << table;
      EXPECT_TRUE(a == b) << table << " differs, " << FirstDifference(a, b);
    }
    // The accumulators: each transaction counted once at both sites.
    const std::set<std::string> own = {"TRANNUM", "KEY", "ID", "LASTCOMP", "LASTPOST", "LASTBU", "BUEXT", "EXTBU"};
    const auto a = Rows(site[0], "ACCUM", "", own), b = Rows(site[1], "ACCUM", "", own);
    EXPECT_TRUE(a == b) << "ACCUM differs:\n" << (a.empty() ? "" : a[0]) << "\n" << (b.empty() ? "" : b[0]);
    double loads = 0;
    for (const char* f : {"LDACC1A", "LDACC1B", "LDACC1C"}) {
      auto db = OpenDb(site[0].Db());
      loads += db->openRecordset("ACCUM", dao::RecordsetType::Snapshot)->value(f).asDouble();
    }
    EXPECT_EQ(loads, static_cast<double>(transactions));
  }

  Site site[2];
  fs::path runtime;
  std::unique_ptr<win::Loop> loop;
  std::unique_ptr<win::Desktop> desktop;
  std::unique_ptr<siterelay::CSiteRelay> relay[2];
};

}  // namespace sitetest
