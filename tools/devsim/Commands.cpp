/*
 * Turns one typed line into calls on a Simulator and gathers the text to print. runCommand splits
 * off the verb, handles the indicator's commands itself and passes what it does not match to
 * modeCommand. The argument parsers sit inside the conditions, so a malformed argument falls
 * through the chain and ends in the same "?" line as an unknown verb. Nothing is kept between
 * lines here: the state lives in the Simulator.
 */
#include "tools/devsim/Commands.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "tools/devsim/Simulator.h"

namespace devsim {

namespace {

// Sets `value` only for a recognised word. The return lines assign first and then yield true: by
// the comma operator for on, by negating the assigned false for off.
bool onOff(const std::string& word, bool& value) {
  if (word == "on" || word == "1") return value = true, true;
  if (word == "off" || word == "0") return !(value = false);
  return false;
}

// The whole text must be used up, so "12kg" fails while "1e3" gives 1000. `value` is overwritten
// even on failure, so callers use it only after true.
bool number(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0';
}

// The switch has no default, so a compiler can warn about a phase added later; "?" covers a value
// outside the enum.
const char* phaseName(FillController::Phase phase) {
  switch (phase) {
    case FillController::Phase::Idle: return "idle";
    case FillController::Phase::Fast: return "running";
    case FillController::Phase::Dribble: return "dribbling";
    case FillController::Phase::DropWait: return "between drops";
    case FillController::Phase::Paused: return "paused";
    case FillController::Phase::Done: return "done";
  }
  return "?";
}

// Takes whole numbers from 0 to 1000000: "2.5" is refused because the cast gives 2. The range is
// tested before the cast, as converting a number too large for int is undefined. `value` is
// untouched on failure.
bool count(const std::string& text, int& value) {
  double v = 0;
  if (!number(text, v) || v < 0 || v > 1000000 || v != static_cast<int>(v)) return false;
  value = static_cast<int>(v);
  return true;
}

// The fill, terminal, tally and print commands; false when `verb` is none of them.
bool modeCommand(Simulator& sim, const std::string& verb, const std::string& arg, std::string& out) {
  std::istringstream words(arg);
  std::string sub, rest;
  words >> sub;
  // "err 3" gives sub "err" and rest "3". With a single word this read fails and `rest` stays
  // empty, which the bare forms test for.
  std::getline(words >> std::ws, rest);
  bool flag = false;
  int n = 0;
  double a = 0, b = 0;
  if (verb == "fill") {
    if (sub == "err" && count(rest, n)) sim.fillFail(n);
    else if (sub == "mute" && count(rest, n)) sim.fillMute(n);
    else if (sub == "ready" && rest.empty()) sim.fillReady();
    else if (sub == "step" && (rest.empty() || count(rest, n))) sim.fillStep(rest.empty() ? 1 : n);
    else if (sub == "learned") {
      // Needs exactly two numbers: a missing one fails in number() as empty text, and a third word
      // lands in `extra`.
      std::istringstream values(rest);
      std::string x, y, extra;
      values >> x >> y >> extra;
      if (!number(x, a) || !number(y, b) || !extra.empty()) return false;
      sim.fillLearned(a, b);
    } else if (sub.empty()) {
      // Held by value, so the controller's figures and log below come from one call; the weight is
      // fetched separately.
      FillController f = sim.fill();
      std::ostringstream text;
      text << phaseName(f.phase()) << ": bin " << f.bin() << ", preset " << f.preset() << ", pre-acts "
           << f.fastPreact() << " / " << f.slowPreact() << ", speed " << f.speed() << ", gate " << f.gate()
           << ", drop " << f.drop() << " of " << f.drops() << ", weight " << sim.reading().weight << "\n";
      for (const std::string& line : f.log()) text << "  " << showBytes(line) << "\n";
      out = text.str();
    } else {
      return false;
    }
  } else if (verb == "key" && !arg.empty()) sim.sendEntry(decodeEscapes(arg), 1);
  else if (verb == "key2" && !arg.empty()) sim.sendEntry(decodeEscapes(arg), 2);
  else if (verb == "card" && !arg.empty()) sim.sendCard(arg);
  else if (verb == "esc" && arg.empty()) sim.sendEntry("[ESC]");
  else if (verb == "noentry" && arg.empty()) sim.sendEntry("[NO ENTRY]");
  else if (verb == "ikey" && arg.size() == 1) sim.sendEntry(">" + arg + "<");
  else if (verb == "label" && !arg.empty()) sim.sendEntry("~" + arg);
  else if (verb == "zerokey" && arg.empty()) sim.sendKey('\x0f');
  else if (verb == "restartkey" && arg.empty()) sim.sendKey('\x18');
  else if (verb == "screen" && arg.empty()) {
    // The bars make trailing blanks on a display line visible.
    for (const std::string& line : sim.displayLines()) out += "|" + line + "|\n";
    std::string other = sim.otherReceived();
    if (!other.empty()) out += "other: " + showBytes(other) + "\n";
  } else if (verb == "board" && arg.empty()) {
    out = "[" + showBytes(sim.scoreboardText()) + "]   (" + std::to_string(sim.scoreboardShown().size()) + " shown)\n";
  } else if (verb == "tally") {
    // A known word with a bad argument, such as "tally offline maybe", matches no branch and ends
    // in the false below.
    if (sub == "offline" && onOff(rest, flag)) sim.setTallyOffline(flag);
    else if (sub == "silent" && onOff(rest, flag)) sim.setTallySilent(flag);
    else if (sub == "print" && rest.empty()) sim.tallyPrint();
    else if (sub.empty()) out = "sequence " + std::to_string(sim.tallySeq()) + "\n";
    else return false;
  } else if (verb == "printed" && arg.empty()) {
    for (const std::string& line : sim.printedLines()) out += showBytes(line) + "\n";
    out += "(" + std::to_string(sim.printJobs().size()) + " jobs)\n";
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool runCommand(Simulator& sim, const std::string& line, std::string* output) {
  std::istringstream in(line);
  std::string verb, arg;
  in >> verb;
  // Takes the rest of the line with its inner spaces; the loop below strips trailing white space,
  // so "zero " still counts as having no argument.
  std::getline(in >> std::ws, arg);
  while (!arg.empty() && std::isspace(static_cast<unsigned char>(arg.back()))) arg.pop_back();
  bool flag = false;
  double value = 0;
  std::string out;
  // A blank line is not an error: it prints nothing and the session goes on.
  if (verb.empty()) return true;
  if (verb == "quit" || verb == "q") return false;
  if ((verb == "w" || verb == "weight") && number(arg, value)) sim.setWeight(value);
  else if (verb == "tare" && number(arg, value)) sim.setTare(value);
  else if (verb == "motion" && onOff(arg, flag)) sim.setMotion(flag);
  else if (verb == "zero" && arg.empty()) sim.zero();
  else if (verb == "over" && onOff(arg, flag)) sim.setOver(flag);
  else if (verb == "under" && onOff(arg, flag)) sim.setUnder(flag);
  else if (verb == "mode" && arg.size() == 1 && std::string("GTNgtn").find(arg[0]) != std::string::npos)
    sim.setMode(static_cast<char>(std::toupper(static_cast<unsigned char>(arg[0]))));
  else if (verb == "unit" && !arg.empty()) sim.setUnit(decodeEscapes(arg));
  else if (verb == "stream" && onOff(arg, flag)) sim.setStreaming(flag);
  else if (verb == "badge" && !arg.empty()) sim.sendBadge(arg);
  else if (verb == "raw" && !arg.empty()) sim.sendRaw(decodeEscapes(arg));
  else if (verb == "send") sim.sendWeight();
  else if (verb == "drop") sim.dropConnections();
  else if (verb == "show") {
    // Received bytes are cleared once shown, so the next "show" does not repeat them.
    out = showBytes(sim.currentString()) + "   (" + std::to_string(sim.connectionCount()) + " connected)\n";
    std::string got = sim.received();
    if (!got.empty()) out += "received: " + showBytes(got) + "\n";
    sim.clearReceived();
  } else if (!modeCommand(sim, verb, arg, out)) {
    out = "? " + line + "\n";
  }
  // Appends, so text the caller already holds is kept; a null `output` discards the text.
  if (output) *output += out;
  return true;
}

}  // namespace devsim
