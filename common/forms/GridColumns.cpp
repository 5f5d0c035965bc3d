/*
 * Widens table columns to their texts, keeps them fitted, and reserves room in grids and labels
 * for texts that come later. FitGridColumns measures and widens at once. A TColumnFitter, a child
 * of its grid, repeats that after model changes, scrolling or showing, with a zero-interval timer
 * that folds a burst of them into one pass. The fitter is found by its object name, so
 * KeepGridColumnsFitted must have run before GridColumnsChanged has any effect.
 */
#include "common/forms/GridColumns.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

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
    // 2000 rows of 10 columns make exactly 20000 cells and are still measured whole; one more row
    // switches to the visible rows. The product is taken in long long because that of two ints
    // could overflow.
    if (static_cast<long long>(rows) * cols > WholeGridCells) {
        first = std::max(0, grid->rowAt(0));
        const int bottom = grid->rowAt(std::max(0, grid->viewport()->height() - 1));
        // No row lies at the bottom edge when the rows end above it. Then 65 rows from the first
        // are measured, or fewer if the model ends sooner.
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
        // A column of width 0 is left alone like a hidden one, and one without any text keeps its
        // width because need is still 0.
        if (grid->columnWidth(c) > 0 && grid->columnWidth(c) < need)
            grid->setColumnWidth(c, need);
    }
}

namespace {

// Refits its grid once per burst of changes, and only while the grid shows:
// a grid that is hidden is fitted when it is shown.
class TColumnFitter : public QObject {
public:
    static constexpr const char* Name = "ColumnFitter";
    explicit TColumnFitter(QTableView* grid) : QObject(grid), grid_(grid)
    {
        setObjectName(Name);
        pending_.setSingleShot(true);
        pending_.setInterval(0);
        connect(&pending_, &QTimer::timeout, this, [this] { FitIfShown(); });
        grid->installEventFilter(this);
    }
    // Starting a running timer restarts it, so ten calls before the event loop runs again give one
    // timeout and one fit.
    void Later() { pending_.start(); }
    void FitIfShown()
    {
        if (!grid_->isVisible())
            return;
        FitGridColumns(grid_);
        // The columns are fitted first because WidthForAllColumns adds up their present widths. A
        // limit of 0 means the grid's own width is not managed.
        if (allShownUpTo_ > 0)
            grid_->setMinimumWidth(std::min(allShownUpTo_, WidthForAllColumns(grid_)));
    }
    // From now on the grid is made as wide as its columns, up to most.
    void ShowAllColumnsUpTo(int most) { allShownUpTo_ = most; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The fit waits for the event loop, so it runs after the grid has handled its show event;
        // returning false lets that event through.
        if (watched == grid_ && event->type() == QEvent::Show)
            Later();
        return false;
    }

private:
    QTableView* grid_;
    QTimer pending_;
    int allShownUpTo_ = 0;
};

// The grid's fitter, found by its name (it has no meta-object of its own).
TColumnFitter* FitterOf(QTableView* grid)
{
    return static_cast<TColumnFitter*>(
        grid->findChild<QObject*>(QLatin1String(TColumnFitter::Name), Qt::FindDirectChildrenOnly));
}

} // namespace

void GridColumnsChanged(QTableView* grid)
{
    if (TColumnFitter* fitter = FitterOf(grid))
        fitter->Later();
}

void KeepGridColumnsFitted(QTableView* grid)
{
    // A second call must not connect the signals again.
    if (FitterOf(grid))
        return;
    auto* fitter = new TColumnFitter(grid);
    auto later = [fitter] { fitter->Later(); };
    if (QAbstractItemModel* m = grid->model()) {
        // The fitter is the context of these connections, so they end when the grid deletes it.
        QObject::connect(m, &QAbstractItemModel::dataChanged, fitter, later);
        QObject::connect(m, &QAbstractItemModel::modelReset, fitter, later);
        QObject::connect(m, &QAbstractItemModel::rowsInserted, fitter, later);
        QObject::connect(m, &QAbstractItemModel::columnsInserted, fitter, later);
        QObject::connect(m, &QAbstractItemModel::headerDataChanged, fitter, later);
    }
    // Scrolling matters for a large grid, where rows that were off screen have not been measured
    // yet.
    QObject::connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, fitter, later);
    QObject::connect(grid->verticalHeader(), &QHeaderView::sectionCountChanged, fitter, later);
    fitter->FitIfShown();
}

int WidthForAllColumns(const QTableView* grid)
{
    // The scroll bar is counted whether or not it shows: a frame of 1, a bar of 16 and columns of
    // 80 and 120 give 2 + 16 + 200 = 218.
    int width = 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < grid->horizontalHeader()->count(); ++c)
        if (!grid->isColumnHidden(c))
            width += grid->columnWidth(c);
    return width;
}

void KeepTreeLinesWhole(QTreeView* tree)
{
    QHeaderView* header = tree->header();
    // A stretched last section would take its width from the view instead of from its contents.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->setTextElideMode(Qt::ElideNone);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void ReserveColumnWidth(QTableView* grid, int column, const QStringList& texts)
{
    const QFontMetricsF fm(grid->font());
    // Starting from the present width means that reserving never narrows the column.
    int need = grid->columnWidth(column);
    for (const QString& t : texts)
        need = std::max(need, TextWidth(fm, t) + TextMargin(grid));
    grid->setColumnWidth(column, need);
}

void ShowAllColumns(QTableView* grid)
{
    FitGridColumns(grid);
    grid->setMinimumWidth(WidthForAllColumns(grid));
}

void KeepAllColumnsShown(QTableView* grid, int most)
{
    KeepGridColumnsFitted(grid);
    // The fitter exists by now, made by the line above or by an earlier call. The fit and the
    // width that follow are done directly, because the fitter does nothing while the grid is
    // hidden.
    FitterOf(grid)->ShowAllColumnsUpTo(most);
    FitGridColumns(grid);
    grid->setMinimumWidth(std::min(most, WidthForAllColumns(grid)));
}

void ReserveTextWidth(QLabel* label, const QStringList& texts)
{
    const QFontMetrics fm(label->font());
    int text = 0;
    // The rectangle is far larger than a label's text, so only the text's own line breaks and tabs
    // shape the measured width.
    for (const QString& t : texts)
        text = std::max(text, fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, t).width());
    // A framed label indents its text by half an x unless told otherwise.
    const int indent = label->indent() >= 0 ? label->indent()
                       : label->frameWidth() > 0 ? fm.horizontalAdvance(QLatin1Char('x')) / 2
                                                 : 0;
    // A text of 100 with a frame of 1, a margin of 2 and an indent of 3 needs 100 + 2 + 4 + 3 + 1
    // = 110. A larger minimum set earlier stays.
    const int width = text + 2 * label->frameWidth() + 2 * label->margin() + indent + 1;
    label->setMinimumWidth(std::max(label->minimumWidth(), width));
}
