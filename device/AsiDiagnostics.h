#pragma once
// The text report of the ASI remultiplexer's read-back: the answer of each
// step of the diagnostics sequence decoded into report lines, with the
// settings that the report copies into the ASI Remultiplexer Programmer page.
// Pure functions; the page applies the effects.
#include "common/Text.h"
#include "device/DiagnosticsText.h"

#include <cstdint>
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
