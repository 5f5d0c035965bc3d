// Output TS reports: the load of an output report image from a file, the
// output tree and the item descriptions, and the edits of the TS Constructor
// page. A refused load leaves the report; a taken one is the file's bytes and
// saves and loads back byte for byte. The tree, the descriptions and the
// edits also run on the raw image, as one damaged in memory: they stay inside
// it, and an edit that refuses changes nothing.
//
// Input: flags, then the image.
#include "construction/ReportFixtures.h"
#include "FuzzSupport.h"

#include "construction/Descriptions.h"
#include "construction/OutputEdits.h"
#include "construction/OutputTree.h"
#include "state/MainState.h"

namespace {

const TMemoryStream& Source()
{
    static const TMemoryStream source = repfix::MakeSource({repfix::TwoServices()});
    return source;
}

void WalkAndEdit(TMemoryStream& out, uint8_t flags)
{
    TMemoryStream work;
    const TOutputTree t = BuildOutputTSTree(out, work, 1 + (flags & 3), (flags & 4) != 0);
    FUZZ_CHECK(t.Lines.size() >= 3, "the output tree has its root lines");
    const TDescriptionTexts tx;
    for (const auto& l : t.Lines)
        DescribeOutputItemLines(l.Code, out, 1, 1 + (flags & 3), tx);
    DescribeSourceItemLines(0x12001, out, tx);
    ComputeOutputUsefulRate(1, TOutputRecord(), out, "U");

    const bool sound = CheckOutputReport(out);
    const fuzzing::Bytes before = out.Bytes();
    int32_t np = 0;
    const TInsertResult r = InsertElementaryStream(257, 1, flags & 1, np, true, Source(), out);
    if (!sound)
        FUZZ_CHECK(r == TInsertResult::Refused, "an edit refuses a damaged report");
    if (r != TInsertResult::Inserted)
        FUZZ_CHECK(out.Bytes() == before, "an insert that did not insert changes nothing");
    const fuzzing::Bytes beforeRemove = out.Bytes();
    if (!RemoveService(1, out))
        FUZZ_CHECK(out.Bytes() == beforeRemove, "a refused service removal changes nothing");
    const fuzzing::Bytes beforeTable = out.Bytes();
    if (!CreateNewTable((flags & 8) ? 600 : 0, (flags & 8) ? 0xC5 : 2, out))
        FUZZ_CHECK(out.Bytes() == beforeTable, "a refused new table changes nothing");
    const fuzzing::Bytes beforeSlot = out.Bytes();
    if (!AddNewServiceSlot(out, 0x10001, 1))
        FUZZ_CHECK(out.Bytes() == beforeSlot, "a refused new service changes nothing");
    int32_t off = 0;
    uint32_t w = 0;
    FindPIDRecord(257, 1, off, w, out);
    RemovePIDRecord(257, off, out);
    if (sound)
        FUZZ_CHECK(CheckOutputReport(out), "the edits keep a sound report sound");
    BuildOutputTSTree(out, work, 1, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::TInput in(data, size);
    const uint8_t flags = in.Byte();
    const std::string path = fuzzing::TempFile("output.srp");
    fuzzing::WriteFile(path, in.Rest(), in.RestSize());

    const TMemoryStream kept = repfix::FreshOutput(3);
    TMemoryStream report = kept;
    AnsiString why;
    if (LoadOutputReportImage(report, path, &why)) {
        FUZZ_CHECK(report.Bytes() == in.RestBytes(), "a loaded report is the file's bytes");
        FUZZ_CHECK(CheckOutputReport(report), "a loaded report passes the check");
        const std::string again = fuzzing::TempFile("again.srp");
        FUZZ_CHECK(report.SaveToFile(again), "a loaded report saves");
        TMemoryStream back = kept;
        FUZZ_CHECK(LoadOutputReportImage(back, again), "a saved report loads");
        FUZZ_CHECK(back.Bytes() == report.Bytes(), "a saved report loads back byte for byte");
        WalkAndEdit(report, flags);
    } else {
        FUZZ_CHECK(report.Bytes() == kept.Bytes(), "a refused load leaves the report");
        FUZZ_CHECK(!why.empty(), "a refused load says why");
    }

    TMemoryStream raw;
    raw.Bytes() = in.RestBytes();
    WalkAndEdit(raw, flags);
    return 0;
}
