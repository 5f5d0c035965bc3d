// The PAT - PMT and SDT - NIT editor pages as a user reaches them: through
// their tabs, buttons, grids and the File menu of the started program.
#include "ProgramFixture.h"

#include "construction/forms/ConstructorDialogs.h"
#include "construction/forms/PatPmtEditorPage.h"
#include "construction/forms/SdtNitEditorPage.h"
#include "shell/MainState.h"
#include "fixtures/TsFixtures.h"
#include "shell/forms/FormR.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <deque>
#include <fstream>

namespace {


class EditorPagesProgram : public TProgramFixture {
protected:
    std::string Cell(const std::string& grid, int col, int row) const
    {
        auto* g = FindAs<QTableWidget>(grid);
        const QTableWidgetItem* item = g ? g->item(row, col) : nullptr;
        return item ? item->text().toStdString() : std::string();
    }
    std::string Text(const std::string& label) const
    {
        auto* l = FindAs<QLabel>(label);
        return l ? l->text().toStdString() : std::string("<none>");
    }
    bool Visible(const std::string& name) const
    {
        QWidget* w = Find(name);
        return w && w->isVisible();
    }
};

} // namespace

TEST_F(EditorPagesProgram, PatPmtPageAnswersItsControls)
{
    ASSERT_TRUE(SelectPage(2));
    // The shipped descriptor directory is on the page at start.
    EXPECT_EQ(Text("Label170"), "Source: Varenholt standard descriptors");
    EXPECT_EQ(Cell("StringGrid7", 1, 1), " 72  h48");
    // The directory's rows stand under the grid's headings.
    EXPECT_EQ(Cell("StringGrid7", 1, 0), "    Tag");
    EXPECT_EQ(Cell("StringGrid7", 2, 0), " Length");
    EXPECT_EQ(Cell("StringGrid7", 3, 0),
              "                   Descriptor Directory to insert or replace Descriptors   -   Descriptor Info");
    ASSERT_TRUE(ClickCell("StringGrid7", 2, 1));
    EXPECT_EQ(Text("Label169"), "Comment: ISO 639 language descriptor <> English, no audio type");

    ASSERT_TRUE(Click("PAT_ManRadioButton"));
    EXPECT_EQ(Text("Panel32"), "Mode changed - Create New Tables !");
    ASSERT_TRUE(Click("PAT_AutoRadioButton"));
    ASSERT_TRUE(Click("PMT_ManRadioButton"));
    EXPECT_TRUE(FindAs<QRadioButton>("PAT_DonotModifyCheckBox")->isChecked());
    EXPECT_FALSE(FindAs<QCheckBox>("FullRemapping_CheckBox")->isEnabled());
    EXPECT_EQ(Text("Panel35"), "Settings are modified !");
    EXPECT_FALSE(Click("FullRemapping_CheckBox"));
    ASSERT_TRUE(Click("PMT_AutoRadioButton"));
    ASSERT_TRUE(Click("FullRemapping_CheckBox"));
    EXPECT_FALSE(FindAs<QCheckBox>("FullRemapping_CheckBox")->isChecked());
    ASSERT_TRUE(Click("UserDefinedMainRadioButton"));
    EXPECT_EQ(Text("Panel10"), "Data changed - Create new Tables !");

    // Another descriptor directory from the File menu reaches both pages.
    ChooseFile(PathOf("RemuxDoc/Descriptors/Descript.ini"));
    ASSERT_TRUE(ChooseMenu("Men1", "File_Load1"));
    EXPECT_EQ(DialogsShown().back(), "Load my Descriptor File (*.ini) from ...");
    EXPECT_EQ(StatusLine(), PathOf("RemuxDoc/Descriptors/Descript.ini") + "   file loaded");
    CancelFileDialog();
    ASSERT_TRUE(ChooseMenu("Men1", "File_Load1"));
    EXPECT_EQ(StatusLine(), "Load my Descriptor File from ...   - Cancel.");
}

TEST_F(EditorPagesProgram, SdtNitPageSwitchesItsEditors)
{
    ASSERT_TRUE(SelectPage(3));
    EXPECT_FALSE(Visible("Panel96"));
    ASSERT_TRUE(Click("SDT_ViewButton"));
    EXPECT_TRUE(Visible("Panel96"));
    EXPECT_TRUE(Visible("Panel98"));
    EXPECT_EQ(Text("Label143"), "Source: Varenholt standard descriptors");
    ASSERT_TRUE(Click("SDT_Man_RadioButton"));
    EXPECT_TRUE(Find("Button10")->isEnabled());
    ASSERT_TRUE(Click("SDT_Auto_RadioButton"));
    EXPECT_FALSE(Find("Button10")->isEnabled());
    ASSERT_TRUE(Click("NIT_ViewButton"));
    EXPECT_FALSE(Visible("Panel96"));
    EXPECT_TRUE(Visible("Panel97"));
    ASSERT_TRUE(Click("ViewES_EditorButton"));
    EXPECT_TRUE(Visible("Panel34"));
    ASSERT_TRUE(Click("TOT_ViewButton"));
    EXPECT_EQ(StatusLine(), "Under Development !");
    EXPECT_FALSE(Visible("Panel34"));
    ASSERT_TRUE(Click("ViewComputedTSButton"));
    EXPECT_TRUE(Visible("Panel33"));
    ASSERT_TRUE(Click("CloseEditorButton"));
    EXPECT_FALSE(Visible("Panel33"));
}

TEST_F(EditorPagesProgram, TablesOfOutputOneMadeSavedAndLoaded)
{
    // The settings file selects output 1; the Source Analyzer's refresh enables its File menu items.
    EXPECT_EQ(SelectedOutput, 1);
    ASSERT_TRUE(SelectPage(0));

    // A stream with two services, analysed from its file.
    ASSERT_NO_FATAL_FAILURE(LoadTwoServicesIntoOutputOne());

    // Automatic tables: the PAT editor shows both services, a click shows a PMT.
    ASSERT_TRUE(SelectPage(2));
    ASSERT_TRUE(Click("AutoEditor_CreatePGM_Button"));
    EXPECT_EQ(Text("Panel32"), "PAT is created from Constructed TS");
    EXPECT_EQ(Text("Label37"), "Number of PMTs:  2");
    EXPECT_EQ(Cell("mPATgrid", 1, 1), "  1000  h03E8");
    EXPECT_EQ(Cell("mPATgrid", 1, 2), "  1500  h05DC");
    ASSERT_TRUE(ClickCell("mPATgrid", 1, 1));
    EXPECT_EQ(Cell("PMTgrid", 2, 1), " 1000   h03E8");
    EXPECT_NE(Cell("PMTgrid", 2, 6), "");

    // A manual edit of the audio PID, applied.
    ASSERT_TRUE(Click("PMT_ManRadioButton"));
    ASSERT_TRUE(ClickCell("PMTgrid", 6, 2));
    {
        // A double click opens the cell's editor; its text is replaced by typing.
        auto* grid = FindAs<QTableWidget>("PMTgrid");
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(6, 2)).center());
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isVisible());
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "900");
        QTest::keyClick(editor, Qt::Key_Return);
    }
    EXPECT_TRUE(RunUntil([this] { return Cell("PMTgrid", 2, 6) == "900"; }, std::chrono::seconds(2)));
    ASSERT_TRUE(Click("AutoEditor_CreatePGM_Button"));
    EXPECT_EQ(Text("Panel35"), "Interpreted PMT from Editor Data");
    ASSERT_TRUE(ClickCell("mPATgrid", 2, 1));
    ASSERT_TRUE(ClickCell("mPATgrid", 1, 1));
    EXPECT_EQ(Cell("PMTgrid", 2, 6), " 900   h0384");

    // The table report saved, and loaded back; a damaged file is refused.
    const std::string saved = PathOf("New_TS/Tables/one.srp");
    ChooseFile(saved);
    ASSERT_TRUE(ChooseMenu("Saveasmenu1", "SaveTableReport"));
    EXPECT_EQ(StatusLine(), "Table Report saved as  " + saved);
    std::ofstream(PathOf("New_TS/Tables/bad.srp"), std::ios::binary) << "not a table report";
    ChooseFile(PathOf("New_TS/Tables/bad.srp"));
    ASSERT_TRUE(ChooseMenu("Load_from", "LoadTableReport"));
    EXPECT_EQ(StatusLine(), "Cannot open   " + PathOf("New_TS/Tables/bad.srp"));
    EXPECT_EQ(Cell("PMTgrid", 2, 6), " 900   h0384");
    ChooseFile(saved);
    ASSERT_TRUE(ChooseMenu("Load_from", "LoadTableReport"));
    EXPECT_EQ(StatusLine(), saved + "   file loaded");
    EXPECT_EQ(Cell("mPATgrid", 1, 2), "  1500  h05DC");
}
