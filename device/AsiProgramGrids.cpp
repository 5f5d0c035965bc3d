/*
 * Turns the binary program images of an ASI device into text grids and picks the colours of their
 * cells. One pair of functions handles the PID filter and remapper image, the other the PSI
 * program. The colour functions look at the finished grid and not at the image, so the exact cell
 * strings, leading blanks included, tie each pair together: a text changed in one function must
 * change in the other.
 */
#include "device/AsiProgramGrids.h"

#include "analysis/StreamHelpers.h"
#include "common/MemoryStream.h"

#include <algorithm>
#include <cstdio>

namespace {

AnsiString Num(uint32_t v) { return "   " + std::to_string(v); }

AnsiString Hex2(uint8_t b)
{
    char t[3];
    std::snprintf(t, sizeof t, "%02X", b);
    return t;
}

} // namespace

TGrid AsiPidFilterGrid(const TMemoryStream& Image, int32_t Input)
{
    TGrid g(4, AsiPdfGridRows);
    g.SetCell(0, 0, "  ASI Input-1");
    g.SetCell(1, 0, " Input PID");
    g.SetCell(2, 0, " Output PID");
    g.SetCell(3, 0, " Mode");
    g.SetCell(0, 1, " Op Code-1");
    g.SetCell(0, 2, " Op Code-2");
    for (int i = 1; i <= 254; ++i)
        g.SetCell(0, 2 + i, " PID Filter-" + std::to_string(i));
    for (int i = 1; i <= 128; ++i)
        g.SetCell(0, 256 + i, " Remapper-" + std::to_string(i));
    // Each input owns 1024 bytes: four op code bytes, 254 two-byte filters up to offset 511, then
    // 128 four-byte remapper entries. Input 2 starts at 2048; an index outside 0..7 is clamped.
    const int64_t b = 1024 * int64_t(std::clamp(Input, 0, 7));
    for (int r = 0; r < 2; ++r) {
        g.SetCell(1, 1 + r, Num(Image.At(b + 2 * r)));
        g.SetCell(2, 1 + r, Num(Image.At(b + 2 * r + 1)));
        g.SetCell(3, 1 + r, " Code");
    }
    // No 13-bit PID can be 10000, so the first filter never counts as a repeat.
    uint32_t previous = 10000;
    for (int i = 0; i < 254; ++i) {
        const uint32_t p = ((uint32_t(Image.At(b + 4 + 2 * i)) << 8) | Image.At(b + 5 + 2 * i)) & 0x1FFF;
        const int row = 3 + i;
        g.SetCell(1, row, Num(p));
        if (p == previous) {
            g.SetCell(2, row, "    none");
            g.SetCell(3, row, " ---");
        } else {
            g.SetCell(2, row, Num(p));
            g.SetCell(3, row, " Ena");
        }
        previous = p;
    }
    for (int i = 0; i < 128; ++i) {
        const int64_t e = b + 512 + 4 * i;
        const uint32_t in = ((uint32_t(Image.At(e)) << 8) | Image.At(e + 1)) & 0x1FFF;
        const uint32_t out = ((uint32_t(Image.At(e + 2)) << 8) | Image.At(e + 3)) & 0x1FFF;
        const int row = 257 + i;
        g.SetCell(1, row, Num(in));
        g.SetCell(2, row, Num(out));
        // An entry 100 to 200 shows " Rem"; a following one that has input 100 again shows " ---",
        // as does 300 to 300.
        g.SetCell(3, row, (out == in || in == previous) ? " ---" : " Rem");
        previous = in;
    }
    // The loop compared the first remapper entry with the last filter PID, which previous still
    // held, so its mode is settled here from its own two PIDs.
    if (g.Cell(1, 257) != g.Cell(2, 257))
        g.SetCell(3, 257, " Rem");
    // This comes last because it overwrites the modes set above.
    if (Image.At(b) < 64)
        for (int r = 1; r < AsiPdfGridRows; ++r)
            g.SetCell(3, r, "  Off");
    return g;
}

std::optional<uint32_t> AsiPdfCellColour(const TGrid& Grid, int col, int row)
{
    if (col < 1)
        return std::nullopt;
    std::optional<uint32_t> c;
    const AnsiString& mode = Grid.Cell(3, row);
    if (mode == " Ena")
        c = 0x20F040;
    else if (mode == " Rem")
        c = 0x00F0F0;
    else if (mode == "  Off")
        c = 0x806060;
    // A first op code of 96 overrides the mode colours in every row below the header; the three
    // blanks come from Num.
    if (row >= 1 && Grid.Cell(1, 1) == "   96")
        c = 0x20C040;
    return c;
}

TGrid AsiPsiProgramGrid(const TMemoryStream& PsiPgm)
{
    TGrid g(8, AsiPsiGridRows);
    const char* const head[] = {" Packet", " W-Time", " B1", " B2", " B3", " B4", " B5 .............. B17", " PID"};
    for (int c = 0; c < 8; ++c)
        g.SetCell(c, 0, head[c]);
    for (int r = 1; r < AsiPsiGridRows; ++r) {
        // In each 188-byte record the first byte holds the wait time, in units of 2 ms, so the 47
        // column is a constant.
        const int64_t at = 188 * int64_t(r - 1);
        const uint8_t w = PsiPgm.At(at);
        const uint8_t b2 = PsiPgm.At(at + 1), b3 = PsiPgm.At(at + 2), b4 = PsiPgm.At(at + 3);
        g.SetCell(0, r, Num(static_cast<uint32_t>(r)));
        g.SetCell(1, r, w == 0xFF ? AnsiString(" Return") : " " + std::to_string(2 * w) + " ms");
        g.SetCell(2, r, " 47");
        g.SetCell(3, r, " " + Hex2(b2));
        g.SetCell(4, r, " " + Hex2(b3));
        g.SetCell(5, r, " " + Hex2(b4));
        AnsiString bytes = " ";
        for (int i = 0; i < 12; ++i)
            bytes += Hex2(PsiPgm.At(at + 4 + i)) + "_";
        g.SetCell(6, r, bytes);
        // The PID is 13 bits wide: B2 = 40 and B3 = 11 (hexadecimal) give 17.
        g.SetCell(7, r, " " + std::to_string((b2 & 0x1F) * 256 + b3));
    }
    return g;
}

std::optional<uint32_t> AsiPsiCellColour(const TGrid& Grid, int col, int row)
{
    if (col < 1 || row < 1)
        return std::nullopt;
    std::optional<uint32_t> c;
    const AnsiString& pid = Grid.Cell(7, row);
    const int32_t p = FirstNumberInText(pid);
    if (p >= 32 && p <= 8190)
        c = 0x88F3F7;
    if (pid == " 0")
        c = 0x52F38A;
    else if (pid == " 1")
        c = 0xF7B9FF;
    else if (pid == " 16")
        c = 0xFF9F9D;
    else if (pid == " 17")
        c = 0xFEFAA0;
    return c;
}
