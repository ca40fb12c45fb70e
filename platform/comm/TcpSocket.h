#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::comm {

// What the owner of a socket is told, as the window framework's asynchronous
// sockets tell it. `error` is 0 or the errno of the failure.
class SocketEvents {
 public:
  virtual ~SocketEvents() = default;
  virtual void onConnect(int error) = 0;  // the connection attempt ended
  virtual void onSend(int error) = 0;     // there is room to send again
  virtual void onReceive(int error) = 0;  // bytes are waiting: call receive()
  virtual void onClose(int error) = 0;    // the peer closed (0) or reset the connection
};

// An asynchronous TCP client connection. It never blocks: the owner's event
// loop watches fd() for reading, and for writing while wantsWrite(), and
// calls handleReadable() / handleWritable() on readiness; those read or write
// and raise the events. The events come only from those two calls (and
// pump()), never from connect(), send() or receive(). An event handler may
// call close() or even delete the socket.
//
// Output sent while the connection is being made, or while the kernel's send
// queue is full, waits in a queue of at most kMaxQueued bytes and goes out as
// soon as the line takes it. Writing never raises SIGPIPE.
class TcpSocket {
 public:
  static constexpr size_t kMaxQueued = 64 * 1024;

  explicit TcpSocket(SocketEvents* events = nullptr);
  ~TcpSocket();  // closes as close() does
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  void setEvents(SocketEvents* events) { events_ = events; }

  // Starts connecting to `host` (an IPv4 or IPv6 address, or a host name,
  // which is looked up before this returns) at `port`. Returns 0 when the
  // attempt is under way (its end comes as onConnect), else the errno of the
  // failure (the name did not resolve: EHOSTUNREACH); the socket then stays
  // closed and no event follows.
  int connect(const std::string& host, uint16_t port);

  bool isOpen() const { return fd_ >= 0; }
  bool isConnecting() const { return state_ == State::Connecting; }
  bool isConnected() const { return state_ == State::Connected; }

  // For the owner's event loop: the descriptor (-1 when closed) and whether
  // writability is wanted besides readability. The descriptor changes with
  // connect() and close() and after onConnect(error) and onClose: read it
  // again after every call and event.
  int fd() const { return fd_; }
  bool wantsWrite() const;
  void handleReadable();
  void handleWritable();
  // Waits up to `timeoutMs` for readiness and handles it: for programs and
  // tests without an event loop. False when nothing happened.
  bool pump(int timeoutMs);

  // Reads what has arrived, up to `capacity` bytes: the count, 0 when
  // nothing is there or the connection has ended, -1 on error.
  long receive(void* buffer, size_t capacity);

  // Sends at once as much as the line takes and queues the rest. Returns the
  // count accepted (sent or queued); less than `size` when the queue is full
  // (lastError() ENOBUFS) or the socket is not open or has failed.
  size_t send(const void* data, size_t size);
  size_t send(const std::string& text) { return send(text.data(), text.size()); }
  size_t queuedOutput() const { return out_.size() - outStart_; }

  // Orderly close without blocking: what the queue holds is sent as far as
  // the line takes it now, sending is shut down, bytes still arriving are
  // read and dropped (a bounded amount), then the socket is closed. No event
  // follows.
  void close();

  // The peer's address text and port of a connected socket ("" / 0 otherwise).
  std::string peerAddress() const;
  uint16_t peerPort() const;

  int lastError() const { return error_; }
  std::string lastErrorText() const;
  // Whether the last connect() failed because no socket could be made (too
  // many open descriptors, no memory, no such address family).
  bool createFailed() const { return createFailed_; }

  // For tests: from now on no socket can be made, with `error` as the
  // reason (0: sockets are made again).
  static void setCreateFailure(int error);

 private:
  friend class TcpListener;
  enum class State { Closed, Connecting, Connected };

  void adopt(int fd);  // an accepted connection
  void finishConnect();
  bool flush();  // false when the line failed
  void release();
  void closeByPeer(int error);

  SocketEvents* events_ = nullptr;
  int fd_ = -1;
  State state_ = State::Closed;
  int error_ = 0;
  bool createFailed_ = false;
  std::vector<uint8_t> out_;
  size_t outStart_ = 0;
  bool sendBlocked_ = false;  // onSend is due when the queue drains
  bool* alive_ = nullptr;     // cleared by the destructor, watched across events
};

// A listening TCP socket, for the device simulator and local servers.
class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Listens on `address` (an IP address text; "127.0.0.1" for loopback only)
  // at `port` (0: a free port is chosen, see port()). 0 or the errno.
  int listen(const std::string& address, uint16_t port, int backlog = 8);
  bool isOpen() const { return fd_ >= 0; }
  uint16_t port() const { return port_; }
  int fd() const { return fd_; }  // readable when a connection waits

  // The next waiting connection, connected and non-blocking, or null when
  // none waits.
  std::unique_ptr<TcpSocket> accept(SocketEvents* events = nullptr);
  void close();
  int lastError() const { return error_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  int error_ = 0;
};

// The text of an errno value, for messages.
std::string errorText(int error);

// The Windows socket error number (10000 + n) that stands for an errno value
// of the socket calls, for code that keys its texts by those numbers; 0 for
// 0, and WSAEINVAL (10022) for a value without a counterpart.
int winsockError(int error);

}  // namespace platform::comm
