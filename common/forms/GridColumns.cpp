#include "common/forms/GridColumns.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// A grid of more cells than this is measured on its visible rows only.
constexpr long long WholeGridCells = 20000;

// The room a cell's text needs beside the text itself: the item delegate's
// margins on both sides, a pixel of grid line and one of rounding.
int TextMargin(const QTableView* grid)
{
    return 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 2;
}

int TextWidth(const QFontMetricsF& fm, const QString& text)
{
    return static_cast<int>(std::ceil(fm.horizontalAdvance(text)));
}

} // namespace

void FitGridColumns(QTableView* grid)
{
    const QAbstractItemModel* m = grid->model();
    if (!m)
        return;
    const int rows = m->rowCount(), cols = m->columnCount();
    int first = 0, last = rows - 1;
    if (static_cast<long long>(rows) * cols > WholeGridCells) {
        first = std::max(0, grid->rowAt(0));
        const int bottom = grid->rowAt(std::max(0, grid->viewport()->height() - 1));
        last = bottom < 0 ? std::min(rows - 1, first + 64) : bottom;
    }
    const QFontMetricsF fm(grid->font());
    const int margin = TextMargin(grid);
    const bool header = grid->horizontalHeader()->isVisible();
    for (int c = 0; c < cols; ++c) {
        if (grid->isColumnHidden(c))
            continue;
        int need = 0;
        for (int r = first; r <= last; ++r) {
            const QString text = m->data(m->index(r, c)).toString();
            if (!text.isEmpty())
                need = std::max(need, TextWidth(fm, text) + margin);
        }
        if (header)
            need = std::max(need, TextWidth(fm, m->headerData(c, Qt::Horizontal).toString()) + 2 * margin);
        if (grid->columnWidth(c) > 0 && grid->columnWidth(c) < need)
            grid->setColumnWidth(c, need);
    }
}

void KeepGridColumnsFitted(QTableView* grid)
{
    if (grid->property("ColumnsFitted").toBool())
        return;
    grid->setProperty("ColumnsFitted", true);
    auto* pending = new QTimer(grid);
    pending->setSingleShot(true);
    pending->setInterval(0);
    QObject::connect(pending, &QTimer::timeout, grid, [grid] { FitGridColumns(grid); });
    auto later = [pending] { pending->start(); };
    auto watch = [grid, later](QAbstractItemModel* m) {
        if (!m)
            return;
        QObject::connect(m, &QAbstractItemModel::dataChanged, grid, later);
        QObject::connect(m, &QAbstractItemModel::modelReset, grid, later);
        QObject::connect(m, &QAbstractItemModel::rowsInserted, grid, later);
        QObject::connect(m, &QAbstractItemModel::columnsInserted, grid, later);
        QObject::connect(m, &QAbstractItemModel::headerDataChanged, grid, later);
    };
    watch(grid->model());
    QObject::connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, grid, later);
    QObject::connect(grid->verticalHeader(), &QHeaderView::sectionCountChanged, grid, later);
    FitGridColumns(grid);
}

int WidthForAllColumns(const QTableView* grid)
{
    int width = 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < grid->horizontalHeader()->count(); ++c)
        if (!grid->isColumnHidden(c))
            width += grid->columnWidth(c);
    return width;
}
