// The PAT - PMT and SDT - NIT editor pages as a user reaches them: through
// their tabs, buttons, grids and the File menu of the started program.
#include "ProgramFixture.h"

#include "common/forms/Ansi.h"
#include "construction/forms/ConstructorDialogs.h"
#include "construction/forms/PatPmtEditorPage.h"
#include "construction/forms/SdtNitEditorPage.h"
#include "fixtures/TsFixtures.h"
#include "shell/forms/FormR.h"
#include "state/MainState.h"
#include "state/QZnet.h"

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

#include <algorithm>
#include <deque>
#include <functional>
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

// A table added where the constructor cannot replace one: on the output's
// "Tables" line, or from a source line of another table. Nothing changes, no
// question is asked, and the status line says why.
TEST_F(EditorPagesProgram, TheConstructorSaysWhyATableIsNotAdded)
{
    const std::string ts = PathOf("Sources/TS_Files/two.ts");
    const tsfix::Bytes bytes = tsfix::TwoServiceStream();
    std::ofstream(ts, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(LoadTsFile(ts, "Service Id: 102"));
    ASSERT_TRUE(AddServicesToOutputOne({"Service Id: 101"}));
    const std::vector<uint8_t> output = QZnet.OutputTsStream[1].Bytes();
    const struct {
        const char* source;
        const char* target;
        const char* said;
    } cases[] = {
        {"SDT -  Service Description Table", "Tables", "Add Table to Output - 1.  Select a Table !"},
        {"SDT -  Service Description Table", "PAT -  Program Association Table",
         "Replace PAT with ...   The Selected Source Item is no PAT: nothing replaced !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const size_t asked = QuestionsAsked().size();
        ASSERT_TRUE(ClickTreeItem("TreeView1", c.source));
        ASSERT_TRUE(ClickTreeItem("TreeView2", c.target));
        EXPECT_EQ(StatusLine(), c.said);
        EXPECT_EQ(QuestionsAsked().size(), asked);
        EXPECT_EQ(QZnet.OutputTsStream[1].Bytes(), output);
    }
}

// A cell chosen with the arrow keys runs the grid's select-cell handler as a
// click on that cell does: what the page shows after a click on a row and
// Down is what a click on the row below shows.
TEST_F(EditorPagesProgram, ArrowKeysChooseACellAsAClickDoes)
{
    // What a grid's handler leaves on the page: a label, or the rows of a
    // column painted in the selected row's colour ($BBGGRR).
    auto label = [this](const char* name) { return [this, name] { return Text(name); }; };
    auto painted = [this](const char* name, int col, uint32_t colour) {
        return [this, name, col, colour] {
            auto* g = FindAs<QTableWidget>(name);
            std::string rows;
            for (int r = 1; g && r < g->rowCount(); ++r)
                if (const QTableWidgetItem* item = g->item(r, col); item && item->background().color() == ColorFromBgr(colour))
                    rows += std::to_string(r) + " ";
            return rows;
        };
    };
    struct Case {
        const char* Grid;
        int Page;
        const char* View; // the button that shows the grid's panel
        int Row, Col, Downs;
        std::function<std::string()> Shown;
    };
    const Case cases[] = {
        {"InputGrid", 0, "", 2, 1, 1, [] { return std::to_string(SelectedIp); }},
        {"mPATgrid", 2, "", 1, 1, 2, label("Label36")},
        {"PMTgrid", 2, "", 4, 1, 1, painted("PMTgrid", 3, 0x88D8EC)},
        {"StringGrid6", 2, "", 1, 1, 1, painted("StringGrid6", 1, 0xD0A0A0)},
        {"StringGrid7", 2, "", 1, 1, 1, label("Label169")},
        {"StringGrid3", 3, "SDT_ViewButton", 1, 1, 1, painted("StringGrid3", 1, 0xF3F1A9)},
        {"StringGrid2", 3, "SDT_ViewButton", 1, 1, 1, painted("StringGrid2", 1, 0x89D2FE)},
        {"StringGrid5", 3, "SDT_ViewButton", 1, 1, 1, label("Label144")},
        // A Parameters row chooses the Descriptors row below it.
        {"StringGrid4", 3, "NIT_ViewButton", 1, 1, 1, painted("StringGrid4", 1, 0xF4D9D0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Grid);
        ASSERT_TRUE(SelectPage(k.Page));
        if (*k.View) {
            ASSERT_TRUE(Click(k.View));
        }
        ASSERT_TRUE(ClickCell(k.Grid, k.Row + k.Downs, k.Col));
        const std::string below = k.Shown();
        ASSERT_TRUE(ClickCell(k.Grid, k.Row, k.Col));
        ASSERT_NE(k.Shown(), below) << "the rows show alike: the case proves nothing";
        for (int i = 0; i < k.Downs; ++i) {
            ASSERT_TRUE(PressKey(k.Grid, Qt::Key_Down));
        }
        EXPECT_EQ(FindAs<QTableWidget>(k.Grid)->currentRow(), k.Row + k.Downs);
        EXPECT_EQ(k.Shown(), below);
    }
}
