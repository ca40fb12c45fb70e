#pragma once
// CSiteRelay: stands between two sites on the site line. It listens on a
// port of its own and passes every connection on to the other site's server,
// byte for byte both ways, on the loop of the thread that made it. Faults
// can be set for the connections to come: the line cut once a number of
// rows has been passed on, one reply lost, or one reply held back. It keeps
// the bytes each way of every connection.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/comm/LoopSocket.h"

namespace siterelay {

struct Faults {
  int cutAfterRows = 0;    // > 0: both sides closed once this many rows went through
  int dropReply = 0;       // > 0: that reply (counted from 1) is not passed on
  int stallReply = 0;      // > 0: that reply is passed on only after stallMs
  unsigned stallMs = 0;
};

// What went through one connection.
struct Traffic {
  std::string sent;     // from the sending site
  std::string replies;  // from the server
  int rows = 0, replyCount = 0;
  bool cut = false;
};

class CSiteRelay : public platform::comm::ListenerEvents {
 public:
  // Listens on 127.0.0.1:`port` (0: any free port) for the server at
  // 127.0.0.1:`targetPort`.
  CSiteRelay(std::uint16_t port, std::uint16_t targetPort);
  ~CSiteRelay() override;
  std::uint16_t port() const;
  bool listening() const;

  // Faults for the next connection only (then none again).
  void setNextFaults(const Faults& faults) { next_ = faults; }
  const std::vector<Traffic>& traffic() const;
  // Whether the bytes are kept (they are by default; the counts always are).
  void setRecording(bool on) { record_ = on; }
  // Connections that are still open.
  int openConnections() const;

  void onAccept(std::unique_ptr<platform::comm::LoopSocket> connection) override;

 private:
  class Pair;
  platform::comm::LoopListener listener_;
  std::uint16_t target_;
  Faults next_;
  bool record_ = true;
  std::vector<std::unique_ptr<Pair>> pairs_;
  mutable std::vector<Traffic> traffic_;
};

// Counts the data rows in site line bytes: lines that are neither a stream's
// header ("_T01", "_S02", "_E"), nor the field names after a header, nor
// empty. State carries over between calls.
class RowCounter {
 public:
  // The rows completed by these bytes.
  int feed(const char* data, std::size_t n);

 private:
  std::string line_;
  bool fieldsNext_ = false;
};

}  // namespace siterelay
