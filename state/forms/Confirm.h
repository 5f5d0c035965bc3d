#pragma once
// The program's one Yes/No confirmation. Every page asks through it, so tests
// answer every question in one place (replace ConfirmYesNo, restore it after).
#include <QPoint>
#include <QString>

#include <functional>

// Shows Text in a Yes/No message box whose top-left corner is at Offset from
// the main window's top-left corner; true only for Yes.
extern std::function<bool(const QString& Text, QPoint Offset)> ConfirmYesNo;

// The real message box (the default of ConfirmYesNo).
bool DefaultConfirmYesNo(const QString& Text, QPoint Offset);
