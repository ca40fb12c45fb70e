#pragma once
// The mailslots' transport between the hosts of a site.
//
// When it is on, a write to "\\*\mailslot\NAME" also goes out as one UDP
// datagram to the site's broadcast address or multicast group, on the site's
// port; "\\.\mailslot\NAME" and bare names stay on this host. Each process
// with the transport on has one UDP socket bound to the port on every
// address (SO_REUSEADDR, so that every station process of a host gets each
// broadcast), and hands a datagram to its own readers of the datagram's slot
// name. It takes a datagram only from one of the site's hosts and never from
// this host (whose writes reached its readers locally); everything else is
// dropped and counted, never returned: a sender not on the list, this host,
// a bad header, a text field without its terminator, and (by the reader) a
// message of the wrong size.
//
// A datagram is a fixed header, then the message:
//
//   offset width
//     0     4   magic "HVMS"
//     4     1   version (1)
//     5     1   the sending workstation's number
//     6     2   zero
//     8    64   the sender's host name, zero-terminated
//    72   128   the slot name, zero-terminated (compared ignoring ASCII case)
//   200     -   the message
//
// IPv4 only: a site's broadcast address is an IPv4 notion. The transport's
// socket is taken in by every read of a reader of this process (readers are
// polled on the window loop's timers); a descriptor watch may also watch
// lanTransportFd() and call pumpLanTransport() when it is readable.
// Start and stop on the thread that reads the mailslots.
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ipc/Mailslot.h"

namespace platform::ipc {

inline constexpr std::size_t kLanHeaderSize = 200;
inline constexpr std::size_t kLanHostField = 64;
inline constexpr std::size_t kLanSlotField = 128;
// The longest message a datagram carries (a UDP datagram's payload less the header).
inline constexpr std::size_t kLanMaxMessage = 65507 - kLanHeaderSize;

struct LanSettings {
  std::uint16_t port = 0;          // 0: the transport stays off
  std::string group;               // broadcast address or multicast group (224.0.0.0/4);
                                   // empty: the limited broadcast 255.255.255.255
  std::vector<std::string> hosts;  // the site's hosts: names or IPv4 addresses
  std::string ownHost;             // this host's address or name, which it sends from;
                                   // empty: the addresses of its interfaces
  std::string hostName;            // the name sent in the header; empty: the system's
  std::uint8_t workstation = 0;    // sent in the header
};

struct LanStartResult {
  bool on = false;
  std::error_code ec;                   // why the transport is off although a port was given
  std::vector<std::string> unresolved;  // site hosts (or the own host) that gave no address
};

// Starts the process-wide transport (a running one is stopped first). Host
// names are looked up here, once. Off, with nothing done, when the port is 0.
LanStartResult startLanTransport(const LanSettings& settings);
void stopLanTransport();
bool lanTransportOn();
// The transport's socket (-1 when off): readable when a datagram has arrived.
int lanTransportFd();
// Takes in what has arrived and hands it to this process's readers.
void pumpLanTransport();

// Datagrams the transport dropped since it started: otherUser, tooLong and
// wrongSize stay 0 here (a reader counts those of its own messages).
DropCounts lanDropped();
// Senders not on the site's list whose datagrams were dropped and that were
// not taken before (numeric addresses; at most 64 a run are kept).
std::vector<std::string> takeUnlistedSenders();

// One datagram: the header for `slotName` from `hostName` and `workstation`,
// then the message. Empty when a name does not fit its field.
Bytes encodeLanDatagram(std::string_view hostName, std::uint8_t workstation, std::string_view slotName,
                        const void* data, std::size_t size);

namespace detail {
// A broadcast write's datagram: true when it went out. Used by MailslotWriter.
bool lanSend(std::string_view slotName, const void* data, std::size_t size);
}  // namespace detail

}  // namespace platform::ipc
