// The read-back machine of the IP remultiplexer (ReadTimer) on the page: the
// "Read back Program from Device" items start it, every ReadTimer tick runs
// one step. A fast read-back exchange hands back to ReadTimer itself; the
// status query of a PSI read ends in the dispatcher, which moves the machine
// on by its request state (1001 -> 1002 -> 1003).
#include "device/forms/AnswerHandlers.h"

#include "analysis/ReportStore.h"
#include "common/forms/Ansi.h"
#include "common/forms/RadioGroupBox.h"
#include "common/forms/Timer.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DiagnosticsPage.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/link/forms/FormRd.h"
#include "device/link/Frames.h"
#include "state/forms/Frame.h"
#include "state/LinkGate.h"
#include "state/MainState.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
constexpr uint32_t PendingGrey = 0xA0B0B0;
constexpr uint32_t PanelGreen = 0x20B040;
constexpr int32_t HeldBackMs = 50;

AnsiString TextOf(int index, const char* builtIn)
{
    const AnsiString& t = LanguageTexts[static_cast<size_t>(index)];
    return t.empty() ? AnsiString(builtIn) : t;
}
} // namespace

void TIpProgrammerPage::ReadbackPrepare()
{
    const int n = SelectedOutput >= 1 && SelectedOutput <= 4 ? SelectedOutput : 1;
    TReadBackContext& c = readContext_;
    c.SelectedOutput = n;
    c.TsPortOffset = QZnet.TsPortOffset;
    c.ProgramDir = QZnet.ProgramDir;
    c.ProjectName = ProjectName;
    c.PidFilterProgram = &QZnet.PidFilterStream[static_cast<size_t>(n)];
    c.InserterProgram = &QZnet.InserterProgramStream;
    c.PidSortKey = RadioGroup1 ? std::max(0, RadioGroup1->ItemIndex()) : 0;
}

void TIpProgrammerPage::ApplyReadback(const TReadBackAction& a)
{
    TTimer* t = form_->ReadTimer;
    t->SetEnabled(false);
    t->SetInterval(Scaled(a.Interval));
    if (a.Status)
        SetComment(*a.Status);
    SetGauge(a.GaugeColor, a.GaugeMax, a.GaugeProgress);
    if (a.TsPortOffset) {
        QZnet.TsPortOffset = *a.TsPortOffset;
        SetCaption(Label51, "TS Port Offset:  " + IntToStrSpaced(*a.TsPortOffset));
        SetCaption(Edit4, "  " + std::to_string(*a.TsPortOffset));
        SetPanelColor(Panel49, PanelGreen);
    }
    if (a.InputFilter) {
        CheckBox30->setChecked((*a.InputFilter & 0x02) != 0);
        CheckBox31->setChecked((*a.InputFilter & 0x04) != 0);
        SetPanelColor(Panel50, PanelGreen);
    }
    const auto labels = PidFilterLabels();
    for (size_t k = 1; k <= 4; ++k)
        if (a.PidFilterLabel[k]) {
            SetCaption(labels[k - 1], *a.PidFilterLabel[k]);
            SetPanelColor(Panel52, PanelGreen);
        }
    // The sector table: the report memo shown beside the narrowed chart.
    if (TDiagnosticsPage* d = form_->DiagnosticsPage)
        d->ShowReadBackLines(a.MemoClear, a.MemoLines);
    // The sector table's start and stop blocks, whatever the selected output.
    for (size_t k = 1; k <= 12; ++k) {
        PsiInserters[3][k].Work = readContext_.StartBlock[k];
        PsiInserters[4][k].Work = readContext_.StopBlock[k];
    }
    if (a.PortCheck)
        ShowPortCheck(*a.PortCheck);
    if (a.ShowPidFilterProgram)
        ShowPidFilterProgram();
    if (a.ShowPsiEditor)
        ShowPsiEditorProgram();
    if (a.Send && !StartExchange(a.Frame, a.RequestState, a.AnswerTimerMs, a.Fast, TOwner::ReadBack)) {
        readback_->ExchangeEnded(asNotSent, std::string()); // the next tick reports it
        t->SetEnabled(true);
        return;
    }
    t->SetEnabled(a.Enabled);
    // The end of the read back gives the link back.
    if (readback_->Outcome() != TReadBackOutcome::Running)
        LinkGate.Release(TLinkHolder::IpReadBack);
}

void TIpProgrammerPage::ReadTimerTimer()
{
    TTimer* t = form_->ReadTimer;
    if (owner_ == TOwner::ReadBack || (owner_ == TOwner::None && FormRd && FormRd->Busy())) {
        if (FormRd && FormRd->Busy()) {
            // The exchange is still out (or its result not yet taken).
            t->SetEnabled(false);
            t->SetInterval(Scaled(HeldBackMs));
            t->SetEnabled(true);
            return;
        }
        // A fast exchange handed back: its result is the machine's.
        owner_ = TOwner::None;
        readback_->ExchangeEnded(QZnet.AnswerStatus, AnswerBytes());
    }
    readContext_.UserBreak = QZnet.UserBreak;
    ApplyReadback(readback_->Step());
    if (LinkGate.Free() || LinkGate.HeldBy(TLinkHolder::IpReadBack))
        QZnet.RequestState = readback_->State();
}

void TIpProgrammerPage::ReadbackHandOff(int32_t RequestState)
{
    // Only the state moves on; ReadTimer, armed when the query was sent, takes
    // the next step.
    readback_->HandOff(RequestState);
    QZnet.RequestState = readback_->State();
}

void TIpProgrammerPage::ReadbackPIDFilterprogram1Click()
{
    if (!LinkFreeForCommand())
        return;
    const int n = SelectedOutput >= 1 && SelectedOutput <= 4 ? SelectedOutput : 1;
    SetGauge(std::nullopt, std::nullopt, 0);
    if (!ConfirmYesNo(FromAnsi(TextOf(77, "Are you sure you would like to read back PID Filter program from device ?")),
                      QPoint(200, 92))) {
        SetComment("Read back PID Filter - " + std::to_string(n) + " program ...    - Cancel");
        return;
    }
    for (QLabel* p : {Panel49, Panel50, Panel52, Panel53, Panel70})
        SetPanelColor(p, PendingGrey);
    if (!AcquireLink(TLinkHolder::IpReadBack))
        return;
    QZnet.UserBreak = false;
    ReadbackPrepare();
    ApplyReadback(readback_->StartPidFilterRead());
}

void TIpProgrammerPage::Readback_IP_PSI_Click(int32_t Inserter)
{
    if (MultiformatSelected)
        return; // the multiformat remultiplexer's own machine reads it back
    if (!AcquireLink(TLinkHolder::IpReadBack))
        return;
    ReadbackPrepare();
    QZnet.RequestState = rsPsiReadbackStart;
    QZnet.AnswerStatus = 1024;
    ApplyReadback(readback_->StartPsiRead(Inserter));
}

void TIpProgrammerPage::StopReadback1Click() { QZnet.UserBreak = true; }

namespace DeviceAnswer {

void ReadbackHandOff(TFrame& Form, int32_t state)
{
    // Only the read back's own exchanges carry its request states.
    if (TIpProgrammerPage* ip = Form.IpProgrammerPage.IfBuilt(); ip && ip->LastExchangeWasReadBack())
        ip->ReadbackHandOff(state);
}

} // namespace DeviceAnswer
