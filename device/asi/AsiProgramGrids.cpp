/*
 * Turns the raw ASI program images into grid cell texts and picks the brush colours of the cells
 * from those texts. Both cell functions work out one cell from the image bytes, so single cells
 * can be asked for, and the whole-grid functions run the same code over all rows and columns. The
 * colour rules never look at the image: they read the texts back through a cell reader, so a text
 * such as " Ena" must be changed in both places. Nothing is kept between calls.
 */
#include "device/asi/AsiProgramGrids.h"

#include "common/MemoryStream.h"
#include "common/StreamHelpers.h"

#include <algorithm>
#include <cstdio>

namespace {

AnsiString Num(uint32_t v) { return "   " + std::to_string(v); }

AnsiString Hex2(uint8_t b) { return HexText(b, 2); }

} // namespace

namespace {

const char* const PdfTitles[4] = {"  ASI Input-1", " Input PID", " Output PID", " Mode"};
const char* const PsiTitles[8] = {" Packet", " W-Time", " B1", " B2", " B3", " B4", " B5 .............. B17", " PID"};

// A block is 1024 bytes: op codes in bytes 0 .. 3, 254 filters from byte 4 and 128 remappers from
// byte 512. Input is clamped, so 9 gives the last block, at 7168.
int64_t PdfBlock(int32_t Input) { return 1024 * int64_t(std::clamp(Input, 0, 7)); }

// PID filter k (0 .. 253) of the block at b.
uint32_t FilterPid(const TMemoryStream& Image, int64_t b, int k)
{
    // The high byte comes first and the mask keeps the 13 bits of a PID: 0xE1 0x00 gives 256.
    return ((uint32_t(Image.At(b + 4 + 2 * k)) << 8) | Image.At(b + 5 + 2 * k)) & 0x1FFF;
}

// Remapper k (0 .. 127): its input and output PID.
uint32_t RemapIn(const TMemoryStream& Image, int64_t b, int k)
{
    const int64_t e = b + 512 + 4 * k;
    return ((uint32_t(Image.At(e)) << 8) | Image.At(e + 1)) & 0x1FFF;
}
uint32_t RemapOut(const TMemoryStream& Image, int64_t b, int k)
{
    const int64_t e = b + 512 + 4 * k;
    return ((uint32_t(Image.At(e + 2)) << 8) | Image.At(e + 3)) & 0x1FFF;
}

// Column 3 of a row: a filter whose PID repeats the one before it is unused;
// a remapper whose output equals its input, or whose input repeats the entry
// before it, does nothing (the first remapper follows the last filter, but
// maps whenever its PIDs differ). A block whose first byte is below 64 is off.
AnsiString PdfMode(const TMemoryStream& Image, int64_t b, int row)
{
    if (Image.At(b) < 64)
        return "  Off";
    if (row <= 2)
        return " Code";
    if (row <= 256) {
        const int k = row - 3;
        // 10000 lies above the largest 13-bit PID, 8191, so the first filter never counts as a
        // repeat.
        const uint32_t previous = k == 0 ? 10000 : FilterPid(Image, b, k - 1);
        return FilterPid(Image, b, k) == previous ? " ---" : " Ena";
    }
    const int k = row - 257;
    const uint32_t in = RemapIn(Image, b, k), out = RemapOut(Image, b, k);
    if (k == 0 && in != out)
        return " Rem";
    const uint32_t previous = k == 0 ? FilterPid(Image, b, 253) : RemapIn(Image, b, k - 1);
    return (out == in || in == previous) ? " ---" : " Rem";
}

template <class CellOf>
TGrid WholeGrid(int cols, int rows, CellOf cellOf)
{
    TGrid g(cols, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            g.SetCell(c, r, cellOf(c, r));
    return g;
}

} // namespace

AnsiString AsiPidFilterCell(const TMemoryStream& Image, int32_t Input, int col, int row)
{
    if (col < 0 || col > 3 || row < 0 || row >= AsiPdfGridRows)
        return {};
    if (row == 0)
        return PdfTitles[col];
    if (col == 0) {
        if (row <= 2)
            return " Op Code-" + std::to_string(row);
        if (row <= 256)
            return " PID Filter-" + std::to_string(row - 2);
        return " Remapper-" + std::to_string(row - 256);
    }
    const int64_t b = PdfBlock(Input);
    if (col == 3)
        return PdfMode(Image, b, row);
    // Row 1 shows bytes 0 and 1 of the block, row 2 bytes 2 and 3.
    if (row <= 2)
        return Num(Image.At(b + 2 * (row - 1) + (col - 1)));
    if (row <= 256) {
        const uint32_t p = FilterPid(Image, b, row - 3);
        // Only the output column says none; the input column still shows the repeated PID. Row 3
        // has no filter before it.
        if (col == 2 && row > 3 && p == FilterPid(Image, b, row - 4))
            return "    none";
        return Num(p);
    }
    return Num(col == 1 ? RemapIn(Image, b, row - 257) : RemapOut(Image, b, row - 257));
}

TGrid AsiPidFilterGrid(const TMemoryStream& Image, int32_t Input)
{
    return WholeGrid(4, AsiPdfGridRows, [&](int c, int r) { return AsiPidFilterCell(Image, Input, c, r); });
}

std::optional<uint32_t> AsiPdfCellColour(const TCellReader& Cell, int col, int row)
{
    if (col < 1)
        return std::nullopt;
    std::optional<uint32_t> c;
    const AnsiString mode = Cell(3, row);
    if (mode == " Ena")
        c = 0x20F040;
    else if (mode == " Rem")
        c = 0x00F0F0;
    else if (mode == "  Off")
        c = 0x806060;
    // Op code 96 (0x60) lets all PIDs pass, so it overrides the mode's colour in every row below
    // the titles.
    if (row >= 1 && Cell(1, 1) == "   96")
        c = 0x20C040;
    return c;
}

std::optional<uint32_t> AsiPdfCellColour(const TGrid& Grid, int col, int row)
{
    return AsiPdfCellColour([&](int c, int r) { return Grid.Cell(c, r); }, col, row);
}

AnsiString AsiPsiProgramCell(const TMemoryStream& PsiPgm, int col, int row)
{
    if (col < 0 || col > 7 || row < 0 || row >= AsiPsiGridRows)
        return {};
    if (row == 0)
        return PsiTitles[col];
    // Row 1 is the record at byte 0, row 3 the one at 376.
    const int64_t at = 188 * int64_t(row - 1);
    switch (col) {
    case 0:
        return Num(static_cast<uint32_t>(row));
    case 1: {
        const uint8_t w = PsiPgm.At(at);
        // The byte counts steps of 2 ms, so 50 shows as 100 ms; 0xFF is the return mark and no
        // time.
        return w == 0xFF ? AnsiString(" Return") : " " + std::to_string(2 * w) + " ms";
    }
    case 2:
        // Byte 0 of the record is taken by the wait time, so the packet's sync byte 0x47 is a
        // fixed text.
        return " 47";
    case 3:
    case 4:
    case 5:
        return " " + Hex2(PsiPgm.At(at + col - 2));
    case 6: {
        AnsiString bytes = " ";
        for (int i = 0; i < 12; ++i)
            bytes += Hex2(PsiPgm.At(at + 4 + i)) + "_";
        return bytes;
    }
    default:
        // The low five bits of byte 1 are the high part of the PID: 0x40 0x11 gives 17. An erased
        // record gives 8191, just outside the range AsiPsiCellColour paints.
        return " " + std::to_string((PsiPgm.At(at + 1) & 0x1F) * 256 + PsiPgm.At(at + 2));
    }
}

TGrid AsiPsiProgramGrid(const TMemoryStream& PsiPgm)
{
    return WholeGrid(8, AsiPsiGridRows, [&](int c, int r) { return AsiPsiProgramCell(PsiPgm, c, r); });
}

std::optional<uint32_t> AsiPsiCellColour(const TCellReader& Cell, int col, int row)
{
    if (col < 1 || row < 1)
        return std::nullopt;
    std::optional<uint32_t> c;
    const AnsiString pid = Cell(7, row);
    const int32_t p = FirstNumberInText(pid);
    if (p >= 32 && p <= 8190)
        c = 0x88F3F7;
    // These PIDs lie below the range above and are matched as text, with the leading space
    // AsiPsiProgramCell puts there.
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

std::optional<uint32_t> AsiPsiCellColour(const TGrid& Grid, int col, int row)
{
    return AsiPsiCellColour([&](int c, int r) { return Grid.Cell(c, r); }, col, row);
}
