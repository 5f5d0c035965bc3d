#pragma once
// Grid columns that always show their texts whole: the widths a page gives
// are the least a column gets; a column whose text is wider grows to it. The
// grid refits itself (once per burst of changes) whenever its model changes
// or it scrolls to other rows, so large model-backed grids measure only the
// rows on screen.
#include <QStringList>

class QLabel;
class QTableView;
class QTreeView;

// Widens the columns of grid to its texts now.
void FitGridColumns(QTableView* grid);
// Keeps grid's columns fitted from now on, while the grid shows (a hidden grid
// is fitted when it is shown); call it after the grid has its model.
void KeepGridColumnsFitted(QTableView* grid);
// Texts of a grid changed with its model's signals blocked: refit soon.
void GridColumnsChanged(QTableView* grid);
// The width the grid needs to show all its columns side by side (its frame
// and vertical scroll bar included).
int WidthForAllColumns(const QTableView* grid);
// A tree whose lines always show whole: its column is as wide as its widest
// open line, and the tree scrolls sideways when that is wider than the tree.
void KeepTreeLinesWhole(QTreeView* tree);
// The column keeps room for each of these texts (the longest values it shows).
void ReserveColumnWidth(QTableView* grid, int column, const QStringList& texts);
// The grid is at least as wide as its columns fitted to its texts now, so it
// shows every column side by side (a column that grows later makes it scroll
// sideways).
void ShowAllColumns(QTableView* grid);
// From now on the grid is as wide as its columns fitted to their texts (a
// column that grows makes the grid wider), up to most pixels; past that it
// scrolls sideways.
void KeepAllColumnsShown(QTableView* grid, int most);
// The label keeps room for each of these texts (the longest values it shows),
// so a value that arrives later is shown whole and moves nothing.
void ReserveTextWidth(QLabel* label, const QStringList& texts);
