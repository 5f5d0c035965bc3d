/*
 * Checks the way settings take between the ini file, a TSettings value and the program's global
 * state. LoadSettingsFile answers with a complete TSettings in the missing, damaged and loaded
 * cases alike, together with a state, a status text and the corrections made; SaveSettingsFile
 * writes such a value back. ApplySettingsState copies a value into the globals and CaptureSettings
 * collects it again, so the test using them has to put the globals back. Files are written in
 * temporary folders, and the shipped settings file is only read or copied.
 */
#include "common/IniFile.h"
#include "device/link/StatusAnswers.h"
#include "shell/DateText.h"
#include "shell/LanguageTexts.h"
#include "shell/Settings.h"
#include "state/QZnet.h"

#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Stands in front of the one key under test and gives the file a section; text without any section
// is refused as no settings file.
const std::string Head = "[Project]\r\nHelp=0\r\n";

// Spells out the defaults once for a missing file, the shipped file and unusable files. A default
// changed in the program therefore has to change here and in the shipped file as well.
void ExpectDefaults(const TSettings& s)
{
    EXPECT_EQ(s.Controls.ProjectName, "Project-1");
    EXPECT_EQ(s.Controls.TsReportId, 2007001);
    EXPECT_EQ(s.Controls.Date, 0.0);
    EXPECT_EQ(s.ControllerType, 1);
    EXPECT_FALSE(s.MultiformatSelected);
    EXPECT_EQ(s.AnalyzerMode, 2);
    EXPECT_EQ(s.Controls.SampleSize, 10);
    EXPECT_EQ(s.TsPortOffset, 57000);
    EXPECT_EQ(s.SelectedAsi, 15);
    EXPECT_EQ(s.SelectedOutput, 1);
    EXPECT_EQ(s.SelectedIp, 1);
    EXPECT_EQ(s.CommandPort, 56941);
    EXPECT_EQ(s.TsPort, 59941);
    EXPECT_EQ(s.DeviceIp, "10.123.13.101");
    EXPECT_EQ(s.Controls.IpComboText, "   10.123.13.101");
    // The size is asserted because element 9 is read next; a failure leaves only this function,
    // and the calling test goes on. The list texts carry three leading blanks, which DeviceIp does
    // not have.
    ASSERT_EQ(s.Controls.IpComboItems.size(), 10u);
    EXPECT_EQ(s.Controls.IpComboItems[9], "   10.123.13.101");
    EXPECT_EQ(s.Controls.TsPortLowerLimit, 57000);
    EXPECT_EQ(s.Controls.TsPortUpperLimit, 59999);
    EXPECT_EQ(s.Controls.ArpTime, 120);
    EXPECT_EQ(s.Controls.IgmpTime, 15);
    EXPECT_TRUE(s.Controls.UseQzNet);
    EXPECT_EQ(s.Controls.UpDownIp4, 101);
    EXPECT_FALSE(s.Controls.ViewPsi);
    EXPECT_EQ(s.Controls.DrawTsOutput, 1);
    for (size_t n = 1; n <= 4; ++n) {
        EXPECT_EQ(s.OutputSettings[n].NcoFrequency, 5000000);
        EXPECT_EQ(s.OutputSettings[n].PllFrequency, 5000000);
        EXPECT_EQ(s.OutputSettings[n].Flags, 0x00A00000u);
        for (size_t m = 1; m <= 12; ++m) {
            const TInserterEntry& e = s.PsiInserters[n][m];
            // Start addresses are 1024 apart: number 1 starts at 0, number 3 at 2048, number 12 at
            // 11264. From number 4 on, the user program is loaded by default.
            EXPECT_EQ(e.StartAddress, static_cast<int32_t>((m - 1) * 1024));
            EXPECT_FALSE(e.Enabled);
            EXPECT_FALSE(e.Reprogram);
            EXPECT_EQ(e.LoadUserPgm, m >= 4);
        }
    }
    EXPECT_EQ(s.InGrid[1].Address, "239.123.13.0");
    EXPECT_EQ(s.InGrid[256].Port, 57255);
}

std::string ShippedSettingsFile()
{
    // The environment variable wins over the path fixed at build time, so a built test can be
    // pointed at another source tree; if both are null, the current folder is used.
    const char* src = std::getenv("VARENHOLT_SOURCE_DIR");
    if (!src)
        src = VARENHOLT_SOURCE_DIR_DEFAULT;
    return std::string(src ? src : ".") + "/defaults/Settings/DO7602d.ini";
}

} // namespace

TEST(SettingsFile, MissingFileGivesTheFirstStartDefaults)
{
    TTempFolder dir;
    TSettingsLoad l = LoadSettingsFile(dir.File("Settings/DO7602d.ini"));
    EXPECT_EQ(l.State, TSettingsFileState::NotFound);
    EXPECT_EQ(l.Status, dir.File("Settings/DO7602d.ini") + "  file not found !");
    // A missing file is a normal first start and not an error, so the count stays 0, unlike the 1
    // expected for an unusable file.
    EXPECT_EQ(l.IniErrors, 0);
    ExpectDefaults(l.Settings);
    EXPECT_FALSE(std::filesystem::exists(dir.File("Settings/DO7602d.ini")));
}

TEST(SettingsFile, ShippedFileLoadsCleanlyAsTheDefaults)
{
    TSettingsLoad l = LoadSettingsFile(ShippedSettingsFile());
    ASSERT_EQ(l.State, TSettingsFileState::Loaded) << l.Status;
    EXPECT_EQ(l.Status, ShippedSettingsFile() + "  file loaded.");
    EXPECT_TRUE(l.Corrections.empty());
    TSettings s = l.Settings;
    s.Controls.Date = 0; // the shipped file carries a date of saving
    ExpectDefaults(s);
    // The display names of the device types stay in it.
    std::string name;
    GetDeviceName(7602, ShippedSettingsFile(), name);
    EXPECT_EQ(name, "IP Remultiplexer and Streamer");
}

TEST(SettingsFile, ShippedFileIsRewrittenByteForByte)
{
    TTempFolder dir;
    std::string file = dir.File("DO7602d.ini");
    std::string original = ReadBytes(ShippedSettingsFile());
    WriteBytes(file, original);
    TSettingsLoad l = LoadSettingsFile(file);
    ASSERT_EQ(l.State, TSettingsFileState::Loaded);
    // The date just loaded is passed back, as another one would alter the file. Equal bytes also
    // show that saving leaves content alone which TSettings does not carry, such as the device
    // type names read in the test above.
    ASSERT_TRUE(SaveSettingsFile(file, l.Settings, l.Settings.Controls.Date));
    EXPECT_EQ(ReadBytes(file), original);
}

// A settings file that is no settings file: the defaults, a message naming the
// file, and the file left as it is.
TEST(SettingsFile, UnusableFileGivesDefaultsAndAMessageAndStaysUntouched)
{
    struct Case {
        const char* Name;
        std::function<void(const std::string&)> Make;
        TSettingsFileState State;
        const char* Why;
    };
    std::string garbage;
    // Repeatable noise: 13, 252, 235 and so on. As 7919 is odd, each run of 256 steps yields every
    // byte value once, so line ends, brackets and zero bytes are all among the 4096.
    for (int i = 0; i < 4096; ++i)
        garbage.push_back(static_cast<char>((i * 7919 + 13) & 0xFF));
    // Make receives the full file name and decides what stands there. A directory counts as
    // Unreadable, while the three files that exist but hold nothing usable count as Damaged.
    const Case cases[] = {
        {"directory", [](const std::string& f) { std::filesystem::create_directories(f); },
         TSettingsFileState::Unreadable, "  is not a file: default settings used !"},
        {"empty", [](const std::string& f) { WriteBytes(f, ""); }, TSettingsFileState::Damaged,
         "  is empty: default settings used !"},
        {"binary", [&](const std::string& f) { WriteBytes(f, garbage); }, TSettingsFileState::Damaged,
         "  is no settings file: default settings used !"},
        {"text without sections", [](const std::string& f) { WriteBytes(f, "Controller Type=2\nhello\n"); },
         TSettingsFileState::Damaged, "  is no settings file: default settings used !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempFolder dir;
        std::string file = dir.File("Settings/DO7602d.ini");
        std::filesystem::create_directories(dir.File("Settings"));
        c.Make(file);
        std::string before = std::filesystem::is_regular_file(file) ? ReadBytes(file) : "";
        TSettingsLoad l = LoadSettingsFile(file);
        EXPECT_EQ(l.State, c.State);
        EXPECT_EQ(l.Status, file + c.Why);
        EXPECT_EQ(l.IniErrors, 1);
        ExpectDefaults(l.Settings);
        if (std::filesystem::is_regular_file(file))
            EXPECT_EQ(ReadBytes(file), before);
        else
            EXPECT_TRUE(std::filesystem::is_directory(file));
    }
}

TEST(SettingsFile, SavingOverAFolderFailsAndLeavesIt)
{
    TTempFolder dir;
    std::string file = dir.File("DO7602d.ini");
    std::filesystem::create_directories(file);
    std::string error;
    // The error pointer may be left out, as other tests do; when it is given, a failure must fill
    // the text.
    EXPECT_FALSE(SaveSettingsFile(file, DefaultSettings(), 0.0, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST(SettingsFile, DamagedFileIsOverwrittenOnlyWhenSaved)
{
    TTempFolder dir;
    std::string file = dir.File("DO7602d.ini");
    // The explicit length of 11 keeps the zero byte and the text behind it; without it the string
    // would end after three bytes.
    WriteBytes(file, std::string("\x01\x02\x03\x00garbage", 11));
    TSettingsLoad l = LoadSettingsFile(file);
    ASSERT_EQ(l.State, TSettingsFileState::Damaged);
    // The settings saved are the defaults handed out for the damaged file, and the second load
    // proves that the old content no longer stands in the way.
    ASSERT_TRUE(SaveSettingsFile(file, l.Settings, 0.0));
    TSettingsLoad again = LoadSettingsFile(file);
    EXPECT_EQ(again.State, TSettingsFileState::Loaded);
    EXPECT_EQ(again.Status, file + "  file loaded.");
}

// Stored values outside their ranges come in held in range.
TEST(SettingsFile, OutOfRangeValuesAreBroughtIntoRange)
{
    struct Case {
        const char* Section;
        const char* Key;
        const char* Stored;
        std::function<int64_t(const TSettings&)> Get;
        int64_t Expected;
    };
    auto type = [](const TSettings& s) { return s.ControllerType; };
    auto output = [](const TSettings& s) { return s.SelectedOutput; };
    auto nco1 = [](const TSettings& s) { return s.OutputSettings[1].NcoFrequency; };
    auto pll2 = [](const TSettings& s) { return s.OutputSettings[2].PllFrequency; };
    // In the packet format and clock cases below, 204 clears 0x00800000 from the default
    // 0x00A00000, and "pll" adds 0x00400000. The clock name is case-sensitive: "Pll" leaves the
    // default.
    auto flags1 = [](const TSettings& s) { return static_cast<int64_t>(s.OutputSettings[1].Flags); };
    // Two rules are at work, and the key decides which. Some values are held at the nearest limit:
    // Sample Size 99 gives 50, TS Port Offset 70000 gives 65535. Others fall back to a fixed
    // value: Selected Output 9 gives 1, and IGMP Report Time 300 gives 10 although a missing key
    // gives 15. portCom 122477 is 65536 + 56941 and $1FFFF is hexadecimal; both results equal the
    // low 16 bits. Inserter 5 loads its user program even when 0 is stored.
    const Case cases[] = {
        {"Settings", "Controller Type", "7", type, 1},
        {"Settings", "Controller Type", "-1", type, 1},
        {"Settings", "Controller Type", "2", type, 2},
        {"Settings", "Selected Output", "0", output, 1},
        {"Settings", "Selected Output", "9", output, 1},
        {"Settings", "Selected Output", "3", output, 3},
        {"Settings", "Selected IP", "300", [](const TSettings& s) { return s.SelectedIp; }, 1},
        {"Settings", "AutoMode", "9", [](const TSettings& s) { return s.AnalyzerMode; }, 2},
        {"Settings", "AutoMode", "0", [](const TSettings& s) { return s.AnalyzerMode; }, 0},
        {"Settings", "Sample Size", "0", [](const TSettings& s) { return s.Controls.SampleSize; }, 1},
        {"Settings", "Sample Size", "99", [](const TSettings& s) { return s.Controls.SampleSize; }, 50},
        {"Settings", "ManASI", "9", [](const TSettings& s) { return s.Controls.ManAsi; }, 0},
        {"Settings", "ManASI", "-1", [](const TSettings& s) { return s.Controls.ManAsi; }, 0},
        {"Settings", "TS Port Offset", "70000", [](const TSettings& s) { return s.TsPortOffset; }, 65535},
        {"Settings", "TS Port Offset", "-5", [](const TSettings& s) { return s.TsPortOffset; }, 0},
        {"Settings", "Draw TS Output", "7", [](const TSettings& s) { return s.Controls.DrawTsOutput; }, 1},
        {"Settings", "Draw TS Output", "3", [](const TSettings& s) { return s.Controls.DrawTsOutput; }, 3},
        {"Settings", "Selected ASI", "5", [](const TSettings& s) { return s.SelectedAsi; }, 5},
        {"IP Address", "Up-Down IP-4", "300", [](const TSettings& s) { return s.Controls.UpDownIp4; }, 101},
        {"IP Address", "portCom", "122477", [](const TSettings& s) { return s.CommandPort; }, 56941},
        {"IP Address", "portTS", "$1FFFF", [](const TSettings& s) { return s.TsPort; }, 65535},
        {"IP Address List", "Number of Items", "1000",
         [](const TSettings& s) { return static_cast<int64_t>(s.Controls.IpComboItems.size()); }, 256},
        {"IP Address List", "Number of Items", "-3",
         [](const TSettings& s) { return static_cast<int64_t>(s.Controls.IpComboItems.size()); }, 0},
        {"Network Setup", "TSPortLowerLimit", "70000", [](const TSettings& s) { return s.Controls.TsPortLowerLimit; }, 57000},
        {"Network Setup", "TSPortLowerLimit", "-1", [](const TSettings& s) { return s.Controls.TsPortLowerLimit; }, 57000},
        {"Network Setup", "TSPortUpperLimit", "65536", [](const TSettings& s) { return s.Controls.TsPortUpperLimit; }, 59999},
        {"Network Setup", "ARP Repetition Time", "300", [](const TSettings& s) { return s.Controls.ArpTime; }, 255},
        {"Network Setup", "IGMP Report Time", "300", [](const TSettings& s) { return s.Controls.IgmpTime; }, 10},
        {"Network Setup", "IGMP Report Time", "-1", [](const TSettings& s) { return s.Controls.IgmpTime; }, 10},
        {"Output-1", "NCO Frequency(Hz)", "100", nco1, 120},
        {"Output-1", "NCO Frequency(Hz)", "30000000", nco1, 25000000},
        {"Output-2", "PLL Frequency(Hz)", "100", pll2, 400000},
        {"Output-2", "PLL Frequency(Hz)", "26000000", pll2, 25000000},
        {"Output-1", "Packet Format", "0", flags1, 0x00A00000},
        {"Output-1", "Packet Format", "204", flags1, 0x00200000},
        {"Output-1", "TS Clock Source", "Pll", flags1, 0x00A00000},
        {"Output-1", "TS Clock Source", "pll", flags1, 0x00E00000},
        {"PSI Inserter-2", "Output Inserter-3 Start Address", "200000",
         [](const TSettings& s) { return s.PsiInserters[2][3].StartAddress; }, 2048},
        {"PSI Inserter-2", "Output Inserter-3 Start Address", "-4",
         [](const TSettings& s) { return s.PsiInserters[2][3].StartAddress; }, 2048},
        {"PSI Inserter-1", "Output Inserter-5 Load User pgm", "0",
         [](const TSettings& s) { return s.PsiInserters[1][5].LoadUserPgm ? 1 : 0; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Section) + " / " + c.Key + " = " + c.Stored);
        TTempFolder dir;
        std::string file = dir.File("s.ini");
        // Apart from the head the file holds only this key, so the result cannot come from another
        // setting.
        WriteBytes(file, Head + "[" + c.Section + "]\r\n" + c.Key + "=" + c.Stored + "\r\n");
        TSettingsLoad l = LoadSettingsFile(file);
        ASSERT_EQ(l.State, TSettingsFileState::Loaded);
        EXPECT_EQ(c.Get(l.Settings), c.Expected);
    }
}

TEST(SettingsFile, CorrectionsAreNamed)
{
    TTempFolder dir;
    WriteBytes(dir.File("s.ini"), Head + "[Settings]\r\nSelected Output=9\r\n");
    TSettingsLoad l = LoadSettingsFile(dir.File("s.ini"));
    // The many keys missing from this file take their defaults without counting as corrections, so
    // one entry remains.
    ASSERT_EQ(l.Corrections.size(), 1u);
    EXPECT_EQ(l.Corrections[0], "Selected Output 9 out of range, 1 used");
}

TEST(SettingsFile, DeviceAddressFollowsTheAddressList)
{
    TTempFolder dir;
    WriteBytes(dir.File("s.ini"), "[IP Address]\r\nUse QZ-Net=0\r\nUp-Down IP-4=7\r\n"
                                  "[IP Address List]\r\nNumber of Items=2\r\nIP Address 1=127.000.0.1\r\n"
                                  "IP Address 2=10.0.0.9\r\n");
    TSettingsLoad l = LoadSettingsFile(dir.File("s.ini"));
    EXPECT_EQ(l.Settings.DeviceIp, "127.0.0.1");
    EXPECT_EQ(l.Settings.Controls.UpDownIp4, 1);
    EXPECT_EQ(l.Settings.Controls.IpComboText, "   127.0.0.1");
    ASSERT_EQ(l.Settings.Controls.IpComboItems.size(), 2u);
    EXPECT_EQ(l.Settings.Controls.IpComboItems[1], "   10.0.0.9");

    // With the fixed prefix, and an "Up-Down IP-4" of 0 keeping the previous position.
    WriteBytes(dir.File("t.ini"), "[IP Address]\r\nUse QZ-Net=1\r\nUp-Down IP-4=0\r\n");
    TSettings previous = DefaultSettings();
    previous.Controls.UpDownIp4 = 77;
    // The previous settings supply what the file leaves open: position 77 instead of the default
    // 101, which gives 10.123.13.77.
    TSettingsLoad t = LoadSettingsFile(dir.File("t.ini"), previous);
    EXPECT_EQ(t.Settings.DeviceIp, "10.123.13.77");
}

namespace {
TSettings Unusual()
{
    TSettings s = DefaultSettings();
    TSettingsControls& c = s.Controls;
    c.ProjectName = "Studio \xE9st";
    c.TsReportId = 2026123;
    c.HelpHungarian = true;
    c.SampleSize = 33;
    c.ManAsi = 5;
    c.DrawTsOutput = 4;
    c.UseQzNet = true;
    c.UpDownIp4 = 42;
    // 0 means switched off and is a valid setting, so it must not come back as the default 120.
    c.ArpTime = 0;
    c.IgmpTime = 200;
    c.ViewPsi = true;
    s.ControllerType = 2;
    s.MultiformatSelected = true;
    s.Asi6GeneralFilter = 0x3F003F;
    s.SelectedAsi = 0x81;
    s.SelectedOutput = 3;
    s.SelectedIp = 256;
    s.AnalyzerMode = 3;
    s.TsPortOffset = 12345;
    s.InGrid[7].Address = "192.168.1.7";
    s.InGrid[7].Port = 1234;
    s.InGrid[7].Flags = 0x80000001u;
    s.InGrid[7].Name = "Seven";
    s.PsiInserters[4][12].Enabled = true;
    s.PsiInserters[4][12].Reprogram = true;
    s.PsiInserters[2][1].LoadUserPgm = true;
    s.OutputSettings[3].NcoFrequency = 1234567;
    s.OutputSettings[3].PllFrequency = 7654321;
    s.OutputSettings[3].Flags = OutputClockPll;
    return s;
}
} // namespace

TEST(SettingsFile, EveryWrittenKeyComesBack)
{
    TTempFolder dir;
    std::string file = dir.File("s.ini");
    TSettings s = Unusual();
    double when = TextToDateTime("2026-03-04 05:06:07", 0);
    ASSERT_TRUE(SaveSettingsFile(file, s, when));
    TSettingsLoad l = LoadSettingsFile(file);
    ASSERT_EQ(l.State, TSettingsFileState::Loaded);
    const TSettings& r = l.Settings;
    EXPECT_EQ(r.Controls.ProjectName, s.Controls.ProjectName);
    EXPECT_EQ(r.Controls.TsReportId, 2026123);
    // Compared as text down to the second, because the date is a double and only its text form has
    // to match.
    EXPECT_EQ(DateTimeToText(r.Controls.Date), "2026-03-04 05:06:07");
    EXPECT_TRUE(r.Controls.HelpHungarian);
    EXPECT_EQ(r.Controls.SampleSize, 33);
    EXPECT_EQ(r.Controls.ManAsi, 5);
    EXPECT_EQ(r.Controls.DrawTsOutput, 4);
    EXPECT_TRUE(r.Controls.UseQzNet);
    EXPECT_EQ(r.Controls.UpDownIp4, 42);
    // Built from the fixed prefix and the stored 42, not equal to the DeviceIp that was saved,
    // which still ends in 101.
    EXPECT_EQ(r.DeviceIp, "10.123.13.42");
    EXPECT_EQ(r.Controls.ArpTime, 0);
    EXPECT_EQ(r.Controls.IgmpTime, 200);
    EXPECT_TRUE(r.Controls.ViewPsi);
    EXPECT_EQ(r.ControllerType, 2);
    EXPECT_TRUE(r.MultiformatSelected);
    EXPECT_EQ(r.Asi6GeneralFilter, 0x3F003F);
    EXPECT_EQ(r.SelectedAsi, 0x81);
    EXPECT_EQ(r.SelectedOutput, 3);
    EXPECT_EQ(r.SelectedIp, 256);
    EXPECT_EQ(r.AnalyzerMode, 3);
    EXPECT_EQ(r.TsPortOffset, 12345);
    EXPECT_EQ(r.InGrid[7].Address, "192.168.1.7");
    EXPECT_EQ(r.InGrid[7].Port, 1234);
    EXPECT_EQ(r.InGrid[7].Flags, 0x80000001u);
    EXPECT_EQ(r.InGrid[7].Name, "Seven");
    EXPECT_TRUE(r.PsiInserters[4][12].Enabled);
    EXPECT_TRUE(r.PsiInserters[4][12].Reprogram);
    EXPECT_TRUE(r.PsiInserters[2][1].LoadUserPgm);
    // The neighbouring inserter was not set and must stay false, which shows that the flag is kept
    // for each one separately.
    EXPECT_FALSE(r.PsiInserters[2][2].LoadUserPgm);
    EXPECT_EQ(r.OutputSettings[3].NcoFrequency, 1234567);
    EXPECT_EQ(r.OutputSettings[3].PllFrequency, 7654321);
    EXPECT_EQ(r.OutputSettings[3].Flags, OutputClockPll);
    // Keys the program only reads are not written: their defaults come back.
    TIniFile ini(file);
    EXPECT_FALSE(ini.ValueExists("IP Address", "portCom"));
    EXPECT_FALSE(ini.SectionExists("IP Address List"));
    EXPECT_FALSE(ini.ValueExists("Network Setup", "TSPortLowerLimit"));
    EXPECT_FALSE(ini.ValueExists("PSI Inserter-1", "Output Inserter-2 Start Address"));
    EXPECT_EQ(r.CommandPort, 56941);
    EXPECT_EQ(r.Controls.IpComboItems.size(), 10u);
}

TEST(SettingsFile, NewFileHasItsSectionsInOrderAndRewritesByteStable)
{
    TTempFolder dir;
    std::string file = dir.File("s.ini");
    // Both saves take the same date, as the file stores it and the comparison would fail on it
    // otherwise. The first save creates the file, the second rewrites an existing one from loaded
    // values.
    ASSERT_TRUE(SaveSettingsFile(file, Unusual(), 46000.25));
    TIniFile ini(file);
    std::vector<std::string> expected = {"Project",  "IP Address", "Network Setup", "Settings", "Output-1",
                                         "Output-2", "Output-3",   "Output-4",      "Input IP Address List",
                                         "PSI Inserter-1", "PSI Inserter-2", "PSI Inserter-3", "PSI Inserter-4",
                                         "External Programs"};
    EXPECT_EQ(ini.ReadSections(), expected);
    std::string first = ReadBytes(file);
    TSettingsLoad l = LoadSettingsFile(file);
    ASSERT_TRUE(SaveSettingsFile(file, l.Settings, 46000.25));
    EXPECT_EQ(ReadBytes(file), first);
}

TEST(SettingsFile, StateIsTakenOverAndCapturedWithoutTheWorkCells)
{
    // Marks the globals first, so the checks can tell what ApplySettingsState overwrites from what
    // it leaves: Work and PcrCorrector keep their marks, BlockCount goes to 0, and the flags
    // become the default, as Unusual changes only output 3.
    PsiInserters[1][1].Work = 5;
    PsiInserters[1][1].BlockCount = 9;
    OutputSettings[2].Flags = 0xFFFFFFFFu;
    OutputSettings[2].PcrCorrector = 1;
    TSettings s = Unusual();
    ApplySettingsState(s);
    EXPECT_EQ(PsiInserters[1][1].Work, 5);
    EXPECT_EQ(PsiInserters[1][1].BlockCount, 0);
    EXPECT_EQ(OutputSettings[2].Flags, 0x00A00000u);
    EXPECT_EQ(OutputSettings[2].PcrCorrector, 1);
    EXPECT_EQ(ControllerType, 2);
    EXPECT_EQ(SelectedOutput, 3);
    EXPECT_EQ(QZnet.TsPortOffset, 12345);
    EXPECT_EQ(QZnet.DeviceIp, "10.123.13.101");
    // The control values are handed in, and the rest is gathered from the globals set above.
    TSettings back = CaptureSettings(s.Controls);
    EXPECT_EQ(back.SelectedIp, 256);
    EXPECT_EQ(back.InGrid[7].Name, "Seven");
    EXPECT_EQ(back.AnalyzerMode, 3);
    // The globals outlive this test. ApplySettingsState does not touch Work and PcrCorrector, so
    // these two are cleared by hand.
    ApplySettingsState(DefaultSettings());
    PsiInserters[1][1].Work = 0;
    OutputSettings[2].PcrCorrector = 0;
}

TEST(SettingsFile, ControlTexts)
{
    // The expected wording is that of the built-in texts, so this global is set before the first
    // call.
    LanguageTexts = BuiltInLanguageTexts();
    // One step stands for 0.4 s, so 15 steps are 6.0 s. The value 0 is no time but the off switch,
    // here and for ARP.
    EXPECT_EQ(IgmpTimeText(15), "IGMP Report Time:  6.0 s");
    EXPECT_EQ(IgmpTimeText(1), "IGMP Report Time:  0.4 s");
    EXPECT_EQ(IgmpTimeText(0), "IGMP Report Switched Off !");
    EXPECT_EQ(ArpTimeText(120), "ARP Repetition Time:  120 s");
    EXPECT_EQ(ArpTimeText(0), "ARP Advertisement Switched Off.");
    EXPECT_EQ(SampleSizeText(10), "Sample Size: 10 MByte");
    // Labels group the thousands with a blank, while the edit text keeps the plain digits behind
    // two blanks.
    EXPECT_EQ(TsPortOffsetLabelText(57000), "TS Port Offset:  57 000");
    EXPECT_EQ(TsPortOffsetEditText(57000), "  57000");
    EXPECT_EQ(TsReportIdText(2007001), "  2007001");
    EXPECT_EQ(CommandPortText(56941), "Communication Port:\t56 941");
    EXPECT_EQ(TsPortText(59941), "Transport Stream Port:\t59 941");
    EXPECT_EQ(TsPortLowerLimitText(57000), "TS Port Lower Limit: \t57 000");
    // The item index counts from 0, the inputs shown from 1.
    EXPECT_EQ(ManAsiItemText(0), "  ASI Input 1");
}
