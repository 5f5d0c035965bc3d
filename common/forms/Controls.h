#pragma once
// Small helpers of every page: captions, tags and memo lines of typed
// controls, and the controls the pages make.
#include "common/forms/Ansi.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// Label, button, edit, panel or menu item text; nothing for null.
void SetCaption(QObject* w, const std::string& ansiText);
void SetTag(QWidget* w, int32_t tag);                     // the control's Tag (property "Tag")
int32_t TagOf(const QWidget* w);                          // 0 for null
void SetChecked(QAbstractButton* b, bool on);       // nothing for null
bool IsChecked(const QAbstractButton* b);           // false for null
void AddMemoLine(QPlainTextEdit* memo, const std::string& ansiLine); // nothing for null

// The gauge's bar colour ($BBGGRR), set through its style sheet, and kept in
// its "ForeColor" property. The one way a gauge's colour is set.
void SetGaugeColor(QProgressBar* gauge, uint32_t bgr);

// A control under its object name (none for a null name).
template <class W> W* Named(W* control, const char* name)
{
    if (name)
        control->setObjectName(QString::fromLatin1(name));
    return control;
}

// Controls the pages make: a push button under its object name, a check box
// named CheckBox<number>, a label (no object name for a null name) and a status
// panel: a framed label with its text centred, grey until a state is shown.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption);
QCheckBox* MakeBox(QWidget* parent, int number, const char* caption);
QLabel* MakeLabel(QWidget* parent, const char* name, const std::string& caption);
QLabel* MakePanel(QWidget* parent, const char* name, const std::string& caption = "");
// A lamp: a framed label, its caption centred, in the colour bgr ($BBGGRR).
QLabel* MakeLamp(QWidget* parent, const char* name, const std::string& caption, uint32_t bgr);
// A speed button: a tool button showing its caption, checkable or not.
QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const char* caption, bool checkable = false);
