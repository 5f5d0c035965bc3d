#include "common/StreamHelpers.h"
#include "construction/TableCompilers.h"
#include "construction/TableReport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A table report with N services whose PMTs are L bytes long, an SDT and a NIT
// of 1000 bytes each: a full table creation run compiles N + 3 sections.
TMemoryStream Report(int services, uint32_t pmtLength)
{
    namespace TR = TTableReport;
    TMemoryStream r;
    InitTableReport(r, 1, "bench", 0);
    const int64_t pat = TableAreaOffset(r, TR::PatPointer);
    SetDwordAt(r, pat + TR::HeaderPatEntries, static_cast<uint32_t>(services));
    // One 4 KB cell per PMT plus the spare, as the PMT editor leaves the area.
    const int64_t pmt = TableAreaOffset(r, TR::PmtPointer);
    const int64_t sdtStart = TableAreaOffset(r, TR::SdtPointer);
    const int64_t grow = 4096 * static_cast<int64_t>(services + 1) - (sdtStart - pmt);
    std::vector<uint8_t>& b = r.Bytes();
    std::vector<uint8_t> tail(b.begin() + sdtStart, b.end());
    b.resize(static_cast<size_t>(pmt + 4096 * static_cast<int64_t>(services + 1)));
    b.insert(b.end(), tail.begin(), tail.end());
    for (int64_t at = TR::SdtPointer; at <= TR::LastPointerSlot; at += 4)
        if (uint32_t v = DwordAt(r, at))
            SetDwordAt(r, at, static_cast<uint32_t>(v + grow));
    for (int i = 0; i < services; ++i) {
        const int64_t c = pmt + 4096 * static_cast<int64_t>(i);
        SetDwordAt(r, c + TR::HeaderTableId, 2);
        SetDwordAt(r, c + TR::HeaderPid, static_cast<uint32_t>(0x100 + i));
        SetDwordAt(r, c + TR::HeaderSectionLength, pmtLength);
        SetDwordAt(r, c + TR::HeaderExtension, static_cast<uint32_t>(1000 + i));
    }
    for (int64_t p : {TR::SdtPointer, TR::NitPointer})
        SetDwordAt(r, TableAreaOffset(r, p) + TR::HeaderSectionLength, 1000);
    return r;
}

} // namespace

// Sections compiled per second in a whole table creation run's compile step.
static void BM_CompileTables(benchmark::State& state)
{
    const int services = static_cast<int>(state.range(0));
    TMemoryStream r = Report(services, static_cast<uint32_t>(state.range(1)));
    for (auto _ : state) {
        CompilePATProgram(r);
        CompilePMTPrograms(r);
        CompileSDTProgram(r);
        CompileNITProgram(r);
        benchmark::ClobberMemory();
    }
    state.counters["sections/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (services + 3), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompileTables)->Args({1, 100})->Args({20, 400})->Args({250, 1000});

BENCHMARK_MAIN();
