#pragma once
// Analysis of one transport-stream sample: the sample's format (device capture
// frames or a plain stream, 188 or 204-byte packets, sync errors), the PID
// census, the collection of the PSI/SI tables into a TS report, and the text
// report the Source Analyzer page shows.
//
// Everything works on the shared record QZnet (SampleStream, WorkStream,
// ScratchStream, TsReportStream, PidPacketStream, SectionStream,
// SourceRecordStream, SourceReportStream and the search state PidPacketCount,
// SectionLength, SectionNumbers, SectionStartPos) and on the main-window state
// (ControllerType, SelectedIp, InGrid, LanguageTexts, DevelopingMode), on the
// main thread. What the analysis does to controls goes through TAnalysisView,
// which the Source Analyzer page implements; the core never touches a widget.
//
// Typical use (the Load TS File command and the analyze_ts program):
//   TAnalysisView& view = ...;            // the page, or a printer of lines
//   LoadTsFileSample("capture.ts", view); // copies, analyses, appends the report
#include "common/Text.h"

#include <cstdint>

// The nine table LEDs of the Source Analyzer page.
enum class TTableLed { Pat, Pmt, Sdt, Nit, Eit, Cat, Tdt, Tot, Bat };
constexpr int TableLedCount = 9;
// Object names of the LEDs in the order of TTableLed ("PATLED" ...).
const char* TableLedName(TTableLed Led);

// Colours ($BBGGRR) the analysis gives the LEDs.
constexpr uint32_t LedGrey = 0xB0C0C0;
uint32_t TableLedColor(TTableLed Led); // the colour of a table found without error

// What the analysis shows. The Source Analyzer page implements it; the default
// bodies do nothing, so a program without a window can override only AddLine.
class TAnalysisView {
public:
    virtual ~TAnalysisView() = default;

    // One line appended to Memo1.
    virtual void AddLine(const AnsiString& Line) { (void)Line; }
    // Memo1 cleared (Load TS File starts a fresh text report).
    virtual void ClearLines() {}
    // Gauge1's position; SetGaugeMaximum / SetGaugeColor ($BBGGRR).
    virtual void SetGauge(int32_t Position) { (void)Position; }
    virtual void SetGaugeMaximum(int32_t Maximum) { (void)Maximum; }
    virtual void SetGaugeColor(uint32_t Color) { (void)Color; }
    // One LED's colour ($BBGGRR).
    virtual void SetLed(TTableLed Led, uint32_t Color) { (void)Led; (void)Color; }
    // CommentLabel1's caption.
    virtual void SetComment(const AnsiString& Text) { (void)Text; }
    // Repaint the main window now (the analysis runs on the main thread).
    virtual void Repaint() {}
    // True when StopAutoSpeedButton is down.
    virtual bool StopRequested() { return false; }
    // Switch GaugeTimer off (an analyzer run was stopped).
    virtual void StopGaugeTimer() {}
    // The source report changed: redraw TreeView1 from SourceReportStream and,
    // in developing mode, the report memory viewer.
    virtual void SourceReportChanged() {}
};

// ---- Sample format (captured bytes -> clean 188-byte packets) ----

// Works out what SampleStream holds (its position = bytes captured): device
// capture frames or a plain stream, the packet size and first sync, the sync
// errors and the duration. Fills the sample fields of TsReportStream and leaves
// the transport-stream bytes in WorkStream.
void AnalyzeSampleFormat();
// Device capture frames: keeps the longest run of frames without a counter gap
// (payloads to WorkStream, trailers to ScratchStream) and measures the loss and
// the bit rate from the frames' time stamps.
void UnwrapDeviceFrames();
// Whether SampleStream holds device capture frames (more than 3000 bytes and
// the frame marker in the first trailer).
bool SampleHoldsDeviceFrames();
// Rewrites SampleStream from offset 0 with 188-byte packets taken from
// WorkStream and sets the 188-byte count of the report.
void NormalizeTo188();

// ---- PID census and section collection ----

// One PID record per PID present (ascending), bit rate from the duration;
// SourceValue is stamped into every record.
void CountPIDs(uint32_t SourceValue);
// Up to 1024 packets of PID into PidPacketStream; PidPacketCount.
void CollectPIDPackets(int32_t PID);
// Current/next modes of the section searches.
constexpr int32_t ModeNextOnly = 0;
constexpr int32_t ModeCurrentOnly = 1;
constexpr int32_t ModeEither = 2;
constexpr int32_t AnyExtension = -1;
// Finds the first section of TableId/Extension in the collected packets whose
// CRC is right; SectionLength > 0 on success, 0 without packets, negative
// when every attempt failed.
void FindFirstSection(int32_t PID, int32_t TableId, int32_t Extension, int32_t Mode);
// Collects one table into the area that the report's pointer at PointerOffset
// names (status, errors, body, source record).
void CollectTable(int32_t PID, int32_t TableId, int32_t Extension, int32_t PointerOffset, int32_t Mode);
// Finds the next section after SectionStartPos into slot K of the area.
void CollectNextSection(int32_t PointerOffset, int32_t K, int32_t Mode);

// ---- The analysis ----

// Turns the sample in SampleStream into a TS report in TsReportStream, writes
// the text report through View and appends the report to SourceReportStream.
// Reads RequestState, AnalyzerMode, InputMulticast, InputPort, InputGroupIp,
// DeviceIp and TickCount of QZnet and ControllerType, SelectedIp, InGrid,
// DevelopingMode and the project name.
void AnalyzeTsSample(TAnalysisView& View);

// Largest part of a TS file that is analysed, and the file size above which
// only that part is taken.
constexpr int64_t TsFileCopySize = 20000000;
constexpr int64_t TsFileCopyThreshold = 20500000;

// The Load TS File command after its dialog: copies the first part of the file
// into SampleStream, starts a fresh source report and analyses it as a TS file
// (ControllerType 3 for the duration). False when the file is too small or
// cannot be read (the text report says which); the current source report is
// then left as it was.
bool LoadTsFileSample(const std::string& FileName, TAnalysisView& View);
// The same, showing the file as ShownName (the operator's Windows-1252 name of
// the file, where FileName is the path in the file system's own encoding).
bool LoadTsFileSample(const std::string& FileName, const std::string& ShownName, TAnalysisView& View);
