// Device polling costs: cutting weight strings, and one poll tick of twelve
// TCP indicators streaming every 100 ms (the CPU time of the tick).
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <thread>

#include "common/core/Station.h"
#include "common/records/TblData.h"
#include "platform/win/Loop.h"
#include "tools/devsim/Simulator.h"
#include "weighing/devices/DevCommPort.h"
#include "weighing/devices/DevList.h"

namespace {

// Measures what polling weighing indicators costs, first the cutting of weight strings out of a
// byte stream and then whole poll ticks over TCP against a simulator. Both benchmarks build their
// device records with Rows, add them to a CDevList and work through that list. The message host
// answers OK at once, so no question can hold up a run; it is installed in the station globals
// before the devices are added and taken out at the end, because it is local to the benchmark.
class QuietHost : public IMessageHost {
 public:
  int ShowMessage(std::string_view, std::string_view, unsigned) override { return msgbox::IdOk; }
  int ShowLangMessage(int, unsigned, const std::vector<platform::sys::FormatArg>&) override { return msgbox::IdOk; }
};

// DEV and DEVPROF records of a continuous indicator, built without a database.
struct Rows {
  CTblData dev{nullptr, "DEV"}, prof{nullptr, "DEVPROF"};
  Rows(int commType, int port) {
    for (const char* f : {"ID", "COMMTYPE", "TYPE"}) dev.AddField(f, FLD_BYTE, 0, 3, "");
    dev.AddField("IPADDR", FLD_STRING, 0, 64, "");
    dev.AddField("IPPORT", FLD_LONGINT, 0, 5, "");
    dev.SetByte("COMMTYPE", static_cast<std::uint8_t>(commType));
    dev.SetStr("IPADDR", "127.0.0.1");
    dev.SetLong("IPPORT", port);
    for (const char* f : {"WTSTART", "WTSTOP", "MCHR", "ZCHR", "BCHR", "OCHR", "LBCHR", "KGCHR", "GCHR", "TCHR", "NCHR"})
      prof.AddField(f, FLD_STRING, 0, 10, "");
    for (const char* f : {"VALSTART", "VALSTOP", "WTLEN"}) prof.AddField(f, FLD_LONGINT, 0, 3, "");
    for (const char* f : {"STOPOFF", "MPOS", "ZPOS", "BPOS", "OPOS", "LBPOS", "KGPOS", "GPOS", "TPOS", "NPOS"})
      prof.AddField(f, FLD_BYTE, 0, 3, "");
    // The caret texts stand for control characters, ^B for 0x02 and ^M for a carriage return, the
    // ones that open and close the strings built in BM_ParseWeightStrings.
    const char* texts[][2] = {{"WTSTART", "^B"}, {"WTSTOP", "^M"}, {"MCHR", "M"}, {"ZCHR", "Z"}, {"BCHR", "U"},
                              {"OCHR", "O"},     {"LBCHR", "L"},   {"KGCHR", "K"}, {"GCHR", "G"}, {"TCHR", "T"},
                              {"NCHR", "N"}};
    for (auto& t : texts) prof.SetStr(t[0], t[1]);
    // Positions count from the opening 0x02 as 0: the value takes 1 to 8, the unit letter is at 9,
    // the mode letter at 10 and the state letter at 11. The length of 13 runs from the 0x02
    // through the carriage return.
    prof.SetLong("VALSTART", 1);
    prof.SetLong("VALSTOP", 8);
    prof.SetLong("WTLEN", 13);
    prof.SetByte("STOPOFF", 1);
    for (const char* f : {"MPOS", "ZPOS", "BPOS", "OPOS"}) prof.SetByte(f, 11);
    for (const char* f : {"LBPOS", "KGPOS"}) prof.SetByte(f, 9);
    for (const char* f : {"GPOS", "TPOS", "NPOS"}) prof.SetByte(f, 10);
  }
};

// 1,000,000 weight strings (1000 iterations of 1000) through the framing and cut.
void BM_ParseWeightStrings(benchmark::State& state) {
  QuietHost host;
  StationGlobals().pMsgHost = &host;
  Rows rows(3, 0);
  CDevList list;
  list.AddDevice(rows.dev, rows.prof);
  CDevCommPort& d = *list.At(0);
  std::string block;
  for (int i = 0; i < 1000; ++i) {
    char s[32];
    // For i = 1 this gives 0x02, the value 37 padded to 8 places, then L, T and M. The space after
    // \x02 also ends the hex escape, which would otherwise swallow a following hex digit.
    std::snprintf(s, sizeof s, "\x02 %7d%c%c%c\r\n", (i * 37) % 100000, i % 3 ? 'L' : 'K', "GTN"[i % 3],
                  " MZ"[i % 3]);
    block += s;
  }
  std::uint8_t buf[CDevCommPort::kMsgSize];
  std::uint8_t kind, status, unit, mode, wtState;
  std::string text;
  for (auto _ : state) {
    // Read in chunks of 64 bytes, as bytes arrive: strings split across reads.
    for (std::size_t at = 0; at < block.size(); at += 64) {
      std::size_t n = std::min<std::size_t>(64, block.size() - at);
      benchmark::DoNotOptimize(d.ParseBytes(reinterpret_cast<const std::uint8_t*>(block.data()) + at, n, buf,
                                            sizeof buf, kind, status, unit, mode, wtState, text));
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  StationGlobals().pMsgHost = nullptr;
}
BENCHMARK(BM_ParseWeightStrings)->Iterations(1000)->Unit(benchmark::kMillisecond);

// Counts the calling thread alone, so time asleep and work on other threads stay out of the
// figure.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Twelve TCP indicators on one simulator streaming every 100 ms; one tick is
// the loop's socket work and a ReadDev of every device, as the 100 ms timer
// runs it. The counters give the tick's CPU time and its share of one core.
void BM_PollTick12Devices(benchmark::State& state) {
  QuietHost host;
  StationGlobals().pMsgHost = &host;
  platform::win::Loop loop;
  devsim::Config config;
  config.intervalMs = 100;
  devsim::Simulator sim(config);
  if (!sim.start()) {
    state.SkipWithError("simulator did not start");
    return;
  }
  sim.setWeight(12345);
  CDevList list;
  std::vector<std::unique_ptr<Rows>> rows;
  for (int i = 0; i < CDevList::kMaxDevices; ++i) {
    // Held by pointer, so that a record keeps its address while the vector grows.
    rows.push_back(std::make_unique<Rows>(1, sim.port()));
    rows.back()->dev.SetByte("ID", static_cast<std::uint8_t>(i + 1));
    list.AddDevice(rows.back()->dev, rows.back()->prof);
  }
  // The connections need the loop pumped to complete. After three seconds the run goes on with
  // those it has, and a low weights_per_tick would show it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (sim.connectionCount() < 12 && std::chrono::steady_clock::now() < deadline) loop.waitPumping(10);
  const int ticks = 30;
  double cpu = 0;
  int weights = 0;
  for (auto _ : state) {
    cpu = 0;
    auto next = std::chrono::steady_clock::now();
    for (int t = 0; t < ticks; ++t) {
      // The next tick is reckoned from the previous due time and not from now, so a late tick does
      // not push back the later ones.
      next += std::chrono::milliseconds(100);
      std::this_thread::sleep_until(next);
      double start = ThreadCpuSeconds();
      loop.pumpMessages();
      // Adds one for each device whose read returned 1.
      for (int i = 0; i < list.Count(); ++i) weights += list.ReadScale(i) == 1;
      cpu += ThreadCpuSeconds() - start;
    }
  }
  // A total of 0.003 s over 30 ticks gives 100 microseconds per tick, which is 0.1 percent of the
  // 0.1 s between ticks.
  state.counters["tick_cpu_us"] = cpu / ticks * 1e6;
  state.counters["core_pct"] = cpu / ticks / 0.1 * 100;
  state.counters["weights_per_tick"] = static_cast<double>(weights) / ticks;
  StationGlobals().pMsgHost = nullptr;
}
// One iteration already holds the 30 ticks. The counters rely on it, since cpu starts again with
// each iteration while weights keeps adding up.
BENCHMARK(BM_PollTick12Devices)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
