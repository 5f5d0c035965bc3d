// The Source Analyzer page as a user sees it in the started program: the
// input address list's grid, a port typed into it and not confirmed, and the
// memory of the analyzer's runs.
#include "ProgramFixture.h"

#include "fixtures/CaptureTestSupport.h"
#include "fixtures/ResidentMemory.h"
#include "fixtures/SanitizerBuild.h"

#include "common/IniFile.h"
#include "shell/forms/FormR.h"
#include "state/MainState.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

class SourceAnalyzerProgram : public TProgramFixture {
protected:
    // Each column of the list as wide as its heading and its texts on screen,
    // and the six side by side in the grid's view.
    void ExpectEveryColumnWhole(const QTableWidget* grid)
    {
        const QFontMetricsF fm(grid->font());
        const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
        int total = 0;
        for (int c = 0; c < 6; ++c) {
            int need = static_cast<int>(std::ceil(fm.horizontalAdvance(grid->horizontalHeaderItem(c)->text()))) + margin;
            const int last = grid->rowAt(grid->viewport()->height() - 1);
            for (int r = std::max(1, grid->rowAt(0)); r >= 0 && r <= (last < 0 ? 256 : last); ++r)
                if (const QTableWidgetItem* item = grid->item(r, c))
                    need = std::max(need, static_cast<int>(std::ceil(fm.horizontalAdvance(item->text()))) + margin);
            EXPECT_GE(grid->columnWidth(c), need) << "column " << c;
            total += grid->columnWidth(c);
        }
        EXPECT_LE(total, grid->viewport()->width()) << "the list scrolls sideways";
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
    }
    // Writes keys of the input address list's section into an INI file.
    static void WriteList(const std::string& file, const std::vector<std::pair<std::string, std::string>>& keys)
    {
        TIniFile ini(file);
        for (const auto& [key, value] : keys)
            ini.WriteString("Input IP Address List", key, value);
        ASSERT_TRUE(ini.UpdateFile());
    }
    static std::string ListPort(const std::string& file)
    {
        return TIniFile(file).ReadString("Input IP Address List", "Port-1", "");
    }
    std::string PortCell() const
    {
        const QTableWidgetItem* item = FindAs<QTableWidget>("InputGrid")->item(1, 2);
        return item ? item->text().trimmed().toStdString() : std::string();
    }
};

} // namespace

// InputGrid's headings and row captions, and all six columns readable side by
// side at the window's opening size, in both views that show the list.
TEST_F(SourceAnalyzerProgram, TheInputListShowsItsHeadingsAndRowCaptionsWhole)
{
    const char* headings[] = {" Input", "      IP Address", "   Port", "   Status", "M-U", "      Name"};
    for (const char* view : {"ViewMulticastNetworkAnalyzer1", "ViewQZ760xIPRemultiplexerandStreamerController1"}) {
        SCOPED_TRACE(view);
        ASSERT_TRUE(ChooseMenu("View1", view));
        ASSERT_TRUE(SelectPage(0));
        RunFor(std::chrono::milliseconds(50));
        auto* grid = FindAs<QTableWidget>("InputGrid");
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(grid->isVisible());
        ASSERT_EQ(grid->columnCount(), 6);
        for (int c = 0; c < 6; ++c) {
            const QTableWidgetItem* h = grid->horizontalHeaderItem(c);
            EXPECT_EQ(h ? h->text().toStdString() : std::string("<none>"), headings[c]) << c;
        }
        for (int r : {1, 2, 256}) {
            const QTableWidgetItem* item = grid->item(r, 0);
            EXPECT_EQ(item ? item->text().toStdString() : std::string("<none>"), " Input " + std::to_string(r)) << r;
        }
        EXPECT_TRUE(grid->isRowHidden(0));
        ExpectEveryColumnWhole(grid);
    }
}

// Names as the stations carry them, typed into the list or loaded with a list
// file: the list widens to show its six columns whole, at the window's
// opening size.
TEST_F(SourceAnalyzerProgram, TheInputListShowsLongNamesWholeTypedOrLoaded)
{
    const std::string list = PathOf("Settings/Named.ini");
    {
        std::ofstream out(list);
        out << "[Input IP Address List]\r\n";
        for (int i = 1; i <= 6; ++i)
            out << "IP Address-" << i << "=239.123.14." << i << "\r\nPort-" << i << "=5800" << i << "\r\nEnabled-" << i
                << "=1\r\nName-" << i << "=" << (i == 4 ? "Kanal Suedwest Regional HD" : "Radio Elbtal") << "\r\n";
    }
    const struct {
        const char* how;
        std::function<::testing::AssertionResult()> name;
        const char* shown; // the name's cell text
    } roads[] = {
        {"typed", [this] { return TypeIntoCell("InputGrid", 2, 5, "Nordlicht Eins HD"); }, " Nordlicht Eins HD"},
        {"loaded", [&] {
             ChooseFile(list);
             return ChooseMenu("Load_from", "Load_InputIPAddressList");
         }, " Kanal Suedwest Regional HD"},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.how);
        ASSERT_TRUE(ChooseMenu("View1", "ViewMulticastNetworkAnalyzer1"));
        ASSERT_TRUE(SelectPage(0));
        auto* grid = FindAs<QTableWidget>("InputGrid");
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(road.name());
        ASSERT_TRUE(RunUntil([&] {
            for (int r = 1; r <= 6; ++r)
                if (grid->item(r, 5) && grid->item(r, 5)->text() == road.shown)
                    return true;
            return false;
        }));
        // The list widened and the page laid out anew: the page still fits
        // the window, the report beside the list gave way.
        auto shown = [&] { return QRect(grid->mapTo(Window(), QPoint(0, 0)), grid->size()); };
        RunUntil([&] { return grid->horizontalScrollBar()->maximum() == 0 && Window()->rect().contains(shown()); });
        ExpectEveryColumnWhole(grid);
        EXPECT_TRUE(Window()->rect().contains(shown()));
    }
}

// A port typed into the input list and not confirmed with Enter: every
// command that reads or writes the list takes it first, as Enter would. The
// saves write the typed port and the list holds it; the loads replace the
// list, and the typed port never lands in the loaded one.
TEST_F(SourceAnalyzerProgram, APortTypedWithoutEnterIsTakenByEveryCommandOfTheList)
{
    const std::string settings = PathOf("Settings/DO7602d.ini");
    const std::string other = PathOf("Settings/AddrList/other.ini");
    struct Command {
        const char* name;
        const char* menu;
        const char* item;
        std::string file;    // the file its dialog is answered with (none: no dialog)
        std::string written; // the file that holds the list afterwards
        int listPort;        // the list's port 1 afterwards
    };
    const Command commands[] = {
        {"Save Input IP Address List as", "Saveasmenu1", "Save_InputAddressList", PathOf("Settings/AddrList/saved.ini"),
         PathOf("Settings/AddrList/saved.ini"), 7777},
        {"Save Settings", "Men1", "SaveSettings1", "", settings, 7777},
        {"Save Settings as", "Saveasmenu1", "Save_Settings", PathOf("Settings/saved.ini"), PathOf("Settings/saved.ini"),
         7777},
        {"Load Input IP Address List", "Load_from", "Load_InputIPAddressList", other, "", 7100},
        {"Load Settings", "Load_from", "Load_Settings", other, "", 7100},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        EndProgram();
        ResetProgramState();
        ASSERT_NO_FATAL_FAILURE(WriteList(settings, {{"Port-1", "7000"}}));
        std::filesystem::copy_file(settings, other, std::filesystem::copy_options::overwrite_existing);
        ASSERT_NO_FATAL_FAILURE(WriteList(other, {{"Port-1", "7100"}}));
        StartProgram();
        ASSERT_TRUE(SelectPage(0));
        ASSERT_EQ(InGrid[1].Port, 7000);

        ASSERT_TRUE(TypeIntoCell("InputGrid", 1, 2, "7777", false));
        if (!c.file.empty())
            ChooseFile(c.file);
        ASSERT_TRUE(ChooseMenu(c.menu, c.item));
        // The operator goes on to another cell: the list stays as the command left it.
        ASSERT_TRUE(ClickCell("InputGrid", 3, 1));
        EXPECT_EQ(InGrid[1].Port, c.listPort);
        EXPECT_EQ(PortCell(), std::to_string(c.listPort));
        if (!c.written.empty()) {
            EXPECT_EQ(ListPort(c.written), "7777");
        }
    }
}

// Every run gives its sample memory back at its end, Normal as Deep: round
// after round, Normal ones before and after a Deep one, the resident memory
// comes back to within 10 MB of what it was before the first.
TEST_F(SourceAnalyzerProgram, EveryRunGivesItsSampleMemoryBack)
{
#ifdef VARENHOLT_ASAN
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
#endif
    using namespace captest;
    const uint16_t port = FreeUdpPort();
    EndProgram();
    ResetProgramState();
    std::vector<std::pair<std::string, std::string>> list = {{"IP Address-1", "127.0.0.1"},
                                                             {"Port-1", std::to_string(port)}};
    for (int i = 1; i <= 256; ++i)
        list.push_back({"Enabled-" + std::to_string(i), i == 1 ? "1" : "0"});
    ASSERT_NO_FATAL_FAILURE(WriteList(PathOf("Settings/DO7602d.ini"), list));
    {
        TIniFile ini(PathOf("Settings/DO7602d.ini"));
        ini.WriteString("Settings", "Controller Type", "0");
        ASSERT_TRUE(ini.UpdateFile());
    }
    StartProgram();
    TsSender sender(TestStream(3000), "127.0.0.1", port, 0, 48);
    ASSERT_TRUE(SelectPage(0));
    RunFor(std::chrono::milliseconds(100));
    const long before = ResidentKbInUse();
    ASSERT_GT(before, 0);
    constexpr long AllowedKb = 10 * 1024;
    auto* start = FindAs<QToolButton>("StartAutoSpeedButton");
    ASSERT_NE(start, nullptr);
    // The mode buttons: SpeedButton12 Normal, SpeedButton13 Deep.
    int round = 0;
    for (const char* mode : {"SpeedButton12", "SpeedButton12", "SpeedButton13", "SpeedButton12", "SpeedButton12"}) {
        SCOPED_TRACE(std::string("round ") + std::to_string(++round) + ", " + mode);
        ASSERT_TRUE(Click(mode));
        ASSERT_TRUE(Click("StartAutoSpeedButton"));
        ASSERT_TRUE(RunUntil([&] { return StatusLine() == "End of Auto Analyzer process" && start->isEnabled(); },
                             std::chrono::seconds(120)))
            << StatusLine();
        EXPECT_LE(ResidentKb(), before + AllowedKb) << before << " kB before the first round";
    }
}
