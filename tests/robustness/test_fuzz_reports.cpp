// Report containers, the source tree and the report files (.srp) over damaged
// images: the store's checks, insert and extract, the tree builder, and the
// load and add commands.
#include "fixtures/ReportBuilder.h"
#include "Mutator.h"

#include "analysis/ReportStore.h"
#include "analysis/SourceReportFiles.h"
#include "analysis/SourceTree.h"


using namespace srcfix;
using fuzz::Bytes;

namespace {

// Damages a container of three reports and runs the store, the tree builder and the file commands
// on it. ContainerFields follows the pointers of the undamaged image once per test, and the
// Mutator then aims huge values at those offsets. The main rule is all or nothing: an insert, load
// or add that is refused must leave its target byte for byte as it was, and one that succeeds must
// leave a container that passes the check. Each case works on fresh copies, so damage never
// carries over to the next.
const Bytes& Of(const TMemoryStream& s) { return s.Bytes(); }
TMemoryStream From(const Bytes& b)
{
    TMemoryStream s;
    s.Bytes() = b;
    return s;
}

// The rich report with a third service, whose PMT was not collected.
ReportSpec ThreeServiceReport()
{
    ReportSpec r = RichReport();
    ServiceSpec c;
    c.sid = 202;
    c.pmtPid = 0x300;
    c.pmtCollected = false;
    r.services.push_back(c);
    return r;
}

TMemoryStream ValidContainer() { return MakeSourceReport({SimpleIpReport(), ThreeServiceReport(), FileReport()}); }

// Offsets of the fields that counts, lengths and pointers live in: the
// directory and header, and in each report block its size, area pointers, PID
// count, name length and the area fields the readers use.
std::vector<int64_t> ContainerFields(const TMemoryStream& c)
{
    std::vector<int64_t> f;
    for (int k = 0; k < 6; ++k)
        f.push_back(TReportContainer::EntryOffset(k));
    f.push_back(TReportContainer::ReportCount);
    f.push_back(TReportContainer::ProjectNameLength);
    f.push_back(TReportContainer::CreationDate + 4);
    // The cast is needed because CountTSReports takes a non-const reference. The offsets below are
    // followed without a range check, so c must be an undamaged container.
    const int32_t n = CountTSReports(const_cast<TMemoryStream&>(c));
    for (int32_t k = 1; k <= n; ++k) {
        // Report 1 starts at a fixed place; the start of report k is read from directory entry k -
        // 1, so report 3 is found through entry 2.
        const int64_t b = k == 1 ? TReportContainer::FirstReport : DwordAt(c, TReportContainer::EntryOffset(k - 1));
        f.push_back(b + TTsReport::Size);
        for (int i = 0; i < TTsReport::AreaPointerCount; ++i)
            f.push_back(b + TTsReport::AreaPointerField(i));
        f.push_back(b + TTsReport::PidCount);
        f.push_back(b + TTsReport::NameLength);
        f.push_back(b + TTsReport::SourceCode);
        for (int i = 0; i < 9; ++i) {
            // Area pointers count from the start of their report block, not of the container: a
            // block at 2048 whose pointer holds 1088 has its area at 3136.
            const int64_t a = b + DwordAt(c, b + TTsReport::AreaPointerField(i));
            for (int64_t field : {TTableArea::SectionLength, TTableArea::Status, TTableArea::ServiceCount,
                                  TTableArea::Extension, TTableArea::Body, TTableArea::Body + 2})
                f.push_back(a + field);
        }
        const int64_t pmt = b + DwordAt(c, b + TTsReport::PmtPointer);
        // Three slots are listed for each report however many services it has, enough for the
        // largest one here.
        for (int s = 0; s < 3; ++s) {
            const int64_t slot = pmt + s * TServiceSlot::ServiceSlotSize;
            for (int64_t field : {TTableArea::SectionLength, TTableArea::Status, TServiceSlot::ServiceNameLength,
                                  TServiceSlot::ProviderNameLength, TTableArea::Body, TTableArea::Body + 2,
                                  TTableArea::Body + 7, TTableArea::Body + 12})
                f.push_back(slot + field);
        }
    }
    return f;
}


} // namespace

TEST(FuzzReportStore, CheckExtractInsertKeepDataOnRefusal)
{
    const TMemoryStream valid = ValidContainer();
    const Bytes base = Of(valid);
    const std::vector<int64_t> fields = ContainerFields(valid);
    TMemoryStream block = MakeTsReport(SimpleIpReport(5, 50));
    const Bytes blockBytes = Of(block);
    fuzz::Mutator m(0x5EED0001);
    fuzz::Watchdog dog(fuzz::CaseLimit());
    int refused = 0, accepted = 0;
    for (int i = 0; i < fuzz::Cases; ++i) {
        dog.Case("report store", i);
        SCOPED_TRACE("case " + std::to_string(i));
        const Bytes damaged = m.Mutate(base, fields);
        TMemoryStream c = From(damaged);
        AnsiString why;
        const bool sound = CheckReportContainer(c, &why);
        // The check may only look: a sound or unsound image must come out of it unchanged.
        ASSERT_EQ(Of(c), damaged);
        if (!sound) {
            ASSERT_FALSE(why.empty());
            ++refused;
        } else {
            ++accepted;
        }

        // Extract: either a block from inside the image, or nothing changed.
        for (int32_t n : {2, 999}) {
            // Seven marker bytes show whether a failed extract wrote to or emptied its output; an
            // empty stream could not show the latter.
            TMemoryStream work = From(Bytes(7, 0xAB));
            TMemoryStream copy = From(damaged);
            const int32_t k = ExtractTSReport(copy, work, n);
            if (k == 0) {
                ASSERT_EQ(Of(work), Bytes(7, 0xAB));
                if (!sound) {
                    ASSERT_EQ(Of(copy), damaged);
                }
            } else {
                ASSERT_TRUE(sound);
                ASSERT_LE(work.Size(), copy.Size());
            }
        }

        // Insert a sound block, and sometimes a damaged one.
        TMemoryStream target = From(damaged);
        const int32_t before = CountTSReports(target);
        const Bytes targetBefore = Of(target);
        // Most blocks stay sound, so that a refusal usually comes from the container or the
        // position and enough inserts succeed to test the checks below.
        const Bytes insertBytes = m.Chance(10) ? m.Mutate(blockBytes, {0, 0x14, 0x440}) : blockBytes;
        TMemoryStream b = From(insertBytes);
        // The positions cover the front, the middle, one past the three reports, the append value
        // and a negative number.
        const int32_t pos = std::array<int32_t, 5>{1, 2, 4, AppendPosition, -5}[m.Below(5)];
        if (InsertTSReport(target, b, pos)) {
            ASSERT_TRUE(sound);
            AnsiString after;
            ASSERT_TRUE(CheckReportContainer(target, &after)) << after;
            const int32_t count = CountTSReports(target);
            ASSERT_TRUE(count == before || count == before + 1) << before << " -> " << count;
            // Behind report 1 the block goes in whole at its place, and every
            // report that was there keeps its bytes.
            const int32_t at = pos == AppendPosition || pos > before ? before + 1 : pos;
            if (at > 1) {
                ASSERT_EQ(count, before + 1);
                TMemoryStream placed;
                ASSERT_EQ(ExtractTSReport(target, placed, at), at);
                // The comparison uses b as the insert left it, not insertBytes.
                ASSERT_EQ(placed.Bytes(), b.Bytes());
                for (int32_t k = 1; k <= before; ++k) {
                    TMemoryStream was, now;
                    TMemoryStream old = From(damaged);
                    // Reports from the insert place onwards move up by one: with at = 2, report 1
                    // stays 1 while 2 and 3 become 3 and 4.
                    const int32_t moved = k < at ? k : k + 1;
                    ASSERT_EQ(ExtractTSReport(old, was, k), k);
                    ASSERT_EQ(ExtractTSReport(target, now, moved), moved);
                    ASSERT_EQ(was.Bytes(), now.Bytes()) << "report " << k;
                }
            }
        } else {
            ASSERT_EQ(Of(target), targetBefore);
            ASSERT_EQ(Of(b), insertBytes);
        }
    }
    // Both outcomes must occur often enough, more than 100 times each in 3000 cases, or the loop
    // would pass while testing one branch only.
    EXPECT_GT(refused, fuzz::Cases / 30);
    EXPECT_GT(accepted, fuzz::Cases / 30);
}

TEST(FuzzSourceTree, GarbledContainersAndReports)
{
    const TMemoryStream valid = ValidContainer();
    const Bytes base = Of(valid);
    const std::vector<int64_t> fields = ContainerFields(valid);
    {
        TMemoryStream c = valid;
        TMemoryStream work;
        // The undamaged container must draw a full tree first; otherwise the loose limits in the
        // loop would prove little.
        ASSERT_GT(CountTreeLines(BuildSourceReportTree(c, work, false)), 60u);
    }
    fuzz::Mutator m(0x5EED0002);
    fuzz::Watchdog dog(fuzz::CaseLimit());
    for (int i = 0; i < fuzz::Cases; ++i) {
        dog.Case("source tree", i);
        SCOPED_TRACE("case " + std::to_string(i));
        TMemoryStream c = From(m.Mutate(base, fields));
        TMemoryStream work;
        // The image goes to the builder without a container check before it, so the builder itself
        // has to cope with wrong counts and pointers.
        const std::vector<TTreeLine> lines = BuildSourceReportTree(c, work, m.Chance(50));
        ASSERT_GE(lines.size(), 2u);
        // Three reports of a few services and PIDs stay a few hundred lines,
        // whatever their counts claim.
        ASSERT_LT(CountTreeLines(lines), 20000u);
    }
}

TEST(FuzzReportFiles, LoadAndAddLeaveTheSourceReportOnRefusal)
{
    const TMemoryStream valid = ValidContainer();
    const Bytes base = Of(valid);
    const std::vector<int64_t> fields = ContainerFields(valid);
    // The current report differs from the file's content in its reports, number and name, so a
    // partly finished load shows up in the byte comparison.
    const TMemoryStream current = MakeSourceReport({SimpleIpReport(3, 30)}, 42, "Current");
    fuzz::TempDir dir;
    const std::string path = dir / "fuzz.srp";
    fuzz::Mutator m(0x5EED0003);
    fuzz::Watchdog dog(fuzz::CaseLimit());
    int loaded = 0, refused = 0;
    const int cases = fuzz::Cases / 3;
    for (int i = 0; i < cases; ++i) {
        dog.Case("report file", i);
        SCOPED_TRACE("case " + std::to_string(i));
        const Bytes damaged = m.Mutate(base, fields);
        ASSERT_TRUE(fuzz::WriteInput(path, damaged));

        TMemoryStream source = current;
        const TReportFileResult load = LoadSourceReportFile(source, path, "fuzz.srp");
        if (load.Ok) {
            ++loaded;
            AnsiString why;
            ASSERT_TRUE(CheckReportFile(source, &why)) << why;
            TMemoryStream work;
            BuildSourceReportTree(source, work, false);
        } else {
            ++refused;
            ASSERT_EQ(Of(source), Of(current));
            ASSERT_FALSE(load.Comment.empty());
        }

        // The add starts from its own copy of the current report and reads the same file, so its
        // outcome does not depend on what the load did.
        TMemoryStream target = current;
        TMemoryStream work = From(Bytes(3, 1));
        const TReportFileResult add = AddReportFileToSource(target, work, path, "fuzz.srp");
        if (add.Ok) {
            AnsiString why;
            ASSERT_TRUE(CheckReportFile(target, &why)) << why;
            // Adding puts the file's reports beside the current one, and the total must stay
            // within 256.
            ASSERT_LE(CountTSReports(target), 256);
        } else {
            ASSERT_EQ(Of(target), Of(current));
            ASSERT_FALSE(add.Comment.empty());
        }
    }
    // Only loads are counted here; the results of the add command are checked case by case above.
    EXPECT_GT(loaded, cases / 20);
    EXPECT_GT(refused, cases / 20);
}
