/*
 * Moves the settings between an INI file, a TSettings record and the program's globals. Loading
 * checks the file first, then starts from DefaultSettings and lets ReadSettingsKeys fill the
 * record, bringing bad values into range and listing many of those corrections. The loaded record
 * reaches the globals only through ApplySettingsState. Saving runs the other way: CaptureSettings
 * gathers the globals and the control values given to it, and SaveSettingsFile writes them through
 * WriteSettingsKeys. Reader and writer must agree on section names, key names and the meaning of
 * the flag bits.
 */
#include "shell/Settings.h"

#include "common/IniFile.h"
#include "common/MemoryStream.h"
#include "common/StreamHelpers.h"
#include "shell/DateText.h"
#include "state/QZnet.h"

#include <filesystem>
#include <system_error>

namespace {

const char* const Project = "Project";
const char* const SettingsSection = "Settings";
const char* const IpAddress = "IP Address";
const char* const IpAddressList = "IP Address List";
const char* const NetworkSetup = "Network Setup";

// Bounds the address list, because its length comes from the file: a huge stored count would
// otherwise make the reader append that many entries.
constexpr int32_t MaxIpComboItems = 256;
// Blocks of 256 bytes of the PSI inserter program memory (inserter 12 ends here).
constexpr int32_t InserterMemoryBlocks = 0x20000;

// These names are the format on disk, and reader and writer build them here alike; a change would
// leave the values in existing files unread. A suffix brings its own leading blank, so
// InserterKey(4, " Enabled") gives "Output Inserter-4 Enabled".
std::string OutputSection(int n) { return "Output-" + std::to_string(n); }
std::string InserterSection(int n) { return "PSI Inserter-" + std::to_string(n); }
std::string InserterKey(int m, const char* suffix) { return "Output Inserter-" + std::to_string(m) + suffix; }

// Compares the stored value with the one taken, so callers can pass both without testing the range
// again. A stored Sample Size of 80 gives "Sample Size 80 out of range, 50 used"; a null list
// drops the message.
void Note(std::vector<AnsiString>* out, const AnsiString& key, int32_t stored, int32_t used)
{
    if (out && stored != used)
        out->push_back(key + " " + std::to_string(stored) + " out of range, " + std::to_string(used) + " used");
}

// A value outside lo..hi becomes def.
int32_t InRangeOr(int32_t v, int32_t lo, int32_t hi, int32_t def) { return (v < lo || v > hi) ? def : v; }
// Pulls a value to the nearest limit, where InRangeOr falls back to a default. With limits 0..255,
// 300 becomes 255 and -5 becomes 0. It suits quantities; InRangeOr suits choices, where the
// nearest number may mean something quite different.
int32_t Held(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Bytes that no INI text holds: NUL and the control characters other than
// tab, line feed, carriage return, form feed and the end-of-file mark (0x1A)
// that old editors append.
bool LooksBinary(const std::vector<uint8_t>& bytes)
{
    // Bytes from 0x80 up pass, so accented text in an 8-bit code page or UTF-8 is accepted. UTF-16
    // text with plain Latin letters is refused, since every such letter carries a zero byte.
    for (uint8_t b : bytes)
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1A)
            return true;
    return false;
}

// 16 MiB, or 16777216 bytes, used by both load and save. A file of exactly this size still passes
// the size test in the loader.
constexpr int64_t MaxSettingsBytes = int64_t {16} * 1024 * 1024;

// Common result for a file that was not taken. A missing file is normal on a first start and
// counts no error; the other states set IniErrors to 1. The reason text starts with its own
// blanks, as it is joined straight to the file name.
TSettingsLoad DefaultsWith(TSettingsFileState state, const std::string& fileName, const AnsiString& why)
{
    TSettingsLoad r;
    r.State = state;
    r.Settings = DefaultSettings();
    r.Status = fileName + why;
    r.IniErrors = state == TSettingsFileState::NotFound ? 0 : 1;
    return r;
}

} // namespace

// The arrays are used from index 1, so element 0 is only a filler and the numbers match those in
// the section names. ReadSettingsKeys repeats most of these defaults for missing keys, so a
// changed default has to be changed in both places.
TSettings DefaultSettings()
{
    TSettings s;
    for (int i = 1; i <= InputListSize; ++i)
        s.InGrid[static_cast<size_t>(i)] = DefaultInputEntry(i);
    for (int n = 1; n <= OutputCount; ++n) {
        for (int m = 1; m <= InserterCount; ++m) {
            TInserterEntry& e = s.PsiInserters[static_cast<size_t>(n)][static_cast<size_t>(m)];
            e = TInserterEntry{};
            // Start addresses lie 1024 blocks apart: inserter 1 starts at 0, inserter 3 at 2048
            // and inserter 12 at 11264.
            e.StartAddress = (m - 1) * 1024;
            e.LoadUserPgm = m >= 4;
        }
        TOutputRecord& o = s.OutputSettings[static_cast<size_t>(n)];
        o = TOutputRecord{};
        o.NcoFrequency = 5000000;
        o.PllFrequency = 5000000;
        // The clock bit is left out, which selects NCO, the same choice the reader makes when the
        // clock key is missing.
        o.Flags = OutputHighPsiPriority | OutputPackets188;
    }
    // Ten entries, matching the default of "Number of Items", each with the three leading blanks
    // the combo box items carry.
    s.Controls.IpComboItems.assign(10, "   10.123.13.101");
    return s;
}

// Each key is read with a default, so a file with only some of the keys still gives a full record.
// The order matters where values build on each other: the device address needs the QZ-Net switch
// and the last octet first. Only "Up-Down IP-4" draws on previous.
void ReadSettingsKeys(const TIniFile& ini, TSettings& s, const TSettings& previous, std::vector<AnsiString>* fixes)
{
    TSettingsControls& c = s.Controls;
    ReadExternalPrograms(ini, s.ExternalPrograms);

    // The input address list and "Selected IP".
    ReadInputAddressList(ini, s.InGrid);
    int32_t storedIp = ini.ReadInteger(SettingsSection, "Selected IP", 1);
    s.SelectedIp = ClampSelectedIp(storedIp);
    Note(fixes, "Selected IP", storedIp, s.SelectedIp);

    // [Project]
    c.ProjectName = ini.ReadString(Project, "Project Name", "Project-1");
    c.TsReportId = ini.ReadInteger(Project, "TS Report Id", 2007001);
    c.Date = TextToDateTime(ini.ReadString(Project, "Date", ""), 0.0);
    // Only a stored 1 selects Hungarian; other numbers mean English.
    c.HelpHungarian = ini.ReadInteger(Project, "Help", 0) == 1;

    // [Settings], first part
    int32_t storedType = ini.ReadInteger(SettingsSection, "Controller Type", 1);
    s.ControllerType = ClampControllerType(storedType);
    Note(fixes, "Controller Type", storedType, s.ControllerType);
    s.MultiformatSelected = ini.ReadBool(SettingsSection, "QZ-7206", false);
    s.Asi6GeneralFilter = ini.ReadInteger(SettingsSection, "7206 Settings", 0);

    // [Settings], second part
    int32_t storedMode = ini.ReadInteger(SettingsSection, "AutoMode", 2);
    // The modes are choices, not amounts, so a stored 7 becomes the default 2 and not the nearest
    // mode, 3.
    s.AnalyzerMode = InRangeOr(storedMode, 0, 3, 2);
    Note(fixes, "AutoMode", storedMode, s.AnalyzerMode);
    int32_t storedSize = ini.ReadInteger(SettingsSection, "Sample Size", 10);
    c.SampleSize = Held(storedSize, 1, 50);
    Note(fixes, "Sample Size", storedSize, c.SampleSize);
    // Corrected without a line in fixes, as is "Draw TS Output" below.
    c.ManAsi = InRangeOr(ini.ReadInteger(SettingsSection, "ManASI", 0), 0, 7, 0);
    int32_t storedOffset = ini.ReadInteger(SettingsSection, "TS Port Offset", 57000);
    s.TsPortOffset = ClampPort(storedOffset);
    Note(fixes, "TS Port Offset", storedOffset, s.TsPortOffset);
    s.SelectedAsi = ini.ReadInteger(SettingsSection, "Selected ASI", 15);
    int32_t storedOutput = ini.ReadInteger(SettingsSection, "Selected Output", 1);
    s.SelectedOutput = ClampSelectedOutput(storedOutput);
    Note(fixes, "Selected Output", storedOutput, s.SelectedOutput);
    int32_t draw = ini.ReadInteger(SettingsSection, "Draw TS Output", 1);
    c.DrawTsOutput = (draw >= 2 && draw <= 4) ? draw : 1;

    // [IP Address]
    c.UseQzNet = ini.ReadBool(IpAddress, "Use QZ-Net", true);
    // Three cases: 1..255 is taken as it is, a larger number such as 300 becomes 101, and 0 or
    // less keeps the previous position. The upper test has to come first, since the line that sets
    // UpDownIp4 checks only for a positive number.
    int32_t upDown = ini.ReadInteger(IpAddress, "Up-Down IP-4", 101);
    if (upDown > 255)
        upDown = 101;
    c.UpDownIp4 = upDown > 0 ? upDown : previous.Controls.UpDownIp4;
    // Both ports keep their low 16 bits instead of being held to a limit: 65616 becomes 80 and -1
    // becomes 65535. No correction is noted for this.
    s.CommandPort = ini.ReadInteger(IpAddress, "portCom", 56941) & 0xFFFF;
    s.TsPort = ini.ReadInteger(IpAddress, "portTS", 59941) & 0xFFFF;

    // [IP Address List]
    int32_t storedItems = ini.ReadInteger(IpAddressList, "Number of Items", 10);
    int32_t items = Held(storedItems, 0, MaxIpComboItems);
    Note(fixes, "Number of Items", storedItems, items);
    // The record arrives with the ten default entries; without clearing, the stored ones would be
    // added behind them.
    c.IpComboItems.clear();
    for (int i = 1; i <= items; ++i)
        c.IpComboItems.push_back("   " + ini.ReadString(IpAddressList, "IP Address " + std::to_string(i), "10.123.13.101"));

    // The device address.
    if (c.UseQzNet) {
        // Uses the octet settled above, so this step must stay after the "Up-Down IP-4" lines.
        s.DeviceIp = "10.123.13." + std::to_string(c.UpDownIp4);
    } else {
        uint32_t address = 0;
        AnsiString prefix;
        // Read straight from the key and not from IpComboItems, which is empty when the stored
        // count is 0.
        ParseIpAddress(ini.ReadString(IpAddressList, "IP Address 1", "10.123.13.101"), address, prefix);
        // The low byte of the address goes into DeviceIp and also replaces the UpDownIp4 read
        // earlier, so the control and the address agree in this mode too.
        int32_t last = static_cast<int32_t>(address & 0xFF);
        s.DeviceIp = prefix + std::to_string(last);
        c.UpDownIp4 = last;
    }
    c.IpComboText = "   " + s.DeviceIp;

    // [Network Setup]
    c.TsPortLowerLimit = InRangeOr(ini.ReadInteger(NetworkSetup, "TSPortLowerLimit", 57000), 0, 65535, 57000);
    c.TsPortUpperLimit = InRangeOr(ini.ReadInteger(NetworkSetup, "TSPortUpperLimit", 59999), 0, 65535, 59999);
    int32_t storedArp = ini.ReadInteger(NetworkSetup, "ARP Repetition Time", 120);
    // Held at the limits: 300 gives 255, and a negative number gives 0, which switches the
    // repetition off.
    c.ArpTime = Held(storedArp, 0, 255);
    Note(fixes, "ARP Repetition Time", storedArp, c.ArpTime);
    int32_t storedIgmp = ini.ReadInteger(NetworkSetup, "IGMP Report Time", 15);
    c.IgmpTime = InRangeOr(storedIgmp, 0, 255, 10);
    Note(fixes, "IGMP Report Time", storedIgmp, c.IgmpTime);

    // [PSI Inserter-1..4]
    for (int n = 1; n <= OutputCount; ++n) {
        std::string section = InserterSection(n);
        for (int m = 1; m <= InserterCount; ++m) {
            TInserterEntry& e = s.PsiInserters[static_cast<size_t>(n)][static_cast<size_t>(m)];
            e = TInserterEntry{};
            int32_t def = (m - 1) * 1024;
            int32_t start = ini.ReadInteger(section, InserterKey(m, " Start Address"), def);
            // The highest valid block is 0x1FFFF (131071). A bad address sends the inserter back
            // to its own default and not to a limit, where several inserters could meet: for
            // inserter 3 that is 2048.
            e.StartAddress = InRangeOr(start, 0, InserterMemoryBlocks - 1, def);
            Note(fixes, section + " " + InserterKey(m, " Start Address"), start, e.StartAddress);
            e.Enabled = ini.ReadBool(section, InserterKey(m, " Enabled"), false);
            e.Reprogram = ini.ReadBool(section, InserterKey(m, " Reprogram"), false);
            // Inserters 4 and up load the user program whatever the file says: a stored 0 for
            // inserter 5 still reads as true.
            e.LoadUserPgm = ini.ReadBool(section, InserterKey(m, " Load User pgm"), false) || m >= 4;
            e.BlockCount = 0;
        }
    }

    // [Settings], third part
    c.ViewPsi = ini.ReadBool(SettingsSection, "View PSI 1..12", false);

    // [Output-1..4]
    for (int n = 1; n <= OutputCount; ++n) {
        std::string section = OutputSection(n);
        TOutputRecord& o = s.OutputSettings[static_cast<size_t>(n)];
        o = TOutputRecord{};
        int32_t nco = ini.ReadInteger(section, "NCO Frequency(Hz)", 5000000);
        o.NcoFrequency = ClampNcoFrequency(nco);
        Note(fixes, section + " NCO Frequency(Hz)", nco, o.NcoFrequency);
        int32_t pll = ini.ReadInteger(section, "PLL Frequency(Hz)", 5000000);
        o.PllFrequency = ClampPllFrequency(pll);
        Note(fixes, section + " PLL Frequency(Hz)", pll, o.PllFrequency);
        // Plain assignment starts the flag word afresh, and the clock and priority bits are then
        // added with |=, so this line must come first. Only 204 clears the packet bit; another
        // number, such as 200, counts as 188.
        o.Flags = ini.ReadInteger(section, "Packet Format", 188) == 204 ? 0 : OutputPackets188;
        AnsiString clock = ini.ReadString(section, "TS Clock Source", "NCO");
        // Just these two spellings select the PLL; "Pll" or an unknown word leaves the bit clear,
        // which means NCO.
        if (clock == "PLL" || clock == "pll")
            o.Flags |= OutputClockPll;
        if (ini.ReadBool(section, "High PSI Priority", true))
            o.Flags |= OutputHighPsiPriority;
    }
}

// With no earlier settings at hand the defaults stand in for them, so an "Up-Down IP-4" of 0 gives
// 101, and a file that is too large gives the defaults.
TSettingsLoad LoadSettingsFile(const std::string& fileName)
{
    return LoadSettingsFile(fileName, DefaultSettings());
}

// The checks run from cheap to costly: existence, kind, size, content, then sections. Each failure
// returns at once with its own state and status text, and no key is read before all have passed.
TSettingsLoad LoadSettingsFile(const std::string& fileName, const TSettings& previous)
{
    std::error_code ec;
    // The error_code forms keep file system errors from throwing. exists also answers false on
    // such an error, so a path that cannot be examined is reported as not found.
    if (!std::filesystem::exists(fileName, ec))
        return DefaultsWith(TSettingsFileState::NotFound, fileName, "  file not found !");
    if (!std::filesystem::is_regular_file(fileName, ec))
        return DefaultsWith(TSettingsFileState::Unreadable, fileName, "  is not a file: default settings used !");
    // Settings files are small; anything far larger is not one of them, and
    // taking the defaults for it would throw away the settings in use.
    if (const auto size = std::filesystem::file_size(fileName, ec); !ec && size > MaxSettingsBytes) {
        TSettingsLoad r = DefaultsWith(TSettingsFileState::TooLarge, fileName, "  is too large for a settings file !");
        // Replaces the defaults that DefaultsWith has filled in; this is the one refusal that
        // keeps the caller's settings.
        r.Settings = previous;
        return r;
    }
    std::vector<uint8_t> bytes;
    // The limit is passed here as well, since the test above lets the file through when its size
    // cannot be queried.
    if (!ReadWholeFile(fileName, bytes, nullptr, MaxSettingsBytes))
        return DefaultsWith(TSettingsFileState::Unreadable, fileName, "  cannot be read: default settings used !");
    if (bytes.empty())
        return DefaultsWith(TSettingsFileState::Damaged, fileName, "  is empty: default settings used !");
    if (LooksBinary(bytes))
        return DefaultsWith(TSettingsFileState::Damaged, fileName, "  is no settings file: default settings used !");

    TIniFile ini(fileName);
    // Text without a single section would otherwise count as loaded, with the keys quietly falling
    // back to their defaults.
    if (ini.ReadSections().empty())
        return DefaultsWith(TSettingsFileState::Damaged, fileName, "  is no settings file: default settings used !");

    TSettingsLoad r;
    r.State = TSettingsFileState::Loaded;
    r.Settings = DefaultSettings();
    ReadSettingsKeys(ini, r.Settings, previous, &r.Corrections);
    r.Status = fileName + "  file loaded.";
    return r;
}

// Sets the values in the INI object only; the caller finishes with UpdateFile. The date comes from
// now and not from Controls.Date, which still holds the date of the last load or whatever the
// caller put there.
void WriteSettingsKeys(TIniFile& ini, const TSettings& s, double now)
{
    const TSettingsControls& c = s.Controls;
    ini.WriteString(Project, "Project Name", c.ProjectName);
    ini.WriteString(Project, "Date", DateTimeToText(now));
    ini.WriteInteger(Project, "TS Report Id", c.TsReportId);
    ini.WriteInteger(Project, "Help", c.HelpHungarian ? 1 : 0);

    ini.WriteBool(IpAddress, "Use QZ-Net", c.UseQzNet);
    ini.WriteInteger(IpAddress, "Up-Down IP-4", c.UpDownIp4);

    ini.WriteInteger(NetworkSetup, "ARP Repetition Time", c.ArpTime);
    ini.WriteInteger(NetworkSetup, "IGMP Report Time", c.IgmpTime);

    ini.WriteInteger(SettingsSection, "Controller Type", s.ControllerType);
    ini.WriteInteger(SettingsSection, "AutoMode", s.AnalyzerMode);
    ini.WriteInteger(SettingsSection, "ManASI", c.ManAsi);
    ini.WriteInteger(SettingsSection, "Sample Size", c.SampleSize);
    ini.WriteInteger(SettingsSection, "Selected IP", s.SelectedIp);
    ini.WriteInteger(SettingsSection, "Selected ASI", s.SelectedAsi);
    ini.WriteInteger(SettingsSection, "TS Port Offset", s.TsPortOffset);
    ini.WriteBool(SettingsSection, "View PSI 1..12", c.ViewPsi);
    ini.WriteInteger(SettingsSection, "Selected Output", s.SelectedOutput);
    ini.WriteInteger(SettingsSection, "Draw TS Output", c.DrawTsOutput);
    ini.WriteBool(SettingsSection, "QZ-7206", s.MultiformatSelected);
    ini.WriteInteger(SettingsSection, "7206 Settings", s.Asi6GeneralFilter);

    for (int n = 1; n <= OutputCount; ++n) {
        std::string section = OutputSection(n);
        const TOutputRecord& o = s.OutputSettings[static_cast<size_t>(n)];
        ini.WriteInteger(section, "NCO Frequency(Hz)", o.NcoFrequency);
        ini.WriteInteger(section, "PLL Frequency(Hz)", o.PllFrequency);
        // The reverse of the reader: a set bit is stored as 188, a clear one as 204.
        ini.WriteInteger(section, "Packet Format", (o.Flags & OutputPackets188) ? 188 : 204);
        ini.WriteString(section, "TS Clock Source", (o.Flags & OutputClockPll) ? "PLL" : "NCO");
        ini.WriteBool(section, "High PSI Priority", (o.Flags & OutputHighPsiPriority) != 0);
    }

    WriteInputAddressList(ini, s.InGrid);

    for (int n = 1; n <= OutputCount; ++n) {
        std::string section = InserterSection(n);
        // The start address is read on loading but not written in this loop.
        for (int m = 1; m <= InserterCount; ++m) {
            const TInserterEntry& e = s.PsiInserters[static_cast<size_t>(n)][static_cast<size_t>(m)];
            ini.WriteBool(section, InserterKey(m, " Enabled"), e.Enabled);
            ini.WriteBool(section, InserterKey(m, " Reprogram"), e.Reprogram);
            ini.WriteBool(section, InserterKey(m, " Load User pgm"), e.LoadUserPgm);
        }
    }
    WriteExternalPrograms(ini, s.ExternalPrograms);
}

bool SaveSettingsFile(const std::string& fileName, const TSettings& s, double now, std::string* error)
{
    std::error_code ec;
    // A folder or other special object under this name is refused before anything is removed or
    // written.
    if (std::filesystem::exists(fileName, ec) && !std::filesystem::is_regular_file(fileName, ec)) {
        if (error)
            *error = "not a file";
        return false;
    }
    // A file that holds no INI text (binary garbage) is replaced, not extended.
    std::vector<uint8_t> old;
    if (std::filesystem::exists(fileName, ec) && ReadWholeFile(fileName, old, nullptr, MaxSettingsBytes) &&
        LooksBinary(old))
        std::filesystem::remove(fileName, ec);
    // Built from the existing file when there is one, so keys that WriteSettingsKeys does not set
    // can survive the save.
    TIniFile ini(fileName);
    WriteSettingsKeys(ini, s, now);
    return ini.UpdateFile(error);
}

// Copies the inserter and output arrays whole, including fields that ApplySettingsState does not
// put back.
TSettings CaptureSettings(const TSettingsControls& controls)
{
    TSettings s;
    s.Controls = controls;
    s.ExternalPrograms = ExternalPrograms;
    s.ControllerType = ControllerType;
    s.MultiformatSelected = MultiformatSelected;
    s.Asi6GeneralFilter = Asi6GeneralFilter;
    s.SelectedAsi = SelectedAsi;
    s.SelectedOutput = SelectedOutput;
    s.SelectedIp = SelectedIp;
    s.InGrid = InGrid;
    s.PsiInserters = PsiInserters;
    s.OutputSettings = OutputSettings;
    s.AnalyzerMode = QZnet.AnalyzerMode;
    s.TsPortOffset = QZnet.TsPortOffset;
    s.CommandPort = QZnet.CommandPort;
    s.TsPort = QZnet.TsPort;
    s.DeviceIp = QZnet.DeviceIp;
    return s;
}

// Leaves s.Controls alone; the window has to apply those values itself. The arrays below are
// copied field by field, so that fields not named here keep their live values.
void ApplySettingsState(const TSettings& s)
{
    ExternalPrograms = s.ExternalPrograms;
    ControllerType = s.ControllerType;
    MultiformatSelected = s.MultiformatSelected;
    Asi6GeneralFilter = s.Asi6GeneralFilter;
    SelectedAsi = s.SelectedAsi;
    SelectedOutput = s.SelectedOutput;
    SelectedIp = s.SelectedIp;
    InGrid = s.InGrid;
    for (size_t n = 1; n <= OutputCount; ++n) {
        for (size_t m = 1; m <= InserterCount; ++m) {
            const TInserterEntry& from = s.PsiInserters[n][m];
            TInserterEntry& to = PsiInserters[n][m];
            to.Enabled = from.Enabled;
            to.StartAddress = from.StartAddress;
            to.Reprogram = from.Reprogram;
            to.LoadUserPgm = from.LoadUserPgm;
            // Reset and not copied, so a count captured earlier cannot come back with the
            // settings.
            to.BlockCount = 0;
        }
        const TOutputRecord& from = s.OutputSettings[n];
        TOutputRecord& to = OutputSettings[n];
        to.NcoFrequency = from.NcoFrequency;
        to.PllFrequency = from.PllFrequency;
        // The mask lets through bits 21..23 (0xE00000). The whole word is assigned, so the other
        // bits of the live Flags become zero.
        to.Flags = from.Flags & OutputSettingFlags;
    }
    QZnet.AnalyzerMode = s.AnalyzerMode;
    QZnet.TsPortOffset = s.TsPortOffset;
    QZnet.CommandPort = s.CommandPort;
    QZnet.TsPort = s.TsPort;
    QZnet.DeviceIp = s.DeviceIp;
}

AnsiString TsReportIdText(int32_t id) { return "  " + std::to_string(id); }

// The caption is looked up on each call, so a text built before LanguageTexts changes keeps its
// old words until it is built again.
AnsiString SampleSizeText(int32_t mbytes) { return LanguageTexts[41] + " " + std::to_string(mbytes) + " MByte"; }
AnsiString TsPortOffsetLabelText(int32_t offset) { return "TS Port Offset:  " + IntToStrSpaced(offset); }
AnsiString TsPortOffsetEditText(int32_t offset) { return "  " + std::to_string(offset); }
AnsiString CommandPortText(int32_t port) { return LanguageTexts[12] + ":\t" + IntToStrSpaced(port); }
AnsiString TsPortText(int32_t port) { return LanguageTexts[13] + ":\t" + IntToStrSpaced(port); }
AnsiString TsPortLowerLimitText(int32_t port) { return "TS Port Lower Limit: \t" + IntToStrSpaced(port); }
AnsiString TsPortUpperLimitText(int32_t port) { return "TS Port Upper Limit: \t" + IntToStrSpaced(port); }

// The index counts from 0 and the inputs from 1: index 7 gives "  ASI Input 8".
AnsiString ManAsiItemText(int32_t index) { return "  ASI Input " + std::to_string(index + 1); }
