#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/devsim/Fill.h"
#include "tools/devsim/Receivers.h"
#include "tools/devsim/Template.h"

namespace devsim {

enum class Mode {
  Stream,  // a weight string every intervalMs
  Demand,  // a weight string each time `request` arrives
  Quiet,   // nothing unasked: a badge reader, sending badges on command only
  Fill,    // demand mode behind a fill controller answering its command lines
  Terminal,    // stream mode with a prompting terminal: display and keypad
  Scoreboard,  // receives display texts only
  Tally,       // demand mode with a tally printer answering its sequence enquiry
  Printer,     // a text printer: receives only
};

struct Config {
  Mode mode = Mode::Stream;
  int intervalMs = 100;
  std::string format;                // template text (escapes allowed); empty: the preset's
  std::string preset;  // used when format is empty; also gives the unit. Empty: "polarity", in tally mode "tally"
  std::string unit;                  // empty: the preset's unit
  std::string request = "\\x05";     // demand mode; escapes allowed
  std::string badgeStart = "\\x02";  // framing of badge texts; escapes allowed
  std::string badgeStop = "\\r";
  double capacity = 0;  // above it the over-capacity state shows; 0: no capacity
  bool tcp = true;
  std::string address = "127.0.0.1";
  uint16_t port = 0;  // 0: any free port, see port()
  bool pty = false;

  // Fill mode: the controller's texts (bytes, no escapes), flow per interval
  // at the fast (or single) and the dribble speed, decimals of the pre-acts.
  FillTexts fill;
  double fillRate = 200, dribbleRate = 20;
  int fillDecimals = 0;
  // Terminal mode (and a badge reader's display): display size, and the
  // framing of what the keypads and the card reader send.
  int displayLines = 2, displayWidth = 20;
  std::string entryStart = "\\x1b1*";   // keypad 1
  std::string entry2Start = "\\x1b2*";  // keypad 2
  std::string cardStart = "\\x1b3*A";   // the terminal's card reader
  std::string entryStop = "\\r";
  // Tally mode: the sequence enquiry and the template of its answer (empty:
  // the tally preset with the sequence number after the markers).
  std::string tallyRequest = "\\x14";
  std::string tallyFormat;
  // Every mode: what the station sends between these is a printed job.
  std::string printStart = "\\x1b@", printStop = "\\x0c";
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
  // Every byte the clients and the pseudo-terminal sent, and clearing it
  // (clearReceived also forgets the screens, scoreboard texts, other bytes
  // and printed jobs below).
  std::string received() const;
  void clearReceived();

  // ---- fill mode
  void fillFail(int count);  // the next `count` fill commands get the error reply
  void fillMute(int count);  // ... get no reply at all
  void fillReady();          // the next status enquiry gets the ready reply
  void fillLearned(double fast, double slow);  // pre-acts of the done reply
  void fillStep(int intervals = 1);  // runs the flow now, as that many intervals would
  FillController fill() const;       // a copy of the controller's state

  // ---- terminal mode
  // Sends a keypad entry (keypad 1 or 2): its entry start + text + stop.
  // The keypad's special texts are entries too: "[ESC]", "[NO ENTRY]",
  // an indicator key ">F<", a label jump "~NAME".
  void sendEntry(const std::string& text, int keypad = 1);
  // A badge at the terminal's card reader: card start + text + stop.
  void sendCard(const std::string& badge);
  // A special key: entry start + '[' + code + ']' + stop (0x0F zero, 0x18 restart).
  void sendKey(char code);
  std::vector<std::string> displayLines() const;  // terminal and badge modes
  std::vector<std::string> screens() const;       // the display after each text
  std::string otherReceived() const;  // what was no display text (terminal, badge and scoreboard modes)

  // ---- scoreboard mode
  std::string scoreboardText() const;
  std::vector<std::string> scoreboardShown() const;

  // ---- tally mode
  void setTallyOffline(bool on);
  void setTallySilent(bool on);  // the sequence enquiry gets no answer
  void tallyPrint();             // the printer prints a ticket of its own (its key)
  long tallySeq() const;

  // ---- printing, every mode
  std::vector<std::string> printJobs() const;
  std::vector<std::string> printedLines() const;

 private:
  struct Client;
  struct Line;
  // One connection's input state.
  struct Input {
    RequestSplitter splitter;
    std::string line;  // a fill command line under way
  };
  void run();
  Input newInput() const;
  void onInput(const std::string& bytes, Input& input, const std::function<void(const std::string&)>& reply);
  // With the lock held:
  void onText(std::string_view text, Input& input, std::vector<std::string>& replies);
  void onRequest(size_t index, std::vector<std::string>& replies);
  Reading readingLocked() const;
  void printedLocked();
  void broadcast(const std::string& bytes);
  void writePty(const std::string& bytes);
  void call(std::function<void()> action);  // runs action on the simulator's thread and waits
  void wake();

  Config config_;
  WeightTemplate template_, tallyTemplate_;
  std::string request_, badgeStart_, badgeStop_, tallyRequest_;
  std::string entryStart_, entry2Start_, cardStart_, entryStop_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Reading reading_;
  bool forcedOver_ = false, forcedUnder_ = false;
  bool streaming_ = true;
  std::string received_;
  FillController fill_;
  TerminalDisplay display_;
  ScoreboardDisplay board_;
  Printer printer_;
  size_t printedLines_ = 0;
  bool tallySilent_ = false;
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
