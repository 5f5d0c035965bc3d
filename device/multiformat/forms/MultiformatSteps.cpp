// The multiformat remultiplexer: its status answer (the settings of the
// programmer panel), the status query after each settings command, the
// diagnostics report, and the hand-back of every exchange of its programming
// machine (ASI6PgmTimer) to the programmer panel, which runs the machine.
#include "device/forms/AnswerHandlers.h"

#include "analysis/forms/MemoLines.h"
#include "common/forms/Ansi.h"
#include "common/forms/RadioGroupBox.h"
#include "common/forms/Timer.h"
#include "device/clock/ClockFrequency.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DiagnosticsPage.h"
#include "device/link/Frames.h"
#include "device/link/StatusAnswers.h"
#include "device/multiformat/forms/MultiformatPage.h"
#include "state/forms/Frame.h"
#include "state/MainState.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace DeviceAnswer {

namespace {

constexpr uint8_t MultiformatControllerKind = 0x45; // 'E'
constexpr uint8_t MultiformatControllerModel = 26;

} // namespace

void ShowAsi6StatusAnswer(TFrame& Form)
{
    TQZnet& q = QZnet;
    TMultiformatPage* m = Form.MultiformatPage;
    if (m)
        SetPanelColor(m->Panel87, ColorGreen);
    if (TDiagnosticsPage* d = Form.DiagnosticsPage.IfBuilt(); d && d->Memo8)
        d->Memo8->clear();
    TAsi6StatusAnswer s;
    if (!DecodeAsi6StatusAnswer(q.AnswerStream, q.AnswerStatus, s)) {
        SetComment(Form, IncompleteAnswerText(q.AnswerStatus));
        return;
    }
    if (s.ControllerKind != MultiformatControllerKind) {
        SetComment(Form, "Device controller not found !");
        return;
    }
    if (s.ControllerModel != MultiformatControllerModel) {
        SetComment(Form, "QZ-7206 Controller not found!");
        return;
    }
    SetComment(Form, "");
    const int32_t nco = static_cast<int32_t>(s.Nco);
    const int32_t pll = ClockFrequency27(s.PllDivider, s.PllWord);
    OutputSettings[1].NcoFrequency = nco;
    OutputReadback[1].NcoFrequency = nco;
    OutputSettings[1].PllFrequency = pll;
    OutputReadback[1].PllFrequency = pll;
    Asi6GeneralFilter = static_cast<int32_t>(s.GeneralFilter);
    if (!m)
        return; // the panel's part: not built yet
    SetCaption(m->Edit14, "  " + std::to_string(nco) + " Hz");
    SetTag(m->Edit14, nco);
    SetCaption(m->Edit15, "  " + std::to_string(pll) + " Hz");
    SetTag(m->Edit15, pll);
    SetCaption(m->Label189, (s.PidFilterState & 1) ? "PID Filter State:    Erasing" : "PID Filter State:    Working");
    SetCaption(m->Label190, (s.PsiInserterState & 1) ? "PSI Inserter State: Erasing" : "PSI Inserter State: Working");
    QLabel* lamps[] = {m->Panel99, m->Panel100, m->Panel103};
    for (int i = 0; i < 3; ++i)
        SetPanelColor(lamps[i], ((s.StatusBits >> i) & 1) ? ColorStateRed : ColorGreen);
    if (m->RadioGroup8)
        m->RadioGroup8->SetItemIndex(static_cast<int>(s.PcrCorrector & 1));
    for (int i = 0; i < 6; ++i) {
        SetChecked(m->CheckBox18to23[static_cast<size_t>(i)], (s.GeneralFilter >> i) & 1);
        SetChecked(m->CheckBox24to29[static_cast<size_t>(i)], (s.GeneralFilter >> (16 + i)) & 1);
        SetChecked(m->CheckBox76to81[static_cast<size_t>(i)], (s.GeneralFilter >> (24 + i)) & 1);
    }
    SetPanelColor(m->Panel104, ColorGreen);
    if (m->RadioGroup6)
        m->RadioGroup6->SetItemIndex((s.OutputFlags & 0x80) ? 0 : 1);
    SetChecked(m->PSIpriorityASICheckBox, (s.OutputFlags & 0x20) != 0);
    if (m->RadioGroup7)
        m->RadioGroup7->SetItemIndex(s.ClockSourceItem());
    SetPanelColor(m->Panel89, ColorGreen);
    SetPanelColor(m->Panel90, ColorGreen);
    if (QPlainTextEdit* memo = m->Memo9) {
        memo->clear();
        for (const AnsiString& line : Asi6SettingsReport(s, pll))
            memo->appendPlainText(FromAnsi(line));
        ReloadMemoLines(memo);
    }
}

void MultiformatStep(TFrame& Form, int32_t state)
{
    TQZnet& q = QZnet;
    switch (state) {
    case rsAsi6StatusQuery:
        ShowAsi6StatusAnswer(Form);
        return;
    case rsAsi6GeneralSettings:
    case rsAsi6PcrCorrector:
    case rsAsi6GeneralFilter:
        // A settings command answered: the status query refreshes the panel.
        q.RequestState = rsAsi6StatusQuery;
        q.CommandFrame = Asi6StatusQueryFrame();
        StartSendTo();
        return;
    case rsAsi6Diagnostics:
        if (TMultiformatPage* m = Form.MultiformatPage.IfBuilt())
            SetPanelColor(m->Panel87, ColorAsi6Grey);
        if (TDiagnosticsPage* d = Form.DiagnosticsPage.IfBuilt()) {
            d->Asi6DiagnosticsReport();
            d->ShowAsi6Status();
        }
        return;
    case rsAsi6PidReadbackPage:
    case rsAsi6PidLoad:
    case rsAsi6PsiStep:
    case rsAsi6PsiBlockWrite:
    case rsAsi6PsiReadback:
        // The machine re-arms its timer (page select: 50 ms; load: as it
        // was) or advances its Tag, as its request state says.
        if (TMultiformatPage* m = Form.MultiformatPage.IfBuilt())
            m->ExchangeEnded(q.AnswerStatus);
        return;
    default:
        return;
    }
}

void MultiformatExchangeLost(TFrame& Form, int32_t state)
{
    switch (state) {
    case rsAsi6PidReadbackPage:
    case rsAsi6PidLoad:
    case rsAsi6PsiStep:
    case rsAsi6PsiBlockWrite:
    case rsAsi6PsiReadback:
        // Not answered or not sent: the machine stops, or its next tick
        // reports the loss; it never takes it for an answer.
        if (TMultiformatPage* m = Form.MultiformatPage.IfBuilt())
            m->ExchangeEnded(QZnet.AnswerStatus);
        return;
    default:
        return;
    }
}

} // namespace DeviceAnswer
