/*
 * Carries broadcast mailslot messages between hosts over one UDP socket per process. Starting
 * resolves the site's and this host's addresses, opens and binds the socket, and publishes it in a
 * shared Transport object whose mutex guards its state. Sending wraps a message in the fixed
 * header and addresses it to the group; pumping drains the socket, filters datagrams by sender and
 * header, and passes the payload to the inboxes of this process's readers. The address filters are
 * fixed at start, so a later change of a host's address takes effect at the next start.
 */
#include "platform/ipc/LanTransport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace platform::ipc {
namespace {

constexpr char kMagic[4] = {'H', 'V', 'M', 'S'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHostOffset = 8;
constexpr std::size_t kSlotOffset = kHostOffset + kLanHostField;
static_assert(kSlotOffset + kLanSlotField == kLanHeaderSize);
constexpr int kMaxPumpPerCall = 256;       // a flood cannot keep one read busy
constexpr std::size_t kMaxUnlistedKept = 64;

std::error_code errnoCode(int e) { return {e, std::generic_category()}; }

// The IPv4 addresses of a name or an address text (network byte order).
std::vector<in_addr_t> resolve(const std::string& host) {
  // Address text is tried first, so a numeric host needs no name lookup. Duplicates are dropped
  // but the resolver's order is kept, because startLanTransport() sends from the first address of
  // the own host.
  std::vector<in_addr_t> out;
  in_addr numeric{};
  if (::inet_pton(AF_INET, host.c_str(), &numeric) == 1) return {numeric.s_addr};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return out;
  for (addrinfo* a = list; a; a = a->ai_next) {
    const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (std::find(out.begin(), out.end(), sin->sin_addr.s_addr) == out.end()) out.push_back(sin->sin_addr.s_addr);
  }
  ::freeaddrinfo(list);
  return out;
}

std::vector<in_addr_t> interfaceAddresses() {
  std::vector<in_addr_t> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next)
    if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET)
      out.push_back(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
  ::freeifaddrs(list);
  return out;
}

std::string addressText(in_addr_t address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = address;
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

bool isMulticast(in_addr_t address) { return (ntohl(address) >> 28) == 0xE; }

// A zero-terminated field: its text, or false when it has no terminator.
bool fieldText(const std::uint8_t* field, std::size_t width, std::string& out) {
  const void* end = std::memchr(field, 0, width);
  if (!end) return false;
  out.assign(reinterpret_cast<const char*>(field), static_cast<const std::uint8_t*>(end) - field);
  return true;
}

struct Transport {
  std::mutex mutex;
  int fd = -1;
  sockaddr_in target{};
  std::set<in_addr_t> site;
  std::set<in_addr_t> own;
  in_addr_t source = INADDR_ANY;  // the address this host sends from; ANY: the route's
  std::string hostName;
  std::uint8_t workstation = 0;
  DropCounts dropped;
  std::set<in_addr_t> unlistedSeen;
  std::vector<std::string> unlistedNew;
  Bytes buffer = Bytes(65536);

  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

Transport& transport() {
  static Transport t;
  return t;
}

// Checks one datagram from `from` and hands it on.
void take(Transport& t, in_addr_t from, const std::uint8_t* data, std::size_t size) {
  // This test precedes the site list because the own host may be listed there too. Its broadcasts
  // can come back to this socket, and passing them on would give local readers a second copy.
  if (t.own.count(from)) {
    ++t.dropped.ownHost;
    return;
  }
  if (!t.site.count(from)) {
    ++t.dropped.unlistedHost;
    // The set outlives takeUnlistedSenders(), so a sender already reported is not reported again
    // until the next start. Once it holds 64 addresses, further senders are only counted.
    if (t.unlistedSeen.size() < kMaxUnlistedKept && t.unlistedSeen.insert(from).second)
      t.unlistedNew.push_back(addressText(from));
    return;
  }
  if (size < kLanHeaderSize || std::memcmp(data, kMagic, sizeof kMagic) != 0 || data[4] != kVersion) {
    ++t.dropped.badHeader;
    return;
  }
  std::string host, slot;
  if (!fieldText(data + kHostOffset, kLanHostField, host) || !fieldText(data + kSlotOffset, kLanSlotField, slot)) {
    ++t.dropped.unterminated;
    return;
  }
  if (slot.empty()) {
    ++t.dropped.badHeader;
    return;
  }
  detail::deliverToReaders(slot, data + kLanHeaderSize, size - kLanHeaderSize);
}

}  // namespace

Bytes encodeLanDatagram(std::string_view hostName, std::uint8_t workstation, std::string_view slotName,
                        const void* data, std::size_t size) {
  // A name must be shorter than its field so that a zero remains after it: 63 bytes fit the host
  // field, 64 do not. A host name may be empty; a slot name may not, as take() would drop it.
  if (hostName.size() >= kLanHostField || slotName.empty() || slotName.size() >= kLanSlotField ||
      size > kLanMaxMessage) {
    return {};
  }
  // The zero fill supplies the terminators of both text fields and the two unused bytes at offset
  // 6.
  Bytes datagram(kLanHeaderSize + size, 0);
  std::memcpy(datagram.data(), kMagic, sizeof kMagic);
  datagram[4] = kVersion;
  datagram[5] = workstation;
  std::memcpy(datagram.data() + kHostOffset, hostName.data(), hostName.size());
  std::memcpy(datagram.data() + kSlotOffset, slotName.data(), slotName.size());
  if (size > 0) std::memcpy(datagram.data() + kLanHeaderSize, data, size);
  return datagram;
}

LanStartResult startLanTransport(const LanSettings& settings) {
  // Must come before the lock below: stopLanTransport() takes the same mutex, which is not
  // recursive.
  stopLanTransport();
  LanStartResult result;
  if (settings.port == 0) return result;
  Transport& t = transport();
  std::lock_guard lock(t.mutex);
  t.dropped = {};
  t.unlistedSeen.clear();
  t.unlistedNew.clear();
  t.site.clear();
  t.own.clear();
  t.source = INADDR_ANY;
  t.workstation = settings.workstation;
  t.hostName = settings.hostName;
  if (t.hostName.empty()) {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0) t.hostName = name;
  }
  // Cut to 63 bytes, or encodeLanDatagram() would refuse each send.
  if (t.hostName.size() >= kLanHostField) t.hostName.resize(kLanHostField - 1);

  for (const std::string& host : settings.hosts) {
    const auto addresses = resolve(host);
    if (addresses.empty()) result.unresolved.push_back(host);
    t.site.insert(addresses.begin(), addresses.end());
  }
  if (!settings.ownHost.empty()) {
    const auto addresses = resolve(settings.ownHost);
    // An unknown site host is only reported, but an unknown own host ends the start: without its
    // address, neither the source address nor the filter for this host's datagrams could be set.
    if (addresses.empty()) {
      result.unresolved.push_back(settings.ownHost);
      result.ec = std::make_error_code(std::errc::address_not_available);
      return result;
    }
    t.own.insert(addresses.begin(), addresses.end());
    t.source = addresses.front();
  } else {
    const auto addresses = interfaceAddresses();
    t.own.insert(addresses.begin(), addresses.end());
  }

  in_addr group{};
  group.s_addr = INADDR_BROADCAST;
  if (!settings.group.empty() && ::inet_pton(AF_INET, settings.group.c_str(), &group) != 1) {
    result.ec = std::make_error_code(std::errc::invalid_argument);
    return result;
  }

  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    result.ec = errnoCode(errno);
    return result;
  }
  const int on = 1;
  // The error number is passed by value, so it is read before close() can overwrite errno.
  auto fail = [&](int e) {
    ::close(fd);
    result.ec = errnoCode(e);
    return result;
  };
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    return fail(errno);
  }
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_port = htons(settings.port);
  bound.sin_addr.s_addr = htonl(INADDR_ANY);  // broadcasts reach only a socket bound to every address
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) return fail(errno);
  if (isMulticast(group.s_addr)) {
    ip_mreq membership{};
    membership.imr_multiaddr = group;
    // INADDR_ANY here leaves the choice of interface to the kernel; a configured own address ties
    // both joining and sending to its interface.
    membership.imr_interface.s_addr = t.source;
    if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) return fail(errno);
    in_addr interface{};
    interface.s_addr = t.source;
    if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface) != 0) return fail(errno);
  }
  t.target = {};
  t.target.sin_family = AF_INET;
  t.target.sin_port = htons(settings.port);
  t.target.sin_addr = group;
  // Stored only after the setup steps have succeeded, since a non-negative fd is what marks the
  // transport as on.
  t.fd = fd;
  result.on = true;
  return result;
}

void stopLanTransport() {
  Transport& t = transport();
  std::lock_guard lock(t.mutex);
  t.close();
}

bool lanTransportOn() {
  Transport& t = transport();
  std::lock_guard lock(t.mutex);
  return t.fd >= 0;
}

int lanTransportFd() {
  Transport& t = transport();
  std::lock_guard lock(t.mutex);
  return t.fd;
}

void pumpLanTransport() {
  Transport& t = transport();
  std::lock_guard lock(t.mutex);
  // Ignored and interrupted receives use up the limit too. What is left stays in the kernel queue
  // for the next pump.
  for (int n = 0; n < kMaxPumpPerCall && t.fd >= 0; ++n) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // With MSG_TRUNC the call returns the datagram's real length even if it exceeds the buffer,
    // which is what the length test below relies on.
    const ssize_t got = ::recvfrom(t.fd, t.buffer.data(), t.buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0) {
      if (errno == EINTR) continue;
      return;  // empty, or an error the next pump meets again
    }
    if (from.sin_family != AF_INET) continue;
    if (static_cast<std::size_t>(got) > t.buffer.size()) {
      ++t.dropped.badHeader;  // longer than any datagram of ours
      continue;
    }
    // The transport's mutex stays held while readers' inboxes are locked further down, so code
    // holding an inbox mutex must not call into the transport.
    take(t, from.sin_addr.s_addr, t.buffer.data(), static_cast<std::size_t>(got));
  }
}

DropCounts lanDropped() {
  Transport& t = transport();
  std::lock_guard lock(t.mutex);
  return t.dropped;
}

std::vector<std::string> takeUnlistedSenders() {
  Transport& t = transport();
  std::lock_guard lock(t.mutex);
  return std::exchange(t.unlistedNew, {});
}

bool detail::lanSend(std::string_view slotName, const void* data, std::size_t size) {
  Transport& t = transport();
  std::lock_guard lock(t.mutex);
  if (t.fd < 0) return false;
  const Bytes datagram = encodeLanDatagram(t.hostName, t.workstation, slotName, data, size);
  if (datagram.empty()) return false;
  iovec iov{const_cast<std::uint8_t*>(datagram.data()), datagram.size()};
  msghdr msg{};
  msg.msg_name = &t.target;
  msg.msg_namelen = sizeof t.target;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  // The source address of a host given its own address is that address,
  // whatever the route would choose (a host with several addresses).
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  if (t.source != INADDR_ANY) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    // On sending, ipi_spec_dst is the source address for this packet; the interface index stays 0,
    // so no interface is forced.
    info.ipi_spec_dst.s_addr = t.source;
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
  }
  ssize_t sent;
  do {
    sent = ::sendmsg(t.fd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(datagram.size());
}

}  // namespace platform::ipc
