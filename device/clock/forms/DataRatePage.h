#pragma once
// The Data Rate page: the data-rate computer, the output clock (NCO and PLL
// frequencies), clock source, packet format and high PSI priority of the
// selected output, loaded into the IP remultiplexer as its data-rate program,
// and the PCR corrector switch. Its query button runs the device query.
#include "device/clock/DataRate.h"

#include <QObject>

#include <cstdint>

class QComboBox;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TFrame;
class TRadioGroupBox;

class TDataRatePage : public QObject {
    Q_OBJECT
public:
    explicit TDataRatePage(TFrame* form);
    void Build(QWidget* page);
    // The query LED, lit with the device panel's.
    void SetQueryLed(uint32_t bgr);

    QGroupBox* Panel54 = nullptr;
    QLabel* Label135 = nullptr;          // the panel's caption: "Output - 1 Data Rate and Format Programmer"
    QComboBox* DRStandardComboBox = nullptr;
    QComboBox* ComboBox3 = nullptr;      // constellation
    QComboBox* ComboBox4 = nullptr;      // symbol rate (bandwidth for DVB-T), editable
    QComboBox* ComboBox5 = nullptr;      // packet format
    QComboBox* ComboBox6 = nullptr;      // code rate
    QComboBox* ComboBox7 = nullptr;      // guard interval
    QLabel* Label44 = nullptr;           // "Symbol Rate" / "Channel Bandwith"
    QLineEdit* Edit5 = nullptr;          // computed data rate
    QLineEdit* Edit7 = nullptr;          // typed data rate
    QPushButton* ApplyCompButton = nullptr;
    QPushButton* ApplyUserButton = nullptr;
    QLineEdit* NCOEdit = nullptr;
    QLineEdit* PLLEdit = nullptr;
    TRadioGroupBox* NCOPLLRadioGroup = nullptr;
    TRadioGroupBox* PFRadioGroup = nullptr;
    QCheckBox* PSIpriorityIPCheckBox9 = nullptr;
    QPushButton* LoadDataRatePgmButton = nullptr;
    TRadioGroupBox* RadioGroup4 = nullptr; // PCR corrector
    QPushButton* PCRcorrButton = nullptr;
    QPushButton* Button6 = nullptr;      // Query
    QLabel* Panel83 = nullptr;           // query LED
    QLabel* Panel84 = nullptr;           // data-rate program load lamp
    QLabel* Panel14 = nullptr;           // PCR corrector lamp
    QPlainTextEdit* Memo4 = nullptr;

    // Edit5.Tag: the computed data rate in bit/s.
    int32_t ComputedRate = 0;
    // ComboBox4.Tag had two uses: the symbol rate the operator typed (shown
    // as the list's third item) and, with the other lists' Tags, the
    // remembered selections between the two DVB-T modes.
    int32_t UserSymbolRate = 1000000;
    TDataRateMemory Remembered;

    // Handlers.
    void DRStandardComboBoxClick();
    void ComputeDR_Click();
    void SymbolRate_KeyPress(bool enter);
    void ComputeDataRate();
    void ApplyCompButtonClick();
    void ApplyUserButtonClick();
    void CheckNcoPllEdits(bool enter, int32_t output);
    void LoadDataRatePgmButtonClick();
    void RadioGroup4Click();
    void PCRcorrButtonClick();
    // Memo4: the selected output's clock settings as last read back (the
    // status answer's decoder calls it).
    void ShowOutputClockSettings();
    // The page refresh's work: the output's settings in the controls (the
    // operator's, with the PCR corrector as last read back), then the listing.
    void ShowOutputSettings();

private:
    TFrame* form_;
    int32_t shownStandard_ = 0;
    QLineEdit* symbolRateEdit_ = nullptr;
    void ConnectSymbolRateEdit();
    // True, said on the status line, while the device link waits for an answer.
    bool RefuseOnBusyLink();
    // Starts the command's exchange (StartLoad when Load, else StartSendTo)
    // with its lamp in LampColor. A link taken meanwhile (the question runs the
    // event loop) or a refused start sends nothing, keeps the state of the
    // exchange outstanding, leaves the lamp grey and says why.
    void SendCommand(int32_t State, const std::string& Frame, bool Load, QLabel* Lamp, uint32_t LampColor);
    void SetMemo(const std::vector<AnsiString>& lines);
};

// SelectedOutput held to 1..4 (1 while no output was chosen).
int32_t DataRateOutput();
