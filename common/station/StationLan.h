#pragma once
// Station records between the hosts of a site: the mailslots' LAN transport,
// configured from the settings row at a program's start.
//
//   LANPORT   the UDP port of station records between hosts; 0 (the
//             default) keeps them on this host
//   LANADDR   the site's broadcast address or multicast group; empty: the
//             limited broadcast 255.255.255.255
//   LANHOSTS  the site's hosts, names or IPv4 addresses, separated by blanks,
//             commas or semicolons. An entry "N=HOST" is the host of
//             workstation N: that workstation sends from HOST's address and
//             takes it as its own; a workstation without such an entry takes
//             the addresses of its host's interfaces as its own.
//
// The settings row is shared by every host of the site, which is why a
// host's own address is told by its workstation's entry rather than by a key
// of its own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// System log events of the transport: it could not start ("%d {%s}": port,
// reason); a site host that does not resolve ("{%s}"); station records from
// a sender that is not a site host, dropped ("{%s}": its address; once per
// sender and run).
inline constexpr int kEventLanNotStarted = 10110;
inline constexpr int kEventLanHostUnknown = 10111;
inline constexpr int kEventLanUnlistedSender = 10112;

struct CStationLanSettings {
  std::int32_t lPort = 0;
  std::string strGroup;
  std::vector<std::string> hosts;  // every entry's host, "N=" taken off
  std::string strOwnHost;          // this workstation's entry, or empty
};

// The settings from the keys' values, for workstation `byWorkstation`.
CStationLanSettings ParseStationLanSettings(std::int32_t lPort, std::string_view strGroup,
                                            std::string_view strHosts, std::uint8_t byWorkstation);

// Reads LANPORT, LANADDR and LANHOSTS from the settings record and starts the
// transport when a port is set; failures go to the system log. True when the
// transport is on.
bool StartStationLan();
void StopStationLan();
// Logs the senders that are not site hosts and were dropped since the last
// call (each once a run).
void LogUnlistedLanSenders();
