#pragma once
// The Diagnostics page: three panels, one per device kind (the controller view
// shows one). Panel67 runs the IP remultiplexer's chart cycle (a status query
// about once a second, drawn into Chart1..Chart5) and its one-time text report;
// Panel68 runs the ASI remultiplexer's diagnostics step machine
// (DiagnosticsMachines.cpp) with its live panel and report; Panel93 runs the
// multiformat remultiplexer's status cycle and report. The answers come back
// through the dispatcher, which calls this page's drawing routines by hook.
#include "device/asi/AsiDiagnostics.h"
#include "device/ip/IpDiagnostics.h"
#include "device/multiformat/Asi6Diagnostics.h"

#include <QObject>

#include <array>
#include <cstdint>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;
class QWidget;
class TFrame;
class QChartView;
class QAbstractBarSeries;
class QLineSeries;
class QAreaSeries;

class TDiagnosticsPage : public QObject {
    Q_OBJECT
public:
    explicit TDiagnosticsPage(TFrame* form);
    void Build(QWidget* page);

    // ---- Panel67: IP remultiplexer ----
    QFrame* Panel67 = nullptr;
    QToolButton* SpeedButton32 = nullptr;  // Run
    QToolButton* SpeedButton31 = nullptr;  // Stop
    QToolButton* SpeedButton33 = nullptr;  // Clear
    QToolButton* SpeedButton34 = nullptr;  // Diagnosis
    QPlainTextEdit* Memo6 = nullptr;       // diagnostics report
    QChartView* Chart1 = nullptr;          // port filter input data rate
    QChartView* Chart2 = nullptr;          // amount of SDRAM data
    QChartView* Chart3 = nullptr;          // inserted PSI data rate
    QChartView* Chart4 = nullptr;          // useful output data rate
    QChartView* Chart5 = nullptr;          // output data rates over time; its Tag counts the run's seconds
    QAbstractBarSeries* Series1 = nullptr;
    QAbstractBarSeries* BarSeries1 = nullptr;
    QAbstractBarSeries* BarSeries2 = nullptr;
    QAbstractBarSeries* BarSeries3 = nullptr;
    std::array<QLineSeries*, 5> LineSeries {};  // [1..4]: Series2, Series4, Series6, Series8
    std::array<QAreaSeries*, 5> AreaSeries {};  // [1..4]: Series3, Series5, Series7, Series9
    QLabel* Label85 = nullptr;
    std::array<QCheckBox*, 5> OutputBoxes {};   // [1..4]: CheckBox56 .. CheckBox59
    std::array<QLabel*, 5> OutputPanels {};     // [1..4]: Panel72 .. Panel75

    // ---- Panel68: ASI remultiplexer ----
    QFrame* Panel68 = nullptr;
    QToolButton* SpeedButton41 = nullptr;  // Run
    QToolButton* SpeedButton43 = nullptr;  // Stop
    QToolButton* SpeedButton42 = nullptr;  // Clear
    QToolButton* SpeedButton44 = nullptr;  // Diagnostics; Tag 1 while a one-time report runs
    QPlainTextEdit* Memo7 = nullptr;       // report; Tag: the step word
    QChartView* Chart6 = nullptr;          // PID filter data rate; Tag: test cycles
    QAbstractBarSeries* Series10 = nullptr;
    QLabel* Label117 = nullptr;            // "Test Cycle: 0"
    QLabel* Label119 = nullptr;            // "Type: QZ-720x"
    QProgressBar* Gauge4 = nullptr;
    QProgressBar* Gauge5 = nullptr;
    QProgressBar* Gauge6 = nullptr;        // the step number
    QLabel* Label90 = nullptr;
    QLabel* Label99 = nullptr;
    QLabel* Label100 = nullptr;
    std::array<QLabel*, 10> Label109to118 {}; // [0..9]: Label109 .. Label118
    std::array<QLabel*, 9> ErrorLabels {};    // [1..8]: Label91 .. Label98
    std::array<QLabel*, 9> LossLabels {};     // [1..8]: Label101 .. Label108
    QLabel* Panel81 = nullptr;             // red when a step gets no answer

    // ---- Panel93: multiformat remultiplexer ----
    QFrame* Panel93 = nullptr;
    QToolButton* ASI6_Run_SpeedButton = nullptr;
    QToolButton* ASI6_Stop_SpeedButton = nullptr;
    QToolButton* ASI6_Diagnostics_SpeedButton = nullptr;
    QToolButton* ASI6_Clear_SpeedButton = nullptr;
    QPlainTextEdit* Memo8 = nullptr;       // report
    QChartView* Chart7 = nullptr;          // input data rates
    QChartView* Chart8 = nullptr;          // amount of SDRAM
    QChartView* Chart9 = nullptr;          // useful data rate
    QChartView* Chart10 = nullptr;         // output data rate over time; Tag: cycles
    QChartView* Chart11 = nullptr;         // PSI inserter
    QAbstractBarSeries* Series11 = nullptr;
    QAbstractBarSeries* Series12 = nullptr;
    QAbstractBarSeries* BarSeries4 = nullptr;
    QAbstractBarSeries* BarSeries5 = nullptr;
    QAreaSeries* Series13 = nullptr;       // useful rate
    QLineSeries* Series14 = nullptr;       // output rate
    QLabel* Label180 = nullptr;
    QLabel* Label183 = nullptr;
    QLabel* Label184 = nullptr;
    QLabel* Label185 = nullptr;
    QLabel* Label186 = nullptr;
    QLabel* Label187 = nullptr;
    QLabel* Label188 = nullptr;
    QLabel* Label215 = nullptr;
    QLabel* Label216 = nullptr;
    QLabel* Label217 = nullptr;
    QFrame* Panel85 = nullptr;             // the input table: the inputs' labels and the overflow lamps
    std::array<QLabel*, 7> InputLabels {}; // [1..6]: Label181, 182, 208, 212, 213, 214
    QLabel* Panel88 = nullptr;
    QLabel* Panel119 = nullptr;
    QLabel* Panel120 = nullptr;

    // What the charts keep between two answers until Clear.
    TIpChartState IpCharts;
    TAsiPanelState AsiPanel;
    TAsi6ChartState Asi6Charts;

    // Handlers of the IP panel.
    void DiagnosticsButtons();
    void DiagnosticsTimerTimer();   // DiagnosticsMachines.cpp
    void Diagn_Clear_Button();
    void Diagn_Writer_Button();
    void ClearIpDiagnostics();
    // The report memo shown beside a narrowed Chart5 (the report and the PSI
    // read back's sector table are written there).
    void ShowReportMemo();
    // Lines of an IP read back for the report memo: Clear shows the memo
    // beside the narrowed chart and empties it first.
    void ShowReadBackLines(bool Clear, const std::vector<AnsiString>& Lines);
    // Handlers of the ASI panel.
    void ASI_Run_Stop_SButton();
    void ASI_Diag_TimerTimer();     // DiagnosticsMachines.cpp
    void ASI_Clear_SButton();
    void ASI_Diagnostics_Button();
    // Handlers of the multiformat panel.
    void ASI6_Run_SpeedButtonClick();
    void ASI6_Stop_SpeedButtonClick();
    void ASI6TimerTimer();          // DiagnosticsMachines.cpp
    void ASI6_Diagnostics_SpeedButtonClick();
    void ASI6_Clear_SpeedButtonClick();
    // The diagnostics text file of the current device kind.
    void SaveDiagnosticstextfileas1Click();

    // Answer decoders (run by the dispatcher).
    void ShowIPDataRateCharts();
    void ShowIPDiagnostics();
    void ShowASIDiagnosticsPanel();
    void ShowASIDiagnostics();
    void ShowAsi6Status();
    void Asi6DiagnosticsReport();

    // The outputs Chart5 draws as the settings keep them ("Draw TS Output"):
    // the box of output n (1..4; any other number: output 1) is ticked, the
    // other boxes keep their state.
    void TickDrawnOutput(int32_t n);
    // The lowest-numbered ticked output box (1..4); 0 when none is ticked.
    int32_t LowestDrawnOutput() const;

    // Stops all three cycles (page, view, output or device changed).
    void StopCycles();
    // The memo that the diagnostics text file saves for the current device kind.
    QPlainTextEdit* CurrentReportMemo() const;

private:
    TFrame* form_;
    // What the running cycles were started for; a change ends them.
    std::string cycleDevice_;
    int32_t cycleController_ = 0;
    int32_t cycleOutput_ = 0;
    void NoteCycleStart();
    bool CycleContextChanged() const;
    TDiagnosticsContext Context() const;
    void BuildIpPanel(QWidget* parent);
    void BuildAsiPanel(QWidget* parent);
    void BuildMultiformatPanel(QWidget* parent);
    void DrawIpFrame(const TIpChartFrame& f);
    void ApplyAsiEffects(const TAsiStepEffects& e);
    void ApplyAsiPanel(const TAsiPanelUpdate& u);
    int32_t DeviceType() const;
};
