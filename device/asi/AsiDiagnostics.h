#pragma once
// The text report of the ASI remultiplexer's read-back: the answer of each
// step of the diagnostics sequence decoded into report lines, with the
// settings that the report copies into the ASI Remultiplexer Programmer page.
// Pure functions; the page applies the effects.
#include "common/Text.h"
#include "device/DiagnosticsText.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class TMemoryStream;

// The smallest answer each step reads (steps 2..8; 0 for other steps).
int32_t AsiStepAnswerMinSize(int32_t step);

// What a step does besides its lines.
struct TAsiStepEffects {
    bool Decoded = false;        // false: answer too short (or a step that shows nothing)
    bool NewReport = false;      // step 2: the report starts afresh with these lines
    // Step 2.
    bool SetDeviceType = false;
    int32_t DeviceType = 0;      // Label2's Tag
    AnsiString TypeCaption;      // Label119: "Type: QZ-" + type
    int32_t PidFilterPairs = -1; // ticks CheckBox60.. for 1, 2 or 4 pairs, the rest unticked; -1 leaves them
    bool SetSettingsByte = false;
    uint8_t SettingsByte = 0;    // Label121's Tag
    bool PcrCorrectorOn = false; // SpeedButton45 down (else SpeedButton46)
    // RadioButton22 (0: clock and format from the primary stream), RadioButton23
    // (1: NCO and 188-byte packets), RadioButton24 (2: NCO and 204-byte
    // packets); -1 leaves them. Flags: the new flags word of output record 1 of
    // OutputSettings when a button is chosen.
    int32_t ClockFormatChoice = -1;
    uint32_t Output1Flags = 0;
    bool SetPanelColour = false;
    uint32_t PanelColour = 0;    // Panel81
    // Step 3.
    bool SetNco = false;
    int32_t Nco = 0;             // NCO and PLL of output record 1 (read back and settings)
    AnsiString Edit6Text;        // "  " + the data rate
    // Steps 5..8: the panel is updated from the same answer.
    bool UpdatePanel = false;
};

// The lines step Step (2..8) adds for the answer. DeviceType is Label2's Tag
// (7208 runs steps 7 and 8). A short answer adds " Answer too short" and the
// byte count, and nothing else of the step.
std::vector<AnsiString> AsiDiagnosticsStep(int32_t Step, const TMemoryStream& Answer, int32_t AnswerSize,
                                           int32_t DeviceType, const TDiagnosticsContext& Context,
                                           TAsiStepEffects& Effects);

// ---- the live panel ------------------------------------------------------------

constexpr uint32_t AsiBarColour = 0xE0E050;
constexpr uint32_t AsiOverflowColour = 0x40F0;
constexpr uint32_t AsiGaugeColour = 0xDC867E;

// The running values the panel keeps until its Clear button: the summed
// synchronisation losses of inputs 1..8 (Tags of Label101..108), the summed
// uncorrected PCRs (Label116's Tag) and the highest FIFO state (Label100's Tag).
struct TAsiPanelState {
    std::array<int32_t, 9> LossSums {}; // [1..8]
    int32_t UncorrectedSum = 0;
    int32_t FifoMax = 0;
};

struct TAsiBar {
    bool Set = false; // bar k of Series10 is replaced by (Value, Colour)
    int32_t Value = 0; // kbit/s
    uint32_t Colour = 0;
};

// What one answer changes on the panel; an empty optional leaves the control.
struct TAsiPanelUpdate {
    bool Decoded = false;
    std::optional<int32_t> DeviceType;   // Label2's Tag
    std::optional<AnsiString> Label119;
    std::array<TAsiBar, 9> Bars;          // [1..8]
    std::array<std::optional<AnsiString>, 9> ErrorLabels; // [1..8]: Label91..98
    std::array<std::optional<AnsiString>, 9> LossLabels;  // [1..8]: Label101..108
    std::optional<AnsiString> Label90, Label99, Label100, Label109, Label110, Label111, Label112, Label113,
        Label114, Label115, Label116, Label118;
    std::optional<int32_t> Gauge4, Gauge5;
    std::optional<uint32_t> Gauge4Colour, Gauge5Colour;
};

// Updates the panel from the answer of step Step (2, 5..8; others change
// nothing). DeviceType is Label2's Tag. False (State untouched) for an answer
// too short for the step's fields.
bool AsiDiagnosticsPanel(int32_t Step, const TMemoryStream& Answer, int32_t AnswerSize, int32_t DeviceType,
                         TAsiPanelState& State, TAsiPanelUpdate& Update);
