/*
 * Starts and stops the exchange of station records between hosts according to the system settings.
 * StartStationLan reads the port, group and host list, has ParseStationLanSettings split them up
 * and hands the result to the transport; problems go to the log. The settings record and the
 * workstation number must be in place before it is called.
 */
#include "common/station/StationLan.h"

#include <cstdio>

#include "common/core/Station.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "platform/ipc/LanTransport.h"
#include "platform/sys/Format.h"

namespace {

void Log(int event, const std::string& text) {
  // Without a log writer the text goes to stderr, so it is not lost.
  if (ISysLogWriter* log = StationGlobals().pSysLog) {
    log->Write(event, false, text);
  } else {
    std::fprintf(stderr, "station records between hosts: %d %s\n", event, text.c_str());
  }
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r' || c == '\n'; }

}  // namespace

CStationLanSettings ParseStationLanSettings(std::int32_t lPort, std::string_view strGroup, std::string_view strHosts,
                                            std::uint8_t byWorkstation) {
  CStationLanSettings s;
  s.lPort = lPort;
  s.strGroup = std::string(strGroup);
  while (!s.strGroup.empty() && IsSeparator(s.strGroup.back())) s.strGroup.pop_back();
  while (!s.strGroup.empty() && IsSeparator(s.strGroup.front())) s.strGroup.erase(0, 1);
  std::size_t i = 0;
  // For workstation 3, "2=ALPHA; 3=BETA GAMMA" gives the hosts ALPHA, BETA and GAMMA, with BETA as
  // the own host.
  while (i < strHosts.size()) {
    while (i < strHosts.size() && IsSeparator(strHosts[i])) ++i;
    std::size_t end = i;
    while (end < strHosts.size() && !IsSeparator(strHosts[end])) ++end;
    std::string_view entry = strHosts.substr(i, end - i);
    i = end;
    // Separators at the end of the text leave an empty last entry.
    if (entry.empty()) continue;
    // "N=HOST": N a workstation number of one to three digits.
    if (const std::size_t eq = entry.find('='); eq != std::string_view::npos && eq > 0 && eq <= 3) {
      int number = 0;
      bool digits = true;
      for (char c : entry.substr(0, eq)) {
        digits = digits && c >= '0' && c <= '9';
        // Three characters at most, so this cannot overflow. After a non-digit the number is
        // meaningless, and the digits flag keeps it from being used.
        number = number * 10 + (c - '0');
      }
      // An entry whose left part is not a number is kept whole, so "A=B" becomes the host "A=B".
      if (digits) {
        entry.remove_prefix(eq + 1);
        if (entry.empty()) continue;
        // The first entry with this workstation's number wins, and its host still joins the list
        // below.
        if (number == byWorkstation && s.strOwnHost.empty()) s.strOwnHost = std::string(entry);
      }
    }
    s.hosts.emplace_back(entry);
  }
  return s;
}

bool StartStationLan() {
  CTblData* settings = SysSettings().pRecord.get();
  if (settings == nullptr) return false;
  const std::uint8_t workstation = StationGlobals().byWorkstation;
  const CStationLanSettings s = ParseStationLanSettings(settings->GetLong("LANPORT"), settings->GetStr("LANADDR"),
                                                        settings->GetStr("LANHOSTS"), workstation);
  // Port 0 switches the exchange off, which also stops a transport started earlier.
  if (s.lPort == 0) {
    platform::ipc::stopLanTransport();
    return false;
  }
  // Checked before the narrowing to 16 bits, which would turn 65536 into 0.
  if (s.lPort < 0 || s.lPort > 65535) {
    Log(kEventLanNotStarted, platform::sys::formatText("%d {%s}", s.lPort, "not a port"));
    return false;
  }
  platform::ipc::LanSettings lan;
  lan.port = static_cast<std::uint16_t>(s.lPort);
  lan.group = s.strGroup;
  lan.hosts = s.hosts;
  lan.ownHost = s.strOwnHost;
  lan.workstation = workstation;
  const platform::ipc::LanStartResult started = platform::ipc::startLanTransport(lan);
  // Hosts that could not be resolved are logged even when the start succeeds, and they do not
  // change the result.
  for (const std::string& host : started.unresolved) Log(kEventLanHostUnknown, "{" + host + "}");
  if (!started.on) Log(kEventLanNotStarted, platform::sys::formatText("%d {%s}", s.lPort, started.ec.message()));
  return started.on;
}

void StopStationLan() { platform::ipc::stopLanTransport(); }

void LogUnlistedLanSenders() {
  for (const std::string& sender : platform::ipc::takeUnlistedSenders()) Log(kEventLanUnlistedSender, "{" + sender + "}");
}
