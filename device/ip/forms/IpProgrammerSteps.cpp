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
    if (!FormRd || !FormRd->CanStart())
        return false;
    QZnet.CommandFrame = Frame;
    QZnet.RequestState = RequestState;
    form_->AnswerTimer->SetInterval(AnswerTimerMs);
    const bool started = Fast ? FormRd->StartFastSendTo(QZnet.DeviceIp) : FormRd->StartSendTo(QZnet.DeviceIp);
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
}

void TIpProgrammerPage::ProgrammerTimerTimer()
{
    TTimer* t = form_->ProgrammerTimer;
    if (t->Tag != machine_->Tag() || !machine_->Running()) {
        // The page refresh ended the wait (Tag 0), or nothing runs.
        machine_->Abandon();
        t->SetEnabled(false);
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

namespace {

constexpr int32_t HandOffIntervalMs = 20;
constexpr int32_t NextStepIntervalMs = 100;
constexpr int32_t SameStepIntervalMs = 10;
constexpr int32_t WriteStartIntervalMs = 2000;
constexpr int ErasedGaugePosition = 512;

std::string Grouped(uint32_t v) { return IntToStrSpaced(static_cast<int32_t>(v)); }

// Timer off, new Tag and interval, on.
void Rearm(TTimer* t, int32_t tag, int32_t interval)
{
    if (!t)
        return;
    t->SetEnabled(false);
    t->Tag = tag;
    t->SetInterval(interval);
    t->SetEnabled(true);
}

// One page of the IP connection list read back.
void ShowConnectionListPage(TFrame& Form)
{
    TQZnet& q = QZnet;
    TTimer* t = Form.ProgrammerTimer;
    if (t)
        t->SetEnabled(false);
    TListPageHead head;
    const TListPageResult r = AppendConnectionListPage(q.AnswerStream, q.AnswerStatus, q.ConnectionListStream, head);
    if (r == TListPageResult::Error) {
        SetComment(Form, "Reading Error !    Error found in the answer!");
        return;
    }
    TIpProgrammerPage* ip = Form.IpProgrammerPage;
    if (ip)
        SetCaption(ip->Label62, "Number of Input IGMP Streams: \t" + Grouped(head.IgmpStreams));
    q.LoopCount = head.Entries;
    if (ip) {
        SetCaption(ip->Label63, "Number of Input Streams (all): \t" + Grouped(head.DeviceEntries));
        SetPanelColor(ip->Panel53, ColorGreen);
    }
    Rearm(t, r == TListPageResult::Done ? psConnectionListReadDone : psConnectionListReadNext, HandOffIntervalMs);
}

// PID filter erase poll: the write process starts when no filter erases.
void PidFilterErasePoll(TFrame& Form)
{
    TQZnet& q = QZnet;
    uint8_t bits = 0;
    if (!ReadPidFilterStates(q.AnswerStream, q.AnswerStatus, bits))
        return; // too short: the machine's own time-out goes on
    TIpProgrammerPage* ip = Form.IpProgrammerPage;
    if (ip)
        ip->ShowPidFilterStates(bits);
    if (bits != 0)
        return;
    TTimer* t = Form.ProgrammerTimer;
    if (!t)
        return;
    t->SetEnabled(false);
    SetComment(Form, "PID Filter - " + std::to_string(SelectedOutput) +
                         " successfully erased.   Erasing Time: " + std::to_string(t->Tag) +
                         " sec.  Starting write process.");
    t->Tag = psPidFilterLoadStart;
    if (ip && ip->Gauge3)
        ip->Gauge3->setValue(ErasedGaugePosition);
    t->SetInterval(WriteStartIntervalMs);
    t->SetEnabled(true);
}

// Erase-all poll: ends the wait of the PID filters or PSI inserters of all
// outputs when none erases any more; the timer keeps running.
void EraseAllPoll(TFrame& Form)
{
    TQZnet& q = QZnet;
    uint8_t pid = 0, psi = 0;
    if (!ReadPidFilterStates(q.AnswerStream, q.AnswerStatus, pid) ||
        !ReadPsiInserterStates(q.AnswerStream, q.AnswerStatus, psi))
        return; // too short: the machine's own time-out goes on
    TIpProgrammerPage* ip = Form.IpProgrammerPage;
    if (ip)
        ip->ShowPidFilterStates(pid);
    TTimer* t = Form.ProgrammerTimer;
    if (t && pid == 0 && IsPidEraseAllWaiting(t->Tag))
        t->Tag = psPidEraseAllDone;
    if (ip) {
        SetPanelColor(ip->Panel70, ColorGreen);
        ip->ShowPsiInserterStates(psi);
    }
    if (t && psi == 0 && IsPsiEraseAllWaiting(t->Tag))
        t->Tag = psPsiEraseAllDone;
}

} // namespace

void IpProgrammerHandOff(TFrame& Form, int32_t state)
{
    if (TIpProgrammerPage* ip = Form.IpProgrammerPage.IfBuilt(); ip && ip->LastExchangeWasProgrammer()) {
        ip->ProgrammerHandOff(state);
        return;
    }
    // An answer with one of the machine's request states that the machine did
    // not ask for: the timer is moved on as the request state says.
    TTimer* t = Form.ProgrammerTimer;
    switch (state) {
    case rsConnectionListFrame:
        Rearm(t, psConnectionListLoadNext, HandOffIntervalMs);
        return;
    case rsConnectionListLastFrame:
        Rearm(t, psConnectionListLoadDone, HandOffIntervalMs);
        return;
    case rsConnectionListRead:
        ShowConnectionListPage(Form);
        return;
    case rsPidFilterErasePoll:
        PidFilterErasePoll(Form);
        return;
    case rsPidFilterFrame:
        if (TIpProgrammerPage* ip = Form.IpProgrammerPage.IfBuilt())
            SetPanelColor(ip->Panel50, ColorGreen);
        Rearm(t, psPidFilterLoadNext, HandOffIntervalMs);
        return;
    case rsPidFilterLastFrame:
        Rearm(t, psPidFilterLoadDone, HandOffIntervalMs);
        return;
    case rsEraseAllPoll:
        EraseAllPoll(Form);
        return;
    case rsProgrammerNextStep:
        if (t)
            Rearm(t, t->Tag + 1, NextStepIntervalMs);
        return;
    case rsProgrammerSameStep:
        if (t)
            Rearm(t, t->Tag, SameStepIntervalMs);
        return;
    default:
        return;
    }
}

} // namespace DeviceAnswer
