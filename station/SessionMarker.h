#pragma once
// The proof that a run of this program ended without its shut-down: a file in
// the user's runtime folder, readable by the user alone, made at each login
// and removed at a normal exit. It names the process (id and start time), the
// workstation and the operator. The kept operator of the configuration record
// is logged in again at the next start only when this marker names that
// operator on this workstation and its process is gone.
#include <cstdint>
#include <optional>
#include <string>

struct CSessionMarker {
  int pid = 0;
  std::uint64_t startTime = 0;
  int workstation = 0;
  std::string oper;
};

// The marker of `station` (the station name, may be empty) and workstation.
std::string SessionMarkerPath(const std::string& station, int workstation);
// Writes the marker of this process for `oper`; false when it cannot be made.
bool WriteSessionMarker(const std::string& path, int workstation, const std::string& oper);
std::optional<CSessionMarker> ReadSessionMarker(const std::string& path);
void RemoveSessionMarker(const std::string& path);
// Whether the marker at `path` allows resuming `keptOperator` on `workstation`:
// it names both, and the process it names is no longer running.
bool MayResumeSession(const std::string& path, int workstation, const std::string& keptOperator);
