// The answer dispatcher: one run after every exchange that switches on
// AnswerTimer. It looks at AnswerStatus, then at RequestState, and shows the
// answer, continues a dialogue or reports the failure.
#include "analysis/StreamHelpers.h"
#include "analysis/forms/MemoLines.h"
#include "common/forms/Ansi.h"
#include "common/forms/Timer.h"
#include "device/ClockFrequency.h"
#include "device/Dispatcher.h"
#include "device/Frames.h"
#include "device/LinkTiming.h"
#include "device/QZnet.h"
#include "device/StatusAnswers.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/FormRd.h"
#include "shell/MainState.h"
#include "shell/forms/FormR.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>
#include <QPushButton>
#include <QSpinBox>

namespace {
constexpr uint32_t ColorGreen = 0x20B040;
constexpr uint32_t ColorLoadGreen = 0x00B040;
constexpr uint32_t ColorRed = 0x2040FF;
constexpr uint32_t ColorStateRed = 0x0040FF;
constexpr uint32_t ColorYellow = 0x00FFFF;
constexpr uint32_t ColorBlue = 0xF47E7B;
constexpr uint32_t ColorGrey = 0xD0E0E0;
constexpr uint32_t ColorSettingsGreen = 0x00D040;

const char* const NoNetworkText = "Cannot connect to Network !";
const char* const NoAnswerText = "Device answer not received !";

void SetQueryLeds(uint32_t bgr)
{
    SetPanelColor("QueryLED", bgr);
    SetPanelColor("Panel44", bgr);
    SetPanelColor("Panel83", bgr);
}

void SetTag(const char* name, int32_t tag)
{
    if (QWidget* w = FindControl(name))
        w->setProperty("Tag", tag);
}

int32_t TagOf(const char* name)
{
    QWidget* w = FindControl(name);
    return w ? w->property("Tag").toInt() : 0;
}

bool IsChecked(const char* name)
{
    auto* b = FindControlAs<QAbstractButton>(name);
    return b && b->isChecked();
}

void SetChecked(const char* name, bool on)
{
    if (auto* b = FindControlAs<QAbstractButton>(name))
        b->setChecked(on);
}

void SetEnabled(const char* name, bool on)
{
    if (QWidget* w = FindControl(name))
        w->setEnabled(on);
}

// The analyzer's controls are released after a failed or unanswered exchange.
void ReleaseAnalyzerControls()
{
    SetEnabled("StartAutoSpeedButton", true);
    SetChecked("StopAutoSpeedButton", true);
    SetEnabled("GetSampleButton", true);
    SetPanelColor("AutoManPanel", ColorRed);
    SetCaption("AutoManPanel", "Error");
}

std::string Grouped(uint32_t v) { return IntToStrSpaced(static_cast<int32_t>(v)); }

// A device answer too short for the fields that its request reads.
std::string IncompleteAnswerText(int32_t size)
{
    return "Incomplete device answer (" + std::to_string(size) + " bytes) !";
}

void Call(const std::function<void()>& f)
{
    if (f)
        f();
}

// Timer off, new tag and interval, on: how the dispatcher continues a machine.
void RearmTimer(const char* name, int32_t tag, int32_t interval)
{
    if (TTimer* t = FindTimer(name)) {
        t->SetEnabled(false);
        t->Tag = tag;
        t->SetInterval(interval);
        t->SetEnabled(true);
    }
}

void StartSendTo()
{
    if (FormRd)
        FormRd->StartSendTo(QZnet.DeviceIp);
}
} // namespace

void TFormR::AnswerTimerTimer()
{
    AnswerTimer->SetEnabled(false);
    if (FormRd)
        FormRd->ReleaseLink();
    ProcessDeviceAnswer();
}

void TFormR::ProcessDeviceAnswer()
{
    TQZnet& q = QZnet;
    const int32_t state = q.RequestState;
    switch (RouteAnswer(q.AnswerStatus, state)) {
    case TAnswerRoute::SendFailed:
        if (state == rsDeviceQuery)
            SetPanelColor(QueryLED, ColorYellow);
        if (state == rsArpIgmpTime || state == rsTsPortInterval)
            SetPanelColor(ARP_IGMP_Panel, ColorYellow);
        SetPanelColor("Panel44", PanelColor(QueryLED));
        SetPanelColor("Panel83", PanelColor(QueryLED));
        SetCaption(Label9, NoNetworkText);
        ReleaseAnalyzerControls();
        SetPanelColor("Panel81", ColorRed);
        SetPanelColor("Panel87", ColorRed);
        AddMemoLine("Memo6", " ");
        AddMemoLine("Memo6", std::string(" ") + NoNetworkText);
        return;

    case TAnswerRoute::ResetDone:
        SetQueryLeds(ColorGrey);
        SetCaption(CommentLabel1, "");
        SetCaption(Label9, "Reset Process finished");
        return;

    case TAnswerRoute::SecondQuery:
        q.RequestState = rsSecondQuery;
        SetQueryLeds(ColorBlue);
        AnswerTimer->SetInterval(LinkTiming.SecondQueryDelayMs);
        if (FormRd)
            FormRd->StartQuery2(q.DeviceIp);
        return;

    case TAnswerRoute::NoAnswer:
        switch (NoAnswerDisplay(state)) {
        case TNoAnswerDisplay::QueryLeds:
            SetQueryLeds(ColorRed);
            SetCaption(Label9, NoAnswerText);
            break;
        case TNoAnswerDisplay::DataRateLoad:
            SetPanelColor("Panel84", ColorRed);
            AddMemoLine("Memo4", " ");
            AddMemoLine("Memo4", " Time out !   Wait 10 ... 20 sec.");
            AddMemoLine("Memo4", " Read back the NCO Frequency.");
            AddMemoLine("Memo4", " Modify the NCO Frequency if it is necessary.");
            break;
        case TNoAnswerDisplay::IpDiagnostics:
            AddMemoLine("Memo6", " ");
            AddMemoLine("Memo6", std::string(" ") + NoAnswerText);
            break;
        case TNoAnswerDisplay::AsiDiagnostics:
            SetPanelColor("Panel81", ColorRed);
            break;
        case TNoAnswerDisplay::ArpIgmp:
            SetPanelColor(ARP_IGMP_Panel, ColorRed);
            SetCaption(ARP_IGMP_Label, NoAnswerText);
            break;
        case TNoAnswerDisplay::Multiformat:
            for (const char* p : {"Panel87", "Panel89", "Panel90", "Panel104"})
                SetPanelColor(p, ColorRed);
            break;
        case TNoAnswerDisplay::None:
            break;
        }
        SetCaption(CommentLabel1, std::string(NoAnswerText) + "    Check IP address and cable !");
        ReleaseAnalyzerControls();
        return;

    case TAnswerRoute::Evaluate:
        break;
    }

    switch (state) {
    case rsDeviceQuery:
        ShowIpStatusAnswer();
        return;
    case rsSecondQuery:
        ShowAsiIdentity();
        return;
    case rsAsiNcoSet: {
        AddMemoLine("Memo5", " Set NCO freqoency successfully completed.");
        AddMemoLine("Memo5", " ");
        SetCaption(CommentLabel1, ToAnsi(CommentLabel1->text()) + "    Set TS Clock Source and Packet Format ");
        q.RequestState = rsAsiClockOr;
        OutputSettings[1].Flags = IsChecked("RadioButton24") ? 0 : 0x800000;
        int32_t b = IsChecked("RadioButton23") ? 0x60 : 0x40;
        if (IsChecked("RadioButton22"))
            b = 0;
        SetTag("RadioButton22", b);
        q.CommandFrame = MarkerFrame(0x11, 0x02, std::string("\x00", 1) + static_cast<char>(b) + '\0' + "SetO_OR");
        AnswerTimer->SetInterval(LinkTiming.AnswerDelayMs);
        StartSendTo();
        return;
    }
    case rsAsiClockOr: {
        q.RequestState = rsAsiClockAnd;
        const int32_t b = (TagOf("RadioButton22") & 0xF0) | 0x9F;
        q.CommandFrame = MarkerFrame(0x11, 0x81, std::string("\xFF") + static_cast<char>(b) + "\xFF" + "Set_And");
        AnswerTimer->SetInterval(LinkTiming.AnswerDelayMs);
        StartSendTo();
        return;
    }
    case rsAsiClockAnd:
        SetPanelColor("Panel81", ColorSettingsGreen);
        AddMemoLine("Memo5", " Set Clock Source and Packet Format");
        AddMemoLine("Memo5", " process successfully completed.");
        for (const char* r : {"RadioButton22", "RadioButton23", "RadioButton24"})
            if (QWidget* w = FindControl(r))
                w->setStyleSheet("color: black");
        SetCaption(CommentLabel1, "");
        return;
    case rsAsiPcrFirst: {
        q.RequestState = rsAsiPcrSecond;
        const int32_t b = (TagOf("SpeedButton45") & 0xF0) | 0x7F;
        q.CommandFrame = MarkerFrame(0x11, 0x81, std::string("\xFF") + static_cast<char>(b) + "\xFF" + "Set_And");
        AnswerTimer->SetInterval(LinkTiming.AnswerDelayMs);
        StartSendTo();
        return;
    }
    case rsAsiPcrSecond:
        SetPanelColor("Panel81", ColorSettingsGreen);
        AddMemoLine("Memo5", TagOf("SpeedButton45") == 0 ? " PCR Corrector Switched Off" : " PCR Corrector Switched On");
        return;
    case rsDataRateLoad:
        SetPanelColor("Panel84", ColorLoadGreen);
        SetCaption(CommentLabel1, "Load Data Rate program successfully completed.");
        return;
    case rsArpIgmpTime:
        SetPanelColor(ARP_IGMP_Panel, ColorGreen);
        SetCaption(ARP_IGMP_Label, "ARP and IGMP Time programmed");
        return;
    case rsTsPortInterval:
        SetPanelColor(ARP_IGMP_Panel, ColorGreen);
        SetCaption(ARP_IGMP_Label, "TS Port Interval programmed");
        return;
    case 1001:
        q.RequestState = 1002;
        return;
    case 1002:
        q.RequestState = 1003;
        return;
    case 10001:
    case 10002:
    case 10003:
        q.RequestState = rsAsi6StatusQuery;
        q.CommandFrame = Asi6StatusQueryFrame();
        StartSendTo();
        return;
    case rsAsi6StatusQuery:
        ShowAsi6StatusAnswer();
        return;
    case rsIpDiagnosticsCharts: {
        TTimer* t = FindTimer("DiagnosticsTimer");
        if (t)
            t->SetEnabled(false);
        Call(DeviceAnswerHooks.ShowIPDataRateCharts);
        AdvanceChartClock();
        if (t) {
            t->SetInterval(900);
            if (t->Tag > 0)
                t->SetEnabled(true);
        }
        return;
    }
    case rsIpDiagnosticsReport:
        Call(DeviceAnswerHooks.ShowIPDiagnostics);
        return;
    case rsAsiDiagnosticsPanel:
    case rsAsiDiagnosticsReport: {
        TTimer* t = FindTimer("ASI_Diag_Timer");
        if (t)
            t->SetEnabled(false);
        Call(state == rsAsiDiagnosticsPanel ? DeviceAnswerHooks.ShowASIDiagnosticsPanel
                                            : DeviceAnswerHooks.ShowASIDiagnostics);
        if (t) {
            t->SetInterval(state == rsAsiDiagnosticsPanel ? 200 : 500);
            t->SetEnabled(true);
        }
        return;
    }
    case rsAsiProgrammingStep:
        if (TTimer* t = FindTimer("ASI_pgm_Timer")) {
            t->SetEnabled(false);
            t->Tag += 1;
        }
        Call(DeviceAnswerHooks.AsiProgrammerStep);
        return;
    case 35:
        RearmTimer("ProgrammerTimer", 1501, 20);
        return;
    case 36:
        RearmTimer("ProgrammerTimer", 1502, 20);
        return;
    case 38:
        ShowConnectionListPage();
        return;
    case 40:
        PidFilterErasePoll();
        return;
    case 41:
        SetPanelColor("Panel50", ColorGreen);
        RearmTimer("ProgrammerTimer", 1001, 20);
        return;
    case 42:
        RearmTimer("ProgrammerTimer", 1002, 20);
        return;
    case 50:
        EraseAllPoll();
        return;
    case 100:
        if (TTimer* t = FindTimer("ProgrammerTimer"))
            RearmTimer("ProgrammerTimer", t->Tag + 1, 100);
        return;
    case 101:
        if (TTimer* t = FindTimer("ProgrammerTimer"))
            RearmTimer("ProgrammerTimer", t->Tag, 10);
        return;
    case 10020:
        SetPanelColor("Panel87", 0xB0D0D0);
        Call(DeviceAnswerHooks.Asi6DiagnosticsReport);
        Call(DeviceAnswerHooks.ShowAsi6Status);
        return;
    case 10030:
        if (TTimer* t = FindTimer("ASI6PgmTimer")) {
            t->SetInterval(50);
            t->SetEnabled(true);
        }
        return;
    case 10040:
        if (TTimer* t = FindTimer("ASI6PgmTimer"))
            t->SetEnabled(true);
        return;
    case 10050:
    case 10100:
        if (TTimer* t = FindTimer("ASI6PgmTimer"))
            t->Tag += 1;
        return;
    default:
        break;
    }
    if (IsIpAnalyzerState(state) || IsAsiAnalyzerState(state))
        EndOfAnalyzerSample(IsIpAnalyzerState(state));
}

// ---- the IP remultiplexer's programming machine ------------------------------------

void TFormR::ShowConnectionListPage()
{
    TQZnet& q = QZnet;
    TTimer* t = FindTimer("ProgrammerTimer");
    if (t)
        t->SetEnabled(false);
    TListPageHead head;
    const TListPageResult r = AppendConnectionListPage(q.AnswerStream, q.AnswerStatus, q.ConnectionListStream, head);
    if (r == TListPageResult::Error) {
        SetCaption(CommentLabel1, "Reading Error !    Error found in the answer!");
        return;
    }
    SetCaption("Label62", "Number of Input IGMP Streams: \t" + Grouped(head.IgmpStreams));
    q.LoopCount = head.Entries;
    SetCaption("Label63", "Number of Input Streams (all): \t" + Grouped(head.DeviceEntries));
    SetPanelColor("Panel53", ColorGreen);
    if (t)
        RearmTimer("ProgrammerTimer", r == TListPageResult::Done ? 1511 : 1510, 20);
}

void TFormR::ShowPidFilterStates(uint8_t bits)
{
    SetPanelColor("Panel52", ColorGreen);
    const char* pid[] = {"Label58", "Label59", "Label60", "Label61"};
    for (int n = 1; n <= 4; ++n)
        SetCaption(pid[n - 1], "PID Filter - " + std::to_string(n) + ": \t" + ErasingText((bits >> (n - 1)) & 1));
}

void TFormR::PidFilterErasePoll()
{
    TQZnet& q = QZnet;
    uint8_t bits = 0;
    if (!ReadPidFilterStates(q.AnswerStream, q.AnswerStatus, bits))
        return; // too short: the machine's own time-out goes on
    ShowPidFilterStates(bits);
    if (bits != 0)
        return;
    TTimer* t = FindTimer("ProgrammerTimer");
    if (!t)
        return;
    t->SetEnabled(false);
    SetCaption(CommentLabel1, "PID Filter - " + std::to_string(SelectedOutput) +
                                  " successfully erased.   Erasing Time: " + std::to_string(t->Tag) +
                                  " sec.  Starting write process.");
    t->Tag = 1000;
    if (auto* g = FindControlAs<QProgressBar>("Gauge3"))
        g->setValue(512);
    t->SetInterval(2000);
    t->SetEnabled(true);
}

void TFormR::EraseAllPoll()
{
    TQZnet& q = QZnet;
    uint8_t pid = 0, psi = 0;
    if (!ReadPidFilterStates(q.AnswerStream, q.AnswerStatus, pid) ||
        !ReadPsiInserterStates(q.AnswerStream, q.AnswerStatus, psi))
        return; // too short: the machine's own time-out goes on
    ShowPidFilterStates(pid);
    TTimer* t = FindTimer("ProgrammerTimer");
    if (t && pid == 0 && t->Tag >= 3001 && t->Tag <= 3511)
        t->Tag = 3513;
    SetPanelColor("Panel70", ColorGreen);
    const char* labels[] = {"Label79", "Label80", "Label81", "Label82"};
    for (int n = 1; n <= 4; ++n)
        SetCaption(labels[n - 1], "PSI Inserter - " + std::to_string(n) + ": \t" + ErasingText((psi >> (n - 1)) & 1));
    if (t && psi == 0 && t->Tag >= 4001 && t->Tag <= 4511)
        t->Tag = 4513;
}

// ---- diagnostics chart clock and analyzer samples ------------------------------------

void TFormR::AdvanceChartClock()
{
    QWidget* chart = FindControl("Chart5");
    int32_t seconds = chart ? chart->property("Tag").toInt() : 0;
    if (auto* view = qobject_cast<QChartView*>(chart)) {
        const auto axes = view->chart()->axes(Qt::Horizontal);
        if (!axes.isEmpty()) {
            if (auto* axis = qobject_cast<QValueAxis*>(axes.first()); axis && seconds >= axis->max())
                axis->setRange(axis->min() + 100, axis->max() + 100);
        }
    }
    SetCaption(CommentLabel1, "Time: " + IntToStrSpaced(seconds) + " sec");
    if (chart)
        chart->setProperty("Tag", seconds + 1);
}

void TFormR::EndOfAnalyzerSample(bool ipInput)
{
    TQZnet& q = QZnet;
    auto* gauge = FindControlAs<QProgressBar>("Gauge1");
    if (gauge)
        gauge->setValue(gauge->value() + 30);
    Call(DeviceAnswerHooks.AnalyzeTsSample);
    if (gauge)
        gauge->setValue(gauge->value() + 5);
    if (q.AnalyzerMode != 0) {
        Call(ipInput ? DeviceAnswerHooks.NextIpAnalyzerInput : DeviceAnswerHooks.NextAsiAnalyzerInput);
        return;
    }
    q.AnalyzerPending = false;
    SetEnabled("Panel4", true);
    SetCaption(CommentLabel1, "End of Manual Analyzer process");
    if (TTimer* t = FindTimer("GaugeTimer"))
        t->SetEnabled(false);
    if (gauge) {
        gauge->setValue(gauge->maximum());
        QPalette p = gauge->palette();
        p.setColor(QPalette::Highlight, ColorFromBgr(0x20E040));
        gauge->setPalette(p);
    }
    SetPanelColor("GetSampleLED", 0xC0D0D0);
    SetEnabled("GetSampleButton", true);
    q.SampleStream.SetSize(0);
    q.WorkStream.SetSize(0);
    q.ScratchStream.SetSize(0);
}

// ---- IP remultiplexer status answer --------------------------------------------

void TFormR::ShowIpStatusAnswer()
{
    TQZnet& q = QZnet;
    TIpStatusAnswer s;
    if (!DecodeIpStatusAnswer(q.AnswerStream, q.AnswerStatus, s)) {
        SetQueryLeds(ColorRed);
        SetCaption(Label9, IncompleteAnswerText(q.AnswerStatus));
        return;
    }
    SetQueryLeds(ColorGreen);
    SetCaption(Label9, "Gigabit Answer received");
    std::string name;
    GetDeviceName(static_cast<int32_t>(s.DeviceType), q.SettingsFile, name);
    SetCaption(Label1, "Name: \t" + name);
    SetCaption(Label2, "Type: \t\t\tQZ-" + std::to_string(s.DeviceType));
    Label2->setProperty("Tag", static_cast<int>(s.DeviceType));
    SetCaption(Label3, "Serial Number: \t\t" + Grouped(s.SerialNumber));
    Label3->setProperty("Tag", static_cast<int>(s.SerialNumber));
    SetCaption(Label4, "Ethernet Controller: \t" + VersionText(s.VersionMajor, s.VersionMinor));
    SetCaption(Label11, ArpTimeText(s.ArpTime));
    {
        const QSignalBlocker b1(ARPTimeUD), b2(IGMPTimeUD);
        ARPTimeUD->setValue(s.ArpTime);
        IGMPTimeUD->setValue(s.IgmpTime);
    }
    SetCaption(Label12, IgmpTimeText(s.IgmpTime));
    SetCaption(TSport_maxLabel, "TS Port Upper Limit: \t" + Grouped(s.PortUpperLimit));
    SetCaption(TSport_minLabel, "TS Port Lower Limit: \t" + Grouped(s.PortLowerLimit));
    TimeProgrammerButton->setEnabled(true);
    TSportIntervalButton->setEnabled(true);
    SetChecked("CheckBox30", (s.InputFilter & 0x02) != 0);
    SetChecked("CheckBox31", (s.InputFilter & 0x04) != 0);
    SetPanelColor("Panel50", ColorGreen);
    const char* pid[] = {"Label58", "Label59", "Label60", "Label61"};
    const char* psi[] = {"Label79", "Label80", "Label81", "Label82"};
    for (int n = 1; n <= 4; ++n)
        SetCaption(pid[n - 1], "PID Filter - " + std::to_string(n) + ": \t" +
                                   ErasingText((s.PidFilterStates >> (n - 1)) & 1));
    SetPanelColor("Panel52", ColorGreen);
    q.TsPortOffset = static_cast<int32_t>(s.TsPortOffset);
    SetCaption("Label51", "TS Port Offset:  " + Grouped(s.TsPortOffset));
    SetCaption("Edit4", "  " + std::to_string(s.TsPortOffset));
    SetPanelColor("Panel49", ColorGreen);
    SetCaption("Label62", "Number of Input IGMP Streams: \t" + Grouped(s.IgmpStreams));
    SetCaption("Label63", "Number of Input Streams (all): \t" + Grouped(s.AllStreams));
    SetPanelColor("Panel53", ColorGreen);
    for (int n = 1; n <= 4; ++n)
        SetCaption(psi[n - 1], "PSI Inserter - " + std::to_string(n) + ": \t" + ErasingText(s.PsiStates[n] & 1));
    SetPanelColor("Panel70", ColorGreen);
    for (int n = 1; n <= 4; ++n) {
        OutputReadback[n].Flags = static_cast<uint32_t>(s.OutputFlags[n]) << 16;
        OutputReadback[n].PllFrequency = ClockFrequency25(s.PllDivider[n], s.PllWord[n]);
        OutputReadback[n].PcrCorrector = (s.PcrBits >> (n - 1)) & 1;
        OutputSettings[n].PcrCorrector = OutputReadback[n].PcrCorrector;
    }
    SetPanelColor("Panel14", ColorLoadGreen);
    for (int n = 1; n <= 4; ++n)
        OutputReadback[n].NcoFrequency = static_cast<int32_t>(s.Nco[n]);
    if (DeviceAnswerHooks.ShowOutputClockSettings)
        DeviceAnswerHooks.ShowOutputClockSettings();
    for (int n = 1; n <= 4; ++n) {
        OutputSettings[n].NcoFrequency = OutputReadback[n].NcoFrequency;
        OutputSettings[n].PllFrequency = OutputReadback[n].PllFrequency;
        OutputSettings[n].Flags = OutputReadback[n].Flags;
    }
    auto* programmer = findChild<TTimer*>("ProgrammerTimer");
    const bool listLoad = programmer && programmer->Tag == 1500;
    if (!listLoad && DeviceAnswerHooks.RefreshActivePage)
        DeviceAnswerHooks.RefreshActivePage();
}

// ---- ASI remultiplexer family: identity -------------------------------------------

void TFormR::ShowAsiIdentity()
{
    TQZnet& q = QZnet;
    TAsiIdentity s;
    if (!DecodeAsiIdentity(q.AnswerStream, q.AnswerStatus, s)) {
        SetQueryLeds(ColorRed);
        SetCaption(Label9, IncompleteAnswerText(q.AnswerStatus));
        return;
    }
    SetQueryLeds(ColorGreen);
    SetCaption(Label9, "QZ-Net Answer received");
    std::string name;
    GetDeviceName(static_cast<int32_t>(s.DeviceType), q.SettingsFile, name);
    SetCaption(Label1, "Name: \t" + name);
    Label2->setProperty("Tag", static_cast<int>(s.DeviceType));
    SetCaption(Label2, "Type: \t\t\tQZ-" + std::to_string(s.DeviceType));
    switch (s.DeviceType) {
    case 7201:
    case 7202:
        SetChecked("CheckBox60", true);
        for (const char* c : {"CheckBox61", "CheckBox62", "CheckBox63", "CheckBox4", "CheckBox5", "CheckBox6",
                              "CheckBox7", "CheckBox8", "CheckBox9"})
            SetChecked(c, false);
        SelectedAsi &= 0x03;
        break;
    case 7204:
        SetChecked("CheckBox60", true);
        SetChecked("CheckBox61", true);
        for (const char* c : {"CheckBox62", "CheckBox63", "CheckBox6", "CheckBox7", "CheckBox8", "CheckBox9"})
            SetChecked(c, false);
        SelectedAsi &= 0x0F;
        break;
    case 7208:
        for (const char* c : {"CheckBox60", "CheckBox61", "CheckBox62", "CheckBox63"})
            SetChecked(c, true);
        break;
    default:
        break;
    }
    SetCaption(Label3, "Serial Number: \t\t" + Grouped(s.SerialNumber));
    SetCaption(Label12, "IGMP Report Switched Off !");
    SetCaption(Label11, "ARP Repetition Time:  " + std::to_string(s.ArpSeconds()) + " s");
    SetCaption(TSport_minLabel, std::string("IP TV Option \t\t") + (s.IpTvOption ? "Yes" : "None"));
    SetCaption(TSport_maxLabel, "Ethernet Controller \t100 Mbit/s");
    SetCaption(Label4, "Ethernet Controller: \t" + VersionText(s.VersionMajor, s.VersionMinor));
    TimeProgrammerButton->setEnabled(false);
    TSportIntervalButton->setEnabled(false);
    if (q.AnalyzerPending && DeviceAnswerHooks.StartAsiAutoAnalyzer)
        DeviceAnswerHooks.StartAsiAutoAnalyzer();
}

// ---- multiformat remultiplexer status answer -------------------------------------

void TFormR::ShowAsi6StatusAnswer()
{
    TQZnet& q = QZnet;
    SetPanelColor("Panel87", ColorGreen);
    if (auto* m = FindControlAs<QPlainTextEdit>("Memo8"))
        m->clear();
    TAsi6StatusAnswer s;
    if (!DecodeAsi6StatusAnswer(q.AnswerStream, q.AnswerStatus, s)) {
        SetCaption(CommentLabel1, IncompleteAnswerText(q.AnswerStatus));
        return;
    }
    if (s.ControllerKind != 0x45) {
        SetCaption(CommentLabel1, "Device controller not found !");
        return;
    }
    if (s.ControllerModel != 26) {
        SetCaption(CommentLabel1, "QZ-7206 Controller not found!");
        return;
    }
    SetCaption(CommentLabel1, "");
    const int32_t nco = static_cast<int32_t>(s.Nco);
    SetCaption("Edit14", "  " + std::to_string(nco) + " Hz");
    SetTag("Edit14", nco);
    OutputSettings[1].NcoFrequency = nco;
    OutputReadback[1].NcoFrequency = nco;
    const int32_t pll = ClockFrequency27(s.PllDivider, s.PllWord);
    SetCaption("Edit15", "  " + std::to_string(pll) + " Hz");
    SetTag("Edit15", pll);
    OutputSettings[1].PllFrequency = pll;
    OutputReadback[1].PllFrequency = pll;
    SetCaption("Label189", (s.PidFilterState & 1) ? "PID Filter State:    Erasing" : "PID Filter State:    Working");
    SetCaption("Label190", (s.PsiInserterState & 1) ? "PSI Inserter State: Erasing" : "PSI Inserter State: Working");
    const char* lamps[] = {"Panel99", "Panel100", "Panel103"};
    for (int i = 0; i < 3; ++i)
        SetPanelColor(lamps[i], ((s.StatusBits >> i) & 1) ? ColorStateRed : ColorGreen);
    if (QWidget* w = FindControl("RadioGroup8"))
        w->setProperty("ItemIndex", static_cast<int>(s.PcrCorrector));
    Asi6GeneralFilter = static_cast<int32_t>(s.GeneralFilter);
    for (int i = 0; i < 6; ++i) {
        SetChecked(("CheckBox" + std::to_string(18 + i)).c_str(), (s.GeneralFilter >> i) & 1);
        SetChecked(("CheckBox" + std::to_string(24 + i)).c_str(), (s.GeneralFilter >> (16 + i)) & 1);
        SetChecked(("CheckBox" + std::to_string(76 + i)).c_str(), (s.GeneralFilter >> (24 + i)) & 1);
    }
    SetPanelColor("Panel104", ColorGreen);
    if (QWidget* w = FindControl("RadioGroup6"))
        w->setProperty("ItemIndex", (s.OutputFlags & 0x80) ? 0 : 1);
    SetChecked("PSIpriorityASICheckBox", (s.OutputFlags & 0x20) != 0);
    if (QWidget* w = FindControl("RadioGroup7"))
        w->setProperty("ItemIndex", s.ClockSourceItem());
    SetPanelColor("Panel89", ColorGreen);
    SetPanelColor("Panel90", ColorGreen);
    if (auto* memo = FindControlAs<QPlainTextEdit>("Memo9")) {
        memo->clear();
        for (const AnsiString& line : Asi6SettingsReport(s, pll))
            memo->appendPlainText(FromAnsi(line));
        ReloadMemoLines(memo);
    }
}
