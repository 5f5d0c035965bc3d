/*
 * Builds and drives the controls of the editor pages on top of Qt's table, label and button
 * classes. Grid cells are addressed column first and their items are made on first write, while
 * colours that must outlive a refill are kept as dynamic properties of the grid, where ItemAt,
 * ShowGrid and PaintSelectedRow find them again. Mode buttons are held in a vector whose index is
 * the mode number. The page background is drawn by an event filter on the sheet, which also passes
 * the colour behind each text on to that text's palette.
 */
#include "construction/forms/EditorWidgets.h"

#include "common/forms/GridColumns.h"

#include "common/forms/Ansi.h"
#include "common/WindowArt.h"
#include "state/MainState.h"

#include <QAbstractScrollArea>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {


// Returns the cell's item, making it when the cell has none yet; the grid then owns it. A new
// fixed cell is made read-only and takes the FixedColour property, or light grey when that is not
// set. Other new cells get no colour here: ShowGrid and SetGridColour paint them. The arguments
// are column then row, the reverse of Qt's own order.
QTableWidgetItem* ItemAt(QTableWidget* grid, int col, int row)
{
    QTableWidgetItem* item = grid->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        if (row == 0 || col == 0) {
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            const QVariant fixed = grid->property("FixedColour");
            item->setBackground(fixed.isValid() ? ColorFromBgr(fixed.toUInt()) : QColor(0xF0, 0xF0, 0xF0));
        }
        grid->setItem(row, col, item);
    }
    return item;
}

// Fills many cells of a grid at once: the model's signal for each cell is held
// back (nothing but the view listens to it; the grid's own signals are blocked
// by the callers) and the view is redrawn once at the end. The grid's size
// must not change meanwhile.
class TQuietFill {
public:
    // Keeps the former blocking state, so that a fill inside another one does not switch the
    // signals on too early.
    explicit TQuietFill(QTableWidget* grid) : grid_(grid), was_(grid->model()->blockSignals(true)) {}
    ~TQuietFill()
    {
        grid_->model()->blockSignals(was_);
        // The view heard nothing of the single changes, so without this redraw it could go on
        // showing the old cells.
        grid_->viewport()->update();
    }
    // A copy would restore the signals a second time, perhaps in the middle of the other's fill.
    TQuietFill(const TQuietFill&) = delete;
    TQuietFill& operator=(const TQuietFill&) = delete;

private:
    QTableWidget* grid_;
    bool was_;
};

// Keeps a page background the size of its sheet, and tells each text that
// stands on the picture (a label, a box, a group's title) the colour behind it
// as its palette's window colour: the program's style draws a text in an ink
// that reads on its window colour, the dark lower rows of a picture included.
class TBackgroundFilter : public QObject {
public:
    // The sheet owns the filter as its child. The controls are collected once, here, so those
    // added to the sheet later are neither watched nor told a colour.
    TBackgroundFilter(QWidget* sheet, QFrame* panel, QLabel* image, uint32_t (*colour)(int))
        : QObject(sheet), sheet_(sheet), panel_(panel), image_(image), colour_(colour)
    {
        sheet->installEventFilter(this);
        // The controls that stand on the picture: those that no panel, grid
        // or memo of their own paints over. Each move or resize of one of
        // them (a layout that places the page's panels anew) finds the
        // colours behind the texts again.
        for (QWidget* w : sheet->findChildren<QWidget*>()) {
            if (!OnPicture(w))
                continue;
            // Controls without a text are watched too: when a container moves, the texts inside it
            // keep their place in their parent and get no move event of their own.
            w->installEventFilter(this);
            if (qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) ||
                qobject_cast<QGroupBox*>(w))
                texts_.push_back(w);
        }
    }
    // Only a resize of the sheet redraws the picture; the other events watched for just look up
    // the colours anew. The panel and the image are not watched, so the geometry set in Paint does
    // not lead back here. The event is passed on and not consumed.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
            if (watched == sheet_)
                Paint(sheet_->size());
            ShowBackdrops();
            break;
        case QEvent::Move:
        case QEvent::Show:
            ShowBackdrops();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
    void Paint(const QSize& size)
    {
        panel_->setGeometry(0, 0, size.width(), size.height());
        // Two pixels are left free at each edge: a sheet of 804 by 604 gets a picture of 800 by
        // 600. A sheet too small for any picture keeps the former one.
        const int width = size.width() - 4, height = size.height() - 4;
        if (width <= 0 || height <= 0)
            return;
        QPixmap pixmap(width, height);
        QPainter p(&pixmap);
        for (int y = 0; y <= height; ++y) {
            p.setPen(QPen(RowColour(y, height), 1));
            p.drawLine(0, y, width, y);
        }
        // The painter must be done with the pixmap before the label takes it over.
        p.end();
        image_->setGeometry(2, 2, width, height);
        image_->setPixmap(pixmap);
    }
    void ShowBackdrops()
    {
        for (QWidget* w : texts_) {
            // The colour is taken at the middle of the control's height. A label 20 pixels high at
            // y = 102 on the sheet asks for row 102 + 10 - 2 = 110, the picture beginning at y =
            // 2.
            int row = w->height() / 2;
            if (qobject_cast<QGroupBox*>(w))
                row = w->fontMetrics().height() / 2; // the title
            const QColor behind = RowColour(w->mapTo(sheet_, QPoint(0, row)).y() - image_->y(), image_->height());
            // Setting a palette makes the control update itself, so an unchanged colour is left
            // alone.
            if (w->palette().color(QPalette::Window) == behind)
                continue;
            QPalette p = w->palette();
            p.setColor(QPalette::Window, behind);
            w->setPalette(p);
        }
    }

private:
    QColor RowColour(int y, int height) const
    {
        // With a height of at least 1 the range 0..height - 1 is never reversed, which std::clamp
        // requires. Rows above or below the picture take its first or last colour.
        height = std::max(1, height);
        return ColorFromBgr(colour_(BackgroundRow(std::clamp(y, 0, height - 1), height)));
    }
    // Walks from the control up to the sheet, which is not itself tested. The control is off the
    // picture as soon as it or a parent on the way is the background panel, fills its own
    // background, is a scroll area (grids and memos are) or sits inside a button.
    bool OnPicture(const QWidget* w) const
    {
        for (const QWidget* a = w; a && a != sheet_; a = a->parentWidget())
            if (a == panel_ || a->autoFillBackground() || qobject_cast<const QAbstractScrollArea*>(a) ||
                qobject_cast<const QAbstractButton*>(a->parentWidget()))
                return false;
        return true;
    }
    QWidget* sheet_;
    QFrame* panel_;
    QLabel* image_;
    uint32_t (*colour_)(int);
    std::vector<QWidget*> texts_;
};

} // namespace

namespace EditorControls {

QRadioButton* Radio(QWidget* parent, const char* name, const char* caption)
{
    auto* b = Named(new QRadioButton(QString::fromLatin1(caption), parent), name);
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return b;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* caption)
{
    auto* b = Named(new QCheckBox(QString::fromLatin1(caption), parent), name);
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return b;
}

QLabel* Label(QWidget* parent, const char* name, const char* text)
{
    auto* l = Named(new QLabel(QString::fromLatin1(text), parent), name);
    // Otherwise Qt would guess the format, and a text that looks like markup would be shown as
    // rich text.
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLineEdit* Edit(QWidget* parent, const char* name, const char* text)
{
    auto* e = Named(new QLineEdit(QString::fromLatin1(text), parent), name);
    e->setMaximumWidth(90);
    return e;
}

QGroupBox* Group(QWidget* parent, const char* name, const char* caption)
{
    return Named(new QGroupBox(QString::fromLatin1(caption), parent), name);
}

QProgressBar* Gauge(QWidget* parent, const char* name)
{
    auto* g = Named(new QProgressBar(parent), name);
    g->setRange(0, 100);
    g->setValue(0);
    g->setTextVisible(false);
    return g;
}

} // namespace EditorControls

void PlaceControls(QGridLayout* layout, std::initializer_list<TGridPlace> places)
{
    for (const TGridPlace& p : places)
        layout->addWidget(p.Control, p.Row, p.Col, p.RowSpan, p.ColSpan);
}

// The list must not be empty and its first entry must be a button; later entries may be null. The
// group gives its buttons no mode numbers, so the mode is read through CheckedMode, from the place
// in the list.
void GroupModeButtons(const TModeButtons& buttons)
{
    buttons.front()->setChecked(true);
    auto* group = new QButtonGroup(buttons.front()->parent());
    for (QRadioButton* b : buttons)
        if (b)
            group->addButton(b);
}

void MakeModeButtons(QWidget* parent, std::initializer_list<TControlSlot<QRadioButton>> buttons)
{
    TModeButtons made;
    // Control is a reference to the page's own pointer, so this one assignment fills both the
    // page's member and the list to be grouped.
    for (const TControlSlot<QRadioButton>& b : buttons)
        made.push_back(b.Control = EditorControls::Radio(parent, b.Name, b.Caption));
    GroupModeButtons(made);
}

void CheckMode(const TModeButtons& buttons, uint32_t mode)
{
    if (mode < buttons.size() && buttons[mode])
        buttons[mode]->setChecked(true);
}

// The place in the list is the mode: with {a, null, c} and c checked the result is 2.
uint32_t CheckedMode(const TModeButtons& buttons, uint32_t none)
{
    for (size_t m = 0; m < buttons.size(); ++m)
        if (buttons[m] && buttons[m]->isChecked())
            return static_cast<uint32_t>(m);
    return none;
}

// Must come after the page's controls are made, because the filter looks for them when it is
// constructed. The new panel is lowered beneath them, and the first picture is painted here
// without waiting for a resize.
void MakePageBackground(QWidget* sheet, const char* panelName, const char* imageName, uint32_t (*colour)(int),
                        QFrame*& panel, QLabel*& image)
{
    panel = new QFrame(sheet);
    panel->setObjectName(panelName);
    image = new QLabel(panel);
    image->setObjectName(imageName);
    panel->lower();
    auto* filter = new TBackgroundFilter(sheet, panel, image, colour);
    filter->Paint(sheet->size());
    filter->ShowBackdrops();
}

QTableWidget* MakeEditorGrid(QWidget* parent, const char* name, int colCount, int rowCount)
{
    // The headers are hidden before the grid has rows and columns, so they
    // never measure their sections.
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(name);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->setColumnCount(colCount);
    grid->setRowCount(rowCount);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    KeepGridColumnsFitted(grid);
    return grid;
}

// A grid needs at least its fixed row and column, so a layout without widths or rows still gives
// one cell. The widths are set before the texts are filled in.
QTableWidget* MakeEditorGrid(QWidget* parent, const char* name)
{
    const TGridLayout layout = EditorGridLayout(name);
    auto* grid = MakeEditorGrid(parent, name, std::max<int>(1, static_cast<int>(layout.ColumnWidths.size())),
                                std::max(1, layout.Cells.RowCount()));
    for (size_t c = 0; c < layout.ColumnWidths.size(); ++c)
        grid->setColumnWidth(static_cast<int>(c), layout.ColumnWidths[c]);
    ShowGrid(grid, layout.Cells);
    return grid;
}

QTableWidget* SetUpEditorGrid(QWidget* parent, const char* name, int minHeight)
{
    QTableWidget* grid = MakeEditorGrid(parent, name);
    grid->setMinimumHeight(minHeight);
    return grid;
}

// Reading makes no item: a cell never written gives an empty text.
AnsiString CellText(const QTableWidget* grid, int col, int row)
{
    const QTableWidgetItem* item = grid->item(row, col);
    return item ? ToAnsi(item->text()) : AnsiString();
}

// The grid grows to reach the cell: writing row 5 of a grid with 3 rows leaves it with 6. Negative
// positions are ignored. Signals are not held back here, so listeners to the grid hear of the
// change.
void SetCellText(QTableWidget* grid, int col, int row, const AnsiString& text)
{
    if (col < 0 || row < 0)
        return;
    if (row >= grid->rowCount())
        grid->setRowCount(row + 1);
    if (col >= grid->columnCount())
        grid->setColumnCount(col + 1);
    ItemAt(grid, col, row)->setText(FromAnsi(text));
}

TGrid ReadGrid(const QTableWidget* grid)
{
    TGrid g(grid->columnCount(), grid->rowCount());
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            if (const QTableWidgetItem* item = grid->item(r, c))
                g.SetCell(c, r, ToAnsi(item->text()));
    return g;
}

// The rows are set to the number in cells, while columns are only added: 4 columns and 10 rows
// shown in a grid of 6 by 20 leave 6 by 10. Listeners to the grid's signals are not told of the
// refill.
void ShowGrid(QTableWidget* grid, const TGrid& cells)
{
    const bool signalsWere = grid->blockSignals(true);
    grid->setUpdatesEnabled(false);
    if (cells.ColCount() > grid->columnCount())
        grid->setColumnCount(cells.ColCount());
    grid->setRowCount(cells.RowCount());
    const QVariant colour = grid->property("GridColour");
    {
        // The size is settled above, before the model's signals are held back. The inner block
        // ends the quiet fill before updates are switched on again.
        TQuietFill quiet(grid);
        for (int r = 0; r < cells.RowCount(); ++r)
            for (int c = 0; c < grid->columnCount(); ++c) {
                QTableWidgetItem* item = ItemAt(grid, c, r);
                item->setText(FromAnsi(cells.Cell(c, r)));
                if (r > 0 && c > 0 && colour.isValid())
                    item->setBackground(ColorFromBgr(colour.toUInt()));
            }
    }
    grid->setUpdatesEnabled(true);
    grid->blockSignals(signalsWere);
    // Called by hand, as the grid's own signals were blocked during the fill.
    GridColumnsChanged(grid);
}

// The colour is kept as a property so that a later ShowGrid, or a row losing its selection, can
// paint with it.
void SetGridColour(QTableWidget* grid, uint32_t bgr)
{
    grid->setProperty("GridColour", bgr);
    grid->setProperty("Color", bgr);
    const QColor colour = ColorFromBgr(bgr);
    TQuietFill quiet(grid);
    for (int r = 1; r < grid->rowCount(); ++r)
        for (int c = 1; c < grid->columnCount(); ++c)
            ItemAt(grid, c, r)->setBackground(colour);
}

void PaintSelectedRow(QTableWidget* grid, int row, uint32_t selColour, int firstCol)
{
    const QVariant gridColour = grid->property("GridColour");
    const QColor plain = gridColour.isValid() ? ColorFromBgr(gridColour.toUInt()) : QColor(Qt::white);
    // A property not yet set reads as 0, the title row, which the test below takes as no row
    // painted. Going from row 3 to row 5 first gives row 3 the grid colour from column 1 on,
    // whatever firstCol was then. A row since removed from the grid is skipped.
    const int previous = grid->property("PaintedRow").toInt();
    if (previous >= 1 && previous < grid->rowCount())
        for (int c = 1; c < grid->columnCount(); ++c)
            ItemAt(grid, c, previous)->setBackground(plain);
    if (row >= 1 && row < grid->rowCount())
        for (int c = std::max(1, firstCol); c < grid->columnCount(); ++c)
            ItemAt(grid, c, row)->setBackground(ColorFromBgr(selColour));
    // Stored even when the row is out of range: passing 0 just takes the colouring away.
    grid->setProperty("PaintedRow", row);
    grid->viewport()->update();
}

void SetGridFixedColour(QTableWidget* grid, uint32_t bgr)
{
    // Fixed cells made later by ItemAt take their colour from this property.
    grid->setProperty("FixedColour", bgr);
    const QColor colour = ColorFromBgr(bgr);
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            if (r == 0 || c == 0)
                ItemAt(grid, c, r)->setBackground(colour);
    grid->viewport()->update();
}

QLabel* MakeStatusPanel(QWidget* parent, const char* name, const char* text)
{
    QLabel* panel = MakeLamp(parent, name, text, ColourModified);
    panel->setTextFormat(Qt::PlainText);
    panel->setFrameShadow(QFrame::Raised);
    panel->setMinimumHeight(22);
    return panel;
}

void SetPanel(QLabel* panel, const AnsiString& text, uint32_t bgr)
{
    panel->setText(FromAnsi(text));
    SetPanelColor(panel, bgr);
}

// The part that is not given is read back from the panel and set again; with neither given the
// panel is not touched.
void UpdatePanel(QLabel* panel, const std::optional<AnsiString>& text, const std::optional<uint32_t>& bgr)
{
    if (text || bgr)
        SetPanel(panel, text ? *text : ToAnsi(panel->text()), bgr ? *bgr : PanelColor(panel));
}

void ShowEditorResult(const TEditorResult& result, QLabel* panel, QLineEdit* port)
{
    UpdatePanel(panel, result.PanelText, result.PanelColour);
    if (port && result.PortText)
        port->setText(FromAnsi(*result.PortText));
}

// An index outside the table and an empty entry both give the fallback, so a gap in the language
// texts does not blank a caption.
AnsiString EditorText(int index, const char* fallback)
{
    if (index >= 0 && index < LanguageTextCount && !LanguageTexts[static_cast<size_t>(index)].empty())
        return LanguageTexts[static_cast<size_t>(index)];
    return fallback;
}
