#include "device/forms/PsiProgramModel.h"

#include "common/forms/Ansi.h"

#include <QBrush>

#include <limits>

namespace {
constexpr int SlotBytes = 256;
constexpr int EmptyRowsAfter = 10;

// The background of a slot cell in column c (1..256), $BBGGRR, by the last
// rule that matches; 0: the grid's own.
uint32_t SlotCellColour(int c)
{
    if (c >= 253)
        return 0x90A0A0; // the last four bytes
    if (c == 208)
        return 0x60C080; // the continuity counter flag
    if (c >= 205 && c <= 207)
        return 0xA0D0D0; // the waiting time
    if (c >= 189 && c <= 204)
        return 0x90A0A0; // after the packet
    if (c >= 5)
        return 0xD0F0D0; // the packet
    return 0;            // the packet header
}
} // namespace

TPsiProgramModel::TPsiProgramModel(const TMemoryStream& program, QObject* parent)
    : QAbstractTableModel(parent), program_(program)
{
    Show();
}

void TPsiProgramModel::Show()
{
    beginResetModel();
    // The grid's rows are counted in int: a larger program shows what fits.
    const int64_t most = std::numeric_limits<int>::max() - EmptyRowsAfter - 1;
    slots_ = static_cast<int32_t>(std::min<int64_t>(program_.Size() / SlotBytes, most));
    edits_.clear();
    endResetModel();
}

AnsiString TPsiProgramModel::CellText(int row, int column) const
{
    return PsiEditorCellText(program_, slots_, edits_, row, column);
}

int TPsiProgramModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : slots_ + EmptyRowsAfter + 1;
}

int TPsiProgramModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : SlotBytes + 1; }

QVariant TPsiProgramModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row(), col = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return FromAnsi(CellText(row, col));
    case Qt::BackgroundRole:
        if (row >= 1 && col >= 1)
            if (const uint32_t colour = SlotCellColour(col))
                return QBrush(ColorFromBgr(colour));
        return {};
    case Qt::TextAlignmentRole:
        // A coloured cell has its text at its top-left corner.
        if (row >= 1 && SlotCellColour(col))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignTop));
        return {};
    default:
        return {};
    }
}

bool TPsiProgramModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    edits_[{index.row(), index.column()}] = ToAnsi(value.toString());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags TPsiProgramModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The heading row and column are fixed: neither chosen nor typed into.
    if (index.row() == 0 || index.column() == 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}
