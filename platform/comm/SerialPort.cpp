/*
 * Drives one serial device through a non-blocking descriptor that the port object owns. Opening
 * takes the lock, confirms that the device is a terminal, notes the error counts as a baseline and
 * then applies the settings, which toTermios() turns into the kernel's form. Reads and writes loop
 * over partial transfers, and failures are recorded through fail() so that callers can ask for
 * them afterwards. The optional source of the error counts is one process-wide hook shared by all
 * ports.
 */
#include "platform/comm/SerialPort.h"

#include "platform/comm/LineTermios.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform::comm {

namespace {

struct BaudEntry {
  uint32_t rate;
  speed_t code;
};

constexpr BaudEntry kBaudRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool baudCode(uint32_t rate, speed_t& code) {
  for (const BaudEntry& e : kBaudRates)
    if (e.rate == rate) {
      code = e.code;
      return true;
    }
  return false;
}

std::atomic<SerialPort::LineCounterSource> counterSource{nullptr};

bool lineCounters(int fd, LineCounters& out) {
  if (SerialPort::LineCounterSource source = counterSource.load()) return source(fd, out);
  return driverLineCounters(fd, out);
}

}  // namespace

SerialPort::~SerialPort() { close(); }

void SerialPort::setLineCounterSource(LineCounterSource source) { counterSource.store(source); }

// Returns false so that a caller can record the error and leave in one statement; the methods that
// return counts use the comma operator to give -1 or a byte count instead.
bool SerialPort::fail(int error) {
  error_ = error;
  return false;
}

bool SerialPort::isSupportedBaud(uint32_t baud) { return baud > 0; }

bool SerialPort::isStandardBaud(uint32_t baud) {
  speed_t code;
  return baudCode(baud, code);
}

OpenStatus SerialPort::open(const std::string& devicePath, const LineSettings& settings) {
  close();
  error_ = 0;
  path_ = devicePath;
  int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    fail(errno);
    return OpenStatus::OpenFailed;
  }
  // The advisory lock keeps out other programs even when they may override
  // the kernel's exclusive mark (a privileged user may).
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // A lock held elsewhere is reported as EBUSY, the same error that the exclusive mark gives.
    // errno is saved first because ::close() may overwrite it.
    int e = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    fail(e);
    return OpenStatus::OpenFailed;
  }
  // From here the object owns the descriptor, so the later failure returns leave the port open and
  // close() releases it.
  fd_ = fd;
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) {
    fail(errno);
    return OpenStatus::GetSettingsFailed;
  }
  ::ioctl(fd_, TIOCEXCL);
  counters_ = {};
  lineCounters(fd_, counters_);  // errors from before the port was ours do not count
  if (!configure(settings)) return OpenStatus::SetSettingsFailed;
  // Devices that draw power from DTR/RTS need them up; lines without modem
  // control (pseudo-terminals, some adapters) simply have none.
  setModemLine(TIOCM_DTR | TIOCM_RTS, true);
  // Clears what a refused modem line may have recorded, since that does not count as a failed
  // open.
  error_ = 0;
  return OpenStatus::Ok;
}

bool toTermios(const LineSettings& s, termios& tio) {
  speed_t speed;
  if (s.baud == 0 || s.dataBits < 5 || s.dataBits > 8) return false;
  if (!baudCode(s.baud, speed)) speed = B38400;  // the rate itself is set apart
  // Work is done on a copy, so a failure leaves the caller's structure as it was.
  termios t = tio;
  ::cfmakeraw(&t);
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD;
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // The range check above keeps the index within 0 to 3: 8 data bits give index 3, which is CS8.
  t.c_cflag |= kSizes[s.dataBits - 5];
  switch (s.parity) {
    case Parity::None: break;
    case Parity::Odd: t.c_cflag |= PARENB | PARODD; break;
    case Parity::Even: t.c_cflag |= PARENB; break;
    // With CMSPAR the parity bit is constant, and PARODD then picks mark (1) over space (0).
    case Parity::Mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::Space: t.c_cflag |= PARENB | CMSPAR; break;
  }
  // With IGNPAR and PARMRK cleared above, a byte that fails the parity check is read as a zero
  // byte rather than dropped or marked.
  if (s.parity != Parity::None) t.c_iflag |= INPCK;
  if (s.stopBits != StopBits::One) t.c_cflag |= CSTOPB;
  // Zero in both makes a read return at once with whatever is there, even nothing.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return false;
  tio = t;
  return true;
}

bool SerialPort::configure(const LineSettings& s) {
  if (fd_ < 0) return fail(EBADF);
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return fail(errno);
  if (!toTermios(s, tio)) return fail(EINVAL);
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return fail(errno);
  // A rate outside the table, such as 250000, went out as B38400 just above. The real rate has to
  // be set after tcsetattr(), which would otherwise replace it.
  if (!isStandardBaud(s.baud) && !setArbitraryBaud(fd_, s.baud)) return fail(errno);
  return true;
}

void SerialPort::close() {
  if (fd_ < 0) return;
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);  // also releases the lock
  fd_ = -1;
}

long SerialPort::queued() {
  if (fd_ < 0) return fail(EBADF), -1;
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0) return fail(errno), -1;
  return n;
}

bool SerialPort::takeLineError() {
  LineCounters now;
  if (fd_ < 0 || !lineCounters(fd_, now)) return false;
  // A change in any one count is enough, and the new counts become the baseline, so the same error
  // is not reported twice.
  const bool changed = !(now == counters_);
  counters_ = now;
  return changed;
}

long SerialPort::read(void* buffer, size_t capacity) {
  if (fd_ < 0) return fail(EBADF), -1;
  size_t total = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (total < capacity) {
    ssize_t n = ::read(fd_, out + total, capacity - total);
    if (n > 0) {
      total += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // An error after some bytes were read does not hide them: the loop ends and their count is
    // returned.
    if (n < 0 && errno != EAGAIN && total == 0) return fail(errno), -1;
    break;
  }
  return static_cast<long>(total);
}

std::vector<uint8_t> SerialPort::readQueued() {
  long n = queued();
  if (n <= 0) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(n));
  long got = read(bytes.data(), bytes.size());
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

size_t SerialPort::write(const void* data, size_t size, int timeoutMs) {
  if (fd_ < 0) return fail(EBADF), 0;
  const auto* in = static_cast<const uint8_t*>(data);
  // The deadline is fixed once for the whole call: with 200 ms, a first wait of 150 ms leaves 50
  // ms for the next.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_, in + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return fail(errno), done;
    // The output queue is full: wait for room, within the bound.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLOUT, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0 || !(p.revents & POLLOUT))
      return fail(EAGAIN), done;
  }
  return done;
}

bool SerialPort::setModemLine(int line, bool on) {
  if (fd_ < 0) return fail(EBADF);
  if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) != 0) return fail(errno);
  return true;
}

bool SerialPort::setDtr(bool on) { return setModemLine(TIOCM_DTR, on); }
bool SerialPort::setRts(bool on) { return setModemLine(TIOCM_RTS, on); }

std::string SerialPort::lastErrorText() const { return error_ ? std::strerror(error_) : std::string(); }

}  // namespace platform::comm
