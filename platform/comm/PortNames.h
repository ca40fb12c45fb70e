#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace platform::comm {

// The number n of a port name "COMn" (1-256, any case, with or without the
// "\\.\" prefix), or nothing for any other name.
std::optional<int> comPortNumber(std::string_view portName);

// The device path that a configured port name opens.
//
// `mapping` is the text of the port table setting: entries "NAME=PATH"
// separated by ';' or line breaks, e.g. "COM1=/dev/ttyS0;COM3=/dev/ttyUSB0".
// Names compare without case and without the "\\.\" prefix; blanks around
// names and paths are ignored, as are entries without '=' or with an empty
// side. The first entry for a name wins.
//
// A name found in the table opens its path. Otherwise "COMn" opens
// /dev/ttyS<n-1>, and any other name (an absolute device path, say) is used
// as it is, less the "\\.\" prefix.
std::string serialDevicePath(std::string_view portName, std::string_view mapping = {});

}  // namespace platform::comm
