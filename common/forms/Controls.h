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
class QPushButton;

void SetCaption(QWidget* w, const std::string& ansiText); // label, button, edit or panel text; nothing for null
void SetTag(QWidget* w, int32_t tag);                     // the control's Tag (property "Tag")
int32_t TagOf(const QWidget* w);                          // 0 for null
void SetChecked(QAbstractButton* b, bool on);       // nothing for null
bool IsChecked(const QAbstractButton* b);           // false for null
void AddMemoLine(QPlainTextEdit* memo, const std::string& ansiLine); // nothing for null

// Controls the pages make: a push button under its object name, a check box
// named CheckBox<number>, a label (no object name for a null name) and a status
// panel: a framed label with its text centred, grey until a state is shown.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption);
QCheckBox* MakeBox(QWidget* parent, int number, const char* caption);
QLabel* MakeLabel(QWidget* parent, const char* name, const std::string& caption);
QLabel* MakePanel(QWidget* parent, const char* name, const std::string& caption = "");
