#pragma once
// The ES editor: which PIDs the device forwards into an output and under which
// output PID (the ES table of the table report), made automatically from the
// output's tables and PID records or from the operator's rows; also the PID
// filter modes of the ASI inputs and the inputs of the multiformat device that
// pass all PIDs.
#include "construction/EditorGrids.h"

struct TEsEditorState {
    uint32_t Mode = 0;                  // 0 ES_AutoRadioButton, 1 ES_ManRadioButton, 4 ES_DonotModifyRadioButton
    AnsiString PortText = "  58100";    // Edit8
    bool AllPidsFromPort = false;       // CheckBox10
    TGrid Grid;                         // PFgrid2
    std::array<int, 8> FilterModes {};  // PIDfilterRG1..8: 0 Norm, 1 En, 2 Dis
    bool Multiformat = false;           // MultiformatSelected
    std::array<bool, 6> PassAll {};     // CheckBox12..17
};

// Writes the ES mode word, the ES table and the PID filter modes of Report;
// with the multiformat device the pass-all inputs go to ReportOne (table report 1).
TEditorResult ApplyESEditor(const TMemoryStream& OutputTs, TMemoryStream& Report, const TEsEditorState& state,
                            TMemoryStream* ReportOne = nullptr);

struct TEsEditorView {
    TGrid Grid;                         // PFgrid2
    std::optional<AnsiString> PortText; // Edit8
    bool AllPidsFromPort = false;       // CheckBox10
    AnsiString AddressLabel;            // Label156
    AnsiString NameLabel;               // Label161
    AnsiString RateLabel;               // Label154
    std::optional<AnsiString> Comment;
};
TEsEditorView ShowESEditor(const TMemoryStream& Report);
