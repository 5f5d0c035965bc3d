/*
 * Keeps a table of texts as rows of equal length and builds the starting content of a grid. Size
 * changes go through SetSize, which keeps the rows equal; the bounds tests elsewhere rely on that
 * when they check a column against cols_ alone.
 */
#include "common/Grid.h"

#include <algorithm>

void TGrid::SetSize(int colCount, int rowCount)
{
    cols_ = std::max(colCount, 0);
    rows_.resize(static_cast<size_t>(std::max(rowCount, 0)));
    for (auto& r : rows_)
        r.resize(static_cast<size_t>(cols_));
}

const AnsiString& TGrid::Cell(int col, int row) const
{
    // Outlives the call, because Cell returns a reference.
    static const AnsiString empty;
    if (row < 0 || col < 0 || row >= RowCount() || col >= cols_)
        return empty;
    return rows_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void TGrid::SetCell(int col, int row, const AnsiString& text)
{
    if (row < 0 || col < 0)
        return;
    // Grows only as far as needed and never shrinks: writing column 5, row 0 of a 3 by 2 grid
    // makes it 6 by 2.
    if (col >= cols_ || row >= RowCount())
        SetSize(std::max(cols_, col + 1), std::max(RowCount(), row + 1));
    rows_[static_cast<size_t>(row)][static_cast<size_t>(col)] = text;
}

void TGrid::ClearRow(int row, int fromCol)
{
    if (row < 0 || row >= RowCount())
        return;
    for (int c = std::max(fromCol, 0); c < cols_; ++c)
        rows_[static_cast<size_t>(row)][static_cast<size_t>(c)].clear();
}

TGridLayout GridLayout(std::vector<int> widths, int rowCount, std::vector<std::pair<int, AnsiString>> headers,
                       const AnsiString& rowLabel)
{
    TGridLayout l;
    // Counted before widths is moved from on the next line.
    const int cols = static_cast<int>(widths.size());
    l.ColumnWidths = std::move(widths);
    l.Cells = TGrid(cols, rowCount);
    for (auto& h : headers)
        l.Cells.SetCell(h.first, 0, h.second);
    if (!rowLabel.empty() || rowCount > 1)
        for (int r = 1; r < rowCount; ++r)
            l.Cells.SetCell(0, r, rowLabel + std::to_string(r));
    return l;
}
