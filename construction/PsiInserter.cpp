#include "construction/PsiInserter.h"

#include "analysis/ReportStore.h"
#include "analysis/StreamHelpers.h"
#include "common/BigEndian.h"
#include "common/DateCodec.h"
#include "construction/TableCompilers.h"
#include "construction/TableReport.h"
#include "device/QZnet.h"
#include "shell/MainState.h"

#include <algorithm>
#include <cstring>

namespace PF = TPsiProgramFile;
namespace PS = TProgramSlot;
namespace TP = TTableProgram;

std::function<void(int32_t)> InserterSwitchedOff;

namespace {
// Sync byte, PID 8191 (null packet), payload only, continuity 0.
constexpr uint32_t NullPacketHeader = 0x471FFF10u;
void PutNullPacketHeader(uint8_t* packet) { PutBe32(packet, NullPacketHeader); }
} // namespace

void WriteEmptyProgramSlot(uint8_t* slot)
{
    std::memset(slot, 0, PS::Size);
    PutNullPacketHeader(slot);
    slot[PS::Control] = 0x00;
    slot[PS::WaitHigh] = 0x10;
    slot[PS::WaitLow] = 0x00;
    slot[PS::Continuity] = 0x00;
}

namespace {

bool Inserted(uint32_t modeWord) { return modeWord == 0x80000000u || modeWord == 0x80000001u; }

// Appends the first count slots (at most six, only those inside the image) of
// the table program at image offset program.
void AppendSlots(const TMemoryStream& Report, int64_t program, std::vector<uint8_t>& out)
{
    const int64_t count = std::min<int64_t>(DwordAt(Report, program + TP::PacketCount), TP::MaxSlots);
    for (int64_t k = 0; k < count; ++k) {
        const int64_t at = program + TP::Slots + k * PS::Size;
        if (!InsideStream(Report, at, PS::Size))
            return;
        out.insert(out.end(), Report.Memory() + at, Report.Memory() + at + PS::Size);
    }
}

void Replace(TMemoryStream& Program, std::vector<uint8_t>& bytes)
{
    Program.Bytes().swap(bytes);
    Program.SetPosition(0);
}

void BuildSingle(const TMemoryStream& Report, int64_t pointer, TMemoryStream& Program)
{
    std::vector<uint8_t> out;
    const int64_t program = TableAreaOffset(Report, pointer);
    if (program >= 0 && Inserted(DwordAt(Report, program + TP::ModeWord)))
        AppendSlots(Report, program, out);
    Replace(Program, out);
}

bool HexDigit(char c, uint8_t& v)
{
    if (c >= '0' && c <= '9')
        v = static_cast<uint8_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
        v = static_cast<uint8_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
        v = static_cast<uint8_t>(c - 'a' + 10);
    else
        return false;
    return true;
}

const char HexChars[] = "0123456789ABCDEF";

} // namespace

void BuildPatPmtInserterProgram(const TMemoryStream& Report, TMemoryStream& Program)
{
    std::vector<uint8_t> out;
    const int64_t q = TableAreaOffset(Report, TTableReport::PatPmtProgramPointer);
    if (q >= 0) {
        if (Inserted(DwordAt(Report, q + TP::ModeWord)))
            AppendSlots(Report, q, out);
        const int64_t n = std::min<int64_t>(DwordAt(Report, q + TP::PmtCount), MaxPatEntries);
        for (int64_t i = 1; i <= n; ++i) {
            const int64_t cell = q + i * TP::CellSize;
            if (!InsideStream(Report, cell, TP::CellSize))
                break;
            const uint32_t source = DwordAt(Report, cell + TP::PmtSource);
            if (source == 0 || Inserted(source))
                AppendSlots(Report, cell, out);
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

void MakeEmptyInserterProgram(int32_t Inserter, int32_t Result)
{
    std::vector<uint8_t> slot(PS::Size);
    WriteEmptyProgramSlot(slot.data());
    Replace(QZnet.InserterProgramStream, slot);
    if (Inserter < 1 || Inserter > InserterCount)
        return;
    PsiInserters[static_cast<size_t>(SafeSelectedOutput())][static_cast<size_t>(Inserter)].Enabled = false;
    PsiInserters[2][static_cast<size_t>(Inserter)].Work = Result;
    if (InserterSwitchedOff)
        InserterSwitchedOff(Inserter);
}

int32_t LoadPsiProgramFile(const AnsiString& FileName, int32_t WaitValue, TMemoryStream& Program)
{
    std::vector<uint8_t> file;
    if (!ReadWholeFile(FileName, file, nullptr, PF::MaxFileBytes))
        return -1;
    const int64_t size = static_cast<int64_t>(file.size());
    std::vector<uint8_t> out;
    if (size >= PF::IdentLength && std::memcmp(file.data(), PF::Ident, PF::IdentLength) == 0) {
        int64_t k = size - PF::Overhead;
        if (k < 0)
            k = 0;
        k -= k % PS::Size;
        // A file shorter than its head and trailer holds no slot (and its head
        // may end before byte 256).
        if (k > 0)
            out.assign(file.begin() + PF::HeadSize, file.begin() + PF::HeadSize + k);
        Replace(Program, out);
        return 1;
    }
    // A TS file, possibly behind a 256-byte head that starts with "C".
    const int64_t start = (size > 0 && file[0] == 0x43) ? PF::HeadSize : 0;
    if (size - start < PS::PacketSize || file[static_cast<size_t>(start)] != 0x47)
        return -2;
    const int64_t packets = (size - start) / PS::PacketSize;
    out.assign(static_cast<size_t>(packets * PS::Size), 0);
    for (int64_t i = 0; i < packets; ++i) {
        uint8_t* slot = out.data() + i * PS::Size;
        std::memcpy(slot, file.data() + start + i * PS::PacketSize, PS::PacketSize);
        slot[PS::Control] = 0;
        slot[PS::WaitHigh] = static_cast<uint8_t>((WaitValue >> 8) & 0xFF);
        slot[PS::WaitLow] = static_cast<uint8_t>(WaitValue & 0xFF);
        slot[PS::Continuity] = 0;
    }
    Replace(Program, out);
    return 2;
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
    std::memcpy(d, ident.data(), std::min<size_t>(ident.size(), PF::IdentField));
    const int64_t comment = std::min<int64_t>(static_cast<int64_t>(projectName.size()), PF::CommentMax);
    d[PF::CommentLength] = static_cast<uint8_t>(comment);
    std::memcpy(d + PF::CommentText, projectName.data(), static_cast<size_t>(comment));
    WriteDayCountAt(PF::SaveTime, dayCount, image);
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

    const int64_t slots = P / PS::Size;
    std::vector<uint8_t> ts(static_cast<size_t>((slots + PF::TrailerSlots) * PS::PacketSize), 0);
    for (int64_t i = 0; i < slots; ++i)
        std::memcpy(ts.data() + i * PS::PacketSize, Program.Memory() + i * PS::Size, PS::PacketSize);
    for (int64_t k = 0; k < PF::TrailerSlots; ++k) {
        uint8_t* p = ts.data() + (slots + k) * PS::PacketSize;
        PutNullPacketHeader(p);
    }
    if (!WriteWholeFile(CompanionTsFileName(doiName), ts.data(), ts.size()))
        result = -2;
    return result;
}

int32_t SavePsiProgramFile(const AnsiString& FileBase, int32_t Number)
{
    return SavePsiProgramFile(FileBase, Number, QZnet.InserterProgramStream, ProjectName, NowDayCount());
}

void CompilePsiEditor(const TPsiEditorGrid& Grid, const TPsiEditorOptions& Options, TMemoryStream& Program)
{
    auto cell = [&](int32_t r, int32_t c) { return Grid.Cell ? Grid.Cell(r, c) : AnsiString(); };
    int32_t rows = 1;
    for (int32_t r = Grid.RowCount - 1; r >= 1; --r)
        if (!cell(r, 1).empty()) {
            rows = r;
            break;
        }
    std::vector<uint8_t> out(static_cast<size_t>(rows) * PS::Size);
    for (int32_t r = 1; r <= rows; ++r) {
        uint8_t* slot = out.data() + (r - 1) * PS::Size;
        for (int32_t c = 1; c <= 256; ++c) {
            const AnsiString t = cell(r, c) + "FF";
            uint8_t hi = 0, lo = 0;
            slot[c - 1] = (HexDigit(t[0], hi) && HexDigit(t[1], lo)) ? static_cast<uint8_t>(hi << 4 | lo) : 0xFF;
        }
        if (Options.AutoWaitTime) {
            const int32_t w = std::clamp(Options.WaitTime, 1, 10000);
            slot[PS::Control] = 0;
            slot[PS::WaitHigh] = static_cast<uint8_t>(w >> 8);
            slot[PS::WaitLow] = static_cast<uint8_t>(w & 0xFF);
        }
        if (Options.AutoContinuity)
            slot[PS::Continuity] = 1;
    }
    Replace(Program, out);
}

std::vector<std::vector<AnsiString>> PsiEditorRows(const TMemoryStream& Program)
{
    const int64_t slots = Program.Size() / PS::Size;
    std::vector<std::vector<AnsiString>> rows(static_cast<size_t>(slots + 10));
    for (int64_t s = 0; s < slots; ++s) {
        auto& row = rows[static_cast<size_t>(s)];
        row.resize(256);
        for (int c = 0; c < 256; ++c) {
            const uint8_t b = Program.Memory()[s * PS::Size + c];
            row[static_cast<size_t>(c)] = AnsiString{HexChars[b >> 4], HexChars[b & 0xF]};
        }
    }
    return rows;
}
