#pragma once
// The models of the device pages' program grids: each reads the program image
// it shows (kept by QZnet for the program's lifetime) when a cell is drawn.
#include "construction/forms/GridModel.h"
#include "device/ip/IpProgramTables.h"

class TMemoryStream;

// AsiPdfGrid: the PID filter block of the ASI input that input names (0 .. 7).
TGridModel* MakeAsiPidFilterModel(const TMemoryStream& image, const int& input, QObject* parent);
// AsiPsiGrid: the ASI remultiplexer's PSI inserter program.
TGridModel* MakeAsiPsiProgramModel(const TMemoryStream& program, QObject* parent);
// StringGrid8: the multiformat remultiplexer's PID filter program.
TGridModel* MakeAsi6PidFilterModel(const TMemoryStream& program, QObject* parent);
// PFgrid: the IP remultiplexer's PID filter program that program points to
// (the selected output's), a row per entry and ten empty rows; none: the
// grid's empty layout of 257 rows.
TGridModel* MakePidFilterModel(const TMemoryStream* const& program, QObject* parent);

// Rows 1 .. of a PID filter grid as the program rebuilders read them.
TGridRows GridRowsOf(const TGridModel& grid);
