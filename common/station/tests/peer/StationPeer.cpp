// A second station for the station services' tests, run as its own process.
//
//   station_peer send WORKSTATION KIND TEXT COUNT [M.../W... tokens]
//       sends COUNT records; the exit code is the number that succeeded
//   station_peer hold STATIONNAME READYFILE STOPFILE
//       takes the single-instance guard (exit 3 when taken), opens a
//       minimised main window titled "STATIONNAME Halvik", makes READYFILE
//       and runs until STOPFILE appears (up to 20 s); exit 0 when the window
//       was raised by then, 4 when it is still minimised
//   station_peer update READYFILE
//       opens the update program's window, makes READYFILE and waits up to
//       20 s for command 2021 (exit 0; 1 when it did not come)
//   station_peer [--window=...] args-out FILE ARGS...
//       (as started by the launcher) writes each argument, placement
//       included, on a line of FILE
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/core/Station.h"
#include "common/station/StationServices.h"
#include "platform/win/Desktop.h"
#include "platform/win/Loop.h"
#include "platform/win/Window.h"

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

using platform::win::WS_OVERLAPPED;
using platform::win::WS_VISIBLE;

class UpdateWindow : public platform::win::Window {
 public:
  UpdateWindow() { platform::win::MessageMap<UpdateWindow>(this).command(kCmdUpdateNewData, &UpdateWindow::OnNewData); }
  bool m_bNotified = false;

 private:
  void OnNewData() { m_bNotified = true; }
};

// Pumps the loop until `done` or 20 s have passed.
template <class Done>
void PumpUntil(platform::win::Loop& loop, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < deadline) loop.waitPumping(10);
}

int Hold(const std::vector<std::string>& a) {
  if (a.size() < 4) return 100;
  CStationServices services;
  services.SetMailslotName("M:" + a[1]);
  if (services.CheckSingleInstance() == 0) return 3;
  platform::win::Loop loop;
  platform::win::Desktop desktop(loop);
  platform::win::Window main;
  if (!main.create("QetMainWindow", a[1] + " Halvik", WS_OVERLAPPED | WS_VISIBLE, {0, 0, 640, 480}, nullptr)) return 10;
  main.setMinimized(true);
  std::ofstream(a[2]) << "ready\n";
  PumpUntil(loop, [&] { return std::filesystem::exists(a[3]); });
  services.CloseInstanceMutex();
  return main.minimized() ? 4 : 0;
}

int Update(const std::vector<std::string>& a) {
  if (a.size() < 2) return 100;
  platform::win::Loop loop;
  platform::win::Desktop desktop(loop);
  UpdateWindow main;
  if (!main.create("UpdMainWindow", std::string(kUpdateProgramTitle), WS_OVERLAPPED | WS_VISIBLE, {0, 0, 300, 200},
                   nullptr)) {
    return 10;
  }
  std::ofstream(a[1]) << "ready\n";
  PumpUntil(loop, [&] { return main.m_bNotified; });
  return main.m_bNotified ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> all(argv + 1, argv + argc);
  std::vector<std::string> a = all;
  TakeStartPlacement(a);
  if (a.empty()) return 100;
  if (a[0] == "send") return Send(a);
  if (a[0] == "hold") return Hold(a);
  if (a[0] == "update") return Update(a);
  if (a[0] == "args-out" && a.size() >= 2) {
    std::ofstream out(a[1]);
    for (const std::string& s : all) out << s << '\n';
    return out ? 0 : 101;
  }
  return 100;
}
