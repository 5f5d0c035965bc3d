#pragma once
// What every editable grid does alike: a cell's text still being typed is
// committed before a command of the grid reads or redraws the grid, and the
// grid's select-cell handler runs whenever the operator chooses a cell, with
// the mouse or the keyboard.
#include <functional>

class QAbstractItemView;

// Commits the text of a cell editor still open on grid (typed, not yet
// confirmed with Enter) into its cell and closes the editor. Every command of
// a grid calls it first: a speed button or a menu item takes no focus, so
// nothing else would end the editing.
void CommitCellEditor(QAbstractItemView* grid);

// Runs onSelect(column, row) each time the operator chooses a cell of grid, as
// a string grid's OnSelectCell: a key that moves the current cell, or a mouse
// press on a cell (the current cell too). A current cell that moves because
// the program changes the grid (rows taken away) runs nothing. Call it once
// the grid has its model.
void OnSelectCell(QAbstractItemView* grid, std::function<void(int column, int row)> onSelect);
