/*
 * Steps an analyzer run through the IP list rows or the ASI inputs, one capture at a time. A start
 * routine writes the head of the report, puts a base code in QZnet.RequestState, sizes the streams
 * and calls the matching Next routine, which picks an input, records it in that code and starts
 * the capture. When the capture is done, AnalyzerSampleDone analyses it and uses the same code to
 * return to the right Next routine. Progress lives in RequestState, not in locals, so nothing else
 * may overwrite it between steps. A run ends when no input is left, on a user stop, on a refused
 * capture or after the one manual sample, and each of these empties the run's streams.
 */
#include "analysis/AnalyzerSequencing.h"

#include "analysis/ReportStore.h"
#include "common/DateCodec.h"
#include "common/StreamHelpers.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <algorithm>
#include <cstdio>
#include <map>

TGridLayout InputGridLayout()
{
    return GridLayout({55, 92, 40, 50, 24, 72}, 257,
                      {{0, " Input"}, {1, "      IP Address"}, {2, "   Port"}, {3, "   Status"}, {4, "M-U"},
                       {5, "      Name"}},
                      " Input ");
}

namespace {

// An index outside the table and an empty entry both give Default, so a caption without a
// translation still shows its built-in text.
AnsiString Text(int Index, const char* Default)
{
    if (Index >= 0 && Index < LanguageTextCount && !LanguageTexts[static_cast<size_t>(Index)].empty())
        return LanguageTexts[static_cast<size_t>(Index)];
    return Default;
}

AnsiString Num(int64_t v) { return std::to_string(v); }

// The state codes and the ASI selection are stored signed; masks and shifts on them are done
// unsigned, because bit 31 is in use in the state codes.
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

// Read from QZnet at each step, not remembered at the start, so AnalyzerMode has to stay the same
// while a run is going.
bool AutomaticMode() { return QZnet.AnalyzerMode != amManual; }

// The end of a manual run (after its one sample).
void EndManualRun(TAnalyzerView& View)
{
    QZnet.AnalyzerPending = false;
    View.SetComment("End of Manual Analyzer process");
    // The timer stops before the gauge is filled; a tick afterwards would go on adding to a
    // finished gauge.
    View.StopGaugeTimer();
    View.FillGauge();
    View.SetGaugeColor(GaugeDoneColor);
    View.ShowManualRunEnded();
    EmptyRunStreams();
}

// A capture that could not start ends the run as its last input would.
void CaptureRefused(TAnalyzerView& View)
{
    // In automatic mode one refusal ends the whole run; the inputs after it are not tried.
    if (AutomaticMode())
        EndAutoAnalyzerRun(View);
    else
        EndManualRun(View);
}

// c is the counter of samples in this run, not the row or input number: if rows 4 and 9 are
// enabled, their reports are 1 and 2.
AnsiString ReportHead(int c)
{
    return " <<<<<<<<<<<<<<<       Report - " + Num(c) + "\t" + ">>>>>>>>>>>>>>>";
}

// The start every analyzer run shares: the gauge in its run colour with its
// timer at the mode's step, and a new source report.
void OpenRun(TAnalyzerView& View, int32_t SampleSizeMB)
{
    View.SetGaugeColor(GaugeRunColor);
    // Only the gauge step is used here; the stream sizes and limits of the same mode are put in
    // force later by ApplyAnalyzerMode.
    View.StartGaugeTimer(AnalyzerModeSettings(QZnet.AnalyzerMode, SampleSizeMB).GaugeStep);
    InitSourceReport(QZnet.SourceReportStream, View.SourceReportId());
}

// True when the user stopped an automatic run: the gauge timer stops and the
// report says so.
bool UserStopped(TAnalyzerView& View)
{
    // Both Next routines ask this first, so a stop takes effect between two inputs, after the
    // sample just taken has been analysed.
    if (!AutomaticMode() || !View.StopRequested())
        return false;
    View.StopGaugeTimer();
    View.AddLine(" User Stop !");
    EmptyRunStreams();
    return true;
}

} // namespace

AnsiString TAnalyzerView::NowText()
{
    TDateParts p = DecodeDayCount(NowDayCount());
    char s[40];
    // With a four-digit year the text is 21 characters long; snprintf would cut a longer one to
    // fit the buffer.
    std::snprintf(s, sizeof s, "%04d-%02d-%02d   %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second);
    return s;
}

void EmptyRunStreams()
{
    TQZnet& q = QZnet;
    // The sample bytes are gone after this; the next run gets its room from ApplyAnalyzerMode.
    q.SampleStream.Release();
    q.WorkStream.Release();
    q.ScratchStream.Release();
}

// ---- modes ----------------------------------------------------------------------------

TAnalyzerModeSettings AnalyzerModeSettings(int32_t mode, int32_t sampleSizeMB)
{
    TAnalyzerModeSettings s;
    switch (mode) {
    case amManual: {
        // The clamp also protects the division for GaugeStep below. For 10 MB the results are a
        // sample size of 12000000, a scratch size of 250000, a target of 10250000, a limit of
        // 10000 ms and a step of 9; for 50 MB the step is 90 / 50 = 1.
        const int32_t m = std::clamp(sampleSizeMB, 1, 50);
        s.SampleSize = int64_t(m) * 1000000 + 2000000;
        s.ScratchSize = int64_t(m) * 25000;
        s.Target = m * 1025000;
        s.TimeLimitMs = m * 1000;
        s.GaugeStep = 90 / m;
        break;
    }
    case amFast:
        // The values follow the field order of TAnalyzerModeSettings. In each mode SampleSize
        // stays above Target, and an edit should keep it so.
        s = {11000000, 250000, 5125000, 5000, 15};
        break;
    case amDeep:
        s = {52000000, 1500000, 51250000, 50000, 2};
        break;
    default:
        s = {21000000, 500000, 20500000, 20000, 5};
        break;
    }
    return s;
}

TAnalyzerModeSettings ApplyAnalyzerMode(int32_t mode, int32_t sampleSizeMB)
{
    TQZnet& q = QZnet;
    TAnalyzerModeSettings s = AnalyzerModeSettings(mode, sampleSizeMB);
    q.SampleStream.SetSize(s.SampleSize);
    q.WorkStream.SetSize(s.SampleSize);
    q.ScratchStream.SetSize(s.ScratchSize);
    q.SampleTarget = s.Target;
    q.SampleTimeLimit = s.TimeLimitMs;
    return s;
}

// ---- the input list -----------------------------------------------------------------------

bool IsMulticastText(const AnsiString& Address)
{
    uint32_t a = 0;
    AnsiString prefix;
    ParseIpAddress(Address, a, prefix);
    return (a & 0xE0000000u) == 0xE0000000u;
}

std::vector<int> MarkPortViolations(std::array<TInGrid, 257>& Grid)
{
    // Two passes are needed, because a row can clash with a later one and the counts must be
    // complete before a row is flagged. If rows 3 and 7 are enabled on one port, its count is 2
    // and both are returned. Port 0 is counted like any other port here.
    std::map<int32_t, int> perPort;
    for (int i = 1; i <= InputListSize; ++i) {
        Grid[i].Flags &= ~RunMarkFlags;
        if (Grid[i].Flags & InputEnabledFlag)
            ++perPort[Grid[i].Port];
    }
    std::vector<int> rows;
    for (int i = 1; i <= InputListSize; ++i)
        if ((Grid[i].Flags & InputEnabledFlag) && perPort[Grid[i].Port] > 1) {
            Grid[i].Flags |= PortViolationFlag;
            rows.push_back(i);
        }
    return rows;
}

int CountEnabledInputs(const std::array<TInGrid, 257>& Grid)
{
    int n = 0;
    for (int i = 1; i <= InputListSize; ++i)
        n += (Grid[i].Flags & InputEnabledFlag) ? 1 : 0;
    return n;
}

int NextEnabledRow(const std::array<TInGrid, 257>& Grid, int row)
{
    // Stepping before testing keeps the given row from being returned again, and row 0 starts the
    // search at row 1. The bound is tested before the grid is read.
    do
        ++row;
    while (row <= InputListSize && !(Grid[row].Flags & InputEnabledFlag));
    return std::min(row, InputListSize + 1);
}

int NextSelectedAsiInput(int32_t Selected, int input)
{
    // Bit 0 stands for input 1. With Selected = 5 (inputs 1 and 3), 0 gives 1, 1 gives 3 and 3
    // gives 9.
    do
        ++input;
    while (input <= 8 && !(U(Selected) & (1u << (input - 1))));
    return std::min(input, 9);
}

int RowWithPort(const std::array<TInGrid, 257>& Grid, int32_t Port, int exceptRow)
{
    int found = 0;
    if (Port == 0)
        return 0;
    // Disabled rows count as well, unlike in MarkPortViolations, and without a break the last
    // match wins.
    for (int i = 1; i <= InputListSize; ++i)
        if (i != exceptRow && Grid[i].Port == Port)
            found = i;
    return found;
}

int32_t PortFromText(const AnsiString& Text)
{
    // A negative result means that no number was found; a typed 0 is kept as 0.
    int32_t p = FirstNumberInText(Text);
    if (p < 0)
        return 57000;
    return p > 65535 ? 65535 : p;
}

AnsiString AddressFromText(const AnsiString& Text)
{
    uint32_t a = 0;
    AnsiString prefix;
    ParseIpAddress(Text, a, prefix);
    // Only the last octet is written from the number; the text before it is what ParseIpAddress
    // left in prefix.
    return prefix + std::to_string(a & 0xFF);
}

// ---- the IP run -----------------------------------------------------------------------------

void StartIpAutoAnalyzer(TAnalyzerView& View, int32_t SampleSizeMB)
{
    TQZnet& q = QZnet;
    OpenRun(View, SampleSizeMB);

    // Violations are only reported: the flagged rows remain enabled and are sampled like the
    // others.
    const std::vector<int> flagged = MarkPortViolations(InGrid);
    for (int i : flagged)
        View.AddLine(" Port Violation on Input " + Num(i) + "\t" + "\t" + "Port: " + IntToStrSpaced(InGrid[i].Port));
    if (flagged.empty())
        View.AddLine(" Port Violation \t\t\tNot found");

    const int n = CountEnabledInputs(InGrid);
    // Each input has 100 gauge units, so three inputs give a maximum of 300.
    View.SetGaugeMaximum(n * 100);
    View.AddLine(" Number of Transport Streams \t" + Num(n));
    View.AddLine(" Date \t\t\t\t" + View.NowText());

    View.SetStartAutoEnabled(false);
    // Row and counter are added to this base, so it stands for row 0 and counter 0, and the first
    // step searches from row 1.
    q.RequestState = static_cast<int32_t>(IpAnalyzerBase);
    ApplyAnalyzerMode(q.AnalyzerMode, SampleSizeMB);
    if (q.AnalyzerMode == amManual) {
        View.AddLine(" Selected Input of IP Address List \tInput - " + Num(SelectedIp));
        View.SetGaugeMaximum(100);
    }
    if (ControllerType == 0)
        View.AddLine(" Transport Stream Source \t\tIP Network");
    else if (ControllerType == 1)
        View.AddLine(" Transport Stream Source \t\tQZ-760x IP Remultiplexer");
    NextIpAnalyzerInput(View);
}

void NextIpAnalyzerInput(TAnalyzerView& View)
{
    TQZnet& q = QZnet;
    if (UserStopped(View))
        return;
    uint32_t state = U(q.RequestState);
    int row = NextEnabledRow(InGrid, IpAnalyzerRow(q.RequestState));
    // Bits 16 to 24 take the new row while the base and the counter stay. Nine bits are needed
    // because the end value 257 is 0x101.
    state = (state & ~(0x1FFu << 16)) | (static_cast<uint32_t>(row) << 16);
    if (!AutomaticMode()) {
        row = std::clamp<int>(SelectedIp, 1, InputListSize);
        // An assignment, not an OR: the row becomes enabled and loses its other flags, including a
        // violation mark set at the start of this run.
        InGrid[row].Flags = InputEnabledFlag;
        state = (state & ~(0x1FFu << 16)) | (static_cast<uint32_t>(row) << 16);
        View.RefreshInputGrid();
    }
    q.RequestState = static_cast<int32_t>(state);
    if (row > InputListSize) {
        EndAutoAnalyzerRun(View);
        return;
    }
    // Adding 1 raises the counter in the low nine bits. At most 256 rows are sampled, so it cannot
    // carry into the row field.
    q.RequestState = static_cast<int32_t>(state + 1);
    const int c = IpAnalyzerCounter(q.RequestState);
    const TInGrid& in = InGrid[row];
    View.AddLine(" ");
    View.AddLine(ReportHead(c));
    View.AddLine(" Transport Stream Name \t\t" + in.Name);
    View.AddLine(" Port Number\t\t\t" + IntToStrSpaced(in.Port) + "  (Input - " + Num(row) + ")");
    q.InputPort = in.Port;
    // InputMulticast tells which address applies; the other one keeps its earlier value.
    if (IsMulticastText(in.Address)) {
        View.AddLine(" Multicast IP Address \t\t" + in.Address);
        q.InputMulticast = true;
        q.InputGroupIp = in.Address;
    } else {
        View.AddLine(" Unicast IP Address \t\t" + in.Address + " - Sender");
        q.InputMulticast = false;
        q.InputSenderIp = in.Address;
    }
    // An absolute position, so timer drift from the previous input is dropped: the third sample
    // starts at 202.
    View.SetGauge((c - 1) * 100 + 2);
    if (!View.StartGetSample())
        CaptureRefused(View);
}

void EndAutoAnalyzerRun(TAnalyzerView& View)
{
    QZnet.AnalyzerPending = false;
    View.ShowAutoRunEnded();
    View.SetComment("End of Auto Analyzer process");
    View.StopGaugeTimer();
    View.FillGauge();
    View.SetGaugeColor(GaugeDoneColor);
    EmptyRunStreams();
}

// ---- the ASI run ------------------------------------------------------------------------------

void StartAsiAutoAnalyzer(TAnalyzerView& View, int32_t SampleSizeMB)
{
    TQZnet& q = QZnet;
    OpenRun(View, SampleSizeMB);

    int count = 1;
    if (AutomaticMode()) {
        AnsiString line = " Enabled ASI Inputs \t\t";
        count = 0;
        // With no bit set the count is 0, and the first step ends the run without a capture.
        for (int i = 1; i <= 8; ++i)
            if (U(SelectedAsi) & (1u << (i - 1))) {
                line += Num(i) + ",  ";
                ++count;
            }
        View.AddLine(line);
        View.AddLine(" Number of Transport Streams \t" + Num(count));
    } else {
        View.AddLine(" Analyzer Mode \t\t\tManual");
    }
    View.SetGaugeMaximum(count * 100);
    View.SetStartAutoEnabled(false);
    q.RequestState = static_cast<int32_t>(AsiAnalyzerBase);

    View.AddLine(" Device IP Address \t\t\t" + q.DeviceIp);
    View.AddLine(" " + Text(12, "Communication Port") + " " + "\t" + "\t" + IntToStrSpaced(q.CommandPort));
    View.AddLine(" " + Text(13, "Transport Stream Port") + " " + "\t" + "\t" + IntToStrSpaced(q.TsPort));
    View.AddLine(" Date \t\t\t\t" + View.NowText());

    ApplyAnalyzerMode(q.AnalyzerMode, SampleSizeMB);
    if (!AutomaticMode())
        View.SetGaugeMaximum(100);
    View.AddLine(" Transport Stream Source \t\tQZ-720x ASI Remux");
    NextAsiAnalyzerInput(View);
}

void NextAsiAnalyzerInput(TAnalyzerView& View)
{
    TQZnet& q = QZnet;
    if (UserStopped(View))
        return;
    int input;
    uint32_t state = U(q.RequestState);
    if (AutomaticMode()) {
        input = NextSelectedAsiInput(SelectedAsi, AsiAnalyzerInput(q.RequestState));
        // The input field has four bits here, enough for the end value 9.
        state = (state & ~(0xFu << 16)) | (static_cast<uint32_t>(input) << 16);
    } else {
        input = std::clamp(View.ManualAsiInput(), 1, 8);
        // The code is rebuilt from the base, so the counter starts at 0 and a manual sample is
        // report 1.
        state = AsiAnalyzerBase + (static_cast<uint32_t>(input) << 16);
    }
    q.RequestState = static_cast<int32_t>(state);
    if (input > 8) {
        EndAutoAnalyzerRun(View);
        View.AddLine(" ");
        return;
    }
    q.RequestState = static_cast<int32_t>(state + 1);
    const int c = AsiAnalyzerCounter(q.RequestState);
    View.AddLine(" ");
    View.AddLine(ReportHead(c));
    View.SetGauge((c - 1) * 100 + 2);
    View.AddLine(" Transport Stream Source \t\tASI Input " + Num(input));
    View.SetComment("Sampling Input - " + Num(input) + " ....");
    if (!View.StartGetSample2())
        CaptureRefused(View);
}

// ---- after a capture -----------------------------------------------------------------------------

void AnalyzerSampleDone(TAnalyzerView& View)
{
    // Taken before the analysis, so the choice of the next list rests on the code the capture
    // ended with.
    const int32_t state = QZnet.RequestState;
    View.SetGauge(View.GaugePosition() + 30);
    AnalyzeTsSample(View);
    View.SetGauge(View.GaugePosition() + 5);
    if (AutomaticMode()) {
        // The Next routine called here also ends the run when no input is left.
        if (IsAsiAnalyzerCode(state))
            NextAsiAnalyzerInput(View);
        else
            NextIpAnalyzerInput(View);
        return;
    }
    EndManualRun(View);
}
