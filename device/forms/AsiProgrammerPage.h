#pragma once
// The ASI Remultiplexer Programmer page: not built yet. These are the controls
// that the answer dispatcher fills; the page's issue builds them and gives the
// main window its TAsiProgrammerPage. While the pointer is null the dispatcher
// skips this page's part.

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;

class TAsiProgrammerPage {
public:
    virtual ~TAsiProgrammerPage() = default;

    // PID filter pairs "PID Filter 1 - 2" .. "PID Filter 7 - 8", ticked by the
    // device type of the identity answer.
    QCheckBox* CheckBox60 = nullptr;
    QCheckBox* CheckBox61 = nullptr;
    QCheckBox* CheckBox62 = nullptr;
    QCheckBox* CheckBox63 = nullptr;
    // PCR corrector "Switched On"; its Tag holds the corrector byte sent.
    QToolButton* SpeedButton45 = nullptr;
    // Output clock and format; RadioButton22's Tag holds the format byte sent.
    QRadioButton* RadioButton22 = nullptr; // "Use Clock and Format from Primary Stream"
    QRadioButton* RadioButton23 = nullptr; // "Use NCO and 188 Byte/packet"
    QRadioButton* RadioButton24 = nullptr; // "Use NCO and 204 Byte/packet"
    QLabel* Panel81 = nullptr;             // status panel of the settings and diagnostics
    QPlainTextEdit* Memo5 = nullptr;       // settings and diagnostics notes
};
