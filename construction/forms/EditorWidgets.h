#pragma once
// What the two editor pages share: their string grids (a QTableWidget whose
// cells are addressed (column, row) like a TGrid, row 0 and column 0 being the
// fixed header cells), status panels, the selected-row colouring, and the
// copy of an editor result into the page's controls.
#include "common/Text.h"
#include "construction/EditorGrids.h"

#include <QTableWidget>
#include <cstdint>

class QFrame;
class QLabel;
class QLineEdit;
class QWidget;

// A string grid laid out by its name (EditorGridLayout); row 0 and column 0
// are fixed (not editable).
QTableWidget* MakeEditorGrid(QWidget* parent, const char* name);
// A grid with the given size, without a stored layout.
QTableWidget* MakeEditorGrid(QWidget* parent, const char* name, int colCount, int rowCount);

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

// The page's background: a frame filling the sheet behind the controls, and
// in it a picture (2 pixels in from each edge) drawn one pixel row at a time
// in colour(y); redrawn when the sheet changes size.
void MakePageBackground(QWidget* sheet, const char* panelName, const char* imageName, uint32_t (*colour)(int),
                        QFrame*& panel, QLabel*& image);

// A text of the language table, or its English default.
AnsiString EditorText(int index, const char* fallback);
