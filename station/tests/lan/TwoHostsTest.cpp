// Two stations on two hosts of one site: station A (the program, its own
// process, at 127.0.0.1) owns the simulated indicator and shares it; station
// B (the main window in this process, at 127.0.0.2) shows that scale. Each
// has a runtime folder of its own, so that only the LAN transport of station
// records joins them; they share one database, a PostgreSQL server's (each
// reaching it through its own address) or one file. A record from an address
// that is not a site host is dropped, counted and logged, never shown.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/config/ConfigRecord.h"
#include "common/station/StationLan.h"
#include "common/station/StationRecord.h"
#include "common/station/StationServices.h"
#include "platform/ipc/LanTransport.h"
#include "platform/dao/Copy.h"
#include "platform/dao/Database.h"
#include "platform/dao/pgtest/PgCluster.h"
#include "platform/ipc/Process.h"
#include "station/tests/MainWindowFixture.h"

namespace {

namespace win = platform::win;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kGroup = "127.255.255.255";

// A port for this run: the tests of several worktrees may run at once.
int SitePort() { return 20000 + static_cast<int>(std::chrono::steady_clock::now().time_since_epoch().count() % 20000); }

// The parameter: the database is a PostgreSQL server's (else a file).
class TwoHostsTest : public stationtest::MainWindowFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    if (a.started()) {
      a.terminate();
      a.wait(20s);
    }
    MainWindowFixture::TearDown();
    platform::ipc::stopLanTransport();
    if (cluster && !serverDb.empty()) cluster->dropDatabase(serverDb);
  }
  // The station's file copied into a new server database; A's configuration
  // record names it through 127.0.0.1 (its password in the record, a file of
  // the user's own), B's settings through 127.0.0.2.
  void MoveToServer() {
    serverDb = cluster->createDatabase();
    {
      auto file = folder->Open();
      platform::dao::Database server;
      server.create(cluster->locator(serverDb, "127.0.0.1"), cluster->password());
      platform::dao::copyDatabase(*file, server);
    }
    auto record = stationtest::StationFolder::ReadConfigRecord();
    ASSERT_TRUE(record);
    record->dbType = kDbTypePostgres;
    record->dbPath.set(cluster->locator(serverDb, "127.0.0.1").substr(std::string_view("pgsql:").size()));
    record->dbPassword.set(cluster->password());
    platform::module::Library lib = LoadSystemLibrary("HXConfig.dll");
    auto* write = lib.function<int(const ConfigRecord*, void*)>("Write");
    ASSERT_TRUE(write && write(record.get(), nullptr) == 1);
    StationConfig().byDbType = kDbTypePostgres;
    StationConfig().strDbPath = cluster->locator(serverDb, "127.0.0.2");
    StationConfig().strConnect = ";PWD=" + cluster->password();
  }
  // The rows of a column of the shared database, as texts.
  std::vector<std::string> Column(const std::string& sql) const {
    if (serverDb.empty()) return folder->Column(sql);
    platform::dao::Database db;
    platform::dao::OpenOptions options;
    options.password = cluster->password();
    db.open(cluster->locator(serverDb), options);
    std::vector<std::string> out;
    auto rs = db.openRecordset(sql, platform::dao::RecordsetType::Snapshot);
    for (; !rs->isEOF(); rs->moveNext()) out.push_back(rs->value(0).asText());
    return out;
  }
  // Workstation 1 shares device 1, workstation 2 shows it; the site is
  // 127.0.0.1 (workstation 1) and 127.0.0.2 (workstation 2).
  void SetUpSite() {
    folder->ShareTheScale(1, 2);
    auto db = folder->Open();
    auto cfg = db->openRecordset("SELECT * FROM [CFG] WHERE [KEY] = '1'", platform::dao::RecordsetType::Dynaset);
    cfg->edit();
    cfg->setValue("LANPORT", port);
    cfg->setValue("LANADDR", kGroup);
    cfg->setValue("LANHOSTS", "1=127.0.0.1, 2=127.0.0.2");
    cfg->update();
  }
  // Starts a program as a host of its own: its own runtime folder.
  platform::ipc::ChildProcess StartOnOwnHost(const std::string& name, const std::string& program,
                                             const std::vector<std::string>& arguments, std::error_code& ec) {
    const fs::path runtime = folder->root / ("run-" + name);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const std::string own = std::getenv("HALVIK_RUNTIME_DIR");
    setenv("HALVIK_RUNTIME_DIR", runtime.c_str(), 1);
    auto child = platform::ipc::ChildProcess::start(program, arguments, "", ec);
    setenv("HALVIK_RUNTIME_DIR", own.c_str(), 1);
    return child;
  }
  // The texts of B's system log rows of `event`.
  std::vector<std::string> EventsOfB(int event) const {
    return Column("SELECT [DESC] FROM SYSLOG WHERE WKSTN = 2 And EVENT = " + std::to_string(event) + " ORDER BY ID");
  }
  platform::ipc::ChildProcess a;
  int port = SitePort();
  pgtest::Cluster* cluster = nullptr;
  std::string serverDb;
};

TEST_P(TwoHostsTest, AScaleSharedOnOneHostShowsOnTheOtherAndUnlistedSendersAreDropped) {
  if (GetParam()) {
    std::string why;
    cluster = pgtest::Cluster::get(&why);
    if (!cluster) GTEST_SKIP() << why;
  }
  programName = "bin";
  std::error_code ec;
  Start(nullptr, [&] {
    SetUpSite();
    folder->AddOperatorOf("OPB", "OPER");
    if (cluster) MoveToServer();
    StationConfig().strAutoLoginOperator = "OPB";
    StationGlobals().byWorkstation = 2;
    StationServices().SetMailslotName("M:LANSITE");
    a = StartOnOwnHost("a", std::string(HALVIK_BIN_DIR) + "/Halvik", {"--display=headless", "M:LANSITE"}, ec);
  });
  ASSERT_TRUE(a.started()) << ec.message();
  ASSERT_TRUE(platform::ipc::lanTransportOn());
  ASSERT_NE(Slot(), nullptr);
  EXPECT_EQ(Slot()->byCommRef, 255);  // another station's scale

  // A's weights reach B's header over the LAN.
  sim->setWeight(4560);
  EXPECT_TRUE(PumpUntil([&] { return Slot()->lNoData == 0 && Slot()->strWeight.find("4560") != std::string::npos; }, 20))
      << Slot()->strWeight;
  // B's zero goes to the indicator through A.
  main->send(win::WM_COMMAND, maincmd::Zero);
  EXPECT_TRUE(PumpUntil([&] { return sim->received().find("Z\r") != std::string::npos; }, 10)) << sim->received();

  // The scale's owner's record, sent from an address that is not a site host.
  sim->setWeight(0);
  ASSERT_TRUE(PumpUntil([&] { return Slot()->strWeight.find("4560") == std::string::npos; }));
  const std::size_t droppedBefore = StationServices().GetDroppedRecords();
  CStationRecord forged;
  forged.nSequence = 900000;
  forged.byWorkstation = 1;
  forged.byFromDevice = 1;
  forged.byKind = stationkind::SharedWeight;
  forged.strText = "  99990 lb";
  std::string hex;
  for (std::uint8_t b : EncodeStationRecord(forged)) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  auto sender = StartOnOwnHost("x", std::string(HALVIK_TEST_DIR) + "/lan_send",
                               {std::to_string(port), kGroup, "127.0.0.3", "LANSITE", hex}, ec);
  ASSERT_TRUE(sender.started()) << ec.message();
  const auto sent = sender.wait(10s);
  ASSERT_TRUE(sent && sent->exited && sent->code == 0);
  EXPECT_TRUE(PumpUntil([&] { return !EventsOfB(kEventLanUnlistedSender).empty(); }));
  EXPECT_EQ(EventsOfB(kEventLanUnlistedSender), std::vector<std::string>{"{127.0.0.3}"});
  EXPECT_GT(StationServices().GetDroppedRecords(), droppedBefore);
  loop->waitPumping(500);
  EXPECT_EQ(Slot()->strWeight.find("99990"), std::string::npos) << Slot()->strWeight;
  // A dropped and logged it too; A's own broadcasts never came back to A as
  // records of another station (it refused none).
  EXPECT_TRUE(PumpUntil([&] {
    return Column("SELECT [DESC] FROM SYSLOG WHERE WKSTN = 1 And EVENT = 10112") ==
           std::vector<std::string>{"{127.0.0.3}"};
  }));
  EXPECT_TRUE(Column("SELECT [DESC] FROM SYSLOG WHERE EVENT = 10005").empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, TwoHostsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Server" : "File"; });

}  // namespace
