#pragma once
// The ASI Remultiplexer Programmer page of the QZ-720x (Panel9 on TabSheet6):
// the PID filter program of one ASI input (AsiPdfGrid), the PSI inserter
// program (AsiPsiGrid), their files (PIDfilt.dpf, PSIpgm.da, PSIinfo.dat), the
// commands that load them into the device and read them back through the
// programming dialogue of ASI_pgm_Timer, and the general settings (output
// clock, packet format, PCR corrector).
//
// The dialogue itself is TAsiProgrammer (device/asi/AsiProgrammingMachine.h); the
// page starts it, runs its ticks, hands it the answers of request state 29 and
// shows what it did in the timer, Gauge7, Memo5, CommentLabel1 and the pair
// boxes.
#include <QObject>

#include <cstdint>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableView;
class QToolButton;
class QWidget;
class TAsiProgrammer;
class TGridModel;
class TFrame;
class TRadioGroupBox;
struct TAsiExchange;

struct TAsiStepEffects;   // device/asi/AsiDiagnostics.h

class TAsiProgrammerPage : public QObject {
    Q_OBJECT
public:
    explicit TAsiProgrammerPage(TFrame* form);
    ~TAsiProgrammerPage() override;
    // Builds Panel9 into the sheet's layout and connects the controls, the
    // menu commands and ASI_pgm_Timer.
    void Build(QWidget* sheet);
    // What the Diagnostics page's ASI cycle shows here: the wait while the
    // settings are read back, then the settings the device reported.
    void ShowSettingsReadBackWait();
    void ShowReadBackSettings(const TAsiStepEffects& e);
    // The clock and format captions marked as changed and not yet sent
    // (white, on a dark backing that they read on), or as the device has
    // them (black).
    void MarkFormatPending(bool pending);
    // An answer from the device: the PID filter pairs its type carries.
    void ShowPidFilterPairs(int32_t pairs);

    QGroupBox* Panel9 = nullptr;           // the QZ-720x panel (one of the two on the sheet)
    // PID filter program
    QTableView* AsiPdfGrid = nullptr;
    TRadioGroupBox* RadioGroup3 = nullptr;  // "  View  ", ASI-1 .. ASI-8
    QPushButton* LoadASI_PID_Filterpgm_Button = nullptr;
    QGroupBox* GroupBox1 = nullptr;         // "  Load program into  "
    // PID filter pairs "PID Filter 1 - 2" .. "PID Filter 7 - 8", also ticked by
    // the device type of the identity answer.
    QCheckBox* CheckBox60 = nullptr;
    QCheckBox* CheckBox61 = nullptr;
    QCheckBox* CheckBox62 = nullptr;
    QCheckBox* CheckBox63 = nullptr;
    QPushButton* Enable_All_ASI_PIDsButton = nullptr;
    // PSI inserter program
    QTableView* AsiPsiGrid = nullptr;
    QPushButton* LoadASI_PSI_Button = nullptr;
    QPushButton* ClearASI_PSI_Button = nullptr;
    // General settings
    QGroupBox* GroupBox2 = nullptr;        // "  General Settings  "
    QLabel* Label121 = nullptr;            // Tag: the settings byte read back
    QLabel* Label122 = nullptr;            // "NCO Data Rate"
    QLabel* Label123 = nullptr;            // "bit/sec"
    QLineEdit* Edit6 = nullptr;            // output data rate (Tag: NCO frequency read back)
    // Output clock and format; RadioButton22's Tag holds the format byte sent.
    QRadioButton* RadioButton22 = nullptr; // "Use Clock and Format from Primary Stream"
    QRadioButton* RadioButton23 = nullptr; // "Use NCO and 188 Byte/packet"
    QRadioButton* RadioButton24 = nullptr; // "Use NCO and 204 Byte/packet"
    QPushButton* Button4 = nullptr;        // "Set NCO and Format"
    QPushButton* Button3 = nullptr;        // "Read back Settings"
    QLabel* Label127 = nullptr;            // "Output Clock and Packet Format"
    QLabel* Label128 = nullptr;            // "PCR Corrector"
    // PCR corrector "Switched On" / "Switched Off"; SpeedButton45's Tag holds the byte sent.
    QToolButton* SpeedButton45 = nullptr;
    QToolButton* SpeedButton46 = nullptr;
    QLabel* Panel81 = nullptr;             // status panel of the settings and diagnostics
    // Progress, log and the dialogue's notes
    QProgressBar* Gauge7 = nullptr;
    QPlainTextEdit* Memo5 = nullptr;

    // The programming dialogue (exposed for the page's tests to look at).
    TAsiProgrammer& Machine() { return *machine_; }
    // The dialogue runs: it waits for a tick or for an answer.
    bool DialogueRunning() const;

    // ShowAsiPidFilterProgram (Input 0 .. 7) and ShowAsiPsiProgram.
    void ShowAsiPidFilterProgram(int Input);
    void ShowAsiPsiProgram();

    // Called by the dispatcher for request state 29: an exchange of the dialogue
    // has ended (AnswerStatus > 0 answered, 0 silent, < 0 not sent).
    void ExchangeEnded(int32_t AnswerStatus);

    // Handlers
    void RadioGroup3Click();
    void LoadASIPIDFilterPGMClick();
    void SavePIDFilterpgmasQZ720x1Click();
    void LoadASIPSIPGMPSIinfodatfromASIversion1Click();
    void SavePSIpgmasQZ720x1Click();
    void LoadASI_PID_Filterpgm_ButtonClick();
    void ReadbackASIPIDFilterprogram1Click();
    void LoadASI_PSI_ButtonClick();
    void ReadbackASIPSIprogram1Click();
    void StopReadback1Click();
    void Enable_All_ASI_PIDsButtonClick();
    void ClearASI_PSI_ButtonClick();
    void ASI_pgm_TimerTimer();
    void ASI_SetNCOandFormat();
    void ASI_pCR_Corrector_Button();
    void Edit6KeyPress(bool enter);
    void ASI_Format_RadioButton();

private:
    void BuildPidFilterPanel(QWidget* parent);
    void BuildPsiPanel(QWidget* parent);
    void BuildSettingsPanel(QWidget* parent);
    void ConnectCommands();
    // The rate entry of Edit6; returns the NCO frequency.
    int32_t RateEntry();
    // Gauge7's maximum, progress and colour.
    void SetGauge(int32_t max, int32_t progress, uint32_t bgr);
    // Before a run of the dialogue: what it reads of the controls; after it:
    // what it changed, shown in the controls and ASI_pgm_Timer.
    void BeforeDialogue();
    void AfterDialogue();
    void SendExchange(const TAsiExchange& e);
    // A start command may run only while the device link is free; otherwise
    // the status line says why (LinkGate).
    bool LinkFree();
    // After its question, a dialogue takes the link (AsiProgramming) until
    // its end (AfterDialogue gives it back); false, said on the status line,
    // when another holds it.
    bool AcquireLink();
    void SetComment(const std::string& ansiText);

    TFrame* form_;
    std::unique_ptr<TAsiProgrammer> machine_;
    int pdfInput_ = 0;                  // the input AsiPdfGrid shows
    TGridModel* pdfModel_ = nullptr;   // AsiPdfGrid's cells
    TGridModel* psiModel_ = nullptr;   // AsiPsiGrid's cells
    size_t memoShown_ = 0;        // lines of the dialogue's log shown in Memo5
    std::string commentBefore_;   // CommentLabel1 as the dialogue saw it
    bool commentVisibleBefore_ = true;
    int64_t armCount_ = 0;        // the dialogue's ArmCount mirrored in ASI_pgm_Timer
};
