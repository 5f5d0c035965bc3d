/*
 * Shows a grid whose cells are worked out on demand by a set of rules and not stored. A cell's
 * text comes from the first of three layers that has it: a text typed in, a title set for row 0,
 * the rule's own text. Views read through data and write through setData, which ends in SetCell;
 * Reload throws the typed texts away and fits the row count to the rules. Row 0 and column 0 are
 * fixed and take no typed text.
 */
#include "construction/forms/GridModel.h"

#include "common/forms/GridColumns.h"

#include "common/forms/Ansi.h"

#include <QBrush>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

// The column is ignored, so the colour covers the whole row outside the fixed column. The mark
// must match exactly, its leading space included.
std::optional<uint32_t> RemappedRowColour(const TCellReader& shown, int, int row)
{
    constexpr uint32_t Remapped = 0x00F0F0; // yellow
    if (shown(4, row) == " R")
        return Remapped;
    return std::nullopt;
}

// The rules must supply Rows and Text, which are called without a test; Colour may be left empty.
TGridModel::TGridModel(int colCount, uint32_t fixedColour, std::optional<uint32_t> gridColour, TGridRules rules,
                       QObject* parent)
    : QAbstractTableModel(parent), cols_(colCount), rules_(std::move(rules)), fixedColour_(fixedColour),
      gridColour_(gridColour)
{
}

void TGridModel::Reload()
{
    typed_.clear();
    // The title row remains even when the rules report no rows.
    const int rows = std::max(1, rules_.Rows());
    // Rows added or taken away at the end, the rest redrawn: the view keeps
    // its current cell and scroll position as a string grid does.
    if (rows > rows_) {
        // Qt takes the first and last row, both included: going from 3 rows to 5 announces 3 to 4.
        // The count must change between the begin and end calls.
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows(QModelIndex(), rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
}

AnsiString TGridModel::Cell(int col, int row) const
{
    if (col < 0 || row < 0 || col >= cols_ || row >= rows_)
        return {};
    // Typed texts are keyed by row, then column, and hide the rule's text until the next Reload.
    if (auto t = typed_.find({row, col}); t != typed_.end())
        return t->second;
    if (row == 0)
        if (auto t = titles_.find(col); t != titles_.end())
            return t->second;
    return rules_.Text(col, row);
}

// Positions in the fixed cells or outside the grid are ignored; unlike a table widget's
// SetCellText, this never grows the grid.
void TGridModel::SetCell(int col, int row, const AnsiString& text)
{
    if (col < 1 || row < 1 || col >= cols_ || row >= rows_)
        return;
    typed_[{row, col}] = text;
    // The row's colour may follow from the text.
    emit dataChanged(index(row, 0), index(row, cols_ - 1));
}

// Titles are kept apart from typed texts and so survive Reload.
void TGridModel::SetTitle(int col, const AnsiString& text)
{
    if (col < 0 || col >= cols_)
        return;
    titles_[col] = text;
    emit dataChanged(index(0, col), index(0, col));
}

TGrid TGridModel::Cells() const
{
    TGrid g(cols_, rows_);
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c)
            g.SetCell(c, r, Cell(c, r));
    return g;
}

// A table's cells have no children, so a valid parent has neither rows nor columns.
int TGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

QVariant TGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int col = index.column(), row = index.row();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return FromAnsi(Cell(col, row));
    if (role == Qt::BackgroundRole) {
        if (row == 0 || col == 0)
            return QBrush(ColorFromBgr(fixedColour_));
        // The colour rule reads the texts as shown, typed ones included, so an edit can recolour
        // its row at once. Where the rule gives no colour the grid colour applies, if there is
        // one.
        const TCellReader shown = [this](int c, int r) { return Cell(c, r); };
        if (const std::optional<uint32_t> c = rules_.Colour ? rules_.Colour(shown, col, row) : std::nullopt)
            return QBrush(ColorFromBgr(*c));
        if (gridColour_)
            return QBrush(ColorFromBgr(*gridColour_));
    }
    return {};
}

bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() == 0 || index.column() == 0)
        return false;
    SetCell(index.column(), index.row(), ToAnsi(value.toString()));
    return true;
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.row() > 0 && index.column() > 0)
        f |= Qt::ItemIsEditable;
    return f;
}

// The view does not take ownership of the model, which must outlive its use here. Editing by hand
// is switched off, though the model still accepts texts through SetCellText.
QTableView* MakeGridView(QWidget* parent, const char* name, TGridModel* model, const std::vector<int>& widths)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model comes before the widths, since the view has no columns to size without it.
    grid->setModel(model);
    for (size_t c = 0; c < widths.size(); ++c)
        grid->setColumnWidth(static_cast<int>(c), widths[c]);
    KeepGridColumnsFitted(grid);
    return grid;
}

// A missing grid or model, or a position outside the model, gives an empty text.
AnsiString CellText(const QTableView* grid, int col, int row)
{
    const QAbstractItemModel* m = grid ? grid->model() : nullptr;
    return m ? ToAnsi(m->data(m->index(row, col)).toString()) : AnsiString();
}

void SetCellText(QTableView* grid, int col, int row, const AnsiString& text)
{
    if (QAbstractItemModel* m = grid ? grid->model() : nullptr)
        m->setData(m->index(row, col), FromAnsi(text));
}
