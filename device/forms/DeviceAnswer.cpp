// The answer dispatcher: one run after every exchange that switches on
// AnswerTimer. It looks at AnswerStatus, then at RequestState, and routes the
// answer to the handler of the machine that started the exchange (see
// AnswerHandlers.h), or reports the failure.
#include "device/forms/AnswerHandlers.h"

#include "analysis/forms/AnalyzerPanel.h"
#include "common/forms/Ansi.h"
#include "common/forms/Timer.h"
#include "device/asi/forms/AsiProgrammerPage.h"
#include "device/clock/forms/DataRatePage.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DevicePanel.h"
#include "device/forms/DiagnosticsPage.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/link/Dispatcher.h"
#include "device/link/forms/FormRd.h"
#include "device/link/LinkTiming.h"
#include "device/multiformat/forms/MultiformatPage.h"
#include "state/forms/Frame.h"
#include "state/LinkGate.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace DeviceAnswer {

const char* const NoNetworkText = "Cannot connect to Network !";
const char* const NoAnswerText = "Device answer not received !";

void SetComment(TFrame& Form, const std::string& text) { SetCaption(Form.CommentLabel1, text); }

void ReleaseAnalyzerControls()
{
    TAnalyzerPanel* a = AnalyzerPanel();
    if (!a)
        return;
    if (a->StartAutoSpeedButton)
        a->StartAutoSpeedButton->setEnabled(true);
    if (a->StopAutoSpeedButton)
        a->StopAutoSpeedButton->setChecked(true);
    if (a->GetSampleButton)
        a->GetSampleButton->setEnabled(true);
    SetPanelColor(a->AutoManPanel, ColorRed);
    SetCaption(a->AutoManPanel, "Error");
}

std::string IncompleteAnswerText(int32_t size)
{
    return "Incomplete device answer (" + std::to_string(size) + " bytes) !";
}

void StartSendTo()
{
    // The dispatcher continues for the holder of the exchange it evaluates.
    if (FormRd)
        FormRd->StartSendTo(QZnet.DeviceIp, LinkGate.Holder());
}

namespace {

// AnswerStatus < 0: the exchange or capture failed.
void ShowSendFailure(TFrame& Form, TDevicePanel& p, int32_t state)
{
    if (state == rsDeviceQuery)
        SetPanelColor(p.QueryLED, ColorYellow);
    if (state == rsArpIgmpTime || state == rsTsPortInterval)
        SetPanelColor(p.ARP_IGMP_Panel, ColorYellow);
    // The lamps and reports of the failure are shown on every page that has
    // them, each page built for it so that it shows them when it opens.
    const uint32_t led = PanelColor(p.QueryLED);
    if (TIpProgrammerPage* ip = Form.IpProgrammerPage.Get())
        SetPanelColor(ip->Panel44, led);
    if (TDataRatePage* d = Form.DataRatePage.Get())
        SetPanelColor(d->Panel83, led);
    SetCaption(p.Label9, NoNetworkText);
    ReleaseAnalyzerControls();
    if (TAsiProgrammerPage* asi = Form.AsiProgrammerPage.Get())
        SetPanelColor(asi->Panel81, ColorRed);
    if (TMultiformatPage* m = Form.MultiformatPage.Get())
        SetPanelColor(m->Panel87, ColorRed);
    if (TDiagnosticsPage* d = Form.DiagnosticsPage.Get()) {
        AddMemoLine(d->Memo6, " ");
        AddMemoLine(d->Memo6, " " + std::string(NoNetworkText));
    }
}

// AnswerStatus = 0: no answer to a device command.
void ShowNoAnswer(TFrame& Form, TDevicePanel& p, int32_t state)
{
    switch (NoAnswerDisplay(state)) {
    case TNoAnswerDisplay::QueryLeds:
        p.SetQueryLeds(ColorRed);
        SetCaption(p.Label9, NoAnswerText);
        break;
    case TNoAnswerDisplay::DataRateLoad:
        if (TDataRatePage* d = Form.DataRatePage) {
            SetPanelColor(d->Panel84, ColorRed);
            AddMemoLine(d->Memo4, " ");
            AddMemoLine(d->Memo4, " Time out !   Wait 10 ... 20 sec.");
            AddMemoLine(d->Memo4, " Read back the NCO Frequency.");
            AddMemoLine(d->Memo4, " Modify the NCO Frequency if it is necessary.");
        }
        break;
    case TNoAnswerDisplay::IpDiagnostics:
        if (TDiagnosticsPage* d = Form.DiagnosticsPage.IfBuilt()) {
            AddMemoLine(d->Memo6, " ");
            AddMemoLine(d->Memo6, " " + std::string(NoAnswerText));
        }
        break;
    case TNoAnswerDisplay::AsiDiagnostics:
        if (TAsiProgrammerPage* asi = Form.AsiProgrammerPage.Get())
            SetPanelColor(asi->Panel81, ColorRed);
        break;
    case TNoAnswerDisplay::ArpIgmp:
        SetPanelColor(p.ARP_IGMP_Panel, ColorRed);
        SetCaption(p.ARP_IGMP_Label, NoAnswerText);
        break;
    case TNoAnswerDisplay::Multiformat:
        if (TMultiformatPage* m = Form.MultiformatPage)
            for (QLabel* l : {m->Panel87, m->Panel89, m->Panel90, m->Panel104})
                SetPanelColor(l, ColorRed);
        break;
    case TNoAnswerDisplay::None:
        break;
    }
    std::string comment = NoAnswerText;
    comment += "    Check IP address and cable !";
    SetComment(Form, comment);
    ReleaseAnalyzerControls();
}

// An exchange that got no answer: the machine that started it takes it.
void ExchangeLost(TFrame& Form, int32_t state)
{
    if (state == rsAsiProgrammingStep)
        AsiProgrammerHandOff(Form); // the dialogue's own time-out decides
    MultiformatExchangeLost(Form, state);
}

} // namespace

void Dispatch(TFrame& Form)
{
    TQZnet& q = QZnet;
    TDevicePanel* panel = Form.DevicePanel;
    if (!panel)
        return; // no device panel: nothing shows a result
    TDevicePanel& p = *panel;
    // The programmer page's machines take the result of the exchanges they
    // started, answered or not.
    if (TIpProgrammerPage* ip = Form.IpProgrammerPage.IfBuilt())
        ip->ExchangeResult();
    const int32_t state = q.RequestState;
    switch (RouteAnswer(q.AnswerStatus, state)) {
    case TAnswerRoute::SendFailed:
        ShowSendFailure(Form, p, state);
        ExchangeLost(Form, state);
        return;

    case TAnswerRoute::ResetDone:
        p.SetQueryLeds(ColorGrey);
        SetComment(Form, "");
        SetCaption(p.Label9, "Reset Process finished");
        return;

    case TAnswerRoute::SecondQuery:
        q.RequestState = rsSecondQuery;
        p.SetQueryLeds(ColorBlue);
        p.AnswerTimer->SetInterval(LinkTiming.SecondQueryDelayMs);
        if (FormRd)
            FormRd->StartQuery2(q.DeviceIp, LinkGate.Holder()); // for the holder of the first query
        return;

    case TAnswerRoute::NoAnswer:
        ShowNoAnswer(Form, p, state);
        ExchangeLost(Form, state);
        return;

    case TAnswerRoute::Evaluate:
        break;
    }

    switch (state) {
    case rsDeviceQuery:
        ShowIpStatusAnswer(Form);
        return;
    case rsSecondQuery:
        ShowAsiIdentity(Form);
        return;
    case rsDataRateLoad:
        DataRateLoaded(Form);
        return;
    case rsArpIgmpTime:
    case rsTsPortInterval:
        DeviceTimesProgrammed(Form, state);
        return;

    case rsAsiNcoSet:
    case rsAsiClockOr:
    case rsAsiClockAnd:
    case rsAsiPcrFirst:
    case rsAsiPcrSecond:
        AsiSettingsStep(Form, state);
        return;

    case rsIpDiagnosticsCharts:
    case rsIpDiagnosticsReport:
    case rsAsiDiagnosticsPanel:
    case rsAsiDiagnosticsReport:
        DiagnosticsStep(Form, state);
        return;

    case rsAsiProgrammingStep:
        AsiProgrammerHandOff(Form);
        return;

    case rsConnectionListFrame:
    case rsConnectionListLastFrame:
    case rsConnectionListRead:
    case rsPidFilterErasePoll:
    case rsPidFilterFrame:
    case rsPidFilterLastFrame:
    case rsEraseAllPoll:
    case rsProgrammerNextStep:
    case rsProgrammerSameStep:
        IpProgrammerHandOff(Form, state);
        return;

    case rsPsiReadbackStatus:
    case rsPsiReadbackSectors:
        ReadbackHandOff(Form, state);
        return;

    case rsAsi6StatusQuery:
    case rsAsi6GeneralSettings:
    case rsAsi6PcrCorrector:
    case rsAsi6GeneralFilter:
    case rsAsi6Diagnostics:
    case rsAsi6PidReadbackPage:
    case rsAsi6PidLoad:
    case rsAsi6PsiStep:
    case rsAsi6PsiBlockWrite:
    case rsAsi6PsiReadback:
        MultiformatStep(Form, state);
        return;

    default:
        break;
    }
    // Any other state (idle, the fast PID read, the PSI read-back's start and
    // block states, the PSI block writes, the TS file analysis) needs nothing.
    if (IsIpAnalyzerState(state) || IsAsiAnalyzerState(state))
        EndOfAnalyzerSample(Form, IsIpAnalyzerState(state));
}

} // namespace DeviceAnswer
