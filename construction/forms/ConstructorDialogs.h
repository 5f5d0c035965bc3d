#pragma once
// The dialogs of the TS Constructor page. Each is a replaceable function so
// that tests answer them without a real click; by default they show Qt's
// message boxes and input dialogs. Its questions go through the program's
// one confirmation (ConfirmYesNo, state/forms/Confirm.h) and its files are
// chosen through the main window's file dialogs (SaveDialog4, OpenDialog10).
#include <QString>

#include <functional>

class QWidget;

// Message box with a single button.
extern std::function<void(const QString& Text, int Left, int Top)> ConstructorMessage;
// Input dialog: Text holds the default and receives the typed text; false for Cancel.
extern std::function<bool(const QString& Caption, const QString& Prompt, QString& Text)> ConstructorInputQuery;

// The defaults (the real dialogs over Owner).
void DefaultConstructorMessage(QWidget* Owner, const QString& Text, int Left, int Top);
bool DefaultConstructorInputQuery(QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Text);
