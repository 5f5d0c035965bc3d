#pragma once
// Small helpers of the device pages: captions, tags and memo lines of typed
// controls, the input dialog (replaceable, so tests answer it), and the hooks
// through which the answer dispatcher reaches routines of other pages.
#include "common/forms/Ansi.h"
#include "state/forms/Confirm.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

void SetCaption(QWidget* w, const std::string& ansiText); // label, button, edit or panel text; nothing for null
void SetTag(QWidget* w, int32_t tag);                     // the control's Tag (property "Tag")
int32_t TagOf(const QWidget* w);                          // 0 for null
void SetChecked(QAbstractButton* b, bool on);       // nothing for null
bool IsChecked(const QAbstractButton* b);           // false for null
void AddMemoLine(QPlainTextEdit* memo, const std::string& ansiLine); // nothing for null

// Controls the pages make: a push button under its object name, a check box
// named CheckBox<number>, a label (no object name for a null name) and a status
// panel: a framed label with its text centred, grey until a state is shown.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption);
QCheckBox* MakeBox(QWidget* parent, int number, const char* caption);
QLabel* MakeLabel(QWidget* parent, const char* name, const std::string& caption);
QLabel* MakePanel(QWidget* parent, const char* name, const std::string& caption = "");

// The status line of a page command refused while the device link waits for
// another answer.
extern const char* const BusyLinkCommandText;

// Input box: false when cancelled; answer holds the text on OK.
extern std::function<bool(const QString& title, const QString& prompt, const QString& proposed, QString& answer)>
    InputQuery;

// What the dispatcher calls in other pages' code; each is optional and does
// nothing while unset.
struct TDeviceAnswerHooks {
    std::function<void()> RefreshActivePage;        // after a decoded IP status answer
    std::function<void()> ShowOutputClockSettings;  // selected output's clock settings
    std::function<void()> StartAsiAutoAnalyzer;     // after the ASI identity when an analysis waits
    std::function<void()> ShowIPDataRateCharts;     // rsIpDiagnosticsCharts
    std::function<void()> ShowIPDiagnostics;        // rsIpDiagnosticsReport
    std::function<void()> ShowASIDiagnosticsPanel;  // rsAsiDiagnosticsPanel
    std::function<void()> ShowASIDiagnostics;       // rsAsiDiagnosticsReport
    std::function<void()> AsiProgrammerStep;        // rsAsiProgrammingStep
    std::function<void()> Asi6DiagnosticsReport;    // rsAsi6Diagnostics
    std::function<void()> ShowAsi6Status;           // rsAsi6Diagnostics, after the report
    std::function<void()> AnalyzeTsSample;          // analyzer samples
    std::function<void()> NextIpAnalyzerInput;
    std::function<void()> NextAsiAnalyzerInput;
    // Ticks or unticks the ASI input box of input 1..8 on the Source Analyzer
    // page (the identity answer unticks the inputs a device does not have).
    std::function<void(int Input, bool Checked)> SetAsiInputChecked;
};
extern TDeviceAnswerHooks DeviceAnswerHooks;
