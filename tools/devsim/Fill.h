#pragma once
// A load-out (fill) controller behind a weight indicator: it takes its
// commands as lines ending in CR, answers each with a status reply, and
// while it runs makes the indicator's weight climb drop by drop towards the
// preset less the pre-act. A plain object without threads; the simulator
// drives it on its own thread under its lock.
#include <string>
#include <vector>

#include "tools/devsim/Template.h"

namespace devsim {

// The command and reply texts, as bytes (a command is the start of a line;
// its data follows it up to the CR). The defaults are those of the fill
// controller profile of the default station database.
struct FillTexts {
  // commands
  std::string enq = "F?", reset = "FR", speed = "FS", gate = "FG", drops = "FN", preset = "FP";
  std::string slowPreact = "FL", fastPreact = "FF", pauseTime = "FT", start = "FB", stop = "FX";
  std::string pause = "FH", dump = "FM";
  std::string zero = "Z", gross = "G", net = "N";  // the indicator's own commands
  // replies, each followed by CR; done carries the pre-acts after it
  std::string idle = "SI", run = "SR", ready = "SY", dribble = "SP", done = "SD", dropWait = "SW", error = "SE";

  // Sets the text called NAME (the profile's field name: FILLENQ ... FILLDMP,
  // ZRO, GRS, NET, FILLIDLE ... FILLERR); false for an unknown name.
  bool set(const std::string& name, const std::string& bytes);
};

class FillController {
 public:
  enum class Phase { Idle, Fast, Dribble, DropWait, Paused, Done };

  explicit FillController(FillTexts texts = {});

  // One command line (without its CR); changes `reading` (weight, mode,
  // motion) and returns the reply bytes, "" for none.
  std::string command(const std::string& line, Reading& reading);
  // One interval of flow while filling.
  void tick(Reading& reading);

  // The next `count` fill commands are answered with the error reply and
  // not carried out / are lost without a reply. 0 ends it.
  void failNext(int count) { failures_ = count; }
  void muteNext(int count) { mutes_ = count; }
  // The next status enquiry is answered with the ready reply.
  void reportReady() { readyOnce_ = true; }
  // Pre-acts reported in the done reply instead of the ones set.
  void setLearned(double fast, double slow);

  // Weight gained per interval at the fast (or single) and dribble speeds;
  // decimals of the pre-acts in the done reply (the station's weighing
  // unit's).
  double fastRate = 200, dribbleRate = 20;
  int decimals = 0;

  Phase phase() const { return phase_; }
  int bin() const { return bin_; }
  double preset() const { return preset_; }
  double fastPreact() const { return fastPreact_; }
  double slowPreact() const { return slowPreact_; }
  int speed() const { return speed_; }
  int gate() const { return gate_; }
  int drops() const { return drops_; }
  int drop() const { return drop_; }  // the drop under way or last done, from 1
  int pauseTime() const { return pauseTime_; }
  // Every fill command line carried out or refused, by its profile name
  // with its data ("FILLPRST 03 25000"), in order.
  const std::vector<std::string>& log() const { return log_; }
  void clearLog() { log_.clear(); }

 private:
  std::string reply(const std::string& text) const { return text + "\r"; }
  std::string doneReply() const;
  std::string status();
  void reset();
  double dropEnd() const;
  double target() const;

  FillTexts texts_;
  Phase phase_ = Phase::Idle, resumeTo_ = Phase::Fast;
  int bin_ = 1, speed_ = 1, gate_ = 1, drops_ = 1, drop_ = 0, pauseTime_ = 0;
  double preset_ = 0, fastPreact_ = 0, slowPreact_ = 0;
  double startWeight_ = 0;
  bool learnedSet_ = false;
  double learnedFast_ = 0, learnedSlow_ = 0;
  int failures_ = 0, mutes_ = 0;
  bool readyOnce_ = false;
  std::vector<std::string> log_;
};

}  // namespace devsim
