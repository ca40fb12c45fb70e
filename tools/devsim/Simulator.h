#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/devsim/Template.h"

namespace devsim {

enum class Mode {
  Stream,  // a weight string every intervalMs
  Demand,  // a weight string each time `request` arrives
  Quiet,   // nothing unasked: a badge reader, sending badges on command only
};

struct Config {
  Mode mode = Mode::Stream;
  int intervalMs = 100;
  std::string format;                // template text (escapes allowed); empty: the preset's
  std::string preset = "polarity";   // used when format is empty; also gives the unit
  std::string unit;                  // empty: the preset's unit
  std::string request = "\\x05";     // demand mode; escapes allowed
  std::string badgeStart = "\\x02";  // framing of badge texts; escapes allowed
  std::string badgeStop = "\\r";
  double capacity = 0;  // above it the over-capacity state shows; 0: no capacity
  bool tcp = true;
  std::string address = "127.0.0.1";
  uint16_t port = 0;  // 0: any free port, see port()
  bool pty = false;
};

// A simulated weighing device: a weight indicator and a badge reader on one
// line, reachable over TCP (any number of clients, each gets every string)
// and over a pseudo-terminal. It runs its own thread from start() to stop();
// every call is safe from any thread. The calls that put bytes on the line
// (sendBadge, sendRaw, sendWeight, drop) have done so when they return.
class Simulator {
 public:
  explicit Simulator(Config config = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Opens the line(s) and starts; false with a message in *error.
  bool start(std::string* error = nullptr);
  void stop();

  uint16_t port() const { return port_; }            // TCP port (0 without TCP)
  const std::string& ptyPath() const { return ptyPath_; }  // pseudo-terminal slave ("" without)

  // The indicator's state; the next string shows it.
  void setWeight(double weight);
  void setTare(double tare);
  void setMotion(bool on);
  // Zero the scale: weight 0 (centre of zero shows whenever the weight is 0).
  void zero();
  void setOver(bool on);   // over capacity, whatever the weight
  void setUnder(bool on);  // below zero, whatever the weight (a negative weight shows it anyway)
  void setMode(char mode);  // 'G', 'T' or 'N'
  void setUnit(const std::string& unit);
  void setStreaming(bool on);  // pauses and resumes the stream mode's strings
  Reading reading() const;
  std::string currentString() const;  // the weight string as it would go out now

  // Sends badgeStart + text + badgeStop.
  void sendBadge(const std::string& text);
  // Sends bytes as they are / the current weight string once.
  void sendRaw(const std::string& bytes);
  void sendWeight();
  // Closes every TCP connection (orderly); the port keeps listening.
  void dropConnections();

  size_t connectionCount() const;
  // Waits up to timeoutMs until at least `count` TCP clients are connected.
  bool waitForConnections(size_t count, int timeoutMs) const;
  // Every byte the clients and the pseudo-terminal sent, and clearing it.
  std::string received() const;
  void clearReceived();

 private:
  struct Client;
  struct Line;
  void run();
  void onInput(const std::string& bytes, std::string& pending, const std::function<void(const std::string&)>& reply);
  void broadcast(const std::string& bytes);
  void writePty(const std::string& bytes);
  void call(std::function<void()> action);  // runs action on the simulator's thread and waits
  void wake();

  Config config_;
  WeightTemplate template_;
  std::string request_, badgeStart_, badgeStop_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Reading reading_;
  bool forcedOver_ = false, forcedUnder_ = false;
  bool streaming_ = true;
  std::string received_;
  std::vector<std::function<void()>> actions_;
  uint64_t actionsQueued_ = 0, actionsDone_ = 0;
  size_t connections_ = 0;
  bool stopping_ = false;

  // Owned by the simulator's thread once started.
  std::unique_ptr<Line> line_;
  std::thread thread_;
  uint16_t port_ = 0;
  std::string ptyPath_;
  int wakeFds_[2] = {-1, -1};
};

}  // namespace devsim
