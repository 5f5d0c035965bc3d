/*
 * Presents a memory stream as a read-only Qt table and passes report streams on for display. The
 * model keeps a grid that formats the stream, and Qt reads texts and colours from it cell by cell.
 * ShowReportMemory does not touch the model: it emits a signal of the frame.
 */
#include "analysis/forms/ReportMemoryView.h"

#include "common/forms/Ansi.h"
#include "state/forms/Frame.h"
#include "state/MainState.h"

#include <QBrush>

namespace {
constexpr uint32_t GridColor = 0xAAECEC;
}

TReportMemoryModel::TReportMemoryModel(QObject* parent) : QAbstractTableModel(parent)
{
    // An empty stream gives the grid a defined content before a view first asks for rows.
    grid_.Show(TMemoryStream(), AnsiString(), false);
}

void TReportMemoryModel::Show(const TMemoryStream& Stream, const AnsiString& Caption, bool Comments)
{
    // The row count may change with the stream, so views must drop their old indexes.
    beginResetModel();
    grid_.Show(Stream, Caption, Comments);
    endResetModel();
}

int TReportMemoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : grid_.RowCount();
}

int TReportMemoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : TReportMemoryGrid::ColumnCount - 1;
}

QVariant TReportMemoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // Grid row 0 and column 0 hold the headings, so model cell (0, 0) is grid cell (1, 1).
    const int col = index.column() + 1, row = index.row() + 1;
    if (role == Qt::DisplayRole)
        return FromAnsi(grid_.Cell(col, row));
    if (role == Qt::BackgroundRole)
        return QBrush(ColorFromBgr(grid_.CellColor(col, row).value_or(GridColor)));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignTop));
    return {};
}

QVariant TReportMemoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return orientation == Qt::Horizontal ? FromAnsi(grid_.Cell(section + 1, 0)) : FromAnsi(grid_.Cell(0, section + 1));
}

void ShowReportMemory(TFrame* Frame, const TMemoryStream& Stream, const AnsiString& Caption)
{
    if (!DevelopingMode || !Frame)
        return;
    emit Frame->ReportMemoryShown(Stream, Caption);
}
