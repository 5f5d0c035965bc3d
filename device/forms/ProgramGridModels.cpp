#include "device/forms/ProgramGridModels.h"

#include "common/MemoryStream.h"
#include "device/AsiProgramGrids.h"
#include "device/MultiformatPrograms.h"

#include <algorithm>
#include <climits>

namespace {
// The ASI programmer's grids: $BBGGRR.
constexpr uint32_t AsiGridColour = 0xDAD9BC;
constexpr uint32_t AsiFixedColour = 0x817E4E;
// The fixed cells of the editing grids.
constexpr uint32_t EditorFixedColour = 0xF0F0F0;
// Remapped entries of the IP remultiplexer's program.
constexpr uint32_t PidFilterRemapped = 0x00F0F0;
} // namespace

// ---- AsiPdfGrid ----

TAsiPidFilterModel::TAsiPidFilterModel(const TMemoryStream& image, QObject* parent)
    : TGridModel(4, AsiFixedColour, AsiGridColour, parent), image_(image)
{
}

int TAsiPidFilterModel::ImageRows() const { return AsiPdfGridRows; }

AnsiString TAsiPidFilterModel::ImageText(int col, int row) const
{
    return AsiPidFilterCell(image_, std::clamp(input_, 0, 7), col, row);
}

std::optional<uint32_t> TAsiPidFilterModel::Colour(int col, int row) const
{
    return AsiPdfCellColour([this](int c, int r) { return Cell(c, r); }, col, row);
}

// ---- AsiPsiGrid ----

TAsiPsiProgramModel::TAsiPsiProgramModel(const TMemoryStream& program, QObject* parent)
    : TGridModel(8, AsiFixedColour, AsiGridColour, parent), program_(program)
{
}

int TAsiPsiProgramModel::ImageRows() const { return AsiPsiGridRows; }

AnsiString TAsiPsiProgramModel::ImageText(int col, int row) const { return AsiPsiProgramCell(program_, col, row); }

std::optional<uint32_t> TAsiPsiProgramModel::Colour(int col, int row) const
{
    return AsiPsiCellColour([this](int c, int r) { return Cell(c, r); }, col, row);
}

// ---- StringGrid8 ----

TAsi6PidFilterModel::TAsi6PidFilterModel(const TMemoryStream& program, QObject* parent)
    : TGridModel(5, EditorFixedColour, std::nullopt, parent), program_(program)
{
}

int TAsi6PidFilterModel::ImageRows() const { return Asi6PidFilterRows(program_); }

AnsiString TAsi6PidFilterModel::ImageText(int col, int row) const { return Asi6PidFilterCell(program_, col, row); }

std::optional<uint32_t> TAsi6PidFilterModel::Colour(int, int row) const
{
    if (Asi6PidFilterRowRemapped(Cell(4, row)))
        return Asi6RemappedColour;
    return std::nullopt;
}

// ---- PFgrid ----

TPidFilterModel::TPidFilterModel(QObject* parent)
    : TGridModel(5, EditorFixedColour, std::nullopt, parent), titles_(EditorGridLayout("PFgrid").Cells)
{
}

int TPidFilterModel::ImageRows() const
{
    const int64_t rows = program_ ? PidFilterShownRows(*program_) + 1 : 0;
    return static_cast<int>(std::clamp<int64_t>(rows, MinRows, INT32_MAX));
}

AnsiString TPidFilterModel::ImageText(int col, int row) const
{
    if (row == 0)
        return titles_.Cell(col, 0);
    if (!program_)
        return titles_.Cell(col, row);
    return PidFilterShownRow(*program_, row - 1)[static_cast<size_t>(col)];
}

std::optional<uint32_t> TPidFilterModel::Colour(int, int row) const
{
    if (Cell(4, row) == " R")
        return PidFilterRemapped;
    return std::nullopt;
}

TGridRows GridRowsOf(const TGridModel& grid)
{
    TGridRows rows;
    rows.reserve(static_cast<size_t>(std::max(0, grid.RowCount() - 1)));
    for (int r = 1; r < grid.RowCount(); ++r) {
        TGridRow row;
        for (int c = 0; c < 5; ++c)
            row[static_cast<size_t>(c)] = grid.Cell(c, r);
        rows.push_back(row);
    }
    return rows;
}
