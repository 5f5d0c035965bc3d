// The report memory viewer's grid: dword texts, row count, labels and colours.
#include "analysis/ReportMemory.h"
#include "analysis/ReportStore.h"

#include <gtest/gtest.h>

namespace {

void SetDword(TMemoryStream& s, int64_t at, uint32_t v)
{
    if (s.Size() < at + 4)
        s.SetSize(at + 4);
    for (int i = 0; i < 4; ++i)
        s.Memory()[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A container of Size bytes with its end of data E in the first dword.
TMemoryStream Image(int64_t Size, uint32_t E)
{
    TMemoryStream s(Size);
    SetDword(s, 0, E);
    return s;
}

} // namespace

TEST(ReportMemoryGrid, EmptySourceReportShowsThirtyTwoRows)
{
    TMemoryStream report;
    InitSourceReport(report, 1);
    ASSERT_EQ(report.Size(), 4096);
    TReportMemoryGrid g;
    g.Show(report, "Analised TS - Only one Report !", false);
    EXPECT_EQ(g.RowCount(), 32);
    EXPECT_EQ(g.Caption(), "Analised TS - Only one Report !");
    EXPECT_EQ(g.SizeText(), "Size of Memory Stream: 4096 Byte     Size of the Full TS Report: 4096 Byte");
    EXPECT_EQ(g.Cell(1, 1), "00001000");
    for (int c = 1; c <= 256; ++c) {
        EXPECT_EQ(g.Cell(c, 5), "  -");
        EXPECT_EQ(g.Cell(c, 32), "  -");
    }
    EXPECT_EQ(g.Cell(1, 33), ""); // outside the grid
    EXPECT_EQ(g.Cell(1, 0), "0 ->0");
    EXPECT_EQ(g.Cell(2, 0), "1 ->4");
    EXPECT_EQ(g.Cell(256, 0), "255 ->1020");
    EXPECT_EQ(g.Cell(0, 7), " 7");
}

TEST(ReportMemoryGrid, DwordsAreLittleEndianHexAndZeroIsMarked)
{
    TMemoryStream s = Image(2054, 0x1000);
    SetDword(s, 1024 + 8, 0x12AB34CD);   // row 2, column 3
    SetDword(s, 2048, 0x80000001);       // row 3, column 1
    s.Memory()[2052] = 0x7F;             // a dword cut by the end: the bytes there
    TReportMemoryGrid g;
    g.Show(s, "x", false);
    EXPECT_EQ(g.Cell(3, 2), "12AB34CD");
    EXPECT_EQ(g.Cell(2, 2), "    0 ");
    EXPECT_EQ(g.Cell(1, 3), "80000001");
    EXPECT_EQ(g.Cell(2, 3), "0000007F");
    EXPECT_EQ(g.Cell(3, 3), "  -");
}

TEST(ReportMemoryGrid, RowCountFollowsTheEndOfData)
{
    const struct {
        int64_t Size;
        uint32_t E;
        int Rows;
    } cases[] = {
        {16, 0, 32},
        {4096, 0x5000, 32},           // 20 + 10 rows are fewer than 32
        {0x10000, 0x10000, 74},       // 64 + 10
        {0x10000, 0x200000, 1034},    // at most 1 MB shown
        {0x10000, 0xFFFFFFF0, 32},    // a negative end of data
    };
    for (const auto& c : cases) {
        TReportMemoryGrid g;
        g.Show(Image(c.Size, c.E), "x", false);
        EXPECT_EQ(g.RowCount(), c.Rows) << c.E;
    }
    TReportMemoryGrid g;
    g.Show(TMemoryStream(), "x", false);   // nothing at all
    EXPECT_EQ(g.RowCount(), 32);
    EXPECT_EQ(g.Cell(1, 1), "  -");
    EXPECT_EQ(g.SizeText(), "Size of Memory Stream: 0 Byte     Size of the Full TS Report: 0 Byte");
}

TEST(ReportMemoryGrid, KeepsItsOwnCopyOfTheImage)
{
    TMemoryStream s = Image(8192, 0x2000);
    TReportMemoryGrid g;
    g.Show(s, "x", false);
    SetDword(s, 0, 0x1234);
    s.SetSize(0);
    EXPECT_EQ(g.Cell(1, 1), "00002000");
    EXPECT_EQ(g.Cell(1, 8), "    0 ");
}

TEST(ReportMemoryGrid, CommentsNameTheLayout)
{
    TMemoryStream s = Image(0x20000, 0x14000);
    SetDword(s, 4096 + 0x14, 0x2000);    // PAT pointer (column 6 of row 5)
    SetDword(s, 4096 + 0x44, 0x9000);    // IP Con pointer (column 18)
    SetDword(s, 4096 + 0x48, 0x12800);   // PID Filter pointer (column 19)
    SetDword(s, 4096 + 0x58, 0x7FFFFFF0); // Next Pgm pointer far beyond the grid
    TReportMemoryGrid g;
    g.Show(s, "x", true);
    EXPECT_EQ(g.Cell(1, 4), "Full Header");
    EXPECT_EQ(g.Cell(5, 4), "Pointers:");
    EXPECT_EQ(g.Cell(6, 4), " PAT");
    EXPECT_EQ(g.Cell(18, 4), "IP Con");
    EXPECT_EQ(g.Cell(23, 4), "Next Pgm");
    EXPECT_EQ(g.Cell(1, 7), "Single Head");
    EXPECT_EQ(g.Cell(5, 7), " New PID");
    EXPECT_EQ(g.Cell(253, 7), "Name");
    EXPECT_EQ(g.Cell(1, 8), "PID Report");
    EXPECT_EQ(g.Cell(1, 0x2000 / 1024 + 5), "PAT");
    EXPECT_EQ(g.Cell(1, 0x9000 / 1024 + 4), "Next: IP");
    EXPECT_EQ(g.Cell(3, 0x9000 / 1024 + 4), " List");
    const int pf = 0x12800 / 1024 + 5;
    EXPECT_EQ(g.Cell(3, pf), "Program");
    EXPECT_EQ(g.Cell(7, pf), "Header !");
    EXPECT_EQ(g.Cell(64, pf), "Pf Pgm:");
    EXPECT_EQ(g.Cell(1, 0x14000 / 1024), "Last Row");
    // Without comments the same cells hold the dwords.
    g.Show(s, "x", false);
    EXPECT_EQ(g.Cell(1, 4), "    0 ");
    EXPECT_EQ(g.Cell(6, 5), "00002000");
}

TEST(ReportMemoryGrid, ColoursOfHeadsAreasAndLastRow)
{
    TMemoryStream s = Image(0x20000, 0x18000);
    SetDword(s, 4096 + 0x48, 0x12800);   // PID Filter: rows 79..94
    SetDword(s, 4096 + 0x14, 0x100);     // PAT area overlapping the report head: rows 5..6
    SetDword(s, 4096 + 0x1C, 0);         // SDT pointer zero: nothing
    TReportMemoryGrid g;
    g.Show(s, "x", false);
    EXPECT_EQ(g.CellColor(1, 1), 0xA0C0D0u);
    EXPECT_EQ(g.CellColor(256, 4), 0xA0C0D0u);
    EXPECT_EQ(g.CellColor(3, 5), 0x80E0A0u);   // the pointer's colour draws over the head's
    EXPECT_EQ(g.CellColor(3, 6), 0x80E0A0u);
    EXPECT_EQ(g.CellColor(3, 7), 0xE0E0A0u);
    EXPECT_EQ(g.CellColor(3, 78), std::nullopt);
    EXPECT_EQ(g.CellColor(3, 79), 0xE0D0B0u);
    EXPECT_EQ(g.CellColor(3, 94), 0xE0D0B0u);
    EXPECT_EQ(g.CellColor(3, 95), std::nullopt);
    EXPECT_EQ(g.CellColor(5, 0x18000 / 1024), 0x2060FFu);
    EXPECT_EQ(g.CellColor(0, 10), std::nullopt);   // the fixed column
    EXPECT_EQ(g.CellColor(1, 0), std::nullopt);    // the fixed row
}

TEST(ReportMemoryGrid, PointerCellsThatAreNoNumberColourNothing)
{
    TMemoryStream s = Image(4096 + 0x40, 0x1040);   // the pointers of columns 18 on lie past the end
    TReportMemoryGrid g;
    g.Show(s, "x", false);
    EXPECT_EQ(g.Cell(18, 5), "  -");
    for (int r = 8; r <= g.RowCount(); ++r)
        EXPECT_EQ(g.CellColor(2, r), std::nullopt) << r;
    EXPECT_EQ(g.CellColor(2, 4), 0x2060FFu);   // 0x1040 div 1024
}

TEST(ReportMemoryGrid, CellNumberReadsOnlyHexNumbers)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"00001000", 0x1000}, {"7FFFFFFF", 0x7FFFFFFF}, {"80000000", INT32_MIN}, {"FFFFFFFF", -1},
        {"    0 ", -1},       {"  -", -1},             {"", -1},                {"Last Row", -1},
        {"123456789", -1},    {"1a", 0x1A},
    };
    for (const auto& [text, v] : cases)
        EXPECT_EQ(TReportMemoryGrid::CellNumber(text), v) << text;
}
