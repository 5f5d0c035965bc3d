// The program as a user starts it: the settings file and the report files at
// start, save and restart; the controller views and the page refresh; the
// close question and the File menu's ends.
#include "ProgramFixture.h"

#include "common/forms/Ansi.h"
#include "DeviceEmulator.h"
#include "fixtures/TsFixtures.h"
#include "shell/ControllerView.h"
#include "shell/forms/FormR.h"
#include "shell/forms/NamedControls.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

namespace fs = std::filesystem;

// Reads the whole file without newline translation, so results can be compared byte for byte. A
// file that cannot be opened gives an empty string, the same as an empty file.
std::string Bytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's whole content. Binary mode keeps carriage returns, zero bytes and control
// characters exactly as passed. The folder must already exist, since an output stream creates
// none.
void WriteFile(const std::string& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The shipped settings file with some keys replaced (section, key, value).
std::string ShippedSettingsWith(const std::vector<std::array<std::string, 3>>& keys)
{
    // The edits are made on the text, so each line that is not named keeps its shipped bytes and
    // order.
    std::string text = Bytes(ShippedDefaultsFolder() + "/Settings/DO7602d.ini");
    for (const auto& [section, key, value] : keys) {
        // The section header anchors the key search, because a key name may stand in more than one
        // section. The search runs on past the section's end, so callers must name a key that the
        // section really holds.
        const size_t at = text.find("[" + section + "]");
        EXPECT_NE(at, std::string::npos) << section;
        // The leading newline ties the match to the start of a line, so a longer key that merely
        // ends in this name is not taken. It also leaves k on the newline, one before the key.
        const size_t k = text.find("\n" + key + "=", at);
        EXPECT_NE(k, std::string::npos) << key;
        const size_t end = text.find('\n', k + 1);
        // Replaces the old line from its first character up to, but not including, its newline. On
        // a last line without a newline, end is npos and replace cuts the oversized count at the
        // end of the text.
        text.replace(k + 1, end - k - 1, key + "=" + value);
    }
    return text;
}

std::string Text(const QString& s) { return ToAnsi(s); }

// Looks the control up through the named-control table and gives null when the name belongs to
// something other than an action.
QAction* Item(TFormR* f, const std::string& name)
{
    return dynamic_cast<QAction*>(NamedControl(*f, name));
}

// Adds nothing to the base fixture, so these tests start from the settings the fixture lays out.
// The other fixtures below override BeforeStart to change the files before the program reads them.
class SettingsStart : public TProgramFixture {};

} // namespace

// ---- start-up ---------------------------------------------------------------

TEST_F(SettingsStart, FirstStartLoadsTheShippedKeys)
{
    // Nothing is clicked before these checks, so each value must come from the start itself. The
    // same numbers return below as the fallbacks for damaged or out-of-range settings.
    EXPECT_EQ(StatusLine(), PathOf("Settings/DO7602d.ini") + "  file loaded.");
    EXPECT_EQ(ControllerType, 1);
    EXPECT_EQ(SelectedOutput, 1);
    EXPECT_EQ(QZnet.CommandPort, 56941);
    EXPECT_EQ(QZnet.TsPort, 59941);
    EXPECT_EQ(QZnet.DeviceIp, "10.123.13.101");
    EXPECT_EQ(QZnet.AnalyzerMode, 2);
    EXPECT_TRUE(Window()->ViewQZ760xIPRemultiplexerandStreamerController1->isChecked());
    EXPECT_TRUE(Window()->ViewIPRemultiplexerModul1Controller1->isChecked());
    EXPECT_FALSE(Window()->ViewIPRemultiplexerModul2Controller1->isChecked());
    EXPECT_EQ(Text(FindAs<QLabel>("Label11")->text()), "ARP Repetition Time:  120 s");
    EXPECT_EQ(Text(FindAs<QLabel>("Label12")->text()), "IGMP Report Time:  6.0 s");
    // The port limits are kept as numbers in the labels' Tag property, which is why the tests read
    // the property and not the caption.
    EXPECT_EQ(FindAs<QLabel>("TSport_minLabel")->property("Tag").toInt(), 57000);
    EXPECT_EQ(FindAs<QLabel>("TSport_maxLabel")->property("Tag").toInt(), 59999);
    // The device's ports, read from the file, shown on the device panel.
    EXPECT_EQ(Text(FindAs<QLabel>("Label5")->text()), "Communication Port:\t56 941");
    // The caption groups the thousands with a space, so port 59941 reads as 59 941.
    EXPECT_EQ(Text(FindAs<QLabel>("Label6")->text()), "Transport Stream Port:\t59 941");
    EXPECT_EQ(Text(FindAs<QLineEdit>("Edit1")->text()), "Project-1");
    // A search backwards from position 0 can only match at position 0, so rfind(text, 0) == 0
    // means that the memo begins with this text. The status line checks below use the same form.
    EXPECT_EQ(Text(FindAs<QPlainTextEdit>("Memo1")->toPlainText()).rfind("       Quick Start for the SW-7602 Software", 0), 0u);
    EXPECT_EQ(QZnet.DescriptorFile, PathOf("RemuxDoc/Descriptors/Descript.ini"));
    // The page menus wait for the first page change.
    EXPECT_FALSE(ChooseMenu("Saveasmenu1", "Save_Settings"));
}

// Walks through pages 0, 1, 7 and 4 without changing the controller view, so each difference in
// the menus comes from the page alone.
TEST_F(SettingsStart, APageChangeRefreshesThePageAndItsMenus)
{
    ASSERT_TRUE(SelectPage(0));
    EXPECT_EQ(Window()->PageControl1->property("Tag").toInt(), 0);
    // The dialog's answer is set up before the menu item is chosen, because the dialog opens and
    // ends inside that choice. The ChooseFile calls further down follow the same order.
    CancelFileDialog();
    ASSERT_TRUE(ChooseMenu("Load_from", "Load_Settings"));
    EXPECT_EQ(StatusLine(), "Load Settings from ...     - Cancel.");
    EXPECT_TRUE(Window()->Load_TSFile->isEnabled());
    EXPECT_FALSE(Window()->Load_ConstructedTS->isEnabled());
    ASSERT_TRUE(SelectPage(1));
    EXPECT_TRUE(Window()->Load_ConstructedTS->isEnabled());
    EXPECT_TRUE(Window()->Save_ConstructedTS->isEnabled());
    EXPECT_FALSE(Window()->Save_SourceReport->isEnabled());
    ASSERT_TRUE(SelectPage(7));
    EXPECT_TRUE(Window()->SaveDiagnosticstextfileas1->isEnabled());
    // This entry is a submenu. Its enabled state is read from the menu's own action, the entry the
    // user sees in the parent menu.
    EXPECT_FALSE(Window()->ReadbackprogramfromDevice1->menuAction()->isEnabled());
    ASSERT_TRUE(SelectPage(4));
    EXPECT_TRUE(Window()->ReadbackprogramfromDevice1->menuAction()->isEnabled());
    EXPECT_TRUE(Window()->LoadIPConnectionListinifrom1->isEnabled());
    EXPECT_TRUE(Window()->ViewOutputInserter1121->isEnabled());
}

// ---- the controller views -----------------------------------------------------

namespace {

// One controller view with what the window must show after it is chosen. Type is compared with
// ControllerType and also decides which load and readback items the test expects enabled. Two rows
// share type 2, and Multiformat tells them apart.
struct ViewCase {
    const char* Item;
    int Type;
    bool Multiformat;
    const char* Label38;
    bool OutputItemsEnabled;
    bool InputListShown;
    const char* Picture;          // the source picture shown
    bool AsiInput1Enabled;
    bool AsiInput8Enabled;
    // Depends on the row before. The first row captions the box "ASI Input 4" and the second
    // "Input 4 _ IP1"; the last two rows expect that second caption again because their views do
    // not write it. Reordering the rows would change the expected texts.
    const char* AsiInput4Caption;
    // Empty where the view brings no message on that page. Only the type 2 rows expect the
    // switched-off text here, and only the other rows expect one on the ASI page.
    const char* IpPageStatus;     // the status line on the IP programmer page
    const char* AsiPageStatus;    // on the ASI programmer page
};

// In this order: the ASI controllers caption the ASI input boxes, the others
// leave the captions as they were.
const ViewCase ViewCases[] = {
    {"ViewQZ720xTSRemultiplexerController1", 2, false,
     "Source of input TS:  QZ-720x  TS Remultiplexer (ASI version)", false, false, "Image4", true, true,
     "ASI Input 4", "Selected: QZ-720x TS Remultiplexer Controller,   IP Remultiplexer Programmer Switched Off !", ""},
    {"ViewQZ7206TSRemultiplexerController", 2, true,
     "Source of input TS:  QZ-7206  TS Remultiplexer (ASI version)", false, false, "Image4", true, false,
     "Input 4 _ IP1", "Selected: QZ-720x TS Remultiplexer Controller,   IP Remultiplexer Programmer Switched Off !",
     ""},
    {"ViewMulticastNetworkAnalyzer1", 0, false,
     "Source of input TS:  Multicast - Unicast Network without Device", true, true, "Image2", false, false,
     "Input 4 _ IP1", "", "Selected: QZ-760x Corvantis,   ASI Programmer Switched Off !"},
    {"ViewQZ760xIPRemultiplexerandStreamerController1", 1, false,
     "Source of input TS:  QZ-760x  IP Remultiplexer and Streamer", true, true, "Image3", false, false,
     "Input 4 _ IP1", "", "Selected: QZ-760x Corvantis,   ASI Programmer Switched Off !"},
};

} // namespace

// Runs the rows as one continuous session, not from a fresh start each time, so it also proves
// that a view undoes what the previous one set. Each row is chosen on page 0 and then followed to
// pages 4 and 5.
TEST_F(SettingsStart, TheControllerViewsSwitchPagesCaptionsAndMenus)
{
    // The full set of view items, so that each row can check that its own item is ticked and the
    // other three are not.
    const char* controllerItems[] = {"ViewMulticastNetworkAnalyzer1", "ViewQZ760xIPRemultiplexerandStreamerController1",
                                     "ViewQZ720xTSRemultiplexerController1", "ViewQZ7206TSRemultiplexerController"};
    for (const ViewCase& c : ViewCases) {
        SCOPED_TRACE(c.Item);
        // The previous row ended on page 5. Qt reports a widget as visible only while all its
        // parents are shown, so the list and picture checks below need this page in front.
        ASSERT_TRUE(SelectPage(0));
        ASSERT_TRUE(ChooseMenu("View1", c.Item));
        EXPECT_EQ(ControllerType, c.Type);
        EXPECT_EQ(MultiformatSelected, c.Multiformat);
        for (const char* item : controllerItems)
            EXPECT_EQ(Window()->findChild<QAction*>(item)->isChecked(), std::string(item) == c.Item) << item;
        EXPECT_EQ(Text(FindAs<QLabel>("Label38")->text()), c.Label38);
        // The output items are numbered from 1 to 4, like SelectedOutput, and their names come
        // from OutputItemName.
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(Item(Window(), OutputItemName(n))->isEnabled(), c.OutputItemsEnabled) << n;
        EXPECT_EQ(Find("InputGrid")->isVisible(), c.InputListShown);
        for (const char* picture : {"Image2", "Image3", "Image4"})
            EXPECT_EQ(Find(picture)->isVisible(), std::string(picture) == c.Picture) << picture;
        EXPECT_EQ(Find("CheckBox2")->isEnabled(), c.AsiInput1Enabled);
        EXPECT_EQ(Find("CheckBox9")->isEnabled(), c.AsiInput8Enabled);
        EXPECT_EQ(Text(FindAs<QCheckBox>("CheckBox5")->text()), c.AsiInput4Caption);
        // Loading input IP addresses goes with the network analyzer and the IP remultiplexer,
        // types 0 and 1, and is off for both type 2 views.
        EXPECT_EQ(Window()->Load_InputIPAddressList->isEnabled(), c.Type != 2);
        EXPECT_EQ(Window()->Load_TSFile->isEnabled(), true);

        ASSERT_TRUE(SelectPage(4));
        EXPECT_EQ(StatusLine(), c.IpPageStatus);
        // Type 1 alone enables the IP programmer's items. The network analyzer, type 0, leaves
        // them disabled although its status line on this page is empty.
        EXPECT_EQ(Window()->LoadIPConnectionListinifrom1->isEnabled(), c.Type == 1);
        EXPECT_EQ(Window()->Readback_IP_PSI_1->isEnabled(), c.Type == 1);
        ASSERT_TRUE(SelectPage(5));
        EXPECT_EQ(StatusLine(), c.AsiPageStatus);
        EXPECT_EQ(Window()->LoadASIPIDFilterPGM->isEnabled(), c.Type == 2);
        // On this page the inserter item follows Multiformat, so of the two type 2 rows only the
        // QZ-7206 one enables it. On page 4 it is the IP remultiplexer view that is seen to enable
        // it.
        EXPECT_EQ(Window()->ViewOutputInserter1121->isEnabled(), c.Multiformat);
        // The caption names the file kind of the selected ASI device, so it is compared only for
        // the type 2 rows, where the item can be used.
        if (c.Type == 2) {
            EXPECT_EQ(Text(Window()->LoadASIPIDFilterPGM->text()),
                      c.Multiformat ? "Load PID Filter Pgm from ...  (*.dpi, QZ-7206)"
                                    : "Load PID Filter Pgm from ...  (PIDfilt.dpf, QZ-720x)");
        }
    }
}

// Follows one choice through a change of controller and back: output 3 is ticked, the ASI view
// works on output 1, and the return to the IP view makes it 3 again.
TEST_F(SettingsStart, TheAsiControllersForceOutputOneAndTheIpControllerTakesTheTickedOutputBack)
{
    ASSERT_TRUE(ChooseMenu("View1", "ViewIPRemultiplexerModul3Controller1"));
    EXPECT_EQ(SelectedOutput, 3);
    EXPECT_FALSE(Window()->ViewIPRemultiplexerModul1Controller1->isChecked());
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ720xTSRemultiplexerController1"));
    EXPECT_EQ(SelectedOutput, 1);
    // The tick stays on item 3 while SelectedOutput is 1. The two differ on purpose here: the tick
    // is what remembers the output for the return below.
    EXPECT_TRUE(Window()->ViewIPRemultiplexerModul3Controller1->isChecked());
    EXPECT_FALSE(ChooseMenu("View1", "ViewIPRemultiplexerModul2Controller1")); // disabled
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
    EXPECT_EQ(SelectedOutput, 3);
}

TEST_F(SettingsStart, TheInserterItemShowsAndHidesInsertersFourToTwelve)
{
    // The inserter item is enabled on this page under the view loaded at start, and ChooseMenu
    // reports failure for a disabled item.
    ASSERT_TRUE(SelectPage(4));
    ASSERT_TRUE(ChooseMenu("View1", "ViewOutputInserter1121"));
    EXPECT_TRUE(Window()->ViewOutputInserter1121->isChecked());
    ASSERT_TRUE(ChooseMenu("View1", "ViewOutputInserter1121"));
    EXPECT_FALSE(Window()->ViewOutputInserter1121->isChecked());
}

// Every name the controller view, the page refresh and the inserter
// visibility can give is in the window's table; a row of a built page gives
// its control under that name.
TEST_F(SettingsStart, EveryControlNameOfTheViewsIsInTheWindowsTable)
{
    // A set, because the same control turns up in many of the combinations and needs to be looked
    // up once only.
    std::set<std::string> names;
    // Gathers the control names from the six maps of one result. A key may carry a suffix after a
    // dot, so it is cut at the first dot; without a dot find gives npos and substr keeps the whole
    // name.
    auto collect = [&](const TControlSettings& c) {
        auto add = [&](const auto& map) {
            for (const auto& entry : map)
                names.insert(entry.first.substr(0, entry.first.find('.')));
        };
        add(c.Checked);
        add(c.Enabled);
        add(c.Visible);
        add(c.Captions);
        add(c.Colors);
        add(c.Values);
    };
    // Takes one real input as the base and then overwrites just the four view fields in the loops,
    // so the remaining input stays as the running program gives it.
    TPageRefreshInput in = CurrentRefreshInput(0, {}, 0);
    for (int type = 0; type <= 3; ++type)
        for (bool mf : {false, true})
            for (int tab = 0; tab <= 8; ++tab)
                for (int output = 1; output <= 4; ++output) {
                    // The loops make 4 * 2 * 9 * 4 = 288 refreshes. They include combinations that
                    // no menu item sets, such as type 3, or Multiformat with type 0, so names from
                    // those branches are collected too.
                    in.View.ControllerType = type;
                    in.View.MultiformatSelected = mf;
                    in.View.ActiveTab = tab;
                    in.View.SelectedOutput = output;
                    collect(ComputePageRefresh(in).Controls);
                }
    // The inserters' visibility is computed by a function of its own, so its names have to be
    // added separately.
    collect(OutputInserterVisibility(true));
    // The table names the controls of pages that are built (a page built
    // later takes the view when it is built): every page built here.
    Window()->BuildAllSheets();
    size_t present = 0;
    for (const std::string& name : names) {
        const TNamedControl* row = FindNamedControl(name);
        // These are ASSERTs because each following line dereferences what the one before it has
        // checked.
        ASSERT_NE(row, nullptr) << name << " is not in the table of named controls";
        ASSERT_TRUE(row->Get) << name << " has no control";
        QObject* o = row->Get(*Window());
        ASSERT_NE(o, nullptr) << name << " is not on the window";
        ++present;
        auto* a = qobject_cast<QAction*>(o);
        // For a submenu the row gives the menu's action, while the object name sits on the QMenu
        // itself. The name is therefore taken from the menu when the action has one.
        EXPECT_EQ(Text(a && a->menu() ? a->menu()->objectName() : o->objectName()), name) << "the row of " << name << " gives another control";
    }
    // Guards the loop above: with few or no names collected, it would pass without having checked
    // much.
    EXPECT_GT(present, 60u);
    // The lookup must match exactly. These names differ from real ones by a space, by a missing
    // final digit and by letter case, and each must give null.
    for (const char* misspelt : {"Label 38", "ViewQZ760xIPRemultiplexerandStreamerController", "checkbox2"})
        EXPECT_EQ(FindNamedControl(misspelt), nullptr);
}

// ---- settings files that are not what they should be ----------------------------

namespace {

// Starts the program on a settings file whose layout is sound but whose values lie outside their
// ranges.
class OutOfRangeSettings : public TProgramFixture {
protected:
    // Runs before the program starts, so the program's first read of the settings already meets
    // this file.
    void BeforeStart() override
    {
        WriteFile(PathOf("Settings/DO7602d.ini"),
                  ShippedSettingsWith({{"Settings", "Selected Output", "9"},
                                       {"Settings", "Controller Type", "7"},
                                       {"Settings", "Sample Size", "80"},
                                       {"Settings", "ManASI", "9"},
                                       {"IP Address", "portCom", "122477"},
                                       {"Network Setup", "TSPortLowerLimit", "70000"},
                                       {"Network Setup", "IGMP Report Time", "300"},
                                       {"Output-2", "NCO Frequency(Hz)", "30000000"},
                                       {"Output-2", "PLL Frequency(Hz)", "12"}}));
        // Read back from the disk, so that the test can later compare the file with exactly what
        // the program found at start.
        written_ = Bytes(PathOf("Settings/DO7602d.ini"));
    }
    std::string written_;
};

} // namespace

TEST_F(OutOfRangeSettings, LoadClampedAsTheFileRulesSay)
{
    // Output 9 and controller type 7 do not go to the nearest valid number; both fall back to 1.
    EXPECT_EQ(SelectedOutput, 1);
    EXPECT_EQ(ControllerType, 1);
    EXPECT_TRUE(Window()->ViewQZ760xIPRemultiplexerandStreamerController1->isChecked());
    // Here the value is limited, not reset: 80 comes down to 50.
    EXPECT_EQ(FindAs<QSpinBox>("SampleSizeUD")->value(), 50);
    EXPECT_EQ(FindAs<QComboBox>("ComboBox1")->currentIndex(), 0);
    // 122477 - 65536 = 56941, which is the shipped port. The file's number was chosen so that
    // cutting it to 16 bits gives a known result.
    EXPECT_EQ(QZnet.CommandPort, 56941); // the low 16 bits
    // Unlike the command port, this limit is not cut to 16 bits, which would give 70000 - 65536 =
    // 4464. The value is dropped and 57000 used.
    EXPECT_EQ(FindAs<QLabel>("TSport_minLabel")->property("Tag").toInt(), 57000);
    EXPECT_EQ(Text(FindAs<QLabel>("Label12")->text()), "IGMP Report Time:  4.0 s");
    // Both frequencies move to the nearer end of their range: 30000000 comes down to 25000000, and
    // 12 in the next line goes up to 400000.
    EXPECT_EQ(OutputSettings[2].NcoFrequency, 25000000);
    EXPECT_EQ(OutputSettings[2].PllFrequency, 400000);
    // The status line only says that something was corrected; the single values and their
    // replacements are listed in the memo.
    EXPECT_NE(StatusLine().find("out of range corrected"), std::string::npos) << StatusLine();
    EXPECT_NE(Text(FindAs<QPlainTextEdit>("Memo1")->toPlainText()).find("Selected Output 9 out of range, 1 used"),
              std::string::npos);
    EXPECT_EQ(Bytes(PathOf("Settings/DO7602d.ini")), written_); // not written back
}

namespace {

// One way in which the settings file can be unusable. Make turns the file at the given path into
// that state, and Said is the text that must follow the path in the status line.
struct BadFile {
    const char* Name;
    std::function<void(const std::string&)> Make;
    const char* Said;
};

// The test parameter is an index into Cases, used both to prepare the file and to find the
// expected message.
class BadSettingsFile : public TProgramFixture, public ::testing::WithParamInterface<int> {
protected:
    static const std::vector<BadFile>& Cases()
    {
        // The directory case removes the file first, as no directory can be created where a file
        // stands. The garbage case passes its length, 12, because its first byte is zero and a
        // plain C string would end there and come out empty.
        static const std::vector<BadFile> cases = {
            {"directory", [](const std::string& f) { fs::remove(f); fs::create_directories(f); },
             "  is not a file: default settings used !"},
            {"empty", [](const std::string& f) { WriteFile(f, ""); }, "  is empty: default settings used !"},
            {"garbage", [](const std::string& f) { WriteFile(f, std::string("\x00\x01\xFF\x7F binary\x02", 12)); },
             "  is no settings file: default settings used !"},
        };
        return cases;
    }
    void BeforeStart() override { Cases()[static_cast<size_t>(GetParam())].Make(PathOf("Settings/DO7602d.ini")); }
};

} // namespace

// Checks in turn that the defaults apply, that a restart leaves the unusable file alone, and that
// only an explicit save tries to replace it.
TEST_P(BadSettingsFile, GivesTheDefaultsAndAMessageAndStaysUntilTheUserSaves)
{
    const BadFile& c = Cases()[static_cast<size_t>(GetParam())];
    const std::string file = PathOf("Settings/DO7602d.ini");
    EXPECT_EQ(StatusLine().rfind(file + c.Said, 0), 0u) << StatusLine();
    EXPECT_EQ(ControllerType, 1);
    EXPECT_EQ(SelectedOutput, 1);
    EXPECT_EQ(QZnet.DeviceIp, "10.123.13.101");
    EXPECT_EQ(QZnet.CommandPort, 56941);
    EXPECT_EQ(FindAs<QComboBox>("IPCombo")->count(), 10);
    // Recorded before the restart, since the directory case takes a different path from here on:
    // it has no bytes to compare and it cannot be overwritten by a save.
    const bool folder = fs::is_directory(file);
    const std::string before = folder ? "" : Bytes(file);
    RestartProgram(); // a restart writes nothing either
    EXPECT_EQ(fs::is_directory(file), folder);
    if (!folder) {
        EXPECT_EQ(Bytes(file), before);
    }
    // The user saves: a file is written where a file can be.
    ASSERT_TRUE(ChooseMenu("Men1", "SaveSettings1"));
    // A directory still stands at the path, so the save has to fail with a message instead of
    // removing it.
    if (folder) {
        EXPECT_NE(StatusLine().find("cannot be written"), std::string::npos) << StatusLine();
    } else {
        EXPECT_NE(Bytes(file).find("[Settings]"), std::string::npos);
        // The saved file must also be readable: this restart has to give the normal loaded message
        // in place of the earlier complaint.
        RestartProgram();
        EXPECT_EQ(StatusLine().rfind(file + "  file loaded.", 0), 0u) << StatusLine();
    }
}

// The values are positions in Cases, and the name function repeats the same order. A new case
// needs its index here and its name below, or it would not run or would be listed as Garbage.
INSTANTIATE_TEST_SUITE_P(Files, BadSettingsFile, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == 0 ? "Directory" : i.param == 1 ? "Empty" : "Garbage");
                         });

// ---- files larger than any file of their kind -------------------------------------------

// An input address list, a settings file and a descriptor directory that begin
// as files of their kind but run on past the INI reader's 64 MiB: each is
// refused with a message naming it, and nothing the operator has is replaced:
// the list, the settings, the analysed source report, the descriptor directory.
TEST_F(SettingsStart, FilesOverTheIniCapAreRefusedAndReplaceNothing)
{
    const std::string ts = PathOf("Sources/TS_Files/two.ts");
    const tsfix::Bytes stream = tsfix::TwoServiceStream();
    WriteFile(ts, std::string(stream.begin(), stream.end()));
    // Gives the source report real content, so that a load that wrongly cleared or replaced it
    // would show in the comparison.
    ASSERT_TRUE(LoadTsFile(ts, "Service Id: 102"));
    // Makes the controller type 0, while the oversized settings file below asks for 2. Had even
    // its first part been applied, the type would differ.
    ASSERT_TRUE(ChooseMenu("View1", "ViewMulticastNetworkAnalyzer1"));
    ASSERT_TRUE(SelectPage(2)); // the descriptor directory shown
    // Packs everything the three loads could replace into one string: controller type, selected
    // address, the descriptor directory's label, the input list and the raw source report. The
    // list is read from index 1, so entry 0 takes no part.
    auto state = [this] {
        std::string s = std::to_string(ControllerType) + "|" + std::to_string(SelectedIp) + "|" +
                        Text(FindAs<QLabel>("Label170")->text()) + "|";
        for (size_t i = 1; i < InGrid.size(); ++i)
            s += InGrid[i].Address + ":" + std::to_string(InGrid[i].Port) + "|";
        const std::vector<uint8_t>& source = QZnet.SourceReportStream.Bytes();
        return s + std::string(source.begin(), source.end());
    };
    const std::string before = state();
    // One MiB above the limit, 65 * 1024 * 1024 = 68157440 bytes.
    constexpr uintmax_t OverTheCap = uintmax_t {65} * 1024 * 1024;
    // Each head is a proper beginning for its kind of file, so the size is left as the reason for
    // refusal. Page, menu and item give the way a user reaches that load.
    const struct {
        int page; // where the user chooses the item
        const char* file;
        std::string head;
        const char* menu;
        const char* item;
        const char* said;
    } cases[] = {
        {0, "Settings/AddrList/big.ini", "[Input IP Address List]\r\nIP Address-1=239.9.9.9\r\nPort-1=1234\r\n",
         "Load_from", "Load_InputIPAddressList",
         "  file cannot be read (larger than 64 MiB) !   The Input IP Address List is unchanged."},
        {0, "Settings/big.ini", ShippedSettingsWith({{"Settings", "Controller Type", "2"}}), "Load_from", "Load_Settings",
         "  is too large for a settings file !   Not loaded: the settings are unchanged."},
        {2, "RemuxDoc/Descriptors/big.ini", "[File Name]\r\nName=Big\r\nNumber of Descriptors=1\r\n", "Men1",
         "File_Load1", "  file cannot be read (larger than 64 MiB) !   The descriptor directory is unchanged."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const std::string file = PathOf(c.file);
        WriteFile(file, c.head);
        // Growing the file keeps the head written above and fills the rest with zeros, without the
        // test having to write 65 MiB itself.
        fs::resize_file(file, OverTheCap); // a sparse tail
        ASSERT_TRUE(SelectPage(c.page));
        ChooseFile(file);
        ASSERT_TRUE(ChooseMenu(c.menu, c.item));
        EXPECT_EQ(StatusLine(), file + c.said);
        // The state was taken once before the loop, so a change made by an earlier case would show
        // in the later ones too. Comparing inside EXPECT_TRUE keeps the raw report bytes out of a
        // failure message.
        EXPECT_TRUE(state() == before) << "the operator's data changed";
    }
}

// ---- save, restart, close ---------------------------------------------------------------

namespace {

// Prepares port limits that differ from the shipped ones and a small transport stream for the user
// to load.
class SaveAndRestart : public TProgramFixture {
protected:
    void BeforeStart() override
    {
        // Keys the program only reads stay in the file through a save.
        WriteFile(PathOf("Settings/DO7602d.ini"),
                  ShippedSettingsWith({{"Network Setup", "TSPortLowerLimit", "58000"},
                                       {"Network Setup", "TSPortUpperLimit", "58999"}}));
        using namespace tsfix;
        TsMux mux(6'000'000);
        // The three tables must agree for the analysis to find a named service: the PAT sends
        // program 101 to PID 0x100, the PMT there lists PIDs 0x101 and 0x102, and the SDT on PID
        // 0x11 gives service 101 the name "First", which the test looks for.
        mux.AddSections(0x0000, 40'000, {Pat({.transportStreamId = 0x21, .programs = {{101, 0x100}}})});
        mux.AddSections(0x0100, 40'000,
                        {Pmt({.programNumber = 101, .pcrPid = 0x101,
                              .streams = {{0x02, 0x101, {}}, {0x04, 0x102, LanguageDescriptor("eng")}}})});
        mux.AddSections(0x0011, 40'000, {Sdt({.transportStreamId = 0x21, .originalNetworkId = 0x2F,
                                              .services = {SdtService::Named(101, 0x01, "Prov", "First")}})});
        // The payload goes out on the two PIDs the PMT lists. In MPEG streams 0xE0 is a video
        // stream id and 0xC0 an audio one, matching stream types 0x02 and 0x04 above.
        mux.AddPes(0x0101, 2'000'000, 0xE0, true);
        mux.AddPes(0x0102, 200'000, 0xC0);
        const tsfix::Bytes ts = mux.Build(4000);
        WriteFile(PathOf("Sources/TS_Files/one.ts"), std::string(ts.begin(), ts.end()));
    }

    QTreeWidget* Tree(const char* name) { return FindAs<QTreeWidget>(name); }

    // Flattens a tree into its first-column texts, each parent before its children and siblings in
    // order. Two trees with the same lines in the same order compare as equal, though the depth of
    // a line is not recorded.
    static std::vector<std::string> Lines(QTreeWidget* tree)
    {
        std::vector<std::string> lines;
        // A std::function and not a plain lambda, because it has to call itself by name for the
        // child items.
        std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
            lines.push_back(Text(item->text(0)));
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i));
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i));
        return lines;
    }
    // Looks for part of a line, since the tree's lines carry other text around the name searched
    // for.
    static bool Has(const std::vector<std::string>& lines, const std::string& part)
    {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace

// Sets values of several kinds through the window, saves once, restarts and checks each of them
// again. The trees are covered as well as the settings, so the report files have to survive the
// restart too.
TEST_F(SaveAndRestart, WhatTheUserSetComesBackAfterSaveSettings)
{
    EXPECT_EQ(StatusLine().find("not found"), std::string::npos) << StatusLine();

    // A TS file analysed into the source report.
    ChooseFile(PathOf("Sources/TS_Files/one.ts"));
    ASSERT_TRUE(ChooseMenu("Men1", "Load_TSFile"));
    // The analysis goes on after the menu choice has returned, so the test lets the program run
    // until the service name appears in the tree.
    ASSERT_TRUE(RunUntil([&] { return Has(Lines(Tree("TreeView1")), "First"); })) << StatusLine();

    // Output 2, then the TS Constructor page: output 2's tree.
    ASSERT_TRUE(ChooseMenu("View1", "ViewIPRemultiplexerModul2Controller1"));
    ASSERT_TRUE(SelectPage(1));
    EXPECT_EQ(SelectedOutput, 2);
    // The tree as it stands before any service is added; it must already show output 2 and not the
    // output selected at start.
    const std::vector<std::string> fresh = Lines(Tree("TreeView2"));
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(Has(fresh, "Remultiplexer Output - 2"));
    EXPECT_TRUE(Has(fresh, "User Defined Name: Output - 2"));

    // A new service, and the source's service put into it.
    ASSERT_TRUE(Click("RadioButton2"));
    // Both prompt answers are queued before the click that needs them, in the order in which they
    // are to be used; the first is left empty.
    TypeIntoPrompt("");
    TypeIntoPrompt("01");
    ASSERT_TRUE(Click("SpeedButton6"));
    ASSERT_TRUE(ClickTreeItem("TreeView1", "First"));
    AnswerQuestion(true);
    // The new service is listed under 65535, so clicking that line names it as the target for the
    // source service picked just before. The Yes for the question that follows is already set.
    ASSERT_TRUE(ClickTreeItem("TreeView2", "65535"));
    EXPECT_NE(StatusLine().find("inserted to Output TS"), std::string::npos) << StatusLine();
    // Taken after the insertion and kept for the last check, where the restarted program must show
    // the same lines.
    const std::vector<std::string> built = Lines(Tree("TreeView2"));
    EXPECT_TRUE(Has(built, "First"));

    // The rest of what the user sets: network analyzer view, manual analysis,
    // a larger sample, the device address.
    ASSERT_TRUE(ChooseMenu("View1", "ViewMulticastNetworkAnalyzer1"));
    ASSERT_TRUE(SelectPage(0));
    ASSERT_TRUE(Click("SpeedButton14"));
    ASSERT_TRUE(Click("SampleSizeUD"));
    // The click gives the spin box the focus that the keys need. Two steps up bring it to 12, the
    // value expected after the restart.
    QTest::keyClick(Find("SampleSizeUD"), Qt::Key_Up);
    QTest::keyClick(Find("SampleSizeUD"), Qt::Key_Up);
    ASSERT_TRUE(TypeText("IPCombo", "10.123.13.77"));
    EXPECT_EQ(QZnet.DeviceIp, "10.123.13.77");
    ASSERT_TRUE(ChooseMenu("Men1", "SaveSettings1"));

    RestartProgram();
    EXPECT_EQ(StatusLine().find("not found"), std::string::npos) << StatusLine();
    EXPECT_EQ(ControllerType, 0);
    EXPECT_TRUE(Window()->ViewMulticastNetworkAnalyzer1->isChecked());
    EXPECT_EQ(SelectedOutput, 2);
    EXPECT_TRUE(Window()->ViewIPRemultiplexerModul2Controller1->isChecked());
    EXPECT_EQ(QZnet.AnalyzerMode, 0);
    EXPECT_TRUE(FindAs<QToolButton>("SpeedButton14")->isChecked());
    EXPECT_EQ(FindAs<QSpinBox>("SampleSizeUD")->value(), 12);
    EXPECT_EQ(QZnet.DeviceIp, "10.123.13.77");
    // The box shows its addresses with three leading spaces, while QZnet.DeviceIp holds the bare
    // address.
    EXPECT_EQ(Text(FindAs<QComboBox>("IPCombo")->currentText()), "   10.123.13.77");
    // The save must have kept these two lines of the file. Had it written the shipped limits
    // instead, 57000 and 59999 would appear here.
    EXPECT_EQ(FindAs<QLabel>("TSport_minLabel")->property("Tag").toInt(), 58000);
    EXPECT_EQ(FindAs<QLabel>("TSport_maxLabel")->property("Tag").toInt(), 58999);
    ASSERT_TRUE(SelectPage(1));
    EXPECT_TRUE(Has(Lines(Tree("TreeView1")), "First"));   // the source report
    EXPECT_EQ(Lines(Tree("TreeView2")), built);              // output 2's report
}

TEST_F(SettingsStart, SaveSettingsAsAndLoadSettingsOfTheSameFile)
{
    // The page menus do not work until the first page change, so a page is selected even though
    // page 0 is the one wanted.
    ASSERT_TRUE(SelectPage(0));
    const std::string other = PathOf("Settings/Other.ini");
    ChooseFile(other);
    ASSERT_TRUE(ChooseMenu("Saveasmenu1", "Save_Settings"));
    EXPECT_EQ(StatusLine(), "Settings saved into   " + other + "   file.");
    // Changed only after the save, so the file still holds output 1. Loading it must bring back
    // both the variable and the tick.
    ASSERT_TRUE(ChooseMenu("View1", "ViewIPRemultiplexerModul4Controller1"));
    EXPECT_EQ(SelectedOutput, 4);
    ChooseFile(other);
    ASSERT_TRUE(ChooseMenu("Load_from", "Load_Settings"));
    EXPECT_EQ(SelectedOutput, 1);
    EXPECT_TRUE(Window()->ViewIPRemultiplexerModul1Controller1->isChecked());
    EXPECT_FALSE(Window()->ViewIPRemultiplexerModul4Controller1->isChecked());
    EXPECT_EQ(StatusLine().rfind(other + "  file loaded.", 0), 0u) << StatusLine();
    CancelFileDialog();
    ASSERT_TRUE(ChooseMenu("Saveasmenu1", "Save_Settings"));
    EXPECT_EQ(StatusLine(), "Settings Save as ...     - Cancel.");
}

// Covers both answers with the same change, output 3. After No the file keeps its bytes and the
// restart shows output 1; after Yes the file differs and the restart shows output 3.
TEST_F(SettingsStart, TheCloseQuestionSavesOnYesOnly)
{
    const std::string file = PathOf("Settings/DO7602d.ini");
    const std::string shipped = Bytes(file);
    ASSERT_TRUE(ChooseMenu("View1", "ViewIPRemultiplexerModul3Controller1"));
    // Set before closing, because the question is asked while the window closes.
    AnswerQuestion(false);
    EXPECT_TRUE(CloseWindow());
    // An ASSERT, since the next line reads the first entry and needs it to exist.
    ASSERT_EQ(QuestionsAsked().size(), 1u);
    EXPECT_EQ(QuestionsAsked()[0], "Do you want to save the settings ?");
    EXPECT_EQ(Bytes(file), shipped);

    RestartProgram();
    EXPECT_EQ(SelectedOutput, 1);
    ASSERT_TRUE(ChooseMenu("View1", "ViewIPRemultiplexerModul3Controller1"));
    AnswerQuestion(true);
    EXPECT_TRUE(CloseWindow());
    EXPECT_NE(Bytes(file), shipped);
    RestartProgram();
    EXPECT_EQ(SelectedOutput, 3);
}

// Neither menu item may ask the close question. Output 4 is chosen both times, so the last restart
// shows whether the save took place before the window closed.
TEST_F(SettingsStart, FileExitEndsWithoutTheQuestionAndSaveAndExitSavesFirst)
{
    const std::string file = PathOf("Settings/DO7602d.ini");
    const std::string shipped = Bytes(file);
    ASSERT_TRUE(ChooseMenu("View1", "ViewIPRemultiplexerModul4Controller1"));
    ASSERT_TRUE(ChooseMenu("Men1", "File_Exit"));
    EXPECT_FALSE(Window()->isVisible());
    EXPECT_TRUE(QuestionsAsked().empty());
    EXPECT_EQ(Bytes(file), shipped);

    RestartProgram();
    ASSERT_TRUE(ChooseMenu("View1", "ViewIPRemultiplexerModul4Controller1"));
    ASSERT_TRUE(ChooseMenu("Men1", "File_SaveAndExit"));
    EXPECT_FALSE(Window()->isVisible());
    EXPECT_TRUE(QuestionsAsked().empty());
    RestartProgram();
    EXPECT_EQ(SelectedOutput, 4);
}

// ---- the device panel -----------------------------------------------------------------

namespace {

// Points the program at an emulated device by writing the emulator's port into the settings file
// before the program starts.
class DeviceQuery : public TProgramFixture {
protected:
    void BeforeStart() override
    {
        WriteFile(PathOf("Settings/DO7602d.ini"),
                  ShippedSettingsWith({{"IP Address", "portCom", std::to_string(device_.Port())}}));
    }
    // A member, so it is constructed before BeforeStart asks for its port and lives as long as the
    // test does.
    emu::DeviceEmulator device_{emu::Kind::IpRemultiplexer};
};

} // namespace

TEST_F(DeviceQuery, TheAddressTypedIntoTheBoxAndQueryShowTheAnswer)
{
    ASSERT_TRUE(SelectPage(0));
    // The emulator runs on this machine, so the loopback address together with the port from the
    // file reaches it.
    ASSERT_TRUE(TypeText("IPCombo", "127.0.0.1"));
    EXPECT_EQ(QZnet.DeviceIp, "127.0.0.1");
    ASSERT_TRUE(Click("QueryButton"));
    // The device's answer arrives while the program runs its events, so the label is polled
    // instead of being read straight after the click.
    ASSERT_TRUE(RunUntil([&] { return Text(FindAs<QLabel>("Label2")->text()).find("QZ-7602") != std::string::npos; }))
        << StatusLine();
    EXPECT_NE(Text(FindAs<QLabel>("Label1")->text()).find("IP Remultiplexer"), std::string::npos);
}

TEST_F(SettingsStart, EveryDevicePanelControlIsWhollyInView)
{
    ASSERT_TRUE(SelectPage(0));
    QWidget* panel = Find("DevicePanel");
    ASSERT_NE(panel, nullptr);
    for (const char* name : {"Label5", "Label6", "IPCombo", "QueryButton"})
        EXPECT_TRUE(Find(name) && Find(name)->isVisible()) << name;
    auto* scroll = FindAs<QScrollArea>("TabSheet1Scroll");
    ASSERT_NE(scroll, nullptr);
    // Both rectangles are taken in global coordinates, because a widget's own position is relative
    // to its direct parent and the panel's controls may be nested.
    const QRect view(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size());
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        // Hidden widgets take no room on the screen. Unnamed ones and those whose name starts with
        // "qt_" are inner parts of Qt's widgets, not controls of the form.
        if (!w->isVisible() || w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
            continue;
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        EXPECT_TRUE(view.contains(r)) << Text(w->objectName()) << " lies outside the page's view";
    }
}

// ---- report files -----------------------------------------------------------------------

namespace {

class DamagedOutputReport : public TProgramFixture {
protected:
    void BeforeStart() override
    {
        // Created first because WriteFile makes no folders.
        fs::create_directories(PathOf("New_TS"));
        // A run of one repeated byte, which the program must refuse as the report of output 2.
        WriteFile(PathOf("New_TS/OutpTS_2.srp"), std::string(3000, '\x5A'));
    }
};

} // namespace

TEST_F(DamagedOutputReport, IsRefusedWithAMessageAndTheEmptyReportKept)
{
    const std::string file = PathOf("New_TS/OutpTS_2.srp");
    // The status line carries both messages: it still begins with the settings message, and the
    // complaint about the report comes later in the same line.
    EXPECT_EQ(StatusLine().rfind(PathOf("Settings/DO7602d.ini") + "  file loaded.", 0), 0u) << StatusLine();
    EXPECT_NE(StatusLine().find(file + "  is damaged"), std::string::npos) << StatusLine();
    EXPECT_NE(Text(FindAs<QPlainTextEdit>("Memo1")->toPlainText()).find(file + "  is damaged"), std::string::npos);
    ASSERT_TRUE(ChooseMenu("View1", "ViewIPRemultiplexerModul2Controller1"));
    ASSERT_TRUE(SelectPage(1));
    QTreeWidget* tree = FindAs<QTreeWidget>("TreeView2");
    ASSERT_NE(tree, nullptr);
    // The tree must show an empty report for output 2, with no service, instead of parts of the
    // damaged file. The recursive flag is needed because findItems otherwise searches only the top
    // level, and the exact match takes in the leading spaces of the second label.
    EXPECT_FALSE(tree->findItems("Service Id: none", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    EXPECT_FALSE(tree->findItems("   User Defined Name: Output - 2", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    EXPECT_EQ(Bytes(file), std::string(3000, '\x5A')); // kept as it is until the user saves
}
