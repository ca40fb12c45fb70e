#include "platform/print/CupsPrinters.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "platform/print/tests/ScopedEnv.h"

namespace {

using namespace std::chrono_literals;
using platform::print::CupsLimits;
using platform::print::cupsPrinters;
using platform::print::installedPrinters;
using platform::print::kPrinterListVariable;
using Clock = std::chrono::steady_clock;

// A TCP port on 127.0.0.1 that listens and never accepts: the kernel
// completes the connection, and no answer ever comes.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "cannot listen on the loopback";
      return;
    }
    port_ = ntohs(addr.sin_port);
  }
  ~SilentServer() {
    if (fd_ >= 0) close(fd_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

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
  const SilentServer server;
  const ScopedEnv cups("CUPS_SERVER", server.address());
  const auto start = Clock::now();
  EXPECT_TRUE(cupsPrinters(CupsLimits{500ms, 200ms}).empty());
  // The answer limit plus the library's own second per request, with room for a slow machine.
  EXPECT_LT(Clock::now() - start, 4s);
}

}  // namespace
