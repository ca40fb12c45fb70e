#pragma once
#include <string>

namespace devsim {

class Simulator;

// Carries out one command line of the devsim program ("w 12340",
// "motion on", "badge 1234", "drop", ... see README.md). What it prints goes
// to *output (a "?" line for a command it does not know). False for "quit".
bool runCommand(Simulator& sim, const std::string& line, std::string* output);

}  // namespace devsim
