// The TS Constructor page end to end on the offscreen main window: two
// transport streams analysed from files whose PIDs collide are built into one
// output through the trees, the device programs are derived from it, the
// services are removed again, and the output is saved and loaded.
#include "analysis/forms/SourceAnalyzerPage.h"
#include "analysis/forms/SourceTreeView.h"
#include "analysis/ReportStore.h"
#include "common/forms/FileDialog.h"
#include "construction/DevicePrograms.h"
#include "construction/forms/ConstructorDialogs.h"
#include "construction/forms/TsConstructorPage.h"
#include "construction/OutputEdits.h"
#include "construction/OutputTree.h"
#include "fixtures/TsFixtures.h"
#include "shell/forms/FormR.h"
#include "state/forms/Confirm.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>

using namespace tsfix;

namespace {

// QApplication keeps references to argc and argv, so both are static and live as long as the
// process. Qt allows one application object at a time: the first call creates it, later calls
// return the same one.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "construction_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Searches the whole tree depth first, collapsed branches included. The first item with the code
// wins; null means that no line carries it.
QTreeWidgetItem* FindCode(QTreeWidget* tree, uint32_t code)
{
    QTreeWidgetItemIterator it(tree);
    for (; *it; ++it)
        if ((*it)->data(0, TreeCodeRole).toUInt() == code)
            return *it;
    return nullptr;
}

// Returns "text|image" for each PID line in tree order. The image value comes last so that a
// caller can recognise it by the end of the string.
std::vector<std::string> PidLines(QTreeWidget* tree)
{
    std::vector<std::string> out;
    QTreeWidgetItemIterator it(tree);
    for (; *it; ++it)
        if ((*it)->text(0).startsWith("New PID: "))
            out.push_back((*it)->text(0).toStdString() + "|" + (*it)->data(0, TreeImageRole).toString().toStdString());
    return out;
}

// One service on PMT PID 0x100 with video 0x101 (PCR) and audio 0x102: both
// streams of the test use these PIDs.
Bytes ServiceStream(uint16_t tsId, uint16_t sid, const char* name, bool teletext)
{
    // The teletext flag adds a third stream, type 0x06 on PID 0x150. The PES data further down
    // depends on the same flag, so the PMT and the packets sent stay in step.
    std::vector<PmtStream> streams = {{0x02, 0x101, {}}, {0x04, 0x102, LanguageDescriptor("eng")}};
    if (teletext)
        streams.push_back({0x06, 0x150, {}});
    TsMux mux(6'000'000);
    // The same sid goes into the PAT, the PMT and the SDT; this is what ties the stream list and
    // the service name to one service.
    mux.AddSections(0x0000, 40'000, {Pat({.transportStreamId = tsId, .programs = {{sid, 0x100}}})});
    mux.AddSections(0x0100, 40'000, {Pmt({.programNumber = sid, .pcrPid = 0x101, .streams = streams})});
    mux.AddSections(0x0011, 40'000, {Sdt({.transportStreamId = tsId, .originalNetworkId = 0x2F,
                                          .services = {SdtService::Named(sid, 0x01, "Prov", name)}})});
    // 0xE0 and 0xC0 are PES stream ids for video and audio; 0xBD is private stream 1, which
    // carries teletext.
    mux.AddPes(0x0101, 2'000'000, 0xE0, true);
    mux.AddPes(0x0102, 200'000, 0xC0);
    if (teletext)
        mux.AddPes(0x0150, 100'000, 0xBD);
    return mux.Build(4000);
}

// Runs the real main window over the global report streams, with the dialogs replaced by hooks:
// yes_ answers confirmations, typed_ the input queries and file_ the file dialogs. A test sets
// these first, then drives the controls and reads the outcome from Comment(), the trees and
// Output().
class ConstructorPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No widget may be created before the application object. Reports and hooks come next and
        // the form last, so the form is built over filled reports with the hooks already in place.
        App();
        // These globals outlive a test, so each test starts by rebuilding the source report,
        // outputs 1 to 4 and the selection.
        CreateQZnetStreams(QZnet);
        InitSourceReport(QZnet.SourceReportStream, 0, "", 45000.0);
        for (int n = 1; n <= 4; ++n)
            InitOutputTSReport(QZnet.OutputTsStream[static_cast<size_t>(n)], 1000 + n, "Output - " + std::to_string(n),
                               "", 45000.0);
        ControllerType = 1;
        MultiformatSelected = false;
        SelectedOutput = 1;
        SelectedInputItem = SelectedOutputItem = 0;
        OutputSettings[1] = TOutputRecord();
        OutputSettings[1].NcoFrequency = 5000000;
        // The process id and the test name keep the files of tests running in parallel processes
        // apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("constructor_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        // The hooks hold this, so TearDown has to replace them before the fixture is destroyed.
        // yes_ is read at each call, and a test can change its answer midway.
        ConfirmYesNo = [this](const QString& t, QPoint) {
            confirms_.push_back(t.toStdString());
            return yes_;
        };
        ConstructorMessage = [this](const QString& t, int, int) { messages_.push_back(t.toStdString()); };
        // Answers are used up in order, one per dialog. {true, t} is OK with t, even if t is
        // empty; {false, ...} is Cancel and leaves text as the caller preset it. An empty queue
        // also counts as Cancel, so a missing answer shows up as a cancelled action and not as a
        // hanging dialog.
        ConstructorInputQuery = [this](const QString&, const QString&, QString& text) {
            if (typed_.empty())
                return false;
            auto [ok, t] = typed_.front();
            typed_.pop_front();
            if (ok)
                text = QString::fromStdString(t);
            return ok;
        };
        // The main window's own file dialogs answer with file_ (empty: Cancel).
        TFileDialog::Chooser = [this](TFileDialog& d) {
            // A dialog whose parent is not the main window is logged as "?", so the log shows both
            // the order of the dialogs and that the form owns them.
            fileDialogs_.push_back(d.parent() == form_.get() ? d.objectName().toStdString() : "?");
            d.FileName = file_;
            return !file_.empty();
        };
        form_ = std::make_unique<TFormR>();
    }
    void TearDown() override
    {
        // The form goes first, while the hooks it may call are still valid and the directory still
        // exists.
        form_.reset();
        ConfirmYesNo = DefaultConfirmYesNo;
        ConstructorMessage = nullptr;
        ConstructorInputQuery = nullptr;
        TFileDialog::Chooser = nullptr;
        std::filesystem::remove_all(dir_);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::string Comment() const { return form_->CommentLabel1->text().toStdString(); }
    TMemoryStream& Output() { return QZnet.OutputTsStream[1]; }

    void LoadTs(const std::string& name, const Bytes& bytes)
    {
        const std::string path = Path(name);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before LoadTsFile opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        form_->SourceAnalyzerPage->LoadTsFile(QString::fromStdString(path));
    }

    // A TS file carries no input address: give TS t the IP input it stands for,
    // as a capture of that input would have recorded it.
    void StampInput(uint32_t t, uint32_t address, uint32_t port)
    {
        TMemoryStream& s = QZnet.SourceReportStream;
        // TS 1 starts at 0x1000; the start of a later TS is stored in the dword at (t - 1) * 4,
        // offset 4 for TS 2. From the start, the PID count is at + 0x440 and the records begin at
        // + 0xC00, 0x400 bytes apart. For TS 1 that makes 0x1440 and 0x1C00.
        const int64_t base = t == 1 ? 0x1000 : DwordAt(s, (t - 1) * 4);
        const uint32_t n = DwordAt(s, base + 0x440);
        for (uint32_t k = 0; k < n; ++k) {
            const int64_t r = base + 0xC00 + k * 0x400;
            // The port is written twice: at + 0x14, where the record keeps its source port, and at
            // + 0x3EC, next to the address.
            SetDwordAt(s, r + 0x14, port);
            SetDwordAt(s, r + 0x3E8, address);
            SetDwordAt(s, r + 0x3EC, port);
        }
    }

    // Makes the line current without a mouse event. A missing code fails the test, but ASSERT_NE
    // leaves only this helper: the caller runs on.
    void Pick(QTreeWidget* tree, uint32_t code)
    {
        QTreeWidgetItem* item = FindCode(tree, code);
        ASSERT_NE(item, nullptr) << std::hex << code;
        tree->setCurrentItem(item);
    }

    // setCurrentItem sends no click, so the handler is called directly. In add and remove mode
    // this call carries out the action at once, so an input line has to be picked beforehand.
    void ClickOutput(uint32_t code)
    {
        Pick(form_->TsConstructorPage->TreeView2, code);
        form_->TsConstructorPage->TreeView2Click();
    }

    void Mode(QRadioButton* b)
    {
        // click() acts like a press by the user and emits clicked; setChecked() would switch the
        // button without that signal.
        b->click();
    }

    std::unique_ptr<TFormR> form_;
    std::filesystem::path dir_;
    std::vector<std::string> confirms_, messages_;
    std::deque<std::pair<bool, std::string>> typed_;
    std::string file_;
    std::vector<std::string> fileDialogs_;
    bool yes_ = true;
};

} // namespace

TEST_F(ConstructorPage, ServicesOfTwoAnalysedStreamsWithCollidingPids)
{
    // Each Load TS File starts a fresh source report: the second stream's
    // report is saved and added to the first one's, as an operator would.
    LoadTs("two.ts", ServiceStream(0x22, 202, "Second", true));
    form_->SourceAnalyzerPage->SaveSourceReport(QString::fromStdString(Path("two.srp")));
    // Loaded last, this stream becomes TS 1, and the saved report is appended as TS 2. The order
    // fixes the codes 0x12001 and 0x12002 used below.
    LoadTs("one.ts", ServiceStream(0x21, 101, "First", false));
    form_->SourceAnalyzerPage->AddReportFile(QString::fromStdString(Path("two.srp")));
    ASSERT_EQ(CountTSReports(QZnet.SourceReportStream), 2);
    StampInput(1, 0xEF010101, 5000);
    StampInput(2, 0xEF010102, 6000);
    // StampInput changed the report directly in memory, so the trees are drawn again from the new
    // contents.
    form_->SourceAnalyzerPage->RedrawSourceReportTree();
    form_->TsConstructorPage->RedrawOutputTree();
    const TMemoryStream fresh = Output();

    Mode(form_->TsConstructorPage->RadioButton2);
    EXPECT_EQ(Comment(), "TS Constructor Mode:   Add Selected Item to Output TS");
    EXPECT_TRUE(form_->TsConstructorPage->SpeedButton6->isEnabled());
    EXPECT_EQ(form_->TsConstructorPage->Image1->property("ImageIndex").toInt(), 1);
    // Two free service positions; the services bring their own ids.
    for (int i = 0; i < 2; ++i) {
        // One click asks twice, first for the id and then for the type. An empty id is reported as
        // 65535 and gives way to the service's own id on insertion.
        typed_ = {{true, ""}, {true, "01"}};
        form_->TsConstructorPage->SpeedButton6->click();
    }
    EXPECT_EQ(Comment(), "Insert new Service with Service Identifier = 65535  (hFFFF)    Service Type = 1  (h01)   "
                         "Digital Television Service");
    ASSERT_NE(FindCode(form_->TsConstructorPage->TreeView2, 0x22000), nullptr);

    // A service line picked in the input tree against the TS line: refused.
    Pick(form_->TsConstructorPage->TreeView1, 0x12001);
    EXPECT_EQ(SelectedInputItem, 0x12001u);
    EXPECT_EQ(form_->TsConstructorPage->Memo2->toPlainText().split('\n').at(2).toStdString(), " Selected Item: Service-1");
    // The refusal leaves the input selection in place: the next click, on 0x12000, inserts service
    // 1 without a new pick. For the second service the input line is picked again, since an
    // insertion clears the selection.
    ClickOutput(0x1001);
    EXPECT_EQ(Comment(), "Cannot add to TS !   The source item and the selected item are different !");

    ClickOutput(0x12000);
    EXPECT_EQ(Comment(), "Service (SId = 101) inserted to Output TS with auto Remapping function.");
    Pick(form_->TsConstructorPage->TreeView1, 0x12002);
    ClickOutput(0x22000);
    EXPECT_EQ(Comment(), "Service (SId = 202) inserted to Output TS with auto Remapping function.");

    // The output tree: the second stream's PIDs are remapped, no PID twice.
    const std::vector<std::string> lines = PidLines(form_->TsConstructorPage->TreeView2);
    std::set<std::string> outPids;
    int remapped = 0;
    for (const std::string& l : lines) {
        // The key is the text in front of the source part, so two lines with the same output PID
        // clash here even if their sources differ.
        const std::string out = l.substr(0, l.find("    sPID"));
        EXPECT_TRUE(outPids.insert(out).second) << l;
        // The string ends with the image value, and lines of remapped PIDs carry image 46.
        remapped += l.substr(l.size() - 2) == "46" ? 1 : 0;
    }
    EXPECT_EQ(lines.size(), 7u);
    EXPECT_EQ(remapped, 3); // the second PMT, video and audio PIDs
    // 0x150 collides with nothing and keeps its number; its code has 0x150 + 0x4000 = 0x4150 in
    // the upper word.
    ASSERT_NE(FindCode(form_->TsConstructorPage->TreeView2, 0x4000u + (0x150u + 0x4000u) * 0x10000u), nullptr);
    QTreeWidgetItem* second = FindCode(form_->TsConstructorPage->TreeView2, 0x22000);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(0).toStdString(), "Service Id: 202   Second");

    // The device programs of the output: exactly the forwarded PIDs and the two inputs.
    TMemoryStream prog, list, scratch;
    BuildPIDFilterProgram(Output(), prog, true, false);
    BuildPIDFilterProgram(Output(), prog, false, false);
    BuildPIDFilterProgram(Output(), prog, false, true);
    // Triples of input PID, output PID and port. Comparing sets leaves the order of the program
    // entries open, and the size check below rules out a shortfall.
    std::set<std::tuple<int, int, int>> entries;
    for (int k = 1; k <= static_cast<int>(DwordAt(prog, 188)); ++k) {
        const TPidFilterEntry e = TPidFilterProgram::Entry(prog, k);
        entries.insert({e.In & 0x1FFF, e.Out & 0x1FFF, e.PortValue});
    }
    std::set<std::tuple<int, int, int>> want;
    const uint32_t n = DwordAt(Output(), 0x1440);
    for (uint32_t k = 0; k < n; ++k) {
        const int64_t r = 0x1C00 + k * 0x400;
        want.insert({static_cast<int>(DwordAt(Output(), r + 0x0C) & 0x1FFF),
                     static_cast<int>(DwordAt(Output(), r + 0x10) & 0x1FFF),
                     static_cast<int>(DwordAt(Output(), r + 0x14) & 0xFFFF)});
    }
    EXPECT_EQ(entries, want);
    EXPECT_EQ(entries.size(), 7u);
    // The first stream keeps its PIDs, so whole triples can be named. For the second the new
    // output numbers are left open; required is exactly one entry per input PID on port 6000.
    for (int pid : {0x100, 0x101, 0x102})
        EXPECT_TRUE(entries.count({pid, pid, 5000})) << pid;
    for (int pid : {0x100, 0x101, 0x102, 0x150})
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [pid](const auto& e) { return std::get<0>(e) == pid && std::get<2>(e) == 6000; }),
                  1);
    BuildIPConnectionList(Output(), true, list, scratch);
    BuildIPConnectionList(Output(), false, list, scratch);
    ASSERT_EQ(CountIPConnections(list), 2);
    EXPECT_EQ(DwordAt(list, 0), 0xEF010101u);
    EXPECT_EQ(DwordAt(list, 4), 0x20000u + 5000);
    EXPECT_EQ(DwordAt(list, 20), 0xEF010102u);
    EXPECT_EQ(DwordAt(list, 24), 0x20000u + 6000);

    // The useful data rate reflects the forwarded PIDs.
    EXPECT_EQ(form_->TsConstructorPage->Label147->text().toStdString(), "Output - 1  Useful Data Rate:  max 36 862 664 bit/s");
    EXPECT_GT(form_->TsConstructorPage->Gauge2->property("Progress").toInt(), 0);

    // Remove every service again: back to the fresh report, byte for byte.
    Mode(form_->TsConstructorPage->RadioButton3);
    EXPECT_FALSE(form_->TsConstructorPage->SpeedButton6->isEnabled());
    // Remove mode is on, so each click takes out one service. Slot 2 goes first, which leaves slot
    // 1 under its code 0x12000.
    ClickOutput(0x2000 + 2 * 0x10000);
    EXPECT_EQ(form_->TsConstructorPage->Memo2->toPlainText().split('\n').at(3).toStdString(), " Service - 2");
    ClickOutput(0x12000);
    EXPECT_EQ(Output().Bytes(), fresh.Bytes());
    ASSERT_NE(FindCode(form_->TsConstructorPage->TreeView2, 0x2000), nullptr); // "Service Id: none"
    ClickOutput(0x2000);
    EXPECT_EQ(Output().Bytes(), fresh.Bytes());
}

TEST_F(ConstructorPage, SaveAndLoadAnOutputReport)
{
    Mode(form_->TsConstructorPage->RadioButton2);
    typed_ = {{true, "300"}, {true, "19"}};
    form_->TsConstructorPage->SpeedButton6->click();
    // The words around the number are skipped: " PID:  600" gives PID 600, whose line has 600 +
    // 0x4000 = 0x4258 in the upper word of its code.
    typed_ = {{true, " PID:  600"}, {true, "58000"}};
    form_->TsConstructorPage->AddNewES_SpeedButton->click();
    EXPECT_EQ(Comment(), "Elementary Stream is inserted");
    ASSERT_NE(FindCode(form_->TsConstructorPage->TreeView2, 0x4000u + (600u + 0x4000u) * 0x10000u), nullptr);
    const TMemoryStream built = Output();

    file_ = Path("out1.srp");
    form_->TsConstructorPage->Save_ConstructedTSClick();
    EXPECT_EQ(Comment(), "New Output TS Report - 1 saved as   " + file_);
    // Wipes the output between saving and loading, so the equal bytes below can only have come
    // from the file.
    InitOutputTSReport(Output(), 1001, "Output - 1");
    form_->TsConstructorPage->Load_ConstructedTSClick();
    EXPECT_EQ(Comment(), file_ + "  file loaded to TS Output - 1 Controller");
    EXPECT_EQ(Output().Bytes(), built.Bytes());
    EXPECT_EQ(fileDialogs_, (std::vector<std::string> {"SaveDialog4", "OpenDialog10"}));

    // A damaged file is refused; the output stays.
    std::vector<uint8_t> bytes = built.Bytes();
    // Cuts the report at 0x1800, ahead of the first PID record at 0x1C00, while its first dword
    // still gives the full size.
    bytes.resize(0x1800);
    const std::string bad = Path("bad.srp");
    std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    file_ = bad;
    form_->TsConstructorPage->Load_ConstructedTSClick();
    // rfind from position 0 tests for a prefix; whatever follows the file name in the message is
    // left open.
    EXPECT_EQ(Comment().rfind("Cannot open   " + bad, 0), 0u) << Comment();
    EXPECT_EQ(Output().Bytes(), built.Bytes());
    file_.clear();
    form_->TsConstructorPage->Load_ConstructedTSClick();
    EXPECT_EQ(Comment(), "Load New Output TS Report from ...      - Cancel.");
    form_->TsConstructorPage->Save_ConstructedTSClick();
    EXPECT_EQ(Comment(), "New Output TS Report - 1 as ...        - Cancel.");
    // The parent directory does not exist, so the file cannot be created and the save has to
    // report it.
    file_ = Path("no_such_dir/out.srp");
    form_->TsConstructorPage->Save_ConstructedTSClick();
    EXPECT_EQ(Comment(), "Cannot write  " + file_);
}

TEST_F(ConstructorPage, NewTsAndTablesAndModes)
{
    Mode(form_->TsConstructorPage->RadioButton1);
    EXPECT_EQ(Comment(), "TS Constructor Mode:   Do not change TS !");
    EXPECT_FALSE(form_->TsConstructorPage->SpeedButton5->isEnabled());
    Mode(form_->TsConstructorPage->RadioButton2);
    // Emptied first, so that the size checked below proves that creating a new TS rebuilt this
    // stream.
    QZnet.TableReportStream[1].SetSize(0);
    // The identifier dialog cancelled: 1000 + n; the name dialog's default.
    typed_ = {{false, ""}, {false, ""}};
    form_->TsConstructorPage->SpeedButton5->click();
    EXPECT_EQ(confirms_.back(), "Are you sure, do you want to clear this TS \nand create a brand new output TS ?");
    EXPECT_EQ(Comment(), "Create a new TS with TS Identifier: 1001   User defined TS Name: Output - 1");
    typed_ = {{true, "777"}, {true, "Mux A"}};
    form_->TsConstructorPage->SpeedButton5->click();
    EXPECT_EQ(form_->TsConstructorPage->TreeView2->topLevelItem(2)->text(0).toStdString(), "TS Identifier: 777");
    EXPECT_EQ(form_->TsConstructorPage->TreeView2->topLevelItem(2)->child(0)->text(0).toStdString(), "   User Defined Name: Mux A");
    // Output 1 got a fresh table report with it.
    EXPECT_EQ(QZnet.TableReportStream[1].Size(), 116736);
    EXPECT_EQ(DwordAt(QZnet.TableReportStream[1], 0x80C), 1u);
    // A user-defined table.
    typed_ = {{true, "500"}, {true, "C0"}};
    form_->TsConstructorPage->SpeedButton7->click();
    EXPECT_EQ(Comment(), "Insert new Table with PID = 500  (h01F4),  Table Identifier = 192  (hC0)");
    // User-defined table n has table type 9 + n. For table 1 the code is 0xA3000, the one clicked
    // further down to remove it.
    ASSERT_NE(FindCode(form_->TsConstructorPage->TreeView2, 0x93000 + 0x10000), nullptr);
    typed_ = {{false, ""}};
    form_->TsConstructorPage->SpeedButton7->click();
    EXPECT_EQ(Comment(), "Insert new Table ...     -Cancel");
    // Remove it again.
    Mode(form_->TsConstructorPage->RadioButton3);
    ClickOutput(0xA3000); // user-defined table 1: table type 10
    EXPECT_EQ(Comment(), "User Defined Table removed.");
    EXPECT_EQ(FindCode(form_->TsConstructorPage->TreeView2, 0x93000 + 0x10000), nullptr);
    // The mode that changes nothing.
    Mode(form_->TsConstructorPage->RadioButton1);
    ClickOutput(0x1001);
    EXPECT_EQ(Comment(), "TS Constructor Mode: Do not change TS !  To insert or remove the Selected Item change the "
                         "TS Constructor Mode !");
}

// Clicking the line that is already current selects it again after a reset
// (the Image1 click, a finished action): the line drawn as selected is the
// selection.
TEST_F(ConstructorPage, ClickingTheCurrentLineAgainSelectsItAgain)
{
    LoadTs("one.ts", ServiceStream(1, 11, "One", false));
    TTsConstructorPage* page = form_->TsConstructorPage;
    // Simulated mouse clicks need widgets that are shown and laid out. The tab is found by asking
    // which page contains TreeView1, so the test does not depend on the tab order.
    form_->show();
    for (int i = 0; i < form_->PageControl1->count(); ++i)
        if (form_->PageControl1->widget(i)->isAncestorOf(page->TreeView1))
            form_->PageControl1->setCurrentIndex(i);
    ASSERT_TRUE(page->TreeView1->isVisible());
    // A line under a collapsed parent has no rectangle on the screen and could not be clicked.
    page->TreeView1->expandAll();
    QApplication::processEvents();
    // Returns false for a missing line, because gtest's ASSERT macros need a function that returns
    // void. Scrolling comes before visualItemRect: the rectangle is in viewport coordinates and
    // moves with the scroll position.
    auto click = [](QTreeWidget* tree, uint32_t code) {
        QTreeWidgetItem* item = FindCode(tree, code);
        if (!item)
            return false;
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(item).center());
        QApplication::processEvents();
        return true;
    };
    ASSERT_TRUE(click(page->TreeView1, 0x12001)); // service 1 of TS 1
    EXPECT_EQ(SelectedInputItem, 0x12001u);
    QTest::mouseClick(page->Image1, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(SelectedInputItem, 0u);
    // The line is still the tree's current item, so Qt signals no change of current item. Only
    // handling the click itself can bring the selection back.
    ASSERT_TRUE(click(page->TreeView1, 0x12001));
    EXPECT_EQ(SelectedInputItem, 0x12001u) << "the same line again";

    // The output tree: a reset, then the same line.
    page->RedrawOutputTree();
    QApplication::processEvents();
    ASSERT_TRUE(click(page->TreeView2, 0x1001));
    EXPECT_EQ(SelectedOutputItem, 0x1001u);
    // Resets through the page's own method this time; the TS line stays current in TreeView2,
    // which gives the same situation as above.
    page->ResetConstructorSelectionView();
    EXPECT_EQ(SelectedOutputItem, 0u);
    ASSERT_TRUE(click(page->TreeView2, 0x1001));
    EXPECT_EQ(SelectedOutputItem, 0x1001u) << "the same line again";
}

// "New table" 02, then "New service" 302: the tree shows the service the
// operator typed in the place the PAT lists.
TEST_F(ConstructorPage, NewServiceAfterANewPmtTableShowsItsId)
{
    Mode(form_->TsConstructorPage->RadioButton2);
    // Table id 02 is a PMT, so a PMT exists on PID 512 before the first service is added.
    typed_ = {{true, "512"}, {true, "02"}};
    form_->TsConstructorPage->SpeedButton7->click();
    typed_ = {{true, "302"}, {true, "01"}};
    form_->TsConstructorPage->SpeedButton6->click();
    QTreeWidgetItem* service = FindCode(form_->TsConstructorPage->TreeView2, 0x12000);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->text(0).toStdString().rfind("Service Id: 302", 0), 0u) << service->text(0).toStdString();
    // The id is in the low 16 bits of the dword at slot + 0x18, with bit 16 set above it: 65536 +
    // 302 = 65838.
    EXPECT_EQ(DwordAt(Output(), ServiceSlotOffset(Output(), 1) + 0x18), 0x10000u + 302);
}

// Save and Load of an output report with no valid output selected say so.
TEST_F(ConstructorPage, SaveAndLoadWithoutAValidOutputSaySo)
{
    SelectedOutput = 0;
    // With file_ filled, a save dialog would have been answered with this path. That the file does
    // not exist afterwards shows that nothing was written.
    file_ = Path("none.srp");
    form_->TsConstructorPage->Save_ConstructedTSClick();
    EXPECT_EQ(Comment(), "Select an Output TS (1 ... 4) first !");
    EXPECT_FALSE(std::filesystem::exists(file_));
    form_->TsConstructorPage->Load_ConstructedTSClick();
    EXPECT_EQ(Comment(), "Select an Output TS (1 ... 4) first !");
    // Put back before TearDown destroys the form, so the form closes with a valid output selected.
    SelectedOutput = 1;
}

