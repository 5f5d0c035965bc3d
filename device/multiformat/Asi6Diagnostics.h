#pragma once
// Diagnostics of the multiformat remultiplexer from its status answer: the
// values of the running status display (bars, lamps, labels, time points,
// axis maxima) and the text report with the settings it loads into the
// multiformat programmer panel. Pure functions; the page draws the results.
#include "common/Text.h"
#include "device/DiagnosticsText.h"

#include <array>
#include <cstdint>
#include <vector>

class TMemoryStream;

constexpr int32_t Asi6ReportAnswerMinSize = 228; // the report reads up to byte 227

constexpr uint32_t Asi6Red = 0x0040FF;
constexpr uint32_t Asi6Green = 0x20B040;
// The first (zero) bar and the bars of inputs 1..6 of Series11.
extern const uint32_t Asi6InputColours[7];
constexpr uint32_t Asi6SdramColour = 0x20A0E0;
constexpr uint32_t Asi6InsertedColour = 0xA0B002;
constexpr uint32_t Asi6UsefulColour = 0x01E060;
constexpr uint32_t Asi6OutputLineColour = 0x002020;
constexpr uint32_t Asi6UsefulAreaColour = 0x0E86FF;

// What stays between two answers until Clear: value-axis maxima of Chart7,
// Chart8, Chart9, Chart10 and Chart11, the time axis of Chart10, the cycle
// count (Chart10's Tag) and the maxima of Label215..217 (their Tags).
struct TAsi6ChartState {
    int32_t InputAxisMax = 100;    // Chart7
    int32_t SdramAxisMax = 100;    // Chart8
    int32_t UsefulAxisMax = 100;   // Chart9
    int32_t RateAxisMax = 100;     // Chart10
    int32_t InsertedAxisMax = 100; // Chart11
    int32_t TimeMin = 0, TimeMax = 70;
    int32_t Seconds = 0;
    int32_t MaxAmount = 0, MaxInserted = 0, MaxUseful = 0;
};

// One update of the status display.
struct TAsi6StatusFrame {
    uint32_t InputOverflowLamp = 0, SdramOverflowLamp = 0, PsiOverflowLamp = 0; // Panel88, 119, 120
    std::array<int32_t, 7> InputBars {};       // Series11: a zero bar, then inputs 1..6 (kbit/s)
    std::array<uint32_t, 7> InputBarColours {};
    std::array<AnsiString, 7> InputLabels;     // [1..6]: Label181, 182, 208, 212, 213, 214
    AnsiString InputRateLabel;                 // Label183
    int32_t SdramAmount = 0;                   // Series12 (kbit)
    uint32_t SdramColour = 0;
    AnsiString MaxAmountLabel;                 // Label215
    int32_t Inserted = 0;                      // BarSeries4 (kbit/s)
    uint32_t InsertedColour = 0;
    AnsiString InsertedLabel, MaxInsertedLabel; // Label184, Label216
    AnsiString PacketFormatLabel;              // Label186
    bool SetClockSourceLabel = false;
    AnsiString ClockSourceLabel;               // Label187 (left as it is for an unknown source)
    bool ClockNoteVisible = false;             // Label188
    int32_t OutputRate = 0;                    // Series14 point (kbit/s)
    int32_t UsefulRate = 0;                    // Series13 point and BarSeries5 bar (kbit/s)
    int32_t X = 0;                             // the points' time coordinate (Chart10's Tag)
    uint32_t UsefulBarColour = 0;
    AnsiString OutputRateLabel, MaxUsefulLabel; // Label185, Label217
};

// Decodes the answer into a display update and grows the axes of State; the
// page advances State.Seconds (Chart10's Tag) before each call. False
// (state untouched) when the answer is not long enough for the fields read.
bool Asi6StatusDisplay(const TMemoryStream& Answer, int32_t AnswerSize, TAsi6ChartState& State,
                       TAsi6StatusFrame& Frame);

// What the report loads into the multiformat programmer panel.
struct TAsi6ReportEffects {
    bool Decoded = false;
    int32_t DeviceType = 0;           // Label2's Tag
    AnsiString TypeCaption;           // Label119
    int32_t PacketFormatItem = 0;     // RadioGroup6: 0 188, 1 204
    int32_t ClockSourceItem = 0;      // RadioGroup7: the clock source (low 4 bits of byte 46), -1 above 8
    int32_t PcrCorrectorItem = 0;     // RadioGroup8
    AnsiString NcoEditText, PllEditText; // Edit14, Edit15
};

// The module name of a programming stamp's module code.
AnsiString Asi6ModuleText(uint8_t code);

// The text report (Memo8). A short answer gives the report's head and a line
// that says so, and no effects.
std::vector<AnsiString> Asi6DiagnosticsReport(const TMemoryStream& Answer, int32_t AnswerSize,
                                              const TDiagnosticsContext& Context, TAsi6ReportEffects& Effects);
