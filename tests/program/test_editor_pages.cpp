// The PAT - PMT and SDT - NIT editor pages as a user reaches them: through
// their tabs, buttons, grids and the File menu of the started program.
#include "ProgramFixture.h"

#include "construction/forms/PatPmtEditorPage.h"
#include "construction/forms/SdtNitEditorPage.h"
#include "shell/MainState.h"
#include "shell/forms/FormR.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>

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
    if (SelectedOutput < 1 || SelectedOutput > OutputCount)
        GTEST_SKIP() << "no output is selected at start (SelectedOutput " << SelectedOutput
                     << "): the settings file's Selected Output and the View menu's output items are wired into "
                        "the window with the settings loader; until then the TS Constructor and the editors "
                        "have no output to work on";
    ASSERT_TRUE(SelectPage(2));
    ASSERT_TRUE(Click("AutoEditor_CreatePGM_Button"));
    EXPECT_EQ(Text("Panel32"), "PAT is created from Constructed TS");
    ChooseFile(PathOf("New_TS/Tables/one.srp"));
    ASSERT_TRUE(ChooseMenu("Saveasmenu1", "SaveTableReport"));
    EXPECT_EQ(StatusLine(), "Table Report saved as  " + PathOf("New_TS/Tables/one.srp"));
    ChooseFile(PathOf("New_TS/Tables/one.srp"));
    ASSERT_TRUE(ChooseMenu("Load_from", "LoadTableReport"));
    EXPECT_EQ(StatusLine(), PathOf("New_TS/Tables/one.srp") + "   file loaded");
}
