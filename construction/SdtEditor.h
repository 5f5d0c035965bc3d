#pragma once
// The SDT and NIT editors: the Service Description Table and the Network
// Information Table of an output, made automatically, from the operator's rows,
// taken from an input port, not used or left unchanged, written into the SDT
// and NIT areas of the table report; and the grids that show them.
#include "construction/EditorGrids.h"

// What the SDT editor's controls hold.
struct TSdtEditorState {
    uint32_t Mode = 0;    // SDT_Auto / _Man / _From / _Donot / _DonotModify: 0..4
    AnsiString PortText;  // Edit11
    TGrid Grid;           // StringGrid3 (columns 1..9 of rows 1..RowCount-1 are read)
    int32_t Selected = 0; // StringGrid3.Tag
};

TEditorResult ApplySDTEditor(const TMemoryStream& OutputTs, TMemoryStream& Report, const TSdtEditorState& state);

struct TSdtGridView {
    TGrid Grid;                // StringGrid3: rows 0..n+10, 10 columns
    AnsiString PortText;       // Edit11
    AnsiString ServicesLabel;  // Label145
    AnsiString NetworkLabel;   // Label146
};
TSdtGridView ShowSDTGrid(const TMemoryStream& Report);

// Puts the service type (column 6), service name (7) and provider name (8) of
// row `row` of the grid into the service descriptor of the row-th service of
// the SDT area. Refused when the entry is not found, a name makes the
// descriptor longer than 255 bytes or the SDT longer than a section may be.
TEditorResult InsertServiceNames(TMemoryStream& Report, const TGrid& grid, int32_t row);

// The body (Count bytes) and section length of an output TS report's table into
// the table report, when the constructor took that table from a source.
bool CopyTableProgram(int64_t PointerOffset, int64_t Count, const TMemoryStream& Source, TMemoryStream& Dest);

// What the NIT editor's controls hold.
struct TNitEditorState {
    uint32_t Mode = 0;   // NIT_Auto / _Man / _From / _Donot / _DonotModify: 0..4
    AnsiString PortText; // Edit12
    TGrid Grid;          // StringGrid4: row 1 network descriptors, rows 2k and 2k + 1 stream k
};

TEditorResult ApplyNITEditor(const TMemoryStream& OutputTs, TMemoryStream& Report, const TNitEditorState& state);

struct TNitGridView {
    TGrid Grid;     // StringGrid4 with its labels, columns 1 and 2 filled from the NIT area
    AnsiString PortText;
    std::array<AnsiString, 3> Labels; // Label149, Label150, Label151
};
TNitGridView ShowNITGrid(const TMemoryStream& Report);

// The descriptor editor's rows joined into the selected row of the SDT grid
// (column 9) or of the NIT grid (column 2, with its length row); the status line text.
AnsiString CopyDescriptorsToSdt(const TGrid& editor, TGrid& sdtGrid, int32_t selected);
AnsiString CopyDescriptorsToNit(const TGrid& editor, TGrid& nitGrid, int32_t selected);

// Enabling and colours of the SDT editor's controls for the checked mode
// button (0 auto, 1 manual, 2 from port, 3 do not use, 4 do not modify: only
// the panel and the source button change), and of the NIT editor's.
struct TSdtModeControls {
    bool InsertNamesEnabled = false;   // Button10
    bool SourceSdtEnabled = false;     // SourceSDTButton
    std::optional<uint32_t> PortColour; // Edit11 / Edit12
    std::optional<uint32_t> GridColour; // StringGrid3 / StringGrid4
    uint32_t PanelColour = ColourModified; // Panel6 / Panel8, emptied
};
TSdtModeControls SdtModeControls(uint32_t mode);
TSdtModeControls NitModeControls(uint32_t mode);
// The NIT grid row a click selects: a Parameters row selects its Descriptors row.
int32_t NitSelectedRow(int32_t row);
