/*
 * Turns a PID filter program held in a memory stream into the cells of a five-column grid, builds
 * the multiformat command frames for the panel's settings, and loads and saves the program as a
 * file. The grid is computed from the stream's size and bytes alone, so the stored entry count
 * plays no part in it. Entered clock values pass through Asi6NcoPll first, and its result decides
 * which blocks the general settings frame carries. The frame builders only return bytes; sending
 * them is left to the caller.
 */
#include "device/multiformat/MultiformatPrograms.h"

#include "common/MemoryStream.h"
#include "common/StreamHelpers.h"
#include "construction/DevicePrograms.h"
#include "device/clock/ClockFrequency.h"
#include "device/clock/OutputClock.h"
#include "device/ip/IpProgramFiles.h"
#include "device/multiformat/MultiformatProgrammingMachine.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// The PID without the flag bits above it.
AnsiString PidText(uint32_t pid) { return WordCell(pid & 0x1FFF); }

} // namespace

int Asi6PidFilterRows(const TMemoryStream& Program)
{
    // Entries are 6 bytes each after a 256-byte head, and a partial last entry is not counted. The
    // 17 extra rows are the title row and 16 blank ones: 274 bytes give 3 entries and 20 rows, an
    // empty stream gives 17.
    const int64_t n = std::max<int64_t>(0, (Program.Size() - 256) / 6);
    return static_cast<int>(std::min<int64_t>(n + 17, INT32_MAX));
}

AnsiString Asi6PidFilterCell(const TMemoryStream& Program, int col, int row)
{
    static const char* const titles[] = {" No", "     Input PID", "     Output PID", " Input", "  R"};
    if (col < 0 || col > 4 || row < 0 || row >= Asi6PidFilterRows(Program))
        return {};
    if (row == 0)
        return titles[col];
    if (col == 0)
        return " " + std::to_string(row);
    // Undoes the 17 added by Asi6PidFilterRows, so the blank rows return here before the stream is
    // read past its last whole entry.
    const int64_t n = Asi6PidFilterRows(Program) - 17;
    if (row > n)
        return {};
    // Row 1 is the first entry, so row 3 starts at byte 268. Its three words are stored low byte
    // first.
    const int64_t e = 256 + 6 * int64_t(row - 1);
    const uint32_t in = uint32_t(Program.At(e)) | (uint32_t(Program.At(e + 1)) << 8);
    const uint32_t out = uint32_t(Program.At(e + 2)) | (uint32_t(Program.At(e + 3)) << 8);
    switch (col) {
    case 1:
        return PidText(in);
    case 2:
        return PidText(out);
    case 3:
        return " " + std::to_string(uint32_t(Program.At(e + 4)) | (uint32_t(Program.At(e + 5)) << 8));
    default:
        // Only the 13 PID bits are compared; a difference in the flag bits alone does not mark the
        // row as remapped.
        return ((in ^ out) & 0x1FFF) ? " R" : "";
    }
}

TGrid Asi6PidFilterGrid(const TMemoryStream& Program)
{
    TGrid g(5, Asi6PidFilterRows(Program));
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 0; c < 5; ++c)
            g.SetCell(c, r, Asi6PidFilterCell(Program, c, r));
    return g;
}

bool Asi6PidFilterCellRemapped(const TGrid& Grid, int col, int row)
{
    return row > 0 && col > 0 && Asi6PidFilterRowRemapped(Grid.Cell(4, row));
}

// Must match the text Asi6PidFilterCell gives column 4, including its single leading space.
bool Asi6PidFilterRowRemapped(const AnsiString& column4) { return column4 == " R"; }

// ---- the panel's settings commands ----

TAsi6Clock Asi6NcoPll(int32_t ncoEntered, int32_t pllEntered)
{
    TAsi6Clock c;
    c.Nco = std::clamp(ncoEntered, 1000, 27000000);
    c.Pll = std::clamp(pllEntered, 97753, 40500000);
    TClockSettings s;
    c.PllFound = FindClockSettings27(c.Pll, s);
    if (c.PllFound) {
        c.Divider = static_cast<uint32_t>(s.OutputDivider) & 0x3FF;
        c.Word = PllRegisterWord(s);
        // Pll becomes the frequency that the masked divider and register word yield, which may
        // differ from the one entered.
        c.Pll = ClockFrequency27(c.Divider, c.Word);
    } else {
        c.Pll = 5000000;
    }
    return c;
}

uint8_t Asi6OutputFlags(int clockItem, bool highPriority, bool packets188)
{
    // A negative item, as when nothing is selected, counts as 0. Item 2 with both flags set gives
    // 0xA2.
    return static_cast<uint8_t>((static_cast<unsigned>(std::max(clockItem, 0)) & 0x0F) | (highPriority ? 0x20 : 0) |
                                (packets188 ? 0x80 : 0));
}

std::string Asi6GeneralSettingsFrame(uint8_t F, const std::string& Stamp, const TAsi6Clock& Clock)
{
    // The explicit length keeps the zero byte, which would otherwise end the literal. The third
    // byte counts the block bytes after it: 27, 01 and F make 3.
    std::string f = Asi6FrameHead() + std::string("\xE0\x00\x03\x27\x01", 5);
    f.push_back(static_cast<char>(F));
    f += Stamp;
    // Without usable PLL settings the whole block is left out, while the NCO block still follows.
    if (Clock.PllFound) {
        f += std::string("\xE0\x00\x08\x28\x01", 5);
        f.push_back(static_cast<char>((Clock.Divider >> 8) & 3));
        f.push_back(static_cast<char>(Clock.Divider & 0xFF));
        for (int shift = 24; shift >= 0; shift -= 8)
            f.push_back(static_cast<char>((Clock.Word >> shift) & 0xFF));
    }
    f += std::string("\x40\x00\x05\x01", 4);
    // Sent high byte first: 27,000,000 goes out as 01 9B FC C0.
    const uint32_t n = static_cast<uint32_t>(Clock.Nco);
    for (int shift = 24; shift >= 0; shift -= 8)
        f.push_back(static_cast<char>((n >> shift) & 0xFF));
    return f;
}

std::string Asi6PcrCorrectorFrame(bool on, const std::string& Stamp)
{
    std::string f = Asi6FrameHead() + std::string("\xE0\x00\x02\x30", 4);
    f.push_back(on ? '\x01' : '\x00');
    return f + Stamp;
}

std::string Asi6GeneralFilterFrame(uint32_t Filter, const std::string& Stamp)
{
    std::string f = Asi6FrameHead() + std::string("\xE0\x00\x05\x10", 4);
    // Low byte first, unlike the clock values, and bits 8 to 15 are sent as zero: 0x12345678
    // becomes 78 00 34 12.
    f.push_back(static_cast<char>(Filter & 0xFF));
    f.push_back('\x00');
    f.push_back(static_cast<char>((Filter >> 16) & 0xFF));
    f.push_back(static_cast<char>((Filter >> 24) & 0xFF));
    return f + Stamp;
}

// ---- the PID filter program file ------------------------------------------------

bool LoadAsi6PidFilterFile(const std::string& FileName, TMemoryStream& Program, AnsiString& Comment)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(FileName, bytes, nullptr, Asi6PidFileLimit)) {
        Comment = "Cannot open  " + FileName;
        return false;
    }
    const int64_t size = static_cast<int64_t>(bytes.size());
    if (size < TPidFilterProgram::FirstEntry) {
        // No whole head: no entry count to write, nothing to show.
        Comment = FileName + "   - file format error !";
        return false;
    }
    // Reached only after both checks, so a failed load leaves the previous program in place.
    Program.Clear();
    Program.Write(bytes.data(), static_cast<size_t>(size));
    // The count is rewritten from the file's size, whatever the file itself held there.
    SetDwordAt(Program, TPidFilterProgram::Count,
               static_cast<uint32_t>((size - TPidFilterProgram::FirstEntry) / TPidFilterEntry::Size));
    Program.SetPosition(0);
    Comment = FileName + " file loaded";
    return true;
}

bool SaveAsi6PidFilterFile(TMemoryStream& Program, const std::string& FileName, const AnsiString& ProjectName,
                           double DayCount, AnsiString& Comment)
{
    // The message from the shared save routine is dropped, as Comment gets its own wording here.
    AnsiString ignored;
    if (!SavePidFilterProgramFile(Program, FileName, 6, ProjectName, DayCount, ignored)) {
        Comment = "Cannot write:  " + FileName;
        return false;
    }
    Comment = "ASI PID Filter Program saved as  " + FileName;
    return true;
}
