/*
 * Turns a click on the output tree into an edit of the output TS report. ApplyConstructorAction
 * picks the handler from the mode and from the kind bits of the two selected item codes. The
 * handler unpacks the numbers packed into those codes, refuses what does not fit, asks for
 * confirmation and then edits Report. The selections are shared globals which the handlers clear
 * when a pick is used up, so a code has to be read before the selection is reset. The source
 * report is read and the output report written; refusals and outcomes go to the status line, and
 * the returned TActionResult tells the page what to redraw.
 */
#include "construction/ConstructorActions.h"

#include "analysis/ReportStore.h"
#include "analysis/SourceTree.h"
#include "common/Section.h"
#include "state/MainState.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace OutputReport;

AnsiString Dec(int64_t v) { return std::to_string(v); }

// count bytes from off of s (zero beyond its end).
std::vector<uint8_t> ReadBlock(const TMemoryStream& s, int64_t off, int64_t count)
{
    std::vector<uint8_t> out(static_cast<size_t>(count), 0);
    for (int64_t i = 0; i < count; ++i)
        out[static_cast<size_t>(i)] = s.At(off + i);
    return out;
}

// Writes bytes at off, kept inside block 1 of the output report.
void WriteInsideBlock(TMemoryStream& r, int64_t off, const std::vector<uint8_t>& bytes)
{
    // The write is clipped to the block end: with 0x300 bytes left, a 0x800 byte cell loses its
    // last 0x500 bytes instead of running into what follows. An offset outside the block writes
    // nothing, and the caller is not told in either case.
    const int64_t end = OutputBlockEnd(r);
    if (off < Block || off >= end)
        return;
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(bytes.size()), end - off);
    std::memcpy(r.Memory() + off, bytes.data(), static_cast<size_t>(n));
}

void ZeroInsideBlock(TMemoryStream& r, int64_t off, int64_t count)
{
    // Goes through WriteInsideBlock, so a clear is clipped at the block end like any other write.
    WriteInsideBlock(r, off, std::vector<uint8_t>(static_cast<size_t>(count), 0));
}

// Finds where the block of source TS t starts, or gives -1 when the report has none. TS 1 sits at
// the fixed offset Block; for the others the start is a dword at (t - 1) * 4, so TS 3 is looked up
// at byte 8. A stored start that lies before Block or at or past the stream end counts as no TS.
int64_t SourceBlockStart(const TMemoryStream& s, uint32_t t)
{
    if (t == 1)
        return s.Size() > Block ? Block : -1;
    if (t < 2 || t > 256)
        return -1;
    const int64_t b = DwordAt(s, (t - 1) * 4);
    return (b >= Block && b < s.Size()) ? b : -1;
}

// A page without a Confirm hook counts as a "no", so no action that asks first can edit the report
// unconfirmed.
bool Ask(const TConstructorUi& ui, const AnsiString& text, int left, int top)
{
    return ui.Confirm ? ui.Confirm(text, left, top) : false;
}

void MemoReset(const TConstructorPageUi& ui)
{
    if (ui.MemoResetLine)
        ui.MemoResetLine();
}

// Unlike ResetConstructorSelection this leaves the page's Reset hook alone and only puts back the
// memo line.
void BothSelectionsOff(const TConstructorPageUi& ui)
{
    SelectedInputItem = 0;
    SelectedOutputItem = 0;
    MemoReset(ui);
}

// An output TS report that fails its check is left alone, and the status line says why.
AnsiString DamagedOutputText(const AnsiString& command, const AnsiString& why, const AnsiString& outcome)
{
    return command + "   The Output TS report is damaged (" + why + "): " + outcome + " !";
}

// Indexed by the table type from the item code, 1 to 9. Type 0 is the "Tables" line and has no
// name; types above 9 are user defined and must not be looked up here.
const char* const TableName[] = {"", "PAT", "PMT", "SDT", "NIT", "CAT", "TDT", "TOT", "BAT", "EIT"};

// ---- add ------------------------------------------------------------------

TActionResult AddTs(TMemoryStream& Report, TMemoryStream& Source, uint32_t t, int32_t n, const TConstructorPageUi& ui)
{
    TActionResult res;
    if (!Ask(ui, "Are you sure, do you want to replace \rthe Output TS with Selected Input TS ?", 650, 150)) {
        ui.Say("Replace Output - " + Dec(n) + " TS ...        Cancel.");
        return res;
    }
    // The replacement is built in two scratch streams and moved over Report as the last step, so a
    // failed extract or insert leaves the output exactly as it was.
    TMemoryStream copy;
    if (ExtractTSReport(Source, copy, static_cast<int32_t>(t)) == 0) {
        // The source report holds no such TS: the output stays.
        ui.Say("Replace Output - " + Dec(n) + " TS ...   The Selected Input TS is not in the Source Report !");
        return res;
    }
    // The output keeps its own TS id and name record; both are taken before Report is replaced.
    const uint32_t tsId = DwordAt(Report, TsId);
    const std::vector<uint8_t> kept = ReadBlock(Report, NameRecord, TTsReport::NameRecordSize);
    TMemoryStream fresh;
    InitOutputTSReport(fresh, static_cast<int32_t>(tsId), "TS");
    if (!InsertTSReport(fresh, copy, 1)) {
        ui.Say("Replace Output - " + Dec(n) + " TS ...   The Selected Input TS cannot be copied to the Output TS !");
        return res;
    }
    // Written again after the insert, so the output's id stands whatever the insert has put in
    // this field. The name record below is put back for the same reason.
    SetDwordAt(fresh, TsId, tsId);
    std::memcpy(fresh.Memory() + NameRecord, kept.data(), kept.size());
    Report = std::move(fresh);
    ResetConstructorSelection(ui);
    ui.Say("The Output - " + Dec(n) + " TS replaced");
    res.Changed = res.Redraw = true;
    return res;
}

TActionResult AddService(TMemoryStream& Report, TMemoryStream& Source, uint32_t I, uint32_t O, int64_t B,
                         const TConstructorPageUi& ui)
{
    TActionResult res;
    // In a service code the low 9 bits hold the TS number and bits 16 to 24 the service number,
    // counted from 1. 0x00030002 in these fields means service 3 of TS 2.
    const uint32_t t = I & 0x1FF;
    const int32_t s = static_cast<int32_t>((I >> 16) & 0x1FF);
    const int32_t o = static_cast<int32_t>((O >> 16) & 0x1FF);
    // The highest usable slot is one below the slot count: with a count of 33, places 1 to 32 are
    // accepted. Place 0 is a line that names no service.
    if (o == 0 || o > ServiceSlotCount(Report) - 1 || o > 256) {
        ui.Say("Insert New Service or select Free Service !");
        return res;
    }
    if (s < 1) {
        ui.Say("Add Service to TS ...   The Selected Source Item is no service: nothing inserted !");
        return res;
    }
    // Has to pass before the first write, because the inserts below rely on the pointers and slots
    // of the output report.
    if (AnsiString why; !CheckOutputReport(Report, &why)) {
        ui.Say(DamagedOutputText("Add Service to TS ...", why, "nothing inserted"));
        return res;
    }
    // Area pointers are relative to the start of their TS block, hence the added B; 0 means the
    // block has no such area.
    const int64_t srcPmt = DwordAt(Source, B + TTsReport::PmtPointer);
    if (srcPmt == 0) {
        ui.Say("Add Service to TS ...   The Selected Input TS has no PMT area: nothing inserted !");
        return res;
    }
    // Works on a private copy of the PMT cell. Service s starts s - 1 slots into the area, so
    // service 3 starts two slots in. All PIDs are renumbered in this copy, and the source report
    // stays unchanged.
    std::vector<uint8_t> copy = ReadBlock(Source, B + srcPmt + static_cast<int64_t>(s - 1) * SlotSize, SlotSize);
    auto cd = [&](size_t off) {
        uint32_t v;
        std::memcpy(&v, copy.data() + off, 4);
        return v;
    };
    auto setCd = [&](size_t off, uint32_t v) { std::memcpy(copy.data() + off, &v, 4); };
    int64_t slot = ServiceSlotOffset(Report, o);
    // The low 16 bits of this dword are the service id; a marker bit is kept beside them, so the
    // id has to be masked out before use.
    const uint32_t W = DwordAt(Report, slot + TTableArea::Extension);
    const uint32_t sid = W & 0xFFFF;
    // A section length of 15 or more means the place is taken. Only the output selection is
    // dropped then, so the picked source service is still there for a click on another place.
    if (DwordAt(Report, slot + TTableArea::SectionLength) >= 15) {
        ui.Say("Selected Service Position (Id: " + Dec(sid) + ")  reserved !");
        if (ui.Notify)
            ui.Notify("The Service Position reserved !  Select an empty place !", 620, 480);
        SelectedOutputItem = 0;
        ui.Say("Add Service to TS ... ");
        return res;
    }
    ui.Say("Selected Service Position (Id: " + Dec(sid) + ")  empty.");
    if (!Ask(ui, "Are you sure, do you want to insert the \rselected Service ?", 620, 480)) {
        ResetConstructorSelection(ui);
        ui.Say("Add Service to TS the ...  - Cancel,");
        return res;
    }
    // Address of PAT entry o: 4 bytes each, with the service id in the first two and the PMT PID
    // in the last two. Entry 3 is thus 8 bytes into the body. The PAT pointer is read anew at each
    // call, since the insert between the two uses edits the same report and may move areas.
    auto patEntry = [&]() { return Block + DwordAt(Report, FirstPointerSlot) + TTableArea::Body + (o - 1) * 4; };
    const bool havePat = DwordAt(Report, FirstPointerSlot) != 0;
    // A marked place imposes its own id on the service: the copy takes over the whole dword,
    // marker included. An unmarked place takes the id the service had in its source, and the PAT
    // entry is changed to match, so PAT and PMT name the same id.
    if (W & TServiceSlot::ServiceIdMarker) {
        setCd(TTableArea::Extension, W);
    } else if (havePat) {
        const uint32_t own = cd(TTableArea::Extension) & 0xFFFF;
        const int64_t e = patEntry();
        PutBe16(Report.Memory() + e, own);
    }
    int32_t newPid = 0;
    // Brings in the PMT's own PID first. newPid receives the PID it got in the output, which can
    // differ from the source, and both the PMT cell and the PAT entry have to carry that one.
    InsertElementaryStream(static_cast<int32_t>(cd(TTableArea::Pid)), static_cast<int32_t>(t), 0, newPid, true, Source, Report,
                           &ui);
    setCd(TTableArea::Pid, static_cast<uint32_t>(newPid));
    if (havePat) {
        const int64_t e = patEntry();
        PutBe16(Report.Memory() + e + 2, static_cast<uint32_t>(newPid));
    }
    // Limits the stored length to the room of the body, so a wrong length cannot carry the walk
    // past the cell.
    const int64_t L = std::min<uint32_t>(cd(TTableArea::SectionLength), TTableArea::BodyRoom);
    const TByteSpan bytes {copy.data(), copy.size()};
    const int64_t body = TTableArea::Body;
    // Read before the walk, because the walk overwrites this field. Say the PCR is on 200 and that
    // stream becomes 300: a later source stream that really is on 300 would match the changed
    // field and move the PCR a second time.
    const uint32_t pcr = PmtPcrPid(bytes, body);
    // Entries that start before the section's last 13 bytes (as stored).
    WalkPmtStreams(bytes, PmtFirstStream(bytes, body), body + L - 13, false, [&](const TPmtStream& e) {
        // An entry that would reach past the copy ends the walk, as its PID bytes could not be
        // rewritten.
        if (e.At + TPmtBody::EntrySize > static_cast<int64_t>(copy.size()))
            return false;
        InsertElementaryStream(static_cast<int32_t>(e.Pid), static_cast<int32_t>(t), 0, newPid, true, Source,
                               Report, &ui);
        // The PID follows the one-byte stream type, hence + 1. Only the PID is exchanged; stream
        // type and descriptors stay as in the source.
        PutBe16(copy, static_cast<size_t>(e.At + 1), static_cast<uint32_t>(newPid));
        if (e.Pid == pcr)
            PutBe16(copy, static_cast<size_t>(body + TPmtBody::PcrPid), static_cast<uint32_t>(newPid));
        return true;
    });
    // Looked up again because the inserts have edited the report since the first lookup. The cell
    // is written after all of them, in one piece and with its final PIDs.
    slot = ServiceSlotOffset(Report, o);
    WriteInsideBlock(Report, slot, copy);
    if (ui.DefaultCursors)
        ui.DefaultCursors();
    SelectedInputItem = 0;
    SelectedOutputItem = 0;
    MemoReset(ui);
    ui.Say("Service (SId = " + Dec(DwordAt(Report, slot + TTableArea::Extension) & 0xFFFF) +
           ") inserted to Output TS with auto Remapping function.");
    MemoReset(ui);
    res.Changed = res.Redraw = true;
    return res;
}

TActionResult AddTable(TMemoryStream& Report, TMemoryStream& Source, uint32_t I, uint32_t O, int64_t B, int32_t n,
                       const TConstructorPageUi& ui)
{
    TActionResult res;
    // In a table code bits 16 to 23 hold the table type; for PMTs the top byte also holds the
    // number of the single PMT, with 0 for the group line.
    const uint32_t tt = (O >> 16) & 0xFF;
    const uint32_t ts = (I >> 16) & 0xFF;
    if (tt == 0) {
        // The "Tables" line names no table to replace.
        ui.Say("Add Table to Output - " + Dec(n) + ".  Select a Table !");
        return res;
    }
    if (AnsiString why; !CheckOutputReport(Report, &why)) {
        ui.Say(DamagedOutputText("Add Table ...", why, "nothing replaced"));
        return res;
    }
    if (tt <= 9) {
        const AnsiString name = TableName[tt];
        // Compares bits 12 to 19, the item kind and the table type, so the TS number below them
        // and the PMT number above them play no part. A standard table can be replaced by one of
        // its own type only.
        if ((I & 0xFF000) != TTreeItemCode::TableCode(0, tt)) {
            ui.Say("Replace " + name + " with ...   The Selected Source Item is no " + name + ": nothing replaced !");
            return res;
        }
        // PMTs are handled apart: there is one cell per service, so both sides must name a single
        // PMT and not the group line.
        if (tt == 2) {
            const uint32_t m = O >> 24, ms = I >> 24;
            if (m == 0) {
                ui.Say("Selected: PMT Group    Select one of them to replace it !");
                return res;
            }
            if (ms == 0) {
                ui.Say("Selected Source Item: PMT Group");
                return res;
            }
            if (m > static_cast<uint32_t>(ServiceSlotCount(Report) - 1)) {
                ui.Say("Replace PMT with ...   The selected PMT has no place in the Output TS !");
                return res;
            }
            const int64_t out = ServiceSlotOffset(Report, static_cast<int32_t>(m));
            if (!Ask(ui,
                     "Are you sure, do you want to replace the PMT (SId = " + Dec(DwordAt(Report, out + TTableArea::Extension) & 0xFFFF) +
                         ")" + "\r" + " with Selected PMT ?  Not recommended operation, " + "replace the Service !",
                     620, 480)) {
                ui.Say("Replace PMT with ...   - Cancel");
                return res;
            }
            const int64_t srcPmt = DwordAt(Source, B + TTsReport::PmtPointer);
            if (srcPmt == 0) {
                ui.Say("Replace PMT with ...   The Selected Input TS has no PMT area: nothing replaced !");
                return res;
            }
            const int64_t srcSdt = DwordAt(Source, B + TTsReport::SdtPointer);
            // The SDT area marks the end of the PMT area, so the distance between them gives the
            // number of PMT cells. If they are 32 slots apart, PMT 32 is the last one accepted. An
            // SDT pointer at or before the PMT pointer gives no count and is refused.
            if (srcSdt <= srcPmt || static_cast<int64_t>(ms) > (srcSdt - srcPmt) / SlotSize) {
                ui.Say("Replace PMT with ...   The Selected PMT is not in the Input TS: nothing replaced !");
                return res;
            }
            // Copies the cell as it stands, with the source's service id and PIDs. Unlike
            // AddService, no stream is inserted, no PID renumbered and the PAT is not touched,
            // which is why the question advises replacing the service instead.
            WriteInsideBlock(Report, out, ReadBlock(Source, B + srcPmt + (ms - 1) * SlotSize, SlotSize));
            // Must follow the copy, which has just overwritten this field with the source's value.
            SetDwordAt(Report, out + TTableArea::EditState, TTableArea::EditedMark);
            ResetConstructorSelection(ui);
            ui.Say("Program Map Table (PMT) replaced.");
            res.Changed = res.Redraw = true;
            return res;
        }
        const AnsiString question =
            tt == 1 ? AnsiString("Are you sure, do you want to replace the existing PAT\r with Selected PAT ?   Not "
                                 "recommended operation !")
                    : "Are you sure, do you want to replace the\r existing " + name + " with Selected " + name + " ?";
        if (!Ask(ui, question, 620, 480)) {
            ui.Say("Replace " + name + " with ...   - Cancel");
            return res;
        }
        // Pointer fields are counted from 0 and table types from 1, hence the - 1: the PAT, type
        // 1, uses field 0.
        const int64_t ptrField = TTsReport::AreaPointerField(static_cast<int>(tt) - 1);
        const uint32_t srcPtr = DwordAt(Source, B + ptrField);
        const uint32_t outPtr = DwordAt(Report, Block + ptrField);
        if (srcPtr == 0 || outPtr == 0) {
            ui.Say("Replace " + name + " with ...   " +
                   (srcPtr == 0 ? "The Selected Input TS has no " : "The Output TS has no ") + name +
                   " area: nothing replaced !");
            return res;
        }
        const int64_t out = Block + outPtr;
        // Saved before the copy overwrites it. The count in the PAT cell describes the output's
        // own services, so for a PAT it is put back afterwards; for other types the copied value
        // stays.
        const uint32_t services = DwordAt(Report, out + TTableArea::ServiceCount);
        WriteInsideBlock(Report, out, ReadBlock(Source, B + srcPtr, TTableArea::SlotSize));
        if (tt == 1)
            SetDwordAt(Report, out + TTableArea::ServiceCount, services);
        SetDwordAt(Report, out + TTableArea::EditState, TTableArea::EditedMark);
        ResetConstructorSelection(ui);
        static const char* const done[] = {
            "",
            "Program Associatin Table (PAT) replaced, source Port copied, but number of services modified !",
            "",
            "Service Description Table (SDT) replaced",
            "Network Information Table (NIT) replaced",
            "Conditional Access Table (CAT) replaced",
            "Time and Date Table (TDT) replaced",
            "Time Offset Table (TOT) replaced",
            "Bouquet Association Table (BAT) replaced",
            "Event Information Table (EIT) replaced"};
        // Entry 2 is empty because a PMT has already returned above with its own message.
        ui.Say(done[tt]);
        res.Changed = res.Redraw = true;
        return res;
    }
    if (!Ask(ui, "Are you sure, do you want to replace this\r User Defined Table with Selected Table ?", 620, 480)) {
        ui.Say("Replace User Defined Table with ... - Cancel");
        return res;
    }
    // The source must be a table line of its own (not the "Tables" line) with an area.
    const uint32_t srcPtr = ts >= 1 ? DwordAt(Source, B + TTsReport::AreaPointerField(static_cast<int>(ts) - 1)) : 0;
    const uint32_t outPtr = DwordAt(Report, Block + TTsReport::AreaPointerField(static_cast<int>(tt) - 1));
    if (srcPtr == 0 || outPtr == 0) {
        ui.Say(srcPtr == 0 ? "Replace User Defined Table with ...   The Selected Source Item is no table: nothing replaced !"
                           : "Replace User Defined Table with ...   The Output TS has no such table: nothing replaced !");
        return res;
    }
    // The source type decides the size: PMT cells and user defined tables have the size of a
    // service slot, the other tables that of a table slot.
    const int64_t size = (ts == 2 || ts > 9) ? TServiceSlot::ServiceSlotSize : TTableArea::SlotSize;
    WriteInsideBlock(Report, Block + outPtr, ReadBlock(Source, B + srcPtr, size));
    if (ui.DefaultCursors)
        ui.DefaultCursors();
    SelectedInputItem = 0;
    SelectedOutputItem = 0;
    MemoReset(ui);
    ui.Say("User Defined Table replaced");
    res.Changed = res.Redraw = true;
    return res;
}

TActionResult AddPid(TMemoryStream& Report, TMemoryStream& Source, uint32_t I, int32_t n, const TConstructorPageUi& ui)
{
    TActionResult res;
    if (I & 0x80000000u)
        return res; // the group line names no PID
    // A PID code holds the TS number in the low 9 bits and the 13-bit PID from bit 16 up.
    const uint32_t t = I & 0x1FF;
    const int32_t p = static_cast<int32_t>((I >> 16) & 0x1FFF);
    int32_t off = 0;
    uint32_t w = 0;
    FindPIDRecord(p, static_cast<int32_t>(t), off, w, Source);
    w &= 0xFFFF;
    // The low 16 bits of the record's second value tell where the stream comes in: below 16 it is
    // shown as an ASI input, otherwise as a port. 3 reads "ASI = 3", 5000 reads "Port = 5000".
    const AnsiString X = w < 16 ? "(PID = " + Dec(p) + ", Source: ASI = " + Dec(w) + ")"
                                : "(PID = " + Dec(p) + ", Source: Port = " + Dec(w) + ")";
    if (!Ask(ui, "Are you sure, do you want to insert the Elementary Stream \r" + X + " to Output - " + Dec(n) + " ?",
             620, 480)) {
        ui.Say("Insert Elementary Stream ...    - Cancel.");
        return res;
    }
    int32_t newPid = 0;
    const TInsertResult r =
        InsertElementaryStream(p, static_cast<int32_t>(t), 1, newPid, false, Source, Report, &ui);
    // The insert can end in other ways than Inserted, and then the report does not count as
    // changed. The tree is redrawn with its PID group open either way.
    res.Changed = r == TInsertResult::Inserted;
    res.Redraw = res.UnfoldPids = true;
    return res;
}

// ---- remove ---------------------------------------------------------------

void RemoveRecordOfPid(int32_t pid, TMemoryStream& Report)
{
    int32_t off = 0;
    uint32_t w = 0;
    // The find supplies the offset which the removal needs. The 1 is the TS number: an output
    // report is searched in its block 1.
    FindPIDRecord(pid, 1, off, w, Report);
    RemovePIDRecord(pid, off, Report);
}

TActionResult RemoveTable(TMemoryStream& Report, uint32_t O, int32_t n, const TConstructorPageUi& ui)
{
    TActionResult res;
    const uint32_t type = (O >> 16) & 0xFF;
    const uint32_t m = O >> 24;
    // The PMT group line names no single PMT, so the click ends here without a question or a
    // message.
    if (type == 2 && m == 0)
        return res;
    ui.Say("Remove Table ...");
    if (!Ask(ui, "Are you sure, do you want to remove the selected Table ?", 590, 480)) {
        ui.Say("Remove Table ...     - Cancel.");
        BothSelectionsOff(ui);
        return res;
    }
    // What removing a standard table involves: the PID whose record goes with it, whether its
    // status field is cleared first, and the closing message.
    struct Std {
        int32_t pid; // -1: no record
        bool status;
        const char* text;
    };
    // Indexed by table type. SDT and BAT share PID 17, and TDT and TOT share PID 20, so removing
    // either of a pair takes out the record of the shared PID.
    static const Std std9[] = {{-1, false, ""},
                               {0, true, "Program Association Table - PAT is removed."},
                               {-1, false, "Program Association Table - PMT  removed."},
                               {17, false, "Service Description Table - SDT  removed."},
                               {16, false, "Network Information Table - NIT  removed."},
                               {1, true, "Conditional Access Table - CAT  removed."},
                               {20, true, "Time and Date Table - TDT  removed."},
                               {20, true, "Time Offset Table - TOT  removed."},
                               {17, true, "Bouquet Association Table - BAT  removed."},
                               {18, true, "Event Information Table - EIT  removed."}};
    AnsiString text;
    if (type == 0) {
        text = "Remove Table from Output - " + Dec(n) + ".  Select a Table !";
    } else if (!CheckOutputReport(Report)) {
        text = "Remove Table ...";
    } else if (type == 2) {
        if (static_cast<int64_t>(m) <= ServiceSlotCount(Report) - 1) {
            // Zeroing the cell also sets its section length to 0 and clears the service id marker.
            // AddService then sees a free place, and a service put there keeps its own id.
            ZeroInsideBlock(Report, ServiceSlotOffset(Report, static_cast<int32_t>(m)), SlotSize);
            res.Changed = true;
            text = std9[2].text;
        } else {
            text = "Remove Table ...   The selected PMT has no place in Output - " + Dec(n) + " !";
        }
    } else if (type <= 9) {
        const Std& s = std9[type];
        const int64_t ptrField = Block + TTsReport::AreaPointerField(static_cast<int>(type) - 1);
        // Cleared while the area can still be found through the present pointer. The pointer is
        // read again for each step, because removing the PID record in between may move the area.
        if (s.status && DwordAt(Report, ptrField) != 0)
            SetDwordAt(Report, Block + DwordAt(Report, ptrField) + TTableArea::Status, 0);
        if (s.pid >= 0)
            RemoveRecordOfPid(s.pid, Report);
        if (DwordAt(Report, ptrField) != 0) // the area where the removal left it
            ZeroInsideBlock(Report, Block + DwordAt(Report, ptrField), TTableArea::SlotSize);
        res.Changed = true;
        text = s.text;
    } else {
        // User defined tables have no PID record removed here; the cell is cleared, and the report
        // counts as changed only if the area exists.
        const int64_t ptrField = Block + TTsReport::AreaPointerField(static_cast<int>(type) - 1);
        if (DwordAt(Report, ptrField) != 0) {
            ZeroInsideBlock(Report, Block + DwordAt(Report, ptrField), TServiceSlot::ServiceSlotSize);
            res.Changed = true;
        }
        text = "User Defined Table removed.";
    }
    SelectedOutputItem = 0;
    ui.Say(text);
    res.Redraw = true;
    BothSelectionsOff(ui);
    return res;
}

TActionResult Remove(TMemoryStream& Report, int32_t n, const TConstructorPageUi& ui)
{
    TActionResult res;
    const uint32_t O = SelectedOutputItem;
    if (ui.DescribeOutput)
        ui.DescribeOutput();
    switch (TTreeItemCode::Kind(O)) {
    case TTreeItemCode::KindTs:
        ui.Say("Remove Transport Stream ...");
        if (Ask(ui,
                "Are you sure, do you want to remove the TS - " + Dec(n) + "\r" +
                    " and create a new Output Transport Stream ?",
                620, 480)) {
            // Starts the output afresh in place with id 1000 + n, so output 2 gets id 1002 and the
            // name "Output - 2".
            InitOutputTSReport(Report, 1000 + n, "Output - " + Dec(n));
            res.Changed = res.Redraw = res.ExpandAll = true;
            ui.Say("Output - " + Dec(n) + " Transport Stream removed.");
        } else {
            ui.Say("Remove Transport Stream ...   -  Cancel.");
        }
        MemoReset(ui);
        SelectedOutputItem = 0;
        break;
    case TTreeItemCode::KindService: {
        const int32_t k = static_cast<int32_t>((O >> 16) & 0x1FF);
        ui.Say("Remove Service ...");
        // Same upper limit as in AddService: the last place is one below the slot count.
        if (k < 1 || k > ServiceSlotCount(Report) - 1) {
            // The "Service Id: none" line names no service.
            ui.Say("Remove Service ...   Select a Service !");
            break;
        }
        if (Ask(ui, "Are you sure, do you want to remove the selected Service ?", 590, 480)) {
            res.Changed = RemoveService(k, Report);
            res.Redraw = true;
        } else {
            ui.Say("Remove Service ...      - Cancel.");
        }
        break;
    }
    case TTreeItemCode::KindTable:
        return RemoveTable(Report, O, n, ui);
    case TTreeItemCode::KindPid: {
        const int32_t p = static_cast<int32_t>((O >> 16) & 0x1FFF);
        ui.Say("Remove Elementary Stream ...");
        // PID 0 belongs to the PAT; its record is removed together with the table in RemoveTable,
        // not from the PID list.
        if (p == 0)
            break;
        int32_t off = 0;
        uint32_t w = 0;
        FindPIDRecord(p, 1, off, w, Report);
        if (Ask(ui,
                "Are you sure, do you want to remove from TS - " + Dec(n) + "\r" +
                    " the Elementary Stream at PID = " + Dec(p) + " ?",
                620, 480)) {
            res.Changed = RemovePIDRecord(p, off, Report);
            res.Redraw = res.UnfoldPids = true;
            ui.Say("Elementary Stream with PID = " + Dec(p) + " removed.");
        } else {
            ui.Say("Remove Elementary Stream ...     - Cancel.");
        }
        BothSelectionsOff(ui);
        break;
    }
    default:
        break;
    }
    return res;
}

} // namespace

void ResetConstructorSelection(const TConstructorUi& ui)
{
    // Cleared before the page is reset, so a Reset hook that looks at the selections finds none.
    SelectedInputItem = 0;
    SelectedOutputItem = 0;
    ui.Reset();
}

TActionResult ApplyConstructorAction(TConstructorMode Mode, TMemoryStream& Report, TMemoryStream& Source, int32_t n,
                                     const TConstructorPageUi& ui)
{
    TActionResult res;
    if (Mode == TConstructorMode::Keep) {
        ui.Say("TS Constructor Mode: Do not change TS !  To insert or remove the Selected Item change the TS "
               "Constructor Mode !");
        res.ShowModeImage0 = true;
        return res;
    }
    // Removing looks at the output selection alone, so it branches off before the two selections
    // are compared.
    if (Mode == TConstructorMode::Remove)
        return Remove(Report, n, ui);
    const uint32_t I = SelectedInputItem, O = SelectedOutputItem;
    if (TTreeItemCode::Kind(I) != TTreeItemCode::Kind(O)) {
        ui.Say("Cannot add to TS !   The source item and the selected item are different !");
        return res;
    }
    ui.Say("TS Constructor Mode: Add Selected Item to TS");
    const uint32_t t = I & 0x1FF;
    // May be -1. Services and tables read the source block directly and are refused then; AddTs
    // and AddPid pass the TS number on and do without this offset.
    const int64_t B = SourceBlockStart(Source, t);
    switch (TTreeItemCode::Kind(I)) {
    // Both kinds are equal at this point, so 0 means that nothing is picked on either side.
    case 0:
        ui.Say("TS Constructor Mode: Add Selected Item to TS            Selected Item: none");
        return res;
    case TTreeItemCode::KindTs:
        return AddTs(Report, Source, t, n, ui);
    case TTreeItemCode::KindService:
    case TTreeItemCode::KindTable:
        if (B < 0) {
            ui.Say("Cannot add to TS !   The Selected Input TS is not in the Source Report !");
            return res;
        }
        if (TTreeItemCode::Kind(I) == TTreeItemCode::KindService)
            return AddService(Report, Source, I, O, B, ui);
        return AddTable(Report, Source, I, O, B, n, ui);
    case TTreeItemCode::KindPid:
        return AddPid(Report, Source, I, n, ui);
    default:
        return res;
    }
}
