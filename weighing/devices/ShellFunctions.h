#pragma once
// Two process-wide functions of the main window: the version of a library of
// the system, and opening a web address with the desktop's own handler.
#include <cstdint>
#include <string>
#include <string_view>

// The version a library of the program folder reports through its export
// DllGetVersion: the major version in the high 16 bits, the minor in the low
// 16 bits; 0 when the library does not load, has no such export or the
// export reports a failure.
std::uint32_t GetDllVersion(std::string_view libraryName);
// The same for a library of another folder (tests).
std::uint32_t GetDllVersionIn(std::string_view libraryName, const std::string& folder);

// Opens the address with the desktop's handler: 1 when it opened (the opener
// started and had not failed within 5 s), else 0. An address beginning with
// '-' or holding a control character is refused (0); the address is passed
// as one argument, never through a shell. The show command is not used: the
// desktop places the window.
int OpenUrl(std::string_view address, int showCommand = 1);
