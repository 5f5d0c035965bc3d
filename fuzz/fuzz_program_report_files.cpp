// The report files the program loads at start-up and on Load Settings: the
// output TS reports, the source report and the table reports under the program
// folder, and the programs taken out of the table reports.
//
// Properties: a group with a damaged file is refused whole with a message and
// the images of that group stay as they were; a group taken holds only images
// that pass their check; taking the programs out and putting them back never
// grows a table report and never reads outside one.
//
// Input: one option byte (which file: 0..3 output report 1..4, 4 the source
// report, 5..8 table report 1..4), then the file.
#include "construction/ReportFixtures.h"
#include "fixtures/ProgramFileFixtures.h"
#include "fixtures/ReportBuilder.h"
#include "FuzzSupport.h"

#include "analysis/ReportStore.h"
#include "analysis/SourceReportFiles.h"
#include "construction/OutputEdits.h"
#include "shell/ReportFiles.h"
#include "state/QZnet.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The images the program holds before the load.
void Held(TQZnet& q)
{
    static const TMemoryStream output = repfix::FreshOutput(), table = progfix::EditedTableReport(),
                               source = srcfix::MakeSourceReport({srcfix::SimpleIpReport(2, 20)}, 7, "Held");
    for (int n = 1; n <= 4; ++n) {
        q.OutputTsStream[static_cast<size_t>(n)] = output;
        q.TableReportStream[static_cast<size_t>(n)] = table;
    }
    q.SourceReportStream = source;
}

bool SameGroup(const TQZnet& a, const TQZnet& b, int group)
{
    for (size_t n = 1; n <= 4; ++n) {
        if (group == 0 && a.OutputTsStream[n].Bytes() != b.OutputTsStream[n].Bytes())
            return false;
        if (group == 2 && a.TableReportStream[n].Bytes() != b.TableReportStream[n].Bytes())
            return false;
    }
    return group != 1 || a.SourceReportStream.Bytes() == b.SourceReportStream.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::TInput in(data, size);
    const int slot = in.Byte() % 9;
    const std::string dir = fuzzing::TempFile("program");
    std::error_code ec;
    fs::remove_all(dir, ec);
    const AnsiString file = slot < 4 ? OutputReportFile(slot + 1) : slot == 4 ? SourceReportFile()
                                                                              : TableReportFile(slot - 4);
    const std::string path = JoinPath(dir, file);
    fs::create_directories(fs::path(path).parent_path());
    fuzzing::WriteFile(path, in.Rest(), in.RestSize());

    static TQZnet q, before;
    Held(q);
    Held(before);
    const int group = slot < 4 ? 0 : slot == 4 ? 1 : 2;
    const TReportFilesResult r = LoadReportFiles(dir, q);
    const bool taken = group == 0 ? r.OutputReportsLoaded : group == 1 ? r.SourceReportLoaded : r.TableReportsLoaded;
    if (!taken) {
        FUZZ_CHECK(r.Messages.size() == 1, "a refused group says why");
        FUZZ_CHECK(SameGroup(q, before, group), "a refused group keeps its images");
    } else {
        FUZZ_CHECK(r.Messages.empty(), "a group taken gives no message");
        for (size_t n = 1; n <= 4; ++n) {
            FUZZ_CHECK(CheckOutputReport(q.OutputTsStream[n]), "an output report taken passes its check");
            FUZZ_CHECK(CheckTableReportImage(q.TableReportStream[n]), "a table report taken passes its check");
        }
        FUZZ_CHECK(CheckReportFile(q.SourceReportStream), "a source report taken passes its check");
    }
    for (int g = 0; g < 3; ++g)
        if (g != group)
            FUZZ_CHECK(SameGroup(q, before, g), "the other groups keep their images");

    // The programs out of the table reports and back in.
    std::vector<int64_t> sizes;
    for (size_t n = 1; n <= 4; ++n)
        sizes.push_back(q.TableReportStream[n].Size());
    TakeProgramsFromTableReports(q);
    FUZZ_CHECK(q.ConnectionListStream.Size() == ConnectionListAreaSize, "the connection list has its size");
    for (size_t n = 1; n <= 4; ++n)
        FUZZ_CHECK(q.PidFilterStream[n].Size() >= 256 && q.PidFilterStream[n].Size() <= PidFilterProgramMax,
                   "a PID filter program taken out has its head and fits its area");
    PutProgramsIntoTableReports(q);
    for (size_t n = 1; n <= 4; ++n)
        FUZZ_CHECK(q.TableReportStream[n].Size() == sizes[n - 1], "putting the programs back never grows a report");
    return 0;
}
