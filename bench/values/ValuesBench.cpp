// Costs of the value operations that lists and tickets run once per cell:
// a weight rounded to a graduation, its text, and a date-time's text and parse.
#include "common/values/DateTime.h"
#include "common/values/WtValue.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GetAsRounded(benchmark::State& state) {
  CWtValue w(36847.092528, WTU_KILOGRAM);
  double increment = state.range(0) == 0 ? 10.0 : 0.01;
  int unit = state.range(0) == 0 ? WTU_KILOGRAM : WTU_TONNE;
  for (auto _ : state) benchmark::DoNotOptimize(w.GetAs(unit, increment));
}
BENCHMARK(BM_GetAsRounded)->Arg(0)->Arg(1);

void BM_WeightText(benchmark::State& state) {
  CWtValue w(81234.0, WTU_POUND);
  for (auto _ : state) benchmark::DoNotOptimize(w.GetText(WTU_SHORTTON, 0.01));
}
BENCHMARK(BM_WeightText);

void BM_DateFormat(benchmark::State& state) {
  CDateTime dt(2026, 12, 19, 14, 5, 9);
  for (auto _ : state) benchmark::DoNotOptimize(dt.Format("%m/%d/%Y %H:%M:%S"));
}
BENCHMARK(BM_DateFormat);

void BM_DateParse(benchmark::State& state) {
  CDateTime dt;
  for (auto _ : state) benchmark::DoNotOptimize(dt.ParseDateTime("12/19/2026 14:05:09"));
}
BENCHMARK(BM_DateParse);

}  // namespace

BENCHMARK_MAIN();
