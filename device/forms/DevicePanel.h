#pragma once
// The device panel of the Source Analyzer page: the device address, query,
// reset, the ARP and IGMP times and the TS port interval, the answer lines of
// the device, and the dispatcher's timer AnswerTimer.
#include <QObject>

#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;
class TFrame;
class TFormRd;
class TTimer;

class TDevicePanel : public QObject {
    Q_OBJECT
public:
    explicit TDevicePanel(TFrame* form);

    // Builds the controls into the page widget it is given and connects them.
    void Build(QWidget* page);

    // Controls (object names as the language file and the tests use them).
    QPushButton* QueryButton = nullptr;
    QLabel* QueryLED = nullptr;
    QCheckBox* CheckBox1 = nullptr;      // "Use QZ-Net"
    QSpinBox* UpDown1 = nullptr;         // last octet of the device address
    QComboBox* IPCombo = nullptr;
    QPushButton* ResetButton = nullptr;
    QLabel* Label1 = nullptr;            // name
    QLabel* Label2 = nullptr;            // type (Tag: type number)
    QLabel* Label3 = nullptr;            // serial number (Tag: the number)
    QLabel* Label4 = nullptr;            // Ethernet controller version
    QLabel* Label9 = nullptr;            // answer state
    QLabel* Label5 = nullptr;            // the device's command port
    QLabel* Label6 = nullptr;            // the device's TS port
    QLabel* Label11 = nullptr;           // ARP repetition time
    QLabel* Label12 = nullptr;           // IGMP report time
    QLabel* TSport_minLabel = nullptr;
    QLabel* TSport_maxLabel = nullptr;
    QSpinBox* ARPTimeUD = nullptr;
    QSpinBox* IGMPTimeUD = nullptr;
    QPushButton* TimeProgrammerButton = nullptr;
    QPushButton* TSportIntervalButton = nullptr;
    QLabel* ARP_IGMP_Panel = nullptr;
    QLabel* ARP_IGMP_Label = nullptr;

    // Timers: Timer1 restores IPCombo after a list choice; each switch-on of
    // AnswerTimer (the window's) leads to one run of the answer dispatcher.
    TTimer* Timer1 = nullptr;
    TTimer* AnswerTimer = nullptr;

    // Handlers.
    void QueryButtonClick();
    void ResetButtonClick();
    void UpDown1Click();
    void IPComboClick(int index);
    void IPComboKeyPress(bool enter);
    void Timer1Timer();
    void CheckBox1Click();
    void ARPTimeUDClick();
    void IGMPTimeUDClick();
    void TimeProgrammerButtonClick();
    void TSportIntervalButtonClick();
    // AnswerTimer's handler (the window runs it): the timer off, the result
    // taken from the link, one run of the dispatcher, then the link's gate
    // settled (a single exchange's holder gives the link back).
    void AnswerTimerTimer();

    // The query LEDs of the three pages that have a query button: QueryLED
    // here, Panel44 (IP Remultiplexer Programmer) and Panel83 (Data Rate).
    void SetQueryLeds(uint32_t bgr);
private:
    TFrame* form_;
};
