#pragma once
#include <string>

namespace platform::sys {

// The per-user runtime folder where the local endpoints of the system
// (mailslots, window endpoints, lock files) live: $HALVIK_RUNTIME_DIR when
// set (tests use a folder of their own), else $XDG_RUNTIME_DIR/halvik, else
// /tmp/halvik-<uid>. It is created with mode 0700 on first use; a folder that
// belongs to another user or is open to others is refused.
// Throws std::runtime_error when the folder cannot be made safe.
std::string runtimeFolder();

// runtimeFolder() + "/" + sub, the sub-folder created with mode 0700.
std::string runtimeSubFolder(const std::string& sub);

}  // namespace platform::sys
