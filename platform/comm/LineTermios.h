#pragma once
#include <termios.h>

#include "platform/comm/SerialPort.h"

namespace platform::comm {

// Turns `tio` (as read from the line) into the raw, flow-control-free line
// described by `s`. False (and `tio` untouched) when a setting is out of
// range: a baud rate that is not a standard one, data bits outside 5-8.
//
// Kept apart from SerialPort so that the result can be checked: the
// pseudo-terminal driver, which the tests use, keeps only some of it.
bool toTermios(const LineSettings& s, termios& tio);

}  // namespace platform::comm
