/*
 * Compiles the edited PAT, PMT, SDT and NIT areas of a table report into transport packets, stored
 * in the program areas of the same report. The function for each table fills a section job from
 * its editor header and the stream parameters; CompileSection then builds header, body and CRC,
 * cuts the result into packet slots and writes the program head. CompilePMTPrograms also resizes
 * the program area shared by PAT and PMTs, which moves the program areas behind it, so offsets and
 * raw memory pointers taken before that call must be fetched again.
 */
#include "construction/TableCompilers.h"

#include "common/Section.h"
#include "common/StreamHelpers.h"
#include "construction/TableReport.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace TTableReport;
namespace SP = TStreamParameters;
namespace TP = TTableProgram;
namespace PS = TProgramSlot;

// The first packet has 188 - 4 header bytes - 1 pointer_field - 3 bytes up to and including
// section_length = 180 bytes left for L; each further packet carries 184. So 180 needs 1 packet,
// 181 and 364 need 2, and 365 needs 3, up to the number of slots.
int32_t PacketCountForSectionLength(int32_t L)
{
    if (L <= 180)
        return 1;
    const int32_t n = 1 + (L - 180 + 183) / 184;
    return n > TP::MaxSlots ? TP::MaxSlots : n;
}

namespace {

constexpr int64_t BufferSize = 4096;
constexpr int64_t SlotRegion = TP::MaxSlots * PS::Size; // 1536 bytes of slots from +0x400

// Copies count bytes from the image at offset into dest; bytes outside the
// image read as 0.
void CopyOut(const TMemoryStream& s, int64_t offset, uint8_t* dest, int64_t count)
{
    if (count <= 0)
        return;
    std::memset(dest, 0, static_cast<size_t>(count));
    if (offset < 0 || offset >= s.Size())
        return;
    const int64_t n = std::min(count, s.Size() - offset);
    std::memcpy(dest, s.Memory() + offset, static_cast<size_t>(n));
}

// SectionLength must equal Body.size() + 9, as CompileSection writes the length and places the CRC
// from these two separately. Table is a borrowed pointer, so the text behind it has to outlive the
// compile call.
struct TSectionJob {
    const char* Table = "";
    int64_t Header = 0;   // image offset of the area or cell with the editor header
    int64_t Program = 0;  // image offset of the program area
    uint8_t TableId = 0;
    uint16_t Extension = 0;
    uint32_t Version = 0;
    int32_t SectionLength = 0;
    std::vector<uint8_t> Body; // section bytes from 8 up to before the CRC
    uint32_t ModeWord = 0;
    bool WritePmtSource = false;
    uint32_t Repetition = 0;
};

// CompileSection writes the head and all slots without further bounds checks and relies on this
// room being there.
bool ProgramFits(const TMemoryStream& Report, int64_t program)
{
    return program >= BlockStart && program + TP::Slots + SlotRegion <= Report.Size();
}

void WriteHead(TMemoryStream& Report, const TSectionJob& job, int32_t count)
{
    SetDwordAt(Report, job.Program + TP::PacketCount, static_cast<uint32_t>(count));
    SetDwordAt(Report, job.Program + TP::ModeWord, job.ModeWord);
    SetDwordAt(Report, job.Program + TP::SourcePort, DwordAt(Report, job.Header + HeaderSourcePort));
    if (job.WritePmtSource)
        SetDwordAt(Report, job.Program + TP::PmtSource, DwordAt(Report, job.Header + HeaderPmtSource));
}

// Builds the section, cuts it into the six slots of the program and writes the
// program head. A section too long for its table is refused: count 0, empty slots.
bool CompileSection(TMemoryStream& Report, const TSectionJob& job, TCompileResult& result)
{
    uint8_t* slots = Report.Memory() + job.Program + TP::Slots;
    if (job.SectionLength > MaxSectionLength) {
        std::memset(slots, 0, SlotRegion);
        WriteHead(Report, job, 0);
        result.Ok = false;
        result.Messages.push_back(AnsiString(job.Table) + ": section too long (section_length " +
                                  std::to_string(job.SectionLength) + ", at most " +
                                  std::to_string(MaxSectionLength) + ") - not compiled !");
        return false;
    }

    const uint32_t pid = DwordAt(Report, job.Header + HeaderPid);
    std::array<uint8_t, BufferSize> buf;
    // Whatever the section does not overwrite stays 0xFF, the stuffing that follows a section in
    // its last packet.
    buf.fill(0xFF);
    buf[0] = 0x47;
    // 0x40 is payload_unit_start_indicator, followed by the upper 5 of the 13 PID bits: PID 0x11
    // gives 0x40 0x11. The 0x10 below means payload only with continuity counter 0.
    buf[1] = static_cast<uint8_t>(0x40 | ((pid >> 8) & 0x1F));
    buf[2] = static_cast<uint8_t>(pid & 0xFF);
    buf[3] = 0x10;
    buf[4] = 0x00;
    const int32_t L = job.SectionLength;
    // The section starts behind the pointer_field of the first packet.
    uint8_t* section = buf.data() + 5;
    TSectionHeader header;
    header.TableId = job.TableId;
    header.SectionLength = static_cast<uint32_t>(L);
    header.Extension = job.Extension;
    header.Version = job.Version;
    header.Write(section);
    std::copy(job.Body.begin(), job.Body.end(), section + TSectionHeader::Size);
    // The CRC covers header and body, so it can only be computed after both are in place; it lands
    // directly behind the body.
    PutSectionCrc(section, TSectionHeader::Size + job.Body.size());

    const int32_t count = PacketCountForSectionLength(L);
    WriteHead(Report, job, count);

    std::memset(slots, 0, SlotRegion);
    std::memcpy(slots, buf.data(), PS::PacketSize);
    // The buffer has a packet header only at its start, so slot k repeats those 4 bytes and takes
    // the next 184 payload bytes, from offset 188 for k = 1 and 372 for k = 2. The start indicator
    // is cleared because the section begins in the first packet. Slots past the packet count are
    // filled too, with stuffing.
    for (int k = 1; k < TP::MaxSlots; ++k) {
        uint8_t* slot = slots + k * PS::Size;
        std::memcpy(slot, buf.data(), 4);
        slot[1] &= static_cast<uint8_t>(~0x40);
        std::memcpy(slot + 4, buf.data() + 188 + 184 * (k - 1), 184);
        slot[PS::Continuity] = 1;
    }
    // Only the first slot carries the repetition value, high byte first; the memset above left
    // these fields 0 in the others.
    slots[PS::Control] = 0;
    slots[PS::WaitHigh] = static_cast<uint8_t>((job.Repetition >> 8) & 0xFF);
    slots[PS::WaitLow] = static_cast<uint8_t>(job.Repetition & 0xFF);
    slots[PS::Continuity] = 1;
    ++result.Sections;
    return true;
}

uint32_t Param(const TMemoryStream& r, int64_t field) { return DwordAt(r, field); }

// The body of a table whose length comes from its editor header.
std::vector<uint8_t> HeaderBody(const TMemoryStream& Report, int64_t header, int32_t L)
{
    std::vector<uint8_t> body(static_cast<size_t>(L > 9 ? L - 9 : 0));
    CopyOut(Report, header + AreaBody, body.data(), static_cast<int64_t>(body.size()));
    return body;
}

// section_length from the editor header; a value below `below` (negative ones
// too) becomes the shortest section of the table.
int32_t HeaderLength(const TMemoryStream& Report, int64_t header, int32_t below, int32_t minimum)
{
    // For SDT and NIT a stored 0 becomes 9, a section without a body. For a PMT the least is 13,
    // whose 4 body bytes hold the PCR PID and program_info_length.
    const int32_t v = static_cast<int32_t>(DwordAt(Report, header + HeaderSectionLength));
    return v < below ? minimum : v;
}

TCompileResult LayoutRefused(const char* what)
{
    TCompileResult r;
    r.Ok = false;
    r.Messages.push_back(AnsiString(what) + ": the table report's areas do not allow it - not compiled !");
    return r;
}

int32_t PatEntryCount(const TMemoryStream& Report, int64_t patArea)
{
    const int32_t e = static_cast<int32_t>(DwordAt(Report, patArea + HeaderPatEntries));
    return std::clamp(e, 0, MaxPatEntries);
}

TCompileResult CompileSingle(TMemoryStream& Report, const char* table, int64_t areaPointer, int64_t programPointer,
                             uint16_t extension, int64_t versionField, int64_t repetitionField)
{
    const int64_t area = TableAreaOffset(Report, areaPointer);
    const int64_t program = TableAreaOffset(Report, programPointer);
    if (area < 0 || program < 0 || !ProgramFits(Report, program))
        return LayoutRefused(table);
    TSectionJob job;
    job.Table = table;
    job.Header = area;
    job.Program = program;
    job.TableId = static_cast<uint8_t>(DwordAt(Report, area + HeaderTableId) & 0xFF);
    job.Extension = extension;
    job.Version = Param(Report, versionField);
    job.SectionLength = HeaderLength(Report, area, 10, 9);
    // An excessive length gets no body at all, since CompileSection refuses the job before it
    // looks at Body.
    if (job.SectionLength <= MaxSectionLength)
        job.Body = HeaderBody(Report, area, job.SectionLength);
    job.ModeWord = DwordAt(Report, area + HeaderMode);
    job.Repetition = Param(Report, repetitionField) & 0xFFFF;
    TCompileResult r;
    CompileSection(Report, job, r);
    return r;
}

} // namespace

TCompileResult CompilePATProgram(TMemoryStream& Report)
{
    const int64_t area = TableAreaOffset(Report, PatPointer);
    const int64_t program = TableAreaOffset(Report, PatPmtProgramPointer);
    if (area < 0 || program < 0 || !ProgramFits(Report, program))
        return LayoutRefused("PAT");
    const int32_t E = PatEntryCount(Report, area);
    TSectionJob job;
    job.Table = "PAT";
    job.Header = area;
    job.Program = program;
    job.TableId = static_cast<uint8_t>(DwordAt(Report, area + HeaderTableId) & 0xFF);
    job.Extension = static_cast<uint16_t>(Param(Report, SP::TransportStreamId) & 0xFFFF);
    job.Version = Param(Report, SP::PatVersion);
    // 9 bytes of header and CRC plus 4 bytes for each entry, including the one for program 0 that
    // is put in front. With E = 3 the length is 25 and the body has 16 bytes.
    job.SectionLength = 13 + 4 * E;
    if (job.SectionLength <= MaxSectionLength) {
        job.Body.assign(4 + 4 * static_cast<size_t>(E), 0);
        job.Body[3] = 0x10; // program 0: the network PID
        CopyOut(Report, area + AreaBody, job.Body.data() + 4, 4 * static_cast<int64_t>(E));
    }
    const uint32_t mode = DwordAt(Report, area + HeaderMode);
    // The program head gets manual in place of do not modify, while the editor header keeps its
    // own mode.
    job.ModeWord = (mode & 0xF) == ModeDoNotModify ? (ModeFlag | ModeManual) : mode;
    job.Repetition = Param(Report, SP::PatPmtRepetition) & 0xFFFF;
    TCompileResult r;
    CompileSection(Report, job, r);
    return r;
}

TCompileResult CompilePMTPrograms(TMemoryStream& Report)
{
    const int64_t pat = TableAreaOffset(Report, PatPointer);
    const int64_t pmtArea = TableAreaOffset(Report, PmtPointer);
    uint32_t q = 0, s = 0;
    DwordAt(Report, PatPmtProgramPointer, q);
    DwordAt(Report, SdtProgramPointer, s);
    const int64_t Q = q, S = s;
    // Cell 0 (the PAT program) must lie whole before the SDT program, which
    // itself must lie inside the image.
    if (pat < 0 || pmtArea < 0 || Q == 0 || S < Q + TP::CellSize || S + BlockStart > Report.Size())
        return LayoutRefused("PMT");

    const int32_t N = PatEntryCount(Report, pat);
    // Cell 0 holds the PAT program, cells 1 to N the PMTs, and one more cell stays zeroed behind
    // them.
    const int64_t cells = static_cast<int64_t>(N) + 2;
    const int64_t patProgram = Q + BlockStart;
    SetDwordAt(Report, patProgram + TP::PmtCount, static_cast<uint32_t>(N));

    // Resize the PAT-PMT program area to N + 2 cells and move what follows it.
    std::vector<uint8_t>& bytes = Report.Bytes();
    const int64_t tailStart = S + BlockStart;
    std::vector<uint8_t> tail(bytes.begin() + tailStart, bytes.end());
    const int64_t newTail = patProgram + cells * TP::CellSize;
    bytes.resize(static_cast<size_t>(newTail));
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    // The tail was saved before the resize, so this may clear everything from cell 1 up to it.
    // Cell 0 is left out, which keeps a PAT program compiled earlier.
    std::fill(bytes.begin() + patProgram + TP::CellSize, bytes.begin() + newTail, 0);
    Report.SetPosition(0);
    SetDwordAt(Report, EndOfData, static_cast<uint32_t>(Report.Size()));
    // The distance the tail has moved: if the area had 4 cells and N = 3 now asks for 5, delta is
    // one CellSize. It is negative when the area shrinks.
    const int64_t delta = cells * TP::CellSize + Q - S;
    for (int64_t p = SdtProgramPointer; p <= LastProgramPointerSlot; p += 4) {
        const uint32_t v = DwordAt(Report, p);
        // A pointer of 0 or with its top bit set is not shifted, so an empty slot stays empty.
        if (static_cast<int32_t>(v) > 0)
            SetDwordAt(Report, p, static_cast<uint32_t>(static_cast<int64_t>(v) + delta));
    }

    // The PMT cells end where the SDT area starts (or with the image).
    const int64_t sdtArea = TableAreaOffset(Report, SdtPointer);
    const int64_t pmtEnd = sdtArea > pmtArea ? sdtArea : Report.Size();

    TCompileResult result;
    for (int32_t i = 1; i <= N; ++i) {
        const int64_t cell = pmtArea + static_cast<int64_t>(i - 1) * TP::CellSize;
        TSectionJob job;
        const AnsiString name = "PMT " + std::to_string(i);
        job.Table = name.c_str();
        job.Header = cell;
        job.Program = patProgram + static_cast<int64_t>(i) * TP::CellSize;
        job.WritePmtSource = true;
        // A PAT entry without a PMT cell spoils only its own program; the message is added and the
        // remaining PMTs are still compiled.
        if (cell + TP::CellSize > pmtEnd) {
            std::memset(Report.Memory() + job.Program, 0, TP::CellSize);
            result.Ok = false;
            result.Messages.push_back(name + ": no PMT cell in the table report - not compiled !");
            continue;
        }
        job.TableId = static_cast<uint8_t>(DwordAt(Report, cell + HeaderTableId) & 0xFF);
        job.Extension = static_cast<uint16_t>(DwordAt(Report, cell + HeaderExtension) & 0xFFFF);
        job.Version = Param(Report, SP::PmtVersion);
        job.SectionLength = HeaderLength(Report, cell, 14, 13);
        if (job.SectionLength <= MaxSectionLength)
            job.Body = HeaderBody(Report, cell, job.SectionLength);
        job.ModeWord = DwordAt(Report, cell + HeaderMode);
        // PMT slots get no repetition of their own; the PAT program carries the PatPmtRepetition
        // value.
        job.Repetition = 0;
        CompileSection(Report, job, result);
    }
    return result;
}

TCompileResult CompileSDTProgram(TMemoryStream& Report)
{
    return CompileSingle(Report, "SDT", SdtPointer, SdtProgramPointer,
                         static_cast<uint16_t>(Param(Report, SP::TransportStreamId) & 0xFFFF), SP::SdtVersion,
                         SP::SdtRepetition);
}

TCompileResult CompileNITProgram(TMemoryStream& Report)
{
    return CompileSingle(Report, "NIT", NitPointer, NitProgramPointer,
                         static_cast<uint16_t>(Param(Report, SP::NetworkId) & 0xFFFF), SP::NitVersion,
                         SP::NitRepetition);
}

bool CarriesPatSection(const TMemoryStream& Report, int64_t program)
{
    const int64_t packet = program + TP::Slots;
    if (program < 0 || packet + PS::PacketSize > Report.Size())
        return false;
    const uint8_t* p = Report.Memory() + packet;
    const bool sectionStart = (p[1] & 0x40) != 0;
    const uint32_t pid = static_cast<uint32_t>(p[1] & 0x1F) << 8 | p[2];
    // With a pointer_field of 0 the table_id is byte 5; from 183 on it would lie outside the 188
    // byte packet, and the range test rejects that before p is read. Zeroed slots, as left by a
    // refused PAT, fail at the start indicator.
    const int64_t tableId = 5 + int64_t(p[4]); // behind the pointer_field
    return sectionStart && pid == 0 && tableId < PS::PacketSize && p[tableId] == 0x00;
}
