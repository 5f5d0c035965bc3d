#pragma once
// The contents of the ASI programmer's two grids: AsiPdfGrid (the PID filter
// program of one ASI input) and AsiPsiGrid (the PSI inserter program, one
// 188-byte record per row), and the colours their cells are painted in.
#include "construction/EditorGrids.h"

#include <cstdint>
#include <optional>

class TMemoryStream;

constexpr int AsiPdfGridRows = 385;
constexpr int AsiPdfGridColumnWidths[4] = {80, 54, 60, 36};
constexpr int AsiPsiGridRows = 5578;
constexpr int AsiPsiGridColumnWidths[8] = {45, 45, 24, 24, 24, 24, 224, 32};

// ShowAsiPidFilterProgram (Input 0 .. 7): the block of input Input + 1, one
// cell at a time or the whole grid.
AnsiString AsiPidFilterCell(const TMemoryStream& Image, int32_t Input, int col, int row);
TGrid AsiPidFilterGrid(const TMemoryStream& Image, int32_t Input);
// AsiPdfGridDrawCell: the brush colour of a cell ($BBGGRR), none for the grid's
// own painting; the rule reads the texts the grid shows.
std::optional<uint32_t> AsiPdfCellColour(const TCellReader& Cell, int col, int row);
std::optional<uint32_t> AsiPdfCellColour(const TGrid& Grid, int col, int row);

// ShowAsiPsiProgram: records 1 .. 5577 of the image.
AnsiString AsiPsiProgramCell(const TMemoryStream& PsiPgm, int col, int row);
TGrid AsiPsiProgramGrid(const TMemoryStream& PsiPgm);
// APSIgridDrawCell.
std::optional<uint32_t> AsiPsiCellColour(const TCellReader& Cell, int col, int row);
std::optional<uint32_t> AsiPsiCellColour(const TGrid& Grid, int col, int row);
