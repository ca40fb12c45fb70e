#include "platform/ipc/ShellOpen.h"

#include "platform/ipc/Process.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform::ipc {
namespace {

struct Opener {
  std::string program = "xdg-open";
  std::chrono::milliseconds wait = std::chrono::seconds(5);
};

Opener& opener() {
  static Opener o;
  return o;
}

// C0 controls, DEL, and the C1 controls in their UTF-8 form (C2 80 - C2 9F).
bool holdsControl(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

// The program's file: as given when it holds a '/', else the first
// executable of that name on PATH.
std::string locate(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    std::size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) continue;  // the current folder is never searched
    std::string file = std::string(dir) + "/" + program;
    if (::access(file.c_str(), X_OK) == 0) return file;
  }
  return {};
}

}  // namespace

int shellOpen(std::string_view target, std::error_code& ec) {
  ec.clear();
  if (target.empty() || target.front() == '-' || holdsControl(target)) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return 0;
  }
  const Opener o = opener();
  std::string file = locate(o.program);
  if (file.empty()) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return 0;
  }
  ChildProcess child = ChildProcess::start(file, {std::string(target)}, "", ec);
  if (ec || !child.started()) {
    if (!ec) ec = std::make_error_code(std::errc::io_error);
    return 0;
  }
  std::optional<ExitStatus> status = child.wait(o.wait);
  if (!status) {
    child.detach();  // still running after the wait: the handler has it
    return 1;
  }
  if (status->exited && status->code == 0) return 1;
  ec = std::make_error_code(status->exited && status->code == 2 ? std::errc::no_such_file_or_directory
                                                                : std::errc::io_error);
  return 0;
}

int shellOpen(std::string_view target) {
  std::error_code ec;
  return shellOpen(target, ec);
}

void setShellOpener(std::string program, std::chrono::milliseconds wait) {
  opener() = Opener{std::move(program), wait};
}

}  // namespace platform::ipc
