// The program started as a user starts it, and the fixture's own ways of acting.
#include "ProgramFixture.h"

#include "analysis/ReportStore.h"
#include "construction/TableReport.h"
#include "shell/forms/FormR.h"
#include "state/QZnet.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string Bytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ProgramStart : public TProgramFixture {};

// A working folder with a table report file far larger than any table report
// (3 GB, sparse: no disk spent) beside a sound output report.
class ProgramStartWithOversizedReport : public TProgramFixture {
protected:
    void BeforeStart() override
    {
        TMemoryStream output;
        InitOutputTSReport(output, 1, "Kept Output");
        output.Memory()[0xAFC] = 'Q';
        std::filesystem::create_directories(PathOf("New_TS/Tables"));
        ASSERT_TRUE(output.SaveToFile(PathOf("New_TS/OutpTS_1.srp")));
        ASSERT_TRUE(output.SaveToFile(PathOf("New_TS/Tables/M_Table1.srp")));
        std::filesystem::resize_file(PathOf("New_TS/Tables/M_Table1.srp"), std::uintmax_t(3) << 30);
        kept_ = output.Bytes();
    }
    std::vector<uint8_t> kept_;
};

} // namespace

// The program starts: the oversized file is refused unread, the status line
// names it, the other report files are loaded.
TEST_F(ProgramStartWithOversizedReport, StartsAndSaysTheTableReportIsTooLarge)
{
    EXPECT_TRUE(Window()->isVisible());
    const std::string status = StatusLine();
    EXPECT_NE(status.find(PathOf("New_TS/Tables/M_Table1.srp") +
                          "  cannot be read (file of 3221225472 bytes, larger than any valid one"),
              std::string::npos)
        << status;
    EXPECT_EQ(QZnet.OutputTsStream[1].Bytes(), kept_);
    EXPECT_EQ(QZnet.TableReportStream[1].Size(), TTableReport::ImageSize);
    EXPECT_TRUE(SelectPage(0));
}

TEST_F(ProgramStart, FirstStartShowsNoFalseMessage)
{
    const std::string settings = PathOf("Settings/DO7602d.ini");
    EXPECT_EQ(StatusLine().find("not found"), std::string::npos) << StatusLine();
    EXPECT_EQ(StatusLine().rfind(settings + "  file loaded.", 0), 0u) << StatusLine();
    EXPECT_EQ(Window()->PageControl1->currentIndex(), 8); // the title page
    EXPECT_TRUE(Window()->isVisible());
    // Starting writes nothing back.
    EXPECT_EQ(Bytes(settings), Bytes(ShippedDefaultsFolder() + "/Settings/DO7602d.ini"));
}

TEST_F(ProgramStart, FirstStartTakesTheShippedSettings)
{
    ASSERT_TRUE(SelectPage(0));
    auto* combo = FindAs<QComboBox>("IPCombo");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText().toStdString(), "   10.123.13.101");
    EXPECT_EQ(combo->count(), 10);
}

TEST_F(ProgramStart, MenusOpenFromTheMenuBarAndRefuseDisabledItems)
{
    QAction* item = Window()->ViewMulticastNetworkAnalyzer1;
    ASSERT_NE(item, nullptr);
    QSignalSpy triggered(item, &QAction::triggered);
    // Load from ... stays disabled until the first page refresh (a View choice).
    EXPECT_FALSE(ChooseMenu("Load_from", "Load_Settings"));
    ASSERT_TRUE(ChooseMenu("View1", "ViewMulticastNetworkAnalyzer1"));
    EXPECT_EQ(triggered.count(), 1);
    CancelFileDialog();
    EXPECT_TRUE(ChooseMenu("Load_from", "Load_Settings"));
    EXPECT_FALSE(ChooseMenu("View1", "ViewOutputInserter1121")); // disabled at start
    EXPECT_FALSE(ChooseMenu("View1", "NoSuchItem"));
}

TEST_F(ProgramStart, PagesOpenByTheirTabsAndHiddenWidgetsCannotBeClicked)
{
    ASSERT_TRUE(SelectPage(1));
    EXPECT_EQ(Window()->PageControl1->currentIndex(), 1);
    ASSERT_TRUE(SelectPage(0));
    EXPECT_EQ(Window()->PageControl1->currentIndex(), 0);
    EXPECT_FALSE(Click("Panel15"));       // the service panel: developing mode only
    EXPECT_FALSE(Click("NoSuchWidget"));
    EXPECT_FALSE(SelectPage(Window()->PageControl1->count())); // no such tab
}

// The window starts with its first page built; another page is built when its
// tab is first clicked, and a menu, whose items the pages serve, has them all
// built before it opens.
TEST_F(ProgramStart, PagesAreBuiltWhenFirstOpened)
{
    const int start = Window()->PageControl1->currentIndex();
    EXPECT_TRUE(Window()->SheetBuilt(start));
    EXPECT_FALSE(Window()->SheetBuilt(2));
    EXPECT_EQ(Find("AutoEditor_CreatePGM_Button"), nullptr);
    ASSERT_TRUE(SelectPage(2));
    EXPECT_TRUE(Window()->SheetBuilt(2));
    EXPECT_TRUE(Find("AutoEditor_CreatePGM_Button")->isVisible());
    EXPECT_FALSE(Window()->SheetBuilt(7));
    ASSERT_TRUE(ChooseMenu("View1", "ViewMulticastNetworkAnalyzer1"));
    for (int i = 0; i < Window()->PageControl1->count(); ++i)
        EXPECT_TRUE(Window()->SheetBuilt(i)) << i;
}

TEST_F(ProgramStart, TextIsTypedIntoALineEdit)
{
    ASSERT_TRUE(SelectPage(0));
    ASSERT_TRUE(TypeText("Edit1", "Studio A"));
    EXPECT_EQ(FindAs<QLineEdit>("Edit1")->text().toStdString(), "Studio A");
}

TEST_F(ProgramStart, DevicePanelIsInViewOnTheSourceAnalyzerPage)
{
    ASSERT_TRUE(SelectPage(0));
    ASSERT_TRUE(TypeText("IPCombo", "127.0.0.1", false));
    EXPECT_EQ(FindAs<QComboBox>("IPCombo")->currentText().toStdString(), "127.0.0.1");
}

TEST_F(ProgramStart, RestartRunsInTheSameFolder)
{
    std::filesystem::create_directories(PathOf("Marker"));
    RestartProgram();
    EXPECT_TRUE(std::filesystem::exists(PathOf("Marker")));
    EXPECT_EQ(StatusLine().rfind(PathOf("Settings/DO7602d.ini") + "  file loaded.", 0), 0u) << StatusLine();
}

TEST_F(ProgramStart, FileDialogsAreAnsweredFromTheTest)
{
    CancelFileDialog();
    ASSERT_TRUE(ChooseMenu("Men1", "Load_TSFile"));
    ASSERT_EQ(DialogsShown().size(), 1u);
    EXPECT_EQ(DialogsShown()[0], "Load TS File from ...");
}
