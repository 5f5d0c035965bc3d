/*
 * Supplies the device grids with their contents through callbacks: a model asks for its row count,
 * cell text and cell colour, and the answers are computed from the program image at that moment.
 * The images are captured by reference, so they must outlive the models. GridRowsOf goes the other
 * way and collects the shown cells as rows.
 */
#include "device/forms/ProgramGridModels.h"

#include "common/MemoryStream.h"
#include "device/asi/AsiProgramGrids.h"
#include "device/multiformat/MultiformatPrograms.h"

#include <algorithm>
#include <climits>

namespace {
// The ASI programmer's grids ($BBGGRR).
constexpr uint32_t AsiGridColour = 0xDAD9BC;
constexpr uint32_t AsiFixedColour = 0x817E4E;
constexpr int PidFilterStartRows = 257; // PFgrid before it shows a program
} // namespace

// input is held by reference too, so a later change of the caller's variable selects another block
// the next time a cell is read.
TGridModel* MakeAsiPidFilterModel(const TMemoryStream& image, const int& input, QObject* parent)
{
    TGridRules rules;
    rules.Rows = [] { return AsiPdfGridRows; };
    // The clamp keeps the block number in range: -1 reads block 0 and 9 reads block 7.
    rules.Text = [&image, &input](int col, int row) {
        return AsiPidFilterCell(image, std::clamp(input, 0, 7), col, row);
    };
    rules.Colour = [](const TCellReader& shown, int col, int row) { return AsiPdfCellColour(shown, col, row); };
    return new TGridModel(4, AsiFixedColour, AsiGridColour, std::move(rules), parent);
}

TGridModel* MakeAsiPsiProgramModel(const TMemoryStream& program, QObject* parent)
{
    TGridRules rules;
    rules.Rows = [] { return AsiPsiGridRows; };
    rules.Text = [&program](int col, int row) { return AsiPsiProgramCell(program, col, row); };
    rules.Colour = [](const TCellReader& shown, int col, int row) { return AsiPsiCellColour(shown, col, row); };
    return new TGridModel(8, AsiFixedColour, AsiGridColour, std::move(rules), parent);
}

TGridModel* MakeAsi6PidFilterModel(const TMemoryStream& program, QObject* parent)
{
    TGridRules rules;
    rules.Rows = [&program] { return Asi6PidFilterRows(program); };
    rules.Text = [&program](int col, int row) { return Asi6PidFilterCell(program, col, row); };
    // The colour follows the text shown in column 4, not the image; nullopt means no colour of its
    // own.
    rules.Colour = [](const TCellReader& shown, int, int row) -> std::optional<uint32_t> {
        if (Asi6PidFilterRowRemapped(shown(4, row)))
            return Asi6RemappedColour;
        return std::nullopt;
    };
    return new TGridModel(5, EditorFixedColour, std::nullopt, std::move(rules), parent);
}

// Holds a reference to the caller's pointer, not a copy: repointing it switches the program, and
// null brings back the empty layout. The pointer variable itself must outlive the model.
TGridModel* MakePidFilterModel(const TMemoryStream* const& program, QObject* parent)
{
    TGridRules rules;
    // A shown program: its entries and ten empty rows after them.
    rules.Rows = [&program] {
        // The added 1 is the heading row. The sum stays 64-bit until it is capped, so the cast to
        // int cannot overflow.
        const int64_t rows = program ? PidFilterShownRows(*program) + 1 : PidFilterStartRows;
        return static_cast<int>(std::min<int64_t>(rows, INT32_MAX));
    };
    // The layout is fetched once and kept inside the callback; it also supplies the heading row of
    // a shown program.
    rules.Text = [&program, layout = EditorGridLayout("PFgrid").Cells](int col, int row) -> AnsiString {
        if (row == 0 || !program)
            return layout.Cell(col, row);
        // Grid row 1 is program row 0, because the heading is not part of the program.
        return PidFilterShownRow(*program, row - 1)[static_cast<size_t>(col)];
    };
    rules.Colour = RemappedRowColour;
    return new TGridModel(5, EditorFixedColour, std::nullopt, std::move(rules), parent);
}

TGridRows GridRowsOf(const TGridModel& grid)
{
    TGridRows rows;
    // Without the max, a grid of no rows would turn -1 into a huge size_t.
    rows.reserve(static_cast<size_t>(std::max(0, grid.RowCount() - 1)));
    for (int r = 1; r < grid.RowCount(); ++r) {
        TGridRow row;
        // Reads columns 0 to 4, which suits the five-column PID filter grids. Empty rows are
        // copied as well.
        for (int c = 0; c < 5; ++c)
            row[static_cast<size_t>(c)] = grid.Cell(c, r);
        rows.push_back(row);
    }
    return rows;
}
