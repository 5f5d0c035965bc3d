#include "shell/forms/Startup.h"

#include "device/link/forms/FormRd.h"
#include "shell/forms/AboutBox.h"
#include "shell/forms/FormR.h"
#include "state/QZnet.h"

void CreateProgram()
{
    FormR = new TFormR();
    // The device-link form builds the shared record and loads the settings.
    FormRd = new TFormRd();
    if (!FormR->SettingsLoaded)
        FormR->LoadSettings(QZnet.SettingsFile);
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
