// The library against another SMTP server implementation, when the aiosmtpd
// package is installed: STARTTLS before AUTH, and the message it takes is
// the one mailsim takes.
#include "mail/tests/MailFixture.h"
#include "platform/comm/BlockingSocket.h"
#include "platform/ipc/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using mailtest::MailFixture;
using mailtest::TempFolder;

constexpr char kPython[] = "/usr/bin/python3";

// The interpreter itself is asked, and its exit code answers: a failed import makes Python exit
// non-zero. A start error, no end within 20 seconds or an end other than a normal exit count as
// not installed too, so the test is skipped rather than failed.
bool aiosmtpdInstalled() {
  std::error_code ec;
  auto probe = platform::ipc::ChildProcess::start(kPython, {"-c", "import aiosmtpd"}, "", ec);
  if (ec) return false;
  const auto status = probe.wait(std::chrono::seconds(20));
  return status && status->exited && status->code == 0;
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST_F(MailFixture, AiosmtpdTakesTheMessageMailsimTakes) {
  if (!aiosmtpdInstalled()) GTEST_SKIP() << "python3-aiosmtpd is not installed: the second server is not tried";
  TempFolder folder;
  const auto certs = platform::comm::makeTestCertificates("127.0.0.1");
  const std::string cert = folder.file("cert.pem", certs.certificatePem);
  const std::string key = folder.file("key.pem", certs.keyPem);
  const std::string ca = folder.file("ca.pem", certs.caPem);
  const std::string ready = folder.path() + "/ready", taken = folder.path() + "/message.eml";
  const std::string attachment = folder.file("totals.csv", "a;b\r\n.1;2\r\n");

  // A free port for the server.
  uint16_t port;
  {
    // Port 0 lets the system choose a free port. The inner block ends the probe's life before the
    // server starts, because the server has to bind that same port.
    platform::comm::BlockingListener probe;
    ASSERT_EQ(probe.listen("127.0.0.1", 0), 0);
    port = probe.port();
  }
  std::error_code ec;
  auto server = platform::ipc::ChildProcess::start(
      kPython,
      {HALVIK_MAIL_TEST_DIR "/aiosmtpd_server.py", cert, key, std::to_string(port), ready, taken, "user", "secret"},
      "", ec);
  ASSERT_FALSE(ec) << ec.message();
  // Waits up to 200 x 50 ms = 10 s for the file whose path was passed to the server; a send before
  // that could find nobody listening.
  for (int i = 0; i < 200 && !std::filesystem::exists(ready); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(std::filesystem::exists(ready)) << "the server did not start";

  // Both servers get their message through this one lambda. The boundaries are numbered afresh for
  // each send, because the two texts are compared byte for byte at the end.
  auto send = [&](uint16_t to) {
    mailtest::numberBoundaries();
    sender_->SetConnection(0, "127.0.0.1", "user", "secret", to, "");
    sender_->SetStyle(1, 0, "iso-8859-1", 2);
    sender_->SetSecurity(0, 0, ca);
    return sender_->SendEMail("Totals", "Today's totals.\n.end", attachment);
  };
  mailsim::Options options;
  options.offerStartTls = options.requireTls = true;
  options.tls = {certs.certificatePem, certs.keyPem};
  Start(options);
  sender_->timeoutMs = 10000;
  ASSERT_EQ(send(port), 1) << (boxes_.empty() ? "" : boxes_[0].text);
  ASSERT_EQ(send(server_->port()), 1);
  // The process has to end before its file is read, or the comparison could see a half-written
  // message.
  EXPECT_TRUE(server.wait(std::chrono::seconds(20)));
  EXPECT_EQ(readFile(taken), Message());
}

}  // namespace
