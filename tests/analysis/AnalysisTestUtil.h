#pragma once
// Shared set-up of the sample-analysis suites: a fresh shared record, a sample
// put into SampleStream as a capture leaves it, and a view that records what
// the analysis shows.
#include "analysis/ReportImages.h"
#include "analysis/ReportStore.h"
#include "analysis/TsAnalysis.h"
#include "device/QZnet.h"
#include "shell/MainState.h"
#include "fixtures/TsFixtures.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace atest {

struct RecordingView : TAnalysisView {
    std::vector<std::string> Lines;
    std::map<TTableLed, uint32_t> Leds;
    std::vector<int32_t> Gauges;
    std::string Comment;
    int TreeRedraws = 0;

    void AddLine(const AnsiString& l) override { Lines.push_back(l); }
    void ClearLines() override { Lines.clear(); }
    void SetGauge(int32_t p) override { Gauges.push_back(p); }
    void SetLed(TTableLed led, uint32_t c) override { Leds[led] = c; }
    void SetComment(const AnsiString& t) override { Comment = t; }
    void SourceReportChanged() override { ++TreeRedraws; }

    bool Has(const std::string& l) const { return std::find(Lines.begin(), Lines.end(), l) != Lines.end(); }
    // Index of the first line equal to l at or after from, or -1.
    int Find(const std::string& l, int from = 0) const
    {
        for (size_t i = static_cast<size_t>(from); i < Lines.size(); ++i)
            if (Lines[i] == l)
                return static_cast<int>(i);
        return -1;
    }
    std::string Text() const
    {
        std::string t;
        for (const auto& l : Lines)
            t += l + "\n";
        return t;
    }
};

// A fresh record with the streams as the program creates them.
inline void ResetRecord()
{
    QZnet.TickCount = 0;
    QZnet.RequestState = 0x10000001;
    QZnet.AnalyzerMode = 0;
    QZnet.PidPacketCount = 0;
    QZnet.SectionLength = 0;
    QZnet.SectionNumbers = 0;
    QZnet.SectionStartPos = 0;
    for (TMemoryStream* s : {&QZnet.SampleStream, &QZnet.WorkStream, &QZnet.ScratchStream, &QZnet.TsReportStream,
                             &QZnet.PidPacketStream, &QZnet.SectionStream, &QZnet.SourceRecordStream})
        s->Clear();
    CreateQZnetStreams(QZnet);
    ControllerType = 3;
    InitSourceReport(QZnet.SourceReportStream, 1000000);
}

// The sample as a capture leaves it: the bytes from offset 0, position at their end.
inline void PutSample(const tsfix::Bytes& b)
{
    QZnet.SampleStream.SetSize(static_cast<int64_t>(b.size()));
    QZnet.SampleStream.SetPosition(0);
    if (!b.empty())
        QZnet.SampleStream.Write(b.data(), static_cast<int64_t>(b.size()));
}

// Analyses b as a TS file would be.
inline RecordingView AnalyzeBytes(const tsfix::Bytes& b)
{
    ResetRecord();
    PutSample(b);
    RecordingView v;
    AnalyzeTsSample(v);
    return v;
}

inline uint32_t ReportField(int64_t offset) { return DwordAt(QZnet.TsReportStream, offset); }
inline TTsReport Report() { return TTsReport(QZnet.TsReportStream, 0); }

} // namespace atest
