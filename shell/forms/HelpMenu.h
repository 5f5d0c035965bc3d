#pragma once
// The Help, TS Analyzer, Streamer Programmer and About (web page) menus: help
// documents opened in the desktop's viewer, outside programs started on their
// own, the outcome in the status line.
//
// What is opened goes through Launcher, which tests replace to record what
// would be opened instead of opening it.
#include <QObject>
#include <QString>

#include <functional>

class TFormR;
enum class THelpDocument;
enum class TExternalProgramId;

struct TLauncher {
    // A document in the desktop's viewer for its type; false when none opened it.
    std::function<bool(const QString& Path)> OpenDocument;
    // A web address in the desktop's browser.
    std::function<bool(const QString& Address)> OpenWebPage;
    // A program, started detached in Folder with no arguments and no shell;
    // false when it could not be started.
    std::function<bool(const QString& Program, const QString& Folder)> StartProgram;
};
// The desktop's launcher (QDesktopServices, QProcess).
TLauncher DesktopLauncher();
// The one the menus use; DesktopLauncher() unless a test replaced it.
extern TLauncher Launcher;

class THelpMenu : public QObject {
    Q_OBJECT
public:
    // Connects the menu items of form.
    explicit THelpMenu(TFormR* form);

    void English1Click();
    void Hungarian1Click();
    void Help_1aClick();
    void IP_Streamer_HelpClick();
    void Help_2aClick();
    void About_2aClick();
    void SW7160B1Click();
    void VLCMediaPlayer1Click();
    void TSReaderLite1Click();
    void Wireshark1Click();
    void RunSW7510Click();
    void RunSW7190Click();

private:
    void OpenHelp(THelpDocument Document);
    void RunProgram(TExternalProgramId Id);
    TFormR* form_;
};
