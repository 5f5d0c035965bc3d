#pragma once
// The multiformat remultiplexer's (QZ-7206) programmer panel Panel39 on the ASI
// Remultiplexer Programmer page: general settings (NCO, PLL, packet format,
// clock source, PSI priority), the PCR corrector, the general filter, the PID
// filter program (StringGrid8, arranger, load) and the twelve PSI inserters
// (switch, reprogram, user program; load), with the status query, its lamps,
// state lines and Memo9. The PID filter and PSI inserter loads and read backs
// run the programming machine (TAsi6Programmer) on ASI6PgmTimer; the answer
// dispatcher hands each answer of the machine's exchanges back here.
#include "device/multiformat/MultiformatProgrammingMachine.h"

#include <QObject>

#include <array>
#include <cstdint>

class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class TGridModel;
class QToolButton;
class QWidget;
class TFrame;
class TRadioGroupBox;

struct TAsi6ReportEffects;   // device/multiformat/Asi6Diagnostics.h

class TMultiformatPage : public QObject {
    Q_OBJECT
public:
    explicit TMultiformatPage(TFrame* form);
    ~TMultiformatPage() override;
    // Builds Panel39 into the sheet's layout (hidden until the multiformat
    // controller view shows it).
    void Build(QWidget* sheet);
    // What the Diagnostics page's multiformat cycle shows here: the status
    // query lamp, and the settings the device's report gives.
    void SetQueryLamp(uint32_t bgr);
    void ShowReportedSettings(const TAsi6ReportEffects& e);

    QGroupBox* Panel39 = nullptr;
    // Status
    QPushButton* Query_ASI6_Button = nullptr;
    QLabel* Panel87 = nullptr;             // status query lamp
    QLabel* Panel99 = nullptr;             // the device's status bits 0, 1, 2
    QLabel* Panel100 = nullptr;
    QLabel* Panel103 = nullptr;
    QPlainTextEdit* Memo9 = nullptr;       // settings report, PSI inserter table
    QLabel* Label189 = nullptr;            // PID filter state
    QLabel* Label190 = nullptr;            // PSI inserter state
    QProgressBar* Gauge10 = nullptr;
    // General settings
    QLineEdit* Edit14 = nullptr;           // NCO frequency (Tag: Hz)
    QLineEdit* Edit15 = nullptr;           // PLL frequency (Tag: Hz)
    TRadioGroupBox* RadioGroup6 = nullptr; // packet format 188, 204
    TRadioGroupBox* RadioGroup7 = nullptr; // TS clock source NCO, PLL, In-1 .. In-6, Ext
    QCheckBox* PSIpriorityASICheckBox = nullptr;
    QPushButton* ASI6LoadNCOFormat_Button = nullptr;
    QLabel* Panel89 = nullptr;             // data rate and format lamp
    // PCR corrector
    TRadioGroupBox* RadioGroup8 = nullptr; // Off, On
    QPushButton* Button18 = nullptr;
    QLabel* Panel90 = nullptr;
    // General filter (GroupBox3): CheckBox18 .. CheckBox23 (bits 0..5), CheckBox24 ..
    // CheckBox29 (bits 16..21), CheckBox76 .. CheckBox81 (bits 24..29).
    QGroupBox* GroupBox3 = nullptr;
    std::array<QCheckBox*, 6> CheckBox18to23 {};
    std::array<QCheckBox*, 6> CheckBox24to29 {};
    std::array<QCheckBox*, 6> CheckBox76to81 {};
    QPushButton* SetASIGeneralFilterButton = nullptr;
    QLabel* Panel104 = nullptr;
    // PID filter programmer
    QTableView* StringGrid8 = nullptr;
    QToolButton* SpeedButton1 = nullptr;   // Modify
    QToolButton* SpeedButton2 = nullptr;   // Apply and Close
    QToolButton* SpeedButton3 = nullptr;   // Redraw
    TRadioGroupBox* RadioGroup9 = nullptr; // Input PID, Output PID, Input Number
    QPushButton* LoadASI6_PIDfilterPgmButton = nullptr;
    // PSI inserter programmer: Switched On CheckBox82 .. 93, Reprogramming
    // CheckBox94 .. 105, User Defined pgm CheckBox106 .. 117; lamps Panel107 .. 118.
    std::array<QCheckBox*, 12> CheckBox82to93 {};
    std::array<QCheckBox*, 12> CheckBox94to105 {};
    std::array<QCheckBox*, 12> CheckBox106to117 {};
    std::array<QLabel*, 12> Panel107to118 {};
    std::array<QLabel*, 9> Label199to207 {}; // names of inserters 4 .. 12
    QPushButton* Load_ASI6_PSIpgm_Button = nullptr;

    // The programming machine of ASI6PgmTimer.
    TAsi6Programmer Machine;

    // Handlers.
    void Query_ASI6_ButtonClick();
    void Asi6NcoPllKey(bool enter);
    void ASI6LoadNCOFormat_ButtonClick();
    void SetASI6PCRcorrectorButton();
    void SetASIGeneralFilterButtonClick();
    void LoadASI6_PIDfilterPgmButtonClick();
    void ASI6_Modify_Apply_Redraw(QToolButton* button);
    void ASI6_ArrangerRadioGroup9Click();
    void ASI6_PSI_CheckBoxs_Click();
    void Load_ASI6_PSIpgm_ButtonClick();
    void ShowAsi6PidFilterProgram();
    // The read backs of the Read back menu while the multiformat view is chosen.
    void ReadBackPidFilter();      // after Yes
    void ReadBackInserter(int k);  // inserter 1 .. 12
    // The File menu's PID filter program items while the multiformat view is
    // chosen: StringGrid8's program from and to a .dpi file.
    void LoadPidFilterFile();
    void SavePidFilterFile();
    // A dialogue of the programming machine is running (between its steps
    // too); it holds the device link meanwhile.
    bool DialogueRunning() const { return !Machine.Stopped(); }

    // ASI6PgmTimer's tick, and the dispatcher's hand-back of an exchange of the
    // machine (any AnswerStatus; the answer in AnswerStream).
    void ASI6PgmTimerTimer();
    void ExchangeEnded(int32_t AnswerStatus);

private:
    TFrame* form_;
    TGridModel* pidFilterModel_ = nullptr; // StringGrid8's cells
    int64_t armSeen_ = -1;
    bool sendRefused_ = false;
    bool Idle();                 // the device link is free (else the status line says who holds it)
    bool AcquireLink();          // a dialogue of the machine takes the link until its end
    void Send(const std::string& frame, int32_t answerTimer);
    // A single settings command: sent only while Idle() (checked again after
    // any question), its lamp LampSent once it is out; refused, it says why.
    void SendSetting(int32_t state, const std::string& frame, QLabel* lamp);
    void SyncMachine();          // the machine's timer, gauge, texts and lamps into the controls
    void SettingChanged(QLabel* lamp);
    // Build's parts: the three columns of Panel39, then the connections.
    void BuildSettingsColumn(QHBoxLayout* columns);
    void BuildPidFilterColumn(QHBoxLayout* columns);
    void BuildPsiInserterColumn(QHBoxLayout* columns);
    void ConnectControls();
    void ConnectWindow();
};
