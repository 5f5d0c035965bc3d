#pragma once
// The table creation run: the one command that makes everything the devices
// need for the selected output. It applies the stream parameters and every
// table editor to the output's table report, derives the PID filter program,
// compiles the four tables, builds the ASI remultiplexer's images when that
// device is controlled, rebuilds the IP connection list from all four outputs
// and analyses the programs. What a form shows (gauges, grids, trees, memos)
// comes back through the progress call and the result.
#include "common/MemoryStream.h"
#include "common/Text.h"
#include "construction/AsiPrograms.h"
#include "construction/ComputedTree.h"
#include "construction/DevicePrograms.h"
#include "construction/EditorCommands.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Gauge values of the run, in order.
namespace TCreationProgress {
constexpr int32_t Started = 5;
constexpr int32_t PatPmtApplied = 30;
constexpr int32_t SdtNitApplied = 50;
constexpr int32_t Compiled = 75;
constexpr int32_t OutputDone = 85;
constexpr int32_t Finished = 100;
constexpr uint32_t Colour = 0x0EC938; // $BBGGRR
} // namespace TCreationProgress

using TCreationProgressCall = std::function<void(int32_t progress)>;

// What the editors' part of a run did: every refusal is a line for the operator.
struct TEditorsOutcome {
    bool Ok = true;
    AnsiString ParametersPanel; // Panel10 after the stream parameters
    std::vector<AnsiString> Messages;
    // What each editor leaves for its page (panels, colours, labels).
    TEditorResult Pat, Sdt, Nit, Es;
    TPmtEditorResult Pmt;
};

// The editors' part of a run on one output: stream parameters, PAT and PMT
// editors (then progress 30), SDT and NIT editors (then progress 50), ES
// editor. O the output TS report, T the table report, F the PID filter program.
using TEditorSteps = std::function<TEditorsOutcome(const TMemoryStream& O, TMemoryStream& T, TMemoryStream& F,
                                                   const TCreationProgressCall& progress)>;

// The editors' part with the settings of the editor pages: ApplyStreamParameters,
// ApplyPATEditor, ApplyPMTEditor, ApplySDTEditor, ApplyNITEditor and
// ApplyESEditor in the run's order. ReportOne is table report 1 (the
// multiformat device's pass-all inputs; null: the report itself).
TEditorSteps EditorSteps(const TEditorInputs& inputs, TMemoryStream* ReportOne = nullptr);

// The streams and settings one run works on. Arrays are indexed by output
// 1..4 (element 0 unused).
struct TCreationRun {
    int32_t SelectedOutput = 1;
    int32_t ControllerType = 0;
    bool MultiformatSelected = false;
    int32_t DeviceType = 0;               // Tag of Label2
    bool ComputedTsPanelVisible = false;  // Panel33
    bool ErrorReportPanelVisible = false; // Panel101
    TComputedTreeSettings TreeSettings;   // ControllerType, output and multiformat are taken from above

    std::array<TMemoryStream*, 5> OutputTs{};
    std::array<TMemoryStream*, 5> TableReports{};
    std::array<TMemoryStream*, 5> PidFilters{};
    TMemoryStream* ConnectionList = nullptr;
    TMemoryStream* Scratch = nullptr;
    TMemoryStream* AsiPidFilter = nullptr;
    TMemoryStream* PsiInfo = nullptr;
    TMemoryStream* PsiPgm = nullptr;

    TEditorSteps Editors;                 // empty: the table report is compiled as it stands
    // The multiformat remultiplexer's PID filter program of output 1 (T, F).
    std::function<void(TMemoryStream& T, TMemoryStream& F)> BuildAsi6PidFilterProgram;
    TCreationProgressCall Progress;
    // Progress of the one-port fill of the PID filter program (Panel13): the
    // PID every 100 PIDs, then -1 at the end.
    TPidFillProgress PidFillProgress;
};

struct TCreationRunResult {
    bool Ok = true;                       // false: an editor or compiler refused something
    AnsiString ParametersPanel;
    std::vector<AnsiString> Messages;     // refusals and limits, for the operator
    std::optional<TEditorsOutcome> Editors; // what the editors left for their pages
    std::optional<TComputedTree> Tree;    // when the computed TS panel is visible
    bool AsiImagesBuilt = false;
    std::vector<AnsiString> PsiConversionLines; // Memo5 when the ASI images were built
    bool Asi6ProgramBuilt = false;
    int32_t ConnectionsLeftOut = 0;       // IP sources that did not fit the connection list
    std::optional<std::vector<AnsiString>> Analysis; // Memo3 when the error report panel is visible
};

// The run for Run.SelectedOutput (1..4; another value rebuilds only the
// connection list and the analysis).
TCreationRunResult CreateTablesAndDevicePrograms(TCreationRun& Run);

// The run's streams and settings from the shared record and the main-window
// state (QZnet, SelectedOutput, ControllerType, MultiformatSelected,
// OutputReadback); panels, device type, editors and progress are the caller's.
TCreationRun CreationRunOnSharedRecord();

// The ASI part of clearing the PSI editor: the PID filter image zeroed (size
// kept) and the PSI program image filled with 0xFF.
void ClearAsiImages(TMemoryStream& AsiPidFilter, TMemoryStream& PsiPgm);

// The core of clearing the PSI editor for output n (1..4; another value
// changes no report or inserter row): a fresh table report with every editor
// automatic and the default stream parameters, the output's PSI inserters 1..3
// enabled and reprogrammed, 4..12 enabled with the user program, and for
// ControllerType 2 the ASI images cleared. Returns the Panel10 text.
AnsiString ClearPsiEditor(int32_t n, int32_t controllerType);
