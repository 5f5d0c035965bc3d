// Start-up settings load. The settings file loader (settings keys, receiver
// binding, report files) takes this place; what runs here are the steps the
// shell owns, in the loader's order: language texts first, the input address
// list of the settings file, the status line naming the file, and the
// language texts again last (which append the language's name).
#include "common/IniFile.h"
#include "shell/forms/FormR.h"

void TFormR::LoadSettings(const AnsiString& FileName)
{
    ApplyLanguage();
    LoadInputAddressList(FileName);
    {
        TIniFile ini(FileName);
        SetStatus(FileName + (ini.SectionExists("IP Address") ? "  file loaded." : "  file not found !"));
    }
    ApplyLanguage();
    SettingsLoaded = true;
}
