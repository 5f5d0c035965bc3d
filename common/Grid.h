#pragma once
// A string grid's cells as plain data: a table of texts addressed (column,
// row) like the pages' string grids, so a page only copies strings between its
// cells and a TGrid; and a grid's layout (column widths and first texts).
#include "common/Text.h"

#include <string>
#include <utility>
#include <vector>

// Reading outside gives an empty text; writing outside grows the grid.
class TGrid {
public:
    TGrid() = default;
    TGrid(int colCount, int rowCount) { SetSize(colCount, rowCount); }

    int ColCount() const { return cols_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    void SetSize(int colCount, int rowCount);
    void SetRowCount(int rowCount) { SetSize(cols_, rowCount); }

    const AnsiString& Cell(int col, int row) const;
    void SetCell(int col, int row, const AnsiString& text);
    // Columns from..ColCount()-1 of a row emptied.
    void ClearRow(int row, int fromCol = 1);

private:
    int cols_ = 0;
    std::vector<std::vector<AnsiString>> rows_;
};

// The column widths of a grid and the texts it starts with (its row count is
// that of Cells).
struct TGridLayout {
    std::vector<int> ColumnWidths;
    TGrid Cells; // the row count and the texts the grid starts with
};

// A layout of widths.size() columns and rowCount rows: the headers in row 0,
// and, when rowLabel is not empty or there is more than one row, rowLabel
// followed by the row number in column 0 of every other row.
TGridLayout GridLayout(std::vector<int> widths, int rowCount, std::vector<std::pair<int, AnsiString>> headers,
                       const AnsiString& rowLabel);
