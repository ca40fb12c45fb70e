// The kernel's arbitrary-rate settings and line error counts. Kept in a
// source of its own: the kernel's terminal header clashes with the C
// library's <termios.h>.
#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cstdint>

#include "platform/comm/SerialPort.h"

namespace platform::comm {

bool setArbitraryBaud(int fd, uint32_t baud) {
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return false;
  // The input rate's bits say "same as output" no more: both are given.
  tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  return ::ioctl(fd, TCSETS2, &tio) == 0;
}

uint32_t lineBaud(int fd) {
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return 0;
  return tio.c_ospeed;
}

bool driverLineCounters(int fd, LineCounters& out) {
  serial_icounter_struct counts{};
  if (::ioctl(fd, TIOCGICOUNT, &counts) != 0) return false;
  out.frame = static_cast<uint32_t>(counts.frame);
  out.parity = static_cast<uint32_t>(counts.parity);
  out.overrun = static_cast<uint32_t>(counts.overrun);
  out.bufferOverrun = static_cast<uint32_t>(counts.buf_overrun);
  out.breaks = static_cast<uint32_t>(counts.brk);
  return true;
}

}  // namespace platform::comm
