#pragma once
// The IP Remultiplexer Programmer page: the IP connection list (CONgrid), the
// PID filter program of the selected output (PFgrid), the twelve PSI inserters
// of that output, the TS port offset, the general input filter, the erase-all
// commands and the status lamps and labels that the device's status answer
// fills. It runs the programming machine (ProgrammerTimer) and the read-back
// machine (ReadTimer) of the IP remultiplexer through the device link, one
// exchange at a time, and owns the files of those programs (Connect.ini, .dpi)
// and the PSI inserter program editor (on the Data Rate sheet).
#include "device/ip/IpProgrammingMachine.h"
#include "device/ip/ReadBackMachine.h"
#include "state/LinkGate.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPoint;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;
class TGridModel;
class TMemoryStream;
class QToolButton;
class QWidget;
class TFrame;
class TPsiEditorPanel;
class TRadioGroupBox;

class TIpProgrammerPage : public QObject {
    Q_OBJECT
public:
    explicit TIpProgrammerPage(TFrame* form);
    ~TIpProgrammerPage() override;
    void Build(QWidget* sheet);
    // The PSI inserter program editor, made on the Data Rate sheet; returns its panel.
    QWidget* BuildPsiEditor(QWidget* sheet);
    // InserterProgramStream shown in the PSI inserter program editor, whose
    // sheet is built first when it is not yet.
    void ShowPsiEditorProgram();
    // The read-back gauge set back to zero (also by the ASI programmer's read backs).
    void ClearReadBackGauge();
    // The query LED, lit with the device panel's.
    void SetQueryLed(uint32_t bgr);

    QWidget* Panel7 = nullptr;           // the page's panel: all of its controls (the controller view enables it)
    QLabel* Label132 = nullptr;          // the selected output's name, "TS Output - n"
    QPushButton* Button2 = nullptr;      // Query
    QLabel* Panel44 = nullptr;           // query LED
    QLabel* Panel49 = nullptr;           // TS port offset lamp
    QLabel* Panel50 = nullptr;           // input filter and PID filter load lamp
    QLabel* Panel52 = nullptr;           // PID filter states lamp
    QLabel* Panel53 = nullptr;           // input streams lamp
    QLabel* Panel70 = nullptr;           // PSI inserter states lamp
    QLabel* Label51 = nullptr;           // TS port offset
    QLabel* Label62 = nullptr;           // number of input IGMP streams
    QLabel* Label63 = nullptr;           // number of input streams (all)
    QLabel* Label58 = nullptr;           // PID filter 1 .. 4 states
    QLabel* Label59 = nullptr;
    QLabel* Label60 = nullptr;
    QLabel* Label61 = nullptr;
    QLabel* Label79 = nullptr;           // PSI inserter 1 .. 4 states
    QLabel* Label80 = nullptr;
    QLabel* Label81 = nullptr;
    QLabel* Label82 = nullptr;
    QLineEdit* Edit4 = nullptr;          // TS port offset
    QCheckBox* CheckBox30 = nullptr;     // "Remove Input Null Packets"
    QCheckBox* CheckBox31 = nullptr;     // "Use Transport Error Filter"
    QProgressBar* Gauge3 = nullptr;      // progress of the page's operations

    // IP connection manager.
    QTableWidget* CONgrid = nullptr;
    QToolButton* SpeedButton30 = nullptr; // Modify
    QToolButton* SpeedButton39 = nullptr; // Apply and Close
    QToolButton* SpeedButton40 = nullptr; // Redraw
    QToolButton* SpeedButton29 = nullptr; // Load IP Connection Manager Pgm to Device
    TRadioGroupBox* RadioGroup2 = nullptr; // Data Arranger Mode
    // PID filter programmer.
    QLabel* Label47 = nullptr;           // "PID Filter - n ..."
    QTableView* PFgrid = nullptr;
    QToolButton* SpeedButton36 = nullptr; // Modify
    QToolButton* SpeedButton37 = nullptr; // Apply and Close
    QToolButton* SpeedButton38 = nullptr; // Redraw
    QToolButton* SpeedButton35 = nullptr; // Load PID Filter - n Program to Device
    TRadioGroupBox* RadioGroup1 = nullptr; // sort key
    QLabel* Label49 = nullptr;           // TS Port min
    QLabel* Label50 = nullptr;           // TS Port max
    QLabel* Panel45 = nullptr;           // port verdict
    // PSI inserters of the selected output: [1..12].
    QLabel* Label48 = nullptr;           // "PSI Inserter - n ..."
    std::array<QCheckBox*, 13> SwitchedOn {};    // CheckBox32 .. CheckBox43
    std::array<QCheckBox*, 13> Reprogramming {}; // CheckBox44 .. CheckBox55
    std::array<QCheckBox*, 13> UserDefined {};   // CheckBox64 .. CheckBox75
    std::array<QLabel*, 13> InserterPanels {};   // Panel55 .. Panel66
    std::array<QLabel*, 13> InserterNames {};    // [4..12]: Label68 .. Label76
    QToolButton* Load_PSI_Pgm_SpeedButton = nullptr;
    // TS port offset, input filter, erase-all.
    QPushButton* SetTSOffset_Button = nullptr;
    QPushButton* SetInputFilterButton = nullptr;
    QPushButton* PIDFilter1_4ErasingButton = nullptr;
    QPushButton* PSI1_4_ErasingButton = nullptr;

    TPsiEditorPanel* PsiEditor = nullptr;

    // The state labels of PID filter n and PSI inserter n (1..4).
    std::array<QLabel*, 4> PidFilterLabels() const { return {Label58, Label59, Label60, Label61}; }
    std::array<QLabel*, 4> PsiInserterLabels() const { return {Label79, Label80, Label81, Label82}; }

    // The lamps a device query greys (its own query LED aside).
    std::array<QLabel*, 5> StatusLamps() const { return {Panel49, Panel50, Panel52, Panel53, Panel70}; }
    // The labels' captions before an answer.
    void ResetStatusCaptions();
    // "PID Filter - n: <tab>Erasing|Working" by bits 0..3, Panel52 green.
    void ShowPidFilterStates(uint8_t bits);
    // "PSI Inserter - n: <tab>Erasing|Working" by bits 0..3.
    void ShowPsiInserterStates(uint8_t bits);

    // ---- handlers ----
    void ConList_Modify_Apply_Load(QToolButton* Sender);
    void RadioGroup2Click();
    void PIDfilter_Modify_Apply_Load(QToolButton* Sender);
    void RadioGroup1Click();
    void SetTSOffset_ButtonClick();
    void SetInputFilterButtonClick();
    void PIDFilter1_4ErasingButtonClick();
    void PSI1_4_ErasingButtonClick();
    void PSI_Checkboxs_Click();
    void Load_PSI_Pgm_SpeedButtonClick();
    void ReadIPConnectionList1Click();
    void ProgrammerTimerTimer();
    // Files.
    void SaveIPConnectionListas1Click();
    void LoadIPConnectionListinifrom1Click();
    void AddToIPconnectionListClick();
    void Save_PIDFilterPGMClick();
    void LoadPIDFilterPGMClick();
    void AddPIDfilterPGMfileClick();
    // Read back.
    void ReadbackPIDFilterprogram1Click();
    void Readback_IP_PSI_Click(int32_t Inserter);
    void StopReadback1Click();
    void ReadTimerTimer();

    // The connection list and the PID filter program of the selected output in
    // their grids (after a creation run).
    void ShowIpPrograms();
    // The page refresh's work: as ShowIpPrograms, the PID filter program
    // arranged first by the order chosen in RadioGroup1.
    void RefreshIpPrograms();
    void ShowConnectionList();
    void ShowPidFilterProgram();
    // Sorts the selected output's PID filter program by RadioGroup1's order,
    // clears its flag bits and shows its port range (Label49 .. Panel45).
    void ArrangePidFilterProgram();
    // A program's port range as the arranger found it (Label49 .. Panel45).
    void ShowPortCheck(const TPortCheck& Check);

    // A programming or read back dialogue runs (between its exchanges too);
    // it holds the device link meanwhile.
    bool DialogueRunning() const;
    // The inserter boxes from the selected output's row of PsiInserters.
    void ShowInserterBoxes();

    // ---- the dispatcher's part (IpProgrammerSteps.cpp, ReadbackSteps.cpp) ----
    // Before the dispatcher evaluates an exchange: hands its result to the
    // machine that started it (every exchange a machine starts ends here, with
    // or without an answer).
    void ExchangeResult();
    // The programming machine's hand-off for an answered exchange.
    void ProgrammerHandOff(int32_t RequestState);
    // The read-back machine's hand-off (its status query).
    void ReadbackHandOff(int32_t RequestState);

    // Whether the exchange the dispatcher evaluates now was started by the
    // programming machine (Programmer) or the read-back machine (ReadBack).
    bool LastExchangeWasProgrammer() const { return lastOwner_ == TOwner::Programmer; }
    bool LastExchangeWasReadBack() const { return lastOwner_ == TOwner::ReadBack; }

    const TIpProgrammingMachine& Machine() const { return *machine_; }
    const TReadBackMachine& ReadBack() const { return *readback_; }

private:
    enum class TOwner { None, Programmer, ReadBack };

    void BuildConnectionManager(QWidget* parent, class QGridLayout* grid, int row);
    void BuildPidFilterProgrammer(QWidget* parent, class QGridLayout* grid, int row);
    void BuildInserters(QWidget* parent, class QGridLayout* grid, int row);
    void Connect();
    void SetComment(const AnsiString& text);
    AnsiString Comment() const;
    void SetGauge(std::optional<uint32_t> color, std::optional<int32_t> max, std::optional<int32_t> progress);
    // The context of the programming machine from the window's state.
    void PrepareProgrammer();
    void ApplyProgrammer(const TProgrammerAction& a);
    void ApplyReadback(const TReadBackAction& a);
    // Starts the exchange an action asks for; false when the link refused it
    // (the machine then takes it as a failed send).
    bool StartExchange(const std::string& Frame, int32_t RequestState, int32_t AnswerTimerMs, bool Fast,
                       TOwner Owner);
    std::string AnswerBytes() const;
    int32_t Scaled(int32_t intervalMs) const;
    // Sends a single command of the page (TS port offset, input filter); false,
    // said on the status line, when it cannot go out now.
    bool SendPageCommand(const std::string& Frame);
    void ReadPfGrid();
    void ReadConGrid();
    void ReflectInserterStates();
    void ReadbackPrepare();
    // Takes the device link for a dialogue of the page (IpProgramming or
    // IpReadBack) until its end; false, said on the status line, when another
    // holds it.
    bool AcquireLink(TLinkHolder Dialogue);
    // An erase-all button: the question (its lamp grey while asked, red once
    // answered yes), then the erase run of the programming machine that Start
    // begins.
    void EraseAll(QLabel* Lamp, const char* Question, QPoint At, TProgrammerAction (TIpProgrammingMachine::*Start)());

    TFrame* form_;
    const TMemoryStream* pidFilterShown_ = nullptr; // the program PFgrid shows
    TGridModel* pidFilterModel_ = nullptr;          // PFgrid's cells
    TIpProgrammerContext context_;
    std::unique_ptr<TIpProgrammingMachine> machine_;
    TReadBackContext readContext_;
    std::unique_ptr<TReadBackMachine> readback_;
    TOwner owner_ = TOwner::None;     // who started the outstanding exchange
    TOwner lastOwner_ = TOwner::None; // who started the exchange being evaluated
    bool psiRun_ = false;             // a PSI inserter load runs
    int32_t psiOutput_ = 1;           // its output
};
