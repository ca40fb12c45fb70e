/*
 * Ties TCP sockets to the thread's window loop by turning posted messages into socket calls and
 * owner events. A host name goes to a look-up worker, whose notice posts WM_HOSTFOUND; the
 * addresses found are then tried one by one. Descriptor readiness arrives as WM_SOCKETREADY, goes
 * into the TcpSocket and comes back through the private event methods to the owner. After steps
 * that can change the descriptor or the wish to write, rewatch() brings the loop's watch up to
 * date. An owner may delete a socket or listener inside an event, so the readiness handlers test
 * their window before touching members again.
 */
#include "platform/comm/LoopSocket.h"

#include "platform/comm/HostLookup.h"
#include "platform/win/Loop.h"

#include <cerrno>

namespace platform::comm {

namespace win = platform::win;

LoopSocket::LoopSocket(SocketEvents* events) : events_(events), socket_(std::make_unique<TcpSocket>(static_cast<SocketEvents*>(this))) {
  makeWindow();
}

LoopSocket::LoopSocket(std::unique_ptr<TcpSocket> accepted) : events_(nullptr), socket_(std::move(accepted)) {
  socket_->setEvents(this);
  makeWindow();
  rewatch();
}

// The window must outlive close(), because rewatch() does nothing once the window is gone and the
// loop's watch would stay.
LoopSocket::~LoopSocket() {
  close();
  destroy();
}

void LoopSocket::makeWindow() {
  win::MessageMap<LoopSocket>(this)
      .on(WM_SOCKETREADY, &LoopSocket::onReady)
      .on(WM_HOSTFOUND, &LoopSocket::onHostFound);
  if (win::Loop::currentOrNull()) create("HalvikSocket", "", 0, {}, nullptr);
}

int LoopSocket::connect(const std::string& host, std::uint16_t port) {
  close();
  error_ = 0;
  createFailed_ = false;
  win::Loop* loop = win::Loop::currentOrNull();
  if (detail::isIpAddress(host) || !loop || !alive()) {
    const int error = socket_->connect(host, port);
    createFailed_ = socket_->createFailed();
    rewatch();
    return error;
  }
  resolving_ = true;
  port_ = port;
  // A message already posted cannot be called back, so it carries its look-up's number: if a
  // second connect() replaces look-up 1 with 2, a late message with wParam 1 is ignored. The
  // notice captures the window handle, not this object, so the worker never touches the socket.
  const std::uint64_t serial = ++lookupSerial_;
  const win::Handle window = handle();
  lookup_ = detail::startLookup(host, port, false, [loop, window, serial] {
    loop->postFromOtherThread(window, WM_HOSTFOUND, static_cast<win::WParam>(serial));
  });
  return 0;
}

void LoopSocket::cancelLookup() {
  if (lookup_) detail::endLookup(*lookup_);
  lookup_.reset();
  resolving_ = false;
  addresses_.clear();
}

win::LResult LoopSocket::onHostFound(win::Message& m) {
  if (!lookup_ || static_cast<std::uint64_t>(m.wParam) != lookupSerial_) return 0;  // an earlier look-up
  bool ok;
  std::vector<std::string> found;
  {
    // The block releases this lock before cancelLookup(), which takes the same mutex through
    // endLookup() and would otherwise deadlock. The texts are copied out because the look-up may
    // be freed there; addresses_ is filled afterwards since cancelLookup() clears it.
    std::lock_guard lock(lookup_->mutex);
    ok = lookup_->ok;
    for (const detail::Address& a : lookup_->addresses) {
      std::string text = detail::addressText(a);
      if (!text.empty()) found.push_back(std::move(text));
    }
  }
  cancelLookup();
  addresses_ = std::move(found);
  int error = ok && !addresses_.empty() ? tryNext() : (error_ = EHOSTUNREACH);
  rewatch();
  if (error != 0) {
    pending_.clear();
    if (events_) events_->onConnect(error);
  }
  return 0;
}

int LoopSocket::tryNext() {
  int error = EHOSTUNREACH;
  while (!addresses_.empty()) {
    // Copied and removed before the attempt, so a failed address is not tried again when
    // onConnect() comes back here for the next.
    const std::string next = addresses_.front();
    addresses_.erase(addresses_.begin());
    error = socket_->connect(next, port_);
    createFailed_ = socket_->createFailed();
    if (error == 0) return 0;
  }
  error_ = error;
  return error;
}

std::size_t LoopSocket::send(const void* data, std::size_t size) {
  if (resolving_ || socket_->isConnecting()) {
    // Held here until the connection is made: an address that fails takes
    // nothing with it to the next one.
    const std::size_t room = TcpSocket::kMaxQueued - std::min(TcpSocket::kMaxQueued, pending_.size());
    // With 10 bytes of room, a send of 25 keeps 10, sets ENOBUFS and returns 10; the caller still
    // has the other 15.
    const std::size_t taken = std::min(size, room);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    pending_.insert(pending_.end(), bytes, bytes + taken);
    if (taken < size) error_ = ENOBUFS;
    return taken;
  }
  const std::size_t n = socket_->send(data, size);
  rewatch();
  return n;
}

void LoopSocket::close() {
  cancelLookup();
  pending_.clear();
  socket_->close();
  rewatch();
}

void LoopSocket::rewatch() {
  win::Loop* loop = win::Loop::currentOrNull();
  if (!loop || !alive()) return;
  const int fd = socket_->fd();
  const unsigned events = win::WATCH_READ | (socket_->wantsWrite() ? win::WATCH_WRITE : 0u);
  // A changed descriptor gets a new watch, while the same one only has its events changed, and
  // only when they differ. A descriptor below 0 leaves no watch.
  if (fd != watchFd_) {
    if (watch_) loop->unwatch(watch_);
    watch_ = 0;
    watchFd_ = fd;
    if (fd >= 0) watch_ = loop->watch(fd, events, handle(), WM_SOCKETREADY);
    watchEvents_ = events;
  } else if (watch_ && events != watchEvents_) {
    loop->changeWatch(watch_, events);
    watchEvents_ = events;
  }
}

win::LResult LoopSocket::onReady(win::Message& m) {
  if (static_cast<int>(m.wParam) != socket_->fd()) return 0;  // a descriptor of an earlier connection
  const unsigned ready = static_cast<unsigned>(m.lParam);
  // An event handler may delete this socket: its window then goes with it.
  const win::Handle self = handle();
  win::Loop& loop = win::Loop::current();
  const int fd = socket_->fd();
  if (ready & win::WATCH_WRITE) socket_->handleWritable();
  if (!loop.window(self)) return 0;
  // The readiness was that of this descriptor: not of the next address's.
  if ((ready & (win::WATCH_READ | win::WATCH_ERROR | win::WATCH_HANGUP)) && socket_->fd() == fd)
    socket_->handleReadable();
  if (!loop.window(self)) return 0;
  rewatch();
  return 0;
}

void LoopSocket::onConnect(int error) {
  if (error != 0 && !addresses_.empty()) {
    // The next address of the name, unseen by the owner.
    if (tryNext() == 0) return;
    error = error_;
  }
  addresses_.clear();
  if (error == 0) {
    error_ = 0;
    if (!pending_.empty()) {
      // Held output is passed on before the owner hears of the connection, so whatever the owner
      // sends from its handler follows it in order.
      std::vector<std::uint8_t> out;
      out.swap(pending_);
      socket_->send(out.data(), out.size());
    }
  } else {
    pending_.clear();
  }
  if (events_) events_->onConnect(error);
}

void LoopSocket::onSend(int error) {
  if (events_) events_->onSend(error);
}
void LoopSocket::onReceive(int error) {
  if (events_) events_->onReceive(error);
}
void LoopSocket::onClose(int error) {
  if (events_) events_->onClose(error);
}

// ---------------------------------------------------------------- listener

LoopListener::LoopListener(ListenerEvents* events) : events_(events) {
  win::MessageMap<LoopListener>(this).on(WM_LISTENREADY, &LoopListener::onReady);
  if (win::Loop::currentOrNull()) create("HalvikListener", "", 0, {}, nullptr);
}

LoopListener::~LoopListener() {
  close();
  destroy();
}

int LoopListener::listen(const std::string& address, std::uint16_t port, int backlog) {
  close();
  const int error = listener_.listen(address, port, backlog);
  if (error == 0) watch();
  return error;
}

void LoopListener::watch() {
  win::Loop* loop = win::Loop::currentOrNull();
  if (loop && alive() && !watch_ && listener_.isOpen())
    watch_ = loop->watch(listener_.fd(), win::WATCH_READ, handle(), WM_LISTENREADY);
}

void LoopListener::close() {
  if (watch_) {
    if (win::Loop* loop = win::Loop::currentOrNull()) loop->unwatch(watch_);
    watch_ = 0;
  }
  if (alive()) killTimer(1);
  listener_.close();
}

win::LResult LoopListener::onReady(win::Message& m) {
  if (static_cast<int>(m.wParam) != listener_.fd()) return 0;
  const win::Handle self = handle();
  win::Loop& loop = win::Loop::current();
  for (;;) {
    std::unique_ptr<TcpSocket> accepted = listener_.accept();
    if (!accepted) {
      const int error = listener_.lastError();
      if (error == ECONNABORTED || error == EINTR) continue;
      // With the queue empty (EAGAIN) the watch stays. After other errors the connection may still
      // be waiting and the descriptor readable, which would wake the loop again and again, so the
      // watch is dropped until the timer restores it after kRestMs.
      if (error != EAGAIN && error != EWOULDBLOCK && watch_) {
        loop.unwatch(watch_);
        watch_ = 0;
        setTimer(1, kRestMs, [this](win::Window& w, unsigned id, std::uint64_t) {
          w.killTimer(id);
          watch();
        });
      }
      return 0;
    }
    // The constructor is private and open to this class as a friend, which std::make_unique is
    // not.
    std::unique_ptr<LoopSocket> connection(new LoopSocket(std::move(accepted)));
    if (events_) events_->onAccept(std::move(connection));
    if (!loop.window(self) || !listener_.isOpen()) return 0;  // closed or deleted by the owner
  }
}

}  // namespace platform::comm
