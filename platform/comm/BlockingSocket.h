#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::comm {

// What a TLS client checks of its server. The certificate is always verified
// against the trusted roots: the system's store, or only caFile when given
// (a PEM file). The server's name (or address) must be the one connected to.
struct TlsClientOptions {
  std::string caFile;      // "" = the system's trusted roots
  std::string serverName;  // the host name or address text to check
};

// The certificate and key (PEM texts) a TLS server presents.
struct TlsServerOptions {
  std::string certificatePem;  // the server's certificate, then any chain
  std::string keyPem;
};

// Why a TLS handshake failed.
enum class TlsFailure { None, Handshake, Untrusted, NameMismatch, TimedOut, Closed };

// A TCP connection for request-reply protocols (SMTP, POP3): every call
// blocks the caller for at most the time-out it is given. While it waits it
// calls the idle function (when one is set) at least every kIdleSliceMs, so
// the caller's loop keeps pumping. Errors are errno values; lastError() keeps
// the last one (ETIMEDOUT when a wait ran out). Writing never raises SIGPIPE.
class BlockingSocket {
 public:
  static constexpr int kIdleSliceMs = 50;

  BlockingSocket();
  ~BlockingSocket();  // closes
  BlockingSocket(const BlockingSocket&) = delete;
  BlockingSocket& operator=(const BlockingSocket&) = delete;

  void setIdle(std::function<void()> idle) { idle_ = std::move(idle); }

  // Looks up `host` (a name, or an IPv4 or IPv6 address text) on a worker
  // thread, and `bindAddress` too when it is not empty, then tries each
  // address of the host in turn: a socket of its family, bound to the bind
  // address of that family (any port) when one was given, connected. The
  // look-up and each connect wait at most timeoutMs. Returns 0 when
  // connected, else the errno: EINVAL when a name does not resolve (or the
  // bind address has no address of the server's family), ETIMEDOUT, or the
  // error of the last socket, bind or connect tried.
  int connect(const std::string& host, uint16_t port, const std::string& bindAddress, int timeoutMs);

  bool isOpen() const { return fd_ >= 0; }

  // Sends all bytes, waiting at most timeoutMs for the line to take more.
  // 0 or the errno.
  int sendAll(const void* data, size_t size, int timeoutMs);
  int sendAll(const std::string& text, int timeoutMs) { return sendAll(text.data(), text.size(), timeoutMs); }

  // Waits at most timeoutMs for bytes and reads what has arrived, up to
  // capacity: the count, 0 when the peer closed the connection, -1 on an
  // error or time-out (lastError()).
  long receive(void* buffer, size_t capacity, int timeoutMs);

  // TLS on the connected socket: a client handshake (TLS 1.2 at least,
  // server certificate and name verified), or, for local test servers, a
  // server handshake. Returns TlsFailure::None when the line is secured;
  // afterwards sendAll and receive go through TLS. tlsText() says why it
  // failed.
  TlsFailure startTlsClient(const TlsClientOptions& options, int timeoutMs);
  TlsFailure startTlsServer(const TlsServerOptions& options, int timeoutMs);
  bool secured() const;
  const std::string& tlsText() const { return tlsText_; }

  // Shuts the line (a TLS close notice first when secured) and closes.
  void close();

  int lastError() const { return error_; }

  // This computer's host name ("" when it has none).
  static std::string localHostName();

 private:
  friend class BlockingListener;
  struct Tls;
  void adopt(int fd);
  // Waits for the events (poll() bits) on the socket, up to timeoutMs,
  // pumping the idle function: 1 ready, 0 timed out, -1 error.
  int waitFor(short events, int timeoutMs);
  TlsFailure handshake(bool client, int timeoutMs);

  int fd_ = -1;
  int error_ = 0;
  std::function<void()> idle_;
  std::unique_ptr<Tls> tls_;
  std::string tlsText_;
};

// A listening socket whose connections are BlockingSockets: for local test
// servers.
class BlockingListener {
 public:
  BlockingListener() = default;
  ~BlockingListener();
  BlockingListener(const BlockingListener&) = delete;
  BlockingListener& operator=(const BlockingListener&) = delete;

  // Listens on `address` at `port` (0: a free one, see port()). 0 or the errno.
  int listen(const std::string& address, uint16_t port);
  uint16_t port() const { return port_; }
  // The next connection, waiting at most timeoutMs; null when none came.
  std::unique_ptr<BlockingSocket> accept(int timeoutMs);
  void close();

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A certificate authority and a server certificate signed by it, made now,
// for tests and local test servers: the server certificate names
// `serverName` (a DNS name, or an IP address text) and is valid for a day.
struct TestCertificates {
  std::string caPem;          // the authority's certificate
  std::string certificatePem;  // the server's certificate
  std::string keyPem;          // the server's private key
};
TestCertificates makeTestCertificates(const std::string& serverName);

}  // namespace platform::comm
