// Sample analysis throughput: AnalyzeTsSample over a 20 000 000-byte sample of
// several services with every table the analysis looks for, as a TS file or a
// capture leaves it in SampleStream.
#include "analysis/ReportStore.h"
#include "analysis/TsAnalysis.h"
#include "fixtures/TsFixtures.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr size_t SampleBytes = 20'000'000;

tsfix::Bytes BuildSample(int packetSize)
{
    using namespace tsfix;
    TsMux mux(40'000'000, packetSize);
    // Program number 0 in a PAT names the PID of the NIT, here 0x10, where the NIT is added below.
    std::vector<PatProgram> programs {{0, 0x10}};
    std::vector<SdtService> services;
    for (uint16_t s = 1; s <= 8; ++s) {
        // Each service has its own block of PIDs: service 3 has its PMT on 0x300, video with the
        // PCR on 0x301 and audio on 0x302.
        const uint16_t pmtPid = static_cast<uint16_t>(0x100 * s);
        programs.push_back({s, pmtPid});
        mux.AddSections(pmtPid, 30'000,
                        {Pmt({.programNumber = s,
                              .pcrPid = static_cast<uint16_t>(pmtPid + 1),
                              .streams = {{0x02, static_cast<uint16_t>(pmtPid + 1), {}},
                                          {0x03, static_cast<uint16_t>(pmtPid + 2), LanguageDescriptor("eng")}}})});
        mux.AddPes(static_cast<uint16_t>(pmtPid + 1), 3'500'000, 0xE0, true);
        mux.AddPes(static_cast<uint16_t>(pmtPid + 2), 192'000, 0xC0);
        services.push_back(SdtService::Named(s, 0x01, "Provider", "Service " + std::to_string(s)));
    }
    // The PAT and the SDT come after the loop because they need the complete lists of programs and
    // services.
    mux.AddSections(0x0000, 40'000, {Pat({.transportStreamId = 1, .programs = programs})});
    mux.AddSections(0x0011, 40'000,
                    SdtSections({.transportStreamId = 1, .originalNetworkId = 0x22, .services = services}, 4));
    mux.AddSections(0x0010, 20'000,
                    {Nit({.networkId = 0x3001, .networkDescriptors = NetworkNameDescriptor("Net"),
                          .streams = {{1, 0x22, {}}}})});
    mux.AddSections(0x0001, 10'000, {Cat(CaDescriptor(0x0B00, 0x1F0))});
    mux.AddSections(0x0014, 10'000, {Tdt({2024, 5, 6, 7, 8, 9}), Tot({2024, 5, 6, 7, 8, 9})});
    mux.AddSections(0x0011, 10'000, {Bat({.bouquetId = 0x10, .bouquetDescriptors = BouquetNameDescriptor("Bq")})});
    mux.AddSections(0x0012, 200'000,
                    {Eit({.serviceId = 1, .transportStreamId = 1, .originalNetworkId = 0x22,
                          .events = {{.eventId = 1, .durationSeconds = 600,
                                      .descriptors = ShortEventDescriptor("eng", "News", "Today")}}})});
    // The division rounds down, so one packet is added to reach the full size: 20 000 000 / 188
    // gives 106 382, and 106 383 packets make 20 000 004 bytes. The resize then cuts the last
    // packet short.
    tsfix::Bytes b = mux.Build(SampleBytes / static_cast<size_t>(packetSize) + 1);
    b.resize(SampleBytes);
    return b;
}

void BM_AnalyzeTsSample(benchmark::State& state)
{
    const int packetSize = static_cast<int>(state.range(0));
    // Built once per packet size, outside the measured loop.
    const tsfix::Bytes sample = BuildSample(packetSize);
    CreateQZnetStreams(QZnet);
    ControllerType = 3;
    QZnet.RequestState = 0x10000001;
    QZnet.TickCount = 0;
    // The plain base view is used, so no widget or console output of a derived view is timed.
    TAnalysisView quiet;
    for (auto _ : state) {
        state.PauseTiming();
        // The analysis rewrites the sample in place: give it the bytes again.
        QZnet.SampleStream.SetSize(static_cast<int64_t>(sample.size()));
        // Writing starts at the stream's position, so it goes back to 0 to replace the previous
        // round's bytes.
        QZnet.SampleStream.SetPosition(0);
        QZnet.SampleStream.Write(sample.data(), static_cast<int64_t>(sample.size()));
        // The source report is initialised again as well, so that no round starts with the report
        // of the one before.
        InitSourceReport(QZnet.SourceReportStream, 1000000);
        state.ResumeTiming();
        AnalyzeTsSample(quiet);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sample.size()));
}

} // namespace

// Runs once with plain 188-byte packets and once with 204-byte packets, which carry 16 more bytes
// each. Rates are based on elapsed time, not CPU time.
BENCHMARK(BM_AnalyzeTsSample)->Arg(188)->Arg(204)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
