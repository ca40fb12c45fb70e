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

// The one thing the signal handler touches: a volatile sig_atomic_t may be written in a handler
// and read by the loops in main.
volatile std::sig_atomic_t gStop = 0;

void usage() {
  std::printf(
      "usage: devsim [options]\n"
      "  --mode MODE                 stream | demand | badge | fill | terminal | scoreboard | tally |\n"
      "                              printer (stream); see tools/devsim/README.md\n"
      "  --interval MS               stream interval (100)\n"
      "  --tcp PORT                  listen on this TCP port, 0 = any free one (0)\n"
      "  --address IP                listen address (127.0.0.1)\n"
      "  --no-tcp                    no TCP listener\n"
      "  --pty                       also serve a pseudo-terminal\n"
      "  --preset NAME               weight string family (polarity; tally in tally mode);\n"
      "                              --presets lists them\n"
      "  --format TEMPLATE           weight string template (overrides the preset)\n"
      "  --unit TEXT                 unit text of the strings (from the preset)\n"
      "  --request TEXT              demand-mode request (\\x05)\n"
      "  --badge-start TEXT          badge framing (\\x02)\n"
      "  --badge-stop TEXT           (\\r)\n"
      "  --capacity N                over capacity above N (none)\n"
      "  --weight N                  starting weight (0)\n"
      "  --fill-text NAME=TEXT       a fill controller text (FILLENQ ... FILLERR, ZRO, GRS, NET)\n"
      "  --fill-rate N / --dribble-rate N   weight per interval while filling (200 / 20)\n"
      "  --fill-decimals N           decimals of the pre-acts in the done reply (0)\n"
      "  --display LINESxWIDTH       terminal display (2x20)\n"
      "  --entry-start TEXT / --entry2-start TEXT / --card-start TEXT / --entry-stop TEXT\n"
      "                              terminal framing (\\x1b1* / \\x1b2* / \\x1b3*A / \\r)\n"
      "  --tally-request TEXT        tally sequence enquiry (\\x14)\n"
      "  --tally-format TEMPLATE     its answer (the tally preset with {seq:06} after the markers)\n"
      "  --print-start TEXT / --print-stop TEXT   framing of printed jobs (\\x1b@ / \\x0c)\n"
      "  --wait                      ignore standard input; run until SIGINT or SIGTERM\n"
      "commands on standard input: w N | tare N | motion on|off | zero | over on|off |\n"
      "  under on|off | mode g|t|n | unit TEXT | stream on|off | badge TEXT | raw TEXT |\n"
      "  send | show | drop | quit; fill [err N | mute N | ready | step [N] | learned F S];\n"
      "  key TEXT | key2 TEXT | card TEXT | esc | noentry | ikey X | label NAME | zerokey |\n"
      "  restartkey | screen; board; tally [offline on|off | silent on|off | print]; printed\n");
}

}  // namespace

// Reads all options into config, starts the simulator, prints where it can be reached, then runs
// commands or waits until told to end. The exit status is 0 for a normal end, --help and
// --presets, 1 when the simulator does not start, and 2 for a bad command line.
int main(int argc, char** argv) {
  devsim::Config config;
  double weight = 0;
  bool wait = false;
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    // Moves i on to the option's argument, so it must be called once for each option that takes
    // one. Whatever follows is taken as the value, even if it begins with dashes: "--preset
    // --wait" asks for a preset named --wait.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "devsim: %s needs a value\n", opt.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (opt == "--mode") {
      std::string m = value();
      // The names are those of the command line, not of the enum: badge selects Mode::Quiet. An
      // unknown name ends main through a comma expression, which prints the message and then
      // yields 2 as the exit status.
      if (m == "stream") config.mode = devsim::Mode::Stream;
      else if (m == "demand") config.mode = devsim::Mode::Demand;
      else if (m == "badge") config.mode = devsim::Mode::Quiet;
      else if (m == "fill") config.mode = devsim::Mode::Fill;
      else if (m == "terminal") config.mode = devsim::Mode::Terminal;
      else if (m == "scoreboard") config.mode = devsim::Mode::Scoreboard;
      else if (m == "tally") config.mode = devsim::Mode::Tally;
      else if (m == "printer") config.mode = devsim::Mode::Printer;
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
    else if (opt == "--fill-text") {
      // Split at the first equals sign, so the text itself may contain more: FILLDONE=A=B sets
      // FILLDONE to A=B. The escapes are decoded here, whereas the other text options are handed
      // on as typed.
      std::string v = value();
      size_t eq = v.find('=');
      if (eq == std::string::npos || !config.fill.set(v.substr(0, eq), devsim::decodeEscapes(v.substr(eq + 1))))
        return std::fprintf(stderr, "devsim: --fill-text takes NAME=TEXT with a fill text's name\n"), 2;
    } else if (opt == "--fill-rate") config.fillRate = std::atof(value().c_str());
    else if (opt == "--dribble-rate") config.dribbleRate = std::atof(value().c_str());
    else if (opt == "--fill-decimals") config.fillDecimals = std::atoi(value().c_str());
    else if (opt == "--display") {
      std::string v = value();
      // The order of the tests matters: sscanf first has to fill both numbers, then their ranges
      // are checked. 2x20 gives 2 lines of 20 characters, while 17x20 and 2x81 are refused. Values
      // already stored in config do no harm then, as the program ends.
      if (std::sscanf(v.c_str(), "%dx%d", &config.displayLines, &config.displayWidth) != 2 ||
          config.displayLines < 1 || config.displayLines > 16 || config.displayWidth < 1 || config.displayWidth > 80)
        return std::fprintf(stderr, "devsim: --display takes LINESxWIDTH, e.g. 2x20\n"), 2;
    } else if (opt == "--entry-start") config.entryStart = value();
    else if (opt == "--entry2-start") config.entry2Start = value();
    else if (opt == "--card-start") config.cardStart = value();
    else if (opt == "--entry-stop") config.entryStop = value();
    else if (opt == "--tally-request") config.tallyRequest = value();
    else if (opt == "--tally-format") config.tallyFormat = value();
    else if (opt == "--print-start") config.printStart = value();
    else if (opt == "--print-stop") config.printStop = value();
    else if (opt == "--wait") wait = true;
    else if (opt == "--presets") {
      // Prints the formats with their escapes still undecoded, the form that --format takes. The
      // summary is indented by 10 to stand under the format, after the 9-character name and a
      // blank.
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

  // Built after the whole command line is read, so when an option is repeated its last value
  // counts.
  devsim::Simulator sim(config);
  std::string error;
  if (!sim.start(&error)) {
    std::fprintf(stderr, "devsim: %s\n", error.c_str());
    return 1;
  }
  // The starting weight is part of the simulator's state rather than of its Config, so it is set
  // by a call, as the w command would change it later.
  sim.setWeight(weight);
  // Asks the simulator for the port, because with --tcp 0 the number is known only after start has
  // succeeded.
  if (config.tcp) std::printf("tcp %s:%u\n", config.address.c_str(), sim.port());
  if (config.pty) std::printf("pty %s\n", sim.ptyPath().c_str());
  // Output to a pipe is held back in a buffer; without the flush, a script that starts devsim
  // could wait in vain for the address.
  std::fflush(stdout);

  // The struct keyword is needed because a function has the same name. The empty braces clear the
  // flags and the mask.
  struct sigaction stop {};
  stop.sa_handler = [](int) { gStop = 1; };  // no SA_RESTART: a waiting read ends
  ::sigaction(SIGINT, &stop, nullptr);
  ::sigaction(SIGTERM, &stop, nullptr);
  // For running without a usable standard input: in the other branch an end of file, as from
  // /dev/null, would end the program at once. Here pause returns after a handler has run, and the
  // loop looks at gStop again.
  if (wait) {
    while (!gStop) ::pause();
  } else {
    std::string line;
    std::string output;
    // Ends on a signal, at the end of the input, or when runCommand returns false, as it does for
    // quit. A signal during the read makes getline fail instead of waiting for another line.
    while (!gStop && std::getline(std::cin, line) && devsim::runCommand(sim, line, &output)) {
      std::fputs(output.c_str(), stdout);
      // Flushed after each command, so that a program driving devsim through pipes sees the answer
      // before it sends the next line.
      std::fflush(stdout);
      // The string is reused; left full, it could show an old answer again after a command that
      // has none.
      output.clear();
    }
  }
  // Reached from both branches, so signal, end of input and quit share one orderly shutdown.
  sim.stop();
  return 0;
}
