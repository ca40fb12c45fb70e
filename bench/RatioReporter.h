#pragma once
// The console reporter of the benchmarks that print a ratio between two ways
// of doing the same work. It keeps, per run name (e.g. "Seek_Dao/iterations:5",
// "ThroughDao/0"), the fastest repetition's real and CPU time per iteration:
// the one least disturbed by other work on the machine. Aggregates (mean,
// median, ...) and failed runs are left out.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct RunTimes {
  double real = 0;
  double cpu = 0;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const RunTimes t{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      auto [it, added] = times.try_emplace(run.benchmark_name(), t);
      if (!added) {
        it->second.real = std::min(it->second.real, t.real);
        it->second.cpu = std::min(it->second.cpu, t.cpu);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The times of the first run whose name begins with `prefix`.
  std::optional<RunTimes> Find(std::string_view prefix) const {
    for (const auto& [name, t] : times) {
      if (std::string_view(name).substr(0, prefix.size()) == prefix) return t;
    }
    return std::nullopt;
  }

  std::map<std::string, RunTimes> times;
};

}  // namespace bench
