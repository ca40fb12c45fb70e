// A ten-operator formula over a table set, compiled once and evaluated
// 1,000,000 times, against the same arithmetic written in C++ over the same
// field items; prints the ratio of the two times.

#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"

#include <iostream>
#include <map>

#include "common/records/FldNumbers.h"
#include "common/records/TblData.h"
#include "common/expr/TblSet.h"

namespace {

constexpr int kEvaluations = 1000000;
// With the values set in Record it comes to 11.25 - 6 + 12 - 3.375 + 1.5 = 15.375.
constexpr const char* kFormula = "(T.A+T.B)*T.C-T.D/T.E+T.F*2-T.A*T.B+T.C/2";

// Both benchmarks build their own copy with the same values. There is no database behind it, so
// only memory access is timed.
struct Record {
  CTblData rec{nullptr, "T"};
  Record() {
    const double values[] = {1.5, 2.25, 3.0, 4.5, 0.75, 6.0};
    const char* names[] = {"A", "B", "C", "D", "E", "F"};
    for (int i = 0; i < 6; ++i) {
      rec.AddField(names[i], FLD_DOUBLE, 0, 0, "");
      rec.SetDbl(names[i], values[i]);
    }
  }
};

void Formula(benchmark::State& state) {
  Record r;
  CTblSet set(nullptr, "T");
  set.AddTable(&r.rec, true);
  // Parsed once, outside the timed loop, so the loop measures evaluation alone.
  const std::string postfix = set.ParseFormula(kFormula);
  double sum = 0.0;
  for (auto _ : state) {
    for (int i = 0; i < kEvaluations; ++i) sum += set.EvalFormula(postfix, false)->AsDouble();
  }
  benchmark::DoNotOptimize(sum);
}

void Direct(benchmark::State& state) {
  Record r;
  // The fields are looked up by name once, before the timing, and the pointers stay good as long
  // as r lives.
  const CFldItem* a = r.rec.FindField("A");
  const CFldItem* b = r.rec.FindField("B");
  const CFldItem* c = r.rec.FindField("C");
  const CFldItem* d = r.rec.FindField("D");
  const CFldItem* e = r.rec.FindField("E");
  const CFldItem* f = r.rec.FindField("F");
  double sum = 0.0;
  for (auto _ : state) {
    for (int i = 0; i < kEvaluations; ++i) {
      benchmark::ClobberMemory();  // the items are read anew each time, as the formula reads them
      // Read once for both the test and the division; a zero divisor gives 0 for the term instead
      // of infinity.
      const double ea = e->AsDouble();
      sum += (a->AsDouble() + b->AsDouble()) * c->AsDouble() - (ea == 0.0 ? 0.0 : d->AsDouble() / ea) +
             f->AsDouble() * 2 - a->AsDouble() * b->AsDouble() + c->AsDouble() / 2;
    }
  }
  // Marks the sum as used, so the compiler can't drop the loop that makes it.
  benchmark::DoNotOptimize(sum);
}

BENCHMARK(Formula)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Direct)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark that was filtered out falls back to a default RunTimes; the ratio is printed only
  // if both times are positive.
  const double formula = reporter.Find("Formula").value_or(bench::RunTimes{}).cpu;
  const double direct = reporter.Find("Direct").value_or(bench::RunTimes{}).cpu;
  if (formula > 0 && direct > 0)
    std::cout << "formula / C++ ratio (CPU time): " << formula / direct << " (goal: at most 50)" << std::endl;
  benchmark::Shutdown();
  return 0;
}
