/*
 * Turns a report image into a grid of cell texts plus row colours. Show copies the bytes the grid
 * can display, fixes the row count, then writes the optional labels and works out the coloured
 * areas; Cell and CellColor answer from that state afterwards. Both passes read pointers back
 * through the displayed text (Cell, then CellNumber), so a label written over a cell hides its
 * number, and rows, bytes and labels must be set in that order.
 */
#include "analysis/ReportMemory.h"

#include "common/StreamHelpers.h"

#include <algorithm>
#include <cstdio>

namespace {

// The area pointers of a report's head in row 5, columns 6 to 23: the label
// written in row 4 and the label of the row where the area starts.
const char* const PointerNames[18] = {" PAT", " PMT", " SDT", " NIT", " CAT", " TDT", " TOT", " BAT", " EIT",
                                      "User Def", "User-2", "User-3", "IP Con", "PID Filter", "PAT-PMT", "SDT Pgm",
                                      "NIT Pgm", "Next Pgm"};
// Indexed by pointer column minus 6, so columns 6 to 17 use all twelve entries.
const char* const AreaNames[12] = {"PAT", "PMT", "SDT", "NIT", "CAT", "TDT", "TOT", "BAT", "EIT",
                                   "User Def", "User D-2", "User D-3"};
const char* const ProgramNames[4] = {"PAT-PMT", "SDT Pgm", "NIT Pgm", "Next Pgm"};
constexpr int FirstPointerColumn = 6;
constexpr int IpConColumn = 18;
constexpr int PidFilterColumn = 19;
// Row 5 starts at byte 4096, where the first report begins; column 6 there is the dword at byte
// 4116, offset 20 of the report.
constexpr int PointerRow = 5;

// Pointer cells of row 5 whose areas get a colour: column, rows coloured, colour.
struct TPointerColor {
    int Col;
    int Rows;
    uint32_t Color;
};
const TPointerColor PointerColors[] = {
    {6, 2, 0x80E0A0},  {8, 2, 0xE0D080},  {10, 2, 0xE0A0E0}, {12, 2, 0x80E0C0}, {14, 2, 0x20F0F0},
    {16, 2, 0x80B0C0}, {18, 42, 0x80E0F0}, {19, 16, 0xE0D0B0}, {21, 4, 0xE0E0B0}, {23, 4, 0xC0B0E0},
};
constexpr uint32_t ContainerHeadColor = 0xA0C0D0;
constexpr uint32_t ReportHeadColor = 0xE0E0A0;
constexpr uint32_t LastRowColor = 0x2060FF;

AnsiString Dec(int64_t v) { return std::to_string(v); }

} // namespace

// Builds the value digit by digit as unsigned, then reinterprets it as signed: "80000000" and
// above come out negative, so callers testing for v > 0 skip such cells just like unreadable ones.
int32_t TReportMemoryGrid::CellNumber(const AnsiString& Text)
{
    // Eight digits fill 32 bits; a ninth would push the first one out of the shift below.
    if (Text.empty() || Text.size() > 8)
        return -1;
    uint32_t v = 0;
    for (char ch : Text) {
        const int d = HexDigitValue(ch);
        if (d < 0)
            return -1;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return static_cast<int32_t>(v);
}

void TReportMemoryGrid::Show(const TMemoryStream& Stream, const AnsiString& Caption, bool Comments)
{
    caption_ = Caption;
    size_ = Stream.Size();
    // The first dword is the end of data, put together from its low byte up.
    uint32_t first = 0;
    for (int i = 0; i < 4; ++i)
        first |= static_cast<uint32_t>(Stream.At(i)) << (8 * i);
    const int32_t e = static_cast<int32_t>(first);
    sizeText_ = "Size of Memory Stream: " + Dec(size_) + " Byte     Size of the Full TS Report: " + Dec(e) + " Byte";
    const int64_t shownEnd = std::min<int64_t>(e, LargestShown);
    // Ten spare rows follow the data: an end of 30720 gives 30 + 10 = 40 rows. A negative or small
    // end falls back to MinimumRows, and the LargestShown cap limits the grid to 1034 rows.
    rows_ = std::max<int>(MinimumRows, static_cast<int>(shownEnd / BytesPerRow + 10));
    const int64_t keep = std::min<int64_t>(size_, static_cast<int64_t>(rows_) * BytesPerRow);
    bytes_.assign(Stream.Bytes().begin(), Stream.Bytes().begin() + keep);
    // Labels of the previous image must go before Cell is used again, since Cell prefers a label
    // to the data.
    labels_.clear();
    if (Comments)
        WriteComments();
    WorkOutColors();
}

AnsiString TReportMemoryGrid::Cell(int Col, int Row) const
{
    // Row may equal rows_, because row 0 is the header and the data rows run from 1 to rows_.
    if (Col < 0 || Col >= ColumnCount || Row < 0 || Row > rows_)
        return {};
    auto label = labels_.find({Row, Col});
    if (label != labels_.end())
        return label->second;
    // Column 3, for example, reads "2 ->8": the dword index and its byte offset within the row.
    if (Row == 0)
        return Col == 0 ? AnsiString() : Dec(Col - 1) + " ->" + Dec((Col - 1) * 4);
    if (Col == 0)
        return " " + Dec(Row);
    const int64_t offset = static_cast<int64_t>(Row - 1) * BytesPerRow + 4 * (Col - 1);
    // Compares with the size of the whole image, so "  -" marks cells past its end.
    if (offset >= size_)
        return "  -";
    // If the image ends inside this dword, the bytes it lacks count as zero.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const int64_t at = offset + i;
        if (at < static_cast<int64_t>(bytes_.size()))
            v |= static_cast<uint32_t>(bytes_[static_cast<size_t>(at)]) << (8 * i);
    }
    // The blanks make CellNumber reject a zero cell, so a zero pointer is treated as no area.
    if (v == 0)
        return "    0 ";
    return HexText(v, 8);
}

// Labels land only on rows the grid has: a damaged image's pointers may name
// rows far beyond it.
void TReportMemoryGrid::WriteLabel(int Col, int Row, const AnsiString& Text)
{
    if (Col < 0 || Col >= ColumnCount || Row < 0 || Row > rows_)
        return;
    labels_[{Row, Col}] = Text;
}

void TReportMemoryGrid::WriteComments()
{
    WriteLabel(1, 4, "Full Header");
    WriteLabel(5, 4, "Pointers:");
    for (int i = 0; i < 18; ++i)
        WriteLabel(FirstPointerColumn + i, 4, PointerNames[i]);
    const std::pair<int, const char*> single[] = {{1, "Single Head"}, {3, "Input No"},   {4, "Input PID"},
                                                  {5, " New PID"},    {6, "   Port"},    {16, "Number of"},
                                                  {17, "Data Rate"},  {251, "Source"},   {253, "Name"}};
    for (const auto& [col, text] : single)
        WriteLabel(col, 7, text);
    WriteLabel(1, 8, "PID Report");

    for (int col = FirstPointerColumn; col < FirstPointerColumn + 18; ++col) {
        const int32_t v = CellNumber(Cell(col, PointerRow));
        if (v <= 0)
            continue;
        // Pointers count from the report start at byte 4096, four rows down, and rows count from
        // 1, hence + 5: pointer 0x800 is byte 6144, the start of row 7.
        const int row = v / BytesPerRow + 5;
        if (col == IpConColumn) {
            // This heading goes on the row before the area, so the first row of the list keeps its
            // data visible.
            WriteLabel(1, row - 1, "Next: IP");
            WriteLabel(2, row - 1, "Connection");
            WriteLabel(3, row - 1, " List");
        } else if (col == PidFilterColumn) {
            const std::pair<int, const char*> filter[] = {{1, "PID"},      {2, "Filter"},   {3, "Program"},
                                                          {5, "First"},    {6, "256 byte"}, {7, "Header !"},
                                                          {64, "Pf Pgm:"}};
            for (const auto& [c, text] : filter)
                WriteLabel(c, row, text);
        } else if (col < IpConColumn) {
            WriteLabel(1, row, AreaNames[col - FirstPointerColumn]);
        } else {
            WriteLabel(1, row, ProgramNames[col - PidFilterColumn - 1]);
        }
    }
    // An end of data of 0x7800 gives row 30, which holds bytes 29696 to 30719, the last ones
    // before the end. Written last, this label replaces an area label in the same cell.
    const int32_t last = CellNumber(Cell(1, 1));
    if (last > 0)
        WriteLabel(1, last / BytesPerRow, "Last Row");
}

// The coloured rows follow from the texts of the pointer cells and of cell
// (1, 1) as the grid shows them (labels included).
void TReportMemoryGrid::WorkOutColors()
{
    areas_.clear();
    for (const TPointerColor& p : PointerColors) {
        const int64_t v = CellNumber(Cell(p.Col, PointerRow));
        if (v <= 0)
            continue;
        // Same row as in WriteComments: pointer 0x800 gives r0 = 6, so an area of two rows covers
        // rows 7 and 8. The 64-bit sum cannot overflow for a pointer near the 32-bit limit.
        const int64_t r0 = (v + 4096) / BytesPerRow;
        areas_.push_back({r0 + 1, r0 + p.Rows, p.Color});
    }
    const int64_t v = CellNumber(Cell(1, 1));
    lastRow_ = v > 0 ? v / BytesPerRow : -1;
}

std::optional<uint32_t> TReportMemoryGrid::CellColor(int Col, int Row) const
{
    if (Col < 1 || Col >= ColumnCount || Row < 1 || Row > rows_)
        return std::nullopt;
    std::optional<uint32_t> color;
    if (Row <= 4)
        color = ContainerHeadColor;
    else if (Row <= 7)
        color = ReportHeadColor;
    // No early exit: where areas overlap, the later entry of PointerColors wins, and an area also
    // paints over the head colours.
    for (const TArea& a : areas_)
        if (Row >= a.FirstRow && Row <= a.LastRow)
            color = a.Color;
    // Tested last so that the end-of-data row shows over any area; -1 matches no row.
    if (Row == lastRow_)
        color = LastRowColor;
    return color;
}
