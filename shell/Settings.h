#pragma once
// The settings file: every key the program keeps in it, read into a plain
// record and written back from one. The loader never touches the program's
// state: it fills a TSettings of its own, and the caller takes it over whole
// (ApplySettingsState for the program-wide state, the window for the values of
// its controls). A missing file gives the defaults; a file that cannot be read
// or is no settings file gives the defaults and a message, and nothing writes
// to it until the operator saves.
#include "common/Text.h"
#include "shell/ExternalPrograms.h"
#include "shell/InputAddressList.h"
#include "state/MainState.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TIniFile;

// Values that live in the window's controls. The window applies them after a
// load and reads them back before a save.
struct TSettingsControls {
    AnsiString ProjectName = "Project-1";   // Edit1
    int32_t TsReportId = 2007001;           // Edit3.Tag ("  " + number shown)
    double Date = 0;                        // Label15 (date of saving)
    bool HelpHungarian = false;             // Hungarian1 checked, English1 unchecked
    int32_t SampleSize = 10;                // SampleSizeUD position, MByte (1..50)
    int32_t ManAsi = 0;                     // ComboBox1 item index (0..7)
    int32_t DrawTsOutput = 1;               // load: box CheckBox55+n to check; save: lowest checked (1..4)
    bool UseQzNet = true;                   // CheckBox1
    int32_t UpDownIp4 = 101;                // UpDown1 position (last octet of the device address)
    std::vector<AnsiString> IpComboItems;   // IPCombo items, each three blanks + address
    AnsiString IpComboText = "   10.123.13.101";
    int32_t TsPortLowerLimit = 57000;       // TSport_minLabel.Tag
    int32_t TsPortUpperLimit = 59999;       // TSport_maxLabel.Tag
    int32_t ArpTime = 120;                  // ARPTimeUD position, seconds (0..255; 0 off)
    int32_t IgmpTime = 15;                  // IGMPTimeUD position, 0.4 s steps (0..255; 0 off)
    bool ViewPsi = false;                   // ViewOutputInserter1121 checked (inserters 4..12 shown)
};

// Everything the settings file holds.
struct TSettings {
    TSettingsControls Controls;
    // Paths of the outside programs and the maker's web page.
    TExternalProgramSettings ExternalPrograms;

    // Program-wide state (state/MainState.h).
    int32_t ControllerType = 1;
    bool MultiformatSelected = false;
    int32_t Asi6GeneralFilter = 0;
    int32_t SelectedAsi = 15;
    int32_t SelectedOutput = 1;
    int32_t SelectedIp = 1;
    TInputGrid InGrid{};
    // Enabled, StartAddress, Reprogram, LoadUserPgm of [1..4][1..12].
    std::array<std::array<TInserterEntry, InserterCount + 1>, OutputCount + 1> PsiInserters{};
    // NcoFrequency, PllFrequency and the setting bits 21..23 of Flags of [1..4].
    std::array<TOutputRecord, OutputCount + 1> OutputSettings{};

    // Fields of the shared record (state/QZnet.h).
    int32_t AnalyzerMode = 2;          // 0 manual, 1 auto fast, 2 auto normal, 3 auto deep
    int32_t TsPortOffset = 57000;
    int32_t CommandPort = 56941;
    int32_t TsPort = 59941;
    AnsiString DeviceIp = "10.123.13.101";
};

// Flag bits of TOutputRecord.Flags that the settings file keeps.
constexpr uint32_t OutputHighPsiPriority = 1u << 21;
constexpr uint32_t OutputClockPll = 1u << 22;
constexpr uint32_t OutputPackets188 = 1u << 23;
constexpr uint32_t OutputSettingFlags = OutputHighPsiPriority | OutputClockPll | OutputPackets188;

// The settings of a first start (no settings file).
TSettings DefaultSettings();

enum class TSettingsFileState {
    Loaded,      // the file was read
    NotFound,    // no such file: the defaults
    Unreadable,  // a folder, no permission: the defaults
    Damaged,     // empty, binary, or no INI text: the defaults
    TooLarge     // far larger than any settings file: refused, the previous settings
};

struct TSettingsLoad {
    TSettingsFileState State = TSettingsFileState::NotFound;
    TSettings Settings;
    // The status line after the load: the file name followed by "  file loaded.",
    // "  file not found !" or the reason the defaults were taken.
    AnsiString Status;
    // 1 when the keys could not be read (counts in QZnet.ReceiverErrors).
    int32_t IniErrors = 0;
    // One line per stored value that was out of its range and brought into it.
    std::vector<AnsiString> Corrections;
};

// Reads fileName. Previous holds the values that a key leaves unchanged
// ("Up-Down IP-4" of 0 or less keeps the previous UpDown1 position).
TSettingsLoad LoadSettingsFile(const std::string& fileName, const TSettings& previous);
TSettingsLoad LoadSettingsFile(const std::string& fileName);

// Reads the keys of an open INI file (the input address list included).
void ReadSettingsKeys(const TIniFile& ini, TSettings& s, const TSettings& previous,
                      std::vector<AnsiString>* corrections = nullptr);

// Writes every key the program keeps, in the settings file's order; a new file
// gets its sections in that order. Keys the program only reads stay as they
// are. now is the date written. False with error set when the file could not
// be written (nothing of it changed then).
bool SaveSettingsFile(const std::string& fileName, const TSettings& s, double now, std::string* error = nullptr);
void WriteSettingsKeys(TIniFile& ini, const TSettings& s, double now);

// The program-wide state and shared-record fields of s, from the globals.
// Controls are taken as given.
TSettings CaptureSettings(const TSettingsControls& controls);
// Takes over the program-wide state and shared-record fields of s: the globals
// of state/MainState.h (the work cells of PsiInserters and the status fields of
// OutputSettings stay) and DeviceIp, CommandPort, TsPort, TsPortOffset,
// AnalyzerMode of QZnet.
void ApplySettingsState(const TSettings& s);

// Texts of the controls the loader sets.
AnsiString TsReportIdText(int32_t id);                // Edit3: "  2007001"
AnsiString SampleSizeText(int32_t mbytes);            // SampleSizeLabel
AnsiString TsPortOffsetLabelText(int32_t offset);     // Label51
AnsiString TsPortOffsetEditText(int32_t offset);      // Edit4
AnsiString CommandPortText(int32_t port);             // Label5
AnsiString TsPortText(int32_t port);                  // Label6
AnsiString TsPortLowerLimitText(int32_t port);        // TSport_minLabel
AnsiString TsPortUpperLimitText(int32_t port);        // TSport_maxLabel
// Label11 and Label12: ArpTimeText and IgmpTimeText of device/link/StatusAnswers.h.
AnsiString ManAsiItemText(int32_t index);             // ComboBox1 item: "  ASI Input 1" ..
