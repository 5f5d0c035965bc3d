#include "shell/forms/Startup.h"

#include "common/IniFile.h"
#include "device/QZnet.h"
#include "shell/ExternalPrograms.h"
#include "device/forms/FormRd.h"
#include "shell/forms/AboutBox.h"
#include "shell/forms/FormR.h"

void CreateProgram()
{
    FormR = new TFormR();
    // The device-link form builds the shared record and loads the settings.
    FormRd = new TFormRd();
    if (!FormR->SettingsLoaded)
        FormR->LoadSettings(QZnet.SettingsFile);
    // Paths of the outside programs and the maker's web page.
    ExternalPrograms = TExternalProgramSettings();
    ReadExternalPrograms(TIniFile(QZnet.SettingsFile), ExternalPrograms);
    AboutBox = new TAboutBox();
    FormR->show();
}

void DestroyProgram()
{
    // The window may be gone from the screen without a close (File, Exit):
    // no worker outlives it either way.
    if (FormR)
        FormR->ShutDownWorkers();
    delete AboutBox;
    AboutBox = nullptr;
    delete FormRd;
    FormRd = nullptr;
    delete FormR; // clears FormR
    FormR = nullptr;
}
