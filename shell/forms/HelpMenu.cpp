#include "shell/forms/HelpMenu.h"

#include "common/forms/Ansi.h"
#include "shell/ExternalPrograms.h"
#include "shell/forms/FormR.h"
#include "state/QZnet.h"

#include <QAction>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include <cstdlib>

TLauncher DesktopLauncher()
{
    TLauncher l;
    l.OpenDocument = [](const QString& Path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(Path)); };
    l.OpenWebPage = [](const QString& Address) { return QDesktopServices::openUrl(QUrl(Address)); };
    l.StartProgram = [](const QString& Program, const QString& Folder) {
        return QProcess::startDetached(Program, QStringList(), Folder);
    };
    return l;
}

TLauncher Launcher = DesktopLauncher();

THelpMenu::THelpMenu(TFormR* form) : QObject(form), form_(form)
{
    setObjectName("HelpMenu");
    const std::pair<QAction*, void (THelpMenu::*)()> items[] = {
        {form->English1, &THelpMenu::English1Click},
        {form->Hungarian1, &THelpMenu::Hungarian1Click},
        {form->Help_1a, &THelpMenu::Help_1aClick},
        {form->IP_Streamer_Help, &THelpMenu::IP_Streamer_HelpClick},
        {form->Help_2a, &THelpMenu::Help_2aClick},
        {form->About_2a, &THelpMenu::About_2aClick},
        {form->SW7160B1, &THelpMenu::SW7160B1Click},
        {form->VLCMediaPlayer1, &THelpMenu::VLCMediaPlayer1Click},
        {form->TSReaderLite1, &THelpMenu::TSReaderLite1Click},
        {form->Wireshark1, &THelpMenu::Wireshark1Click},
        {form->RunSW7510, &THelpMenu::RunSW7510Click},
        {form->RunSW7190, &THelpMenu::RunSW7190Click},
    };
    for (const auto& [action, handler] : items)
        if (action)
            connect(action, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });
}

// The tick of English1 chooses the document variant; nothing else changes.
void THelpMenu::English1Click()
{
    form_->English1->setChecked(true);
    form_->Hungarian1->setChecked(false);
}

void THelpMenu::Hungarian1Click()
{
    form_->Hungarian1->setChecked(true);
    form_->English1->setChecked(false);
}

void THelpMenu::Help_1aClick() { OpenHelp(THelpDocument::Remultiplexer7602); }
void THelpMenu::IP_Streamer_HelpClick() { OpenHelp(THelpDocument::Streamer7510); }
void THelpMenu::Help_2aClick() { OpenHelp(THelpDocument::TsOverIp); }

void THelpMenu::OpenHelp(THelpDocument Document)
{
    const AnsiString& folder = QZnet.ProgramDir.empty() ? form_->FormFolder : QZnet.ProgramDir;
    const AnsiString path = HelpDocumentPath(folder, Document, form_->English1->isChecked());
    // The desktop's viewer would report a missing file in a window of its own,
    // or not at all: a missing document is told here.
    const bool opened = RegularFileExists(path) && Launcher.OpenDocument && Launcher.OpenDocument(FromAnsi(path));
    form_->SetStatus(opened ? AnsiString() : AnsiString(HelpFailureText(Document)));
}

// The maker's web page: only a web address is handed to the desktop (the
// address is a setting, and the desktop would open any file or program named
// there); a failure to open it is not reported.
void THelpMenu::About_2aClick()
{
    const AnsiString& address = ExternalPrograms.MakerWebPage;
    if (!IsWebAddress(address)) {
        form_->SetStatus("Cannot open: " + address + " !");
        return;
    }
    if (Launcher.OpenWebPage)
        Launcher.OpenWebPage(FromAnsi(address));
}

void THelpMenu::SW7160B1Click() { RunProgram(TExternalProgramId::Sw7160b); }
void THelpMenu::VLCMediaPlayer1Click() { RunProgram(TExternalProgramId::Vlc); }
void THelpMenu::TSReaderLite1Click() { RunProgram(TExternalProgramId::TsReaderLite); }
void THelpMenu::Wireshark1Click() { RunProgram(TExternalProgramId::Wireshark); }
void THelpMenu::RunSW7510Click() { RunProgram(TExternalProgramId::Sw7510); }
void THelpMenu::RunSW7190Click() { RunProgram(TExternalProgramId::Sw7190); }

// The program runs on its own in its folder; the program keeps no handle to it.
void THelpMenu::RunProgram(TExternalProgramId Id)
{
    const TExternalProgram& p = ExternalProgramOf(Id);
    const char* searchPath = std::getenv("PATH");
    const AnsiString exe = FindProgram(ExternalPrograms.*p.Path, searchPath ? searchPath : "");
    const bool started =
        !exe.empty() && Launcher.StartProgram && Launcher.StartProgram(FromAnsi(exe), FromAnsi(FolderOf(exe)));
    form_->SetStatus(started ? p.SuccessText : p.FailureText);
}
