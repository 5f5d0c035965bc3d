// The ticks of the diagnostics cycles: DiagnosticsTimer (IP remultiplexer
// charts), ASI_Diag_Timer (the ASI remultiplexer's step machine) and
// ASI6Timer (the multiformat remultiplexer's status cycle). Each tick asks the
// device link's gate (LinkGate) for its one exchange (Cycle): a tick that falls
// due while another holder has the link (a command, a dialogue between its
// steps, the analyzer, or its own exchange still out) is held back to a short
// retry and does not count, so the holder's request state and the answer it
// waits for stay its own. The ASI report (the settings read back) holds the
// link from its press to its last step. A tick after the device or the
// controller view changed ends the cycles.
#include "device/forms/DiagnosticsPage.h"

#include "common/forms/Timer.h"
#include "common/StreamHelpers.h"
#include "device/asi/AsiDiagnosticsMachine.h"
#include "device/asi/forms/AsiProgrammerPage.h"
#include "device/forms/DeviceControls.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/link/forms/FormRd.h"
#include "device/link/Frames.h"
#include "device/link/LinkTiming.h"
#include "device/multiformat/forms/MultiformatPage.h"
#include "state/forms/Frame.h"
#include "state/LinkGate.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>
#include <QtCharts/QChartView>

namespace {
constexpr int32_t IpCycleMs = 900;
constexpr int32_t AsiStepMs = 1000;
constexpr int32_t Asi6CycleMs = 1000;
constexpr int32_t HeldBackMs = 100;
constexpr int32_t StepAnswerMs = 100;
constexpr uint32_t Asi6RequestGreen = 0x10D040;

// A tick that cannot have the link: a short retry that does not count.
void HoldBack(TTimer* t)
{
    t->SetInterval(StepIntervalMs(HeldBackMs));
    t->SetEnabled(true);
}

// The tick's exchange for By (which holds the link); a refused start gives
// the link back.
void StartTickExchange(TLinkHolder By)
{
    if (!FormRd || !FormRd->StartSendTo(QZnet.DeviceIp, By))
        LinkGate.Release(By);
}
} // namespace

void TDiagnosticsPage::DiagnosticsTimerTimer()
{
    TTimer* t = form_->DiagnosticsTimer;
    t->SetEnabled(false);
    t->SetInterval(StepIntervalMs(IpCycleMs));
    if (t->Tag <= 0)
        return; // stopped: the cycle has ended
    if (CycleContextChanged()) {
        StopCycles();
        return;
    }
    if (!FormRd || !LinkGate.TryAcquire(TLinkHolder::Cycle)) {
        HoldBack(t); // the cycle goes on after the holder
        return;
    }
    QZnet.RequestState = rsIpDiagnosticsCharts;
    QZnet.CommandFrame = QueryFrame();
    t->SetEnabled(true);
    form_->AnswerTimer->SetInterval(StepIntervalMs(StepAnswerMs));
    StartTickExchange(TLinkHolder::Cycle);
}

void TDiagnosticsPage::ASI_Diag_TimerTimer()
{
    TTimer* t = form_->ASI_Diag_Timer;
    t->SetEnabled(false);
    const bool reportMode = TagOf(SpeedButton44) == 1;
    if (t->Tag > 0 && CycleContextChanged()) {
        StopCycles();
        SetTag(SpeedButton44, 0);
        return;
    }
    // The report holds the link from its press to its last step; a cycle's
    // tick takes it for its one exchange. Either waits while an exchange (its
    // own too) is out.
    const TLinkHolder by = reportMode ? TLinkHolder::AsiSettingsReadBack : TLinkHolder::Cycle;
    if (!FormRd || LinkGate.Out() || (!LinkGate.HeldBy(by) && !LinkGate.TryAcquire(by))) {
        HoldBack(t); // the steps go on after the holder
        return;
    }
    t->SetInterval(StepIntervalMs(AsiStepMs));
    SetTag(Chart6, TagOf(Chart6) + 1);
    SetCaption(Label117, "Test Cycle: " + IntToStrSpaced(TagOf(Chart6)));
    const TAsiDiagnosticsTick tick = AsiDiagnosticsTick(t->Tag, DeviceType(), reportMode);
    t->Tag = tick.Step;
    SetTag(Memo7, tick.StepWord);
    Gauge6->setValue(std::clamp(tick.Step, Gauge6->minimum(), Gauge6->maximum()));
    if (tick.ReportEnded) {
        SetTag(SpeedButton44, 0);
        LinkGate.Release(by);
        return; // the timer stays off
    }
    if (!tick.Send) {
        LinkGate.Release(by);
        return;
    }
    QZnet.RequestState = tick.RequestState;
    QZnet.CommandFrame = AsiDiagnosticsFrame(tick);
    t->SetEnabled(true);
    form_->AnswerTimer->SetInterval(StepIntervalMs(StepAnswerMs));
    StartTickExchange(by);
}

void TDiagnosticsPage::ASI6TimerTimer()
{
    TTimer* t = form_->ASI6Timer;
    t->SetEnabled(false);
    if (CycleContextChanged()) {
        StopCycles();
        return;
    }
    if (!FormRd || !LinkGate.TryAcquire(TLinkHolder::Cycle)) {
        if (ASI6_Run_SpeedButton->isChecked())
            HoldBack(t); // the cycle goes on after the holder
        return;
    }
    SetCaption(Label180, "Time: " + std::to_string(TagOf(Chart10)) + " sec");
    SetTag(Chart10, TagOf(Chart10) + 1);
    ShowAsi6Status(); // what the previous cycle fetched
    QZnet.RequestState = rsAsi6GeneralSettings;
    QZnet.CommandFrame = Asi6StatusQueryFrame();
    if (TMultiformatPage* m = form_->MultiformatPage)
        SetPanelColor(m->Panel87, Asi6RequestGreen);
    StartTickExchange(TLinkHolder::Cycle);
    t->SetInterval(StepIntervalMs(Asi6CycleMs));
    if (ASI6_Run_SpeedButton->isChecked())
        t->SetEnabled(true);
}
