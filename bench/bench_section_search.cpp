// The section search on a crafted sample against a benign one of the same
// size: a PAT of 253 entries naming one PMT, an SDT that announces 255 further
// sections and a thousand section starts with wrong CRCs must cost about what
// an ordinary sample costs, not seconds.
#include "analysis/ReportStore.h"
#include "analysis/TsAnalysis.h"
#include "fixtures/TsFixtures.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <benchmark/benchmark.h>

namespace {

constexpr size_t SampleBytes = 386'000;

void AnalyzeSample(benchmark::State& state, const tsfix::Bytes& sample)
{
    CreateQZnetStreams(QZnet);
    ControllerType = 3;
    QZnet.RequestState = 0x10000001;
    QZnet.TickCount = 0;
    TAnalysisView quiet;
    for (auto _ : state) {
        state.PauseTiming();
        QZnet.SampleStream.SetSize(static_cast<int64_t>(sample.size()));
        QZnet.SampleStream.SetPosition(0);
        QZnet.SampleStream.Write(sample.data(), static_cast<int64_t>(sample.size()));
        InitSourceReport(QZnet.SourceReportStream, 1000000);
        state.ResumeTiming();
        AnalyzeTsSample(quiet);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sample.size()));
}

void BM_BenignSample(benchmark::State& state) { AnalyzeSample(state, tsfix::BenignSample(SampleBytes)); }
void BM_CraftedSectionSample(benchmark::State& state) { AnalyzeSample(state, tsfix::SectionSearchStress(SampleBytes)); }

} // namespace

BENCHMARK(BM_BenignSample)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CraftedSectionSample)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
