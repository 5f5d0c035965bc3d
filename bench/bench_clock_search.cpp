#include "device/clock/OutputClock.h"

#include <benchmark/benchmark.h>

// The exhaustive clock synthesiser searches run inside key and button
// handlers: 127 x 511 candidates at 25 MHz, 1023 x 511 at 27 MHz.
static void BM_FindClockSettings25(benchmark::State& state)
{
    TClockSettings s;
    for (auto _ : state)
        benchmark::DoNotOptimize(FindClockSettings25(4751838, s));
}
BENCHMARK(BM_FindClockSettings25)->Unit(benchmark::kMillisecond);

static void BM_FindClockSettings27(benchmark::State& state)
{
    TClockSettings s;
    for (auto _ : state)
        benchmark::DoNotOptimize(FindClockSettings27(4751838, s));
}
BENCHMARK(BM_FindClockSettings27)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
