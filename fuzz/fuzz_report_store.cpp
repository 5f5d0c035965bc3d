// The report container: its check, and extract and insert on any image. A
// refused extract or insert changes nothing; an accepted insert leaves a
// sound container with the block in place and every report that was there.
//
// Input: insert position choice, block choice, then the container image.
#include "fixtures/ReportBuilder.h"
#include "FuzzSupport.h"

#include "analysis/ReportStore.h"

#include <array>

namespace {

// The block is built on the first call and kept for later runs. Callers get a const reference, so
// the damage below goes into a copy and cannot leak from one input into the next.
const fuzzing::Bytes& Block()
{
    static const fuzzing::Bytes block = srcfix::MakeTsReport(srcfix::SimpleIpReport(5, 50)).Bytes();
    return block;
}

TMemoryStream From(const fuzzing::Bytes& b)
{
    TMemoryStream s;
    s.Bytes() = b;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::TInput in(data, size);
    // The two choice bytes come off the front before the image is taken, so seeds must carry them
    // in this order.
    const uint8_t position = in.Byte();
    const uint8_t blockChoice = in.Byte();
    const fuzzing::Bytes image = in.RestBytes();

    TMemoryStream c = From(image);
    AnsiString why;
    const bool sound = CheckReportContainer(c, &why);
    FUZZ_CHECK(c.Bytes() == image, "the check changes nothing");
    FUZZ_CHECK(sound || !why.empty(), "a refused container says why");

    // 999 lies far beyond the 256 reports a source report may hold, so it exercises the path for a
    // missing report.
    for (int32_t n : {1, 2, 999}) {
        // The destination starts with a recognisable pattern, as an empty one would not show that
        // a refused extract had cleared it.
        TMemoryStream work = From(fuzzing::Bytes(7, 0xAB));
        TMemoryStream copy = From(image);
        const int32_t k = ExtractTSReport(copy, work, n);
        if (k == 0) {
            FUZZ_CHECK(work.Bytes() == fuzzing::Bytes(7, 0xAB), "a refused extract leaves the destination");
            if (!sound)
                FUZZ_CHECK(copy.Bytes() == image, "a refused extract leaves the container");
        } else {
            FUZZ_CHECK(sound, "only a sound container gives a report");
            FUZZ_CHECK(work.Size() <= copy.Size(), "an extracted report comes from inside the image");
        }
    }

    // A sound block, or the block with damage from the input.
    fuzzing::Bytes blockBytes = Block();
    // An odd choice overwrites at most 16 scattered bytes. With blockChoice 1 the offsets are 131,
    // 1108, 2085 and so on, modulo the block size. An empty image leaves the block undamaged.
    if (blockChoice & 1) {
        const size_t n = std::min<size_t>(image.size(), 16);
        for (size_t i = 0; i < n; ++i)
            blockBytes[(blockChoice * 131u + i * 977u) % blockBytes.size()] = image[i];
    }
    TMemoryStream target = From(image);
    // Reports are counted only in a container that passed its check. The 0 for others is never
    // relied on, since an insert into one fails the first check below.
    const int32_t before = sound ? CountTSReports(target) : 0;
    TMemoryStream b = From(blockBytes);
    const int32_t pos = std::array<int32_t, 6> {1, 2, 4, AppendPosition, -5, 300}[position % 6];
    if (InsertTSReport(target, b, pos)) {
        FUZZ_CHECK(sound, "only a sound container takes a report");
        AnsiString after;
        FUZZ_CHECK(CheckReportContainer(target, &after), "an insert leaves a sound container");
        const int32_t count = CountTSReports(target);
        FUZZ_CHECK(count == before || count == before + 1, "an insert adds one report at most");
        // Appending, or a position past the end, lands behind the last report: with 3 reports, 300
        // becomes 4 while 2 stays 2.
        const int32_t at = pos == AppendPosition || pos > before ? before + 1 : pos;
        // At position 1 or below the count may also stay the same, so the placement checks would
        // not hold there.
        if (at > 1) {
            FUZZ_CHECK(count == before + 1, "an insert behind report 1 adds the report");
            TMemoryStream placed;
            FUZZ_CHECK(ExtractTSReport(target, placed, at) == at, "the inserted report is there");
            FUZZ_CHECK(placed.Bytes() == b.Bytes(), "the inserted report is the block");
            for (int32_t k = 1; k <= before; ++k) {
                TMemoryStream was, now, old = From(image);
                // Reports from the insert position on move up by one. With 3 reports and an insert
                // at 2, report 1 stays, 2 becomes 3 and 3 becomes 4.
                const int32_t moved = k < at ? k : k + 1;
                FUZZ_CHECK(ExtractTSReport(old, was, k) == k, "a report of the container extracts");
                FUZZ_CHECK(ExtractTSReport(target, now, moved) == moved, "a report moved by the insert extracts");
                FUZZ_CHECK(was.Bytes() == now.Bytes(), "every report keeps its bytes");
            }
        }
    } else {
        FUZZ_CHECK(target.Bytes() == image, "a refused insert leaves the container");
        FUZZ_CHECK(b.Bytes() == blockBytes, "a refused insert leaves the block");
    }
    return 0;
}
