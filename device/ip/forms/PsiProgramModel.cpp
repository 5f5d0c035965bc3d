#include "device/ip/forms/PsiProgramModel.h"

#include "common/forms/Ansi.h"
#include "construction/forms/GridModel.h"

#include <QApplication>
#include <QBrush>
#include <QPainter>
#include <QStyle>

#include <limits>

namespace {
constexpr int SlotBytes = 256;
constexpr int EmptyRowsAfter = 10;
// The rows of the grid before it shows a program: the heading row and 256.
constexpr int StartRows = 257;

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

// to := from. Written through the stream, so that a large program gets the
// stream's large pages (and keeps memory it already has) rather than being
// faulted in a small page at a time.
void CopyProgram(const TMemoryStream& from, TMemoryStream& to)
{
    to.Clear();
    to.Write(from.Memory(), from.Size());
    to.SetPosition(0);
}
} // namespace

TPsiProgramModel::TPsiProgramModel(QObject* parent) : QAbstractTableModel(parent), rows_(StartRows) {}

void TPsiProgramModel::Show(const TMemoryStream& program)
{
    CopyProgram(program, program_);
    Show();
}

void TPsiProgramModel::Show()
{
    beginResetModel();
    // The grid's rows are counted in int: a larger program shows what fits.
    const int64_t most = std::numeric_limits<int>::max() - EmptyRowsAfter - 1;
    slots_ = static_cast<int32_t>(std::min<int64_t>(program_.Size() / SlotBytes, most));
    rows_ = slots_ + EmptyRowsAfter + 1;
    edits_.clear();
    endResetModel();
}

void TPsiProgramModel::Compile(const TPsiEditorOptions& options, TMemoryStream& compiled)
{
    CompilePsiEditor(program_, slots_, rows_, edits_, options);
    CopyProgram(program_, compiled);
    Show();
}

AnsiString TPsiProgramModel::CellText(int row, int column) const
{
    return PsiEditorCellText(program_, slots_, edits_, row, column);
}

int TPsiProgramModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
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
        if (row == 0 || col == 0)
            return QBrush(ColorFromBgr(EditorFixedColour));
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

TPsiCellDelegate::TPsiCellDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    for (int b = 0; b < 256; ++b) {
        bytes_[static_cast<size_t>(b)].setText(QString::fromLatin1(HexByteText(static_cast<uint8_t>(b)).c_str()));
        bytes_[static_cast<size_t>(b)].setTextFormat(Qt::PlainText);
    }
}

void TPsiCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QVariant background = index.data(Qt::BackgroundRole);
    if (selected)
        painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
    else if (background.canConvert<QBrush>())
        painter->fillRect(option.rect, background.value<QBrush>());
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        painter->save();
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        const QVariant align = index.data(Qt::TextAlignmentRole);
        const Qt::Alignment a = align.isValid() ? align.value<Qt::Alignment>() : (Qt::AlignLeft | Qt::AlignVCenter);
        const QRect r = option.rect.adjusted(2, 1, -2, -1);
        const int b = text.size() == 2 ? text.toUShort(nullptr, 16) : -1;
        const bool plainByte = b >= 0 && b < 256 && bytes_[static_cast<size_t>(b)].text() == text;
        if (plainByte) {
            // A byte's text: laid out once, drawn many times.
            const QStaticText& t = bytes_[static_cast<size_t>(b)];
            const int h = option.fontMetrics.height();
            const int y = (a & Qt::AlignTop) ? r.top() : r.top() + (r.height() - h) / 2;
            painter->setClipRect(option.rect);
            painter->drawStaticText(QPoint(r.left(), y), t);
        } else {
            painter->drawText(r, static_cast<int>(a) | Qt::TextSingleLine,
                              option.fontMetrics.elidedText(text, Qt::ElideRight, r.width()));
        }
        painter->restore();
    }
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.backgroundColor = option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
        const QWidget* w = option.widget;
        (w ? w->style() : QApplication::style())->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, w);
    }
}
