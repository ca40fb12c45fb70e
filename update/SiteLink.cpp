/*
 * Converts text to and from the single-byte form used between sites, names Winsock errors, and
 * runs a TCP server that hands received bytes to a receiver object. A connection that passes the
 * peer check joins the open list and gets an event object, which leads its reads to the receiver
 * and its close to the server. Closing moves it to a second list, and it is destroyed at a later
 * accept, at Stop or with the server, because the close may come from one of its own handlers.
 * Accept, read and close share these two lists, and entries move between them without changing
 * address.
 */
#include "update/SiteLink.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <utility>

#include "platform/comm/BlockingSocket.h"
#include "platform/comm/HostAddresses.h"
#include "platform/comm/TcpSocket.h"
#include "platform/sys/Clock.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Format.h"
#include "update/LogCtrl.h"

using platform::sys::formatText;
namespace comm = platform::comm;

// Leading ASCII is copied as it is and the rest goes through UTF-16. U+00A0 to U+00FF become the
// byte of the same number, so é is the one byte E9. Other characters become a backtick and four
// hexadecimal digits: the euro sign, U+20AC, takes five bytes.
std::string SiteWireBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  const std::size_t ascii = platform::sys::asciiPrefix(text);
  out.append(text.substr(0, ascii));
  if (ascii == text.size()) return out;
  const std::u16string wide = platform::sys::utf8ToUtf16(text.substr(ascii));
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char16_t c = wide[i];
    // U+0080 to U+009F must not pass as single bytes: code page 1252, which SiteWireText reads,
    // gives most of those bytes other characters. Byte 80 would come back as the euro sign.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Beyond four hexadecimal digits: the escape cannot carry it.
      if (c < 0xDC00 && i + 1 < wide.size()) ++i;
      // The second half of a pair was skipped above, so an emoji gives one question mark, not two.
      out += '?';
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "`%04X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out;
}

std::string SiteWireText(std::string_view bytes) { return platform::sys::cp1252ToUtf8(bytes); }

// Without a precision, to_chars writes the shortest text that reads back as the same double,
// whatever the locale: 0.1 gives "0.1". It adds no terminating null, so the length comes from the
// returned pointer.
std::string ExactNumberText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Takes Winsock numbers, not errno values; callers convert first. A number not in the table gives
// an empty string.
std::string WinsockErrorText(int code) {
  static const std::pair<int, const char*> kTexts[] = {
      {10004, "WSAEINTR: Interrupted function call"},
      {10009, "WSAEBADF: Bad file number"},
      {10013, "WSAEACCES: Permission denied"},
      {10014, "WSAEFAULT: Address fault"},
      {10022, "WSAEINVAL: Invalid argument"},
      {10024, "WSAEMFILE: Too many open files"},
      {10035, "WSAEWOULDBLOCK: Resource temporarily unavailable (Would block)"},
      {10036, "WSAEINPROGRESS: Operation now in progress"},
      {10037, "WSAEALREADY: Operation already in progress"},
      {10038, "WSAENOTSOCK: Socket operation on non-socket"},
      {10039, "WSAEDESTADDRREQ: Destination address required"},
      {10040, "WSAEMSGSIZE: Message too long"},
      {10041, "WSAEPROTOTYPE: Protocol wrong type for socket"},
      {10042, "WSAENOPROTOOPT: Bad protocol option"},
      {10043, "WSAEPROTONOSUPPORT: Protocol not supported"},
      {10044, "WSAESOCKTNOSUPPORT: Socket type not supported"},
      {10045, "WSAEOPNOTSUPP: Operation not supported"},
      {10046, "WSAEPFNOSUPPORT: Protocol family not supported"},
      {10047, "WSAEAFNOSUPPORT: Address family not supported by protocol family"},
      {10048, "WSAEADDRINUSE: Address already in use"},
      {10049, "WSAEADDRNOTAVAIL: Cannot assign requested address"},
      {10050, "WSAENETDOWN: Network is down"},
      {10051, "WSAENETUNREACH: Network is unreachable"},
      {10052, "WSAENETRESET: Network dropped connection on reset"},
      {10053, "WSAECONNABORTED: Software caused connection abort"},
      {10054, "WSAECONNRESET: Connection reset by peer"},
      {10055, "WSAENOBUFS: No buffer space available"},
      {10056, "WSAEISCONN: Socket is already connected"},
      {10057, "WSAENOTCONN: Socket is not connected"},
      {10058, "WSAESHUTDOWN: Cannot send after socket shutdown"},
      {10059, "WSAETOOMANYREFS: Too many references"},
      {10060, "WSAETIMEDOUT: Connection timed out"},
      {10061, "WSAECONNREFUSED: Connection refused"},
      {10062, "WSAELOOP: Loop"},
      {10063, "WSAENAMETOOLONG: Name too long"},
      {10064, "WSAEHOSTDOWN: Host is down"},
      {10065, "WSAEHOSTUNREACH: No route to host"},
      {10066, "WSAENOTEMPTY: Directory not empty"},
      {10067, "WSAEPROCLIM: Too many processes"},
      {10068, "WSAEUSERS: Too many users"},
      {10069, "WSAEDQUOT: Disk quota"},
      {10070, "WSAESTALE: Stale"},
      {10071, "WSAEREMOTE: Remote"},
      {10091, "WSASYSNOTREADY: Network subsystem is unavailable"},
      {10092, "WSAVERNOTSUPPORTED: WINSOCK.DLL version out of range"},
      {10093, "WSANOTINITIALISED: Successful WSAStartup() not yet performed"},
      {10101, "WSAEDISCON: Graceful shutdown in progress"},
      {11001, "WSAHOST_NOT_FOUND: Host not found"},
      {11002, "WSATRY_AGAIN: Non-authoritative host not found"},
      {11003, "WSANO_RECOVERY: Non-recoverable error"},
      {11004, "WSANO_DATA: Valid name no data record of requested type"},
  };
  for (const auto& [number, text] : kTexts)
    if (number == code) return text;
  return {};
}

// ---- the client socket

void CTermSocket::onConnect(int error) { m_pSink->OnConnect(comm::winsockError(error)); }
// The sink receives Winsock numbers, the numbering that WinsockErrorText looks up.
void CTermSocket::onSend(int error) { m_pSink->OnSend(comm::winsockError(error)); }
void CTermSocket::onReceive(int error) { m_pSink->SocketReceive(comm::winsockError(error)); }
void CTermSocket::onClose(int error) { m_pSink->OnClose(comm::winsockError(error)); }

// ---- the server

struct HTTPConn::Events : comm::SocketEvents {
  // Holds references only, so the connection must keep its address while events can arrive; moving
  // its list node by splice keeps it.
  Events(CHTTPSvr& server, HTTPConn& conn) : server(server), conn(conn) {}
  void onConnect(int) override {}
  void onSend(int) override {}
  void onReceive(int) override { server.OnRead(conn); }
  void onClose(int) override { server.CloseConn(conn); }
  CHTTPSvr& server;
  HTTPConn& conn;
};

CHTTPSvr::CHTTPSvr(CLogCtrl* log, CSiteReceiver* receiver) : m_pLog(log), m_pReceiver(receiver), m_listener(this) {}

// The listener closes first, so no connection is accepted while the open ones are being shut down.
CHTTPSvr::~CHTTPSvr() {
  m_listener.close();
  for (HTTPConn& conn : m_conns) conn.socket->close();
  m_closed.splice(m_closed.end(), m_conns);
  PurgeClosed();
}

void CHTTPSvr::PurgeClosed() {
  for (HTTPConn& conn : m_closed) {
    // A socket whose handler runs now goes when it has returned.
    if (conn.socket && conn.socket->handling()) conn.socket.release()->deleteLater();
  }
  m_closed.clear();
}

void CHTTPSvr::Log(std::string_view text) {
  if (m_pLog) m_pLog->AddLine(text, true);
}

void CHTTPSvr::LogError(std::string_view text, int errnoValue) {
  Log(formatText("%s : %s", std::string(text), WinsockErrorText(comm::winsockError(errnoValue))));
}

// The peer check is stored before listening starts, so the first connection already meets it. Port
// 0 means 80. A failed listen is logged and gives false.
bool CHTTPSvr::Start(int port, std::function<bool(const std::string&)> allowed) {
  m_allowed = std::move(allowed);
  if (port == 0) port = 80;
  if (const int error = m_listener.listen("0.0.0.0", static_cast<std::uint16_t>(port), 128); error != 0) {
    LogError(error == EADDRINUSE ? "bind() error" : "listen() error", error);
    return false;
  }
  const std::string host = comm::BlockingSocket::localHostName();
  const std::vector<std::string> addresses = comm::hostAddresses(host, 1000);
  Log(formatText("Started TCP/IP server %s [%s] port %d", host, addresses.empty() ? std::string() : addresses.front(),
                 static_cast<int>(Port())));
  return true;
}

// Closes everything as the destructor does, but the server object remains and Start can be called
// again.
void CHTTPSvr::Stop() {
  m_listener.close();
  for (HTTPConn& conn : m_conns) conn.socket->close();
  m_closed.splice(m_closed.end(), m_conns);
  PurgeClosed();
  Log("Server Stopped");
}

void CHTTPSvr::onAccept(std::unique_ptr<comm::LoopSocket> connection) {
  // Connections closed since the last purge are freed here, before a new one is added.
  PurgeClosed();
  const std::string peer = connection->peerAddress();
  if (!m_allowed || !m_allowed(peer)) {
    // Not a configured site: closed unread.
    Log(formatText("Server refused connection from: %s", peer));
    // Returning destroys the refused socket, which is still owned by the parameter. With no check
    // set, every peer is refused.
    return;
  }
  HTTPConn& conn = m_conns.emplace_back();
  conn.socket = std::move(connection);
  conn.number = m_nNextNumber++;
  conn.peerAddress = peer;
  conn.acceptTime = platform::sys::tickCount();
  // The entry must already be in the list, since the event object keeps its address. Number and
  // peer are filled in before the events are attached, as the handlers use them.
  conn.events = std::make_unique<HTTPConn::Events>(*this, conn);
  conn.socket->setEvents(conn.events.get());
  Log(formatText("Server accepted connection %d from: %s", conn.number, peer));
  m_pReceiver->OnAccepted();
}

// Reads until nothing is left, at most 2047 bytes at a time. Zero ends the loop but leaves the
// connection open; an error, or false from the receiver, closes it. After CloseConn the loop must
// end, as the socket is closed.
void CHTTPSvr::OnRead(HTTPConn& conn) {
  char buffer[2048];
  for (;;) {
    const long n = conn.socket->receive(buffer, sizeof buffer - 1);
    if (n < 0) {
      LogError("recv()", conn.socket->lastError());
      CloseConn(conn);
      return;
    }
    if (n == 0) return;
    conn.bytesReceived += static_cast<std::uint32_t>(n);
    if (!m_pReceiver->RcvHTTP(conn, buffer, static_cast<std::size_t>(n))) {
      CloseConn(conn);
      return;
    }
  }
}

void CHTTPSvr::CloseConn(HTTPConn& conn) {
  Log(formatText("Server closing socket: %d", conn.number));
  conn.socket->close();
  // Kept until no handler of it runs (this may be its own close notice).
  for (auto it = m_conns.begin(); it != m_conns.end(); ++it) {
    // Matched by address, not by number. An entry that was already moved is not found, so a second
    // call leaves both lists unchanged.
    if (&*it != &conn) continue;
    m_closed.splice(m_closed.end(), m_conns, it);
    break;
  }
}

void CHTTPSvr::SendText(HTTPConn& conn, std::string_view text) {
  std::string bytes = SiteWireBytes(text);
  // The null is sent too and counts as a byte: "OK" goes out as three bytes.
  bytes += '\0';
  const std::size_t sent = conn.socket->send(bytes);
  conn.bytesSent += static_cast<std::uint32_t>(sent);
  if (sent < bytes.size()) LogError("send()@SendError()", conn.socket->lastError());
}
