/*
 * Tests the serial port against a pseudo-terminal, so that opening, line settings, speeds and
 * transfer need no hardware. The fixture keeps the master end and plays the far device, while the
 * port under test opens the slave by its path. Bytes take a moment to cross, so tests wait with
 * waitQueued or readMaster before they compare. Settings that a pseudo-terminal does not keep are
 * checked on a bare termios structure instead.
 */
#include "platform/comm/SerialPort.h"

#include "platform/comm/LineTermios.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace platform::comm;
using Clock = std::chrono::steady_clock;

// A pseudo-terminal whose slave stands in for a serial device.
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test program.
    // O_NONBLOCK makes the read in readMaster return when nothing is there, so its timeout can
    // work.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    // Valid only after grantpt and unlockpt have prepared the slave. ptsname returns a static
    // buffer, so the name is copied at once.
    slave_ = ::ptsname(master_);
  }
  void TearDown() override { ::close(master_); }

  // Returns once at least `want` bytes are in, or with whatever came by the deadline. It may
  // return more than asked, so a comparison also catches surplus bytes that arrived with the rest.
  std::string readMaster(size_t want, int timeoutMs = 2000) {
    std::string got;
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < want && Clock::now() < end) {
      // Waits at most 10 ms a turn so that the deadline is looked at often. The result of poll can
      // be ignored: a read with nothing there fails and adds nothing.
      pollfd p{master_, POLLIN, 0};
      ::poll(&p, 1, 10);
      char buf[256];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

  int master_ = -1;
  std::string slave_;
};

// Polls for up to two seconds until the port has at least `want` bytes queued, without taking any
// of them.
bool waitQueued(SerialPort& port, long want) {
  auto end = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < end) {
    if (port.queued() >= want) return true;
    ::usleep(2000);
  }
  return false;
}

TEST_F(PtyTest, ConfiguresTheLineAndMovesBytesBothWays) {
  SerialPort port;
  ASSERT_EQ(port.open(slave_, {9600, 7, Parity::Even, StopBits::One}), OpenStatus::Ok) << port.lastErrorText();

  // The pseudo-terminal keeps the speed and the raw mode (character size and
  // parity it forces to 8N; the table below checks those).
  termios tio{};
  ASSERT_EQ(::tcgetattr(port.fd(), &tio), 0);
  EXPECT_EQ(::cfgetispeed(&tio), B9600);
  EXPECT_EQ(::cfgetospeed(&tio), B9600);
  EXPECT_FALSE(tio.c_cflag & CRTSCTS);
  EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | ICRNL));
  EXPECT_FALSE(tio.c_oflag & OPOST);
  EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
  // With VMIN and VTIME both 0 a read returns at once with what is queued, even if that is
  // nothing.
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
  EXPECT_TRUE(::fcntl(port.fd(), F_GETFL) & O_NONBLOCK);

  // Nothing queued: the read returns at once with nothing.
  uint8_t buf[64];
  auto start = Clock::now();
  EXPECT_EQ(port.read(buf, sizeof buf), 0);
  EXPECT_EQ(port.queued(), 0);
  EXPECT_TRUE(port.readQueued().empty());
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(20));

  // Ten bytes: the \x02, a space, 1234, LG, CR and LF. The space also ends the hex escape, which
  // would otherwise swallow the digits. With ICRNL off the CR must arrive unchanged.
  ASSERT_EQ(::write(master_, "\x02 1234LG\r\n", 10), 10);
  ASSERT_TRUE(waitQueued(port, 10));
  EXPECT_EQ(port.read(buf, 4), 4);  // takes no more than asked
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "\x02 12");
  // The first read took 4 of the 10 bytes, so the other 6 must still be there, in order.
  std::vector<uint8_t> rest = port.readQueued();
  EXPECT_EQ(std::string(rest.begin(), rest.end()), "34LG\r\n");
  EXPECT_EQ(port.read(buf, sizeof buf), 0);

  EXPECT_EQ(port.write("ZRO\r", 4), 4u);
  EXPECT_TRUE(port.writeByte('P'));
  EXPECT_EQ(readMaster(5), "ZRO\rP");
}

TEST(LineSettingsTest, BuildsTheLineFromTheSettings) {
  struct Case {
    LineSettings s;
    speed_t speed;
    tcflag_t size, parity;
    bool twoStops;
  };
  // termios has one flag for extra stop bits, so one and a half is expected as two. Mark and space
  // parity are the odd and even flags with CMSPAR added.
  const Case cases[] = {
      {{9600, 7, Parity::Even, StopBits::One}, B9600, CS7, PARENB, false},
      {{19200, 8, Parity::None, StopBits::One}, B19200, CS8, 0, false},
      {{1200, 5, Parity::Odd, StopBits::Two}, B1200, CS5, PARENB | PARODD, true},
      {{115200, 6, Parity::Mark, StopBits::OneAndHalf}, B115200, CS6, PARENB | PARODD | CMSPAR, true},
      {{4800, 7, Parity::Space, StopBits::One}, B4800, CS7, PARENB | CMSPAR, false},
  };
  for (const Case& c : cases) {
    termios tio{};
    // Starts with flags set that the result must not keep, so the checks fail if toTermios only
    // adds bits and does not clear the old ones.
    tio.c_cflag = CS8 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
    tio.c_iflag = IXON | IXOFF | ICRNL | ISTRIP;
    tio.c_lflag = ICANON | ECHO;
    ASSERT_TRUE(toTermios(c.s, tio)) << c.s.baud;
    EXPECT_EQ(::cfgetispeed(&tio), c.speed) << c.s.baud;
    EXPECT_EQ(::cfgetospeed(&tio), c.speed) << c.s.baud;
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size) << c.s.baud;
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parity) << c.s.baud;
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStops) << c.s.baud;
    // Input parity checking must be on exactly when the line has a parity.
    EXPECT_EQ((tio.c_iflag & INPCK) != 0, c.parity != 0) << c.s.baud;
    EXPECT_FALSE(tio.c_cflag & CRTSCTS);
    EXPECT_TRUE(tio.c_cflag & CLOCAL);
    EXPECT_TRUE(tio.c_cflag & CREAD);
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP));
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO));
  }
  termios tio{};
  // Refused in turn: a speed of 0, and character sizes just below and just above the range of 5 to
  // 8.
  EXPECT_FALSE(toTermios({0, 8, Parity::None, StopBits::One}, tio));
  EXPECT_FALSE(toTermios({9600, 4, Parity::None, StopBits::One}, tio));
  EXPECT_FALSE(toTermios({9600, 9, Parity::None, StopBits::One}, tio));
  EXPECT_TRUE(SerialPort::isSupportedBaud(921600));
  EXPECT_FALSE(SerialPort::isSupportedBaud(0));
}

TEST_F(PtyTest, SetsAnyBaudRate) {
  // Standard rates through the usual settings, others through the kernel's
  // arbitrary rates; each change also from one kind to the other.
  struct Case {
    uint32_t baud;
    bool standard;
  };
  // The order matters: it goes from standard to arbitrary rates and back, and also from one
  // arbitrary rate to another (12345 to 250000).
  const Case cases[] = {
      {9600, true}, {31250, false}, {115200, true}, {12345, false}, {250000, false}, {1200, true}, {7, false},
  };
  SerialPort port;
  ASSERT_EQ(port.open(slave_, {}), OpenStatus::Ok);
  for (const Case& c : cases) {
    EXPECT_EQ(SerialPort::isStandardBaud(c.baud), c.standard) << c.baud;
    ASSERT_TRUE(port.configure({c.baud, 8, Parity::None, StopBits::One})) << c.baud << ": " << port.lastErrorText();
    // Read back from the open descriptor, so it shows the rate the line really has and not the one
    // asked for.
    EXPECT_EQ(lineBaud(port.fd()), c.baud);
    termios tio{};
    ASSERT_EQ(::tcgetattr(port.fd(), &tio), 0);
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | ICRNL)) << c.baud;  // still the raw line
  }
  SerialPort odd;
  // The slave takes one opener at a time, so the first port must let go before the next can open
  // it.
  port.close();
  // An arbitrary rate must also work when given at open, not only through a later configure.
  ASSERT_EQ(odd.open(slave_, {76800, 8, Parity::None, StopBits::One}), OpenStatus::Ok) << odd.lastErrorText();
  EXPECT_EQ(lineBaud(odd.fd()), 76800u);
  ASSERT_EQ(::write(master_, "1234", 4), 4);
  ASSERT_TRUE(waitQueued(odd, 4));
  std::vector<uint8_t> got = odd.readQueued();
  EXPECT_EQ(std::string(got.begin(), got.end()), "1234");
  // The pseudo-terminal keeps no line error counts: none is ever reported.
  LineCounters counts;
  EXPECT_FALSE(driverLineCounters(odd.fd(), counts));
  EXPECT_FALSE(odd.takeLineError());
}

TEST_F(PtyTest, RefusesSecondOpenAndReportsFailures) {
  SerialPort first, second;
  ASSERT_EQ(first.open(slave_, {}), OpenStatus::Ok);
  // An open port holds its device exclusively; the second open gets EBUSY until the first is
  // closed.
  EXPECT_EQ(second.open(slave_, {}), OpenStatus::OpenFailed);
  EXPECT_EQ(second.lastError(), EBUSY);
  EXPECT_FALSE(second.isOpen());
  first.close();
  EXPECT_EQ(second.open(slave_, {}), OpenStatus::Ok) << second.lastErrorText();

  SerialPort bad;
  EXPECT_EQ(bad.open(slave_ + "-none", {}), OpenStatus::OpenFailed);
  EXPECT_EQ(bad.lastError(), ENOENT);
  EXPECT_FALSE(bad.lastErrorText().empty());
  // On a port that is not open, read gives -1 while write gives 0, and the error is EBADF.
  EXPECT_EQ(bad.read(nullptr, 0), -1);
  EXPECT_EQ(bad.write("x", 1), 0u);
  EXPECT_EQ(bad.lastError(), EBADF);

  // Frees the device, as otherwise the next open would stop at EBUSY and never reach the settings.
  second.close();
  // The device opens, but a character size of 9 is refused with EINVAL, so this status leaves the
  // port open.
  EXPECT_EQ(bad.open(slave_, {9600, 9, Parity::None, StopBits::One}), OpenStatus::SetSettingsFailed);
  EXPECT_TRUE(bad.isOpen());  // the caller decides whether to keep it

  EXPECT_EQ(bad.lastError(), EINVAL);

  SerialPort notTty;
  // /dev/null can be opened but is no terminal, so reading its line settings is the step that
  // fails.
  EXPECT_EQ(notTty.open("/dev/null", {}), OpenStatus::GetSettingsFailed);
}

}  // namespace
