#pragma once
#include <string>
#include <string_view>

namespace platform::ipc {

// Turns an object name (a mailslot or mutex name, which may come from a
// command line) into one safe file name: letters, digits, '-' and '_' stay,
// every other byte becomes %hh. The result never contains '/', is never "."
// or "..", and two different names never give the same file name.
// Returns an empty string for an empty name or one whose file name would be
// longer than a file system allows.
std::string encodeFileName(std::string_view name);

// ASCII letters lowered; other bytes unchanged.
std::string asciiLower(std::string_view text);

}  // namespace platform::ipc
