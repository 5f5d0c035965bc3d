// The ticks of the diagnostics cycles: DiagnosticsTimer (IP remultiplexer
// charts), ASI_Diag_Timer (the ASI remultiplexer's step machine) and
// ASI6Timer (the multiformat remultiplexer's status cycle). A tick that falls
// due while another exchange is still outstanding is held back to a short
// retry and does not count; a tick while a programming or read-back dialogue
// of the same device runs (IP programmer page, ASI programmer page, multiformat
// panel) is skipped, so the dialogue's request state and the answer it waits
// for stay its own; a tick after the device or the controller view changed
// ends the cycles.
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

bool LinkBusy()
{
    return !FormRd || FormRd->Busy();
}
} // namespace

bool TDiagnosticsPage::IpDialogueRunning() const
{
    const TIpProgrammerPage* ip = form_->IpProgrammerPage.IfBuilt();
    return ip && ip->DialogueRunning();
}

bool TDiagnosticsPage::AsiDialogueRunning() const
{
    const TAsiProgrammerPage* asi = form_->AsiProgrammerPage.IfBuilt();
    return asi && asi->DialogueRunning();
}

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
    if (LinkBusy()) {
        t->SetInterval(StepIntervalMs(HeldBackMs));
        t->SetEnabled(true);
        return;
    }
    if (IpDialogueRunning()) {
        t->SetEnabled(true); // the cycle goes on after the dialogue
        return;
    }
    QZnet.RequestState = rsIpDiagnosticsCharts;
    QZnet.CommandFrame = QueryFrame();
    t->SetEnabled(true);
    form_->AnswerTimer->SetInterval(StepIntervalMs(StepAnswerMs));
    FormRd->StartSendTo(QZnet.DeviceIp);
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
    if (LinkBusy()) {
        t->SetInterval(StepIntervalMs(HeldBackMs));
        t->SetEnabled(true);
        return;
    }
    if (AsiDialogueRunning()) {
        t->SetInterval(StepIntervalMs(AsiStepMs));
        t->SetEnabled(true); // the steps go on after the dialogue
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
        return; // the timer stays off
    }
    if (!tick.Send)
        return;
    QZnet.RequestState = tick.RequestState;
    QZnet.CommandFrame = AsiDiagnosticsFrame(tick);
    t->SetEnabled(true);
    form_->AnswerTimer->SetInterval(StepIntervalMs(StepAnswerMs));
    FormRd->StartSendTo(QZnet.DeviceIp);
}

void TDiagnosticsPage::ASI6TimerTimer()
{
    TTimer* t = form_->ASI6Timer;
    t->SetEnabled(false);
    if (CycleContextChanged()) {
        StopCycles();
        return;
    }
    if (LinkBusy()) {
        if (ASI6_Run_SpeedButton->isChecked()) {
            t->SetInterval(StepIntervalMs(HeldBackMs));
            t->SetEnabled(true);
        }
        return;
    }
    if (const TMultiformatPage* m = form_->MultiformatPage.IfBuilt(); m && m->DialogueRunning()) {
        // The tick is skipped; the cycle goes on afterwards.
        t->SetInterval(StepIntervalMs(Asi6CycleMs));
        if (ASI6_Run_SpeedButton->isChecked())
            t->SetEnabled(true);
        return;
    }
    SetCaption(Label180, "Time: " + std::to_string(TagOf(Chart10)) + " sec");
    SetTag(Chart10, TagOf(Chart10) + 1);
    ShowAsi6Status(); // what the previous cycle fetched
    QZnet.RequestState = rsAsi6GeneralSettings;
    QZnet.CommandFrame = Asi6StatusQueryFrame();
    if (TMultiformatPage* m = form_->MultiformatPage)
        SetPanelColor(m->Panel87, Asi6RequestGreen);
    FormRd->StartSendTo(QZnet.DeviceIp);
    t->SetInterval(StepIntervalMs(Asi6CycleMs));
    if (ASI6_Run_SpeedButton->isChecked())
        t->SetEnabled(true);
}
