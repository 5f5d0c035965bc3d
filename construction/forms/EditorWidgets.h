#pragma once
// What the two editor pages share: their controls and the places they take
// in a grid layout, the mode buttons of an editor, their string grids (a
// QTableWidget whose cells are addressed (column, row) like a TGrid, row 0 and
// column 0 being the fixed header cells), status panels, the selected-row
// colouring, and the copy of an editor result into the page's controls.
#include "common/forms/Controls.h"
#include "common/Text.h"
#include "construction/EditorGrids.h"

#include <QTableWidget>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

class QCheckBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

// The editor pages' controls, each named as the window's control table knows
// it (push buttons: MakeButton, common/forms/Controls.h). Radio buttons and check boxes keep their own width, so a click on them
// lands on the caption; labels show plain text; edits are at most 90 pixels
// wide.
namespace EditorControls {
QRadioButton* Radio(QWidget* parent, const char* name, const char* caption);
QCheckBox* Check(QWidget* parent, const char* name, const char* caption);
QLabel* Label(QWidget* parent, const char* name, const char* text = "");
QLineEdit* Edit(QWidget* parent, const char* name, const char* text);
QGroupBox* Group(QWidget* parent, const char* name, const char* caption);
// A progress gauge of the creation run (0..100, empty, without a text).
QProgressBar* Gauge(QWidget* parent, const char* name);
} // namespace EditorControls

// Where a page keeps one of its controls, the control's name and caption.
template <class T>
struct TControlSlot {
    T*& Control;
    const char* Name;
    const char* Caption = "";
};

// A control's place in a grid layout.
struct TGridPlace {
    QWidget* Control;
    int Row;
    int Col;
    int RowSpan = 1;
    int ColSpan = 1;
};
void PlaceControls(QGridLayout* layout, std::initializer_list<TGridPlace> places);

// A mode's radio buttons, each at its mode's number (null where a number has
// no button).
using TModeButtons = std::vector<QRadioButton*>;
// The buttons made one exclusive group (in the first one's parent), the
// first checked.
void GroupModeButtons(const TModeButtons& buttons);
// Radio buttons made in parent, in this order, and grouped so.
void MakeModeButtons(QWidget* parent, std::initializer_list<TControlSlot<QRadioButton>> buttons);
// Checks the button of mode; nothing when the mode has none.
void CheckMode(const TModeButtons& buttons, uint32_t mode);
// The mode of the checked button; none when no button is checked.
uint32_t CheckedMode(const TModeButtons& buttons, uint32_t none);

// A string grid laid out by its name (EditorGridLayout); row 0 and column 0
// are fixed (not editable).
QTableWidget* MakeEditorGrid(QWidget* parent, const char* name);
// A grid with the given size, without a stored layout.
QTableWidget* MakeEditorGrid(QWidget* parent, const char* name, int colCount, int rowCount);
// How the editor pages set up their grids: laid out by name (the column
// widths and first texts of EditorGridLayout), at least minHeight pixels high.
QTableWidget* SetUpEditorGrid(QWidget* parent, const char* name, int minHeight);

// The grid's texts, and the texts put into the grid (its size follows the TGrid).
TGrid ReadGrid(const QTableWidget* grid);
void ShowGrid(QTableWidget* grid, const TGrid& cells);
AnsiString CellText(const QTableWidget* grid, int col, int row);
void SetCellText(QTableWidget* grid, int col, int row, const AnsiString& text);

// The grid's colour ($BBGGRR) and the selected row's colour: cells of row
// `row` from column firstCol on are painted selColour, the other cells (not
// fixed) the grid colour.
void SetGridColour(QTableWidget* grid, uint32_t bgr);
void PaintSelectedRow(QTableWidget* grid, int row, uint32_t selColour, int firstCol = 1);
// The colour ($BBGGRR) of the grid's fixed cells (row 0 and column 0).
void SetGridFixedColour(QTableWidget* grid, uint32_t bgr);

// A status panel: a framed label with a background colour.
QLabel* MakeStatusPanel(QWidget* parent, const char* name, const char* text = "");
void SetPanel(QLabel* panel, const AnsiString& text, uint32_t bgr);
// A status panel as an editor's result leaves it: what is not given stays.
void UpdatePanel(QLabel* panel, const std::optional<AnsiString>& text, const std::optional<uint32_t>& bgr);
// An editor's result on its status panel and, when given, its source port edit.
void ShowEditorResult(const TEditorResult& result, QLabel* panel, QLineEdit* port = nullptr);

// The page's background: a frame filling the sheet behind the controls, and
// in it a picture (2 pixels in from each edge) drawn one pixel row at a time
// in colour(y) (a picture taller than the rows the colours are made for
// spreads them over its height, BackgroundRow); redrawn when the sheet changes
// size. Made when the page's controls are built: each text that stands on the
// picture is told the colour behind it, wherever the layout moves it.
void MakePageBackground(QWidget* sheet, const char* panelName, const char* imageName, uint32_t (*colour)(int),
                        QFrame*& panel, QLabel*& image);

// A text of the language table, or its English default.
AnsiString EditorText(int index, const char* fallback);
