// The IP remultiplexer's programming machine (ProgrammerTimer) on the page:
// every tick runs one step of the machine; the exchanges it asks for go
// through the device link one at a time, and when one ends the dispatcher
// hands its result back here and moves the machine on (only through the
// timer's Tag, Interval and Enabled).
#include "device/forms/AnswerHandlers.h"

#include "analysis/ReportStore.h"
#include "common/forms/Ansi.h"
#include "common/forms/Timer.h"
#include "common/StreamHelpers.h"
#include "device/forms/DeviceControls.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/link/forms/FormRd.h"
#include "device/link/Frames.h"
#include "device/link/LinkTiming.h"
#include "device/link/StatusAnswers.h"
#include "state/forms/Frame.h"
#include "state/LinkGate.h"
#include "state/MainState.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace {
constexpr int32_t HeldBackMs = 50;
} // namespace

// ---- the page's side ------------------------------------------------------------------

int32_t TIpProgrammerPage::Scaled(int32_t intervalMs) const
{
    const int64_t v = static_cast<int64_t>(intervalMs) * LinkTiming.StepIntervalPercent / 100;
    return static_cast<int32_t>(std::clamp<int64_t>(v, 1, 600000));
}

std::string TIpProgrammerPage::AnswerBytes() const
{
    const TMemoryStream& s = QZnet.AnswerStream;
    const int64_t n = std::clamp<int64_t>(QZnet.AnswerStatus, 0, s.Size());
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(n));
}

bool TIpProgrammerPage::StartExchange(const std::string& Frame, int32_t RequestState, int32_t AnswerTimerMs,
                                      bool Fast, TOwner Owner)
{
    // Only the dialogue that holds the link writes its request.
    const TLinkHolder by = Owner == TOwner::Programmer ? TLinkHolder::IpProgramming : TLinkHolder::IpReadBack;
    if (!FormRd || !LinkGate.MayStart(by))
        return false;
    QZnet.CommandFrame = Frame;
    QZnet.RequestState = RequestState;
    form_->AnswerTimer->SetInterval(AnswerTimerMs);
    const bool started = Fast ? FormRd->StartFastSendTo(QZnet.DeviceIp, by) : FormRd->StartSendTo(QZnet.DeviceIp, by);
    if (started)
        owner_ = Owner;
    return started;
}

void TIpProgrammerPage::PrepareProgrammer()
{
    const int n = SelectedOutput >= 1 && SelectedOutput <= 4 ? SelectedOutput : 1;
    TIpProgrammerContext& c = context_;
    c.SelectedOutput = n;
    c.TsPortOffset = QZnet.TsPortOffset;
    c.ProgramDir = QZnet.ProgramDir;
    c.ProjectName = ProjectName;
    c.ConnectionList = &QZnet.ConnectionListStream;
    c.InserterProgram = &QZnet.InserterProgramStream;
    c.TableReport = &QZnet.TableReportStream[static_cast<size_t>(n)];
    for (int m = 1; m <= 12; ++m) {
        const TInserterEntry& e = PsiInserters[static_cast<size_t>(n)][static_cast<size_t>(m)];
        TPsiInserterSetting& s = c.Inserters[static_cast<size_t>(m)];
        s.Enabled = e.Enabled;
        s.Reprogram = e.Reprogram;
        s.LoadUserPgm = e.LoadUserPgm;
        s.StartAddress = e.StartAddress;
        s.ProgramBlocks = e.BlockCount;
    }
    c.UserBreak = QZnet.UserBreak;
    psiRun_ = false;
    psiOutput_ = n;
}

// An inserter that got the empty program is switched off: its entry and, for
// the output on the page, its "Switched On" box follow the machine.
void TIpProgrammerPage::ReflectInserterStates()
{
    if (!psiRun_)
        return;
    const size_t n = static_cast<size_t>(psiOutput_);
    const bool shown = psiOutput_ == (SelectedOutput >= 1 && SelectedOutput <= 4 ? SelectedOutput : 1);
    for (size_t m = 1; m <= 12; ++m) {
        TInserterEntry& e = PsiInserters[n][m];
        const TPsiInserterSetting& s = context_.Inserters[m];
        e.BlockCount = s.ProgramBlocks;
        if (e.Enabled && !s.Enabled) {
            e.Enabled = false;
            if (shown) {
                SetTag(SwitchedOn[1], 1);
                SwitchedOn[m]->setChecked(false);
                SetTag(SwitchedOn[1], 0);
            }
        }
    }
}

void TIpProgrammerPage::ApplyProgrammer(const TProgrammerAction& a)
{
    TTimer* t = form_->ProgrammerTimer;
    t->SetEnabled(false);
    t->Tag = a.Tag;
    t->SetInterval(Scaled(a.Interval));
    if (a.Tag >= psPsiInserterStart && a.Tag <= psPsiInserterDone)
        psiRun_ = true;
    if (a.Status)
        SetComment(*a.Status);
    SetGauge(a.GaugeColor, a.GaugeMax, a.GaugeProgress);
    if (a.Panel50)
        SetPanelColor(Panel50, *a.Panel50);
    for (size_t m = 1; m <= 12; ++m)
        if (a.InserterLamp[m])
            SetPanelColor(InserterPanels[m], *a.InserterLamp[m]);
    if (a.ListIgmpStreams)
        SetCaption(Label62, "Number of Input IGMP Streams: \t" + IntToStrSpaced(static_cast<int32_t>(*a.ListIgmpStreams)));
    if (a.ListDeviceEntries) {
        SetCaption(Label63,
                   "Number of Input Streams (all): \t" + IntToStrSpaced(static_cast<int32_t>(*a.ListDeviceEntries)));
        SetPanelColor(Panel53, DeviceAnswer::ColorGreen);
    }
    if (a.ShowConnectionList || a.Outcome != TProgrammerOutcome::Running)
        ShowConnectionList();
    ReflectInserterStates();
    if (a.Outcome != TProgrammerOutcome::Running)
        psiRun_ = false;
    QZnet.LoopCount = machine_->LoopCount();
    if (a.Send && !StartExchange(a.Frame, a.RequestState, a.AnswerTimerMs, false, TOwner::Programmer))
        machine_->ExchangeEnded(asNotSent, std::string()); // taken as a failed send at the next tick
    t->SetEnabled(a.Enabled);
    // The end of a run gives the link back (after the result of an exchange
    // still out).
    if (!machine_->Running())
        LinkGate.Release(TLinkHolder::IpProgramming);
}

void TIpProgrammerPage::ProgrammerTimerTimer()
{
    TTimer* t = form_->ProgrammerTimer;
    if (t->Tag != machine_->Tag() || !machine_->Running()) {
        // The page refresh ended the wait (Tag 0), or nothing runs.
        machine_->Abandon();
        t->SetEnabled(false);
        LinkGate.Release(TLinkHolder::IpProgramming);
        return;
    }
    if (owner_ == TOwner::None && FormRd && FormRd->Busy()) {
        // Another exchange is outstanding: this step waits for the link.
        t->SetEnabled(false);
        t->SetInterval(Scaled(HeldBackMs));
        t->SetEnabled(true);
        return;
    }
    context_.UserBreak = QZnet.UserBreak;
    ApplyProgrammer(machine_->Step());
}

void TIpProgrammerPage::ExchangeResult()
{
    lastOwner_ = owner_;
    if (owner_ == TOwner::None)
        return;
    owner_ = TOwner::None;
    const std::string answer = AnswerBytes();
    if (lastOwner_ == TOwner::Programmer)
        machine_->ExchangeEnded(QZnet.AnswerStatus, answer);
    else
        readback_->ExchangeEnded(QZnet.AnswerStatus, answer);
}

void TIpProgrammerPage::ProgrammerHandOff(int32_t RequestState)
{
    if (QZnet.AnswerStatus <= 0)
        return;
    if (RequestState == rsPidFilterErasePoll || RequestState == rsEraseAllPoll) {
        uint8_t bits = 0;
        if (ReadPidFilterStates(QZnet.AnswerStream, QZnet.AnswerStatus, bits))
            ShowPidFilterStates(bits);
        if (RequestState == rsEraseAllPoll && ReadPsiInserterStates(QZnet.AnswerStream, QZnet.AnswerStatus, bits)) {
            SetPanelColor(Panel70, DeviceAnswer::ColorGreen);
            ShowPsiInserterStates(bits);
        }
    }
    ApplyProgrammer(machine_->HandOff(RequestState));
}

// ---- the dispatcher's side ------------------------------------------------------------------

namespace DeviceAnswer {

// The machine's continuation lives in the machine (TIpProgrammingMachine::
// HandOff): only the exchanges the machine started carry its request states,
// since only the holder of the device link writes RequestState.
void IpProgrammerHandOff(TFrame& Form, int32_t state)
{
    if (TIpProgrammerPage* ip = Form.IpProgrammerPage.IfBuilt(); ip && ip->LastExchangeWasProgrammer())
        ip->ProgrammerHandOff(state);
}

} // namespace DeviceAnswer
