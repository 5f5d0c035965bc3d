// Start-up settings load. The settings file loader (settings keys, receiver
// binding, report files) takes this place; what runs here are the steps the
// shell owns, in the loader's order: language texts first, the input address
// list of the settings file, and the language texts again last.
#include "shell/forms/FormR.h"

void TFormR::LoadSettings(const AnsiString& FileName)
{
    ApplyLanguage();
    LoadInputAddressList(FileName);
    ApplyLanguage();
    SettingsLoaded = true;
}
