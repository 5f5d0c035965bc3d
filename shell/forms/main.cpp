#include "device/QZnet.h"
#include "device/forms/FormRd.h"
#include "shell/forms/AboutBox.h"
#include "shell/forms/FormR.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FormR = new TFormR();
    // The device-link form builds the shared record and loads the settings.
    FormRd = new TFormRd();
    if (!FormR->SettingsLoaded)
        FormR->LoadSettings(QZnet.SettingsFile);
    AboutBox = new TAboutBox();
    FormR->show();
    int rc = app.exec();
    // The window may be gone from the screen without a close (File, Exit):
    // no worker outlives it either way.
    FormR->ShutDownWorkers();
    delete AboutBox;
    delete FormRd;
    delete FormR;
    return rc;
}
