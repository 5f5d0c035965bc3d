#pragma once
// The report memory viewer's contents: any report or container image shown as
// a grid of little-endian dwords, 1 KB per row, as the service page's
// TSreportStringGrid shows it.
//
// Grid coordinates are (column, row) as the string grid counts them: row 0 and
// column 0 are the fixed header row and column; data cell (c, r), c = 1..256,
// r >= 1, is the dword at byte (r - 1) * 1024 + 4 * (c - 1). The grid keeps
// its own copy of the bytes shown, so it stays as it is when the image later
// changes, until another image is shown.
//
// Typical use:
//   TReportMemoryGrid grid;
//   grid.Show(QZnet.SourceReportStream, "Analised TS - Only one Report !", comments);
//   for (int r = 0; r <= grid.RowCount(); ++r) ... grid.Cell(c, r) ... grid.CellColor(c, r)
#include "common/MemoryStream.h"
#include "common/Text.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class TReportMemoryGrid {
public:
    static constexpr int ColumnCount = 257;      // header column + 256 dwords
    static constexpr int BytesPerRow = 1024;
    static constexpr int MinimumRows = 32;
    static constexpr int64_t LargestShown = 0x100000;

    // Takes a copy of the image (the rows the grid shows) and works out the
    // labels (when Comments) and the coloured rows.
    void Show(const TMemoryStream& Stream, const AnsiString& Caption, bool Comments);

    // Data rows (the grid has RowCount() + 1 rows with the header row).
    int RowCount() const { return rows_; }
    // The text of a cell; empty outside the grid.
    AnsiString Cell(int Col, int Row) const;
    // The colour ($BBGGRR) a data cell is painted with; none: the grid's own.
    std::optional<uint32_t> CellColor(int Col, int Row) const;

    // Label18 and Label155.
    const AnsiString& Caption() const { return caption_; }
    const AnsiString& SizeText() const { return sizeText_; }

    // A cell's text read as a signed 32-bit hexadecimal number: one to eight
    // hexadecimal digits and nothing else, else -1 ("    0 " and "  -" give -1).
    static int32_t CellNumber(const AnsiString& Text);

private:
    void WriteLabel(int Col, int Row, const AnsiString& Text);
    void WriteComments();
    void WorkOutColors();

    AnsiString caption_;
    AnsiString sizeText_;
    std::vector<uint8_t> bytes_;   // the shown part of the image
    int64_t size_ = 0;             // size of the whole image
    int rows_ = MinimumRows;
    std::map<std::pair<int, int>, AnsiString> labels_;   // (row, col) -> label
    struct TArea {
        int64_t FirstRow, LastRow;
        uint32_t Color;
    };
    std::vector<TArea> areas_;
    int64_t lastRow_ = -1;         // end-of-data row, -1 none
};
