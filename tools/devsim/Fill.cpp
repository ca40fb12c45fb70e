/*
 * Plays the controller's side of a load-out. command() finds which configured text a line starts
 * with, then changes settings or the phase and builds the reply; tick() raises the weight while
 * the phase is Fast or Dribble. The two meet in phase_, drop_ and the caller's Reading. A preset
 * must come before a start, and with several drops each DropWait needs another start until the
 * last drop ends in Done.
 */
#include "tools/devsim/Fill.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace devsim {

namespace {

// A whole number and nothing else.
bool wholeNumber(const std::string& text, int& value) {
  // strtol would turn an empty text into 0 with nothing left over, and the test below would accept
  // it.
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // An overflowing number comes back as LONG_MAX or LONG_MIN and fails the range test.
  if (*end != '\0' || v < 0 || v > 99999) return false;
  value = static_cast<int>(v);
  return true;
}

// "BBvvvvvv": a two-digit bin (or index) and a weight, as the station sends
// a preset or a pre-act.
bool binAndWeight(const std::string& text, int& bin, double& weight) {
  if (text.size() < 3 || !std::isdigit(static_cast<unsigned char>(text[0])) ||
      !std::isdigit(static_cast<unsigned char>(text[1])))
    return false;
  // "0325000" gives bin 3 and weight 25000.
  bin = (text[0] - '0') * 10 + (text[1] - '0');
  const char* rest = text.c_str() + 2;
  char* end = nullptr;
  weight = std::strtod(rest, &end);
  while (*end == ' ') ++end;
  return end != rest && *end == '\0' && weight >= 0;
}

}  // namespace

bool FillTexts::set(const std::string& name, const std::string& bytes) {
  struct Named {
    const char* name;
    std::string FillTexts::*text;
  };
  // Holds member pointers rather than addresses, so one static table serves every FillTexts
  // object.
  static const Named kNames[] = {
      {"FILLENQ", &FillTexts::enq},         {"FILLRST", &FillTexts::reset},      {"FILLSPD", &FillTexts::speed},
      {"FILLGATE", &FillTexts::gate},       {"FILLDROP", &FillTexts::drops},     {"FILLPRST", &FillTexts::preset},
      {"FILLSPRC", &FillTexts::slowPreact}, {"FILLFPRC", &FillTexts::fastPreact}, {"FILLPST", &FillTexts::pauseTime},
      {"FILLSTRT", &FillTexts::start},      {"FILLSTOP", &FillTexts::stop},      {"FILLPS", &FillTexts::pause},
      {"FILLDMP", &FillTexts::dump},        {"ZRO", &FillTexts::zero},           {"GRS", &FillTexts::gross},
      {"NET", &FillTexts::net},             {"FILLIDLE", &FillTexts::idle},      {"FILLRUN", &FillTexts::run},
      {"FILLRDY", &FillTexts::ready},       {"FILLDPG", &FillTexts::dribble},    {"FILLDONE", &FillTexts::done},
      {"FILLDRP", &FillTexts::dropWait},    {"FILLERR", &FillTexts::error},
  };
  for (const Named& n : kNames)
    if (name == n.name) {
      this->*n.text = bytes;
      return true;
    }
  return false;
}

FillController::FillController(FillTexts texts) : texts_(std::move(texts)) {}

// Stays in force from then on: reset() does not clear it.
void FillController::setLearned(double fast, double slow) {
  learnedSet_ = true;
  learnedFast_ = fast;
  learnedSlow_ = slow;
}

// Touches only settings and progress; pending failures and mutes, learned pre-acts, the rates and
// the log survive.
void FillController::reset() {
  phase_ = Phase::Idle;
  bin_ = speed_ = gate_ = drops_ = 1;
  drop_ = pauseTime_ = 0;
  preset_ = fastPreact_ = slowPreact_ = 0;
}

// The weight at which the current drop's flow is cut: its share of the way
// from the starting weight to the preset, less the (slow) pre-act.
double FillController::target() const {
  // From 1000 to a preset of 25000 in 3 drops, the targets are 9000, 17000 and 25000.
  return startWeight_ + (preset_ - startWeight_) * drop_ / std::max(drops_, 1);
}

// With a target of 9000 and a slow pre-act of 50, flow is cut at 8950.
double FillController::dropEnd() const { return target() - slowPreact_; }

std::string FillController::doneReply() const {
  double scale = std::pow(10.0, std::clamp(decimals, 0, 4));
  double fast = learnedSet_ ? learnedFast_ : fastPreact_, slow = learnedSet_ ? learnedSlow_ : slowPreact_;
  // The clamps hold the fields to 4 and 5 digits, so the reply's length is fixed. With no
  // decimals, pre-acts of 500 and 50 become "050000050".
  long f = std::clamp(std::lround(fast * scale), 0L, 9999L), s = std::clamp(std::lround(slow * scale), 0L, 99999L);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04ld%05ld", f, s);
  return reply(texts_.done + digits);
}

std::string FillController::status() {
  // Overrides the phase for a single enquiry, then clears itself.
  if (readyOnce_) {
    readyOnce_ = false;
    return reply(texts_.ready);
  }
  switch (phase_) {
    case Phase::Fast: return reply(texts_.run);
    case Phase::Dribble: return reply(texts_.dribble);
    case Phase::DropWait: return reply(texts_.dropWait);
    case Phase::Done: return doneReply();
    // A paused fill answers with the idle text, as there is no reply of its own for it.
    case Phase::Idle:
    case Phase::Paused: break;
  }
  return reply(texts_.idle);
}

std::string FillController::command(const std::string& line, Reading& r) {
  enum What { Enq, Reset, Speed, Gate, Drops, Preset, Slow, Fast, PauseTime, Start, Stop, Pause, Dump, Zero, Gross, Net };
  struct Cmd {
    const std::string* text;
    What what;
    const char* name;
  };
  const Cmd cmds[] = {
      {&texts_.enq, Enq, "FILLENQ"},          {&texts_.reset, Reset, "FILLRST"},
      {&texts_.speed, Speed, "FILLSPD"},      {&texts_.gate, Gate, "FILLGATE"},
      {&texts_.drops, Drops, "FILLDROP"},     {&texts_.preset, Preset, "FILLPRST"},
      {&texts_.slowPreact, Slow, "FILLSPRC"}, {&texts_.fastPreact, Fast, "FILLFPRC"},
      {&texts_.pauseTime, PauseTime, "FILLPST"}, {&texts_.start, Start, "FILLSTRT"},
      {&texts_.stop, Stop, "FILLSTOP"},       {&texts_.pause, Pause, "FILLPS"},
      {&texts_.dump, Dump, "FILLDMP"},        {&texts_.zero, Zero, "ZRO"},
      {&texts_.gross, Gross, "GRS"},          {&texts_.net, Net, "NET"},
  };
  // The longest command text the line begins with.
  const Cmd* cmd = nullptr;
  // Data follows the text without a separator, so if one text began another, the shorter match
  // would take part of the command for data. Empty texts are skipped because they would match
  // every line.
  for (const Cmd& c : cmds)
    if (!c.text->empty() && line.compare(0, c.text->size(), *c.text) == 0 &&
        (!cmd || c.text->size() > cmd->text->size()))
      cmd = &c;
  if (!cmd) {
    log_.push_back("? " + line);
    return "";
  }
  const std::string data = line.substr(cmd->text->size());
  switch (cmd->what) {  // the indicator's commands: no reply, no faults
    case Zero: r.weight = 0; return "";
    case Gross: r.mode = 'G'; return "";
    case Net: r.mode = 'N'; return "";
    default: break;
  }
  std::string entry = data.empty() ? std::string(cmd->name) : std::string(cmd->name) + " " + data;
  // Mutes are used up before failures, and a status enquiry uses one up too, since it is answered
  // only further down.
  if (mutes_ > 0) {
    --mutes_;
    log_.push_back(entry + " (lost)");
    return "";
  }
  if (failures_ > 0) {
    --failures_;
    log_.push_back(entry + " (refused)");
    return reply(texts_.error);
  }
  bool ok = true;
  int n = 0, bin = 0;
  double w = 0;
  switch (cmd->what) {
    case Enq: return status();  // not logged: the station asks all the time
    case Reset: reset(); break;
    // Stored only when valid; otherwise `ok` turns false, the old value stays and the error reply
    // goes out.
    case Speed: if ((ok = wholeNumber(data, n) && (n == 1 || n == 2))) speed_ = n; break;
    case Gate: if ((ok = wholeNumber(data, n) && (n == 1 || n == 2))) gate_ = n; break;
    case Drops: if ((ok = wholeNumber(data, n) && n >= 1)) drops_ = n; break;
    case PauseTime: if ((ok = wholeNumber(data, n))) pauseTime_ = n; break;
    case Preset:
      if ((ok = binAndWeight(data, bin, w))) bin_ = bin, preset_ = w;
      break;
    // The two-digit prefix must be present but is not kept; bin_ comes from the preset alone.
    case Slow: if ((ok = binAndWeight(data, bin, w))) slowPreact_ = w; break;
    case Fast: if ((ok = binAndWeight(data, bin, w))) fastPreact_ = w; break;
    case Start:
      if (!(ok = preset_ > 0)) break;
      if (phase_ == Phase::Paused) {
        phase_ = resumeTo_;
      } else if (phase_ == Phase::DropWait) {
        // startWeight_ is left alone here, so target() still divides the original span.
        ++drop_;
        phase_ = Phase::Fast;
      } else if (phase_ == Phase::Idle || phase_ == Phase::Done) {
        startWeight_ = r.weight;
        drop_ = 1;
        phase_ = Phase::Fast;
      }
      r.motion = true;
      break;
    case Stop:
      // The preset and other settings remain, so a later start begins a new fill from the weight
      // then shown.
      phase_ = Phase::Idle;
      r.motion = false;
      break;
    case Pause:
      // In the other phases a pause is acknowledged but changes nothing.
      if (phase_ == Phase::Fast || phase_ == Phase::Dribble) {
        resumeTo_ = phase_;
        phase_ = Phase::Paused;
        r.motion = false;
      }
      break;
    default: break;  // dump: acknowledged
  }
  log_.push_back(ok ? entry : entry + " (refused)");
  // A command carried out is acknowledged with the done reply whatever the phase; only an enquiry
  // reports the phase.
  return ok ? doneReply() : reply(texts_.error);
}

void FillController::tick(Reading& r) {
  if (phase_ != Phase::Fast && phase_ != Phase::Dribble) return;
  const double end = dropEnd();
  // The minimum step keeps a zero or negative rate from stalling the fill.
  const double next = r.weight + std::max(phase_ == Phase::Fast ? fastRate : dribbleRate, 0.001);
  if (next >= end) {
    // At 8900 with a rate of 200 and the cut at 8950, the weight stops at 8950 and not 9100.
    r.weight = std::max(r.weight, end);  // a load already past the cut is not taken off
    r.motion = false;
    phase_ = drop_ < drops_ ? Phase::DropWait : Phase::Done;
    return;
  }
  r.weight = next;
  r.motion = true;
  // With a target of 9000 and a fast pre-act of 500, dribbling starts at 8500. If the fast pre-act
  // is not above the slow one, the cut comes first and this never applies.
  if (phase_ == Phase::Fast && speed_ == 2 && r.weight >= target() - fastPreact_) phase_ = Phase::Dribble;
}

}  // namespace devsim
