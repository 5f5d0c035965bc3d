/*
 * Produces the 256-byte-slot programs that the PSI inserters play, from four kinds of source: a
 * compiled table report, a single null packet, a file, or the editor's hexadecimal cells. The
 * report builders and the empty program collect bytes in a local vector and hand it to Replace,
 * while the file loader fills its own buffer over several steps until Take passes it on, and the
 * edit-map compile rewrites the stream in place. Overloads without a stream work on the shared
 * QZnet.InserterProgramStream, so each such call overwrites or saves whatever program was there
 * last. Saving writes the slots and a packets-only copy.
 */
#include "construction/PsiInserter.h"

#include "analysis/ReportStore.h"
#include "common/BigEndian.h"
#include "common/DateCodec.h"
#include "common/StreamHelpers.h"
#include "construction/TableCompilers.h"
#include "construction/TableReport.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PF = TPsiProgramFile;
namespace PS = TProgramSlot;
namespace TP = TTableProgram;

namespace {
// Sync byte, PID 8191 (null packet), payload only, continuity 0.
constexpr uint32_t NullPacketHeader = 0x471FFF10u;
void PutNullPacketHeader(uint8_t* packet) { PutBe32(packet, NullPacketHeader); }
} // namespace

void WriteEmptyProgramSlot(uint8_t* slot)
{
    // Clearing comes first because the header and the control bytes are then written over the
    // zeros; the rest of the packet stays zero.
    std::memset(slot, 0, PS::Size);
    PutNullPacketHeader(slot);
    slot[PS::Control] = 0x00;
    slot[PS::WaitHigh] = 0x10;
    slot[PS::WaitLow] = 0x00;
    slot[PS::Continuity] = 0x00;
}

namespace {

// Compares the whole mode word, not just its top bit: 0x80000002 does not count as inserted.
bool Inserted(uint32_t modeWord) { return modeWord == 0x80000000u || modeWord == 0x80000001u; }

// Appends the first count slots (at most six, only those inside the image) of
// the table program at image offset program.
void AppendSlots(const TMemoryStream& Report, int64_t program, std::vector<uint8_t>& out)
{
    // The stored count is capped, so a report with a huge count cannot make the loop run past the
    // slots a program has room for.
    const int64_t count = std::min<int64_t>(DwordAt(Report, program + TP::PacketCount), TP::MaxSlots);
    for (int64_t k = 0; k < count; ++k) {
        const int64_t at = program + TP::Slots + k * PS::Size;
        // Stopping is enough here: later slots lie at higher offsets, so they would not fit
        // either. Slots already appended are kept.
        if (!InsideStream(Report, at, PS::Size))
            return;
        out.insert(out.end(), Report.Memory() + at, Report.Memory() + at + PS::Size);
    }
}

// Appends the slots of a PMT, SDT or NIT program; one that would play a
// second PAT is left out.
void AppendTable(const TMemoryStream& Report, int64_t program, std::vector<uint8_t>& out)
{
    if (!CarriesPatSection(Report, program))
        AppendSlots(Report, program, out);
}

// Swaps instead of copying, so afterwards bytes holds the stream's former content, which goes away
// with the caller's vector. The position returns to 0 because the old one may lie behind the new
// end.
void Replace(TMemoryStream& Program, std::vector<uint8_t>& bytes)
{
    Program.Bytes().swap(bytes);
    Program.SetPosition(0);
}

// Replace runs even when the area is not found or the mode word does not match, so the previous
// program never survives a build; the result is then empty.
void BuildSingle(const TMemoryStream& Report, int64_t pointer, TMemoryStream& Program)
{
    std::vector<uint8_t> out;
    const int64_t program = TableAreaOffset(Report, pointer);
    if (program >= 0 && Inserted(DwordAt(Report, program + TP::ModeWord)))
        AppendTable(Report, program, out);
    Replace(Program, out);
}

} // namespace

// The PAT program sits at q itself and PMT program i at q + i * CellSize, for i from 1. A PAT that
// is not inserted does not hold back the PMTs, since their own source words decide.
void BuildPatPmtInserterProgram(const TMemoryStream& Report, TMemoryStream& Program)
{
    std::vector<uint8_t> out;
    const int64_t q = TableAreaOffset(Report, TTableReport::PatPmtProgramPointer);
    if (q >= 0) {
        // AppendSlots is called directly because AppendTable leaves out programs that carry a PAT
        // section, which is just what this one is meant to carry.
        if (Inserted(DwordAt(Report, q + TP::ModeWord)))
            AppendSlots(Report, q, out);
        const int64_t n = std::min<int64_t>(DwordAt(Report, q + TP::PmtCount), MaxPatEntries);
        for (int64_t i = 1; i <= n; ++i) {
            const int64_t cell = q + i * TP::CellSize;
            if (!InsideStream(Report, cell, TP::CellSize))
                break;
            // A source of 0 also counts for a PMT, unlike the PAT mode word above, where 0 leaves
            // the program out.
            const uint32_t source = DwordAt(Report, cell + TP::PmtSource);
            if (source == 0 || Inserted(source))
                AppendTable(Report, cell, out);
        }
    }
    Replace(Program, out);
}

void BuildSdtInserterProgram(const TMemoryStream& Report, TMemoryStream& Program)
{
    BuildSingle(Report, TTableReport::SdtProgramPointer, Program);
}

void BuildNitInserterProgram(const TMemoryStream& Report, TMemoryStream& Program)
{
    BuildSingle(Report, TTableReport::NitProgramPointer, Program);
}

void BuildPatPmtInserterProgram(const TMemoryStream& Report)
{
    BuildPatPmtInserterProgram(Report, QZnet.InserterProgramStream);
}
void BuildSdtInserterProgram(const TMemoryStream& Report) { BuildSdtInserterProgram(Report, QZnet.InserterProgramStream); }
void BuildNitInserterProgram(const TMemoryStream& Report) { BuildNitInserterProgram(Report, QZnet.InserterProgramStream); }

bool MakeEmptyInserterProgram(int32_t Inserter, int32_t Result)
{
    std::vector<uint8_t> slot(PS::Size);
    WriteEmptyProgramSlot(slot.data());
    // The program is replaced before the number is checked, so an Inserter outside 1..12 returns
    // false but still leaves the one-slot program in the shared stream.
    Replace(QZnet.InserterProgramStream, slot);
    if (Inserter < 1 || Inserter > InserterCount)
        return false;
    PsiInserters[static_cast<size_t>(SafeSelectedOutput())][static_cast<size_t>(Inserter)].Enabled = false;
    PsiInserters[2][static_cast<size_t>(Inserter)].Work = Result;
    return true;
}

TPsiProgramFileLoader::~TPsiProgramFileLoader() { Close(); }

// Resetting fd_ makes repeated calls harmless: without it, a second call could close a descriptor
// number the system has since given to another file.
void TPsiProgramFileLoader::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// A nonzero result_ is what Done tests, so this ends the load. On failure the buffer is swapped
// with an empty vector, because clear() would keep its memory allocated.
void TPsiProgramFileLoader::End(int32_t result)
{
    Close();
    result_ = result;
    if (result < 0)
        std::vector<uint8_t>().swap(program_);
}

// Reads at body_ + read_ without moving read_, so the caller must add the count after success. One
// pread may deliver less than asked: with 100 bytes wanted and 60 received, the next call asks for
// 40 at offset 60. A count of 0 succeeds without reading, as for the head of an empty file.
bool TPsiProgramFileLoader::ReadExactly(uint8_t* to, int64_t count)
{
    const int64_t at = body_ + read_;
    int64_t got = 0;
    while (got < count) {
        const ssize_t r = ::pread(fd_, to + got, static_cast<size_t>(count - got), static_cast<off_t>(at + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false; // a read error, or the file became shorter
        got += r;
    }
    return true;
}

// All state is reset first, so one loader can be started again, even in the middle of another
// load.
bool TPsiProgramFileLoader::Start(const AnsiString& FileName, int32_t WaitValue)
{
    Close();
    result_ = kind_ = 0;
    read_ = total_ = body_ = 0;
    wait_ = WaitValue;
    std::vector<uint8_t>().swap(program_);
    // O_NONBLOCK: opening a named pipe must not wait for a writer; only a
    // regular file is read.
    fd_ = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        End(-1);
        return false;
    }
    const int64_t size = std::min<int64_t>(st.st_size, PF::MaxFileBytes);
    // The head: the identification text, or the first byte and the byte where
    // the packets start.
    std::vector<uint8_t> head(static_cast<size_t>(std::min<int64_t>(size, PF::HeadSize + 1)));
    // One byte more than the head is read, so that head[256] exists when the packets start behind
    // a 256-byte head.
    if (!ReadExactly(head.data(), static_cast<int64_t>(head.size()))) {
        End(-1);
        return false;
    }
    if (size >= PF::IdentLength && std::memcmp(head.data(), PF::Ident, PF::IdentLength) == 0) {
        // The head and the 32-slot trailer are dropped; a file shorter than
        // both holds no slot.
        kind_ = 1;
        body_ = PF::HeadSize;
        // For a file of 9000 bytes, 9000 - 8448 leaves 552; the 40 bytes over two slots are
        // dropped and total_ becomes 512.
        total_ = std::max<int64_t>(size - PF::Overhead, 0);
        total_ -= total_ % PS::Size;
        program_.reserve(static_cast<size_t>(total_));
    } else {
        // A TS file, possibly behind a 256-byte head that starts with "C".
        body_ = (size > 0 && head[0] == 0x43) ? PF::HeadSize : 0;
        // The size test must stand first: it also ensures that head[body_] exists, and it turns an
        // empty file away with -2.
        if (size - body_ < PS::PacketSize || head[static_cast<size_t>(body_)] != 0x47) {
            End(-2);
            return false;
        }
        kind_ = 2;
        // An incomplete last packet is ignored: 1000 bytes without a head give 5 packets of 188
        // bytes, and 60 bytes remain unread.
        const int64_t packets = (size - body_) / PS::PacketSize;
        total_ = packets * PS::PacketSize;
        program_.reserve(static_cast<size_t>(packets * PS::Size));
    }
    // Reached with 0 only by a program file without slots, since a TS file has at least one packet
    // here. Start then returns false although the load succeeded with result 1, so callers must
    // look at Result.
    if (total_ == 0)
        End(kind_);
    return !Done();
}

bool TPsiProgramFileLoader::Step(int64_t bytes)
{
    if (Done())
        return true;
    const int64_t left = total_ - read_;
    if (kind_ == 1) {
        // At least one slot is read per call, so a loop over Step makes progress even when bytes
        // is 0 or negative.
        const int64_t n = std::min(left, std::max<int64_t>(bytes, PS::Size));
        const size_t at = program_.size();
        program_.resize(at + static_cast<size_t>(n));
        if (!ReadExactly(program_.data() + at, n)) {
            End(-1);
            return true;
        }
        read_ += n;
    } else {
        // Every packet one slot, zeroed, with the waiting value; the packets
        // keep their own continuity counters. The packets are read into the
        // end of their slots' room and moved down to their slots in order, so
        // no packet is overwritten before it is moved and no other buffer is
        // needed.
        const int64_t packets = std::min(left, std::max<int64_t>(bytes, PS::PacketSize)) / PS::PacketSize;
        const int64_t n = packets * PS::PacketSize;
        const size_t at = program_.size();
        program_.resize(at + static_cast<size_t>(packets * PS::Size));
        uint8_t* room = program_.data() + at;
        const int64_t from = packets * (PS::Size - PS::PacketSize);
        if (!ReadExactly(room + from, n)) {
            End(-1);
            return true;
        }
        for (int64_t i = 0; i < packets; ++i) {
            uint8_t* slot = room + i * PS::Size;
            // With two packets the room is 512 bytes and from is 136. Packet 0 moves from 136..323
            // to 0..187, and clearing up to 255 touches only its old place; packet 1, at 324, then
            // moves to 256. Source and destination can overlap, hence memmove.
            std::memmove(slot, room + from + i * PS::PacketSize, PS::PacketSize);
            std::memset(slot + PS::PacketSize, 0, PS::Size - PS::PacketSize);
            slot[PS::Control] = 0;
            // The waiting time is stored high byte first: 1000 is 0x03E8 and gives 03 E8. Bits
            // above the lower 16 are dropped.
            slot[PS::WaitHigh] = static_cast<uint8_t>((wait_ >> 8) & 0xFF);
            slot[PS::WaitLow] = static_cast<uint8_t>(wait_ & 0xFF);
            slot[PS::Continuity] = 0;
        }
        read_ += n;
    }
    if (read_ >= total_)
        End(kind_);
    return Done();
}

// Call this once per load. The result stays at 1 or 2 while program_ is emptied, so a second call
// would replace Program with an empty one.
void TPsiProgramFileLoader::Take(TMemoryStream& Program)
{
    if (result_ != 1 && result_ != 2)
        return;
    Replace(Program, program_);
    // After the swap program_ holds the caller's former program; this frees it.
    std::vector<uint8_t>().swap(program_);
}

int32_t LoadPsiProgramFile(const AnsiString& FileName, int32_t WaitValue, TMemoryStream& Program)
{
    TPsiProgramFileLoader loader;
    if (loader.Start(FileName, WaitValue))
        while (!loader.Step(4 << 20)) {
        }
    loader.Take(Program);
    return loader.Result();
}

int32_t LoadPsiProgramFile(const AnsiString& FileName, int32_t WaitValue)
{
    return LoadPsiProgramFile(FileName, WaitValue, QZnet.InserterProgramStream);
}

AnsiString PsiProgramFileName(const AnsiString& FileBase, int32_t Number)
{
    return Number > 0 ? FileBase + std::to_string(Number) + ".doi" : FileBase;
}

AnsiString CompanionTsFileName(const AnsiString& name)
{
    if (name.size() >= 4) {
        AnsiString end = name.substr(name.size() - 4);
        // Only the copied ending is lowered, and only A to Z, so the locale has no influence and
        // the rest of the name keeps its case: "Show.DOI" becomes "Show.ts".
        std::transform(end.begin(), end.end(), end.begin(), [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        });
        if (end == ".doi")
            return name.substr(0, name.size() - 3) + "ts";
    }
    return name + ".ts";
}

int32_t SavePsiProgramFile(const AnsiString& FileBase, int32_t Number, const TMemoryStream& Program,
                           const AnsiString& projectName, double dayCount)
{
    const int64_t P = Program.Size();
    TMemoryStream image(P + PF::Overhead);
    uint8_t* d = image.Memory();
    const AnsiString ident = PF::Ident + std::to_string(Number);
    // The field has 32 bytes and the text takes 28, so four characters of the number fit and
    // further ones are cut.
    std::memcpy(d, ident.data(), std::min<size_t>(ident.size(), PF::IdentField));
    // The cut at 144 keeps the text within bytes 33..176, clear of the save time at 192, and lets
    // its length fit in one byte.
    const int64_t comment = std::min<int64_t>(static_cast<int64_t>(projectName.size()), PF::CommentMax);
    d[PF::CommentLength] = static_cast<uint8_t>(comment);
    std::memcpy(d + PF::CommentText, projectName.data(), static_cast<size_t>(comment));
    WriteDayCountAt(PF::SaveTime, dayCount, image);
    // Fetched again so that the copies below do not rely on the image's buffer having stayed in
    // place during the call above.
    d = image.Memory();
    if (P > 0)
        std::memcpy(d + PF::HeadSize, Program.Memory(), static_cast<size_t>(P));
    for (int64_t k = 0; k < PF::TrailerSlots; ++k) {
        uint8_t* slot = d + PF::HeadSize + P + k * PS::Size;
        PutNullPacketHeader(slot);
    }

    const AnsiString doiName = PsiProgramFileName(FileBase, Number);
    int32_t result = static_cast<int32_t>(image.Size());
    if (!image.SaveToFile(doiName))
        result = -1;

    // Bytes behind the last whole slot go into the .doi image but not into the TS file, which
    // takes just the leading packet of each slot.
    const int64_t slots = P / PS::Size;
    std::vector<uint8_t> ts(static_cast<size_t>((slots + PF::TrailerSlots) * PS::PacketSize), 0);
    for (int64_t i = 0; i < slots; ++i)
        std::memcpy(ts.data() + i * PS::PacketSize, Program.Memory() + i * PS::Size, PS::PacketSize);
    for (int64_t k = 0; k < PF::TrailerSlots; ++k) {
        uint8_t* p = ts.data() + (slots + k) * PS::PacketSize;
        PutNullPacketHeader(p);
    }
    // Written even when the .doi file failed; if both fail, -2 replaces the -1.
    if (!WriteWholeFile(CompanionTsFileName(doiName), ts.data(), ts.size()))
        result = -2;
    return result;
}

int32_t SavePsiProgramFile(const AnsiString& FileBase, int32_t Number)
{
    return SavePsiProgramFile(FileBase, Number, QZnet.InserterProgramStream, ProjectName, NowDayCount());
}

namespace {
// A cell's byte (ReadHex2: 0xFF when it is no hexadecimal pair).
uint8_t CellByte(const AnsiString& text) { return static_cast<uint8_t>(ReadHex2(text)); }

void ApplyEditorRules(uint8_t* slot, const TPsiEditorOptions& Options)
{
    if (Options.AutoWaitTime) {
        // The clamp keeps the value within two bytes: the maximum 10000 is 0x2710 and gives 27 10.
        const int32_t w = std::clamp(Options.WaitTime, 1, 10000);
        slot[PS::Control] = 0;
        slot[PS::WaitHigh] = static_cast<uint8_t>(w >> 8);
        slot[PS::WaitLow] = static_cast<uint8_t>(w & 0xFF);
    }
    if (Options.AutoContinuity)
        slot[PS::Continuity] = 1;
}

// Slots of Program a grid made for ShownSlots of them still shows.
int64_t ShownSlotsOf(const TMemoryStream& Program, int32_t ShownSlots)
{
    // Takes the smaller of both counts, because Program may have been replaced since the grid was
    // made: a grid for 5 slots over a program of 2 still shows 2. A negative ShownSlots counts as
    // 0.
    return std::clamp<int64_t>(Program.Size() / PS::Size, 0, std::max(ShownSlots, 0));
}
} // namespace

void CompilePsiEditor(const TPsiEditorGrid& Grid, const TPsiEditorOptions& Options, TMemoryStream& Program)
{
    // Without a Cell function every cell reads as empty, which compiles to one slot of FF bytes
    // before the automatic rules.
    auto cell = [&](int32_t r, int32_t c) { return Grid.Cell ? Grid.Cell(r, c) : AnsiString(); };
    int32_t rows = 1;
    // Searches from the bottom, so rows with an empty column 1 above the last filled one stay in
    // the program as slots.
    for (int32_t r = Grid.RowCount - 1; r >= 1; --r)
        if (!cell(r, 1).empty()) {
            rows = r;
            break;
        }
    std::vector<uint8_t> out(static_cast<size_t>(rows) * PS::Size);
    for (int32_t r = 1; r <= rows; ++r) {
        uint8_t* slot = out.data() + (r - 1) * PS::Size;
        for (int32_t c = 1; c <= 256; ++c)
            slot[c - 1] = CellByte(cell(r, c));
        ApplyEditorRules(slot, Options);
    }
    Replace(Program, out);
}

AnsiString PsiEditorCellText(const TMemoryStream& Program, int32_t ShownSlots, const TPsiEditorEdits& Edits,
                             int32_t row, int32_t column)
{
    if (row < 0 || column < 0 || column > 256)
        return {};
    if (row == 0)
        return column == 0 ? AnsiString(" No") : std::to_string(column);
    if (column == 0)
        return " " + std::to_string(row);
    // Typed text comes before the program's byte, and an emptied cell is an edit too: it shows as
    // empty, not as the old byte.
    if (const auto e = Edits.find({row, column}); e != Edits.end())
        return e->second;
    if (row > ShownSlotsOf(Program, ShownSlots))
        return {};
    // Row 3, column 5 reads byte 2 * 256 + 4 = 516. The row check above keeps this inside Program.
    const uint8_t b = Program.Memory()[(static_cast<int64_t>(row) - 1) * PS::Size + column - 1];
    return HexByteText(b);
}

void CompilePsiEditor(TMemoryStream& Program, int32_t ShownSlots, int32_t RowCount, const TPsiEditorEdits& Edits,
                      const TPsiEditorOptions& Options)
{
    // Must be taken before the resize below, since it depends on Program's current size.
    const int64_t shown = ShownSlotsOf(Program, ShownSlots);
    // The last row with text in column 1: a slot shown and not emptied, or a typed one.
    int64_t rows = 1;
    for (int64_t r = RowCount - 1; r >= 1; --r) {
        const auto e = Edits.find({static_cast<int32_t>(r), 1});
        // An edit in column 1 decides for its row: emptying that cell makes a shown slot stop
        // counting, so clearing it in the last rows shortens the program.
        if (e != Edits.end() ? !e->second.empty() : r <= shown) {
            rows = r;
            break;
        }
    }
    // Bytes shown compile to themselves; empty cells to FF.
    std::vector<uint8_t>& bytes = Program.Bytes();
    bytes.resize(static_cast<size_t>(rows * PS::Size));
    // Also overwrites slots that Program had but the grid did not show. With 5 slots, 3 shown and
    // text typed in row 5, slots 4 and 5 become FF before the edits go in.
    if (shown < rows)
        std::fill(bytes.begin() + shown * PS::Size, bytes.end(), 0xFF);
    for (const auto& [at, text] : Edits)
        if (at.first >= 1 && at.first <= rows && at.second >= 1 && at.second <= 256)
            bytes[static_cast<size_t>((at.first - 1) * PS::Size + at.second - 1)] = CellByte(text);
    // The rules run after the edits, so with an automatic option on, its values replace what was
    // typed in those control bytes.
    for (int64_t r = 0; r < rows; ++r)
        ApplyEditorRules(bytes.data() + r * PS::Size, Options);
    Program.SetPosition(0);
}

std::vector<std::vector<AnsiString>> PsiEditorRows(const TMemoryStream& Program)
{
    const int64_t slots = Program.Size() / PS::Size;
    // Only the first slots rows are given cells below; the last ten remain vectors of length 0, so
    // a reader must check a row's size.
    std::vector<std::vector<AnsiString>> rows(static_cast<size_t>(slots + 10));
    for (int64_t s = 0; s < slots; ++s) {
        auto& row = rows[static_cast<size_t>(s)];
        row.resize(256);
        for (int c = 0; c < 256; ++c) {
            const uint8_t b = Program.Memory()[s * PS::Size + c];
            row[static_cast<size_t>(c)] = HexByteText(b);
        }
    }
    return rows;
}
