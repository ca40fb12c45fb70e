#include "platform/print/CupsPrinters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/print/tests/FakeCupsServer.h"
#include "platform/print/tests/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using platform::print::CupsLimits;
using platform::print::cupsPrinters;
using platform::print::installedPrinters;
using platform::print::kPrinterListVariable;
using platform::print::PrinterInfo;
using Clock = std::chrono::steady_clock;

class CupsPrintersTest : public ::testing::Test {
 protected:
  std::filesystem::path folder_ = std::filesystem::temp_directory_path() / ("halvik-print-" + std::to_string(getpid()));
  void SetUp() override { std::filesystem::create_directories(folder_); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Nothing of this machine's or user's CUPS set-up takes part.
  const ScopedEnv list_{kPrinterListVariable, std::nullopt};
  const ScopedEnv home_{"HOME", folder_.string()};
  const ScopedEnv root_{"CUPS_SERVERROOT", folder_.string()};
  const ScopedEnv lpdest_{"LPDEST", std::nullopt};
  const ScopedEnv printer_{"PRINTER", std::nullopt};
};

TEST_F(CupsPrintersTest, NoServerGivesNoPrintersAtOnce) {
  const std::string servers[] = {(folder_ / "cups.sock").string(), "127.0.0.1:1"};
  for (const std::string& server : servers) {
    const ScopedEnv cups("CUPS_SERVER", server);
    const auto start = Clock::now();
    EXPECT_TRUE(installedPrinters().empty()) << server;
    EXPECT_LT(Clock::now() - start, 1s) << server;
  }
}

TEST_F(CupsPrintersTest, AServerThatNeverAnswersIsGivenUpInBoundedTime) {
  const LoopbackListener server;  // never accepts
  const ScopedEnv cups("CUPS_SERVER", server.address());
  const auto start = Clock::now();
  EXPECT_TRUE(cupsPrinters(CupsLimits{500ms, 200ms}).empty());
  // The answer limit plus the library's own second per request, with room for a slow machine.
  EXPECT_LT(Clock::now() - start, 4s);
}

TEST_F(CupsPrintersTest, ReadsNamesDriversPortsAndTheDefaultFromTheServer) {
  const FakeCupsServer server({{"Lobby", "HP LaserJet 4 Plus", "socket://10.0.0.5:9100"},
                               {"Scale_House", "Epson TM-T88V", "usb://EPSON/TM-T88V"},
                               {"Yard", "Generic IPP Everywhere", ""}},
                              "Scale_House");
  std::filesystem::create_directories(folder_ / ".cups");
  std::ofstream(folder_ / ".cups" / "lpoptions") << "Dest Lobby/duplex sides=two-sided-long-edge\n";
  const ScopedEnv cups("CUPS_SERVER", server.address());

  const auto start = Clock::now();
  std::vector<PrinterInfo> got = installedPrinters();
  EXPECT_LT(Clock::now() - start, 3s);
  // Printers found on the network by a running mDNS daemon may come with
  // them: only the server's queues are compared.
  std::erase_if(got, [](const PrinterInfo& p) {
    return p.name.rfind("Lobby", 0) != 0 && p.name != "Scale_House" && p.name != "Yard";
  });
  const std::vector<PrinterInfo> want = {
      {"Lobby", "HP LaserJet 4 Plus", "socket://10.0.0.5:9100", false},
      {"Lobby/duplex", "HP LaserJet 4 Plus", "socket://10.0.0.5:9100", false},  // an instance of the user's
      {"Scale_House", "Epson TM-T88V", "usb://EPSON/TM-T88V", true},
      {"Yard", "Generic IPP Everywhere", "ipp://" + server.address() + "/printers/Yard", false},
  };
  EXPECT_EQ(got, want);

  {
    // The user's own default wins over the server's.
    const ScopedEnv lpdest("LPDEST", "Yard");
    const auto def = platform::print::defaultPrinter();
    ASSERT_TRUE(def);
    EXPECT_EQ(def->name, "Yard");
  }
}

}  // namespace
