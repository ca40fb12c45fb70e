// devsim: a simulated weight indicator and badge reader for trying the
// station without hardware. See tools/devsim/README.md.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

#include "tools/devsim/Commands.h"
#include "tools/devsim/Simulator.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void usage() {
  std::printf(
      "usage: devsim [options]\n"
      "  --mode stream|demand|badge  stream strings, answer requests, or send badges only (stream)\n"
      "  --interval MS               stream interval (100)\n"
      "  --tcp PORT                  listen on this TCP port, 0 = any free one (0)\n"
      "  --address IP                listen address (127.0.0.1)\n"
      "  --no-tcp                    no TCP listener\n"
      "  --pty                       also serve a pseudo-terminal\n"
      "  --preset NAME               weight string family (polarity); --presets lists them\n"
      "  --format TEMPLATE           weight string template (overrides the preset)\n"
      "  --unit TEXT                 unit text of the strings (from the preset)\n"
      "  --request TEXT              demand-mode request (\\x05)\n"
      "  --badge-start TEXT          badge framing (\\x02)\n"
      "  --badge-stop TEXT           (\\r)\n"
      "  --capacity N                over capacity above N (none)\n"
      "  --weight N                  starting weight (0)\n"
      "  --wait                      ignore standard input; run until SIGINT or SIGTERM\n"
      "commands on standard input: w N | tare N | motion on|off | zero | over on|off |\n"
      "  under on|off | mode g|t|n | unit TEXT | stream on|off | badge TEXT | raw TEXT |\n"
      "  send | show | drop | quit\n");
}

}  // namespace

int main(int argc, char** argv) {
  devsim::Config config;
  double weight = 0;
  bool wait = false;
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "devsim: %s needs a value\n", opt.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (opt == "--mode") {
      std::string m = value();
      if (m == "stream") config.mode = devsim::Mode::Stream;
      else if (m == "demand") config.mode = devsim::Mode::Demand;
      else if (m == "badge") config.mode = devsim::Mode::Quiet;
      else return std::fprintf(stderr, "devsim: unknown mode %s\n", m.c_str()), 2;
    } else if (opt == "--interval") config.intervalMs = std::atoi(value().c_str());
    else if (opt == "--tcp") config.port = static_cast<uint16_t>(std::atoi(value().c_str()));
    else if (opt == "--address") config.address = value();
    else if (opt == "--no-tcp") config.tcp = false;
    else if (opt == "--pty") config.pty = true;
    else if (opt == "--preset") config.preset = value();
    else if (opt == "--format") config.format = value();
    else if (opt == "--unit") config.unit = value();
    else if (opt == "--request") config.request = value();
    else if (opt == "--badge-start") config.badgeStart = value();
    else if (opt == "--badge-stop") config.badgeStop = value();
    else if (opt == "--capacity") config.capacity = std::atof(value().c_str());
    else if (opt == "--weight") weight = std::atof(value().c_str());
    else if (opt == "--wait") wait = true;
    else if (opt == "--presets") {
      for (const auto& p : devsim::presets()) std::printf("%-9s %s\n          %s\n", p.name, p.format, p.summary);
      return 0;
    } else if (opt == "--help" || opt == "-h") {
      usage();
      return 0;
    } else {
      std::fprintf(stderr, "devsim: unknown option %s\n", opt.c_str());
      usage();
      return 2;
    }
  }

  devsim::Simulator sim(config);
  std::string error;
  if (!sim.start(&error)) {
    std::fprintf(stderr, "devsim: %s\n", error.c_str());
    return 1;
  }
  sim.setWeight(weight);
  if (config.tcp) std::printf("tcp %s:%u\n", config.address.c_str(), sim.port());
  if (config.pty) std::printf("pty %s\n", sim.ptyPath().c_str());
  std::fflush(stdout);

  struct sigaction stop {};
  stop.sa_handler = [](int) { gStop = 1; };  // no SA_RESTART: a waiting read ends
  ::sigaction(SIGINT, &stop, nullptr);
  ::sigaction(SIGTERM, &stop, nullptr);
  if (wait) {
    while (!gStop) ::pause();
  } else {
    std::string line;
    std::string output;
    while (!gStop && std::getline(std::cin, line) && devsim::runCommand(sim, line, &output)) {
      std::fputs(output.c_str(), stdout);
      std::fflush(stdout);
      output.clear();
    }
  }
  sim.stop();
  return 0;
}
