// The IP remultiplexer's programming machine (ProgrammerTimer). The page's
// command handlers arm it; after each answered exchange the dispatcher moves
// it on here, only through the timer's Tag, Interval and Enabled. The step
// routine itself (ProgrammerStep) joins this file with the IP programmer's
// issue.
#include "device/forms/AnswerHandlers.h"

#include "analysis/StreamHelpers.h"
#include "common/forms/Ansi.h"
#include "common/forms/Timer.h"
#include "device/QZnet.h"
#include "device/RequestStates.h"
#include "device/StatusAnswers.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/IpProgrammerPage.h"
#include "shell/MainState.h"
#include "shell/forms/FormR.h"

#include <QLabel>
#include <QProgressBar>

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
void ShowConnectionListPage(TFormR& Form)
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
void PidFilterErasePoll(TFormR& Form)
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
void EraseAllPoll(TFormR& Form)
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

void IpProgrammerHandOff(TFormR& Form, int32_t state)
{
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
        if (Form.IpProgrammerPage)
            SetPanelColor(Form.IpProgrammerPage->Panel50, ColorGreen);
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
