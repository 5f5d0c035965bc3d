#pragma once
// The sample analysis of one input and what it must leave behind, shared by
// the harnesses of the raw samples and of the resealed sections.
#include "fixtures/AnalysisTestUtil.h"
#include "FuzzSupport.h"

#include "analysis/SourceReportFiles.h"
#include "analysis/SourceTree.h"

namespace fuzzing {

// Analyses what SampleStream holds (the record set up by the caller) and
// checks: the analysis shows something, the source report it appended to is a
// sound report file of at most one report that draws as a tree, and, when
// saveAndReload, that file saves and loads back byte for byte.
inline void AnalyseAndCheck(bool saveAndReload)
{
    InitSourceReport(QZnet.SourceReportStream, 1000000);
    atest::RecordingView v;
    AnalyzeTsSample(v);
    FUZZ_CHECK(!v.Lines.empty(), "the analysis shows its report");
    AnsiString why;
    FUZZ_CHECK(CheckReportFile(QZnet.SourceReportStream, &why), "the source report stays a sound report file");
    FUZZ_CHECK(CountTSReports(QZnet.SourceReportStream) <= 1, "one analysis appends at most one report");
    TMemoryStream work;
    const std::vector<TTreeLine> lines = BuildSourceReportTree(QZnet.SourceReportStream, work, false);
    FUZZ_CHECK(lines.size() >= 2, "the source tree has its root lines");
    if (!saveAndReload)
        return;
    const std::string path = TempFile("analysis.srp");
    TMemoryStream saved = QZnet.SourceReportStream;
    FUZZ_CHECK(SaveSourceReportFile(saved, path, "analysis.srp").Ok, "the source report saves");
    FUZZ_CHECK(ReadFile(path) == saved.Bytes(), "the file holds the saved image");
    TMemoryStream loaded;
    InitSourceReport(loaded, 5);
    FUZZ_CHECK(LoadSourceReportFile(loaded, path, "analysis.srp").Ok, "the saved file loads");
    FUZZ_CHECK(loaded.Bytes() == saved.Bytes(), "the saved file loads back byte for byte");
}

} // namespace fuzzing
