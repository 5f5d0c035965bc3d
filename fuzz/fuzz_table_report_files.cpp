// Table report files as the editors' "Load Table Report" takes them: the load,
// then every editor grid drawn from the report, the programs built from it and
// a creation run over it.
//
// Properties: a refused file leaves the output's table report exactly as it
// was and says why; a report taken draws, builds and runs without reading
// outside itself, and saves and loads back byte for byte.
//
// Input: one option byte (bit 0: hexadecimal PAT grid; bit 1: a creation run;
// bits 2..7: the PAT row chosen for the PMT grid), then the file.
#include "construction/CreationRunFixture.h"
#include "construction/ReportFixtures.h"
#include "fixtures/ProgramFileFixtures.h"
#include "FuzzSupport.h"

#include "construction/AsiPrograms.h"
#include "construction/DevicePrograms.h"
#include "construction/EditorCommands.h"
#include "construction/PatEditor.h"
#include "construction/PmtEditor.h"
#include "construction/SdtEditor.h"

namespace {

const TMemoryStream& Held()
{
    static const TMemoryStream report = progfix::EditedTableReport();
    return report;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::TInput in(data, size);
    const uint8_t options = in.Byte();
    const std::string path = fuzzing::TempFile("input.srp");
    fuzzing::WriteFile(path, in.Rest(), in.RestSize());

    TMemoryStream report = Held();
    AnsiString comment;
    if (!LoadTableReportFile(report, path, comment)) {
        FUZZ_CHECK(report.Bytes() == Held().Bytes(), "a refused table report keeps the report");
        FUZZ_CHECK(comment.find("Cannot open") == 0, "a refused table report says so");
        return 0;
    }
    FUZZ_CHECK(report.Bytes() == in.RestBytes(), "a table report taken is the file");
    FUZZ_CHECK(CheckTableReport(report.Bytes()), "a table report taken passes its check");

    // The editor pages draw it.
    ShowPATGrid(report, options & 1);
    ShowPMTGrid(report, options >> 2);
    ShowSDTGrid(report);
    ShowNITGrid(report);

    // The device programs built from it.
    TMemoryStream pidFilter;
    BuildPIDFilterProgram(report, pidFilter, true, false);
    BuildPIDFilterProgram(report, pidFilter, false, false);
    BuildPIDFilterProgram(report, pidFilter, false, true);
    TMemoryStream rated = report, asiPid;
    BuildAsiPidFilterProgram(rated, asiPid);
    TMemoryStream info, psi;
    BuildAsiPsiProgram(report, info, psi);
    FUZZ_CHECK(psi.Size() == TPsiPgmImage::Size, "the ASI PSI program has its size");

    if (options & 2) {
        // A creation run with the editors as they start, over an output report.
        static const TMemoryStream output = repfix::FreshOutput();
        TMemoryStream work = report, filter;
        runfix::CreateTables(output, work, filter, TEditorInputs {});
    }

    const std::string again = fuzzing::TempFile("again.srp");
    FUZZ_CHECK(SaveTableReportFile(report, again, comment), "a table report taken saves");
    TMemoryStream back;
    FUZZ_CHECK(LoadTableReportFile(back, again, comment), "a saved table report loads");
    FUZZ_CHECK(back.Bytes() == report.Bytes(), "a saved table report loads back byte for byte");
    return 0;
}
