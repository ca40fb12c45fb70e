/*
 * Relays each accepted connection to the target server through a Pair, which owns both sockets.
 * Socket events lead to Pass, which reads whatever is waiting; client bytes go through ToServer,
 * where RowCounter finds the rows, and server bytes go through ToClient, which splits them into
 * replies ending in a zero byte. Faults act at those two points. Each Pair writes its counts and
 * bytes into its own record in the relay's traffic vector, and stays in the relay after its
 * sockets close.
 */
#include "tools/siterelay/SiteRelay.h"

namespace comm = platform::comm;

namespace siterelay {

// A line may arrive in pieces, so line_ and fieldsNext_ outlive the call. "_T01", a names line,
// two data lines and "_E" give 2: the header sets fieldsNext_, the names line clears it, and "_E"
// expects no names.
int RowCounter::feed(const char* data, std::size_t n) {
  int rows = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = data[i];
    if (c != '\r' && c != '\n') {
      line_ += c;
      continue;
    }
    // CR LF ends a line twice; the second end finds line_ empty and counts nothing.
    if (line_.empty()) continue;
    if (line_[0] == '_') {
      fieldsNext_ = line_.size() > 1 && line_[1] != 'E';
    } else if (fieldsNext_) {
      fieldsNext_ = false;
    } else {
      ++rows;
    }
    line_.clear();
  }
  return rows;
}

// One connection: the sending site's side and the server's side.
class CSiteRelay::Pair {
 public:
  Pair(std::unique_ptr<comm::LoopSocket> client, std::uint16_t target, Faults faults, bool record, Traffic& traffic,
       std::vector<Traffic>& all)
      : client_(std::move(client)), server_(std::make_unique<comm::LoopSocket>()), faults_(faults), record_(record),
        all_(all),
        index_(static_cast<std::size_t>(&traffic - all.data())) {
    client_->setEvents(&clientSide_);
    server_->setEvents(&serverSide_);
    // Set before connect, because every callback except onSend may go through pair.
    clientSide_.pair = serverSide_.pair = this;
    clientSide_.fromClient = true;
    if (server_->connect("127.0.0.1", target) != 0) Close();
  }
  bool open() const { return client_->isOpen() || server_->isOpen(); }

 private:
  struct Side : comm::SocketEvents {
    Pair* pair = nullptr;
    bool fromClient = false;
    void onConnect(int error) override {
      if (error != 0) pair->Close();
    }
    void onSend(int) override {}
    void onReceive(int) override { pair->Pass(fromClient); }
    void onClose(int) override { pair->Close(); }
  };

  Traffic& T() { return all_[index_]; }

  void Pass(bool fromClient) {
    comm::LoopSocket& from = fromClient ? *client_ : *server_;
    char buffer[16384];
    // isOpen is tested on each turn because ToServer may close both sockets when it makes the cut.
    for (long n; from.isOpen() && (n = from.receive(buffer, sizeof buffer)) > 0;) {
      if (fromClient) ToServer(buffer, static_cast<std::size_t>(n));
      else ToClient(buffer, static_cast<std::size_t>(n));
    }
  }

  void ToServer(const char* data, std::size_t n) {
    if (faults_.cutAfterRows == 0) {
      // As it came: one write for one read, as the sender wrote it.
      T().rows += counter_.feed(data, n);
      Send(data, n);
      return;
    }
    // Passed on up to each row's end, so that the cut falls right after the
    // row that makes it.
    std::size_t from = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // Feeding single bytes shows exactly which one completes a row. That is the first CR or LF,
      // so with CR LF ends the LF leads the next piece, or is not passed on after a cut.
      if (counter_.feed(data + i, 1) == 0) continue;
      Send(data + from, i + 1 - from);
      from = i + 1;
      if (++T().rows == faults_.cutAfterRows) {
        T().cut = true;
        Close();
        return;
      }
    }
    Send(data + from, n - from);
  }

  void Send(const char* data, std::size_t n) {
    if (n == 0 || !server_->isOpen()) return;
    if (record_) T().sent.append(data, n);
    server_->send(data, n);
  }

  void ToClient(const char* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      reply_ += data[i];
      if (data[i] != '\0') continue;
      // Counted before any fault applies: with dropReply 2, replies 1 and 3 go through and
      // replyCount still reaches 3.
      const int number = ++T().replyCount;
      std::string reply;
      reply.swap(reply_);
      if (number == faults_.dropReply) continue;
      if (number == faults_.stallReply) {
        // Later replies join held_ until the timer fires, then all leave in one send.
        held_ += reply;
        stalled_ = true;
        client_->setTimer(1, faults_.stallMs, [this](platform::win::Window& w, unsigned id, std::uint64_t) {
          w.killTimer(id);
          stalled_ = false;
          Forward(held_);
          held_.clear();
        });
        continue;
      }
      if (stalled_) held_ += reply;  // keeps the order behind a held reply
      else Forward(reply);
    }
  }

  void Forward(const std::string& reply) {
    if (record_) T().replies += reply;
    if (client_->isOpen()) client_->send(reply);
  }

  void Close() {
    client_->close();
    server_->close();
  }

  std::unique_ptr<comm::LoopSocket> client_, server_;
  Side clientSide_, serverSide_;
  Faults faults_;
  bool record_;
  std::vector<Traffic>& all_;
  std::size_t index_;
  RowCounter counter_;
  std::string reply_, held_;
  bool stalled_ = false;
};

CSiteRelay::CSiteRelay(std::uint16_t port, std::uint16_t targetPort) : listener_(this), target_(targetPort) {
  // References into traffic_ stay valid only while it never reallocates, so onAccept turns
  // connections away once this room is used up.
  traffic_.reserve(4096);
  listener_.listen("127.0.0.1", port);
}

// Defined here because destroying pairs_ needs the complete Pair.
CSiteRelay::~CSiteRelay() = default;

std::uint16_t CSiteRelay::port() const { return listener_.port(); }
bool CSiteRelay::listening() const { return listener_.isOpen(); }
const std::vector<Traffic>& CSiteRelay::traffic() const { return traffic_; }

int CSiteRelay::openConnections() const {
  int n = 0;
  for (const auto& p : pairs_) n += p->open() ? 1 : 0;
  return n;
}

void CSiteRelay::onAccept(std::unique_ptr<comm::LoopSocket> connection) {
  if (traffic_.size() == traffic_.capacity()) return;  // the traffic records never move
  traffic_.emplace_back();
  pairs_.push_back(std::make_unique<Pair>(std::move(connection), target_, next_, record_, traffic_.back(), traffic_));
  next_ = Faults{};
}

}  // namespace siterelay
