/*
 * Gives non-blocking TCP sockets a blocking interface with time-outs, with or without TLS. Each
 * operation tries the system or OpenSSL call first and, when it cannot go on, waits in waitFor for
 * the direction it needs and tries again. While waiting, an optional idle function is run between
 * short slices. A line starts plain, through connect or adopt, and may then be secured once by one
 * of the startTls methods, after which sending and receiving pass through OpenSSL. Failures leave
 * an errno value in error_, and TLS setup also leaves a text in tlsText_.
 */
#include "platform/comm/BlockingSocket.h"

#include "platform/comm/HostLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::comm {

namespace {

using detail::Address;
using detail::isIpAddress;
using detail::Lookup;
using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time as waiting for ever.
int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reading the errors also removes them from the thread's queue, so a second call returns an empty
// text.
std::string opensslErrors() {
  std::string text;
  while (unsigned long e = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(e, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text;
}

// OpenSSL writes with write(), which raises SIGPIPE on a line the peer has
// closed: SIGPIPE is held back on this thread while TLS writes, and one it
// raised meanwhile is taken away unseen.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was pending before the guard is not ours and must still be delivered, so the
    // destructor leaves it alone.
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeGuard() {
    if (!wasPending_) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        const timespec zero{0, 0};
        // Takes the signal without waiting. This has to come before the old mask is restored, or
        // the signal would be delivered at that moment.
        sigtimedwait(&pipe_, nullptr, &zero);
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_, old_;
  bool wasPending_ = false;
};

}  // namespace

// Frees whatever was built, so a setup that fails halfway can simply be reset. The descriptor is
// not freed here: SSL_set_fd leaves it with the socket.
struct BlockingSocket::Tls {
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  ~Tls() {
    if (ssl) SSL_free(ssl);
    if (ctx) SSL_CTX_free(ctx);
  }
};

BlockingSocket::BlockingSocket() = default;

BlockingSocket::~BlockingSocket() { close(); }

// Takes ownership of the descriptor. It must be non-blocking, since sendAll and receive try first
// and rely on EAGAIN to reach their timed wait.
void BlockingSocket::adopt(int fd) {
  close();
  fd_ = fd;
}

// Returns 1 when ready, 0 on time-out and -1 on failure, with error_ set for the last two. An
// error or hang-up on the line also counts as ready, and the caller's next call on the socket then
// reports it.
int BlockingSocket::waitFor(short events, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    // Measured before the poll, so a time-out of 0 still polls once. An interrupted poll goes
    // round again with only the time that is left.
    const int left = remainingMs(deadline);
    const int slice = idle_ ? std::min(left, kIdleSliceMs) : left;
    pollfd p{fd_, events, 0};
    const int n = ::poll(&p, 1, slice);
    if (n > 0) return 1;
    if (n < 0 && errno != EINTR) {
      error_ = errno;
      return -1;
    }
    if (left == 0) {
      error_ = ETIMEDOUT;
      return 0;
    }
    if (idle_) idle_();
    if (fd_ < 0) {  // closed by something the idle function ran
      error_ = ENOTCONN;
      return -1;
    }
  }
}

// Returns 0 or an errno value. Both lookups share one deadline, but each address tried gets the
// full time-out again: with 2000 ms and two silent addresses the call may take about 6000 ms.
int BlockingSocket::connect(const std::string& host, uint16_t port, const std::string& bindAddress,
                            int timeoutMs) {
  close();
  error_ = 0;
  const auto lookupDeadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto server = detail::startLookup(host, port, false);
  std::shared_ptr<Lookup> local = bindAddress.empty() ? nullptr : detail::startLookup(bindAddress, 0, true);
  const bool inTime =
      detail::awaitLookup(*server, lookupDeadline, idle_, kIdleSliceMs) &&
      (!local || detail::awaitLookup(*local, lookupDeadline, idle_, kIdleSliceMs));
  // Both lookups are ended whatever the outcome, including a local one that was not awaited
  // because the first ran out of time.
  detail::endLookup(*server);
  if (local) detail::endLookup(*local);
  if (!inTime) return error_ = ETIMEDOUT;
  {
    std::lock_guard a(server->mutex);
    if (!server->ok) return error_ = EINVAL;
  }
  if (local) {
    std::lock_guard b(local->mutex);
    if (!local->ok) return error_ = EINVAL;
  }

  // Stays EINVAL when no server address has a local address of the same family to bind to.
  int lastError = EINVAL;
  for (const Address& target : server->addresses) {
    const Address* bindTo = nullptr;
    if (local) {
      for (const Address& a : local->addresses)
        if (a.addr.ss_family == target.addr.ss_family) {
          bindTo = &a;
          break;
        }
      if (!bindTo) continue;  // no local address of this family
    }
    const int fd = ::socket(target.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    if (bindTo && ::bind(fd, reinterpret_cast<const sockaddr*>(&bindTo->addr), bindTo->len) != 0) {
      lastError = errno;
      ::close(fd);
      continue;
    }
    // EINPROGRESS is the normal answer of a non-blocking connect; the outcome is collected further
    // down.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target.addr), target.len) != 0 && errno != EINPROGRESS) {
      lastError = errno;
      ::close(fd);
      continue;
    }
    // Set before the outcome is known, because waitFor polls fd_.
    fd_ = fd;
    const int ready = waitFor(POLLOUT, timeoutMs);
    // Writable only means that the attempt has ended. SO_ERROR tells whether it succeeded.
    int soError = 0;
    socklen_t len = sizeof soError;
    if (ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0) {
      error_ = 0;
      return 0;
    }
    lastError = ready > 0 ? (soError ? soError : errno) : error_;
    ::close(fd);
    fd_ = -1;
  }
  return error_ = lastError;
}

// Returns 0 once everything is sent, otherwise an errno value, in which case part of the data may
// already have gone out. The time-out applies to each wait, so a slow peer that keeps reading can
// make the whole call last longer.
int BlockingSocket::sendAll(const void* data, size_t size, int timeoutMs) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (fd_ < 0) return error_ = ENOTCONN;
  while (size > 0) {
    // Pieces of at most 1 MiB keep the length within the int that SSL_write takes.
    const int chunk = static_cast<int>(std::min<size_t>(size, 1 << 20));
    short want = POLLOUT;
    long sent;
    if (tls_) {
      int n;
      {
        SigpipeGuard guard;
        n = SSL_write(tls_->ssl, bytes, chunk);
      }
      if (n > 0) {
        sent = n;
      } else {
        const int e = SSL_get_error(tls_->ssl, n);
        // TLS may have to read before it can write. Nothing is advanced in that case, so the next
        // round repeats SSL_write with the same bytes and length, as OpenSSL requires.
        if (e == SSL_ERROR_WANT_READ) want = POLLIN;
        else if (e != SSL_ERROR_WANT_WRITE) return error_ = (errno ? errno : ECONNRESET);
        sent = -1;
      }
    } else {
      // The flag does for a plain line what SigpipeGuard does for TLS: a closed peer gives EPIPE
      // and no signal.
      sent = ::send(fd_, bytes, chunk, MSG_NOSIGNAL);
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return error_ = errno;
    }
    if (sent > 0) {
      bytes += sent;
      size -= static_cast<size_t>(sent);
      continue;
    }
    const int ready = waitFor(want, timeoutMs);
    if (ready <= 0) return error_;
  }
  return 0;
}

// Returns the number of bytes read, which may be fewer than asked for, 0 when the peer has closed
// the line, or -1 with error_ set.
long BlockingSocket::receive(void* buffer, size_t capacity, int timeoutMs) {
  if (fd_ < 0) {
    error_ = ENOTCONN;
    return -1;
  }
  const int cap = static_cast<int>(std::min<size_t>(capacity, 1 << 20));
  for (;;) {
    short want = POLLIN;
    if (tls_) {
      // Tried before any poll, because OpenSSL may already hold decrypted bytes that poll on the
      // descriptor cannot see.
      const int n = SSL_read(tls_->ssl, buffer, cap);
      if (n > 0) return n;
      const int e = SSL_get_error(tls_->ssl, n);
      if (e == SSL_ERROR_ZERO_RETURN) return 0;
      if (e == SSL_ERROR_WANT_WRITE) want = POLLOUT;
      else if (e != SSL_ERROR_WANT_READ) {
        // A peer that drops the line without a close notice has closed it too.
        if (e == SSL_ERROR_SYSCALL && errno == 0) return 0;
        error_ = errno ? errno : ECONNRESET;
        return -1;
      }
    } else {
      const long n = ::recv(fd_, buffer, cap, 0);
      if (n >= 0) return n;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        error_ = errno;
        return -1;
      }
    }
    if (waitFor(want, timeoutMs) <= 0) return -1;
  }
}

// Any failure drops the TLS state but leaves the descriptor open, so secured() is false again and
// the caller still has to close the line.
TlsFailure BlockingSocket::handshake(bool client, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // SSL_get_error also looks at the thread's error queue, so a leftover from an earlier call
    // could be taken for a failure of this one.
    ERR_clear_error();
    errno = 0;
    int n;
    {
      SigpipeGuard guard;
      n = client ? SSL_connect(tls_->ssl) : SSL_accept(tls_->ssl);
    }
    if (n == 1) return TlsFailure::None;
    const int e = SSL_get_error(tls_->ssl, n);
    short want;
    if (e == SSL_ERROR_WANT_READ) want = POLLIN;
    else if (e == SSL_ERROR_WANT_WRITE) want = POLLOUT;
    else {
      TlsFailure failure = TlsFailure::Handshake;
      // On the client a failed certificate check is told apart from other handshake failures, and
      // a wrong name from an authority that is not trusted.
      const long verify = SSL_get_verify_result(tls_->ssl);
      if (client && verify != X509_V_OK) {
        failure = verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH
                      ? TlsFailure::NameMismatch
                      : TlsFailure::Untrusted;
        tlsText_ = X509_verify_cert_error_string(verify);
      } else {
        tlsText_ = opensslErrors();
        if (tlsText_.empty()) {
          tlsText_ = "the peer closed the line";
          failure = TlsFailure::Closed;
        }
      }
      tls_.reset();
      error_ = ECONNABORTED;
      return failure;
    }
    // One deadline covers the whole handshake, so a peer that sends a little at a time cannot
    // extend it.
    if (waitFor(want, remainingMs(deadline)) <= 0) {
      tlsText_ = "no answer in time";
      tls_.reset();
      return TlsFailure::TimedOut;
    }
  }
}

// Needs a connected line that is not yet secured. The options and the expected server name must be
// in place before the handshake, because the certificate is checked during it.
TlsFailure BlockingSocket::startTlsClient(const TlsClientOptions& options, int timeoutMs) {
  tlsText_.clear();
  if (fd_ < 0 || tls_) {
    tlsText_ = "not a plain connected line";
    return TlsFailure::Handshake;
  }
  tls_ = std::make_unique<Tls>();
  tls_->ctx = SSL_CTX_new(TLS_client_method());
  bool ok = tls_->ctx && SSL_CTX_set_min_proto_version(tls_->ctx, TLS1_2_VERSION) == 1;
  if (ok) {
    // With this mode a client's handshake fails if the certificate does not verify; no separate
    // check is needed afterwards.
    SSL_CTX_set_verify(tls_->ctx, SSL_VERIFY_PEER, nullptr);
    // A given file replaces the system's roots and is not added to them.
    ok = options.caFile.empty() ? SSL_CTX_set_default_verify_paths(tls_->ctx) == 1
                                : SSL_CTX_load_verify_locations(tls_->ctx, options.caFile.c_str(), nullptr) == 1;
    if (!ok) tlsText_ = "cannot read the trusted roots " + options.caFile;
  }
  if (ok) ok = (tls_->ssl = SSL_new(tls_->ctx)) != nullptr && SSL_set_fd(tls_->ssl, fd_) == 1;
  if (ok) {
    // An address is matched against the address entries of the certificate. A name is also sent to
    // the server as SNI, which does not allow literal addresses.
    if (isIpAddress(options.serverName)) {
      ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls_->ssl), options.serverName.c_str()) == 1;
    } else {
      ok = SSL_set1_host(tls_->ssl, options.serverName.c_str()) == 1 &&
           SSL_set_tlsext_host_name(tls_->ssl, options.serverName.c_str()) == 1;
    }
  }
  if (!ok) {
    if (tlsText_.empty()) tlsText_ = opensslErrors();
    tls_.reset();
    return TlsFailure::Handshake;
  }
  return handshake(true, timeoutMs);
}

// The certificate and key come as PEM text in memory, so no files are needed. The client is not
// asked for a certificate.
TlsFailure BlockingSocket::startTlsServer(const TlsServerOptions& options, int timeoutMs) {
  tlsText_.clear();
  if (fd_ < 0 || tls_) return TlsFailure::Handshake;
  tls_ = std::make_unique<Tls>();
  tls_->ctx = SSL_CTX_new(TLS_server_method());
  bool ok = tls_->ctx != nullptr;
  if (ok) {
    BIO* certs = BIO_new_mem_buf(options.certificatePem.data(), static_cast<int>(options.certificatePem.size()));
    BIO* key = BIO_new_mem_buf(options.keyPem.data(), static_cast<int>(options.keyPem.size()));
    X509* cert = PEM_read_bio_X509(certs, nullptr, nullptr, nullptr);
    EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
    ok = cert && pkey && SSL_CTX_use_certificate(tls_->ctx, cert) == 1 && SSL_CTX_use_PrivateKey(tls_->ctx, pkey) == 1;
    // The context holds its own references by now, and the free functions accept null, so this
    // also covers a PEM text that could not be read.
    X509_free(cert);
    EVP_PKEY_free(pkey);
    BIO_free(certs);
    BIO_free(key);
  }
  if (ok) ok = (tls_->ssl = SSL_new(tls_->ctx)) != nullptr && SSL_set_fd(tls_->ssl, fd_) == 1;
  if (!ok) {
    tlsText_ = opensslErrors();
    tls_.reset();
    return TlsFailure::Handshake;
  }
  return handshake(false, timeoutMs);
}

bool BlockingSocket::secured() const { return tls_ != nullptr; }

// May be called repeatedly. The close notice goes first, while the descriptor is still open, and
// under the guard because it writes to a line the peer may have closed.
void BlockingSocket::close() {
  if (tls_) {
    SigpipeGuard guard;
    SSL_shutdown(tls_->ssl);  // one close notice, not waited for
    tls_.reset();
  }
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
  }
}

std::string BlockingSocket::localHostName() {
  // Zero-filled and passed one byte short, so the name stays terminated even if it is cut off.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

BlockingListener::~BlockingListener() { close(); }

// Takes numeric IPv4 or IPv6 addresses only; anything else, host names included, gives EINVAL.
// With port 0 the system picks a free port, which is read back into port_ below.
int BlockingListener::listen(const std::string& address, uint16_t port) {
  close();
  sockaddr_storage addr{};
  socklen_t len = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
  if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    len = sizeof *v4;
  } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    len = sizeof *v6;
  } else {
    return EINVAL;
  }
  const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  // Allows the port to be bound again while old connections on it are still in TIME_WAIT.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 8) != 0) {
    // Saved first, since closing the descriptor may change errno.
    const int e = errno;
    ::close(fd);
    return e;
  }
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.ss_family == AF_INET6 ? v6->sin6_port : v4->sin_port);
  fd_ = fd;
  return 0;
}

// Returns null on a time-out as well as on an error. The flags are needed because on Linux an
// accepted socket does not inherit non-blocking mode from the listener.
std::unique_ptr<BlockingSocket> BlockingListener::accept(int timeoutMs) {
  if (fd_ < 0) return nullptr;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return nullptr;
  const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return nullptr;
  auto socket = std::make_unique<BlockingSocket>();
  socket->adopt(fd);
  return socket;
}

void BlockingListener::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  port_ = 0;
}

}  // namespace platform::comm
