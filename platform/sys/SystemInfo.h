#pragma once
#include <cstdint>
#include <optional>
#include <string>

// User and disk queries: the stand-in for the system's user-name and
// free-disk-space calls.
namespace platform::sys {

// The name the current user logged in with (the password database's entry
// for the effective user, else $USER); "" when none can be found.
std::string userName();

// Bytes free on the disk that holds folder, as far as the current user may
// use them; nothing when the folder cannot be queried.
std::optional<std::uint64_t> freeDiskSpace(const std::string& folder);

}  // namespace platform::sys
