// The diagnostics cycles of the IP and ASI remultiplexers: each answered
// request draws its part (through the diagnostics page's routines) and
// re-arms the cycle's timer.
#include "device/forms/AnswerHandlers.h"

#include "common/forms/Timer.h"
#include "common/StreamHelpers.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DiagnosticsCharts.h"
#include "device/forms/DiagnosticsPage.h"
#include "device/link/LinkTiming.h"
#include "state/forms/Frame.h"
#include "state/RequestStates.h"

#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

namespace DeviceAnswer {

namespace {

// Waits in milliseconds, passed through StepIntervalMs. Each is counted from the end of drawing,
// so a full cycle also includes the request and drawing time.
constexpr int32_t IpDiagnosticsIntervalMs = 900;
constexpr int32_t AsiDiagnosticsPanelIntervalMs = 200;
constexpr int32_t AsiDiagnosticsReportIntervalMs = 500;

// Chart5's Tag counts the seconds of the run; the horizontal axis moves on by
// 100 when the count reaches its end.
void AdvanceChartClock(TFrame& Form)
{
    // Before the page is built there is no chart, so the axis step is skipped.
    TDiagnosticsPage* d = Form.DiagnosticsPage.IfBuilt();
    QChartView* view = d ? d->Chart5 : nullptr;
    const int32_t seconds = TagOf(view);
    if (view) {
        const auto axes = view->chart()->axes(Qt::Horizontal);
        if (!axes.isEmpty()) {
            // On an axis of 0..100, a count of 99 changes nothing and 100 moves it to 100..200.
            // One move per call is enough, since the count grows by one per answer.
            if (auto* axis = qobject_cast<QValueAxis*>(axes.first()); axis && seconds >= axis->max())
                SetAxisRange(axis, axis->min() + 100, axis->max() + 100);
        }
    }
    // Shown before the increment, so a run whose Tag starts at 0 reports 0 sec first.
    SetComment(Form, "Time: " + IntToStrSpaced(seconds) + " sec");
    SetTag(view, seconds + 1);
}

} // namespace

void DiagnosticsStep(TFrame& Form, int32_t state)
{
    switch (state) {
    case rsIpDiagnosticsCharts: {
        TTimer* t = Form.DiagnosticsTimer;
        if (t)
            t->SetEnabled(false);
        if (TDiagnosticsPage* d = Form.DiagnosticsPage.IfBuilt())
            d->ShowIPDataRateCharts();
        // Runs after the drawing, so ShowIPDataRateCharts still finds this answer's own second in
        // Chart5's Tag.
        AdvanceChartClock(Form);
        if (t) {
            t->SetInterval(StepIntervalMs(IpDiagnosticsIntervalMs));
            // With a Tag of 0 or less the timer stays disabled from above, and the cycle ends with
            // this answer.
            if (t->Tag > 0)
                t->SetEnabled(true);
        }
        return;
    }
    // One-time report: no timer is touched, so nothing repeats.
    case rsIpDiagnosticsReport:
        if (TDiagnosticsPage* d = Form.DiagnosticsPage.IfBuilt())
            d->ShowIPDiagnostics();
        return;
    case rsAsiDiagnosticsPanel:
    case rsAsiDiagnosticsReport: {
        // Both ASI states share one timer; only the drawing routine and the wait differ, 200 for
        // the panel and 500 for the report.
        const bool panel = state == rsAsiDiagnosticsPanel;
        TTimer* t = Form.ASI_Diag_Timer;
        if (t)
            t->SetEnabled(false);
        if (TDiagnosticsPage* d = Form.DiagnosticsPage.IfBuilt())
            panel ? d->ShowASIDiagnosticsPanel() : d->ShowASIDiagnostics();
        if (t) {
            t->SetInterval(StepIntervalMs(panel ? AsiDiagnosticsPanelIntervalMs : AsiDiagnosticsReportIntervalMs));
            t->SetEnabled(true);
        }
        return;
    }
    default:
        return;
    }
}

} // namespace DeviceAnswer
