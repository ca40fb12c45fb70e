/*
 * Runs a simulated device on one thread that polls a wake pipe, a TCP listener, a pseudo-terminal
 * and the TCP clients. Received bytes go from onInput() through the connection's splitter to
 * onText() or onRequest(), and the replies go back to the sender alone, whereas broadcast()
 * reaches the whole line. Setters change the shared state under mutex_, and the next string
 * rendered picks it up. Calls that write to the line queue an action through call() and wait until
 * run() has carried it out. start() must finish its setup before the thread begins, and stop()
 * joins the thread before it releases the line.
 */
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

// Ends on end of file, on an error and on "nothing more to read" alike. The descriptor must be
// non-blocking, or the last read would stall the simulator's thread; the wake pipe and the
// pseudo-terminal master are both opened that way.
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

// One TCP connection with its own input state. It is the event receiver of the socket it owns, so
// it must stay at a fixed address, which is why the line holds clients by pointer.
struct Simulator::Client : platform::comm::SocketEvents {
  Simulator* sim = nullptr;
  std::unique_ptr<platform::comm::TcpSocket> socket;
  Input input;
  bool closed = false;

  void onConnect(int) override {}
  void onSend(int) override {}
  void onReceive(int) override {
    std::string bytes;
    char buf[512];
    long n;
    while ((n = socket->receive(buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    sim->onInput(bytes, input, [this](const std::string& reply) { socket->send(reply); });
  }
  // Only marks the client: this can be called from within the socket's own handlers while run()
  // walks the list, so run() erases it later in the round.
  void onClose(int) override { closed = true; }
};

// Owns the descriptors of the line, so that resetting line_ closes them, both in stop() and when
// start() fails halfway.
struct Simulator::Line {
  platform::comm::TcpListener listener;
  std::vector<std::unique_ptr<Client>> clients;
  int ptyMaster = -1;
  int ptySlave = -1;  // kept open so that the line never hangs up between users
  Input ptyInput;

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
  const std::string presetName =
      !config_.preset.empty() ? config_.preset : config_.mode == Mode::Tally ? "tally" : "polarity";
  // Looked up even when a format is given, because the preset may still supply the unit; an
  // unknown name is an error only when its format is needed.
  const Preset* preset = findPreset(presetName);
  if (format.empty()) {
    if (!preset) return failWith("unknown preset '" + presetName + "'");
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
  // With an interval of 0 the due time would never move ahead of the clock, and run() would spin
  // without waiting.
  if (config_.intervalMs < 1) config_.intervalMs = 1;
  tallyRequest_ = decodeEscapes(config_.tallyRequest);
  entryStart_ = decodeEscapes(config_.entryStart);
  entry2Start_ = decodeEscapes(config_.entry2Start);
  cardStart_ = decodeEscapes(config_.cardStart);
  entryStop_ = decodeEscapes(config_.entryStop);
  if (config_.mode == Mode::Tally) {
    std::string tally = config_.tallyFormat.empty()
                            ? "\\x02{sign}{weight:7}{unit}{mode}{status}{offline}{printed}{seq:06}\\r\\n"
                            : config_.tallyFormat;
    auto parsedTally = WeightTemplate::parse(tally, &why);
    if (!parsedTally) return failWith("bad tally format: " + why);
    tallyTemplate_ = *parsedTally;
  }
  {
    // Fresh receivers mean that a restart does not continue a half-received text or job.
    // printedLines_ has to go back to 0 together with the new printer, since it counts that
    // printer's lines. received_ is left as it was.
    std::lock_guard lock(mutex_);
    fill_ = FillController(config_.fill);
    fill_.fastRate = config_.fillRate;
    fill_.dribbleRate = config_.dribbleRate;
    fill_.decimals = config_.fillDecimals;
    display_ = TerminalDisplay(config_.displayLines, config_.displayWidth);
    board_ = ScoreboardDisplay();
    printer_ = Printer(decodeEscapes(config_.printStart), decodeEscapes(config_.printStop),
                       config_.mode == Mode::Printer || config_.mode == Mode::Tally);
    printedLines_ = 0;
  }

  line_ = std::make_unique<Line>();
  line_->ptyInput = newInput();
  if (config_.tcp) {
    if (int e = line_->listener.listen(config_.address, config_.port); e != 0)
      return failWith("cannot listen on " + config_.address + ":" + std::to_string(config_.port) + ": " +
                      platform::comm::errorText(e));
    // Asked of the listener, because a configured port of 0 lets the system choose one.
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
  // Non-blocking at both ends: run() can drain the pipe until it is empty, and wake() cannot hang
  // on a full one.
  if (::pipe2(wakeFds_, O_NONBLOCK | O_CLOEXEC) != 0) return failWith(std::string("pipe: ") + std::strerror(errno));
  {
    // An earlier stop() leaves the flag set, and run() would then leave its loop in the first
    // round.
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
  // The flag is set before the wake, so the thread finds it when poll() returns. Without the wake,
  // a mode that does not tick could sleep on in poll() and the join would not end.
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
  // A failed write to a full pipe does no harm, since the bytes already in it wake the thread.
  if (wakeFds_[1] >= 0) (void)!::write(wakeFds_[1], &c, 1);
}

// Runs the action at once on the simulator's own thread, where waiting would deadlock. Without a
// running thread and without a line the action is dropped silently. The action is called without
// mutex_ held and must lock for itself; the caller must not hold the mutex either.
void Simulator::call(std::function<void()> action) {
  if (!thread_.joinable() || std::this_thread::get_id() == thread_.get_id()) {
    if (line_) action();
    return;
  }
  std::unique_lock lock(mutex_);
  actions_.push_back(std::move(action));
  // The number works as a ticket: with 4 actions queued so far this one gets 5, and the wait ends
  // once actionsDone_ reaches 5. stop() also ends the wait, in which case the action may not have
  // run.
  uint64_t id = ++actionsQueued_;
  wake();
  changed_.wait(lock, [&] { return actionsDone_ >= id || stopping_; });
}

void Simulator::run() {
  Line& line = *line_;
  const auto interval = std::chrono::milliseconds(config_.intervalMs);
  // Other modes send nothing by the clock, so they poll without a timeout.
  const bool ticking = config_.mode == Mode::Stream || config_.mode == Mode::Terminal || config_.mode == Mode::Fill;
  auto due = Clock::now() + interval;
  for (;;) {
    std::vector<pollfd> fds;
    fds.push_back({wakeFds_[0], POLLIN, 0});
    if (line.listener.isOpen()) fds.push_back({line.listener.fd(), POLLIN, 0});
    if (line.ptyMaster >= 0) fds.push_back({line.ptyMaster, POLLIN, 0});
    // Clients come last in fds, in list order, so entry i belongs to clients[i - firstClient].
    // This holds through the round because accepting only appends and erasing waits until both
    // loops are done.
    size_t firstClient = fds.size();
    for (auto& c : line.clients)
      fds.push_back({c->socket->fd(), static_cast<short>(POLLIN | (c->socket->wantsWrite() ? POLLOUT : 0)), 0});
    int timeout = -1;
    if (ticking) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
      // Clamped at 0, because poll() takes a negative timeout as "wait for ever" and an overdue
      // tick would then hang.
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
          // Each connection has its own splitter, so halves of a request from two clients are
          // never joined.
          client->input = newInput();
          client->socket->setEvents(client.get());
          line.clients.push_back(std::move(client));
        }
      } else if (fds[i].fd == line.ptyMaster) {
        std::string bytes = readAll(line.ptyMaster);
        onInput(bytes, line.ptyInput, [this](const std::string& reply) { writePty(reply); });
      }
    }
    for (size_t i = firstClient; i < fds.size(); ++i) {
      Client& c = *line.clients[i - firstClient];
      if (fds[i].revents & (POLLOUT | POLLERR | POLLHUP)) c.socket->handleWritable();
      // Checked again, since handling the write side may have closed the connection.
      if (!c.closed && c.socket->isOpen() && (fds[i].revents & (POLLIN | POLLERR | POLLHUP))) c.socket->handleReadable();
    }
    // Actions run once the descriptors polled above are dealt with: they may
    // drop clients.
    std::vector<std::function<void()>> actions;
    {
      std::lock_guard lock(mutex_);
      // Taken out under the lock but run without it, because actions such as sendWeight() lock
      // mutex_ themselves.
      actions.swap(actions_);
    }
    for (auto& a : actions) a();
    std::erase_if(line.clients, [](const auto& c) { return c->closed || !c->socket->isOpen(); });
    {
      std::lock_guard lock(mutex_);
      // Counted only after the erase and in the same locked step as connections_, so a caller
      // returning from dropConnections() already finds the dropped clients gone from the count.
      actionsDone_ += actions.size();
      connections_ = line.clients.size();
      changed_.notify_all();
    }

    if (ticking && Clock::now() >= due) {
      bool on;
      {
        std::lock_guard lock(mutex_);
        // In fill mode a tick only moves the flow on; strings go out there on request or on
        // command.
        on = streaming_ && config_.mode != Mode::Fill;
        if (config_.mode == Mode::Fill) fill_.tick(reading_);
      }
      if (on) broadcast(currentString());
      // Adding the interval keeps the rate steady in spite of small delays, while a long delay is
      // not made up by a burst. With an interval of 100 and due at 1000, a tick at 1030 sets 1100,
      // but one at 1250 sets 1350.
      due += interval;
      if (due < Clock::now()) due = Clock::now() + interval;
    }
  }
  // Pending callers are released by stopping_.
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

// The order matters: onRequest() takes index 0 as the weight request and index 1 as the tally
// enquiry. In the other modes the list is empty and all input is text.
Simulator::Input Simulator::newInput() const {
  std::vector<std::string> requests;
  if (config_.mode == Mode::Demand || config_.mode == Mode::Fill || config_.mode == Mode::Tally)
    requests.push_back(request_);
  if (config_.mode == Mode::Tally) requests.push_back(tallyRequest_);
  return Input{RequestSplitter(std::move(requests)), {}};
}

void Simulator::onInput(const std::string& bytes, Input& input,
                        const std::function<void(const std::string&)>& reply) {
  if (bytes.empty()) return;
  // Replies are gathered under the lock and sent after it is released, in request order, so that
  // writing to the line does not hold up other callers.
  std::vector<std::string> replies;
  {
    std::lock_guard lock(mutex_);
    received_ += bytes;
    input.splitter.feed(
        bytes, [&](std::string_view text) { onText(text, input, replies); },
        [&](size_t index) { onRequest(index, replies); });
  }
  for (const std::string& r : replies) reply(r);
}

void Simulator::onText(std::string_view text, Input& input, std::vector<std::string>& replies) {
  // The printer sees the text first and takes out the printed jobs; the receivers of the mode get
  // only what is left.
  const std::string rest = printer_.feed(text);
  switch (config_.mode) {
    case Mode::Fill:
      for (char c : rest) {
        if (c != '\r') {
          if (input.line.size() < 256) input.line += c;  // a runaway line is cut, not kept growing
          continue;
        }
        std::string answer = fill_.command(input.line, reading_);
        input.line.clear();
        if (!answer.empty()) replies.push_back(std::move(answer));
      }
      break;
    case Mode::Terminal:
    case Mode::Quiet: display_.feed(rest); break;
    case Mode::Scoreboard: board_.feed(rest); break;
    case Mode::Tally:
      // Every line it prints is a ticket: the next string shows the printed marker.
      if (printer_.lines().size() > printedLines_) reading_.printed = true;
      break;
    default: break;
  }
  // Kept for the next comparison: going from 3 lines to 5 sets the printed marker, staying at 5
  // does not.
  printedLines_ = printer_.lines().size();
}

void Simulator::onRequest(size_t index, std::vector<std::string>& replies) {
  if (index == 0) {
    replies.push_back(template_.render(readingLocked()));
  } else if (!tallySilent_) {
    // Counted before rendering, so the answer carries the new number: with seq at 7 it reports 8.
    // A silent printer leaves both the number and the marker untouched.
    printedLocked();
    replies.push_back(tallyTemplate_.render(readingLocked()));
  } else {
    return;
  }
  reading_.printed = false;  // the marker has been reported
}

void Simulator::printedLocked() {
  ++reading_.seq;
  reading_.printed = true;
}

// Walks the client list without a lock, so it has to run on the simulator's thread; the public
// senders get there through call().
void Simulator::broadcast(const std::string& bytes) {
  if (!line_) return;
  for (auto& c : line_->clients)
    if (!c->closed) c->socket->send(bytes);
  writePty(bytes);
}

void Simulator::writePty(const std::string& bytes) {
  if (!line_ || line_->ptyMaster < 0) return;
  int unread = 0;
  // FIONREAD on the slave gives what the user has not read yet. A string that would pass the limit
  // is dropped whole: 994 unread plus 30 is 1024 and goes out, 995 plus 30 does not. If the query
  // fails, the string is written anyway.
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
  // Upper and lower case are both accepted, and an unknown letter falls back to 'G'.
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
  return readingLocked();
}

// Works out zero, under and over on a copy, so the stored reading never holds a stale flag. The
// capacity itself is not yet over: with 500, a weight of 500 is within and 500.5 is over.
Reading Simulator::readingLocked() const {
  Reading r = reading_;
  r.zero = r.weight == 0;
  r.under = forcedUnder_ || r.weight < 0;
  r.over = forcedOver_ || (config_.capacity > 0 && r.weight > config_.capacity);
  return r;
}

// Locks through reading(), so it must not be called with mutex_ held.
std::string Simulator::currentString() const { return template_.render(reading()); }

void Simulator::sendBadge(const std::string& text) {
  // The framed text is captured by value, because a call released by stop() can return while the
  // action is still queued.
  call([this, framed = badgeStart_ + text + badgeStop_] { broadcast(framed); });
}

void Simulator::sendRaw(const std::string& bytes) {
  call([this, bytes] { broadcast(bytes); });
}

void Simulator::sendWeight() {
  // Rendered when the action runs, so it shows the state at sending time, not at the time of the
  // call.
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

// The count is updated at the end of a round of run(), so a client counts once it has been
// accepted there, not as soon as its own connect succeeds. Gives false if the time runs out first.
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
  display_.forget();
  board_.forget();
  printer_.forget();
  // Goes with printer_.forget(): with an old count of 5 left here, the first new line would not be
  // seen as new and the printed marker would be missed.
  printedLines_ = 0;
}

// ---------------------------------------------------------------- fill mode

void Simulator::fillFail(int count) {
  std::lock_guard lock(mutex_);
  fill_.failNext(count);
}

void Simulator::fillMute(int count) {
  std::lock_guard lock(mutex_);
  fill_.muteNext(count);
}

void Simulator::fillReady() {
  std::lock_guard lock(mutex_);
  fill_.reportReady();
}

void Simulator::fillLearned(double fast, double slow) {
  std::lock_guard lock(mutex_);
  fill_.setLearned(fast, slow);
}

void Simulator::fillStep(int intervals) {
  std::lock_guard lock(mutex_);
  // All steps run under one lock, so a tick of the simulator's thread cannot fall between them.
  // They come on top of the timed ticks and do not shift them.
  for (int i = 0; i < intervals; ++i) fill_.tick(reading_);
}

FillController Simulator::fill() const {
  std::lock_guard lock(mutex_);
  return fill_;
}

// ---------------------------------------------------------------- terminal mode

void Simulator::sendEntry(const std::string& text, int keypad) {
  // A keypad number other than 2 is taken as keypad 1.
  sendRaw((keypad == 2 ? entry2Start_ : entryStart_) + text + entryStop_);
}

void Simulator::sendCard(const std::string& badge) { sendRaw(cardStart_ + badge + entryStop_); }

void Simulator::sendKey(char code) { sendRaw(entryStart_ + '[' + code + ']' + entryStop_); }

std::vector<std::string> Simulator::displayLines() const {
  std::lock_guard lock(mutex_);
  return display_.lines();
}

std::vector<std::string> Simulator::screens() const {
  std::lock_guard lock(mutex_);
  return display_.screens();
}

std::string Simulator::otherReceived() const {
  std::lock_guard lock(mutex_);
  // Only terminal and quiet mode feed display_, so in modes other than these and scoreboard the
  // result is empty.
  return config_.mode == Mode::Scoreboard ? board_.other() : display_.other();
}

// ---------------------------------------------------------------- scoreboard mode

std::string Simulator::scoreboardText() const {
  std::lock_guard lock(mutex_);
  return board_.current();
}

std::vector<std::string> Simulator::scoreboardShown() const {
  std::lock_guard lock(mutex_);
  return board_.shown();
}

// ---------------------------------------------------------------- tally mode

void Simulator::setTallyOffline(bool on) {
  std::lock_guard lock(mutex_);
  reading_.offline = on;
}

void Simulator::setTallySilent(bool on) {
  std::lock_guard lock(mutex_);
  tallySilent_ = on;
}

void Simulator::tallyPrint() {
  std::lock_guard lock(mutex_);
  // Sends nothing; the ticket shows in the next string. From seq 4 this makes 5, which a weight
  // request then reports with the marker, while a tally enquiry counts once more and reports 6.
  printedLocked();
}

long Simulator::tallySeq() const {
  std::lock_guard lock(mutex_);
  return reading_.seq;
}

// ---------------------------------------------------------------- printing

std::vector<std::string> Simulator::printJobs() const {
  std::lock_guard lock(mutex_);
  return printer_.jobs();
}

std::vector<std::string> Simulator::printedLines() const {
  std::lock_guard lock(mutex_);
  // A line still being printed is missing here until its line end or the end of its job arrives.
  return printer_.lines();
}

}  // namespace devsim
