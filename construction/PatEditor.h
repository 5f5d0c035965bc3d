#pragma once
// The PAT editor: how the Program Association Table of an output is made
// (automatically from the constructed output TS, from the operator's entries,
// taken from an input port, not used, or left unchanged), written into the PAT
// area of the output's table report, and the grid that shows it.
#include "construction/EditorGrids.h"

// What the PAT editor's controls hold.
struct TPatEditorState {
    uint32_t Mode = 0;               // checked mode control: 0 auto, 1 manual, 2 port, 3 do not use, 4 do not modify
    AnsiString PortText = "  58100"; // Edit9
    bool Hexa = false;               // PAThexaCheckBox
    TGrid Grid;                      // mPATgrid: columns 1, 2 of rows 1..256 are read
    int32_t ControllerType = 0;
};

// Writes the PAT area of Report. OutputTs is the output TS report of the same output.
TEditorResult ApplyPATEditor(const TMemoryStream& OutputTs, TMemoryStream& Report, const TPatEditorState& state);

// mPATgrid as the PAT area shows it: columns 1 and 2 of rows 1..256 (marks are
// left to the caller's grid), and the grid colour by mode.
struct TPatGridView {
    std::vector<std::pair<AnsiString, AnsiString>> Rows; // 256 rows: service id, PMT PID texts
    std::optional<uint32_t> GridColour;
};
TPatGridView ShowPATGrid(const TMemoryStream& Report, bool hexa);

// Marks of the PMT source columns 3..5 of one mPATgrid row.
constexpr uint32_t PmtSourcePsi = 0, PmtSourcePort = 2, PmtSourceOff = 3;
// A click on cell (c, r) of mPATgrid: the marks of row r (c = 3, 4, 5) and the
// selection word (c << 24) + (source << 16) + r kept in the grid's Tag.
uint32_t SelectPatCell(TGrid& mPATgrid, int c, int r);
// Marks of row r set to source s (0 PSI, 2 Port, 3 Off).
void SetPatMarks(TGrid& mPATgrid, int r, uint32_t source);
