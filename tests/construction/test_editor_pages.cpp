// The PAT - PMT and SDT - NIT editor pages on the offscreen main window: an
// analysed stream built into output 1 through the TS Constructor page, the
// tables made automatically and by hand from the pages' controls, the
// descriptor editor, the view buttons, and the table report files.
#include "analysis/forms/SourceAnalyzerPage.h"
#include "analysis/forms/SourceTreeView.h"
#include "analysis/ReportStore.h"
#include "common/forms/Ansi.h"
#include "common/forms/FileDialog.h"
#include "common/Section.h"
#include "common/StreamHelpers.h"
#include "construction/EditorCommands.h"
#include "construction/forms/ConstructorDialogs.h"
#include "construction/forms/PatPmtEditorPage.h"
#include "construction/forms/SdtNitEditorPage.h"
#include "construction/forms/TsConstructorPage.h"
#include "construction/OutputEdits.h"
#include "construction/TableReport.h"
#include "fixtures/TsFixtures.h"
#include "shell/forms/FormR.h"
#include "shell/LanguageTexts.h"
#include "state/forms/Confirm.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QToolButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

using namespace tsfix;

// The system's font configuration library keeps a cache for the process'
// life, which the leak checker of the sanitizer build reports at exit.
extern "C" const char* __lsan_default_suppressions()
{
    // The leak checker matches the text after "leak:" against the names in a leak's call stack, so
    // leaks that do not pass through this library are still reported.
    return "leak:libfontconfig.so\n";
}

namespace {

// Made on the first call and never deleted, so it outlives the window of each test. QApplication
// keeps references to argc and argv, which is why they are static too.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "editor_pages_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Searches the whole tree, depth first, for the item whose column 0 carries the code. Returns null
// if there is none, so callers check before selecting it.
QTreeWidgetItem* FindCode(QTreeWidget* tree, uint32_t code)
{
    QTreeWidgetItemIterator it(tree);
    for (; *it; ++it)
        if ((*it)->data(0, TreeCodeRole).toUInt() == code)
            return *it;
    return nullptr;
}


// Gives each test a fresh main window over newly initialised global reports, with the dialogs
// replaced by scripted answers. Tests queue texts in typed_ and set file_ before pressing a button
// that would open a dialog, then read the outcome from the labels, the grids or the report itself.
class EditorPages : public ::testing::Test {
protected:
    // Streams come first because the report initialisers write into them. The window is made last,
    // when the globals and dialog hooks it may use are in place.
    void SetUp() override
    {
        App();
        CreateQZnetStreams(QZnet);
        InitSourceReport(QZnet.SourceReportStream, 0, "", 45000.0);
        // Outputs are numbered from 1, so slot 0 is not initialised here. Output 1 gets id 1001
        // and output 4 gets 1004.
        for (int n = 1; n <= 4; ++n) {
            InitOutputTSReport(QZnet.OutputTsStream[static_cast<size_t>(n)], 1000 + n,
                               "Output - " + std::to_string(n), "", 45000.0);
            InitTableReport(QZnet.TableReportStream[static_cast<size_t>(n)], n);
        }
        ControllerType = 1;
        MultiformatSelected = false;
        SelectedOutput = 1;
        SelectedInputItem = SelectedOutputItem = 0;
        LanguageTexts = BuiltInLanguageTexts();
        // Process id and test name together keep tests that run at the same time out of each
        // other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("editor_pages_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        // The hooks replace modal dialogs, which would otherwise block a test that has nobody to
        // answer them. Confirmations are always accepted.
        ConfirmYesNo = [](const QString&, QPoint) { return true; };
        ConstructorMessage = [](const QString&, int, int) {};
        // Answers leave the queue in order. An empty queue acts as Cancel, while an empty string
        // in the queue is an accepted, empty answer.
        ConstructorInputQuery = [this](const QString&, const QString&, QString& text) {
            if (typed_.empty())
                return false;
            text = QString::fromStdString(typed_.front());
            typed_.pop_front();
            return true;
        };
        // Records the title for the tests to check and picks file_; an empty file_ means the user
        // cancelled.
        TFileDialog::Chooser = [this](TFileDialog& d) {
            titles_.push_back(d.Title);
            d.FileName = file_;
            return !file_.empty();
        };
        form_ = std::make_unique<TFormR>();
        // Both page pointers are borrowed from the window and must not be used once form_ is
        // reset.
        pat_ = form_->PatPmtEditorPage;
        sdt_ = form_->SdtNitEditorPage;
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use both pages without checking them.
        ASSERT_NE(pat_, nullptr);
        ASSERT_NE(sdt_, nullptr);
        form_->show();
    }
    // The window goes first, while the hooks and globals are still there for its destructor. The
    // hooks must then be cleared, because their lambdas hold a pointer to this fixture, which is
    // about to be destroyed.
    void TearDown() override
    {
        form_.reset();
        ConfirmYesNo = DefaultConfirmYesNo;
        ConstructorMessage = nullptr;
        ConstructorInputQuery = nullptr;
        TFileDialog::Chooser = nullptr;
        SelectedOutput = 0;
        LanguageTexts = {};
        std::filesystem::remove_all(dir_);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::string Comment() const { return form_->CommentLabel1->text().toStdString(); }
    // A reference to the live table report of output 1, so assigning to it changes what the pages
    // show next.
    TMemoryStream& Report() { return QZnet.TableReportStream[1]; }
    // Takes column before row, the reverse of Qt's own order. A cell without an item reads as
    // empty text, which lets loops stop at the first unused row.
    static std::string Cell(QTableWidget* g, int col, int row)
    {
        const QTableWidgetItem* item = g->item(row, col);
        return item ? item->text().toStdString() : std::string();
    }
    // Reads through the model, for grids that are plain views without items.
    static std::string Cell(QTableView* g, int col, int row)
    {
        return g->model()->data(g->model()->index(row, col)).toString().toStdString();
    }
    // The cell must already have an item. Setting its text sends the table's change signal, much
    // as an edit by the user would.
    static void Type(QTableWidget* g, int col, int row, const std::string& text)
    {
        g->item(row, col)->setText(QString::fromStdString(text));
    }
    // Scrolling comes first because the click uses viewport coordinates, and a cell outside the
    // visible part would be missed.
    static void ClickCell(QTableWidget* g, int col, int row)
    {
        g->scrollToItem(g->item(row, col));
        const QRect r = g->visualItemRect(g->item(row, col));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    }

    // The stream analysed from a TS file and both services built into output 1
    // through the TS Constructor page.
    void BuildOutputOne()
    {
        const std::string path = Path("two.ts");
        const Bytes ts = TwoServiceStream();
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before the analyser opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(ts.data()),
                                                    static_cast<std::streamsize>(ts.size()));
        form_->SourceAnalyzerPage->LoadTsFile(QString::fromStdString(path));
        form_->TsConstructorPage->RedrawOutputTree();
        form_->TsConstructorPage->RadioButton2->click();
        // The service number sits in the upper 16 bits of the tree codes: service 2 is item
        // 0x22001 in the input tree and goes to item 0x22000 in the output tree.
        for (uint32_t s = 1; s <= 2; ++s) {
            // Set anew for each service, so an answer left over from the round before cannot slip
            // into this one.
            typed_ = {"", "01"};
            form_->TsConstructorPage->SpeedButton6->click();
            QTreeWidgetItem* in = FindCode(form_->TsConstructorPage->TreeView1, 0x2001 + s * 0x10000);
            ASSERT_NE(in, nullptr) << s;
            form_->TsConstructorPage->TreeView1->setCurrentItem(in);
            QTreeWidgetItem* out = FindCode(form_->TsConstructorPage->TreeView2, 0x2000 + s * 0x10000);
            ASSERT_NE(out, nullptr) << s;
            form_->TsConstructorPage->TreeView2->setCurrentItem(out);
            form_->TsConstructorPage->TreeView2Click();
            ASSERT_NE(Comment().find("inserted to Output TS"), std::string::npos) << Comment();
        }
        // The dword at 0x1014 leads to the PAT area, so a nonzero value shows that the insertions
        // reached the output report and not only the tree.
        ASSERT_EQ(DwordAt(QZnet.OutputTsStream[1], 0x1000 + 0x14) > 0, true);
    }

    std::unique_ptr<TFormR> form_;
    TPatPmtEditorPage* pat_ = nullptr;
    TSdtNitEditorPage* sdt_ = nullptr;
    std::filesystem::path dir_;
    // Answers for the text input dialog, used from the front.
    std::deque<std::string> typed_;
    std::string file_;
    std::vector<std::string> titles_;
};

} // namespace

// Runs the creation with the default modes and compares the grids with both fixed texts and the
// Show functions, so a grid that is filled wrongly and a table that is built wrongly are both
// caught.
TEST_F(EditorPages, AutomaticTablesShowTheServicesOfTheOutput)
{
    BuildOutputOne();
    form_->PageControl1->setCurrentIndex(2);
    // Default modes: everything automatic, service ids from 1000 by 500, full remapping.
    EXPECT_TRUE(pat_->PAT_AutoRadioButton->isChecked());
    EXPECT_TRUE(pat_->FullRemapping_CheckBox->isChecked());
    pat_->AutoEditor_CreatePGM_Button->click();
    EXPECT_EQ(pat_->Panel32->text().toStdString(), "PAT is created from Constructed TS");
    EXPECT_EQ(pat_->Label37->text().toStdString(), "Number of PMTs:  2");
    EXPECT_EQ(pat_->Panel35->text().toStdString(), "PMTs are created from Constructed TS");
    EXPECT_EQ(PanelColor(pat_->Panel32), ColourApplied);

    // The grid shows what the PAT area holds, and the PAT area what the compiled section carries.
    const TPatGridView want = ShowPATGrid(Report(), false);
    ASSERT_GE(want.Rows.size(), 2u);
    for (int r = 1; r <= 2; ++r) {
        EXPECT_EQ(Cell(pat_->mPATgrid, 1, r), want.Rows[static_cast<size_t>(r - 1)].first);
        EXPECT_EQ(Cell(pat_->mPATgrid, 2, r), want.Rows[static_cast<size_t>(r - 1)].second);
    }
    // Service ids count from 1000 in steps of 500, giving 0x3E8 and 0x5DC; the row after the last
    // service shows zero.
    EXPECT_EQ(Cell(pat_->mPATgrid, 1, 1), "  1000  h03E8");
    EXPECT_EQ(Cell(pat_->mPATgrid, 1, 2), "  1500  h05DC");
    EXPECT_EQ(Cell(pat_->mPATgrid, 1, 3), "  0  h0000");

    // A click on a service shows its PMT: the remapped PIDs, no PID twice.
    ClickCell(pat_->mPATgrid, 1, 2);
    // The low 16 bits hold the number of the selected service, counted from 1; the mask leaves
    // higher bits out of the comparison.
    EXPECT_EQ(pat_->mPATgridTag & 0xFFFF, 2u);
    EXPECT_EQ(pat_->Label36->text().toStdString(), "Selected PMT: 2");
    EXPECT_EQ(pat_->Label141->text().toStdString(), "Service Identifier:   1500     h05DC");
    const TPmtGridView pmt = ShowPMTGrid(Report(), pat_->mPATgridTag);
    // Rows 1 to 4 describe the service itself and the streams start at row 5.
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(Cell(pat_->PMTgrid, c, r), pmt.Grid.Cell(c, r)) << c << "," << r;
    // Service 2 has one stream, so row 5 is filled and row 6 empty. Service 1, selected next, has
    // video and audio in rows 5 and 6, which must have different PIDs.
    EXPECT_NE(Cell(pat_->PMTgrid, 2, 5), "");
    EXPECT_EQ(Cell(pat_->PMTgrid, 2, 6), "");
    ClickCell(pat_->mPATgrid, 1, 1);
    EXPECT_NE(Cell(pat_->PMTgrid, 2, 5), "");
    EXPECT_NE(Cell(pat_->PMTgrid, 2, 6), "");
    EXPECT_NE(Cell(pat_->PMTgrid, 2, 5), Cell(pat_->PMTgrid, 2, 6));
    EXPECT_EQ(Cell(pat_->PMTgrid, 2, 1), " 1000   h03E8");

    // The stream parameters grid shows the report's parameters.
    EXPECT_NE(Cell(pat_->StringGrid1, 1, 1), "");
    EXPECT_EQ(Cell(pat_->StringGrid1, 2, 1), StreamParameterRows(Report())[0].second);

    // The SDT page shows the names, the ES editor the forwarded PIDs.
    form_->PageControl1->setCurrentIndex(3);
    sdt_->SDT_ViewButton->click();
    EXPECT_TRUE(sdt_->Panel96->isVisible());
    EXPECT_TRUE(sdt_->Panel98->isVisible());
    EXPECT_FALSE(sdt_->Panel97->isVisible());
    EXPECT_EQ(Cell(sdt_->StringGrid3, 7, 1), "First");
    EXPECT_EQ(Cell(sdt_->StringGrid3, 7, 2), "Second");
    EXPECT_EQ(sdt_->Label145->text().toStdString(), "Number of Services:  2");
    sdt_->ViewES_EditorButton->click();
    EXPECT_TRUE(sdt_->Panel34->isVisible());
    EXPECT_FALSE(sdt_->Panel96->isVisible());
    EXPECT_TRUE(sdt_->Panel37->isVisible());
    EXPECT_FALSE(sdt_->Panel38->isVisible());
    // Counts rows up to the first empty cell, beginning below the heading.
    int rows = 0;
    while (!Cell(sdt_->PFgrid2, 1, rows + 1).empty())
        ++rows;
    EXPECT_EQ(rows, 3); // video, audio, video
    EXPECT_EQ(sdt_->Panel13->text().toStdString(), "ES Editor");
}

// Follows one edit the whole way: from the descriptor file into the directory grid, from there
// into the stream's descriptor rows, then as joined text into the PMT grid, and by a creation run
// into the table report.
TEST_F(EditorPages, ManualPmtEditAndDescriptorsReachTheTable)
{
    BuildOutputOne();
    // The automatic run comes first because the manual mode needs filled tables to edit.
    pat_->AutoEditor_CreatePGM_Button->click();
    ClickCell(pat_->mPATgrid, 1, 1);
    const std::string oldPid = Cell(pat_->PMTgrid, 2, 6);

    // Manual PMT mode: the PAT is then not modified, the boxes are off limits.
    pat_->PMT_ManRadioButton->click();
    EXPECT_TRUE(pat_->PAT_DonotModifyCheckBox->isChecked());
    EXPECT_FALSE(pat_->FullRemapping_CheckBox->isEnabled());
    EXPECT_EQ(pat_->Panel35->text().toStdString(), "Settings are modified !");

    // The audio stream gets PID 900 and a descriptor from the directory.
    const std::string ini = Path("Descript.ini");
    std::ofstream(ini) << "[File Name]\r\nName=Test\r\nNumber of Descriptors=1\r\n"
                          "[Descriptor-1]\r\nTag=82\r\nLength=1\r\nInfo=07\r\nName=Stream identifier\r\n"
                          "Comment=component tag 7\r\n";
    file_ = ini;
    form_->File_Load1->trigger();
    EXPECT_EQ(Comment(), ini + "   file loaded");
    EXPECT_EQ(pat_->Label170->text().toStdString(), "Source: Test");
    EXPECT_EQ(sdt_->Label143->text().toStdString(), "Source: Test");
    Type(pat_->PMTgrid, 2, 6, "900");
    // Clicking the descriptor column of row 6 selects that stream and splits its text into the
    // rows of StringGrid6, so it has to come before the descriptor steps.
    ClickCell(pat_->PMTgrid, 3, 6);
    EXPECT_EQ(pat_->PMTgridTag, 6);
    EXPECT_EQ(Cell(pat_->StringGrid6, 1, 1), " 10  h0A"); // the language descriptor
    // The target row is selected first, then the source row in the directory; the replace button
    // copies the one over the other. Row 2 is the free row after the language descriptor, so
    // nothing is lost.
    ClickCell(pat_->StringGrid6, 1, 2);
    ClickCell(pat_->StringGrid7, 1, 1);
    EXPECT_EQ(pat_->Label169->text().toStdString(), "Comment: Stream identifier <> component tag 7");
    pat_->ReplaceDescriptorButton->click();
    EXPECT_EQ(Cell(pat_->StringGrid6, 1, 2), " 82  h52");
    pat_->CopyDescriptorButton->click();
    EXPECT_EQ(Comment(), "Number of inserted Descriptors: 2");
    // Two descriptors joined as tag, length and data: 0A 04 with four bytes, then 52 01 07, which
    // is tag 82, length 1 and the byte 07 from the file.
    EXPECT_EQ(Cell(pat_->PMTgrid, 3, 6), "0A04656E6700520107");

    pat_->AutoEditor_CreatePGM_Button->click();
    EXPECT_EQ(pat_->Panel35->text().toStdString(), "Interpreted PMT from Editor Data");
    // Shown again from the table report: the new PID and descriptors stand.
    ClickCell(pat_->mPATgrid, 1, 2);
    // Going to the other service and back fills the PMT grid anew, so the texts below are not just
    // what was typed. 900 returns as 0x384.
    ClickCell(pat_->mPATgrid, 1, 1);
    EXPECT_EQ(Cell(pat_->PMTgrid, 2, 6), " 900   h0384");
    EXPECT_EQ(Cell(pat_->PMTgrid, 3, 6), "0A04656E6700520107");
    // Makes sure that 900 is a real change and not the PID that automatic mode had given.
    EXPECT_NE(oldPid, Cell(pat_->PMTgrid, 2, 6));
}

TEST_F(EditorPages, TableReportSavedLoadedAndDamagedFileRefused)
{
    BuildOutputOne();
    pat_->AutoEditor_CreatePGM_Button->click();
    // A copy, because the report is overwritten below and this is what each load is compared with.
    const std::vector<uint8_t> made = Report().Bytes();

    file_ = Path("out1.srp");
    pat_->SaveTableReportClick();
    EXPECT_EQ(titles_.back(), "Table Report Save as ...");
    EXPECT_EQ(Comment(), "Table Report saved as  " + file_);

    // A fresh report, then the saved one loaded back: byte for byte, and shown.
    InitTableReport(Report(), 1);
    // Opens the SDT panel so that the load can be seen to close it again.
    sdt_->SDT_ViewButton->click();
    pat_->LoadTableReportClick();
    EXPECT_EQ(titles_.back(), "Load Table Report from ...");
    EXPECT_EQ(Report().Bytes(), made);
    EXPECT_EQ(Comment(), file_ + "   file loaded");
    EXPECT_FALSE(sdt_->Panel96->isVisible());
    EXPECT_EQ(Cell(pat_->mPATgrid, 1, 1), "  1000  h03E8");

    // Saved again: the same file.
    file_ = Path("again.srp");
    pat_->SaveTableReportClick();
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(ReadWholeFile(Path("out1.srp"), a));
    ASSERT_TRUE(ReadWholeFile(Path("again.srp"), b));
    EXPECT_EQ(a, b);

    // A damaged file (cut short, and an area pointer out of the image) is refused.
    for (int damage = 0; damage < 2; ++damage) {
        // Each round damages a fresh copy. The first keeps only 3000 bytes; the second sets the
        // top byte of the little-endian pointer at 0x1018 to 0x7F, which makes it at least
        // 0x7F000000.
        std::vector<uint8_t> bad = made;
        if (damage == 0)
            bad.resize(3000);
        else
            bad[0x1018 + 3] = 0x7F;
        file_ = Path("bad" + std::to_string(damage) + ".srp");
        ASSERT_TRUE(WriteWholeFile(file_, bad.data(), bad.size()));
        pat_->LoadTableReportClick();
        EXPECT_EQ(Comment(), "Cannot open   " + file_);
        // A refused file must leave the report as it was, with nothing half loaded.
        EXPECT_EQ(Report().Bytes(), made);
    }
    // An empty name makes the chooser report Cancel for the load and the save that follow.
    file_.clear();
    pat_->LoadTableReportClick();
    EXPECT_EQ(Comment(), "Load Table Report from ...   - Cancel.");
    pat_->SaveTableReportClick();
    EXPECT_EQ(Comment(), "Table Report saved as  ...   - Cancel.");
}

TEST_F(EditorPages, SdtNamesNitRowsAndViewButtons)
{
    BuildOutputOne();
    pat_->AutoEditor_CreatePGM_Button->click();
    form_->PageControl1->setCurrentIndex(3);
    sdt_->SDT_ViewButton->click();
    // Names can be inserted only in manual SDT mode, so the button stays disabled until that mode
    // is chosen.
    EXPECT_FALSE(sdt_->Button10->isEnabled());
    sdt_->SDT_Man_RadioButton->click();
    EXPECT_TRUE(sdt_->Button10->isEnabled());
    EXPECT_TRUE(sdt_->SourceSDTButton->isEnabled());
    EXPECT_EQ(sdt_->Panel6->text().toStdString(), "");
    // Typing changes only the grid. The click then selects row 2, whose names the insert button
    // below takes over.
    Type(sdt_->StringGrid3, 7, 2, "Renamed");
    ClickCell(sdt_->StringGrid3, 1, 2);
    EXPECT_EQ(sdt_->StringGrid3Tag, 2);
    EXPECT_EQ(Cell(sdt_->StringGrid2, 1, 1), " 72  h48");
    sdt_->Button10->click();
    EXPECT_EQ(sdt_->Panel6->text().toStdString(), "New Service and Provider Name inserted");
    EXPECT_EQ(Cell(sdt_->StringGrid3, 7, 2), "Renamed");
    // The constructor did not take the SDT from a source.
    sdt_->SourceSDTButton->click();
    EXPECT_EQ(Comment(), "Your SDT not found !");

    // Manual SDT through the creation run keeps the name.
    pat_->AutoEditor_CreatePGM_Button->click();
    EXPECT_EQ(sdt_->Panel6->text().toStdString(), "Interpreted SDT from Editor Data");
    sdt_->SDT_ViewButton->click();
    EXPECT_EQ(Cell(sdt_->StringGrid3, 7, 2), "Renamed");

    // NIT: a Parameters row selects its Descriptors row; modes colour the editor.
    sdt_->NIT_ViewButton->click();
    EXPECT_TRUE(sdt_->Panel97->isVisible());
    // Rows come in pairs, Parameters on an even row and Descriptors on the next odd one, so a
    // click on row 4 selects row 5.
    ClickCell(sdt_->StringGrid4, 0, 4);
    EXPECT_EQ(sdt_->StringGrid4Tag, 5);
    sdt_->NIT_From_RadioButton->click();
    EXPECT_EQ(sdt_->StringGrid4->property("GridColour").toUInt(), 0xA0B0B0u);
    EXPECT_EQ(PanelColor(sdt_->Panel8), ColourModified);

    // ES editor: the ASI groups ask for manual mode.
    sdt_->ViewES_EditorButton->click();
    // Outside manual mode the click brings up the hint, yet the panel still marks the settings as
    // modified.
    sdt_->PIDfilterItems[1]->button(1)->click();
    EXPECT_EQ(Comment(), "Select Modify PID Filter Program Manually !");
    EXPECT_EQ(sdt_->Panel13->text().toStdString(), "Settings are modified");

    sdt_->CAT_ViewButton->click();
    EXPECT_EQ(Comment(), "Under Development !");
    EXPECT_FALSE(sdt_->Panel34->isVisible());
    sdt_->ErrorReportButton->click();
    EXPECT_TRUE(sdt_->Panel101->isVisible());
    sdt_->CloseEditorButton->click();
    // Closing must hide each of the panels, whichever was open. The casts give the list a single
    // element type, which the loop needs.
    for (QWidget* w : {static_cast<QWidget*>(sdt_->Panel96), static_cast<QWidget*>(sdt_->Panel97),
                       static_cast<QWidget*>(sdt_->Panel98), static_cast<QWidget*>(sdt_->Panel34),
                       static_cast<QWidget*>(sdt_->Panel101), static_cast<QWidget*>(sdt_->Panel33)})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
}

// Writes the modes straight into a report and checks that the widgets follow, without any creation
// run.
TEST_F(EditorPages, ModesOfALoadedReportShowOnBothPages)
{
    TMemoryStream r;
    InitTableReport(r, 1);
    // 0x703 splits into 3 for the mode and 0x700, three bits, for the boxes.
    WriteDwordAt(0xD24, 0x80000703u, r); // PMT do not modify, all three boxes
    Report() = r;
    // Changing the report does not go through the widgets; opening this page is the step after
    // which both pages are expected to show its modes.
    form_->PageControl1->setCurrentIndex(2);
    EXPECT_TRUE(pat_->PMT_DonotModifyRadioButton->isChecked());
    EXPECT_TRUE(pat_->AutoPMT_PID_CheckBox->isChecked());
    // A box can be checked and still disabled: it shows the stored setting, which this mode does
    // not let the user change.
    EXPECT_FALSE(pat_->AutoPMT_PID_CheckBox->isEnabled());
    EXPECT_EQ(sdt_->Edit11->text().toStdString(), "  0");
    EXPECT_TRUE(sdt_->SDT_Auto_RadioButton->isChecked());
    EXPECT_TRUE(sdt_->PIDfilterItems[7]->button(0)->isChecked());
    pat_->UserDefinedMainRadioButton->click();
    EXPECT_EQ(pat_->Panel10->text().toStdString(), "Data changed - Create new Tables !");
    pat_->PAThexaCheckBox->click();
    EXPECT_EQ(pat_->Panel32->text().toStdString(), "Format changed - Create New Tables !");
}
