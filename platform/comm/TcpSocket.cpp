/*
 * Runs TCP connections as a small state machine (closed, connecting, connected) driven by
 * readiness from an event loop or from pump(). While connecting, either kind of readiness leads to
 * finishConnect(), which settles the attempt, flushes early output and raises the first events.
 * Afterwards readable input is only announced, and the owner fetches it with receive(), while
 * output that the kernel did not take waits in a buffer until the socket is writable. Every way of
 * ending a connection goes through release(), which resets the shared state. The listener hands
 * accepted descriptors to new sockets that start out connected.
 */
#include "platform/comm/TcpSocket.h"

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::comm {

namespace {

std::atomic<int> createFailure{0};

// How much close() reads and drops at most while draining.
constexpr size_t kCloseDrainLimit = 64 * 1024;

// Notices when an event handler deletes the socket: the destructor clears the
// innermost flag, and each guard passes that on to the one outside it.
class AliveGuard {
 public:
  // Guards nest when a handler calls back into the socket: the newest one saves the outer flag and
  // puts the address of its own flag in the slot.
  explicit AliveGuard(bool*& slot) : slot_(slot), outer_(slot) { slot_ = &alive_; }
  ~AliveGuard() {
    // A socket that still exists gets the outer flag back. After deletion slot_ refers to freed
    // memory, so it is left untouched and the outer guard is told through its own flag, which is
    // still on the stack.
    if (alive_)
      slot_ = outer_;
    else if (outer_)
      *outer_ = false;
  }
  bool alive() const { return alive_; }

 private:
  bool alive_ = true;
  bool*& slot_;
  bool* outer_;
};

bool resolve(const std::string& host, uint16_t port, sockaddr_storage& addr, socklen_t& len) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) return false;
  // The address is copied out because the list it lies in is freed next; the first entry of the
  // list is the one used.
  std::memcpy(&addr, found->ai_addr, found->ai_addrlen);
  len = found->ai_addrlen;
  ::freeaddrinfo(found);
  return true;
}

uint16_t portOf(const sockaddr_storage& a) {
  return ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&a)->sin6_port
                                       : reinterpret_cast<const sockaddr_in*>(&a)->sin_port);
}

}  // namespace

void TcpSocket::setCreateFailure(int error) { createFailure.store(error); }

std::string errorText(int error) { return error ? std::strerror(error) : std::string(); }

int winsockError(int error) {
  struct Pair {
    int posix, winsock;
  };
  static constexpr Pair kPairs[] = {
      {EINTR, 10004},        {EBADF, 10009},         {EACCES, 10013},       {EFAULT, 10014},
      {EINVAL, 10022},       {EMFILE, 10024},        {EWOULDBLOCK, 10035},  {EINPROGRESS, 10036},
      {EALREADY, 10037},     {ENOTSOCK, 10038},      {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},
      {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},   {EPROTONOSUPPORT, 10043},
      {EOPNOTSUPP, 10045},   {EAFNOSUPPORT, 10047},  {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},
      {ENETDOWN, 10050},     {ENETUNREACH, 10051},   {ENETRESET, 10052},    {ECONNABORTED, 10053},
      {ECONNRESET, 10054},   {EPIPE, 10054},         {ENOBUFS, 10055},      {EISCONN, 10056},
      {ENOTCONN, 10057},     {ESHUTDOWN, 10058},     {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},
      {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},
  };
  if (error == 0) return 0;
  // ECONNRESET and EPIPE both give 10054, so the mapping cannot be reversed; an errno outside the
  // table, such as ENOENT, falls through to 10022.
  for (const Pair& p : kPairs)
    if (p.posix == error) return p.winsock;
  return 10022;
}

TcpSocket::TcpSocket(SocketEvents* events) : events_(events) {}

TcpSocket::~TcpSocket() {
  if (alive_) *alive_ = false;
  close();
}

int TcpSocket::connect(const std::string& host, uint16_t port) {
  close();
  error_ = 0;
  createFailed_ = false;
  sockaddr_storage addr{};
  socklen_t len = 0;
  if (!resolve(host, port, addr, len)) return error_ = EHOSTUNREACH;
  const int refused = createFailure.load();
  // A simulated failure sets errno and yields -1, so it takes the same path below as a real
  // failure of ::socket().
  int fd = refused ? (errno = refused, -1) : ::socket(addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    createFailed_ = true;
    return error_ = errno;
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 && errno != EINPROGRESS) {
    error_ = errno;
    ::close(fd);
    return error_;
  }
  // Even a connection made at once is announced through the event loop.
  fd_ = fd;
  state_ = State::Connecting;
  return 0;
}

void TcpSocket::adopt(int fd) {
  // Takes ownership of the descriptor without closing an earlier one, so the socket must be a new
  // one, as in TcpListener::accept().
  fd_ = fd;
  state_ = State::Connected;
}

bool TcpSocket::wantsWrite() const {
  return state_ == State::Connecting || (state_ == State::Connected && queuedOutput() > 0);
}

void TcpSocket::finishConnect() {
  int err = 0;
  socklen_t len = sizeof err;
  // SO_ERROR holds the outcome of a non-blocking connect, but zero can also mean that nothing has
  // been decided yet, which is why the peer is asked for next.
  if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  if (err == 0) {
    sockaddr_storage peer{};
    socklen_t plen = sizeof peer;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) {
      if (errno == ENOTCONN) return;  // still under way
      err = errno;
    }
  }
  AliveGuard guard(alive_);
  if (err != 0) {
    error_ = err;
    // Released before the event, so the handler finds a closed socket and may start a new
    // connect().
    release();
    if (events_) events_->onConnect(err);
    return;
  }
  state_ = State::Connected;
  flush();
  if (events_) events_->onConnect(0);
  // The handler may have deleted or closed the socket; alive() is tested first because state_ can
  // be read only while the object exists.
  if (!guard.alive() || state_ != State::Connected) return;
  if (queuedOutput() == 0) {
    sendBlocked_ = false;
    if (events_) events_->onSend(0);
  } else {
    sendBlocked_ = true;
  }
}

void TcpSocket::handleReadable() {
  if (state_ == State::Connecting) return finishConnect();
  if (state_ != State::Connected) return;
  // Peeking leaves the byte for receive() and still tells waiting data, an orderly end (0) and a
  // failure apart.
  uint8_t byte;
  ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) {
    if (events_) events_->onReceive(0);
  } else if (n == 0) {
    closeByPeer(0);
  } else if (errno != EAGAIN && errno != EINTR) {
    closeByPeer(errno);
  }
}

void TcpSocket::handleWritable() {
  if (state_ == State::Connecting) return finishConnect();
  if (state_ != State::Connected) return;
  if (!flush()) return;  // the failure shows as a close on the read side
  // onSend is raised once per blockage: the flag is set when output has to be queued and cleared
  // here when the queue has drained.
  if (queuedOutput() == 0 && sendBlocked_) {
    sendBlocked_ = false;
    if (events_) events_->onSend(0);
  }
}

bool TcpSocket::pump(int timeoutMs) {
  if (fd_ < 0) return false;
  pollfd p{fd_, static_cast<short>(POLLIN | (wantsWrite() ? POLLOUT : 0)), 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  AliveGuard guard(alive_);
  if (p.revents & (POLLOUT | POLLERR | POLLHUP)) handleWritable();
  // The write step may have raised an event whose handler deleted or closed the socket. Errors and
  // hang-ups go to both steps, since a connecting socket needs finishConnect() and a connected one
  // shows its end on the read side.
  if (guard.alive() && fd_ >= 0 && (p.revents & (POLLIN | POLLERR | POLLHUP))) handleReadable();
  return true;
}

void TcpSocket::closeByPeer(int error) {
  // The error is kept because release() leaves error_ alone. No member is touched after the event,
  // since the handler may delete the socket.
  error_ = error;
  release();
  if (events_) events_->onClose(error);
}

long TcpSocket::receive(void* buffer, size_t capacity) {
  if (state_ != State::Connected || capacity == 0) return 0;
  for (;;) {
    ssize_t n = ::recv(fd_, buffer, capacity, MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    error_ = errno;
    return -1;
  }
}

bool TcpSocket::flush() {
  while (outStart_ < out_.size()) {
    ssize_t n = ::send(fd_, out_.data() + outStart_, out_.size() - outStart_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      outStart_ += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    error_ = n < 0 ? errno : EPIPE;
    out_.clear();
    outStart_ = 0;
    return false;
  }
  // Sent bytes are skipped by moving outStart_, and the front is cut off only when more than half
  // is sent. Of 100 bytes, 40 sent ones stay in place, while 60 sent ones are erased and 40 bytes
  // remain.
  if (outStart_ == out_.size()) {
    out_.clear();
    outStart_ = 0;
  } else if (outStart_ > out_.size() / 2) {
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(outStart_));
    outStart_ = 0;
  }
  return true;
}

size_t TcpSocket::send(const void* data, size_t size) {
  if (state_ == State::Closed) {
    error_ = ENOTCONN;
    return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t sent = 0;
  // Direct sending needs an empty queue; otherwise new bytes would overtake older ones.
  if (state_ == State::Connected && queuedOutput() == 0) {
    while (sent < size) {
      ssize_t n = ::send(fd_, bytes + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      error_ = n < 0 ? errno : EPIPE;
      return sent;
    }
  }
  // If the kernel takes 20000 of 100000 bytes, 80000 remain and the empty queue has room for
  // 65536, so 85536 is returned with ENOBUFS.
  size_t room = kMaxQueued - queuedOutput();
  size_t queued = std::min(size - sent, room);
  if (queued > 0) {
    out_.insert(out_.end(), bytes + sent, bytes + sent + queued);
    sendBlocked_ = true;
  }
  if (sent + queued < size) error_ = ENOBUFS;
  return sent + queued;
}

void TcpSocket::close() {
  if (fd_ < 0) return;
  if (state_ == State::Connected) {
    flush();
    ::shutdown(fd_, SHUT_WR);
    // On Linux, closing a socket with unread input resets the connection, and the peer could lose
    // output it has not read yet. The limit stops a peer that keeps sending from holding the
    // caller here.
    uint8_t scrap[256];
    for (size_t drained = 0; drained < kCloseDrainLimit;) {
      ssize_t n = ::recv(fd_, scrap, sizeof scrap, MSG_DONTWAIT);
      if (n <= 0) break;
      drained += static_cast<size_t>(n);
    }
    ::shutdown(fd_, SHUT_RDWR);
  }
  release();
}

void TcpSocket::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  state_ = State::Closed;
  out_.clear();
  outStart_ = 0;
  sendBlocked_ = false;
}

std::string TcpSocket::peerAddress() const {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  if (state_ != State::Connected || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const void* a = peer.ss_family == AF_INET6 ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr)
                                             : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&peer)->sin_addr);
  return ::inet_ntop(peer.ss_family, a, text, sizeof text) ? text : "";
}

uint16_t TcpSocket::peerPort() const {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  if (state_ != State::Connected || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return 0;
  return portOf(peer);
}

std::string TcpSocket::lastErrorText() const { return errorText(error_); }

TcpListener::~TcpListener() { close(); }

int TcpListener::listen(const std::string& address, uint16_t port, int backlog) {
  close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Only address text is accepted: a host name ends in EINVAL without a lookup.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || !found) return error_ = EINVAL;
  int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int one = 1;
  if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      ::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, backlog) != 0) {
    error_ = errno;
    if (fd >= 0) ::close(fd);
    ::freeaddrinfo(found);
    return error_;
  }
  ::freeaddrinfo(found);
  // Asks the kernel for the bound address, because with port 0 the number is chosen during bind().
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  port_ = portOf(bound);
  fd_ = fd;
  return error_ = 0;
}

std::unique_ptr<TcpSocket> TcpListener::accept(SocketEvents* events) {
  if (fd_ < 0) return nullptr;
  int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return nullptr;
  }
  auto socket = std::make_unique<TcpSocket>(events);
  socket->adopt(fd);
  return socket;
}

void TcpListener::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  port_ = 0;
}

}  // namespace platform::comm
