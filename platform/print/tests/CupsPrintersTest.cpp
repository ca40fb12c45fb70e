/*
 * Tests printer listing and job submission through the real CUPS library against servers that run
 * inside the test. CUPS_SERVER directs the library to a working fake server, to one that accepts
 * nothing, or to an address where nobody listens. The fixture first removes the settings that
 * could change the result, and each test then adds its own. The time checks matter as much as the
 * results, because a missing print server must not hold the program up.
 */
#include "platform/print/CupsPrinters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/print/RawJob.h"
#include "platform/print/tests/FakeCupsServer.h"
#include "platform/print/tests/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using platform::print::CupsLimits;
using platform::print::cupsPrinters;
using platform::print::installedPrinters;
using platform::print::kPrinterListVariable;
using platform::print::Format;
using platform::print::JobOptions;
using platform::print::PrintError;
using platform::print::PrinterInfo;
using Clock = std::chrono::steady_clock;

// The members set the environment when a test's fixture is built, before SetUp creates the folder.
// folder_ has to stay declared first, since home_ and root_ take their values from it.
class CupsPrintersTest : public ::testing::Test {
 protected:
  std::filesystem::path folder_ = std::filesystem::temp_directory_path() / ("halvik-print-" + std::to_string(getpid()));
  void SetUp() override { std::filesystem::create_directories(folder_); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Nothing of this machine's or user's CUPS set-up takes part.
  const ScopedEnv list_{kPrinterListVariable, std::nullopt};
  const ScopedEnv home_{"HOME", folder_.string()};
  const ScopedEnv root_{"CUPS_SERVERROOT", folder_.string()};
  // CUPS takes the user's default printer from LPDEST or PRINTER, so a value left in the
  // developer's shell would move the default mark.
  const ScopedEnv lpdest_{"LPDEST", std::nullopt};
  const ScopedEnv printer_{"PRINTER", std::nullopt};
};

TEST_F(CupsPrintersTest, NoServerGivesNoPrintersAtOnce) {
  // Two ways of having no server: a socket file that does not exist, and a local port where a
  // connection is refused.
  const std::string servers[] = {(folder_ / "cups.sock").string(), "127.0.0.1:1"};
  for (const std::string& server : servers) {
    const ScopedEnv cups("CUPS_SERVER", server);
    const auto start = Clock::now();
    EXPECT_TRUE(installedPrinters().empty()) << server;
    EXPECT_LT(Clock::now() - start, 1s) << server;
  }
}

TEST_F(CupsPrintersTest, AServerThatNeverAnswersIsGivenUpInBoundedTime) {
  // The connection itself can succeed, as the system completes it for a listening socket. Only the
  // answer is missing, so a limit on connecting alone would not end the wait.
  const LoopbackListener server;  // never accepts
  const ScopedEnv cups("CUPS_SERVER", server.address());
  const auto start = Clock::now();
  EXPECT_TRUE(cupsPrinters(CupsLimits{500ms, 200ms}).empty());
  // The answer limit plus the library's own second per request, with room for a slow machine.
  EXPECT_LT(Clock::now() - start, 4s);
}

TEST_F(CupsPrintersTest, ReadsNamesDriversPortsAndTheDefaultFromTheServer) {
  // Yard has no device address, and the last argument names the server's default queue.
  const FakeCupsServer server({{"Lobby", "HP LaserJet 4 Plus", "socket://10.0.0.5:9100"},
                               {"Scale_House", "Epson TM-T88V", "usb://EPSON/TM-T88V"},
                               {"Yard", "Generic IPP Everywhere", ""}},
                              "Scale_House");
  std::filesystem::create_directories(folder_ / ".cups");
  // A "Dest" line adds an instance with its own options but, unlike a "Default" line, does not
  // choose the default. The stream is a temporary, so the file is closed before the printers are
  // read.
  std::ofstream(folder_ / ".cups" / "lpoptions") << "Dest Lobby/duplex sides=two-sided-long-edge\n";
  const ScopedEnv cups("CUPS_SERVER", server.address());

  const auto start = Clock::now();
  std::vector<PrinterInfo> got = installedPrinters();
  EXPECT_LT(Clock::now() - start, 3s);
  // Printers found on the network by a running mDNS daemon may come with
  // them: only the server's queues are compared.
  std::erase_if(got, [](const PrinterInfo& p) {
    // rfind from position 0 tests the start of the name, which keeps "Lobby/duplex" as well as
    // "Lobby".
    return p.name.rfind("Lobby", 0) != 0 && p.name != "Scale_House" && p.name != "Yard";
  });
  // In order of name, as the comparison below includes the order and the default mark. An instance
  // has its queue's driver and port. For Yard, without a device address, the port is the address
  // of the queue on the server.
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
    // Asks CUPS again, so the changed environment counts; the list in got still marks Scale_House.
    const auto def = platform::print::defaultPrinter();
    ASSERT_TRUE(def);
    EXPECT_EQ(def->name, "Yard");
  }
}

TEST_F(CupsPrintersTest, JobsReachTheirQueueWithTheirFormatMediaAndCopies) {
  const FakeCupsServer server({{"Lobby", "HP LaserJet 4 Plus", "socket://10.0.0.5:9100"}}, "Lobby");
  const ScopedEnv cups("CUPS_SERVER", server.address());
  // The literals are split because a hex escape takes every hex digit that follows: joined to the
  // escape, the E and the F would become part of its number.
  std::string bytes = "\x1b" "E" "GROSS" "\x1b" "F\r\n";
  // Every byte value once, zero and line ends included, so a text conversion or a cut at the first
  // zero would show.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += std::string(200000, 'x');  // more than one piece of the upload

  platform::print::RawJob raw;
  ASSERT_TRUE(raw.open("lobby"));
  // The queue has the server's spelling, not the "lobby" that was asked for.
  EXPECT_EQ(raw.output(), platform::print::Output::queue("Lobby"));
  ASSERT_TRUE(raw.startDoc("Ticket"));
  ASSERT_TRUE(raw.write(bytes));
  const auto status = raw.endDoc();
  ASSERT_TRUE(status) << status.detail;

  // An instance is known only on the user's side, so the job must arrive in the queue Lobby.
  ASSERT_TRUE(platform::print::cupsSubmit("Lobby/duplex", JobOptions{"System Log", Format::Pdf, "Custom.215.9x139.7mm", 2},
                                          "%PDF-1.4 ..."));
  const auto jobs = server.jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].queue, "Lobby");
  EXPECT_EQ(jobs[0].name, "Ticket");
  EXPECT_EQ(jobs[0].format, "application/vnd.cups-raw");
  EXPECT_EQ(jobs[0].media, "");
  // RawJob asks for one copy, and the server's record is expected to hold 0; the PDF job's two
  // copies do show below.
  EXPECT_EQ(jobs[0].copies, 0);
  EXPECT_FALSE(jobs[0].user.empty());
  // Compared inside EXPECT_TRUE so that a failure prints the size and not 200000 bytes of binary
  // data.
  EXPECT_TRUE(jobs[0].document == bytes) << jobs[0].document.size() << " bytes arrived";
  EXPECT_EQ(jobs[1].queue, "Lobby");
  EXPECT_EQ(jobs[1].format, "application/pdf");
  EXPECT_EQ(jobs[1].media, "Custom.215.9x139.7mm");
  EXPECT_EQ(jobs[1].copies, 2);
  EXPECT_EQ(jobs[1].document, "%PDF-1.4 ...");

  // A queue the server does not have refuses the job.
  const auto refused = platform::print::cupsSubmit("Yard", JobOptions{"Ticket", Format::Raw, {}, 1}, "x");
  EXPECT_EQ(refused.error, PrintError::SubmitFailed);
  // The refused job left nothing behind on the server.
  EXPECT_EQ(server.jobs().size(), 2u);
}

TEST_F(CupsPrintersTest, ASubmissionWithoutAnAnsweringServerFailsInBoundedTime) {
  const JobOptions ticket{"Ticket", Format::Raw, {}, 1};
  {
    // Nobody listens on this port, so the failure must come from the refused connection and not
    // from a time limit.
    const ScopedEnv cups("CUPS_SERVER", "127.0.0.1:1");
    const auto start = Clock::now();
    EXPECT_EQ(platform::print::cupsSubmit("Lobby", ticket, "x").error, PrintError::SubmitFailed);
    EXPECT_LT(Clock::now() - start, 1s);
  }
  {
    const LoopbackListener server;  // never accepts
    const ScopedEnv cups("CUPS_SERVER", server.address());
    const auto start = Clock::now();
    // The document is large enough that sending it may stall as well, not just the wait for an
    // answer.
    EXPECT_EQ(platform::print::cupsSubmit("Lobby", ticket, std::string(100000, 'x'), CupsLimits{500ms, 200ms}).error,
              PrintError::SubmitFailed);
    EXPECT_LT(Clock::now() - start, 4s);
  }
}

}  // namespace
