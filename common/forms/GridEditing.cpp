#include "common/forms/GridEditing.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QEvent>
#include <QItemSelectionModel>
#include <QMetaObject>

void CommitCellEditor(QAbstractItemView* grid)
{
    if (!grid)
        return;
    // Editing always happens in the current cell; its open editor is the
    // view's widget of that cell.
    QWidget* editor = grid->indexWidget(grid->currentIndex());
    if (!editor)
        return;
    QMetaObject::invokeMethod(grid, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, editor));
    QMetaObject::invokeMethod(grid, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

namespace {

// Tells the operator's choices of a cell from the program's: a current cell
// that changes while a key or a mouse button is down on the grid was chosen.
class TSelectCellHook : public QObject {
public:
    TSelectCellHook(QAbstractItemView* grid, std::function<void(int, int)> onSelect)
        : QObject(grid), grid_(grid), viewport_(grid->viewport()), onSelect_(std::move(onSelect))
    {
        grid->installEventFilter(this);
        viewport_->installEventFilter(this);
        connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) {
                    if (choosing_)
                        Chosen(current);
                });
        // A press on the current cell moves nothing and still chooses it.
        connect(grid, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
            if (choosing_ && !chosen_ && index == grid_->currentIndex())
                Chosen(index);
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only pointers are compared here: the grid may be in its destructor.
        const bool onViewport = watched == viewport_;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if ((event->type() == QEvent::KeyPress) != onViewport) {
                choosing_ = true;
                chosen_ = false;
            }
            break;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonRelease:
        case QEvent::FocusOut:
            choosing_ = false;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Chosen(const QModelIndex& index)
    {
        chosen_ = true;
        // A handler that redraws its own grid does not choose again.
        if (!index.isValid() || running_)
            return;
        running_ = true;
        onSelect_(index.column(), index.row());
        running_ = false;
    }

    QAbstractItemView* grid_;
    QObject* viewport_;
    std::function<void(int, int)> onSelect_;
    bool choosing_ = false; // a key or mouse button is down on the grid
    bool chosen_ = false;   // this press has chosen its cell already
    bool running_ = false;
};

} // namespace

void OnSelectCell(QAbstractItemView* grid, std::function<void(int column, int row)> onSelect)
{
    if (grid && grid->selectionModel())
        new TSelectCellHook(grid, std::move(onSelect));
}
