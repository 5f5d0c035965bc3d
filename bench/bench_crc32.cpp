/*
 * Times Crc32Mpeg2 over one buffer filled before the timed loop, so the fill stays out of the
 * figure.
 */
#include "common/StreamHelpers.h"

#include <benchmark/benchmark.h>

#include <vector>

// CRC-32/MPEG-2 throughput over section-sized and large ranges.
static void BM_Crc32Mpeg2(benchmark::State& state)
{
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31 + 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32Mpeg2(data.data(), data.size()));
    // Ten iterations over 1024 bytes count as 10240 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32Mpeg2)->Arg(1024)->Arg(1 << 20);

BENCHMARK_MAIN();
