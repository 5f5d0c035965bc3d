#pragma once
// The multiformat remultiplexer's PID filter program of output 1 as the
// programmer panel shows it (built by BuildAsi6PidFilterProgram,
// construction/DevicePrograms.h): the rows of StringGrid8.
#include "common/Text.h"
#include "construction/EditorGrids.h"

#include <cstdint>
#include <string>

class TMemoryStream;

// ShowAsi6PidFilterProgram: titles in row 0, entry r in row r, 16 numbered
// empty rows after the last entry.
constexpr int StringGrid8ColumnWidths[5] = {38, 80, 80, 34, 20};
TGrid Asi6PidFilterGrid(const TMemoryStream& Program);
// The grid one cell at a time: its row count and the text of a cell.
int Asi6PidFilterRows(const TMemoryStream& Program);
AnsiString Asi6PidFilterCell(const TMemoryStream& Program, int col, int row);
// StringGrid8DrawCell: $20F0F0 for the cells of a remapped entry (column 4 " R").
constexpr uint32_t Asi6RemappedColour = 0x20F0F0;
bool Asi6PidFilterCellRemapped(const TGrid& Grid, int col, int row);
// The same rule on the text of the row's column 4.
bool Asi6PidFilterRowRemapped(const AnsiString& column4);

// ---- the panel's settings commands (each after the 40-byte frame head) ----

// The NCO and PLL edits after Enter: the NCO held to 1,000 .. 27,000,000 Hz, the
// PLL to 97,753 .. 40,500,000 Hz and then replaced by the frequency the
// synthesiser setting really gives (5,000,000 Hz when none is found).
struct TAsi6Clock {
    int32_t Nco = 0;
    int32_t Pll = 0;
    bool PllFound = false;
    uint32_t Divider = 0; // D: the output divider, 10 bits
    uint32_t Word = 0;    // W: the PLL register word
};
TAsi6Clock Asi6NcoPll(int32_t ncoEntered, int32_t pllEntered);

// F: the clock source item (0 NCO, 1 PLL, 2..7 inputs, 8 external) in bits
// 0..3, 0x20 for high PSI priority, 0x80 for 188-byte packets.
uint8_t Asi6OutputFlags(int clockItem, bool highPriority, bool packets188);
// E0 00 03 27 01 F, the stamp, [E0 00 08 28 01 D W when the PLL setting was
// found], 40 00 05 01 N.
std::string Asi6GeneralSettingsFrame(uint8_t F, const std::string& Stamp, const TAsi6Clock& Clock);
// E0 00 02 30 P, the stamp.
std::string Asi6PcrCorrectorFrame(bool on, const std::string& Stamp);
// E0 00 05 10 G0 00 G2 G3, the stamp.
std::string Asi6GeneralFilterFrame(uint32_t Filter, const std::string& Stamp);

// ---- the PID filter program file of output 1 (.dpi) ----

// The most bytes a .dpi file gives the multiformat program; the rest of a
// longer file is not read.
constexpr int64_t Asi6PidFileLimit = 49152;
// "Load PID Filter Pgm from ...": Program := the file's first bytes (at most
// Asi6PidFileLimit), the entry count at 188 := (size - 256) div 6. A file that
// cannot be read gives "Cannot open  " + FileName; one shorter than its 256-byte
// head FileName + "   - file format error !"; both leave Program as it was.
// Otherwise Comment is FileName + " file loaded".
bool LoadAsi6PidFilterFile(const std::string& FileName, TMemoryStream& Program, AnsiString& Comment);
// "Save PID Filter Pgm as ...": the head gets the ident "TOVERNALIS LTD. PID
// Filter PGM-6", the project name (at most 144 characters) and the moment at
// 192; the whole program is written. Comment: "ASI PID Filter Program saved as  "
// + FileName, or "Cannot write:  " + FileName (false).
bool SaveAsi6PidFilterFile(TMemoryStream& Program, const std::string& FileName, const AnsiString& ProjectName,
                           double DayCount, AnsiString& Comment);
