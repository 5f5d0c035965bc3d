// The table creation run as a user reaches it: a two-program stream made by
// ffmpeg is loaded, both services go into output 1 on the TS Constructor page,
// and the Create button of an editor page makes the tables and device
// programs. The PSI inserter programs made from them decode with libdvbpsi to
// the services, PIDs and names the computed TS tree shows; a table the
// compiler refuses is reported and the other programs stay; the ASI view's run
// writes the ASI remultiplexer's images; Clear PSI Editor starts over. The
// device pages of each controller view then show what the run made, and the
// computed TS tree shows the ASI remultiplexer's settings as read back.
#include "ProgramFixture.h"

#include "construction/OutputFixtures.h"
#include "DeviceEmulator.h"
#include "fixtures/ReportBuilder.h"
#include "fixtures/TsFixtures.h"

#include "common/forms/Timer.h"
#include "construction/AsiPrograms.h"
#include "construction/DevicePrograms.h"
#include "construction/forms/ConstructorDialogs.h"
#include "construction/forms/EditorWidgets.h"
#include "construction/forms/GridModel.h"
#include "construction/forms/TsConstructorPage.h"
#include "construction/PsiInserter.h"
#include "device/asi/AsiProgramGrids.h"
#include "device/asi/forms/AsiProgrammerPage.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DevicePanel.h"
#include "device/forms/DiagnosticsPage.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/link/forms/FormRd.h"
#include "device/multiformat/forms/MultiformatPage.h"
#include "device/multiformat/MultiformatPrograms.h"
#include "shell/forms/FormR.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using outfix::Bytes;
using outfix::ExpectedService;

Bytes ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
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
        ASSERT_TRUE(LoadTsFile(ts, "Service Id: 12"));
        ASSERT_TRUE(AddServicesToOutputOne({"Service Id: 11", "Service Id: 12"}));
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

    // Every cell of the grid the core made is on the page's grid.
    static ::testing::AssertionResult GridShows(const QTableView* shown, const TGrid& made)
    {
        if (!shown)
            return ::testing::AssertionFailure() << "no grid";
        if (shown->model()->rowCount() < made.RowCount())
            return ::testing::AssertionFailure() << shown->model()->rowCount() << " rows, " << made.RowCount() << " made";
        for (int r = 0; r < made.RowCount(); ++r)
            for (int c = 0; c < made.ColCount(); ++c)
                if (CellText(shown, c, r) != made.Cell(c, r))
                    return ::testing::AssertionFailure() << "cell " << c << "," << r << ": \"" << CellText(shown, c, r)
                                                         << "\", made \"" << made.Cell(c, r) << "\"";
        return ::testing::AssertionSuccess();
    }

    // The children of the computed tree's TS line.
    std::vector<std::string> TsLineChildren() const
    {
        std::vector<std::string> texts;
        const std::vector<TTreeLine> roots = ComputedTree();
        if (roots.size() == 3)
            for (const TTreeLine& l : roots[2].Children)
                texts.push_back(l.Text);
        return texts;
    }

    // The inserter program of output 1 shown in the PSI editor (1 PAT - PMT,
    // 3 NIT), saved from the File menu; the bytes of its companion TS file.
    Bytes SavedInserterProgram(const std::string& viewButton, const std::string& name)
    {
        if (!SelectPage(6) || !Click(viewButton))
            return {};
        const std::string doi = PathOf("IP_PGM/PSI_PGM/" + name + ".doi");
        ChooseFile(doi);
        if (!ChooseMenu("Saveasmenu1", "SavePSIEditorProgramas1"))
            return {};
        return ReadFile(PathOf("IP_PGM/PSI_PGM/" + name + ".ts"));
    }

    // The PID filter program of output 1 saved from the File menu, read back
    // from the file: (input PID, output PID, port) per entry.
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> SavedPidFilterProgram(const std::string& name)
    {
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> entries;
        if (!SelectPage(4))
            return entries;
        const std::string dpi = PathOf("IP_PGM/PIDf_PGM/" + name + ".dpi");
        ChooseFile(dpi);
        if (!ChooseMenu("Saveasmenu1", "Save_PIDFilterPGM"))
            return entries;
        const Bytes b = ReadFile(dpi);
        if (b.size() < 256)
            return entries;
        const auto word = [&b](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
        const size_t count = std::min<size_t>(word(188) | word(190) << 16, (b.size() - 256) / 6);
        for (size_t k = 0; k < count; ++k)
            entries.emplace_back(word(256 + 6 * k), word(258 + 6 * k), word(260 + 6 * k));
        return entries;
    }

    // On the PAT - PMT page: the PAT by hand with a third row, service 303 with
    // its PMT on PID 4098, behind which no PMT slot stands; the PMT mode
    // button; the Create button. The run refuses the row and says so.
    void RunWithPatRowWithoutPmtSlot(const std::string& pmtMode)
    {
        ASSERT_TRUE(SelectPage(2));
        ASSERT_TRUE(Click("PAT_ManRadioButton"));
        ASSERT_TRUE(TypeIntoCell("mPATgrid", 3, 1, "303"));
        ASSERT_TRUE(TypeIntoCell("mPATgrid", 3, 2, "4098"));
        ASSERT_TRUE(Click(pmtMode));
        ASSERT_TRUE(Click("AutoEditor_CreatePGM_Button"));
        EXPECT_EQ(StatusLine().rfind("PAT row 3 (Service Id 303, PMT PID 4098) has no service in the constructed TS: "
                                     "left out, no PMT made !",
                                     0),
                  0u)
            << StatusLine();
        EXPECT_EQ(PatEntryCount(QZnet.TableReportStream[1]), 2);
    }

    // Scrolls the page that holds the widget to the right as a user does, by
    // clicks at the right end of its horizontal scroll bar, until some of the
    // widget is in view.
    ::testing::AssertionResult ScrollIntoView(const std::string& name)
    {
        QWidget* w = Find(name);
        QScrollArea* page = nullptr;
        for (QWidget* p = w; p && !page; p = p->parentWidget())
            page = qobject_cast<QScrollArea*>(p);
        if (!page)
            return ::testing::AssertionFailure() << name << " is on no scrolled page";
        QScrollBar* bar = page->horizontalScrollBar();
        while (w->visibleRegion().isEmpty() && bar->isVisible() && bar->value() < bar->maximum())
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 3, bar->height() / 2));
        if (w->visibleRegion().isEmpty())
            return ::testing::AssertionFailure() << name << " stays out of view";
        return ::testing::AssertionSuccess();
    }

    // Every section the packets start on PID 0 is one and the same PAT, the
    // one of the two services (programs): no second PAT is played.
    static void ExpectOnePat(const Bytes& ts, const std::vector<std::pair<uint16_t, uint16_t>>& programs)
    {
        const std::vector<Bytes> pats = outfix::PatStarts(ts);
        ASSERT_FALSE(pats.empty());
        for (const Bytes& p : pats)
            ASSERT_EQ(p, pats[0]) << "a second section on PID 0";
        dvbdec::DvbpsiErrors().clear();
        EXPECT_EQ(dvbdec::DecodePat(ts, true).programs, programs);
        EXPECT_TRUE(dvbdec::DvbpsiErrors().empty()) << dvbdec::DvbpsiErrors().front();
    }

    // Each NIT the packets start is the empty NIT of network 1001: table_id
    // 0x40, section_length 13, both loop lengths 0.
    static void ExpectEmptyNits(const Bytes& ts)
    {
        const std::vector<outfix::NitStart> nits = outfix::NitStarts(ts);
        ASSERT_FALSE(nits.empty()) << "no NIT played";
        for (const outfix::NitStart& n : nits) {
            EXPECT_EQ(n.TableId, 0x40u);
            EXPECT_EQ(n.SectionLength, 13u);
            EXPECT_EQ(n.NetworkId, 1001u);
            EXPECT_TRUE(n.Whole) << "the loop lengths do not fill the section";
            EXPECT_EQ(n.NetworkDescriptorsLength + n.LoopLength, 0u);
        }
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
    ASSERT_TRUE(TypeIntoCell("StringGrid4", 1, 1, std::to_string(5 * 257)));
    ASSERT_TRUE(TypeIntoCell("StringGrid4", 1, 2, descriptors));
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
    ASSERT_TRUE(TypeIntoCell("StringGrid1", 3, 2, "600"));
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

// The IP remultiplexer view: the run rebuilds the connection list from the
// outputs' sources and the PID filter program, and the IP programmer page
// shows both; Clear PSI Editor sets the page's inserter boxes from the
// output's fresh inserter row.
TEST_F(CreationRunProgram, IpViewRunShowsItsProgramsOnTheIpPage)
{
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
    ASSERT_EQ(ControllerType, 1);
    ASSERT_EQ(SelectedOutput, 1);
    TIpProgrammerPage* ip = Window()->IpProgrammerPage;
    ASSERT_NE(ip, nullptr);

    // Every PID of the port of the input list's first entry (239.123.13.0,
    // port 57000 as the defaults have it).
    ASSERT_TRUE(SelectPage(3));
    ASSERT_TRUE(Click("ViewES_EditorButton"));
    ASSERT_TRUE(Click("ES_ManRadioButton"));
    ASSERT_TRUE(Click("CheckBox10"));
    ASSERT_TRUE(TypeText("Edit8", "57000", false));
    ASSERT_TRUE(Click("Create_SDT_NITandButton"));
    EXPECT_EQ(Gauge("Gauge9"), 100);
    EXPECT_EQ(Text("Label156"), "IP Address: \t239.123.13.0");

    ASSERT_TRUE(SelectPage(4));
    ASSERT_TRUE(ip->CONgrid->isVisible());
    EXPECT_EQ(CellText(ip->CONgrid, 1, 1), " 239.123.13.0");
    EXPECT_EQ(CellText(ip->CONgrid, 2, 1), " 57000");
    EXPECT_EQ(CellText(ip->CONgrid, 3, 1), " IGMP");
    EXPECT_EQ(Trim(CellText(ip->CONgrid, 1, 2)), "");
    // The PID filter program: PIDs 0 .. 8190 of the port.
    EXPECT_EQ(DwordAt(QZnet.PidFilterStream[1], TPidFilterProgram::Count), 8191u);
    EXPECT_GE(ip->PFgrid->model()->rowCount(), 8192);
    EXPECT_FALSE(Trim(CellText(ip->PFgrid, 1, 8191)).empty());

    // An inserter changed on the page, then Clear PSI Editor: inserters 1 .. 3
    // on and reprogrammed, 4 .. 12 on with the user program and out of view.
    if (ip->Reprogramming[1]->isChecked()) {
        ASSERT_TRUE(Click("CheckBox44"));
    }
    if (!ip->UserDefined[1]->isChecked()) {
        ASSERT_TRUE(Click("CheckBox64"));
    }
    ASSERT_FALSE(PsiInserters[1][1].Reprogram);
    ASSERT_TRUE(PsiInserters[1][1].LoadUserPgm);
    ASSERT_TRUE(SelectPage(2));
    AnswerQuestion(true);
    ASSERT_TRUE(Click("ClearPSI_Button"));
    ASSERT_TRUE(SelectPage(4));
    for (size_t m = 1; m <= 12; ++m) {
        EXPECT_TRUE(ip->SwitchedOn[m]->isChecked()) << m;
        EXPECT_EQ(ip->Reprogramming[m]->isChecked(), m <= 3) << m;
        EXPECT_EQ(ip->UserDefined[m]->isChecked(), m > 3) << m;
        EXPECT_EQ(ip->SwitchedOn[m]->isVisible(), m <= 3) << m; // inserters 4 .. 12 hidden
    }
}

// The ASI remultiplexer view: the settings read back from the device head
// the computed TS tree; the run's converter report, PSI program and PID filter
// program are on the ASI programmer page.
TEST_F(CreationRunProgram, AsiViewRunShowsItsProgramsAndTheDeviceSettings)
{
    if (!outfix::HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed: the real-muxer stream needs it";
    emu::DeviceEmulator dev(emu::Kind::AsiRemultiplexer);
    emu::AsiState st = dev.Asi();
    st.SettingsByte = 0x60;         // NCO clock, 188-byte packets, PCR corrector off
    st.Dividers = {16, 15, 2, 1};   // 6 MHz
    dev.SetAsi(st);
    QZnet.CommandPort = dev.Port();

    LoadStreamIntoOutputOne();
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ720xTSRemultiplexerController1"));
    ASSERT_TRUE(SelectPage(0));
    ASSERT_TRUE(TypeText("IPCombo", "127.0.0.1"));
    ASSERT_TRUE(SelectPage(5));
    TAsiProgrammerPage* asi = Window()->AsiProgrammerPage;
    ASSERT_TRUE(asi->Panel9->isVisible());

    // Before any read-back the tree asks for one.
    ASSERT_TRUE(SelectPage(3));
    ASSERT_TRUE(Click("ViewComputedTSButton"));
    ASSERT_TRUE(Click("Create_SDT_NITandButton"));
    std::vector<std::string> settings = TsLineChildren();
    ASSERT_GE(settings.size(), 3u);
    EXPECT_EQ(settings[0], "   TS Remultiplexer with ASI Inputs      ");
    EXPECT_EQ(settings[1], "   NCO Frequency: ...     Use Read back Settings button to read settings");
    EXPECT_EQ(settings[2], "   PCR Corrector: ...                     on ASI Remultiplexer Programmer Page !");

    // Read back Settings on the ASI page, then the run again.
    ASSERT_TRUE(SelectPage(5));
    ASSERT_TRUE(Click("Button3"));
    TDiagnosticsPage* d = Window()->DiagnosticsPage;
    ASSERT_TRUE(RunUntil([&] { return TagOf(d->SpeedButton44) == 0 && TagOf(asi->Edit6) != 0; },
                         std::chrono::seconds(20)))
        << StatusLine();
    EXPECT_EQ(TagOf(asi->Label121), 0x60);
    EXPECT_EQ(TagOf(asi->Edit6), 6000000);
    ASSERT_TRUE(SelectPage(3));
    ASSERT_TRUE(Click("Create_SDT_NITandButton"));
    settings = TsLineChildren();
    ASSERT_GE(settings.size(), 3u);
    EXPECT_EQ(settings[0], "   TS Remultiplexer with ASI Inputs      TS Clock Source: NCO     Packet Format: 188");
    EXPECT_EQ(settings[1], "   NCO Frequency: 6 000 000 Hz     DataRate: 48 000 000 bit/s");
    EXPECT_EQ(settings[2], "   PCR Corrector: Switched Off     Use Read back Settings button to read settings.");
    // The View Computed TS button shows the same.
    ASSERT_TRUE(Click("ViewComputedTSButton"));
    ASSERT_TRUE(Click("ViewComputedTSButton"));
    EXPECT_EQ(TsLineChildren(), settings);

    // The ASI programmer page: the converter report, the PSI program and the
    // PID filter program of the input chosen.
    ASSERT_TRUE(SelectPage(5));
    const QStringList report = asi->Memo5->toPlainText().split('\n');
    ASSERT_EQ(report.size(), 9);
    EXPECT_EQ(report[0].toStdString(), " PSIinfo.dat file Converter");
    EXPECT_TRUE(report[5].startsWith(" Size of PSIpgm ") && report[5].endsWith(" Byte")) << report[5].toStdString();
    EXPECT_EQ(report[7].toStdString(), " (The ratio is selected by auto mode)");
    EXPECT_EQ(report[8].toStdString(),
              " PAT Repetition Time: " + std::to_string(2 * QZnet.PsiInfoStream.At(TPsiInfoImage::PatRepetition)) +
                  " ms (about)");
    EXPECT_EQ(CellText(asi->AsiPsiGrid, 1, 1), " " + std::to_string(2 * QZnet.PsiPgmStream.At(0)) + " ms");
    EXPECT_TRUE(GridShows(asi->AsiPsiGrid, AsiPsiProgramGrid(QZnet.PsiPgmStream)));
    ASSERT_TRUE(Click("RadioGroup3_2"));
    EXPECT_TRUE(GridShows(asi->AsiPdfGrid, AsiPidFilterGrid(QZnet.AsiPidFilterStream, 2)));
    EXPECT_EQ(CellText(asi->AsiPdfGrid, 0, 0), "  ASI Input-1"); // whichever input is shown
}

// The QZ-7206 view: the run's multiformat PID filter program is on the
// multiformat panel's StringGrid8.
TEST_F(CreationRunProgram, MultiformatViewRunShowsItsPidFilterProgram)
{
    if (!outfix::HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed: the real-muxer stream needs it";
    LoadStreamIntoOutputOne();
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ7206TSRemultiplexerController"));
    ASSERT_EQ(ControllerType, 2);
    ASSERT_TRUE(MultiformatSelected);
    TMultiformatPage* mf = Window()->MultiformatPage;
    for (int r = 1; r < mf->StringGrid8->model()->rowCount(); ++r)
        SetCellText(mf->StringGrid8, 1, r, "");
    ASSERT_TRUE(SelectPage(2));
    EXPECT_EQ(Text("Label160"), "QZ-7206 ASI+IP");
    ASSERT_TRUE(Click("AutoEditor_CreatePGM_Button"));
    EXPECT_EQ(Gauge("Gauge8"), 100);
    ASSERT_TRUE(SelectPage(5));
    ASSERT_TRUE(mf->Panel39->isVisible());
    ASSERT_GT(DwordAt(QZnet.PidFilterStream[1], TPidFilterProgram::Count), 0u);
    EXPECT_FALSE(Trim(CellText(mf->StringGrid8, 1, 1)).empty());
    EXPECT_TRUE(GridShows(mf->StringGrid8, Asi6PidFilterGrid(QZnet.PidFilterStream[1])));
}

// The TS Constructor page names the output chosen in the View menu.
TEST_F(CreationRunProgram, ConstructorPageNamesTheOutputChosen)
{
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
    ASSERT_TRUE(SelectPage(1));
    TTsConstructorPage* c = Window()->TsConstructorPage;
    ASSERT_TRUE(c->Label130->isVisible());
    EXPECT_EQ(Text("Label130"), "TS Output - 1");
    ASSERT_TRUE(ChooseMenu("View1", "ViewIPRemultiplexerModul3Controller1"));
    EXPECT_EQ(SelectedOutput, 3);
    EXPECT_EQ(c->Label130->text().toStdString(), "TS Output - 3");
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ720xTSRemultiplexerController1"));
    EXPECT_EQ(c->Label130->text().toStdString(), "QZ-720x ASI");
}

// A PAT row typed beyond the services of the output has no PMT slot behind it:
// the run refuses it by its row, reports the failure, and neither the PAT -
// PMT program nor the PID filter program holds anything for it.
TEST_F(CreationRunProgram, PatRowWithoutServiceMakesNoTable)
{
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
    ASSERT_NO_FATAL_FAILURE(LoadTwoServicesIntoOutputOne());
    ASSERT_TRUE(SelectPage(2));
    ASSERT_TRUE(FindAs<QRadioButton>("PMT_AutoRadioButton")->isChecked());
    ASSERT_TRUE(FindAs<QCheckBox>("AutoServiceId_CheckBox")->isChecked());
    ASSERT_TRUE(FindAs<QCheckBox>("FullRemapping_CheckBox")->isChecked());
    ASSERT_TRUE(Click("AutoEditor_CreatePGM_Button"));
    const Bytes made = SavedInserterProgram("ViewPAT_PgmButton", "two");
    const dvbdec::Pat patMade = dvbdec::DecodePat(made, true);
    ASSERT_EQ(patMade.count, 1);
    ASSERT_EQ(patMade.programs.size(), 3u); // the network entry and both services
    const auto filterMade = SavedPidFilterProgram("two");
    ASSERT_FALSE(filterMade.empty());

    // A third row: service 303 with its PMT on PID 4098.
    ASSERT_TRUE(SelectPage(2));
    ASSERT_TRUE(Click("PAT_ManRadioButton"));
    ASSERT_TRUE(TypeIntoCell("mPATgrid", 3, 1, "303"));
    ASSERT_TRUE(TypeIntoCell("mPATgrid", 3, 2, "4098"));
    ASSERT_TRUE(Click("AutoEditor_CreatePGM_Button"));
    EXPECT_NE(StatusLine().find("PAT row 3 (Service Id 303, PMT PID 4098)"), std::string::npos) << StatusLine();

    // The programs written: the PAT lists the two services as before, each
    // PMT is a service's own, and nothing else is on air.
    dvbdec::DvbpsiErrors().clear();
    const Bytes played = SavedInserterProgram("ViewPAT_PgmButton", "three");
    ASSERT_FALSE(played.empty());
    const dvbdec::Pat pat = dvbdec::DecodePat(played, true);
    EXPECT_EQ(pat.count, 1);
    EXPECT_EQ(pat.programs, patMade.programs);
    std::set<uint16_t> pids = {0, 0x1FFF}; // the PAT, and the null packets of the TS file
    for (const auto& [number, pmtPid] : pat.programs) {
        if (number == 0)
            continue;
        pids.insert(pmtPid);
        const dvbdec::Pmt pmt = dvbdec::DecodePmt(played, number, pmtPid, true);
        EXPECT_EQ(pmt.count, 1) << number;
        EXPECT_FALSE(pmt.streams.empty()) << number;
        for (const auto& [type, pid] : pmt.streams)
            EXPECT_NE(type, 0xFE) << number << " PID " << pid;
    }
    for (size_t at = 0; at + 188 <= played.size(); at += 188) {
        const uint16_t pid = uint16_t((played[at + 1] & 0x1F) << 8 | played[at + 2]);
        EXPECT_TRUE(pids.count(pid)) << "a packet on PID " << pid;
        if (pid == 0 && (played[at + 1] & 0x40)) {
            EXPECT_EQ(played[at + 5 + played[at + 4]], 0x00) << "a section other than the PAT on PID 0";
        }
    }
    EXPECT_TRUE(dvbdec::DvbpsiErrors().empty()) << dvbdec::DvbpsiErrors().front();

    // The PID filter program forwards what it forwarded before, and no input PID 0.
    const auto filter = SavedPidFilterProgram("three");
    EXPECT_EQ(filter, filterMade);
    for (const auto& [in, out, port] : filter)
        EXPECT_NE(in & 0x1FFF, 0u) << "input PID 0 forwarded to " << (out & 0x1FFF);
}

// The NIT the program makes by default (an empty output, the automatic NIT
// editor) is a whole section: network_descriptors_length and
// transport_stream_loop_length, each 0, and a section length that counts both.
TEST_F(CreationRunProgram, AutomaticNitIsAWholeSection)
{
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
    ASSERT_TRUE(SelectPage(3));
    ASSERT_TRUE(FindAs<QRadioButton>("NIT_Auto_RadioButton")->isChecked());
    ASSERT_TRUE(Click("Create_SDT_NITandButton"));
    const Bytes played = SavedInserterProgram("ViewNIT_PgmButton", "nit");
    ASSERT_GE(played.size(), 188u);

    // The first section on PID 16, checked field by field (libdvbpsi takes a
    // NIT without its transport_stream_loop_length).
    size_t at = 0;
    while (at + 188 <= played.size() &&
           !(((played[at + 1] & 0x1F) << 8 | played[at + 2]) == 0x10 && (played[at + 1] & 0x40)))
        at += 188;
    ASSERT_LE(at + 188, played.size()) << "no NIT section";
    const Bytes packet(played.begin() + std::ptrdiff_t(at), played.begin() + std::ptrdiff_t(at + 188));
    const size_t start = 5 + packet[4];
    ASSERT_LT(start + 3, packet.size());
    const Bytes section(packet.begin() + std::ptrdiff_t(start), packet.end());
    EXPECT_EQ(section[0], 0x40);
    const size_t length = size_t(section[1] & 0x0F) << 8 | section[2];
    ASSERT_GE(length, 13u) << "section_length";
    ASSERT_LE(3 + length, section.size());
    const size_t end = 3 + length - 4; // the CRC follows the loops
    const size_t networkLength = size_t(section[8] & 0x0F) << 8 | section[9];
    ASSERT_LE(10 + networkLength + 2, end) << "no room for transport_stream_loop_length";
    const size_t loop = 10 + networkLength;
    const size_t loopLength = size_t(section[loop] & 0x0F) << 8 | section[loop + 1];
    EXPECT_EQ(loop + 2 + loopLength, end) << "the loop lengths do not fill the section";
    EXPECT_EQ(networkLength, 0u);
    EXPECT_EQ(loopLength, 0u);
    EXPECT_EQ(length, 13u);
    EXPECT_EQ(tsfix::Crc32Mpeg2(section.data(), 3 + length), 0u) << "CRC";
    const dvbdec::Nit nit = dvbdec::DecodeNit(played, true);
    EXPECT_EQ(nit.count, 1);
    EXPECT_TRUE(nit.streams.empty());
}

// Replacing an output PMT with the PMT of an input TS whose report has no PMT
// area: confirmed, nothing is replaced, and the status line says why.
TEST_F(CreationRunProgram, ConstructorSaysWhyAConfirmedReplaceEndsEmpty)
{
    // A source report of two TSs: the first with services 21 and 22, the
    // second whose PAT lists two services but whose PMT area is missing.
    srcfix::ReportSpec first;
    first.sourceWord = 0x30000000;
    first.services = {{.sid = 21, .pmtPid = 0x100, .name = "One", .pcrPid = 0x101, .es = {{2, 0x101, {}}}},
                      {.sid = 22, .pmtPid = 0x110, .name = "Two", .pcrPid = 0x111, .es = {{2, 0x111, {}}}}};
    first.pids = {{0x100, 1000}, {0x101, 2000000}, {0x110, 1000}, {0x111, 2000000}};
    srcfix::ReportSpec second = first;
    second.tsId = 2;
    second.name = "Damaged";
    TMemoryStream source;
    InitSourceReport(source, 7, "", 0);
    for (const srcfix::ReportSpec* spec : {&first, &second}) {
        TMemoryStream block = srcfix::MakeTsReport(*spec);
        ASSERT_TRUE(InsertTSReport(source, block, AppendPosition));
    }
    const uint32_t secondBlock = DwordAt(source, 4);
    ASSERT_GT(secondBlock, 0x1000u);
    SetDwordAt(source, secondBlock + TTsReport::PmtPointer, 0);
    const std::string file = PathOf("Sources/damaged.srp");
    ASSERT_TRUE(source.SaveToFile(file));

    ASSERT_TRUE(SelectPage(0));
    ChooseFile(file);
    ASSERT_TRUE(ChooseMenu("Load_from", "Load_SourceReport"));
    ASSERT_TRUE(AddServicesToOutputOne({"Service Id: 21"}));
    const std::vector<uint8_t> output = QZnet.OutputTsStream[1].Bytes();

    ASSERT_TRUE(ClickTreeItem("TreeView1", "PMT PID: 0   h0000   Service Id: 0"));
    AnswerQuestion(true);
    ASSERT_TRUE(ClickTreeItem("TreeView2", "   Service Id: 21   h0015"));
    ASSERT_FALSE(QuestionsAsked().empty());
    EXPECT_NE(QuestionsAsked().back().find("with Selected PMT"), std::string::npos) << QuestionsAsked().back();
    EXPECT_EQ(StatusLine(), "Replace PMT with ...   The Selected Input TS has no PMT area: nothing replaced !");
    EXPECT_EQ(QZnet.OutputTsStream[1].Bytes(), output);
}

// The ES grid of the table editor paints the rows of remapped PIDs yellow from
// column 1 on, as the PID filter grid does.
TEST_F(CreationRunProgram, EsGridPaintsRemappedRowsYellow)
{
    ASSERT_TRUE(SelectPage(3));
    ASSERT_TRUE(Click("ViewES_EditorButton"));
    ASSERT_TRUE(Click("ES_ManRadioButton"));
    EXPECT_TRUE(TypeIntoCell("PFgrid2", 1, 1, "200"));
    EXPECT_TRUE(TypeIntoCell("PFgrid2", 1, 2, "100"));
    EXPECT_TRUE(TypeIntoCell("PFgrid2", 1, 3, "58000"));
    EXPECT_TRUE(TypeIntoCell("PFgrid2", 2, 1, "300"));
    EXPECT_TRUE(TypeIntoCell("PFgrid2", 2, 2, "300"));
    EXPECT_TRUE(TypeIntoCell("PFgrid2", 2, 3, "58000"));
    ASSERT_TRUE(Click("Create_SDT_NITandButton"));
    auto* grid = FindAs<QTableView>("PFgrid2");
    ASSERT_NE(grid, nullptr);
    const auto text = [grid](int row, int col) {
        return grid->model()->data(grid->model()->index(row, col)).toString().toStdString();
    };
    ASSERT_EQ(text(1, 4), " R");
    ASSERT_NE(text(2, 4), " R");
    const QColor yellow(0xF0, 0xF0, 0x00); // $F0F0
    const auto background = [grid](int row, int col) {
        return grid->model()->data(grid->model()->index(row, col), Qt::BackgroundRole).value<QBrush>().color();
    };
    for (int c = 1; c < grid->model()->columnCount(); ++c) {
        EXPECT_EQ(background(1, c), yellow) << "row 1, column " << c;
        EXPECT_NE(background(2, c), yellow) << "row 2, column " << c;
    }
    EXPECT_NE(background(1, 0), yellow); // the fixed column keeps its colour
}

// The descriptor grid's fixed cells take the colour of the view shown.
TEST_F(CreationRunProgram, DescriptorGridFixedColoursFollowTheView)
{
    ASSERT_TRUE(SelectPage(3));
    auto* grid = FindAs<QTableWidget>("StringGrid2");
    ASSERT_NE(grid, nullptr);
    const auto background = [grid](int row, int col) {
        return grid->model()->data(grid->model()->index(row, col), Qt::BackgroundRole).value<QBrush>().color();
    };
    const struct {
        const char* button;
        QColor fixed, cells;
    } views[] = {{"SDT_ViewButton", QColor(0x60, 0xC4, 0xCF), QColor(0xA9, 0xF1, 0xF3)},  // $CFC460, $F3F1A9
                 {"NIT_ViewButton", QColor(0x8E, 0xA2, 0xE6), QColor(0xD0, 0xD9, 0xF4)}}; // $E6A28E, $F4D9D0
    for (const auto& v : views) {
        SCOPED_TRACE(v.button);
        ASSERT_TRUE(Click(v.button));
        ASSERT_TRUE(grid->isVisible());
        EXPECT_EQ(background(0, 1), v.fixed);
        EXPECT_EQ(background(1, 0), v.fixed);
        EXPECT_EQ(background(0, 0), v.fixed);
        EXPECT_EQ(background(1, 1), v.cells);
    }
}

// A PAT row typed beyond the PMTs while the PMT editor is manual or on "Do not
// modify PMTs" has no PMT slot behind it either: the run refuses the row in
// both modes and both views, and no program plays a second PAT: the IP
// remultiplexer's PAT - PMT inserter program and every PAT of the ASI
// remultiplexer's PSI program list the two services only.
TEST_F(CreationRunProgram, PatRowWithoutPmtSlotIsRefusedInEveryPmtMode)
{
    const std::string ipView = "ViewQZ760xIPRemultiplexerandStreamerController1";
    ASSERT_TRUE(ChooseMenu("View1", ipView));
    ASSERT_NO_FATAL_FAILURE(LoadTwoServicesIntoOutputOne());
    ASSERT_TRUE(SelectPage(2));
    ASSERT_TRUE(Click("AutoEditor_CreatePGM_Button"));
    const dvbdec::Pat made = dvbdec::DecodePat(SavedInserterProgram("ViewPAT_PgmButton", "made"), true);
    ASSERT_EQ(made.programs.size(), 3u); // the network entry and both services

    for (const std::string mode : {"PMT_ManRadioButton", "PMT_DonotModifyRadioButton"}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(ChooseMenu("View1", ipView));
        ASSERT_NO_FATAL_FAILURE(RunWithPatRowWithoutPmtSlot(mode));
        ExpectOnePat(SavedInserterProgram("ViewPAT_PgmButton", "played"), made.programs);

        ASSERT_TRUE(ChooseMenu("View1", "ViewQZ720xTSRemultiplexerController1"));
        ASSERT_NO_FATAL_FAILURE(RunWithPatRowWithoutPmtSlot(mode));
        ExpectOnePat(outfix::PlayedPackets(QZnet.PsiPgmStream), made.programs);
    }
}

// The multiformat remultiplexer's PAT - PMT inserter, programmed after a run
// that refused a PAT row without a PMT slot: the device's flash holds one PAT,
// the one of the two services.
TEST_F(CreationRunProgram, MultiformatInserterGetsOnePatAfterARefusedRow)
{
    emu::DeviceEmulator dev(emu::Kind::Multiformat);
    QZnet.CommandPort = dev.Port();
    ASSERT_NO_FATAL_FAILURE(LoadTwoServicesIntoOutputOne());
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ7206TSRemultiplexerController"));
    ASSERT_TRUE(SelectPage(0));
    ASSERT_TRUE(TypeText("IPCombo", "127.0.0.1"));
    ASSERT_TRUE(SelectPage(2));
    ASSERT_TRUE(Click("AutoEditor_CreatePGM_Button"));
    ASSERT_NO_FATAL_FAILURE(RunWithPatRowWithoutPmtSlot("PMT_DonotModifyRadioButton"));

    // Inserter 1 reprogrammed and switched on, the others switched off.
    ASSERT_TRUE(SelectPage(5));
    TMultiformatPage* m = Window()->MultiformatPage;
    ASSERT_TRUE(m && m->Panel39->isVisible());
    ASSERT_TRUE(ChooseMenu("View1", "ViewOutputInserter1121")); // inserters 4 .. 12 shown
    const auto set = [this](QCheckBox* box, bool on) {
        return box->isChecked() == on ? ::testing::AssertionSuccess() : Click(box->objectName().toStdString());
    };
    for (size_t i = 0; i < 12; ++i) {
        ASSERT_TRUE(set(m->CheckBox82to93[i], i == 0));
        ASSERT_TRUE(set(m->CheckBox94to105[i], i == 0));
        ASSERT_TRUE(set(m->CheckBox106to117[i], false));
    }
    AnswerQuestion(true);
    ASSERT_TRUE(Click("Load_ASI6_PSIpgm_Button"));
    RunFor(std::chrono::milliseconds(50));
    ASSERT_TRUE(RunUntil(
        [&] {
            return m->Machine.Stopped() && FormRd && !FormRd->Busy() && !Window()->ASI6PgmTimer->Enabled() &&
                   !Window()->DevicePanel->AnswerTimer->Enabled();
        },
        std::chrono::seconds(90)))
        << StatusLine();
    ASSERT_TRUE(m->Machine.Succeeded) << StatusLine();

    const emu::Asi6Memory mem = dev.Asi6Program();
    ASSERT_TRUE(mem.Inserters[0].On);
    Bytes played;
    for (uint32_t b = mem.Inserters[0].Start; b <= mem.Inserters[0].Stop; ++b) {
        const auto block = mem.Flash.find(b);
        ASSERT_NE(block, mem.Flash.end()) << b;
        // The device keeps a slot's control bytes ahead of its packet.
        played.insert(played.end(), block->second.begin() + 4, block->second.begin() + 4 + 188);
    }
    ExpectOnePat(played, {{0, 0x10}, {1000, 103}, {1500, 153}});
}

// The output replaced by an input TS without a NIT of its own (constructor
// "Add", the TS item), every editor automatic: the NIT each device plays is
// the empty NIT with both loop lengths, never a section without them.
TEST_F(CreationRunProgram, AutomaticNitOfAnOutputWithoutNitIsTheEmptyNit)
{
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
    const std::string ts = PathOf("Sources/TS_Files/services.ts");
    const tsfix::Bytes bytes = tsfix::TwoServiceStream();
    std::ofstream(ts, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(LoadTsFile(ts, "Service Id: 102"));
    ASSERT_TRUE(SelectPage(1));
    ASSERT_TRUE(Click("RadioButton2"));
    ASSERT_TRUE(ClickTreeItem("TreeView1", "TS-1   TS Identifier: "));
    AnswerQuestion(true);
    ASSERT_TRUE(ClickTreeItem("TreeView2", "TS Identifier: "));
    ASSERT_EQ(StatusLine(), "The Output - 1 TS replaced");

    ASSERT_TRUE(SelectPage(3));
    ASSERT_TRUE(FindAs<QRadioButton>("NIT_Auto_RadioButton")->isChecked());
    ASSERT_TRUE(Click("Create_SDT_NITandButton"));
    EXPECT_EQ(Text("Panel8"), "NIT is created from Constructed TS");
    ExpectEmptyNits(SavedInserterProgram("ViewNIT_PgmButton", "nit"));

    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ720xTSRemultiplexerController1"));
    ASSERT_TRUE(SelectPage(3));
    ASSERT_TRUE(Click("Create_SDT_NITandButton"));
    ExpectEmptyNits(outfix::PlayedPackets(QZnet.PsiPgmStream));
}

// A fresh table report holds the empty NIT: in the ASI remultiplexer view with
// "Do not modify NIT" (a table the device keeps playing) the PSI program plays
// the empty NIT on PID 16, and no PAT but the real one.
TEST_F(CreationRunProgram, FreshTableReportPlaysTheEmptyNitAndOnePat)
{
    ASSERT_NO_FATAL_FAILURE(LoadTwoServicesIntoOutputOne());
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ720xTSRemultiplexerController1"));
    ASSERT_TRUE(SelectPage(3));
    ASSERT_TRUE(Click("NIT_ViewButton"));
    ASSERT_TRUE(ScrollIntoView("NIT_DonotModifyRadioButton"));
    ASSERT_TRUE(Click("NIT_DonotModifyRadioButton"));
    ASSERT_TRUE(Click("Create_SDT_NITandButton"));
    const TMemoryStream& report = QZnet.TableReportStream[1];
    const int64_t nit = TableAreaOffset(report, TTableReport::NitPointer);
    ASSERT_EQ(DwordAt(report, nit + TTableReport::HeaderMode), 0x80000004u); // do not modify
    const Bytes played = outfix::PlayedPackets(QZnet.PsiPgmStream);
    ExpectOnePat(played, {{0, 0x10}, {1000, 103}, {1500, 153}});
    ExpectEmptyNits(played);
}
