/*
 * Builds empty report containers and keeps their directory consistent while reports are counted,
 * inserted and copied out. Entry 0 of the directory holds the end of data and entry k the start of
 * report k + 1; report 1 has no entry because it starts at 4096. CheckReportContainer guards the
 * count, insert and extract routines, which rely on its ordering rules when they turn entries into
 * copy ranges. Streams are rewound to position 0 after a successful build, insert or extract.
 */
#include "analysis/ReportStore.h"

#include "common/DateCodec.h"
#include "state/MainState.h"

#include <cstring>
#include <vector>

namespace {
using C = TReportContainer;

// Fills only the identity fields; the directory is left to the callers, who zero the stream first
// so that unused bytes stay 0.
void WriteContainerHeader(TMemoryStream& r, int32_t ident, const AnsiString& projectName, double dayCount)
{
    TReportContainer c(r, 0);
    c.Set(C::Ident, static_cast<uint32_t>(ident));
    WriteDayCountAt(C::CreationDate, dayCount, r);
    c.SetCountedText(C::ProjectNameLength, C::ProjectName, projectName, C::ProjectNameMax);
}

// Report count from a directory already known to be sound.
int32_t CountChecked(const TMemoryStream& r)
{
    // An end of data equal to the first report's start means there is no data at all.
    if (DwordAt(r, C::Directory) == C::FirstReport)
        return 0;
    // Starts at 1 for report 1, which has no start entry: entries 0x2400, 0x1800, 0 give two
    // reports.
    int32_t n = 1;
    for (int k = 1; k < C::DirectoryEntries && DwordAt(r, C::EntryOffset(k)) != 0; ++k)
        ++n;
    return n;
}
} // namespace

void InitSourceReport(TMemoryStream& Report, int32_t Ident, const AnsiString& projectName, double dayCount)
{
    Report.SetSize(C::EmptySourceSize);
    ZeroStream(Report);
    SetDwordAt(Report, C::Directory, static_cast<uint32_t>(C::FirstReport));
    WriteContainerHeader(Report, Ident, projectName, dayCount);
    Report.SetPosition(0);
}

void InitSourceReport(TMemoryStream& Report, int32_t Ident)
{
    InitSourceReport(Report, Ident, ProjectName, NowDayCount());
}

void InitOutputTSReport(TMemoryStream& Report, int32_t Number, const AnsiString& Name, const AnsiString& projectName,
                        double dayCount)
{
    using R = TTsReport;
    using A = TTableArea;
    using E = TEmptyOutputReport;
    Report.SetSize(C::OutputReportSize);
    ZeroStream(Report);
    // The data ends at the end of the image and entry 1 stays 0, which the directory rules read as
    // exactly one report.
    SetDwordAt(Report, C::Directory, static_cast<uint32_t>(C::OutputReportSize));
    SetDwordAt(Report, C::ReportCount, 1);
    WriteContainerHeader(Report, Number, projectName, dayCount);

    TTsReport t(Report, C::FirstReport);
    t.Set(R::Size, static_cast<uint32_t>(E::BlockSize));
    t.Set(R::Number, 1);
    t.Set(R::AreaDistance, 1);
    t.Set(R::PidCount, 0);
    t.Set(R::TsId, static_cast<uint32_t>(Number));
    t.SetCountedText(R::NameLength, R::Name, Name, R::NameMax);
    // Offsets from the report start, not the image start; the order must match the index of
    // AreaPointerField.
    const int64_t areas[9] = {E::Pat, E::Pmt, E::Sdt, E::Nit, E::Cat, E::Tdt, E::Tot, E::Bat, E::Eit};
    for (int i = 0; i < 9; ++i)
        t.Set(R::AreaPointerField(i), static_cast<uint32_t>(areas[i]));
    // The other four areas keep the zero length and status left by ZeroStream.
    const struct {
        int64_t area;
        uint32_t length, status;
    } initial[5] = {{E::Pat, 9, A::StatusAccepted},
                    {E::Pmt, 13, A::StatusAccepted},
                    {E::Sdt, 12, A::StatusAccepted},
                    {E::Nit, EmptyNitSectionLength, A::StatusAccepted},
                    {E::Cat, 9, A::StatusNotFound}};
    for (const auto& a : initial) {
        // Area offsets are relative to the report, so its start in the container is added here.
        TTableArea area(Report, C::FirstReport + a.area);
        area.Set(A::SectionLength, a.length);
        area.Set(A::Status, a.status);
    }
    WriteEmptyNit(Report, C::FirstReport + E::Nit);
    Report.SetPosition(0);
}

void WriteEmptyNit(TMemoryStream& Report, int64_t Area)
{
    using A = TTableArea;
    // An area whose body would not fit in the image is left alone, without any notice to the
    // caller.
    if (Area < 0 || Area + A::Body + int64_t(sizeof EmptyNitBody) > Report.Size())
        return;
    std::memcpy(Report.Memory() + Area + A::Body, EmptyNitBody, sizeof EmptyNitBody);
    TTableArea area(Report, Area);
    area.Set(A::SectionLength, EmptyNitSectionLength);
    area.Set(A::Status, A::StatusAccepted);
}

void InitOutputTSReport(TMemoryStream& Report, int32_t Number, const AnsiString& Name)
{
    InitOutputTSReport(Report, Number, Name, ProjectName, NowDayCount());
}

// The reason is written only on failure; on success *why keeps its old text.
bool CheckReportContainer(const TMemoryStream& Container, AnsiString* why)
{
    auto fail = [why](const char* text) {
        if (why)
            *why = text;
        return false;
    };
    // Must come first: the directory read below lies inside these 4096 bytes.
    if (Container.Size() < C::FirstReport)
        return fail("report image shorter than its 4096-byte header");
    const uint32_t end = DwordAt(Container, C::Directory);
    if (end < C::FirstReport)
        return fail("report directory: end of data below 4096");
    if (end > static_cast<uint64_t>(Container.Size()))
        return fail("report directory points past the end of the image");
    // Starting from 4096 makes entry 1 lie strictly above report 1's start, so no report can be
    // empty. In an empty container, where the end is 4096 too, any nonzero entry fails.
    uint32_t previous = C::FirstReport;
    bool ended = false;
    for (int k = 1; k < C::DirectoryEntries; ++k) {
        const uint32_t e = DwordAt(Container, C::EntryOffset(k));
        // CountChecked stops at the first zero entry, so a later nonzero one would be a report it
        // never sees.
        if (ended) {
            if (e != 0)
                return fail("report directory: entry after the last report");
            continue;
        }
        if (e == 0) {
            ended = true;
            continue;
        }
        if (e <= previous || e >= end)
            return fail("report directory: report offsets out of order");
        previous = e;
    }
    return true;
}

int32_t CountTSReports(TMemoryStream& Container)
{
    if (!CheckReportContainer(Container))
        return 0;
    const int32_t n = CountChecked(Container);
    SetDwordAt(Container, C::ReportCount, static_cast<uint32_t>(n));
    return n;
}

// Container and Block must be different streams, as both are resized here. The directory is
// updated only after the data has moved.
bool InsertTSReport(TMemoryStream& Container, TMemoryStream& Block, int32_t Position)
{
    if (!CheckReportContainer(Container))
        return false;
    const int32_t n = CountChecked(Container);
    if (n >= C::MaxReports) {
        SetDwordAt(Container, C::ReportCount, static_cast<uint32_t>(n));
        return false;
    }
    // Any value with the top four bits set appends, so -1 does as well as AppendPosition; other
    // values are clamped to 1..n + 1.
    int64_t P = (static_cast<uint32_t>(Position) & 0xF0000000u) == 0xF0000000u ? n + 1 : Position;
    if (P < 1)
        P = 1;
    if (P > n + 1)
        P = n + 1;

    // Whole kilobytes only: a size field of 0x1BFF gives 0x1800.
    const int64_t L = static_cast<int64_t>(DwordAt(Block, TTsReport::Size)) & ~int64_t(0x3FF);
    if (!InsideStream(Block, TTsReport::Size, 4) || L < 0x400 || L > MaxTsReportSize)
        return false;

    TReportContainer c(Container, 0);
    const int64_t E = c.Entry(0); // >= 0x1000 after the check
    const bool append = P > n;
    // S is where the block goes: the start of the report now at position P, or the end of data
    // when appending.
    const int64_t S = P == 1 ? C::FirstReport : (append ? E : c.Entry(static_cast<int>(P - 1)));
    int64_t Next = append ? 0 : c.Entry(static_cast<int>(P));
    if (Next == 0)
        Next = E;
    // The new end of data must still fit a signed 32-bit number.
    if (!(Next >= S && E >= S && E >= Next) || S < C::FirstReport || E + L > 0x7FFFFFFF)
        return false;

    SetDwordAt(Container, C::ReportCount, static_cast<uint32_t>(n));
    // The number is the next free one whatever the position, so numbers need not follow the order
    // in the container. It is set before the copy so that the container's copy carries it.
    SetDwordAt(Block, TTsReport::Number, static_cast<uint32_t>(n + 1));
    // Gives the block exactly the L bytes copied below, even when the stream was shorter than its
    // size field claims.
    Block.SetSize(L);

    // Move the tail up by L and put the block in the gap.
    std::vector<uint8_t> tail(Container.Memory() + S, Container.Memory() + E);
    // The size becomes exactly the new end of data, so spare bytes behind the old end are not
    // kept.
    Container.SetSize(E + L);
    std::memcpy(Container.Memory() + S, Block.Memory(), static_cast<size_t>(L));
    if (!tail.empty())
        std::memcpy(Container.Memory() + S + L, tail.data(), tail.size());

    // Directory. At position 1 the block joins report 1 (the constructor puts a
    // copied report in front of a fresh empty one): the count stays and the
    // starts of any later reports move up with their data. Otherwise entry k+1
    // follows entry k shifted by L, entry 0 reading as the start of report 1
    // meanwhile.
    if (P == 1) {
        for (int k = 1; k < n; ++k)
            c.Set(C::EntryOffset(k), static_cast<uint32_t>(c.Entry(k) + L));
    } else {
        c.Set(C::EntryOffset(0), static_cast<uint32_t>(C::FirstReport));
        // Appending starts from the last used entry, n - 1, whose empty successor receives the old
        // end E. Inserting stops at entry P - 1, which stays as it is because the new block takes
        // over that start.
        const int m = append ? 2 : 1;
        // Runs downwards so that each entry is read before it is overwritten. With starts 0x1000
        // and 0x1800, end 0x2400, L = 0x400 and P = 2, entry 2 becomes 0x1C00, entry 1 stays
        // 0x1800 and the end becomes 0x2800.
        for (int k = C::DirectoryEntries - 2; k >= P - m; --k) {
            const uint32_t a = c.Entry(k);
            const uint32_t b = c.Entry(k + 1);
            if (a != 0 && b == 0)
                c.Set(C::EntryOffset(k + 1), static_cast<uint32_t>(append ? E : a + L));
            else if (a != 0 && b != 0)
                c.Set(C::EntryOffset(k + 1), static_cast<uint32_t>(a + L));
        }
    }
    // Ends the temporary use of entry 0 as report 1's start; E was saved earlier for this.
    c.Set(C::EntryOffset(0), static_cast<uint32_t>(E + L));
    Container.SetPosition(0);
    Block.SetPosition(0);
    return true;
}

int32_t ExtractTSReport(TMemoryStream& Container, TMemoryStream& Dest, int32_t N)
{
    // Also refreshes the stored count, which is why Container is not const.
    const int32_t n = CountTSReports(Container);
    if (n <= 0)
        return 0;
    int32_t k = N;
    if (k < 1)
        k = 1;
    if (k > n)
        k = n;
    TReportContainer c(Container, 0);
    const int64_t start = k == 1 ? C::FirstReport : c.Entry(k - 1);
    // The last report has no successor entry, so it runs to the end of data.
    int64_t end = k < C::DirectoryEntries ? c.Entry(k) : 0;
    if (end == 0)
        end = c.Entry(0);
    if (end < start || end > Container.Size())
        return 0;
    // Dest must not be Container: this resize would cut the source before the copy.
    Dest.SetSize(end - start);
    if (end > start)
        std::memcpy(Dest.Memory(), Container.Memory() + start, static_cast<size_t>(end - start));
    Dest.SetPosition(0);
    // The position actually used after clamping, which may differ from both N and the number
    // stored in the block.
    return k;
}
