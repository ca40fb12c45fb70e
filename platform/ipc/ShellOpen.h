#pragma once
// Opening a document, folder or address with the desktop's own handler, as
// the system's shell execution does: the opener (xdg-open) gets the target as
// its one argument, from an argument vector, never through a shell.

#include <chrono>
#include <string>
#include <string_view>
#include <system_error>

namespace platform::ipc {

// 1 when the opener started and had not failed within the wait (5 s): it
// ended with status 0, or it still runs and is left to run. Otherwise 0, and
// ec says why:
//   EINVAL  the target is empty, begins with '-' (it would be read as an
//           option) or holds a control character; nothing is started
//   ENOENT  the opener is not installed, or it reports that the target
//           does not exist (status 2)
//   EIO     the opener ended with another failure
int shellOpen(std::string_view target, std::error_code& ec);
int shellOpen(std::string_view target);

// The opener program: a full path, or a name looked up on PATH ("xdg-open",
// the default); and how long shellOpen waits for it to fail. Tests put a
// stand-in here. Not for use while another thread opens.
void setShellOpener(std::string program, std::chrono::milliseconds wait = std::chrono::seconds(5));

}  // namespace platform::ipc
