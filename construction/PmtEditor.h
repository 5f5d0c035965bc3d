#pragma once
// The PMT editor: the Program Map Tables of an output, one 4 KB cell per PAT
// entry in the PMT area of the table report. Automatically from the services of
// the constructed output TS (optionally with automatic service ids, automatic
// PMT PIDs or a full remapping of every PMT, PCR and elementary-stream PID), by
// hand for one service from the PMT grid, or not modified.
//
// Full remapping also rebuilds the output's PID filter program and the ES table
// of the table report, because the device must forward every remapped PID.
#include "construction/EditorGrids.h"

namespace TPmtCell {
constexpr int64_t PmtPidCopy = 0x10;
constexpr int64_t ServiceIdWord = 0x18;
constexpr int64_t Status = 0x114;
constexpr int64_t ServiceType = 0x128;
constexpr int64_t PairCount = 0x140;
constexpr int64_t PmtPair = 0x144;
constexpr int64_t PcrPair = 0x148;
constexpr int64_t FirstEsPair = 0x14C;   // pair k at 0x14C + 4 (k - 1)
constexpr int64_t PairListEnd = 0x2A8;   // names and the source record follow
constexpr int MaxPairs = static_cast<int>((PairListEnd - FirstEsPair) / 4); // 87 streams
constexpr int64_t NamesAndSource = 0x2A8;
constexpr int64_t SourceRecord = 0x3E8;
constexpr int64_t SdtEntry = 0x800;
} // namespace TPmtCell

// What the PMT editor's controls hold.
struct TPmtEditorState {
    uint32_t Mode = 0;             // 0 PMT_AutoRadioButton, 1 PMT_ManRadioButton, 3 PMT_DonotModifyRadioButton
    bool AutoServiceIds = true;    // AutoServiceId_CheckBox
    bool AutoPmtPids = false;      // AutoPMT_PID_CheckBox
    bool FullRemapping = true;     // FullRemapping_CheckBox
    uint32_t PatSelection = 0;     // mPATgrid.Tag: (column << 24) + (source << 16) + row
    AnsiString PortText = "  none"; // Edit10
    TGrid Grid;                    // PMTgrid
};

struct TPmtEditorResult : TEditorResult {
    // Manual mode shows the stored check boxes (and disables them).
    std::optional<std::array<bool, 3>> CheckBoxes;
    std::optional<AnsiString> SelectedLabel; // Label36
};

// Writes the PMT mode word and the PMT area; PidFilter is rewritten by full
// remapping only. A step that would corrupt the image or a section (a service
// id or PID out of its range, a PCR entry without room, a body over the longest
// section) is refused with a message.
TPmtEditorResult ApplyPMTEditor(const TMemoryStream& OutputTs, TMemoryStream& Report, TMemoryStream& PidFilter,
                                const TPmtEditorState& state);

// Service ids start + 500 i into the PAT entries, the cells and their SDT entries.
bool AutoServiceIds(TMemoryStream& Report, AnsiString* why = nullptr);
// PMT PIDs start + 50 i (nothing while full remapping is on).
bool AutoPMTPIDs(TMemoryStream& Report, bool fullRemapping, AnsiString* why = nullptr);
// Full PID remapping: new PIDs per service, the PID filter program and the ES
// table. False (report and program unchanged) with the reason when refused.
bool RemapPMTSections(const TMemoryStream& OutputTs, TMemoryStream& Report, TMemoryStream& PidFilter,
                      AnsiString* why = nullptr);
// Stable sort of a PID filter program's entries by input PID (key 0), output
// PID (1) or port (2), flag bits of the words cleared as the device wants them.
void SortPidFilterEntries(TMemoryStream& Program, int key);

// PMTgrid as the selected service's cell shows it.
struct TPmtGridView {
    TGrid Grid;                          // columns 0..3, rows 0..256
    AnsiString PortText = "  none";      // Edit10
    std::optional<AnsiString> PanelText; // Panel35
    std::optional<uint32_t> PanelColour;
    std::optional<uint32_t> GridColour;
    std::optional<AnsiString> ServiceLabel; // Label141
    std::optional<uint32_t> PatMarks;    // PMT source to show in the PAT row's marks
};
TPmtGridView ShowPMTGrid(const TMemoryStream& Report, uint32_t patSelection);
