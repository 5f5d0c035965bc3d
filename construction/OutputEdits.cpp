/*
 * Edits the image of an output TS report in place: it inserts and removes PID records, table areas
 * and service slots, and vets images before use. Apart from RemovePIDRecord, the edits start with
 * CheckOutputReport; then OpenGap or CloseGap shifts the bytes and corrects the container
 * directory, and AddToDword and MovePointers bring the block's counts, size and area pointers back
 * in step. Leaving out one of these steps breaks the layout for the next edit. The inserts also
 * share PidOccupancy, which has to be rebuilt from the report before a free PID is looked up.
 */
#include "construction/OutputEdits.h"

#include "analysis/ReportStore.h"
#include "common/Section.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

// Indexed by output PID and filled by RebuildPidOccupancy. The edits do not update it, so it is
// out of date after an insert or removal until the next rebuild.
TPidOccupancy PidOccupancy;

namespace {

using namespace OutputReport;
using C = TReportContainer;

// Zero-fills count bytes from off, kept inside the image.
void ZeroRange(TMemoryStream& s, int64_t off, int64_t count)
{
    if (off < 0 || off >= s.Size() || count <= 0)
        return;
    count = std::min(count, s.Size() - off);
    std::memset(s.Memory() + off, 0, static_cast<size_t>(count));
}

// Opens count zero bytes at offset at: the image grows, the end of used data
// follows and every block behind moves.
void OpenGap(TMemoryStream& s, int64_t at, int64_t count)
{
    const int64_t size = s.Size();
    if (at > size)
        at = size;
    auto& b = s.Bytes();
    b.insert(b.begin() + at, static_cast<size_t>(count), uint8_t {0});
    // Entry 0 is the end of used data; blocks start at entry 1 and the first zero ends the list. A
    // block that starts exactly at the gap moves too, so the new bytes belong to the block before
    // it: a gap of 1024 at 5000 turns entry 5000 into 6024.
    for (int k = 1; k < C::DirectoryEntries; ++k) {
        const uint32_t e = DwordAt(s, C::EntryOffset(k));
        if (e == 0)
            break;
        if (e >= at)
            SetDwordAt(s, C::EntryOffset(k), static_cast<uint32_t>(e + count));
    }
    SetDwordAt(s, C::EntryOffset(0), static_cast<uint32_t>(s.Size()));
}

// Cuts count bytes at offset at; the end of used data and the blocks behind follow.
void CloseGap(TMemoryStream& s, int64_t at, int64_t count)
{
    if (at < 0 || at >= s.Size())
        return;
    count = std::min(count, s.Size() - at);
    auto& b = s.Bytes();
    b.erase(b.begin() + at, b.begin() + at + count);
    if (s.Position() > s.Size())
        s.SetPosition(s.Size());
    for (int k = 1; k < C::DirectoryEntries; ++k) {
        const uint32_t e = DwordAt(s, C::EntryOffset(k));
        if (e == 0)
            break;
        // Unlike in OpenGap, a block starting exactly at the offset keeps its place: after cutting
        // 1024 bytes at 5000, entry 6024 becomes 5000 while an entry of 5000 stays.
        if (e > at)
            SetDwordAt(s, C::EntryOffset(k), static_cast<uint32_t>(e - count));
    }
    SetDwordAt(s, C::EntryOffset(0), static_cast<uint32_t>(s.Size()));
}

// Moves every non-zero pointer in the slots first..LastPointerSlot by delta.
void MovePointers(TMemoryStream& s, int64_t first, int64_t delta)
{
    // Slots hold offsets from Block, and zero means no area. Callers pass FirstPointerSlot when
    // records change, since the areas lie behind them, and SdtPointer when a service slot changes,
    // so that the PAT and PMT pointers stay.
    for (int64_t p = first; p <= LastPointerSlot; p += 4) {
        const uint32_t v = DwordAt(s, p);
        if (v != 0)
            SetDwordAt(s, p, static_cast<uint32_t>(static_cast<int64_t>(v) + delta));
    }
}

void AddToDword(TMemoryStream& s, int64_t off, int64_t delta)
{
    SetDwordAt(s, off, static_cast<uint32_t>(static_cast<int64_t>(DwordAt(s, off)) + delta));
}

int32_t RecordCount(const TMemoryStream& s) { return static_cast<int32_t>(DwordAt(s, PidCount)); }

int64_t TsBlockStart(const TMemoryStream& s, int32_t TsNumber)
{
    // TS 1 is at the fixed offset Block and TS n at directory entry n - 1. An unused entry gives 0
    // and a number out of range -1; FindPIDRecord takes both as no such TS.
    if (TsNumber == 1)
        return Block;
    if (TsNumber < 2 || TsNumber > C::DirectoryEntries)
        return -1;
    return DwordAt(s, C::EntryOffset(TsNumber - 1));
}

AnsiString Dec(int64_t v) { return std::to_string(v); }

// The PID dialog of a collision: asks with candidate c until the operator
// types a free PID (or keeps the candidate) or cancels. -1 on cancel.
int32_t AskForFreePid(int32_t c, const TConstructorUi* ui)
{
    // Without a dialog the candidate counts as confirmed.
    if (!ui || !ui->InputQuery)
        return c;
    for (int rounds = 0; rounds < 2 * 8192; ++rounds) {
        AnsiString text = "New PID:  " + Dec(c);
        if (!ui->InputQuery("PID violation found !", "New PID: 0 ... 65535 (dec)", text))
            return -1;
        const int32_t n = FirstNumberInText(text);
        // The prompt is prefilled with c, which is free, so confirming it unchanged ends the loop.
        // A number that is taken or out of range brings up the next free candidate, and the round
        // limit ends a dialog that keeps giving unusable answers.
        if (n >= 0 && n <= MaxPid && PidOccupancy.Used[static_cast<size_t>(n)] == 0)
            return n;
        const int32_t next = NextFreeOutputPid(c + 1);
        if (next < 0)
            return -1;
        c = next;
    }
    return -1;
}

// Inserts the 1 KB record at its place in output PID order and moves the areas.
void PlaceRecord(TMemoryStream& Report, int32_t NewPid, const uint8_t* record)
{
    // Counts the output PIDs in use up to NewPid, which itself is still free, to find the index.
    // With 100, 200 and 300 present, 250 gets index 2 and goes 2048 bytes behind FirstRecord. This
    // relies on the records being in PID order, one per PID, and on an occupancy table built just
    // before.
    int32_t below = 0;
    for (int32_t p = 0; p <= NewPid && p <= MaxPid; ++p)
        below += PidOccupancy.Used[static_cast<size_t>(p)] == 1 ? 1 : 0;
    const int64_t at = FirstRecord + static_cast<int64_t>(below) * RecordSize;
    OpenGap(Report, at, RecordSize);
    // OpenGap may reallocate the image, so Memory() is asked for again after it.
    std::memcpy(Report.Memory() + at, record, RecordSize);
    // AreaDistance and PidCount go up by one record, BlockSize and the pointers by its bytes.
    AddToDword(Report, AreaDistance, 1);
    AddToDword(Report, PidCount, 1);
    AddToDword(Report, BlockSize, RecordSize);
    MovePointers(Report, FirstPointerSlot, RecordSize);
}

const AnsiString DuplicateText = "The selected Elementary Stream has alredy been inserted in Output - ";
const AnsiString CancelText = "Insert PID with PID Remapping ...    - Cancel.";
const AnsiString NoFreePidText = "No free output PID left (100 ... 8190): the Elementary Stream is not inserted !";

// Where PID is taken in the output, NewPid becomes the next free PID above
// max(PID, 99): as it is when silent, otherwise as the operator confirms or
// changes it. Gives the result that ends the insert (no free PID left, or
// cancelled: NewPid is PID again), none when the insert goes on.
std::optional<TInsertResult> MoveOffTakenPid(int32_t PID, bool Silent, int32_t& NewPid, const TConstructorUi* ui)
{
    if (PidOccupancy.Used[static_cast<size_t>(PID)] != 1)
        return std::nullopt;
    // Starting above 99 keeps the proposed PIDs out of the low range: 30 moves to 100 and 500 to
    // 501 if those are free.
    const int32_t c = NextFreeOutputPid(std::max(PID, 99) + 1);
    if (c < 0) {
        if (ui)
            ui->Say(NoFreePidText);
        return TInsertResult::NoFreePid;
    }
    NewPid = Silent ? c : AskForFreePid(c, ui);
    if (NewPid < 0) {
        NewPid = PID;
        if (ui)
            ui->Say(CancelText);
        return TInsertResult::Cancelled;
    }
    return std::nullopt;
}

} // namespace

int64_t OutputBlockEnd(const TMemoryStream& Report)
{
    // Entry 1 is where the second block starts; with a single block it is zero and the end of used
    // data serves instead.
    const uint32_t e1 = DwordAt(Report, C::EntryOffset(1));
    const int64_t end = e1 != 0 ? e1 : DwordAt(Report, C::EntryOffset(0));
    return std::min<int64_t>(end, Report.Size());
}

bool CheckOutputReport(const TMemoryStream& Report, AnsiString* why)
{
    auto fail = [why](const AnsiString& text) {
        if (why)
            *why = text;
        return false;
    };
    // The later tests read offsets that the earlier ones have bounded, so their order matters. The
    // edits below count on a passed check when they follow pointers and counts.
    if (Report.Size() < FirstRecord)
        return fail("too short for an output TS report");
    AnsiString reason;
    if (!CheckReportContainer(Report, &reason))
        return fail(reason);
    const int64_t end = OutputBlockEnd(Report);
    if (end < FirstRecord)
        return fail("first TS report block too short");
    const uint32_t n = DwordAt(Report, PidCount);
    if (n > 8192 || FirstRecord + static_cast<int64_t>(n) * RecordSize > end)
        return fail("PID record count out of range");
    const int64_t recordsEnd = TTsReport::FirstPidRecord + static_cast<int64_t>(n) * RecordSize;
    for (int64_t p = FirstPointerSlot; p <= LastPointerSlot; p += 4) {
        const uint32_t v = DwordAt(Report, p);
        if (v == 0)
            continue;
        // An area must start behind the last record and fit its whole slot before the block ends.
        if (v < recordsEnd || Block + static_cast<int64_t>(v) + TTableArea::SlotSize > end)
            return fail("table area pointer out of range");
    }
    const uint32_t pmt = DwordAt(Report, PmtPointer);
    const uint32_t sdt = DwordAt(Report, SdtPointer);
    // Even without services the PMT area keeps its one spare slot.
    if (pmt != 0 && sdt != 0 && (sdt < pmt + SlotSize))
        return fail("PMT area out of place");
    return true;
}

int32_t ServiceSlotCount(const TMemoryStream& Report)
{
    const int64_t pmt = DwordAt(Report, PmtPointer);
    const int64_t sdt = DwordAt(Report, SdtPointer);
    if (pmt == 0 || sdt <= pmt)
        return 0;
    // The spare last slot is included: two services give 3.
    return static_cast<int32_t>((sdt - pmt) / SlotSize);
}

int64_t ServiceSlotOffset(const TMemoryStream& Report, int32_t i)
{
    const int64_t pmt = DwordAt(Report, PmtPointer);
    if (pmt == 0 || i < 1)
        return 0;
    return Block + pmt + static_cast<int64_t>(i - 1) * SlotSize;
}

void RebuildPidOccupancy(const TMemoryStream& Report, bool withInputPids)
{
    PidOccupancy.Used.fill(0);
    PidOccupancy.Source.fill(0);
    const int32_t n = std::min<int32_t>(RecordCount(Report), 8192);
    for (int32_t k = 1; k <= n; ++k) {
        const int64_t r = FirstRecord + static_cast<int64_t>(k - 1) * RecordSize;
        const size_t out = DwordAt(Report, r + TPidRecord::OutputPid) & 0x1FFF;
        PidOccupancy.Used[out] = 1;
        PidOccupancy.Source[out] = DwordAt(Report, r + TPidRecord::Source);
        // InputPid is not cleared above: its entries are current only for PIDs in use after a
        // rebuild with withInputPids set.
        if (withInputPids)
            PidOccupancy.InputPid[out] = DwordAt(Report, r + TPidRecord::InputPid) & 0x1FFF;
    }
}

int32_t NextFreeOutputPid(int32_t Start)
{
    // Searches upward from Start, then once more from 100. MaxPid itself is not offered, though
    // AskForFreePid accepts it when typed.
    for (int32_t c = std::max(Start, 0); c < MaxPid; ++c)
        if (PidOccupancy.Used[static_cast<size_t>(c)] == 0)
            return c;
    for (int32_t c = 100; c < MaxPid; ++c)
        if (PidOccupancy.Used[static_cast<size_t>(c)] == 0)
            return c;
    return -1;
}

// Standard tables already have an area, which is reset and marked accepted; a PMT gets a new slot
// and other tables an area at the end of the block. Both table_id and PID must match a row, so
// table 0x40 on PID 99 becomes a user defined table.
bool CreateNewTable(int32_t PID, int32_t TableId, TMemoryStream& Report, const TConstructorUi* ui)
{
    if (!CheckOutputReport(Report))
        return false;
    const uint32_t tid = static_cast<uint32_t>(TableId) & 0xFFFF;
    const uint32_t pid = static_cast<uint32_t>(PID) & 0x1FFF;
    struct Standard {
        uint32_t tid, pid;
        int64_t pointer;
        uint32_t length; // 0: not written
        bool tsId, zeroCount, zeroBody;
    };
    // Section lengths count the bytes after the length field, here for a section without entries:
    // 5 header bytes and the 4-byte CRC make 9 for PAT and CAT, and the SDT's 3 further fixed
    // bytes make 12.
    static const Standard standard[] = {
        {0x00, 0, Block + TTsReport::PatPointer, 9, true, true, true},
        {0x01, 1, Block + TTsReport::CatPointer, 9, false, false, true},
        {0x40, 16, Block + TTsReport::NitPointer, EmptyNitSectionLength, false, false, true},
        {0x42, 17, Block + TTsReport::SdtPointer, 12, true, false, true},
        {0x4A, 17, Block + TTsReport::BatPointer, 0, false, false, true},
        {0x4A, 18, Block + TTsReport::EitPointer, 0, false, false, false},
        {0x70, 20, Block + TTsReport::TdtPointer, 0, false, false, true},
        {0x73, 20, Block + TTsReport::TotPointer, 0, false, false, true},
    };
    for (const Standard& t : standard) {
        if (t.tid != tid || t.pid != pid)
            continue;
        const uint32_t ptr = DwordAt(Report, t.pointer);
        if (ptr == 0)
            return false;
        const int64_t a = Block + ptr;
        SetDwordAt(Report, a + TTableArea::Status, TTableArea::StatusAccepted);
        if (t.length)
            SetDwordAt(Report, a + TTableArea::SectionLength, t.length);
        if (t.tsId)
            SetDwordAt(Report, a + TTableArea::Extension, DwordAt(Report, TsId));
        if (t.zeroCount)
            SetDwordAt(Report, a + TTableArea::ServiceCount, 0);
        if (t.zeroBody)
            ZeroRange(Report, a + TTableArea::Body, TTableArea::BodyRoom);
        // Has to follow ZeroRange, which would wipe what is written to the body.
        if (t.tid == 0x40)
            WriteEmptyNit(Report, a);
        return true;
    }
    if (tid == 0x02) {
        const uint32_t S = DwordAt(Report, SdtPointer);
        if (DwordAt(Report, PmtPointer) == 0 || S == 0)
            return false;
        // S as an image offset is the spare last slot (block + S - 4 KB).
        OpenGap(Report, S, SlotSize);
        MovePointers(Report, SdtPointer, SlotSize);
        AddToDword(Report, BlockSize, SlotSize);
        // Counted after the pointer move, the new slot is the last but one: 3 slots become 4, and
        // the new one is slot 3 in front of the spare.
        const int64_t slot = ServiceSlotOffset(Report, ServiceSlotCount(Report) - 1);
        SetDwordAt(Report, slot + TTableArea::Pid, static_cast<uint32_t>(PID));
        SetDwordAt(Report, slot + TTableArea::TableId, static_cast<uint32_t>(TableId));
        SetDwordAt(Report, slot + TTableArea::Status, TTableArea::StatusAccepted);
        // 13 is the 9 bytes of header and CRC plus the 4 fixed bytes of a PMT body, so no streams.
        SetDwordAt(Report, slot + TTableArea::SectionLength, 13);
        return true;
    }
    int64_t free = 0;
    for (int64_t p = FirstUserPointer; p <= LastPointerSlot; p += 4)
        if (DwordAt(Report, p) == 0) {
            free = p;
            break;
        }
    if (free == 0) {
        if (ui)
            ui->Say("No free place for a further User Defined Table !");
        return false;
    }
    // The area is appended to the first block. OpenGap also moves a second block that starts at
    // this very offset, and it zero-fills the area, so just three words need setting there.
    const int64_t at = OutputBlockEnd(Report);
    OpenGap(Report, at, SlotSize);
    SetDwordAt(Report, free, static_cast<uint32_t>(at - Block));
    SetDwordAt(Report, at + TTableArea::Pid, static_cast<uint32_t>(PID));
    SetDwordAt(Report, at + TTableArea::TableId, static_cast<uint32_t>(TableId));
    SetDwordAt(Report, at + TTableArea::Status, TTableArea::StatusAccepted);
    AddToDword(Report, BlockSize, SlotSize);
    return true;
}

void FindPIDRecord(int32_t PID, int32_t TsNumber, int32_t& RecordOffset, uint32_t& SourceWord,
                   const TMemoryStream& Report)
{
    RecordOffset = 0;
    SourceWord = 0;
    const int64_t base = TsBlockStart(Report, TsNumber);
    if (base <= 0)
        return;
    const uint32_t n = DwordAt(Report, base + TTsReport::PidCount);
    const uint32_t want = static_cast<uint32_t>(PID) + TPidRecord::PidMarker;
    for (uint32_t k = 1; k <= n && k <= 8192; ++k) {
        const int64_t r = base + TTsReport::FirstPidRecord + static_cast<int64_t>(k - 1) * RecordSize;
        if (r + RecordSize > Report.Size())
            break;
        // The mask keeps the 13 PID bits and bit 0x4000. The scan goes on after a match, so with
        // duplicates the last one counts.
        if ((DwordAt(Report, r + TPidRecord::OutputPid) & 0x5FFF) == want) {
            RecordOffset = static_cast<int32_t>(r);
            SourceWord = DwordAt(Report, r + TPidRecord::Source);
        }
    }
}

TInsertResult InsertElementaryStream(int32_t PID, int32_t TsNumber, int32_t Flags, int32_t& NewPid, bool Silent,
                                     const TMemoryStream& Source, TMemoryStream& Report, const TConstructorUi* ui)
{
    NewPid = PID;
    if (PID < 0 || PID > MaxPid || !CheckOutputReport(Report))
        return TInsertResult::Refused;
    RebuildPidOccupancy(Report, true);
    int32_t recOff = 0;
    uint32_t srcWord = 0;
    FindPIDRecord(PID, TsNumber, recOff, srcWord, Source);
    const size_t p = static_cast<size_t>(PID);
    // A stream counts as present when this output PID holds the same source word and input PID. If
    // PID 256 is in use by another source, the insert goes on and proposes 257 or the next free
    // PID.
    if (PidOccupancy.Used[p] == 1 && PidOccupancy.Source[p] == srcWord &&
        PidOccupancy.InputPid[p] == static_cast<uint32_t>(PID)) {
        if (!Silent && ui) {
            ui->Say(DuplicateText + Dec(ui->SelectedOutput) + " !");
            ui->Reset();
        }
        return TInsertResult::AlreadyPresent;
    }
    if (const std::optional<TInsertResult> stop = MoveOffTakenPid(PID, Silent, NewPid, ui)) {
        if (*stop == TInsertResult::Cancelled && ui)
            ui->Reset();
        return *stop;
    }
    std::vector<uint8_t> record(RecordSize, 0);
    // The source record is copied whole, so its input PID survives while the output PID is
    // replaced below. A record cut off by the end of Source is filled up with zeros; with no
    // record at all, PID itself is entered as the input PID.
    if (recOff > 0 && recOff < Source.Size())
        std::memcpy(record.data(), Source.Memory() + recOff,
                    static_cast<size_t>(std::min<int64_t>(RecordSize, Source.Size() - recOff)));
    else {
        const uint32_t in = static_cast<uint32_t>(PID) + TPidRecord::PidMarker;
        std::memcpy(record.data() + TPidRecord::InputPid, &in, 4);
    }
    const uint32_t out = static_cast<uint32_t>(NewPid) + TPidRecord::PidMarker;
    std::memcpy(record.data() + TPidRecord::OutputPid, &out, 4);
    if (Flags & 1) {
        const uint32_t single = 0x80000000u;
        std::memcpy(record.data() + TPidRecord::Number, &single, 4);
    }
    PlaceRecord(Report, NewPid, record.data());
    return TInsertResult::Inserted;
}

uint32_t UserDefinedSourceWord(int32_t SourceNumber)
{
    const uint32_t s = static_cast<uint32_t>(SourceNumber);
    // Source 3 gives 0x23000003, source 12 gives 0x1000000C.
    if (SourceNumber < 9)
        return 0x20000000u + (s & 0xF) * 0x1000000u + (s & 0xF);
    return s + 0x10000000u;
}

TInsertResult InsertUserDefinedES(int32_t PID, int32_t SourceNumber, int32_t& NewPid, TMemoryStream& Report,
                                  const TConstructorUi* ui)
{
    NewPid = PID;
    if (PID < 0 || PID > MaxPid || !CheckOutputReport(Report))
        return TInsertResult::Refused;
    // Input PIDs are left out because sameness is judged by the source word alone.
    RebuildPidOccupancy(Report, false);
    const size_t p = static_cast<size_t>(PID);
    const uint32_t w = UserDefinedSourceWord(SourceNumber);
    // The source field holds the word the record was made with; the bare
    // number the program used to compare against is accepted as a second form.
    if (PidOccupancy.Used[p] == 1 &&
        (PidOccupancy.Source[p] == w || PidOccupancy.Source[p] == static_cast<uint32_t>(SourceNumber))) {
        if (ui)
            ui->Say(DuplicateText + Dec(ui->SelectedOutput) + " !");
        return TInsertResult::AlreadyPresent;
    }
    if (const std::optional<TInsertResult> stop = MoveOffTakenPid(PID, false, NewPid, ui))
        return *stop;
    TMemoryStream rec(RecordSize);
    SetDwordAt(rec, TPidRecord::Number, 0x80000000u);
    SetDwordAt(rec, TPidRecord::InputPid, static_cast<uint32_t>(PID) + TPidRecord::PidMarker);
    SetDwordAt(rec, TPidRecord::OutputPid, static_cast<uint32_t>(NewPid) + TPidRecord::PidMarker);
    SetDwordAt(rec, TPidRecord::Source, w);
    TSourceRecord sr;
    sr.AddressValue = 0;
    sr.WordValue = w;
    std::memcpy(sr.NameBytes, "User Defined", 12);
    sr.WriteTo(rec, TPidRecord::SourceRecord);
    rec.SetSize(RecordSize);
    PlaceRecord(Report, NewPid, rec.Memory());
    return TInsertResult::Inserted;
}

bool RemovePIDRecord(int32_t PID, int32_t RecordOffset, TMemoryStream& Report)
{
    // An offset of 0, which FindPIDRecord leaves when nothing was found, is refused here.
    if (RecordOffset < FirstRecord || RecordOffset + RecordSize > OutputBlockEnd(Report))
        return false;
    if (DwordAt(Report, RecordOffset + TPidRecord::OutputPid) != static_cast<uint32_t>(PID) + TPidRecord::PidMarker)
        return false;
    if (RecordCount(Report) < 1)
        return false;
    CloseGap(Report, RecordOffset, RecordSize);
    AddToDword(Report, AreaDistance, -1);
    AddToDword(Report, PidCount, -1);
    AddToDword(Report, BlockSize, -RecordSize);
    MovePointers(Report, FirstPointerSlot, -RecordSize);
    return true;
}

namespace {
void RemoveRecordOf(int32_t pid, TMemoryStream& Report)
{
    int32_t off = 0;
    uint32_t w = 0;
    FindPIDRecord(pid, 1, off, w, Report);
    // The result is ignored, so a stream listed in the PMT but absent from the records does not
    // stop the removal of its service.
    RemovePIDRecord(pid, off, Report);
}
} // namespace

bool RemoveService(int32_t Index, TMemoryStream& Report)
{
    if (!CheckOutputReport(Report))
        return false;
    if (Index < 1 || Index > ServiceSlotCount(Report) - 1)
        return false;
    // The areas behind the slot move with the slot's removal by their pointer
    // slots' order: a report whose areas lie in another order (never one the
    // program writes) is refused rather than left with pointers past its end.
    const int64_t slotBegin = ServiceSlotOffset(Report, Index) - Block;
    for (int64_t p = FirstPointerSlot; p <= LastPointerSlot; p += 4) {
        const int64_t v = DwordAt(Report, p);
        // Pointers in the slots before the SDT's may not lie behind the service slot, those from
        // the SDT's on not before its end.
        if (v != 0 && (p < SdtPointer ? v > slotBegin : v < slotBegin + SlotSize))
            return false;
    }
    // 1. The PAT entry (only when the PAT lists this position).
    const uint32_t patPtr = DwordAt(Report, FirstPointerSlot);
    if (patPtr != 0) {
        const int64_t A = Block + patPtr;
        const uint32_t count = DwordAt(Report, A + TTableArea::ServiceCount);
        if (count >= static_cast<uint32_t>(Index) && Index <= 256) {
            SetDwordAt(Report, A + TTableArea::ServiceCount, count - 1);
            const int64_t loop = A + TTableArea::Body;
            const int64_t e = loop + static_cast<int64_t>(Index - 1) * 4;
            const int64_t loopEnd = loop + TTableArea::BodyRoom;
            if (loopEnd <= Report.Size()) {
                // Entries are 4 bytes, in slot order: removing service 2 copies everything from
                // offset 8 of the body to offset 4, and the last 4 bytes are cleared.
                std::memmove(Report.Memory() + e, Report.Memory() + e + 4, static_cast<size_t>(loopEnd - e - 4));
                std::memset(Report.Memory() + loopEnd - 4, 0, 4);
            }
        }
    }
    // 2..4. The records of the PMT PID and of the elementary streams.
    int64_t C = ServiceSlotOffset(Report, Index);
    // Read before the PMT's record goes, while C still points at the slot.
    const int64_t L = std::min<int64_t>(DwordAt(Report, C + TTableArea::SectionLength), TTableArea::BodyRoom);
    RemoveRecordOf(static_cast<int32_t>(DwordAt(Report, C + TTableArea::Pid)), Report);
    // Removing a record moves the slots 1024 bytes towards the start, so C is worked out again,
    // here and before the slot is cut.
    C = ServiceSlotOffset(Report, Index);
    const int64_t body = C + TTableArea::Body;
    // The PIDs are collected first because a removal shifts the body being walked.
    std::vector<int32_t> esPids;
    // Entries that start before the section's last 13 bytes (as stored).
    WalkPmtStreams(Report, PmtFirstStream(Report, body), body + L - 13, false,
                   [&](const TPmtStream& e) { esPids.push_back(static_cast<int32_t>(e.Pid)); });
    for (int32_t pid : esPids)
        RemoveRecordOf(pid, Report);
    // 5. The slot.
    C = ServiceSlotOffset(Report, Index);
    CloseGap(Report, C, SlotSize);
    AddToDword(Report, BlockSize, -SlotSize);
    MovePointers(Report, SdtPointer, -SlotSize);
    return true;
}

uint32_t NewServiceIdWord(int32_t typed)
{
    // Bit 16 tells a typed number from none: 5 gives 0x10005, a negative value 0xFFFF and 70000,
    // being too large, 0x1FFFF.
    const uint32_t bit = typed >= 0 ? 0x10000u : 0;
    const uint32_t id = (typed >= 0 && typed <= 65535) ? static_cast<uint32_t>(typed) : 65535u;
    return bit + id;
}

bool AddNewServiceSlot(TMemoryStream& Report, uint32_t IdWord, int32_t ServiceType)
{
    if (!CheckOutputReport(Report))
        return false;
    const uint32_t patPtr = DwordAt(Report, FirstPointerSlot);
    if (patPtr == 0)
        return false;
    const uint32_t c = DwordAt(Report, Block + patPtr + TTableArea::ServiceCount);
    if (c >= 256)
        return false;
    // PAT entry c+1 stands for service slot c+1: the new slot goes there, in
    // front of any slot made without a PAT entry ("new table 02") and of the
    // spare last slot.
    const int32_t index = static_cast<int32_t>(c) + 1;
    // index may equal the slot count, which puts the new slot directly in front of the spare.
    if (DwordAt(Report, SdtPointer) == 0 || index > ServiceSlotCount(Report))
        return false;
    // The offset stays valid, since the gap opens exactly there and the PMT pointer does not move.
    const int64_t slot = ServiceSlotOffset(Report, index);
    OpenGap(Report, slot, SlotSize);
    MovePointers(Report, SdtPointer, SlotSize);
    AddToDword(Report, BlockSize, SlotSize);
    SetDwordAt(Report, slot + TTableArea::TableId, 2);
    SetDwordAt(Report, slot + TTableArea::Status, TTableArea::StatusAccepted);
    const int64_t A = Block + DwordAt(Report, FirstPointerSlot);
    SetDwordAt(Report, A + TTableArea::ServiceCount, c + 1);
    const int64_t e = A + TTableArea::Body + static_cast<int64_t>(c) * 4;
    const uint32_t id = IdWord & 0xFFFF;
    // Service id high byte first, then PID 0x1FFF: id 300 gives 01 2C 1F FF.
    const uint8_t entry[4] = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0x1F, 0xFF};
    std::memcpy(Report.Memory() + e, entry, 4);
    SetDwordAt(Report, slot + TTableArea::Extension, IdWord);
    SetDwordAt(Report, slot + TTableArea::Pid, 0x1FFF);
    SetDwordAt(Report, slot + TTableArea::SectionLength, 13);
    // Low byte first this is 1F FF 00 00: PCR PID 0x1FFF and no program descriptors.
    SetDwordAt(Report, slot + TTableArea::Body, 0xFF1F);
    SetDwordAt(Report, slot + TServiceSlot::ServiceType, static_cast<uint32_t>(ServiceType));
    return true;
}

bool LoadOutputReportImage(TMemoryStream& Report, const std::string& fileName, AnsiString* why)
{
    try {
        TMemoryStream loaded;
        std::string error;
        if (!loaded.LoadFromFile(fileName, OutputReport::MaxFileSize, &error)) {
            if (why)
                *why = error;
            return false;
        }
        if (!CheckOutputReport(loaded, why))
            return false;
        // Report is replaced only after loading and checking have succeeded, so a failure up to
        // here leaves the old image in place.
        Report = std::move(loaded);
        Report.SetPosition(0);
        return true;
    } catch (const std::exception& e) {
        if (why)
            *why = e.what();
        return false;
    }
}
