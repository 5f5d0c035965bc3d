#pragma once
// A string grid too large for an item per cell: a table view on a model that
// reads the program image it shows and answers only for the cells drawn.
// Cells are addressed (column, row) like a TGrid; row 0 and column 0 are the
// grid's fixed cells, drawn as cells (the view's own headers are hidden).
// Texts the operator typed stay over the image's texts until the grid is
// drawn again from the image (Reload).
#include "common/Text.h"
#include "construction/EditorGrids.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QTableView;
class QWidget;

// The colour of the fixed cells of the editing grids ($BBGGRR).
constexpr uint32_t EditorFixedColour = 0xF0F0F0;

// What a grid's image gives: the row count (titles included), a cell's text,
// and the colour ($BBGGRR) of a cell of row 1 on and column 1 on, read from the
// texts shown (typed ones included); none keeps the grid's colour.
struct TGridRules {
    std::function<int()> Rows;
    std::function<AnsiString(int col, int row)> Text;
    std::function<std::optional<uint32_t>(const TCellReader& shown, int col, int row)> Colour;
};

// The colour rule of the PID filter grids: a row whose mode column (4) shows
// " R" (a remapped PID) is yellow.
std::optional<uint32_t> RemappedRowColour(const TCellReader& shown, int col, int row);

class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // fixedColour and gridColour are $BBGGRR; without a grid colour the cells
    // that Colour leaves alone keep the view's own painting.
    TGridModel(int colCount, uint32_t fixedColour, std::optional<uint32_t> gridColour, TGridRules rules,
               QObject* parent);

    // Draws the grid again from the image: its row count, and every cell (typed
    // texts dropped). The current cell and the scroll position stay.
    void Reload();

    int RowCount() const { return rows_; }
    int ColCount() const { return cols_; }
    // The text a cell shows (typed text first); empty outside the grid.
    AnsiString Cell(int col, int row) const;
    // A text put into a cell as the operator types it (not into fixed cells).
    void SetCell(int col, int row, const AnsiString& text);
    // A title of row 0 that replaces the built-in one (the language file's).
    void SetTitle(int col, const AnsiString& text);
    // Every cell's text, for the commands that read the whole grid.
    TGrid Cells() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    int cols_;
    TGridRules rules_;
    int rows_ = 0;
    uint32_t fixedColour_;
    std::optional<uint32_t> gridColour_;
    std::map<std::pair<int, int>, AnsiString> typed_; // (row, col)
    std::map<int, AnsiString> titles_;
};

// The view of such a grid as the string grids are laid out: no headers, rows
// 18 pixels high, one cell selected at a time, not editable until the page
// says so; the column widths given.
QTableView* MakeGridView(QWidget* parent, const char* name, TGridModel* model, const std::vector<int>& widths);

// The text of a cell of a grid view, and a text put into it.
AnsiString CellText(const QTableView* grid, int col, int row);
void SetCellText(QTableView* grid, int col, int row, const AnsiString& text);
