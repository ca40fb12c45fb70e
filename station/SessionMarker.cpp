/*
 * Keeps a three-line text file that ties a login to one process, and decides from it at the next
 * start whether that login may be taken up again. The path helper feeds the other functions: an
 * empty path makes writing fail, reading give nothing and removal do nothing. Resuming needs a
 * marker that reads in full and matches both workstation and operator.
 */
#include "station/SessionMarker.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/sys/AtomicFile.h"
#include "platform/sys/Files.h"
#include "platform/sys/RuntimeDir.h"
#include "platform/sys/SystemInfo.h"

namespace {

// An operator id goes in as its own last line, so it may hold blanks.
std::string Encode(const CSessionMarker& m) {
  std::ostringstream out;
  out << "halvik-session 1\n" << m.pid << ' ' << m.startTime << ' ' << m.workstation << '\n' << m.oper << '\n';
  return out.str();
}

}  // namespace

std::string SessionMarkerPath(const std::string& station, int workstation) {
  std::string name;
  // Other characters become '_', so station "Nord 1" at workstation 3 gives "session-Nord_1-3".
  // The cast is needed because isalnum is undefined for a negative char.
  for (char c : station) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
  try {
    return platform::sys::runtimeFolder() + "/session-" + name + "-" + std::to_string(workstation);
  } catch (const std::exception&) {
    return {};
  }
}

bool WriteSessionMarker(const std::string& path, int workstation, const std::string& oper) {
  if (path.empty()) return false;
  CSessionMarker m;
  m.pid = platform::sys::currentProcessId();
  m.startTime = platform::sys::processStartTime(m.pid).value_or(0);
  m.workstation = workstation;
  m.oper = oper;
  return platform::sys::replaceFileAtomically(path, Encode(m), 0600);
}

std::optional<CSessionMarker> ReadSessionMarker(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string magic, line;
  CSessionMarker m;
  if (!std::getline(in, magic) || magic != "halvik-session 1") return std::nullopt;
  if (!std::getline(in, line)) return std::nullopt;
  std::istringstream numbers(line);
  if (!(numbers >> m.pid >> m.startTime >> m.workstation) || m.pid <= 0) return std::nullopt;
  if (!std::getline(in, m.oper) || m.oper.empty()) return std::nullopt;
  return m;
}

void RemoveSessionMarker(const std::string& path) {
  if (!path.empty()) platform::sys::deleteFile(path);
}

bool MayResumeSession(const std::string& path, int workstation, const std::string& keptOperator) {
  if (keptOperator.empty()) return false;
  const std::optional<CSessionMarker> m = ReadSessionMarker(path);
  if (!m || m->workstation != workstation || m->oper != keptOperator) return false;
  // Process ids are reused, so a live id counts as the same run only when its start time matches
  // too. With id 4120 and start 900 on file, a process 4120 started at 950 lets the session
  // resume.
  const std::optional<std::uint64_t> running = platform::sys::processStartTime(m->pid);
  return !running || *running != m->startTime;
}
