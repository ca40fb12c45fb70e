// A second station for the station services' tests, run as its own process.
//
//   station_peer send WORKSTATION KIND TEXT COUNT [M.../W... tokens]
//       sends COUNT records; the exit code is the number that succeeded
//   station_peer hold STATIONNAME READYFILE STOPFILE
//       takes the single-instance guard (exit 3 when taken), makes READYFILE
//       and waits up to 20 s for STOPFILE
//   station_peer [--window=...] args-out FILE ARGS...
//       (as started by the launcher) writes each argument, placement
//       included, on a line of FILE
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Station.h"
#include "common/StationServices.h"

namespace {

int Send(const std::vector<std::string>& a) {
  if (a.size() < 5) return 100;
  StationGlobals().byWorkstation = static_cast<std::uint8_t>(std::stoi(a[1]));
  CStationServices services;
  for (std::size_t i = 5; i < a.size(); ++i) {
    if (a[i][0] == 'M') services.SetMailslotName(a[i]);
    if (a[i][0] == 'W') services.AddMailslotTarget(a[i]);
  }
  services.Record().byWorkstation = StationGlobals().byWorkstation;
  services.Record().byKind = static_cast<std::uint8_t>(std::stoi(a[2]));
  services.Record().strText = a[3];
  int sent = 0;
  for (int n = std::stoi(a[4]); n > 0; --n) sent += services.SendStationRecord();
  return sent;
}

int Hold(const std::vector<std::string>& a) {
  if (a.size() < 4) return 100;
  CStationServices services;
  services.SetMailslotName("M:" + a[1]);
  if (services.CheckSingleInstance() == 0) return 3;
  std::ofstream(a[2]) << "ready\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(a[3]) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  services.CloseInstanceMutex();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> all(argv + 1, argv + argc);
  std::vector<std::string> a = all;
  TakeStartPlacement(a);
  if (a.empty()) return 100;
  if (a[0] == "send") return Send(a);
  if (a[0] == "hold") return Hold(a);
  if (a[0] == "args-out" && a.size() >= 2) {
    std::ofstream out(a[1]);
    for (const std::string& s : all) out << s << '\n';
    return out ? 0 : 101;
  }
  return 100;
}
