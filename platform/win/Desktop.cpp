/*
 * Lets the processes of one user find each other's top-level windows through small files in a
 * common folder and post messages to them over Unix stream sockets. Window observer callbacks keep
 * the files in step with this process's windows, while lookups read the folder back and prune what
 * dead processes left. Sending abroad opens a connection, writes one fixed-size record and closes;
 * sending to a window of this process goes straight to the loop. On the receiving side the loop
 * turns socket readiness into messages to an internal endpoint window, which accepts, gathers
 * bytes until end of file and then dispatches the record.
 */
#include "platform/win/Desktop.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/sys/RuntimeDir.h"
#include "platform/win/Loop.h"
#include "platform/win/Window.h"

namespace platform::win {

namespace {

// The instance constructed last. Each one keeps the one it displaced in previous_ and puts it
// back, so instances must be destroyed in reverse order of construction.
Desktop* currentDesktop = nullptr;
constexpr std::uint32_t kMagic = 0x4E57'5848;  // "HXWN"
constexpr const char* kEndpointClass = "HalvikDesktopEndpoint";
constexpr unsigned kListenReady = WM_USER + 1, kConnectionReady = WM_USER + 2;
// Connections beyond this number are closed as soon as they are accepted, so peers that connect
// and never finish cannot use up the descriptors.
constexpr std::size_t kMaxConnections = 32;

// One record on the wire, little-endian host layout (both ends are on one host).
struct Record {
  std::uint32_t magic;
  std::uint32_t kind;
  std::uint32_t handle;
  std::uint32_t msg;
  std::uint64_t wParam;
  std::int64_t lParam;
};
// Four 4-byte fields and two 8-byte ones: 16 + 16 = 32, with no padding. The struct travels as raw
// memory, and the receiver tells a complete record by this size.
static_assert(sizeof(Record) == 32);

// False when the path and its terminating zero do not fit into sun_path, which would otherwise cut
// it short or overrun it.
bool fillAddress(sockaddr_un& a, const std::string& path) {
  std::memset(&a, 0, sizeof a);
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof a.sun_path) return false;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Signal 0 only probes for the process. EPERM means that it exists but may not be signalled, so
// ESRCH alone counts as gone.
bool processGone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

class Desktop::Endpoint : public Window {
 public:
  explicit Endpoint(Desktop& d) : desktop_(d) {
    MessageMap<Endpoint>(this).on(kListenReady, &Endpoint::onListen).on(kConnectionReady, &Endpoint::onConnection);
  }

 private:
  LResult onListen(Message&) {
    desktop_.onListenReady();
    return 0;
  }
  LResult onConnection(Message& m) {
    desktop_.onConnectionReady(static_cast<int>(m.wParam));
    return 0;
  }
  Desktop& desktop_;
};

Desktop::Desktop(Loop& loop) : loop_(loop) {
  folder_ = platform::sys::runtimeSubFolder("windows");
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("desktop: no socket");
  sockaddr_un a;
  std::string path = socketPath(::getpid());
  if (!fillAddress(a, path)) {
    ::close(listenFd_);
    throw std::runtime_error("desktop: runtime folder path too long");
  }
  ::unlink(path.c_str());
  // bind fails on a path that already exists, hence the unlink just before: an earlier process
  // with the same pid may have left its socket file behind.
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 16) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("desktop: cannot listen on " + path);
  }
  ::chmod(path.c_str(), 0600);
  // The watches name the endpoint's handle as their target, so its window has to exist before the
  // first watch is made.
  endpoint_ = std::make_unique<Endpoint>(*this);
  endpoint_->create(kEndpointClass, "", 0, {}, nullptr);
  listenWatch_ = loop_.watch(listenFd_, WATCH_READ, endpoint_->handle(), kListenReady);
  previous_ = currentDesktop;
  currentDesktop = this;
  // From here on the callbacks register new windows; the loop after it catches up on those that
  // were there before.
  loop_.addObserver(this);
  for (Window* w : loop_.topLevelWindows())
    if (registers(*w)) writeRegistration(*w);
}

// The observer goes first, so that destroying the endpoint no longer calls back into this object.
// The endpoint goes after the watches that send to it.
Desktop::~Desktop() {
  loop_.removeObserver(this);
  for (Window* w : loop_.topLevelWindows()) ::unlink(registrationPath(::getpid(), w->handle().value).c_str());
  for (auto& [fd, c] : connections_) {
    loop_.unwatch(c.first);
    ::close(fd);
  }
  loop_.unwatch(listenWatch_);
  ::close(listenFd_);
  ::unlink(socketPath(::getpid()).c_str());
  endpoint_.reset();
  currentDesktop = previous_;
}

Desktop* Desktop::instance() { return currentDesktop; }

std::string Desktop::registrationPath(int pid, std::uint32_t handle) const {
  return folder_ + "/w" + std::to_string(pid) + "-" + std::to_string(handle);
}

std::string Desktop::socketPath(int pid) const { return folder_ + "/p" + std::to_string(pid) + ".sock"; }

// Also the filter for incoming records: other processes can reach neither child windows nor the
// endpoint itself.
bool Desktop::registers(const Window& w) const {
  return w.alive() && !w.parent() && w.className() != kEndpointClass;
}

// Writes under a temporary name and renames it over the final one, so a reader in another process
// sees the old file or the new one, never half of it. The title comes last because it may contain
// line breaks.
void Desktop::writeRegistration(const Window& w) {
  std::string path = registrationPath(::getpid(), w.handle().value);
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc | std::ios::binary);
    if (!out) return;
    out << "1\n" << ::getpid() << "\n" << w.handle().value << "\n" << w.className() << "\n" << w.text();
  }
  ::chmod(tmp.c_str(), 0600);
  ::rename(tmp.c_str(), path.c_str());
}

void Desktop::created(Window& w) {
  if (registers(w)) writeRegistration(w);
}

void Desktop::destroyed(Window& w) {
  if (!w.parent()) ::unlink(registrationPath(::getpid(), w.handle().value).c_str());
}

void Desktop::changed(Window& w, Change c) {
  if (c == Change::Text && registers(w)) writeRegistration(w);
}

// Names are collected first and deleted after the scan, since deleting entries during readdir
// leaves it open what the scan still returns.
void Desktop::removeProcess(int pid) {
  if (pid == ::getpid()) return;
  DIR* d = ::opendir(folder_.c_str());
  if (!d) return;
  // The closing dash keeps pid 12 from matching the files of pid 123.
  std::string prefix = "w" + std::to_string(pid) + "-";
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n.rfind(prefix, 0) == 0) names.push_back(n);
  }
  ::closedir(d);
  for (const auto& n : names) ::unlink((folder_ + "/" + n).c_str());
  ::unlink(socketPath(pid).c_str());
}

std::vector<DesktopWindow> Desktop::windows() {
  std::vector<DesktopWindow> out;
  DIR* d = ::opendir(folder_.c_str());
  if (!d) return out;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 1 && n[0] == 'w' && n.find(".tmp") == std::string::npos) names.push_back(n);
  }
  ::closedir(d);
  // Dead pids are remembered, so each is probed once, and their files are removed after the loop.
  std::set<int> gone;
  for (const auto& n : names) {
    std::ifstream in(folder_ + "/" + n, std::ios::binary);
    std::string version, pidText, handleText;
    DesktopWindow w;
    if (!std::getline(in, version) || version != "1" || !std::getline(in, pidText) ||
        !std::getline(in, handleText) || !std::getline(in, w.className))
      continue;
    // All that follows the fourth line is the title, line breaks included; nothing left gives an
    // empty title.
    std::stringstream rest;
    rest << in.rdbuf();
    w.title = rest.str();
    try {
      w.pid = std::stoi(pidText);
      w.handle = static_cast<std::uint32_t>(std::stoul(handleText));
    } catch (const std::exception&) {
      continue;
    }
    // The contents must lead back to the file's own name: a file w12-5 that claims pid 13 is
    // skipped.
    if (n != "w" + std::to_string(w.pid) + "-" + std::to_string(w.handle)) continue;
    w.ownProcess = w.pid == ::getpid();
    // This pid is certainly alive, so the loop is asked about the handle instead. That also clears
    // files of an earlier process that had the same pid.
    if (w.ownProcess) {
      if (!loop_.window(Handle{w.handle})) {
        ::unlink((folder_ + "/" + n).c_str());
        continue;
      }
    } else if (gone.count(w.pid) || processGone(w.pid)) {
      gone.insert(w.pid);
      continue;
    }
    out.push_back(std::move(w));
  }
  for (int pid : gone) removeProcess(pid);
  return out;
}

// With several matches, the one returned depends on the order in which the directory is read.
std::optional<DesktopWindow> Desktop::findByTitle(const std::string& title) {
  for (auto& w : windows())
    if (w.title == title) return w;
  return std::nullopt;
}

std::optional<DesktopWindow> Desktop::findByTitlePrefix(const std::string& prefix) {
  for (auto& w : windows())
    if (w.title.rfind(prefix, 0) == 0) return w;
  return std::nullopt;
}

std::vector<DesktopWindow> Desktop::findByClass(const std::string& className) {
  std::vector<DesktopWindow> out;
  for (auto& w : windows())
    if (w.className == className) out.push_back(w);
  return out;
}

bool Desktop::exists(const DesktopWindow& w) {
  if (w.pid == ::getpid()) return loop_.window(Handle{w.handle}) != nullptr;
  for (const auto& x : windows())
    if (x.pid == w.pid && x.handle == w.handle) return true;
  return false;
}

bool Desktop::post(const DesktopWindow& w, unsigned msg, WParam wParam, LParam lParam) {
  return send(w, KindPost, msg, wParam, lParam);
}

bool Desktop::restoreAndRaise(const DesktopWindow& w) { return send(w, KindRaise, 0, 0, 0); }

// For another process, true means that the whole record was handed to the socket, not that the
// receiver accepted it.
bool Desktop::send(const DesktopWindow& w, Kind kind, unsigned msg, WParam wParam, LParam lParam) {
  if (w.pid == ::getpid()) {
    Window* win = loop_.window(Handle{w.handle});
    if (!win) return false;
    if (kind == KindRaise) {
      win->restoreAndRaise();
      return true;
    }
    return loop_.post(win->handle(), msg, wParam, lParam);
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un a;
  if (!fillAddress(a, socketPath(w.pid))) {
    ::close(fd);
    return false;
  }
  // Bounds the wait at one second, so a receiver that is stuck does not hold up the caller for
  // long.
  timeval tv{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    int err = errno;
    ::close(fd);
    // Nobody listens there any more: the registrations are stale.
    if (err == ECONNREFUSED || err == ENOENT) removeProcess(w.pid);
    return false;
  }
  Record r{kMagic, kind, w.handle, msg, static_cast<std::uint64_t>(wParam), static_cast<std::int64_t>(lParam)};
  // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
  // process. The close that follows marks the end of the record for the receiver.
  ssize_t n = ::send(fd, &r, sizeof r, MSG_NOSIGNAL);
  ::close(fd);
  return n == static_cast<ssize_t>(sizeof r);
}

// Accepts until the non-blocking socket has no more to give, as several connections may wait
// behind one readiness message.
void Desktop::onListenReady() {
  for (;;) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    // The peer's user id is the one the kernel holds for the connection, not something the peer
    // sends.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid() ||
        connections_.size() >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    int watch = loop_.watch(fd, WATCH_READ, endpoint_->handle(), kConnectionReady);
    connections_[fd] = {watch, Connection{}};
  }
}

void Desktop::onConnectionReady(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  char buf[64];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      it->second.second.data.append(buf, static_cast<std::size_t>(n));
      // Tested after each read, so no more than 32 + 64 = 96 bytes are ever held for one
      // connection.
      if (it->second.second.data.size() > sizeof(Record)) {  // too long: dropped
        closeConnection(fd);
        return;
      }
      continue;
    }
    if (n == 0) {
      // Closing erases the map entry that `it` points to, so the data is moved out first.
      std::string data = std::move(it->second.second.data);
      closeConnection(fd);
      handleRecord(data);
      return;
    }
    // The bytes so far stay in the map until the descriptor is ready again.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    closeConnection(fd);
    return;
  }
}

void Desktop::closeConnection(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  // Unwatched before it is closed, as the system may give the same number to the next descriptor
  // opened.
  loop_.unwatch(it->second.first);
  connections_.erase(it);
  ::close(fd);
}

void Desktop::handleRecord(const std::string& data) {
  if (data.size() != sizeof(Record)) return;
  Record r;
  std::memcpy(&r, data.data(), sizeof r);
  if (r.magic != kMagic) return;
  Window* w = loop_.window(Handle{r.handle});
  if (!w || !registers(*w)) return;
  switch (r.kind) {
    case KindRaise:
      w->restoreAndRaise();
      return;
    case KindPost:
      if (r.msg == WM_COMMAND) {
        // The lParam of WM_COMMAND identifies a control inside the sending program and would mean
        // nothing here.
        loop_.post(w->handle(), WM_COMMAND, static_cast<WParam>(r.wParam), 0);
      } else if (r.msg == WM_CLOSE || r.msg == WM_SYSCOMMAND || accepted_.count(r.msg)) {
        loop_.post(w->handle(), r.msg, static_cast<WParam>(r.wParam), static_cast<LParam>(r.lParam));
      }
      return;
    default:
      return;
  }
}

}  // namespace platform::win
