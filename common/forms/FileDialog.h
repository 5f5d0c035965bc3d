#pragma once
// A file dialog as the main window keeps it: default extension, filter, title
// and initial folder set once, the chosen file in FileName after Execute().
// The filter is written as the platform writes it ("Text (*.txt)|*.txt|...");
// QtFilter() gives Qt's form. Tests answer Execute() through Chooser.
#include "common/Text.h"

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

class TFileDialog : public QObject {
    Q_OBJECT
public:
    enum TKind { OpenKind, SaveKind };
    TFileDialog(QObject* parent, const char* name, TKind kind, const char* defaultExt, const char* filter,
                const char* title, AnsiString initialDir);

    TKind Kind;
    AnsiString DefaultExt;
    AnsiString Filter;
    AnsiString Title;
    AnsiString InitialDir;
    AnsiString FileName;

    // Shows the dialog modally over the main window; true when a file was
    // chosen (its name is then in FileName).
    bool Execute();
    QString QtFilter() const;

    // Replaces the real dialog (tests): gets the dialog, returns true and sets
    // FileName to choose a file.
    static std::function<bool(TFileDialog&)> Chooser;
};

// "Settings files (*.ini)|*.ini|All files (*.*)|*.*" -> "Settings files (*.ini);;All files (*)"
QString QtFileFilter(const AnsiString& filter);
