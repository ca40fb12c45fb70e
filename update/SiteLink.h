#pragma once
// The site line: the TCP exchange of queued transactions (TRANSND) and
// record changes (SLSND) between sites. The sender's client socket
// (CTermSocket and its sink) and the site server (CHTTPSvr) that reads what
// other sites send and hands it to its receiver, one parse state a
// connection.
//
// On the wire every line ends in CR LF and text is Windows-1252; String
// values escape characters outside it (and the C1 controls) as "`%04X" of
// their code point, so the receiver's record reader gets them back whole.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii/CsvFields.h"
#include "platform/comm/LoopSocket.h"

class CLogCtrl;

// A line of the program's text (UTF-8) as wire bytes, and back.
std::string SiteWireBytes(std::string_view text);
std::string SiteWireText(std::string_view bytes);
// A number as the shortest text that reads back as exactly that number.
std::string ExactNumberText(double value);
// The text of a Windows socket error number ("" when unknown).
std::string WinsockErrorText(int code);

// What the owner of a CTermSocket is told; errors are Windows socket numbers.
class CTermSocketSink {
 public:
  virtual ~CTermSocketSink() = default;
  virtual void OnConnect(int error) = 0;
  virtual void OnSend(int error) = 0;
  virtual void SocketReceive(int error) = 0;
  virtual void OnClose(int error) = 0;
};

// The client socket of one send run, bound to the window loop.
class CTermSocket : private platform::comm::SocketEvents {
 public:
  explicit CTermSocket(CTermSocketSink* sink) : m_pSink(sink), m_socket(this) {}
  platform::comm::LoopSocket& Socket() { return m_socket; }

 private:
  void onConnect(int error) override;
  void onSend(int error) override;
  void onReceive(int error) override;
  void onClose(int error) override;
  CTermSocketSink* m_pSink;
  platform::comm::LoopSocket m_socket;
};

// The parse state of one connection's site lines.
struct CSiteParseState {
  static constexpr std::size_t kMaxLine = 256 * 1024;
  std::string line;      // bytes of the line being received
  int streamMode = 0;    // 0 none, 1 record changes ("_S"), 2 transactions ("_T")
  bool fieldListSeen = false;
  CCsvFields fields;
};

class CHTTPSvr;

// One accepted connection.
struct HTTPConn {
  std::unique_ptr<platform::comm::LoopSocket> socket;
  int number = 0;  // shown in the log
  std::string peerAddress;
  std::uint32_t acceptTime = 0;
  std::uint32_t bytesReceived = 0;
  std::uint32_t bytesSent = 0;
  CSiteParseState state;
  struct Events;
  std::unique_ptr<Events> events;
};

// What the server hands on: the bytes of a connection (false: drop it) and
// each accepted connection.
class CSiteReceiver {
 public:
  virtual ~CSiteReceiver() = default;
  virtual bool RcvHTTP(HTTPConn& conn, const char* data, std::size_t count) = 0;
  virtual void OnAccepted() = 0;
};

class CHTTPSvr : private platform::comm::ListenerEvents {
 public:
  CHTTPSvr(CLogCtrl* log, CSiteReceiver* receiver);
  ~CHTTPSvr() override;

  // Listens on every local address at `port` (0: 80); true when it does.
  // `allowed` says whether a peer address may send (checked at accept).
  bool Start(int port, std::function<bool(const std::string&)> allowed);
  void Stop();
  bool Listening() const { return m_listener.isOpen(); }
  std::uint16_t Port() const { return m_listener.port(); }
  int ConnectionCount() const { return static_cast<int>(m_conns.size()); }

  // The text and its terminating NUL on the connection.
  void SendText(HTTPConn& conn, std::string_view text);

  void Log(std::string_view text);
  void LogError(std::string_view text, int errnoValue);

 private:
  friend struct HTTPConn::Events;
  void onAccept(std::unique_ptr<platform::comm::LoopSocket> connection) override;
  void OnRead(HTTPConn& conn);
  void CloseConn(HTTPConn& conn);
  void PurgeClosed();

  CLogCtrl* m_pLog;
  CSiteReceiver* m_pReceiver;
  platform::comm::LoopListener m_listener;
  std::function<bool(const std::string&)> m_allowed;
  std::list<HTTPConn> m_conns;
  std::list<HTTPConn> m_closed;  // closed, deleted at the next accept or stop
  int m_nNextNumber = 1;
};
