// Report files (.srp): the load and add commands and the source tree. A file
// that is refused leaves the source report exactly as it was, with a message;
// one that is taken leaves a sound report file that draws as a tree and saves
// and loads back byte for byte. The tree is also drawn from the raw image, as
// a container that never passed a check.
//
// Input: the file.
#include "fixtures/ReportBuilder.h"
#include "FuzzSupport.h"

#include "analysis/ReportStore.h"
#include "analysis/SourceReportFiles.h"
#include "analysis/SourceTree.h"

namespace {

const TMemoryStream& Current()
{
    static const TMemoryStream current = srcfix::MakeSourceReport({srcfix::SimpleIpReport(3, 30)}, 42, "Current");
    return current;
}

void CheckTaken(TMemoryStream& source, const char* what)
{
    AnsiString why;
    FUZZ_CHECK(CheckReportFile(source, &why), what);
    FUZZ_CHECK(CountTSReports(source) <= 256, "a source report holds at most 256 reports");
    TMemoryStream work;
    FUZZ_CHECK(BuildSourceReportTree(source, work, false).size() >= 2, "the tree has its root lines");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzing::TempFile("input.srp");
    fuzzing::WriteFile(path, data, size);

    TMemoryStream source = Current();
    const TReportFileResult load = LoadSourceReportFile(source, path, "input.srp");
    if (load.Ok) {
        CheckTaken(source, "a loaded file is a sound report file");
        const std::string again = fuzzing::TempFile("again.srp");
        FUZZ_CHECK(SaveSourceReportFile(source, again, "again.srp").Ok, "a loaded report saves");
        TMemoryStream back = Current();
        FUZZ_CHECK(LoadSourceReportFile(back, again, "again.srp").Ok, "a saved report loads");
        FUZZ_CHECK(back.Bytes() == source.Bytes(), "a saved report loads back byte for byte");
    } else {
        FUZZ_CHECK(source.Bytes() == Current().Bytes(), "a refused load leaves the source report");
        FUZZ_CHECK(!load.Comment.empty(), "a refused load says why");
    }

    TMemoryStream target = Current();
    TMemoryStream work;
    work.Bytes() = {1, 2, 3};
    const TReportFileResult add = AddReportFileToSource(target, work, path, "input.srp");
    if (add.Ok) {
        CheckTaken(target, "adding a file leaves a sound report file");
        FUZZ_CHECK(CountTSReports(target) >= 1, "the reports already there stay");
    } else {
        FUZZ_CHECK(target.Bytes() == Current().Bytes(), "a refused add leaves the source report");
        FUZZ_CHECK(!add.Comment.empty(), "a refused add says why");
    }

    // The tree of the raw image: whatever its counts claim, it stays bounded.
    TMemoryStream raw;
    raw.Bytes().assign(data, data + size);
    TMemoryStream rawWork;
    const std::vector<TTreeLine> lines = BuildSourceReportTree(raw, rawWork, size % 2 == 0);
    FUZZ_CHECK(lines.size() >= 2, "the tree of any image has its root lines");
    return 0;
}
