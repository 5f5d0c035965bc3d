/*
 * Builds two kinds of device data from table reports: a list of distinct IP connections and a
 * program of PID filter entries. Each builder walks the elementary stream records and hands them
 * one at a time to an add function, which refuses duplicates. The IP list has a fixed number of
 * places and ends at the first zero address, while the PID program carries its own count and grows
 * by one entry per add. The shared builders have separate modes for preparing and filling, so the
 * caller clears or initialises first, fills from the reports next, and trims the PID program last.
 */
#include "construction/DevicePrograms.h"

#include "analysis/ReportImages.h"
#include "common/LittleEndian.h"
#include "common/StreamHelpers.h"
#include "construction/EsTable.h"
#include "construction/TableReport.h"

#include <algorithm>
#include <cstring>

namespace {

using L = TIpConnectionList;
using P = TPidFilterProgram;

uint16_t Word16(const TMemoryStream& s, int64_t off)
{
    return static_cast<uint16_t>(s.At(off) | (s.At(off + 1) << 8));
}

// Stores the low 16 bits, low byte first, and puts the stream position back so that callers do not
// notice the write.
void PutWord16(TMemoryStream& s, int64_t off, uint32_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    const int64_t pos = s.Position();
    s.SetPosition(off);
    s.Write(b, 2);
    s.SetPosition(pos);
}

// Offers the 20 bytes at offset of Report (zero beyond its end).
int Offer(const TMemoryStream& Report, int64_t offset, TMemoryStream& List, TMemoryStream& Scratch)
{
    uint8_t rec[L::EntrySize] = {};
    for (int64_t i = 0; i < L::EntrySize; ++i)
        rec[i] = Report.At(offset + i);
    if (Scratch.Size() < L::EntrySize)
        Scratch.SetSize(L::EntrySize);
    // The record is offered from a copy because AddIPConnection rewrites the port word of its
    // entry, and the report must stay unchanged.
    std::memcpy(Scratch.Memory(), rec, L::EntrySize);
    // Empty and duplicate records count as 0; the return value is there to be summed into the
    // number of refused connections.
    return AddIPConnection(Scratch, List) == TConnectionResult::Full ? 1 : 0;
}

} // namespace

TPidFilterEntry TPidFilterProgram::Entry(const TMemoryStream& program, int k)
{
    const int64_t o = EntryOffset(k);
    TPidFilterEntry e;
    e.In = Word16(program, o + TPidFilterEntry::InWord);
    e.Out = Word16(program, o + TPidFilterEntry::OutWord);
    e.PortValue = Word16(program, o + TPidFilterEntry::Port);
    return e;
}

TConnectionResult AddIPConnection(TMemoryStream& Entry, TMemoryStream& List)
{
    const uint32_t A = DwordAt(Entry, L::Address);
    uint32_t Wd = DwordAt(Entry, L::PortWord);
    // A zero address marks the end of the list, so it can never be stored as an entry.
    if (A == 0)
        return TConnectionResult::Empty;
    if (List.Size() < L::Size)
        List.SetSize(L::Size);
    int place = 0;
    for (int k = 1; k <= L::EntryCount; ++k) {
        const int64_t o = L::EntryOffset(k);
        const uint32_t a = DwordAt(List, o + L::Address);
        // The used entries lie without gaps from the front, so the first zero address is both the
        // end of the search and the free place.
        if (a == 0) {
            place = k;
            break;
        }
        // Only the port half is compared, because the upper half of a stored word holds the Igmp
        // or Arp value added below.
        if (a == A && (DwordAt(List, o + L::PortWord) & 0xFFFF) == (Wd & 0xFFFF))
            return TConnectionResult::Duplicate;
    }
    if (place == 0)
        return TConnectionResult::Full; // every entry in use: nothing is overwritten
    // Three set top bits mean a multicast address or above: 0xEF010101 gives 7 and gets Igmp,
    // 0xC0A8010A gives 6 and gets Arp. The old upper half is masked off first so that the sum
    // cannot mix with it.
    Wd = (Wd & 0xFFFF) + ((A >> 29) == 7 ? L::Igmp : L::Arp);
    SetDwordAt(Entry, L::PortWord, Wd);
    uint8_t rec[L::EntrySize] = {};
    for (int64_t i = 0; i < L::EntrySize; ++i)
        rec[i] = Entry.At(i);
    std::memcpy(List.Memory() + L::EntryOffset(place), rec, L::EntrySize);
    return TConnectionResult::Added;
}

int BuildIPConnectionList(const TMemoryStream& Report, bool Clear, TMemoryStream& List, TMemoryStream& Scratch)
{
    // Clearing never looks at the report. It is a call of its own, after which one filling call
    // per report adds to the same list.
    if (Clear) {
        List.SetSize(L::Size);
        ZeroStream(List);
        return 0;
    }
    int full = 0;
    const uint32_t n = DwordAt(Report, TEsTable::Count);
    // The cap and the size check below stop a wrong count from reading past the report.
    for (uint32_t k = 1; k <= n && k <= 8192; ++k) {
        const int64_t r = TEsTable::Records + static_cast<int64_t>(k - 1) * TEsTable::RecordSize;
        if (r + TEsTable::RecordSize > Report.Size())
            break;
        if (DwordAt(Report, r + TPidRecord::ConnectionFlag) == 0)
            full += Offer(Report, r + TEsTable::SourceRecord, List, Scratch);
    }
    for (int64_t ptrField : {TTableReport::PatPointer, TTableReport::SdtPointer, TTableReport::NitPointer}) {
        const uint32_t ptr = DwordAt(Report, ptrField);
        if (ptr == 0)
            continue;
        const int64_t a = TTableReport::BlockStart + static_cast<int64_t>(ptr);
        if ((DwordAt(Report, a + TTableReport::HeaderMode) & 0xF) == TTableReport::ModeFromPort)
            full += Offer(Report, a + TTableArea::SourceRecord, List, Scratch);
    }
    if ((DwordAt(Report, TEsTable::AllPidsFromPort) & 1) && (DwordAt(Report, TEsTable::PortRecordValid) & 1))
        full += Offer(Report, TEsTable::PortRecord, List, Scratch);
    // Counts refused offers, not distinct connections: a source that finds the list full twice is
    // counted twice.
    return full;
}

bool AddPIDFilterEntry(uint32_t InWord, uint32_t OutWord, uint32_t Port, TMemoryStream& Program)
{
    const uint32_t count = DwordAt(Program, P::Count);
    // The limit is four times the entries that fit in the initial image. False is also the answer
    // for a duplicate, so callers cannot tell the two apart.
    if (count > (P::InitSize - P::FirstEntry) / TPidFilterEntry::Size * 4)
        return false; // a garbled count: nothing is grown from it
    const int64_t used = P::FirstEntry + static_cast<int64_t>(count) * TPidFilterEntry::Size;
    // Cuts the size to the entries in use, which removes the zeroed rest of the initial image
    // before the first entry is appended.
    if (Program.Size() != used)
        Program.SetSize(used);
    // Taken after the resize, which may move the buffer, and not used again once the size changes
    // below.
    const uint8_t* m = Program.Memory();
    const uint32_t in13 = InWord & 0x1FFF, port16 = Port & 0xFFFF;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* e = m + P::FirstEntry + k * TPidFilterEntry::Size;
        const uint32_t in = (e[0] | (e[1] << 8)) & 0x1FFF;
        const uint32_t port = e[4] | (e[5] << 8);
        // Input PID and port together form the key, so the first entry wins: after 100 to 200 on
        // port 3, a later 100 to 300 on port 3 is refused.
        if (in == in13 && port == port16)
            return false;
    }
    Program.SetSize(used + TPidFilterEntry::Size);
    PutWord16(Program, used + TPidFilterEntry::InWord, InWord | TPidFilterEntry::MadeHere);
    PutWord16(Program, used + TPidFilterEntry::OutWord, OutWord | TPidFilterEntry::MadeHere);
    PutWord16(Program, used + TPidFilterEntry::Port, Port);
    SetDwordAt(Program, P::Count, count + 1);
    return true;
}

void BuildPIDFilterProgram(const TMemoryStream& Report, TMemoryStream& Program, bool Init, bool Trim,
                           const TPidFillProgress& progress)
{
    // Init is tested before Trim, and both return without reading the report; only a call with
    // neither adds entries.
    if (Init) {
        Program.SetSize(P::InitSize);
        ZeroStream(Program);
        return;
    }
    if (Trim) {
        const uint32_t count = DwordAt(Program, P::Count);
        const int64_t want = P::FirstEntry + static_cast<int64_t>(count) * TPidFilterEntry::Size;
        // Trimming does not grow the program beyond its header. If the count says 12 but the bytes
        // hold 10 entries, the size stays and the count is corrected to 10.
        Program.SetSize(std::min<int64_t>(want, std::max<int64_t>(Program.Size(), P::FirstEntry)));
        if (Program.Size() < want)
            SetDwordAt(Program, P::Count,
                       static_cast<uint32_t>((Program.Size() - P::FirstEntry) / TPidFilterEntry::Size));
        return;
    }
    const uint32_t n = DwordAt(Report, TEsTable::Count);
    for (uint32_t k = 1; k <= n && k <= 8192; ++k) {
        const int64_t r = TEsTable::Records + static_cast<int64_t>(k - 1) * TEsTable::RecordSize;
        if (r + TEsTable::RecordSize > Report.Size())
            break;
        AddPIDFilterEntry(DwordAt(Report, r + TEsTable::InputPid), DwordAt(Report, r + TEsTable::OutputPid),
                          DwordAt(Report, r + TEsTable::SourcePort), Program);
    }
    // Runs after the records, so a PID already remapped on this port keeps its entry and the
    // others pass unchanged.
    if (DwordAt(Report, TEsTable::AllPidsFromPort) & 1) {
        const uint32_t port = DwordAt(Report, TEsTable::PortWord);
        // Stops at 8190, leaving out 8191, the null packet PID. Each add scans the entries already
        // there, so this fill is slow enough to need progress calls.
        for (uint32_t pid = 0; pid <= 8190; ++pid) {
            AddPIDFilterEntry(pid, pid, port, Program);
            if (progress && pid % 100 == 0)
                progress(static_cast<int32_t>(pid));
        }
        if (progress)
            progress(-1);
    }
}

int CountIPConnections(const TMemoryStream& List)
{
    int k = 0;
    while (k < L::EntryCount && DwordAt(List, L::EntryOffset(k + 1)) != 0)
        ++k;
    return k;
}

namespace {
// The elementary-stream table of a table report.
constexpr int64_t EsCountAt = 0x1440;
// Position of record 0, which is not used; record 1 starts at 0x1C00.
constexpr int64_t EsRecords = 0x1800;
constexpr int64_t EsRecordSize = 1024;
} // namespace

void BuildAsi6PidFilterProgram(const TMemoryStream& TableReport, TMemoryStream& Program)
{
    // The -1 accounts for the unused record 0: a report of 0x1800 plus 3 * 1024 bytes has room for
    // 2 records. A shorter report gives 0, and the count is held to this room.
    const int64_t room = std::max<int64_t>(0, (TableReport.Size() - EsRecords) / EsRecordSize - 1); // records 1 ..
    const int64_t count = std::min<int64_t>(Le32At(TableReport, EsCountAt), room);
    Program.Clear();
    Program.SetSize(256);
    for (int64_t k = 1; k <= count; ++k) {
        const int64_t r = EsRecords + EsRecordSize * k;
        AddPIDFilterEntry(Le32At(TableReport, r + 0x0C), Le32At(TableReport, r + 0x10), Le32At(TableReport, r + 0x14),
                          Program);
    }
}
