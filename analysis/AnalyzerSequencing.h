#pragma once
// The analyzer run of the Source Analyzer page: which inputs are sampled in
// which order, with which sample size and time limit, how each capture is
// handed back (the request-state codes), and how a run ends or is stopped.
//
// Inputs are the rows of the input address list (InGrid) for the network
// analyzer and the IP remultiplexer, or the ASI inputs 1..8 of an ASI or
// multiformat remultiplexer. A run is automatic (every enabled input; mode
// Fast, Normal or Deep) or manual (one input, a sample size in MB).
//
// The routines run on the main thread and work on QZnet and the main-window
// state; what they do to the page goes through TAnalyzerView.
//
// Typical use (the page's handlers and the answer dispatcher):
//   StartIpAutoAnalyzer(view, sampleSizeMB);   // Get Sample / Start Auto
//   ...capture ends, AnswerTimer fires...
//   AnalyzerSampleDone(view);                  // analyse, then the next input
#include "analysis/TsAnalysis.h"
#include "common/Grid.h"
#include "common/Text.h"
#include "state/RequestStates.h"

#include <array>
#include <cstdint>
#include <vector>

struct TInGrid;

// The input address list's grid (InputGrid): its columns and captions.
TGridLayout InputGridLayout();

// ---- request-state codes -----------------------------------------------------

constexpr uint32_t IpAnalyzerBase = IpAnalyzerStateFirst;
constexpr uint32_t AsiAnalyzerBase = AsiAnalyzerStateFirst;
constexpr int32_t TsFileAnalyzerState = rsTsFileAnalysis;

inline int32_t IpAnalyzerState(int row, int counter)
{
    return static_cast<int32_t>(IpAnalyzerBase + (static_cast<uint32_t>(row) << 16) + static_cast<uint32_t>(counter));
}
inline int32_t AsiAnalyzerState(int input, int counter)
{
    return static_cast<int32_t>(AsiAnalyzerBase + (static_cast<uint32_t>(input) << 16) + static_cast<uint32_t>(counter));
}
inline int IpAnalyzerRow(int32_t state) { return static_cast<int>((static_cast<uint32_t>(state) >> 16) & 0x1FF); }
inline int IpAnalyzerCounter(int32_t state) { return static_cast<int>(static_cast<uint32_t>(state) & 0x1FF); }
inline int AsiAnalyzerInput(int32_t state) { return static_cast<int>((static_cast<uint32_t>(state) >> 16) & 0x0F); }
inline int AsiAnalyzerCounter(int32_t state) { return static_cast<int>(static_cast<uint32_t>(state) & 0x0F); }
// The ranges the dispatcher hands to the analyzer.
inline bool IsIpAnalyzerCode(int32_t state) { return IsIpAnalyzerState(state); }
inline bool IsAsiAnalyzerCode(int32_t state) { return IsAsiAnalyzerState(state); }

// ---- modes ------------------------------------------------------------------------

enum TAnalyzerMode : int32_t { amManual = 0, amFast = 1, amNormal = 2, amDeep = 3 };

struct TAnalyzerModeSettings {
    int64_t SampleSize = 0;  // SampleStream and WorkStream
    int64_t ScratchSize = 0; // ScratchStream
    int32_t Target = 0;      // SampleTarget, bytes
    int32_t TimeLimitMs = 0; // SampleTimeLimit
    int32_t GaugeStep = 0;   // GaugeTimer's step per second
};
// The settings of a mode; sampleSizeMB (SampleSizeUD, 1..50) counts for the
// manual mode only and is held in 1..50. An unknown mode counts as Normal.
TAnalyzerModeSettings AnalyzerModeSettings(int32_t mode, int32_t sampleSizeMB);
// Sizes SampleStream, WorkStream and ScratchStream and sets SampleTarget and
// SampleTimeLimit for the mode.
TAnalyzerModeSettings ApplyAnalyzerMode(int32_t mode, int32_t sampleSizeMB);

// Colours ($BBGGRR).
constexpr uint32_t GaugeRunColor = 0x0168F3;
constexpr uint32_t GaugeDoneColor = 0x20E040;
constexpr uint32_t AutoManOnColor = 0x6AC4A7;
constexpr uint32_t AutoManOffColor = 0xA0B0B0;
constexpr uint32_t InputEnabledColor = 0x30F090;
constexpr uint32_t InputDisabledColor = 0x2090E0;
constexpr uint32_t InputEditedColor = 0x00F0F0;
constexpr uint32_t GetSampleLedOnColor = 0x20E040;
constexpr uint32_t GetSampleLedOffColor = 0xC0D0D0;

// ---- the input list ------------------------------------------------------------------

constexpr uint32_t InputEnabledFlag = 1u;
constexpr uint32_t PortViolationFlag = 0x80000000u;
constexpr uint32_t RunMarkFlags = 0xF0000000u; // cleared at the start of an IP run

// True for 224.0.0.0 and above (the top three bits of the address set).
bool IsMulticastText(const AnsiString& Address);
// Clears bits 28..31 of every entry, then flags (bit 31) every enabled entry
// whose port another enabled entry also has. Returns the flagged rows, ascending.
std::vector<int> MarkPortViolations(std::array<TInGrid, 257>& Grid);
// Number of enabled entries.
int CountEnabledInputs(const std::array<TInGrid, 257>& Grid);
// The row after `row` that is enabled, or 257 when none is left.
int NextEnabledRow(const std::array<TInGrid, 257>& Grid, int row);
// The ASI input after `input` whose bit is set in Selected, or 9 when none.
int NextSelectedAsiInput(int32_t Selected, int input);
// The other row (1..256, the last one found) that already has Port, or 0; port
// 0 never clashes.
int RowWithPort(const std::array<TInGrid, 257>& Grid, int32_t Port, int exceptRow);
// A typed port: the first number in the text; 57000 when there is none, 65535
// above 65535.
int32_t PortFromText(const AnsiString& Text);
// A typed address: normalised dotted text.
AnsiString AddressFromText(const AnsiString& Text);

// ---- the run -------------------------------------------------------------------------

// What a run does to the Source Analyzer page (beyond what the analysis shows).
class TAnalyzerView : public TAnalysisView {
public:
    // Gauge1's position as it stands.
    virtual int32_t GaugePosition() { return 0; }
    // Gauge1 := its maximum.
    virtual void FillGauge() {}
    // GaugeTimer on, adding Step to Gauge1 every second.
    virtual void StartGaugeTimer(int32_t Step) { (void)Step; }
    // StartAutoSpeedButton enabled or disabled.
    virtual void SetStartAutoEnabled(bool On) { (void)On; }
    // The run ended (or stopped): AutoManPanel off ("Switched Off"), Panel4
    // and StartAutoSpeedButton enabled, StopAutoSpeedButton down.
    virtual void ShowAutoRunEnded() {}
    // A manual run ended: Panel4 enabled, GetSampleLED grey, GetSampleButton enabled.
    virtual void ShowManualRunEnded() {}
    // Redraw the input list grid.
    virtual void RefreshInputGrid() {}
    // The tag of Edit3: the identifier of the source report.
    virtual int32_t SourceReportId() { return 0; }
    // ComboBox1's item index + 1: the ASI input of a manual run.
    virtual int32_t ManualAsiInput() { return 1; }
    // Date and time of the run's head lines: "yyyy-mm-dd" + "   " + "hh:mm:ss".
    virtual AnsiString NowText();
    // The capture starters (false: refused).
    virtual bool StartGetSample() { return false; }
    virtual bool StartGetSample2() { return false; }
};

// Gets a run of the IP inputs going and takes its first step.
void StartIpAutoAnalyzer(TAnalyzerView& View, int32_t SampleSizeMB);
// Samples the next enabled row (or SelectedIp in manual mode) or ends the run.
void NextIpAnalyzerInput(TAnalyzerView& View);
// Gets a run of the ASI inputs going and takes its first step.
void StartAsiAutoAnalyzer(TAnalyzerView& View, int32_t SampleSizeMB);
// Samples the next selected ASI input (or ComboBox1's in manual mode) or ends the run.
void NextAsiAnalyzerInput(TAnalyzerView& View);
// The dispatcher's step after a capture of an analyzer run (bit 31 of
// RequestState set): analyse the sample, then the next input of an automatic
// run, or the end of a manual one.
void AnalyzerSampleDone(TAnalyzerView& View);
// The end of an automatic run.
void EndAutoAnalyzerRun(TAnalyzerView& View);
// SampleStream, WorkStream and ScratchStream emptied at the end of a run (its
// last input, a user stop, the end of a manual run), their memory given back:
// a Deep run holds over 100 MB in them.
void EmptyRunStreams();
