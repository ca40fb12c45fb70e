#pragma once
#include <termios.h>

#include "platform/comm/SerialPort.h"

namespace platform::comm {

// Turns `tio` (as read from the line) into the raw, flow-control-free line
// described by `s`. False (and `tio` untouched) when a setting is out of
// range: a baud rate of 0, data bits outside 5-8. A rate that is not a
// standard one leaves B38400 in `tio`: setArbitraryBaud() sets the rate
// itself once the settings are on the line.
//
// Kept apart from SerialPort so that the result can be checked: the
// pseudo-terminal driver, which the tests use, keeps only some of it.
bool toTermios(const LineSettings& s, termios& tio);

// Sets any rate on the line (both directions), through the kernel's
// arbitrary-rate settings. False with errno when the driver refuses it.
bool setArbitraryBaud(int fd, uint32_t baud);
// The output rate the line is set to, in bits per second (0 on error).
uint32_t lineBaud(int fd);
// The driver's line error counts; false when the line keeps none.
bool driverLineCounters(int fd, LineCounters& out);

}  // namespace platform::comm
