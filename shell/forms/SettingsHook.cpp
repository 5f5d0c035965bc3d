// Start-up settings load. The settings file loader (settings keys, report
// files) takes this place; what runs here are the steps the shell owns, in the
// loader's order: language texts first, the input address list of the
// settings file, the status line naming the file, the receiver library
// binding, and the language texts again last (which append the language's
// name).
#include "common/IniFile.h"
#include "device/Capture.h"
#include "device/QZnet.h"
#include "shell/forms/FormR.h"

void TFormR::LoadSettings(const AnsiString& FileName)
{
    ApplyLanguage();
    LoadInputAddressList(FileName);
    // The settings block: a failure in it counts 1 in the receiver errors.
    int32_t iniErrors = 0;
    try {
        TIniFile ini(FileName);
        SetStatus(FileName + (ini.SectionExists("IP Address") ? "  file loaded." : "  file not found !"));
    } catch (...) {
        iniErrors = 1;
    }
    // Bound on every load; the library stays loaded until the program ends.
    QZnet.ReceiverErrors = iniErrors + BindReceiverLibrary();
    ApplyLanguage();
    SettingsLoaded = true;
}
