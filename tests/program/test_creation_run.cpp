// The table creation run as a user reaches it: a two-program stream made by
// ffmpeg is loaded, both services go into output 1 on the TS Constructor page,
// and the Create button of an editor page makes the tables and device
// programs. The PSI inserter programs made from them decode with libdvbpsi to
// the services, PIDs and names the computed TS tree shows; a table the
// compiler refuses is reported and the other programs stay; the ASI view's run
// writes the ASI remultiplexer's images; Clear PSI Editor starts over.
#include "ProgramFixture.h"

#include "construction/OutputFixtures.h"

#include "construction/AsiPrograms.h"
#include "construction/DevicePrograms.h"
#include "construction/PsiInserter.h"
#include "construction/forms/ConstructorDialogs.h"
#include "device/QZnet.h"
#include "shell/MainState.h"
#include "shell/forms/FormR.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace {

using outfix::Bytes;
using outfix::ExpectedService;

Bytes ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TTreeLine LineOf(const QTreeWidgetItem* item)
{
    TTreeLine l;
    l.Text = item->text(0).toStdString();
    for (int c = 0; c < item->childCount(); ++c)
        l.Children.push_back(LineOf(item->child(c)));
    return l;
}

// Records the texts a label shows while it is painted.
class PaintedTexts : public QObject {
public:
    std::vector<std::string> Texts;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            if (auto* l = qobject_cast<QLabel*>(o))
                if (Texts.empty() || Texts.back() != l->text().toStdString())
                    Texts.push_back(l->text().toStdString());
        return false;
    }
};

class CreationRunProgram : public TProgramFixture {
protected:
    std::string Text(const std::string& label) const
    {
        auto* l = FindAs<QLabel>(label);
        return l ? l->text().toStdString() : std::string("<none>");
    }
    int Gauge(const std::string& name) const
    {
        auto* g = FindAs<QProgressBar>(name);
        return g ? g->value() : -1;
    }
    bool HasTreeItem(const std::string& tree, const std::string& text) const
    {
        auto* t = FindAs<QTreeWidget>(tree);
        if (!t)
            return false;
        for (QTreeWidgetItemIterator it(t); *it; ++it)
            if ((*it)->text(0).contains(QString::fromStdString(text)))
                return true;
        return false;
    }
    // The lines TreeView3 shows.
    std::vector<TTreeLine> ComputedTree() const
    {
        std::vector<TTreeLine> roots;
        if (auto* t = FindAs<QTreeWidget>("TreeView3"))
            for (int i = 0; i < t->topLevelItemCount(); ++i)
                roots.push_back(LineOf(t->topLevelItem(i)));
        return roots;
    }

    // The ffmpeg stream loaded, and both of its services put into output 1.
    void LoadStreamIntoOutputOne()
    {
        const std::string ts = PathOf("Sources/TS_Files/two.ts");
        const std::string cmd = outfix::TwoProgramCommand(ts);
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        ASSERT_TRUE(SelectPage(0));
        ChooseFile(ts);
        ASSERT_TRUE(ChooseMenu("Men1", "Load_TSFile"));
        ASSERT_TRUE(RunUntil([this] { return HasTreeItem("TreeView1", "Service Id: 12"); }));

        ASSERT_TRUE(SelectPage(1));
        ASSERT_TRUE(Click("RadioButton2"));
        std::deque<QString> typed;
        ConstructorInputQuery = [&typed](const QString&, const QString&, QString& text) {
            if (typed.empty())
                return false;
            text = typed.front();
            typed.pop_front();
            return true;
        };
        for (const char* sid : {"Service Id: 11", "Service Id: 12"}) {
            typed = {"", "01"};
            ASSERT_TRUE(Click("SpeedButton6"));
            ASSERT_TRUE(ClickTreeItem("TreeView1", sid));
            AnswerQuestion(true);
            ASSERT_TRUE(ClickTreeItem("TreeView2", "Service Id: 65535"));
            EXPECT_NE(StatusLine().find("inserted to Output TS"), std::string::npos) << StatusLine();
        }
        ConstructorInputQuery = nullptr;
    }

    // The PSI inserter programs of output 1 as the IP programmer makes them
    // from the table report (Oins_101 the PAT and PMTs, Oins_102 the SDT),
    // with their companion TS files.
    void SaveInserterPrograms()
    {
        const TMemoryStream& report = QZnet.TableReportStream[1];
        const std::string base = PathOf("IP_PGM/PSI_PGM/Oins_");
        TMemoryStream program;
        BuildPatPmtInserterProgram(report, program);
        ASSERT_GT(SavePsiProgramFile(base, 101, program, "", 0), 0);
        BuildSdtInserterProgram(report, program);
        ASSERT_GT(SavePsiProgramFile(base, 102, program, "", 0), 0);
    }

    void ExpectProgramsMatchTree(std::vector<ExpectedService>& services)
    {
        const std::string base = PathOf("IP_PGM/PSI_PGM/Oins_");
        outfix::ExpectTablesMatchTree(ReadFile(base + "101.ts"), ReadFile(base + "102.ts"), ComputedTree(),
                                      QZnet.TableReportStream[1], services);
    }

    void TypeIntoCell(const std::string& gridName, int row, int col, const std::string& text)
    {
        auto* grid = FindAs<QTableWidget>(gridName);
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(ClickCell(gridName, row, col));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                           grid->visualRect(grid->model()->index(row, col)).center());
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QString::fromStdString(text));
        QTest::keyClick(editor, Qt::Key_Return);
        const QString want = QString::fromStdString(text);
        EXPECT_TRUE(RunUntil([grid, row, col, &want] { return grid->item(row, col) && grid->item(row, col)->text() == want; },
                             std::chrono::seconds(2)));
    }
};

} // namespace

TEST_F(CreationRunProgram, CreateButtonMakesProgramsThatDecodeAsTheTreeShows)
{
    if (!outfix::HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed: the real-muxer stream needs it";
    ASSERT_EQ(SelectedOutput, 1);
    LoadStreamIntoOutputOne();

    // The SDT - NIT page with its computed TS panel open; the Create button.
    ASSERT_TRUE(SelectPage(3));
    EXPECT_EQ(Text("Label159"), "TS Output - 1");
    ASSERT_TRUE(Click("ViewComputedTSButton"));
    ASSERT_TRUE(Click("Create_SDT_NITandButton"));
    EXPECT_EQ(Gauge("Gauge9"), 100);
    EXPECT_EQ(Gauge("Gauge8"), 100);
    EXPECT_TRUE(Find("Panel33")->isVisible());
    ASSERT_EQ(ComputedTree().size(), 3u);

    dvbdec::DvbpsiErrors().clear();
    SaveInserterPrograms();
    std::vector<ExpectedService> services;
    ExpectProgramsMatchTree(services);
    ASSERT_EQ(services.size(), 2u);
    EXPECT_EQ(services[0].name, "Alpha");
    EXPECT_EQ(services[0].provider, "ProvA");
    EXPECT_EQ(services[1].name, "Beta");
    EXPECT_EQ(services[1].provider, "ProvB");
    for (const ExpectedService& s : services) {
        ASSERT_EQ(s.streams.size(), 2u);
        EXPECT_EQ(s.streams[0].first, 0x02); // MPEG-2 video
        EXPECT_EQ(s.streams[1].first, 0x03); // MPEG-1 audio (mp2)
    }
    EXPECT_TRUE(dvbdec::DvbpsiErrors().empty()) << dvbdec::DvbpsiErrors().front();

    // The error report: opened, it analyses the programs; left open, every run
    // renews it.
    ASSERT_TRUE(Click("ErrorReportButton"));
    auto* memo = FindAs<QPlainTextEdit>("Memo3");
    ASSERT_NE(memo, nullptr);
    const QStringList report = memo->toPlainText().split('\n');
    ASSERT_GT(report.size(), 2);
    EXPECT_EQ(report[1].toStdString(), ControllerType == 2 ? "\t\t\tASI Remultiplexer Program Analyzer"
                                                           : "\t\t\tIP Remultiplexer Program Analyzer");
    memo->clear();
    ASSERT_TRUE(Click("Create_SDT_NITandButton"));
    EXPECT_FALSE(memo->toPlainText().isEmpty());

    // A NIT too long for its section is refused, the operator is told, and the PAT, PMT and SDT programs stay as they were.
    ASSERT_TRUE(Click("NIT_ViewButton"));
    ASSERT_TRUE(Click("NIT_Man_RadioButton"));
    std::string descriptors;
    for (int d = 0; d < 5; ++d)
        descriptors += "40FF" + std::string(2 * 255, 'A');
    TypeIntoCell("StringGrid4", 1, 1, std::to_string(5 * 257));
    TypeIntoCell("StringGrid4", 1, 2, descriptors);
    const Bytes patPmtBefore = ReadFile(PathOf("IP_PGM/PSI_PGM/Oins_101.ts"));
    ASSERT_TRUE(Click("Create_SDT_NITandButton"));
    EXPECT_NE(StatusLine().find("NIT too long"), std::string::npos) << StatusLine();
    EXPECT_EQ(Gauge("Gauge9"), 100);
    SaveInserterPrograms();
    EXPECT_EQ(ReadFile(PathOf("IP_PGM/PSI_PGM/Oins_101.ts")), patPmtBefore);
    ASSERT_TRUE(Click("ViewComputedTSButton"));
    std::vector<ExpectedService> again;
    ExpectProgramsMatchTree(again);
    ASSERT_EQ(again.size(), services.size());
    for (size_t i = 0; i < services.size(); ++i) {
        EXPECT_EQ(again[i].id, services[i].id);
        EXPECT_EQ(again[i].name, services[i].name);
        EXPECT_EQ(again[i].streams, services[i].streams);
    }

    // Clear PSI Editor on this page: output 1's tables start over.
    AnswerQuestion(true);
    ASSERT_TRUE(Click("Button9"));
    EXPECT_FALSE(Find("Panel33")->isVisible());
    EXPECT_TRUE(FindAs<QRadioButton>("NIT_Auto_RadioButton")->isChecked());
    ASSERT_TRUE(SelectPage(2));
    EXPECT_EQ(Text("Panel10"), "Clear PSI");
    auto* pat = FindAs<QTableWidget>("mPATgrid");
    ASSERT_NE(pat->item(1, 3), nullptr);
    EXPECT_EQ(pat->item(1, 3)->text().toStdString(), " PSI");
    EXPECT_EQ(PatEntryCount(QZnet.TableReportStream[1]), 0);
}

TEST_F(CreationRunProgram, AsiViewRunWritesTheAsiImagesAndClearStartsOver)
{
    if (!outfix::HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed: the real-muxer stream needs it";
    LoadStreamIntoOutputOne();
    ASSERT_TRUE(SelectPage(0));
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ720xTSRemultiplexerController1"));
    ASSERT_EQ(ControllerType, 2);
    ASSERT_FALSE(MultiformatSelected);
    ASSERT_EQ(SelectedOutput, 1);

    // The PAT - PMT page's Create button.
    ASSERT_TRUE(SelectPage(2));
    EXPECT_EQ(Text("Label160"), "QZ-720x ASI");
    ASSERT_TRUE(Click("AutoEditor_CreatePGM_Button"));
    EXPECT_EQ(Gauge("Gauge8"), 100);
    EXPECT_EQ(Text("Panel32"), "PAT is created from Constructed TS");
    EXPECT_EQ(Gauge("Gauge9"), 100);

    // The PID filter image is rebuilt: the streams of a loaded file come from
    // no ASI input, so every input in normal mode lists nothing and is off.
    // The PSI program the device plays carries both services.
    ASSERT_EQ(QZnet.AsiPidFilterStream.Size(), TAsiPidFilterProgram::Size);
    for (int i = 1; i <= TAsiPidFilterProgram::InputCount; ++i) {
        EXPECT_EQ(DwordAt(QZnet.AsiPidFilterStream, TAsiPidFilterProgram::PidCount(i)), 0u) << i;
        EXPECT_EQ(QZnet.AsiPidFilterStream.Memory()[TAsiPidFilterProgram::Block(i)], TAsiPidFilterProgram::OperationOff)
            << i;
    }
    ASSERT_EQ(QZnet.PsiPgmStream.Size(), TPsiPgmImage::Size);
    const Bytes played = outfix::PlayedPackets(QZnet.PsiPgmStream);
    ASSERT_FALSE(played.empty());
    dvbdec::DvbpsiErrors().clear();
    const dvbdec::Pat pat = dvbdec::DecodePat(played);
    ASSERT_EQ(pat.count, 1);
    EXPECT_EQ(pat.programs.size(), 3u);
    const dvbdec::Sdt sdt = dvbdec::DecodeSdt(played);
    ASSERT_EQ(sdt.services.size(), 2u);
    EXPECT_EQ(std::get<3>(sdt.services[0]), "Alpha");
    EXPECT_EQ(std::get<3>(sdt.services[1]), "Beta");
    EXPECT_EQ(QZnet.PsiInfoStream.Size(), TPsiInfoImage::Size);

    // A PAT-PMT repetition time too long for the waiting byte is held at
    // 508 ms (a waiting byte of 255 would end the program) and the operator
    // is told.
    ASSERT_TRUE(Click("UserDefinedMainRadioButton"));
    TypeIntoCell("StringGrid1", 3, 2, "600");
    ASSERT_TRUE(Click("AutoEditor_CreatePGM_Button"));
    EXPECT_NE(StatusLine().find("PAT-PMT Repetition Time 600 ms does not fit the PSI program: 508 ms used"),
              std::string::npos)
        << StatusLine();
    EXPECT_EQ(QZnet.PsiPgmStream.At(0), 254);
    EXPECT_EQ(QZnet.PsiInfoStream.At(TPsiInfoImage::PatRepetition), 254);
    ASSERT_FALSE(outfix::PlayedPackets(QZnet.PsiPgmStream).empty());

    // A changed editor setting sets both gauges back.
    ASSERT_TRUE(Click("PAT_ManRadioButton"));
    EXPECT_EQ(Gauge("Gauge8"), 1);
    EXPECT_EQ(Gauge("Gauge9"), 1);
    ASSERT_TRUE(Click("PAT_AutoRadioButton"));

    // Clear PSI Editor: not confirmed, nothing changes; confirmed, a fresh
    // table report and the ASI images cleared.
    const std::vector<uint8_t> reportBefore = QZnet.TableReportStream[1].Bytes();
    const std::string panelBefore = Text("Panel32");
    AnswerQuestion(false);
    ASSERT_TRUE(Click("ClearPSI_Button"));
    EXPECT_EQ(QZnet.TableReportStream[1].Bytes(), reportBefore);
    EXPECT_EQ(Text("Panel32"), panelBefore);
    EXPECT_EQ(Gauge("Gauge8"), 1);
    AnswerQuestion(true);
    ASSERT_TRUE(Click("ClearPSI_Button"));
    EXPECT_EQ(QuestionsAsked().back(), "Are you sure do you want to clear PSI Editor and create brand new Tables ?");
    EXPECT_EQ(Text("Panel10"), "Clear PSI");
    EXPECT_EQ(Text("Panel32"), "Clear PAT");
    EXPECT_EQ(Text("Panel35"), "Clear PMT");
    EXPECT_NE(QZnet.TableReportStream[1].Bytes(), reportBefore);
    EXPECT_EQ(QZnet.AsiPidFilterStream.Bytes(), std::vector<uint8_t>(size_t(TAsiPidFilterProgram::Size), 0));
    EXPECT_EQ(QZnet.PsiPgmStream.Bytes(), std::vector<uint8_t>(size_t(TPsiPgmImage::Size), 0xFF));
    EXPECT_EQ(Gauge("Gauge8"), FindAs<QProgressBar>("Gauge8")->maximum());
    for (int m = 1; m <= 12; ++m) {
        EXPECT_TRUE(PsiInserters[1][size_t(m)].Enabled) << m;
        EXPECT_EQ(PsiInserters[1][size_t(m)].Reprogram, m <= 3) << m;
        EXPECT_EQ(PsiInserters[1][size_t(m)].LoadUserPgm, m > 3) << m;
    }
}

TEST_F(CreationRunProgram, AllPidsFromOnePortShowTheirProgressOnTheEsEditor)
{
    ASSERT_NE(ControllerType, 2);
    ASSERT_TRUE(SelectPage(3));
    ASSERT_TRUE(Click("ViewES_EditorButton"));
    ASSERT_TRUE(Click("ES_ManRadioButton"));
    ASSERT_TRUE(Click("CheckBox10"));
    ASSERT_TRUE(FindAs<QCheckBox>("CheckBox10")->isChecked());
    PaintedTexts painted;
    QWidget* panel = Find("Panel13");
    ASSERT_NE(panel, nullptr);
    panel->installEventFilter(&painted);
    ASSERT_TRUE(Click("Create_SDT_NITandButton"));
    panel->removeEventFilter(&painted);

    // Every hundredth PID while the program fills, then the editor's name.
    const auto shown = [&painted](const std::string& t) {
        return std::find(painted.Texts.begin(), painted.Texts.end(), t) != painted.Texts.end();
    };
    EXPECT_TRUE(shown("Enabled: PID = 0"));
    EXPECT_TRUE(shown("Enabled: PID = 4000"));
    EXPECT_TRUE(shown("Enabled: PID = 8100"));
    EXPECT_EQ(Text("Panel13"), "ES Editor");
    EXPECT_EQ(Gauge("Gauge9"), 100);
    // The PID filter program of output 1 passes every PID of the port.
    EXPECT_EQ(DwordAt(QZnet.PidFilterStream[1], TPidFilterProgram::Count), 8191u);
    EXPECT_EQ(QZnet.PidFilterStream[1].Size(), TPidFilterProgram::EntryOffset(8192));
}
