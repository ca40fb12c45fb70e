#include "tools/devsim/Simulator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/comm/TcpSocket.h"

namespace devsim {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes the pseudo-terminal may hold unread before further output is
// dropped, as a real line loses what nobody reads.
constexpr int kPtyBacklog = 1024;

std::string readAll(int fd) {
  std::string bytes;
  char buf[512];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      bytes.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return bytes;
  }
}

}  // namespace

struct Simulator::Client : platform::comm::SocketEvents {
  Simulator* sim = nullptr;
  std::unique_ptr<platform::comm::TcpSocket> socket;
  std::string pending;
  bool closed = false;

  void onConnect(int) override {}
  void onSend(int) override {}
  void onReceive(int) override {
    std::string bytes;
    char buf[512];
    long n;
    while ((n = socket->receive(buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    sim->onInput(bytes, pending, [this](const std::string& reply) { socket->send(reply); });
  }
  void onClose(int) override { closed = true; }
};

struct Simulator::Line {
  platform::comm::TcpListener listener;
  std::vector<std::unique_ptr<Client>> clients;
  int ptyMaster = -1;
  int ptySlave = -1;  // kept open so that the line never hangs up between users
  std::string ptyPending;

  ~Line() {
    clients.clear();
    listener.close();
    if (ptySlave >= 0) ::close(ptySlave);
    if (ptyMaster >= 0) ::close(ptyMaster);
  }
};

Simulator::Simulator(Config config) : config_(std::move(config)) {}

Simulator::~Simulator() { stop(); }

bool Simulator::start(std::string* error) {
  auto failWith = [&](const std::string& message) {
    if (error) *error = message;
    line_.reset();
    return false;
  };
  if (thread_.joinable()) return failWith("already running");
  std::string format = config_.format;
  const Preset* preset = findPreset(config_.preset);
  if (format.empty()) {
    if (!preset) return failWith("unknown preset '" + config_.preset + "'");
    format = preset->format;
  }
  std::string why;
  auto parsed = WeightTemplate::parse(format, &why);
  if (!parsed) return failWith("bad format: " + why);
  template_ = *parsed;
  reading_.unit = !config_.unit.empty() ? config_.unit : preset ? preset->unit : "";
  request_ = decodeEscapes(config_.request);
  badgeStart_ = decodeEscapes(config_.badgeStart);
  badgeStop_ = decodeEscapes(config_.badgeStop);
  if (config_.intervalMs < 1) config_.intervalMs = 1;

  line_ = std::make_unique<Line>();
  if (config_.tcp) {
    if (int e = line_->listener.listen(config_.address, config_.port); e != 0)
      return failWith("cannot listen on " + config_.address + ":" + std::to_string(config_.port) + ": " +
                      platform::comm::errorText(e));
    port_ = line_->listener.port();
  }
  if (config_.pty) {
    int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128] = {};
    if (m < 0) return failWith(std::string("posix_openpt: ") + std::strerror(errno));
    line_->ptyMaster = m;
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0)
      return failWith(std::string("pseudo-terminal: ") + std::strerror(errno));
    int s = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (s < 0) return failWith(std::string("pseudo-terminal slave: ") + std::strerror(errno));
    line_->ptySlave = s;
    termios tio{};
    if (::tcgetattr(s, &tio) == 0) {
      ::cfmakeraw(&tio);  // no echo of what the device sends until a user sets the line up
      ::tcsetattr(s, TCSANOW, &tio);
    }
    ptyPath_ = name;
  }
  if (::pipe2(wakeFds_, O_NONBLOCK | O_CLOEXEC) != 0) return failWith(std::string("pipe: ") + std::strerror(errno));
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  thread_ = std::thread([this] { run(); });
  return true;
}

void Simulator::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  thread_.join();
  line_.reset();
  for (int& fd : wakeFds_) {
    ::close(fd);
    fd = -1;
  }
  std::lock_guard lock(mutex_);
  connections_ = 0;
  changed_.notify_all();
}

void Simulator::wake() {
  char c = 1;
  if (wakeFds_[1] >= 0) (void)!::write(wakeFds_[1], &c, 1);
}

void Simulator::call(std::function<void()> action) {
  if (!thread_.joinable() || std::this_thread::get_id() == thread_.get_id()) {
    if (line_) action();
    return;
  }
  std::unique_lock lock(mutex_);
  actions_.push_back(std::move(action));
  uint64_t id = ++actionsQueued_;
  wake();
  changed_.wait(lock, [&] { return actionsDone_ >= id || stopping_; });
}

void Simulator::run() {
  Line& line = *line_;
  const auto interval = std::chrono::milliseconds(config_.intervalMs);
  auto due = Clock::now() + interval;
  for (;;) {
    std::vector<pollfd> fds;
    fds.push_back({wakeFds_[0], POLLIN, 0});
    if (line.listener.isOpen()) fds.push_back({line.listener.fd(), POLLIN, 0});
    if (line.ptyMaster >= 0) fds.push_back({line.ptyMaster, POLLIN, 0});
    size_t firstClient = fds.size();
    for (auto& c : line.clients)
      fds.push_back({c->socket->fd(), static_cast<short>(POLLIN | (c->socket->wantsWrite() ? POLLOUT : 0)), 0});
    int timeout = -1;
    if (config_.mode == Mode::Stream) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
      timeout = static_cast<int>(std::max<long long>(0, left));
    }
    ::poll(fds.data(), fds.size(), timeout);

    if (fds[0].revents) readAll(wakeFds_[0]);
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
    }

    for (size_t i = 1; i < firstClient; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == line.listener.fd()) {
        while (auto socket = line.listener.accept()) {
          auto client = std::make_unique<Client>();
          client->sim = this;
          client->socket = std::move(socket);
          client->socket->setEvents(client.get());
          line.clients.push_back(std::move(client));
        }
      } else if (fds[i].fd == line.ptyMaster) {
        std::string bytes = readAll(line.ptyMaster);
        onInput(bytes, line.ptyPending, [this](const std::string& reply) { writePty(reply); });
      }
    }
    for (size_t i = firstClient; i < fds.size(); ++i) {
      Client& c = *line.clients[i - firstClient];
      if (fds[i].revents & (POLLOUT | POLLERR | POLLHUP)) c.socket->handleWritable();
      if (!c.closed && c.socket->isOpen() && (fds[i].revents & (POLLIN | POLLERR | POLLHUP))) c.socket->handleReadable();
    }
    // Actions run once the descriptors polled above are dealt with: they may
    // drop clients.
    std::vector<std::function<void()>> actions;
    {
      std::lock_guard lock(mutex_);
      actions.swap(actions_);
    }
    for (auto& a : actions) a();
    std::erase_if(line.clients, [](const auto& c) { return c->closed || !c->socket->isOpen(); });
    {
      std::lock_guard lock(mutex_);
      actionsDone_ += actions.size();
      connections_ = line.clients.size();
      changed_.notify_all();
    }

    if (config_.mode == Mode::Stream && Clock::now() >= due) {
      bool on;
      {
        std::lock_guard lock(mutex_);
        on = streaming_;
      }
      if (on) broadcast(currentString());
      due += interval;
      if (due < Clock::now()) due = Clock::now() + interval;
    }
  }
  // Pending callers are released by stopping_.
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

void Simulator::onInput(const std::string& bytes, std::string& pending,
                        const std::function<void(const std::string&)>& reply) {
  if (bytes.empty()) return;
  {
    std::lock_guard lock(mutex_);
    received_ += bytes;
  }
  if (config_.mode != Mode::Demand || request_.empty()) return;
  pending += bytes;
  for (size_t at; (at = pending.find(request_)) != std::string::npos;) {
    reply(currentString());
    pending.erase(0, at + request_.size());
  }
  if (pending.size() >= request_.size()) pending.erase(0, pending.size() - (request_.size() - 1));
}

void Simulator::broadcast(const std::string& bytes) {
  if (!line_) return;
  for (auto& c : line_->clients)
    if (!c->closed) c->socket->send(bytes);
  writePty(bytes);
}

void Simulator::writePty(const std::string& bytes) {
  if (!line_ || line_->ptyMaster < 0) return;
  int unread = 0;
  if (::ioctl(line_->ptySlave, FIONREAD, &unread) == 0 && unread + static_cast<int>(bytes.size()) > kPtyBacklog)
    return;
  (void)!::write(line_->ptyMaster, bytes.data(), bytes.size());
}

void Simulator::setWeight(double weight) {
  std::lock_guard lock(mutex_);
  reading_.weight = weight;
}

void Simulator::setTare(double tare) {
  std::lock_guard lock(mutex_);
  reading_.tare = tare;
}

void Simulator::setMotion(bool on) {
  std::lock_guard lock(mutex_);
  reading_.motion = on;
}

void Simulator::zero() { setWeight(0); }

void Simulator::setOver(bool on) {
  std::lock_guard lock(mutex_);
  forcedOver_ = on;
}

void Simulator::setUnder(bool on) {
  std::lock_guard lock(mutex_);
  forcedUnder_ = on;
}

void Simulator::setMode(char mode) {
  std::lock_guard lock(mutex_);
  reading_.mode = mode == 'T' || mode == 't' ? 'T' : mode == 'N' || mode == 'n' ? 'N' : 'G';
}

void Simulator::setUnit(const std::string& unit) {
  std::lock_guard lock(mutex_);
  reading_.unit = unit;
}

void Simulator::setStreaming(bool on) {
  std::lock_guard lock(mutex_);
  streaming_ = on;
}

Reading Simulator::reading() const {
  std::lock_guard lock(mutex_);
  Reading r = reading_;
  r.zero = r.weight == 0;
  r.under = forcedUnder_ || r.weight < 0;
  r.over = forcedOver_ || (config_.capacity > 0 && r.weight > config_.capacity);
  return r;
}

std::string Simulator::currentString() const { return template_.render(reading()); }

void Simulator::sendBadge(const std::string& text) {
  call([this, framed = badgeStart_ + text + badgeStop_] { broadcast(framed); });
}

void Simulator::sendRaw(const std::string& bytes) {
  call([this, bytes] { broadcast(bytes); });
}

void Simulator::sendWeight() {
  call([this] { broadcast(currentString()); });
}

void Simulator::dropConnections() {
  call([this] {
    for (auto& c : line_->clients) {
      c->socket->close();
      c->closed = true;
    }
  });
}

size_t Simulator::connectionCount() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool Simulator::waitForConnections(size_t count, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return connections_ >= count; });
}

std::string Simulator::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void Simulator::clearReceived() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

}  // namespace devsim
