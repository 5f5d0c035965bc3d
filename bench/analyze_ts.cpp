// analyze_ts FILE: analyses a transport-stream file with the routine of the
// Load TS File command, prints the text report, and the analysis throughput.
#include "analysis/ReportImages.h"
#include "analysis/TsAnalysis.h"
#include "state/QZnet.h"

#include <chrono>
#include <cstdio>

namespace {

class TPrintView : public TAnalysisView {
public:
    using Clock = std::chrono::steady_clock;
    // Both times start at the clock's epoch and are set by callbacks during the run; main takes
    // their difference as the analysis time.
    Clock::time_point Loaded {}, Done {};

    void AddLine(const AnsiString& Line) override
    {
        // Written by length, so a zero byte within a line does not cut it short.
        std::fwrite(Line.data(), 1, Line.size(), stdout);
        std::fputc('\n', stdout);
    }
    void SetGauge(int32_t Position) override
    {
        if (Position == 25)
            Loaded = Clock::now(); // the file is in the sample buffer
    }
    // Marks the end of the analysis; if the call comes more than once, the last one counts.
    void SourceReportChanged() override { Done = Clock::now(); }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.ts\n", argv[0]);
        return 2;
    }
    // The streams must exist before the loader fills them.
    CreateQZnetStreams(QZnet);
    TPrintView view;
    const auto start = TPrintView::Clock::now();
    if (!LoadTsFileSample(argv[1], view))
        return 1;
    const auto end = TPrintView::Clock::now();
    const double analysed = DwordAt(QZnet.TsReportStream, TTsReport::BytesCaptured);
    const double seconds = std::chrono::duration<double>(view.Done - view.Loaded).count();
    const double total = std::chrono::duration<double>(end - start).count();
    const double loading = std::chrono::duration<double>(view.Loaded - start).count();
    // Throughput is in units of 10^6 bytes: 20 000 000 bytes in 0.1 s give 200.0 MB/s. If no time
    // was measured, 0.0 is printed instead of dividing by zero.
    std::printf("\nAnalysed %.0f bytes in %.3f ms: %.1f MB/s (with file loading %.3f ms; loading alone %.3f ms)\n",
                analysed, seconds * 1e3, seconds > 0 ? analysed / seconds / 1e6 : 0.0, total * 1e3, loading * 1e3);
    return 0;
}
