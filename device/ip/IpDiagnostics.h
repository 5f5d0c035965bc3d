#pragma once
// Diagnostics of the IP remultiplexer from its status answer: the values of
// the data-rate charts (bars, colours, time points, axis maxima, captions) with
// the four output records they decode, and the text report. Pure functions of
// the answer; the Diagnostics page draws what they return.
#include "common/Text.h"
#include "device/DiagnosticsText.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TMemoryStream;
struct TOutputRecord;

constexpr int32_t IpChartsAnswerMinSize = 660; // the charts read up to byte 659
constexpr int32_t IpReportAnswerMinSize = 727; // the report reads up to byte 726

// Colours of the charts ($BBGGRR).
constexpr uint32_t PortBarColour = Rgb(128, 128, 208);
constexpr uint32_t AlarmBarColour = Rgb(255, 64, 0);
constexpr uint32_t SdramBarColour = Rgb(224, 96, 32);
constexpr uint32_t PsiBarColour = Rgb(6, 206, 186);
constexpr uint32_t UsefulBarColour = Rgb(96, 224, 1);
constexpr uint32_t OverflowPanelColour = Rgb(240, 64, 0);
constexpr uint32_t NormalPanelColour = Rgb(96, 176, 32);
// Line (Series2, 4, 6, 8) and area (Series3, 5, 7, 9) colours of outputs 1..4.
extern const uint32_t OutputLineColours[5];
extern const uint32_t OutputAreaColours[5];

// What stays between two answers until the operator's Clear: the left-axis
// maxima of Chart2..Chart5 (they only grow), the highest useful rate of each
// output (the Tags of Series2, 4, 6, 8) and the time coordinate (Chart5's Tag,
// advanced by the page after each periodic answer).
struct TIpChartState {
    int32_t SdramAxisMax = 10;     // Chart2
    int32_t PsiAxisMax = 10;       // Chart3
    int32_t UsefulAxisMax = 80000; // Chart4
    int32_t RateAxisMax = 50000;   // Chart5
    std::array<int32_t, 5> UsefulMax {}; // [1..4]
    int32_t Seconds = 0;
};

struct TChartBar {
    int32_t X = 0;
    int32_t Value = 0;
    uint32_t Colour = 0;
};

// One time point of a ticked output in Chart5.
struct TRatePoint {
    int32_t Output = 0;
    int32_t X = 0;
    int32_t OutputRate = 0;  // kbit/s, into the line series
    int32_t UsefulRate = 0;  // kbit/s, into the area series
    uint32_t LineColour = 0, AreaColour = 0;
};

// What one answer draws. The bar series are replaced by these bars; the
// points are added (outputs visited 4 down to 1). Titles are set only when an
// output was ticked (then they name the lowest-numbered ticked output).
struct TIpChartFrame {
    int32_t PortRate = 0;          // kbit/s
    TChartBar PortBar;             // Series1: Mbit/s
    AnsiString PortBarLabel;       // share of 1000 Mbit/s, "12 %"
    AnsiString PortAxisTitle;      // Chart1's bottom axis
    std::array<TChartBar, 4> SdramBars, PsiBars, UsefulBars; // BarSeries1..3, outputs 1..4
    std::array<uint32_t, 5> PanelColours {}; // Panel72..75 for outputs [1..4]
    bool TitlesSet = false;
    AnsiString SdramTitle, PsiTitle, FreeTitle, MaxLabel; // Chart2..4 bottom axes, Label85
    std::vector<TRatePoint> Points;
};

// Decodes the status answer into OutputReadback-style records [1..4] and the
// chart frame, updating State. False (records, state and frame untouched) when
// the answer is shorter than IpChartsAnswerMinSize bytes.
bool IpDataRateCharts(const TMemoryStream& Answer, int32_t AnswerSize, const std::array<bool, 5>& Ticked,
                      TIpChartState& State, std::array<TOutputRecord, 5>& Records, TIpChartFrame& Frame);

// Output data rate of a record's clock settings in bit/s counted in 188-byte
// packets: clock x 8, or (clock x 8 div 204) x 188 for 204-byte packets.
int64_t IpOutputDataRate(const TOutputRecord& r);

// The module text of a programming stamp's module code.
AnsiString ProgrammedModuleText(uint8_t code);

// The text report of the status answer (Memo6). RefreshCharts runs where the
// report decodes the outputs (only for a status answer, byte 534 = 7); Records
// are read after it. A short answer gives the report's head and the lines that
// say so, and RefreshCharts does not run.
std::vector<AnsiString> IpDiagnosticsReport(const TMemoryStream& Answer, int32_t AnswerSize,
                                            const TDiagnosticsContext& Context,
                                            const std::function<void()>& RefreshCharts,
                                            const std::array<TOutputRecord, 5>& Records);
