// INI files as the operator or another program may leave them: TIniFile and
// every reader that works on one (the language file, the input address list,
// the stream parameters of an output, the device names, the settings file).
//
// Properties: a write keeps every other key as it read; the input address
// list keeps its ports and selection in range, and a list saved and loaded
// again is the same list (but for texts that an INI value cannot carry as
// they stand: blanks or quotes around them, a zero byte). The settings loader
// refuses a file that is no settings file with a message and the defaults, and
// never touches the program's state; a file it takes gives values in their
// ranges, and saved and loaded again gives the same values without corrections.
//
// Input: the file.
#include "fixtures/IniSnapshot.h"
#include "FuzzSupport.h"

#include "common/IniFile.h"
#include "construction/TableReport.h"
#include "shell/InputAddressList.h"
#include "shell/LanguageTexts.h"
#include "shell/Settings.h"
#include "state/QZnet.h"

namespace {

using namespace inifix;

void IniKeepsWhatItHolds(const std::string& path)
{
    IniKeys before;
    std::string error;
    FUZZ_CHECK(SnapshotAndWriteBack(path, before, error), "an INI file is written back");
    TIniFile again(path);
    FUZZ_CHECK(again.ReadString("Fuzz", "Written", "") == "value 1", "a written string reads back");
    FUZZ_CHECK(again.ReadInteger("General", "CommandPort", 0) == 4711, "a written integer reads back");
    for (const auto& [key, value] : before) {
        if (Folded(key.second) == "WRITTEN" || Folded(key.second) == "COMMANDPORT")
            continue;
        FUZZ_CHECK(again.ReadString(key.first, key.second, "\x01missing") == value, "every other key reads as it did");
    }
}

// True when an INI value carries the text as it stands: no blank at either
// end, not inside a pair of quotes, no line break or zero byte.
bool Carried(const AnsiString& s)
{
    if (s.empty())
        return true;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    if (blank(s.front()) || blank(s.back()) || s.find('\0') != AnsiString::npos)
        return false;
    return !(s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front());
}

void InputListRoundTrip(const std::string& path, bool save)
{
    const TInputListLoad load = LoadInputAddressList(path);
    FUZZ_CHECK(load.Readable, "a regular file is readable");
    FUZZ_CHECK(load.SelectedIp >= 1 && load.SelectedIp <= InputListSize, "the selected row is a row");
    for (int i = 1; i <= InputListSize; ++i)
        FUZZ_CHECK(load.Grid[static_cast<size_t>(i)].Port >= 0 && load.Grid[static_cast<size_t>(i)].Port <= 65535,
                   "a port is held within 0..65535");
    // Saving writes all 256 entries: done for a share of the files that have
    // a list (each write looks its key up in the file).
    if (!save || !TIniFile(path).SectionExists("Input IP Address List"))
        return;
    const std::string saved = fuzzing::TempFile("list.ini");
    std::remove(saved.c_str());
    FUZZ_CHECK(SaveInputAddressList(saved, load.Grid, "Project", 7, 45000.5), "the list saves");
    const TInputListLoad back = LoadInputAddressList(saved);
    for (int i = 1; i <= InputListSize; ++i) {
        const TInGrid& x = load.Grid[static_cast<size_t>(i)];
        const TInGrid& y = back.Grid[static_cast<size_t>(i)];
        FUZZ_CHECK(x.Port == y.Port && x.Flags == y.Flags && x.Color == y.Color, "a saved entry loads back");
        if (Carried(x.Address))
            FUZZ_CHECK(x.Address == y.Address, "a saved address loads back");
        if (Carried(x.Name))
            FUZZ_CHECK(x.Name == y.Name, "a saved name loads back");
    }
}

void LanguageFile(const std::string& path)
{
    const TLanguageFile f = ReadLanguageFile(path);
    if (!f.Accepted) {
        FUZZ_CHECK(f.GeneralCaptions.empty() && f.PageCaptions.empty() && !f.ReplaceQuickStart,
                   "a foreign language file gives nothing but the built-in texts");
        FUZZ_CHECK(f.Texts == BuiltInLanguageTexts(), "a foreign language file gives the built-in texts");
    }
    for (const TLangAssignment& a : f.PageCaptions)
        FUZZ_CHECK(!a.Object.empty(), "a caption names its control");
}

void StreamParametersAndDeviceNames(const std::string& path)
{
    static TMemoryStream report = [] {
        TMemoryStream r;
        InitTableReport(r, 1, "Fuzz", 0);
        return r;
    }();
    TMemoryStream outputTs;
    for (int32_t output = 1; output <= 4; ++output)
        ApplyStreamParametersFromIni(outputTs, report, path, output);
    std::string name;
    for (int32_t type = 0; type < 4; ++type)
        GetDeviceName(type, path, name);
}

// Every key the settings file keeps, as a save writes them (one fixed date).
std::string Saved(const TSettings& s)
{
    const std::string path = fuzzing::TempFile("saved.ini");
    std::remove(path.c_str());
    {
        TIniFile ini(path);
        WriteSettingsKeys(ini, s, 45000.5);
        FUZZ_CHECK(ini.UpdateFile(), "settings are written");
    }
    const fuzzing::Bytes b = fuzzing::ReadFile(path);
    return std::string(b.begin(), b.end());
}

// The numbers of a settings record (texts aside: an INI value cannot carry
// every text as it stands).
// written: only what the program writes to its settings file. The device's
// ports, the TS port limits and the inserters' start addresses are read from
// the file but never written to it, so a fresh file saved from loaded
// settings gives their defaults back.
std::vector<int64_t> Numbers(const TSettings& s, bool written = false)
{
    const TSettingsControls& c = s.Controls;
    const bool all = !written;
    std::vector<int64_t> n = {c.TsReportId,       c.HelpHungarian,    c.SampleSize, c.ManAsi,  c.DrawTsOutput,
                              c.UseQzNet,         c.UpDownIp4,        all ? c.TsPortLowerLimit : 0,
                              all ? c.TsPortUpperLimit : 0,
                              c.ArpTime,          c.IgmpTime,         c.ViewPsi,    s.ControllerType,
                              s.MultiformatSelected, s.Asi6GeneralFilter, s.SelectedAsi, s.SelectedOutput,
                              s.SelectedIp,       s.AnalyzerMode,     s.TsPortOffset, all ? s.CommandPort : 0,
                              all ? s.TsPort : 0};
    for (const TInGrid& g : s.InGrid)
        n.insert(n.end(), {g.Port, g.Color, g.Flags});
    for (const auto& output : s.PsiInserters)
        for (const TInserterEntry& e : output)
            n.insert(n.end(), {e.Enabled, all ? e.StartAddress : 0, e.Reprogram, e.LoadUserPgm});
    for (const TOutputRecord& o : s.OutputSettings)
        n.insert(n.end(), {o.NcoFrequency, o.PllFrequency, o.Flags & OutputSettingFlags});
    return n;
}

void SettingsFile(const std::string& path)
{
    // What the program holds; the loader must leave it.
    static const std::vector<int64_t> heldBefore = Numbers(CaptureSettings(TSettingsControls {}));
    TSettings previous = DefaultSettings();
    previous.Controls.UpDownIp4 = 77;
    const TSettingsLoad load = LoadSettingsFile(path, previous);
    FUZZ_CHECK(Numbers(CaptureSettings(TSettingsControls {})) == heldBefore, "a settings load leaves the program's state");
    FUZZ_CHECK(!load.Status.empty(), "a settings load says what it did");
    if (load.State != TSettingsFileState::Loaded) {
        FUZZ_CHECK(load.State == TSettingsFileState::Damaged, "a regular file is read");
        FUZZ_CHECK(Saved(load.Settings) == Saved(DefaultSettings()), "a refused settings file gives the defaults");
        return;
    }
    const TSettings& s = load.Settings;
    FUZZ_CHECK(s.SelectedOutput >= 1 && s.SelectedOutput <= OutputCount, "the selected output is an output");
    FUZZ_CHECK(s.SelectedIp >= 1 && s.SelectedIp <= InputListSize, "the selected input is a row");
    FUZZ_CHECK(s.AnalyzerMode >= 0 && s.AnalyzerMode <= 3, "the analyzer mode is a mode");
    FUZZ_CHECK(s.Controls.ManAsi >= 0 && s.Controls.ManAsi <= 7, "the ASI input is an input");
    for (const TInGrid& g : s.InGrid)
        FUZZ_CHECK(g.Port >= 0 && g.Port <= 65535, "a port of the input list is a port");

    // Saved and loaded again: the same numbers, nothing to correct.
    const std::string again = fuzzing::TempFile("again.ini");
    std::remove(again.c_str());
    FUZZ_CHECK(SaveSettingsFile(again, s, 45000.5), "loaded settings save");
    const TSettingsLoad back = LoadSettingsFile(again, previous);
    FUZZ_CHECK(back.State == TSettingsFileState::Loaded, "saved settings load");
    FUZZ_CHECK(back.Corrections.empty(), "saved settings load without corrections");
    FUZZ_CHECK(Numbers(back.Settings, true) == Numbers(s, true), "saved settings load back as they were");
    for (const auto& output : s.PsiInserters)
        for (const TInserterEntry& e : output)
            FUZZ_CHECK(e.StartAddress >= 0 && e.StartAddress < 0x20000, "a start address is in the inserter memory");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzing::TempFile("Settings.ini");
    fuzzing::WriteFile(path, data, size);
    LanguageFile(path);
    InputListRoundTrip(path, size % 4 == 0);
    StreamParametersAndDeviceNames(path);
    SettingsFile(path);
    IniKeepsWhatItHolds(path);
    return 0;
}
