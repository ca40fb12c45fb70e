#include "tools/devsim/Commands.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "tools/devsim/Simulator.h"

namespace devsim {

namespace {

bool onOff(const std::string& word, bool& value) {
  if (word == "on" || word == "1") return value = true, true;
  if (word == "off" || word == "0") return !(value = false);
  return false;
}

bool number(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0';
}

}  // namespace

bool runCommand(Simulator& sim, const std::string& line, std::string* output) {
  std::istringstream in(line);
  std::string verb, arg;
  in >> verb;
  std::getline(in >> std::ws, arg);
  while (!arg.empty() && std::isspace(static_cast<unsigned char>(arg.back()))) arg.pop_back();
  bool flag = false;
  double value = 0;
  std::string out;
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
    out = showBytes(sim.currentString()) + "   (" + std::to_string(sim.connectionCount()) + " connected)\n";
    std::string got = sim.received();
    if (!got.empty()) out += "received: " + showBytes(got) + "\n";
    sim.clearReceived();
  } else {
    out = "? " + line + "\n";
  }
  if (output) *output += out;
  return true;
}

}  // namespace devsim
