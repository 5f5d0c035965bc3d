// The end of an analyzer sample (request states with bit 31 set): the sample
// is analysed, then an automatic run goes on with its next input and a manual
// run ends.
#include "device/forms/AnswerHandlers.h"

#include "analysis/AnalyzerSequencing.h"
#include "analysis/forms/AnalyzerPanel.h"
#include "analysis/forms/SourceAnalyzerPage.h"
#include "common/forms/Ansi.h"
#include "common/forms/Timer.h"
#include "device/forms/DeviceControls.h"
#include "state/forms/Frame.h"
#include "state/QZnet.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace DeviceAnswer {

namespace {
constexpr int GaugeBeforeAnalysis = 30;
constexpr int GaugeAfterAnalysis = 5;
constexpr uint32_t GaugeDoneBgr = 0x20E040;
constexpr uint32_t GetSampleLedOff = 0xC0D0D0;
} // namespace

void EndOfAnalyzerSample(TFrame& Form, bool ipInput)
{
    TQZnet& q = QZnet;
    TSourceAnalyzerPage* page = Form.SourceAnalyzerPage.IfBuilt();
    QProgressBar* gauge = page ? page->Gauge1 : nullptr;
    if (gauge)
        gauge->setValue(gauge->value() + GaugeBeforeAnalysis);
    TAnalyzerPanel* a = AnalyzerPanel();
    if (a)
        AnalyzeTsSample(*a);
    if (gauge)
        gauge->setValue(gauge->value() + GaugeAfterAnalysis);
    if (q.AnalyzerMode != 0) {
        if (a)
            a->NextInput(!ipInput);
        return;
    }
    q.AnalyzerPending = false;
    if (a && a->Panel4)
        a->Panel4->setEnabled(true);
    SetComment(Form, "End of Manual Analyzer process");
    if (Form.GaugeTimer)
        Form.GaugeTimer->SetEnabled(false);
    if (gauge) {
        gauge->setValue(gauge->maximum());
        SetGaugeColor(gauge, GaugeDoneBgr);
    }
    if (a) {
        SetPanelColor(a->GetSampleLED, GetSampleLedOff);
        if (a->GetSampleButton)
            a->GetSampleButton->setEnabled(true);
    }
    EmptyRunStreams();
}

} // namespace DeviceAnswer
