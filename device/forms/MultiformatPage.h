#pragma once
// The multiformat remultiplexer's programmer panel: not built yet. These are
// the controls that the answer dispatcher fills from the device's status
// answer; the panel's issue builds them and gives the main window its
// TMultiformatPage. While the pointer is null the dispatcher skips its part.
#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

class TMultiformatPage {
public:
    virtual ~TMultiformatPage() = default;

    QLabel* Panel87 = nullptr;             // status query lamp
    QLabel* Panel89 = nullptr;             // data rate and format lamp
    QLabel* Panel90 = nullptr;             // PCR corrector lamp
    QLabel* Panel104 = nullptr;            // general filter lamp
    QLabel* Panel99 = nullptr;             // the device's status bits 0, 1, 2
    QLabel* Panel100 = nullptr;
    QLabel* Panel103 = nullptr;
    QPlainTextEdit* Memo8 = nullptr;       // diagnostics report
    QPlainTextEdit* Memo9 = nullptr;       // settings report
    QLineEdit* Edit14 = nullptr;           // NCO frequency (Tag: Hz)
    QLineEdit* Edit15 = nullptr;           // PLL frequency (Tag: Hz)
    QLabel* Label189 = nullptr;            // PID filter state
    QLabel* Label190 = nullptr;            // PSI inserter state
    QWidget* RadioGroup6 = nullptr;        // packet format (property ItemIndex)
    QWidget* RadioGroup7 = nullptr;        // TS clock source (property ItemIndex)
    QWidget* RadioGroup8 = nullptr;        // PCR corrector (property ItemIndex)
    QCheckBox* PSIpriorityASICheckBox = nullptr;
    // General filter tick boxes: CheckBox18 .. CheckBox23 (bits 0..5),
    // CheckBox24 .. CheckBox29 (bits 16..21), CheckBox76 .. CheckBox81 (bits 24..29).
    std::array<QCheckBox*, 6> CheckBox18to23 {};
    std::array<QCheckBox*, 6> CheckBox24to29 {};
    std::array<QCheckBox*, 6> CheckBox76to81 {};
};
