#pragma once
// TCP sockets bound to the thread's window loop: the loop watches their
// descriptors, and the readiness reaches each socket's own hidden message
// window, which turns it into the socket's events (as asynchronous selection
// does). Host names are looked up on a worker thread whose result comes back
// through the loop, so nothing here ever blocks the loop.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/comm/TcpSocket.h"
#include "platform/win/Window.h"

namespace platform::comm {

namespace detail {
struct Lookup;
}

// A TCP client connection (or an accepted one) whose events come from the
// loop of the thread that made it. Made without a loop it is a plain
// TcpSocket that nobody pumps (host names are then looked up at once).
//
// The socket's window may carry the owner's timers (setTimer), which end
// with it.
class LoopSocket : public platform::win::Window, private SocketEvents {
 public:
  static constexpr unsigned WM_SOCKETREADY = platform::win::WM_USER + 480;  // descriptor readiness
  static constexpr unsigned WM_HOSTFOUND = platform::win::WM_USER + 481;    // a look-up ended

  explicit LoopSocket(SocketEvents* events = nullptr);
  ~LoopSocket() override;  // closes as close() does; a look-up under way is dropped

  void setEvents(SocketEvents* events) { events_ = events; }

  // Starts connecting to `host` at `port`. An IP address is connected to at
  // once; a name is looked up on a worker thread while the loop runs on,
  // then its addresses are tried in turn. Returns 0 when the attempt is under
  // way: its end comes as onConnect, with EHOSTUNREACH when the name does not
  // resolve, else the error of the last address tried. Otherwise the errno
  // of a failure at once (createFailed() tells a socket that could not be
  // made); the socket then stays closed and no event follows.
  int connect(const std::string& host, std::uint16_t port);

  // Open from connect() on (while the name is looked up, too) until close()
  // or the end of the connection.
  bool isOpen() const { return resolving_ || socket_->isOpen(); }
  bool isResolving() const { return resolving_; }
  bool isConnected() const { return socket_->isConnected(); }

  // As TcpSocket: what has arrived; sends or queues (bounded) and the count
  // accepted. Output sent before the connection is made waits for it.
  long receive(void* buffer, std::size_t capacity) { return socket_->receive(buffer, capacity); }
  std::size_t send(const void* data, std::size_t size);
  std::size_t send(const std::string& text) { return send(text.data(), text.size()); }
  std::size_t queuedOutput() const { return pending_.size() + socket_->queuedOutput(); }

  // Orderly close that never blocks (see TcpSocket::close). No event follows.
  void close();

  std::string peerAddress() const { return socket_->peerAddress(); }
  std::uint16_t peerPort() const { return socket_->peerPort(); }
  int lastError() const { return error_ ? error_ : socket_->lastError(); }
  std::string lastErrorText() const { return errorText(lastError()); }
  bool createFailed() const { return createFailed_; }

 private:
  friend class LoopListener;
  explicit LoopSocket(std::unique_ptr<TcpSocket> accepted);

  void onConnect(int error) override;
  void onSend(int error) override;
  void onReceive(int error) override;
  void onClose(int error) override;
  void makeWindow();
  void cancelLookup();
  // Connects to the next address of a looked-up name: 0 when an attempt is
  // under way, else the error of the last one tried.
  int tryNext();
  void rewatch();
  platform::win::LResult onReady(platform::win::Message& m);
  platform::win::LResult onHostFound(platform::win::Message& m);

  SocketEvents* events_;
  std::unique_ptr<TcpSocket> socket_;
  int error_ = 0;  // a failure of this layer (look-up), else the socket's
  bool createFailed_ = false;
  bool resolving_ = false;
  std::shared_ptr<detail::Lookup> lookup_;
  std::uint64_t lookupSerial_ = 0;
  std::vector<std::string> addresses_;  // of the name, still to try
  std::uint16_t port_ = 0;
  std::vector<std::uint8_t> pending_;   // output waiting for the connection
  int watch_ = 0;
  int watchFd_ = -1;
  unsigned watchEvents_ = 0;
};

// What the owner of a listener is told: each accepted connection, connected
// and bound to the loop. The owner sets its events before it returns (and
// keeps the connection, or lets it go, which closes it).
class ListenerEvents {
 public:
  virtual ~ListenerEvents() = default;
  virtual void onAccept(std::unique_ptr<LoopSocket> connection) = 0;
};

// A listening TCP socket bound to the loop.
class LoopListener : public platform::win::Window {
 public:
  static constexpr unsigned WM_LISTENREADY = platform::win::WM_USER + 482;
  // How long accepting rests after a failure other than a vanished
  // connection (no descriptors left, ...), so that the loop does not spin.
  static constexpr unsigned kRestMs = 1000;

  explicit LoopListener(ListenerEvents* events);
  ~LoopListener() override;

  // As TcpListener::listen: 0 or the errno.
  int listen(const std::string& address, std::uint16_t port, int backlog = 8);
  bool isOpen() const { return listener_.isOpen(); }
  std::uint16_t port() const { return listener_.port(); }
  void close();
  int lastError() const { return listener_.lastError(); }

 private:
  void watch();
  platform::win::LResult onReady(platform::win::Message& m);

  ListenerEvents* events_;
  TcpListener listener_;
  int watch_ = 0;
};

}  // namespace platform::comm
