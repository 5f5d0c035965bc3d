// Pages built on first use, as a user meets them: a page built late (by its
// tab, by the first menu opening, by a device answer) takes the controller
// view on its own controls only, and shows what the settings load gave the
// program (the chart boxes of the Diagnostics page, the IP connection list);
// an answer or a run that shows nothing on a page does not build it; the View
// menu closes the editor panels of the SDT - NIT page.
#include "ProgramFixture.h"

#include "DeviceEmulator.h"
#include "fixtures/CaptureTestSupport.h"

#include "common/forms/Ansi.h"
#include "common/IniFile.h"
#include "device/link/Capture.h"
#include "device/link/forms/FormRd.h"
#include "shell/forms/FormR.h"
#include "state/QZnet.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int IpProgrammerTab = 4;
constexpr int AsiProgrammerTab = 5;
constexpr int DataRateTab = 6;
constexpr int DiagnosticsTab = 7;

using TKey = std::array<std::string, 3>; // section, key, value

// Each test starts the program itself, after writing the settings it needs.
class LatePages : public TProgramFixture {
protected:
    bool StartInSetUp() const override { return false; }

    void StartWith(const std::vector<TKey>& keys)
    {
        TIniFile ini(PathOf("Settings/DO7602d.ini"));
        for (const auto& [section, key, value] : keys)
            ini.WriteString(section, key, value);
        ASSERT_TRUE(ini.UpdateFile());
        StartProgram();
    }

    bool Checked(const std::string& name) const
    {
        auto* box = FindAs<QCheckBox>(name);
        return box && box->isChecked();
    }
    std::string Cell(const std::string& grid, int row, int column) const
    {
        auto* g = FindAs<QTableWidget>(grid);
        const QTableWidgetItem* item = g ? g->item(row, column) : nullptr;
        return item ? item->text().trimmed().toStdString() : std::string();
    }
    std::string SettingsKey(const std::string& file, const std::string& section, const std::string& key) const
    {
        return TIniFile(file).ReadString(section, key, "");
    }

    // An IP connection list file whose first entry has this address, loaded
    // on the IP Remultiplexer Programmer page through the Load from menu.
    void LoadConnectionList(const std::string& address)
    {
        const std::string file = PathOf("IP_PGM/IPconPGM/" + address + ".ini");
        std::ofstream(file) << "[Project]\nProject Name=Inputs\n[IP Connection List]\n"
                            << "IP Address-1=" << address << "\nPort Number-1=1234\nIGMP-1=2\nComment-1=First\n";
        ChooseFile(file);
        ASSERT_TRUE(ChooseMenu("Load_from", "LoadIPConnectionListinifrom1"));
        ASSERT_EQ(StatusLine(), file + "  file loaded.");
    }
};

const std::vector<TKey> MultiformatView = {{"Settings", "Controller Type", "2"}, {"Settings", "QZ-7206", "1"}};

} // namespace

// The multiformat view's refresh of the ASI programmer and Data Rate tabs
// enables the IP PSI read backs and disables the QZ-720x one; the pages built
// later by the first menu opening leave them so, and the first device answer
// (the IP page never opened) builds no page.
TEST_F(LatePages, APageBuiltLateLeavesTheMenuItemsAsTheRefreshSetThem)
{
    struct Road {
        const char* Name;
        int Tab;
        bool Query; // the first device answer (Query on the multiformat panel) instead of a menu
    };
    for (const Road& road : {Road{"menu on the ASI page", AsiProgrammerTab, false},
                             Road{"menu on the Data Rate page", DataRateTab, false},
                             Road{"Query on the multiformat panel", AsiProgrammerTab, true}}) {
        SCOPED_TRACE(road.Name);
        emu::DeviceEmulator device(emu::Kind::Multiformat);
        std::vector<TKey> keys = MultiformatView;
        keys.push_back({"IP Address", "portCom", std::to_string(device.Port())});
        ASSERT_NO_FATAL_FAILURE(StartWith(keys));
        if (road.Query) {
            ASSERT_TRUE(SelectPage(0));
            ASSERT_TRUE(TypeText("IPCombo", "127.0.0.1"));
        }
        ASSERT_TRUE(SelectPage(road.Tab));
        if (road.Query) {
            ASSERT_FALSE(Window()->SheetBuilt(IpProgrammerTab));
            ASSERT_TRUE(Click("Query_ASI6_Button"));
            // The status answer turns the panel's lamp green.
            ASSERT_TRUE(RunUntil([&] { return PanelColor(FindAs<QLabel>("Panel87")) == 0x20B040u && !FormRd->Busy(); }))
                << StatusLine();
            RunFor(std::chrono::milliseconds(50));
            EXPECT_FALSE(Window()->SheetBuilt(IpProgrammerTab));
            EXPECT_FALSE(Window()->ReadbackASIPSIprogram1->isEnabled());
        } else {
            // The first menu opening builds every page; the QZ-720x read back
            // stays disabled (it would ask for the QZ-720x device).
            EXPECT_FALSE(ChooseMenu("ReadbackprogramfromDevice1", "ReadbackASIPSIprogram1"));
            EXPECT_TRUE(Window()->SheetBuilt(DiagnosticsTab));
        }
        for (QAction* item : {Window()->Readback_IP_PSI_1, Window()->Readback_IP_PSI_12})
            EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
        EXPECT_TRUE(Window()->ReadbackprogramfromDevice1->menuAction()->isEnabled());
        EndProgram();
        ResetProgramState();
    }
}

// The first automatic run after start, with the IP page never opened: no
// capture's answer builds it (an answer builds only the pages it shows
// something on), and the first menu opening after the run, which builds
// every page, leaves the finished bar.
TEST_F(LatePages, ARunBuildsNoPageAndTheMenuAfterItLeavesItsGauge)
{
    using namespace captest;
    const std::vector<uint8_t> ts = TestStream(3000);
    const uint16_t ports[] = {FreeUdpPort(), FreeUdpPort(), FreeUdpPort()};
    std::vector<TKey> keys = {{"Settings", "Controller Type", "0"}, {"Settings", "AutoMode", "1"}};
    for (int i = 1; i <= 256; ++i)
        keys.push_back({"Input IP Address List", "Enabled-" + std::to_string(i), i <= 3 ? "1" : "0"});
    for (int i = 1; i <= 3; ++i) {
        keys.push_back({"Input IP Address List", "IP Address-" + std::to_string(i), "127.0.0.1"});
        keys.push_back({"Input IP Address List", "Port-" + std::to_string(i), std::to_string(ports[i - 1])});
    }
    ASSERT_NO_FATAL_FAILURE(StartWith(keys));
    TsSender s1(ts, "127.0.0.1", ports[0]), s2(ts, "127.0.0.1", ports[1]), s3(ts, "127.0.0.1", ports[2]);
    ASSERT_TRUE(SelectPage(0));

    // The gauge as each input's capture starts (1 MB samples instead of the
    // Fast mode's 5 MB).
    auto* gauge = FindAs<QProgressBar>("Gauge1");
    ASSERT_NE(gauge, nullptr);
    std::vector<std::pair<int, int>> atStart;
    const std::function<bool()> linkBusy = SampleCapture.LinkBusy;
    SampleCapture.LinkBusy = [&] {
        atStart.emplace_back(gauge->maximum(), gauge->value());
        QZnet.SampleTarget = 1'000'000;
        return linkBusy && linkBusy();
    };
    ASSERT_TRUE(Click("StartAutoSpeedButton"));
    const bool ended = RunUntil([&] { return StatusLine() == "End of Auto Analyzer process"; }, std::chrono::seconds(90));
    SampleCapture.LinkBusy = linkBusy;
    ASSERT_TRUE(ended) << StatusLine();
    EXPECT_FALSE(Window()->SheetBuilt(IpProgrammerTab));
    EXPECT_EQ(atStart, (std::vector<std::pair<int, int>>{{300, 2}, {300, 102}, {300, 202}}));
    EXPECT_EQ(gauge->maximum(), 300);
    EXPECT_EQ(gauge->value(), 300);
    const uint32_t done = gauge->property("ForeColor").toUInt();

    ASSERT_TRUE(ChooseMenu("Helpmenu", "English1"));
    EXPECT_EQ(gauge->maximum(), 300);
    EXPECT_EQ(gauge->value(), 300);
    EXPECT_EQ(gauge->property("ForeColor").toUInt(), done);
}

// "Draw TS Output" reaches the Diagnostics page's boxes when the page is
// built and at every settings load after; a save writes the lowest ticked box.
TEST_F(LatePages, TheDiagnosticsBoxesShowAndKeepTheDrawnOutputs)
{
    ASSERT_NO_FATAL_FAILURE(StartWith({{"Settings", "Draw TS Output", "3"}}));
    const std::string settings = PathOf("Settings/DO7602d.ini");
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    const char* boxes[] = {"CheckBox56", "CheckBox57", "CheckBox58", "CheckBox59"};
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(Checked(boxes[n - 1]), n == 3) << boxes[n - 1];

    // The operator draws output 2 only.
    ASSERT_TRUE(Click("CheckBox58"));
    ASSERT_TRUE(Click("CheckBox57"));
    ASSERT_TRUE(ChooseMenu("Men1", "SaveSettings1"));
    EXPECT_EQ(SettingsKey(settings, "Settings", "Draw TS Output"), "2");

    // A settings file with output 4 ticks its box beside the ticked one.
    const std::string other = PathOf("Settings/Other.ini");
    fs::copy_file(settings, other);
    {
        TIniFile ini(other);
        ini.WriteString("Settings", "Draw TS Output", "4");
        ASSERT_TRUE(ini.UpdateFile());
    }
    ChooseFile(other);
    ASSERT_TRUE(ChooseMenu("Load_from", "Load_Settings"));
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(Checked(boxes[n - 1]), n == 2 || n == 4) << boxes[n - 1];
    ASSERT_TRUE(Click("CheckBox57"));
    ASSERT_TRUE(ChooseMenu("Men1", "SaveSettings1"));
    EXPECT_EQ(SettingsKey(settings, "Settings", "Draw TS Output"), "4");
}

// The connection list kept in table report 1 is on the IP page however the
// page is built, and a settings load shows the list it reads.
TEST_F(LatePages, TheConnectionListOfTheSettingsLoadIsShown)
{
    // Two table reports with their lists, made and saved in the window.
    ASSERT_NO_FATAL_FAILURE(StartWith({}));
    const std::string table = PathOf("New_TS/Tables/M_Table1.srp");
    ASSERT_TRUE(SelectPage(IpProgrammerTab));
    for (const char* address : {"239.1.1.9", "239.2.2.9"}) {
        ASSERT_NO_FATAL_FAILURE(LoadConnectionList(address));
        ASSERT_TRUE(ChooseMenu("Men1", "SaveSettings1"));
        fs::copy_file(table, PathOf(std::string("New_TS/Tables/") + address + ".srp"),
                      fs::copy_options::overwrite_existing);
    }
    EndProgram();
    ResetProgramState();
    fs::copy_file(PathOf("New_TS/Tables/239.1.1.9.srp"), table, fs::copy_options::overwrite_existing);

    // The IP page built by the first menu opening shows the list of the start.
    StartProgram();
    ASSERT_FALSE(Window()->SheetBuilt(IpProgrammerTab));
    ASSERT_TRUE(ChooseMenu("Helpmenu", "English1"));
    ASSERT_TRUE(Window()->SheetBuilt(IpProgrammerTab));
    EXPECT_EQ(Cell("CONgrid", 1, 1), "239.1.1.9");

    // Load Settings on another page reads the other table report and shows its list.
    fs::copy_file(PathOf("New_TS/Tables/239.2.2.9.srp"), table, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(SelectPage(0));
    ChooseFile(PathOf("Settings/DO7602d.ini"));
    ASSERT_TRUE(ChooseMenu("Load_from", "Load_Settings"));
    EXPECT_EQ(Cell("CONgrid", 1, 1), "239.2.2.9");
}

// A View choice closes the SDT - NIT page's editor panels: the output items
// and the controller items alike.
TEST_F(LatePages, AViewChoiceClosesTheSdtEditor)
{
    ASSERT_NO_FATAL_FAILURE(StartWith({}));
    ASSERT_TRUE(SelectPage(3));
    for (const char* item : {"ViewIPRemultiplexerModul2Controller1", "ViewQZ760xIPRemultiplexerandStreamerController1"}) {
        SCOPED_TRACE(item);
        ASSERT_TRUE(Click("SDT_ViewButton"));
        ASSERT_TRUE(Find("Panel96")->isVisible());
        ASSERT_TRUE(ChooseMenu("View1", item));
        EXPECT_FALSE(Find("Panel96")->isVisible());
        EXPECT_FALSE(Find("Panel98")->isVisible());
    }
}
