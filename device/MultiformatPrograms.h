#pragma once
// The multiformat remultiplexer's PID filter program of output 1 as the
// programmer panel builds and shows it: built from a table report's
// elementary-stream table, and the rows of StringGrid8.
#include "construction/EditorGrids.h"

#include <cstdint>

class TMemoryStream;

// Rebuilds Program (TPidFilterProgram: zero 256-byte head, then 6-byte entries)
// from the elementary-stream table of TableReport: the entry count at 0x1440,
// record k at 0x1800 + 1024 k with input PID (+0x0C), output PID (+0x10) and
// source word (+0x14). Each goes through AddPIDFilterEntry; the count is held
// to the records the report holds.
void BuildAsi6PidFilterProgram(const TMemoryStream& TableReport, TMemoryStream& Program);

// ShowAsi6PidFilterProgram: titles in row 0, entry r in row r, 16 numbered
// empty rows after the last entry.
constexpr int StringGrid8ColumnWidths[5] = {38, 80, 80, 34, 20};
TGrid Asi6PidFilterGrid(const TMemoryStream& Program);
// StringGrid8DrawCell: $20F0F0 for the cells of a remapped entry (column 4 " R").
bool Asi6PidFilterCellRemapped(const TGrid& Grid, int col, int row);
