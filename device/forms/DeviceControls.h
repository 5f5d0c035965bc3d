#pragma once
// Small helpers of the device pages: coloured panels, controls found by their
// name on the main window, the Yes/No and input dialogs (replaceable, so tests
// answer them), and the hooks through which the answer dispatcher reaches
// routines of other pages.
#include "common/forms/Ansi.h"
#include "shell/forms/Confirm.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

void SetCaption(QWidget* w, const std::string& ansiText); // label, button or panel text

// The control with this object name on the main window, or null.
QWidget* FindControl(const char* name);
template <class T>
T* FindControlAs(const char* name)
{
    return qobject_cast<T*>(FindControl(name));
}
// Colour or caption of a named control; nothing when the page has no such control.
void SetPanelColor(const char* name, uint32_t bgr);
void SetCaption(const char* name, const std::string& ansiText);
// Appends a line to a named memo.
void AddMemoLine(const char* memoName, const std::string& ansiLine);

// Input box: false when cancelled; answer holds the text on OK.
extern std::function<bool(const QString& title, const QString& prompt, const QString& proposed, QString& answer)>
    InputQuery;

// What the dispatcher calls in other pages' code; each is optional and does
// nothing while unset. The timers the dispatcher re-arms (ProgrammerTimer,
// DiagnosticsTimer, ASI_Diag_Timer, ASI_pgm_Timer, ASI6PgmTimer, GaugeTimer)
// are found on the main window by their object names.
struct TDeviceAnswerHooks {
    std::function<void()> RefreshActivePage;        // after a decoded IP status answer
    std::function<void()> ShowOutputClockSettings;  // selected output's clock settings
    std::function<void()> StartAsiAutoAnalyzer;     // after the ASI identity when an analysis waits
    std::function<void()> ShowIPDataRateCharts;     // request 22
    std::function<void()> ShowIPDiagnostics;        // request 24
    std::function<void()> ShowASIDiagnosticsPanel;  // request 26
    std::function<void()> ShowASIDiagnostics;       // request 28
    std::function<void()> AsiProgrammerStep;        // request 29
    std::function<void()> Asi6DiagnosticsReport;    // request 10020
    std::function<void()> ShowAsi6Status;           // request 10020, after the report
    std::function<void()> AnalyzeTsSample;          // analyzer samples
    std::function<void()> NextIpAnalyzerInput;
    std::function<void()> NextAsiAnalyzerInput;
};
extern TDeviceAnswerHooks DeviceAnswerHooks;

// A timer of the main window by its object name, or null.
class TTimer;
TTimer* FindTimer(const char* name);
