#pragma once
// The IP Remultiplexer Programmer page: its query button and the status lamps
// and labels that the device's status answer fills. Its programming controls
// (the PID filter, connection list and PSI inserter editors) come with their
// page's own issue; until then those members stay null.
#include <QObject>

#include <array>
#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;
class TFormR;

class TIpProgrammerPage : public QObject {
    Q_OBJECT
public:
    explicit TIpProgrammerPage(TFormR* form);
    void Build(QWidget* page);

    QPushButton* Button2 = nullptr;      // Query
    QLabel* Panel44 = nullptr;           // query LED
    QLabel* Panel49 = nullptr;           // TS port offset lamp
    QLabel* Panel50 = nullptr;           // PID filter load lamp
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
    QProgressBar* Gauge3 = nullptr;      // programming progress (not built yet)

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

private:
    TFormR* form_;
};
