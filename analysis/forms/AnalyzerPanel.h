#pragma once
// The analyzer controls of the Source Analyzer page: the mode buttons, Get
// Sample, Start and Stop of the automatic analyzer, the sample size, the ASI
// input choice, the gauge timer and the editing of the input address list
// (InputGrid). The run itself is analysis/AnalyzerSequencing; the captures go
// through SampleCapture, and each finished capture comes back through the
// answer dispatcher, which analyses the sample through this page's view and
// takes the next step here.
//
// A run holds the device link (LinkGate, holder Analyzer) from its start over
// each capture until a result starts nothing more; a new run is refused while
// anything holds the link, with the reason on the status line. Get Sample and
// Start stay disabled until the analyzer's own capture under way was handed
// back.
#include "analysis/AnalyzerSequencing.h"

#include <QObject>
#include <QPointer>

#include <array>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QToolButton;
class QWidget;
class TFrame;
class TSourceAnalyzerPage;
class TTimer;

class TAnalyzerPanel : public QObject, public TAnalyzerView {
    Q_OBJECT
public:
    TAnalyzerPanel(TFrame* form, TSourceAnalyzerPage* page);
    // Builds the controls into the page's analyzer panels (Panel23, Panel24)
    // and connects them and the page's input list (once).
    void Build();

    // Controls (object names as the language file and the tests use them).
    QToolButton* SpeedButton14 = nullptr; // Manual
    QToolButton* SpeedButton11 = nullptr; // Auto - Fast
    QToolButton* SpeedButton12 = nullptr; // Auto - Normal
    QToolButton* SpeedButton13 = nullptr; // Auto - Deep
    QWidget* Panel4 = nullptr;            // the mode buttons
    QToolButton* StartAutoSpeedButton = nullptr;
    QToolButton* StopAutoSpeedButton = nullptr;
    QLabel* AutoManPanel = nullptr;
    QPushButton* GetSampleButton = nullptr;
    QLabel* GetSampleLED = nullptr;
    QSpinBox* SampleSizeUD = nullptr;
    QLabel* SampleSizeLabel = nullptr;
    QComboBox* ComboBox1 = nullptr;       // ASI input of a manual run
    QLineEdit* Edit2 = nullptr;           // the selected input
    TTimer* GaugeTimer = nullptr;
    // The page's ASI input box of input 1 .. 8 (CheckBox2 .. CheckBox9).
    QCheckBox* AsiInputBox(int input) const;
    int32_t SelectedInputColumn = 0;
    // True while the grid is being redrawn (its change signals are not edits).
    bool Refreshing() const { return refreshing_; }

    // Handlers.
    void GetSampleButtonClick();
    void StartAutoSpeedButtonClick();
    void StopAutoSpeedButtonClick();
    void AnalyzerMode_SpeedButton();
    void SampleSizeUDClick();
    void GaugeTimerTimer();
    void ASI_Input_Click();
    void Edit3KeyPress(bool Enter);
    void InputGridSelectCell(int Row, int Column);
    void InputGridKeyPress(bool Enter); // Enter: apply the edited cell of the selected row
    void RedrawInputGrid();             // RefreshInputGrid's drawing

    // True while the analyzer's run holds the device link (a capture or the
    // ASI run's query outstanding, or its result being handled).
    bool AnalyzerBusy() const;
    // The dispatcher's step after an analyzer sample was analysed in an
    // automatic run: the next IP or ASI input.
    void NextInput(bool Asi);
    // The device query of an ASI run answered.
    void StartAsiRun();

    // TAnalyzerView
    void AddLine(const AnsiString& Line) override;
    void ClearLines() override;
    void SetGauge(int32_t Position) override;
    void SetGaugeMaximum(int32_t Maximum) override;
    void SetGaugeColor(uint32_t Color) override;
    void SetLed(TTableLed Led, uint32_t Color) override;
    void SetComment(const AnsiString& Text) override;
    void Repaint() override;
    bool StopRequested() override;
    void StopGaugeTimer() override;
    void SourceReportChanged() override;
    int32_t GaugePosition() override;
    void FillGauge() override;
    void StartGaugeTimer(int32_t Step) override;
    void SetStartAutoEnabled(bool On) override;
    void ShowAutoRunEnded() override;
    void ShowManualRunEnded() override;
    void RefreshInputGrid() override;
    int32_t SourceReportId() override;
    int32_t ManualAsiInput() override;
    bool StartGetSample() override;
    bool StartGetSample2() override;

private:
    // False when the device link refused the run (the status line says why).
    bool StartRun(bool manual);
    void ModeLines();
    TFrame* form_;
    TSourceAnalyzerPage* page_;
    int32_t gaugeStep_ = 5;
    bool enableStartAfterCapture_ = false;
    bool refreshing_ = false;
    bool runOn_ = false;
};

// The panel of the newest main window, or null.
TAnalyzerPanel* AnalyzerPanel();
