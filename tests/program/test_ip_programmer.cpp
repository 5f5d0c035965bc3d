// The IP Remultiplexer Programmer page as a user drives it, against the device
// emulator over real UDP on the loopback: an output's programs made in the
// window, loaded into the device from the page and read back through the
// "Read back Program from Device" menu; and a device that drops, delays,
// duplicates or cuts its answers.
#include "DeviceEmulator.h"
#include "fixtures/DvbpsiDecode.h"
#include "fixtures/SanitizerBuild.h"
#include "fixtures/TsFixtures.h"
#include "IpDeviceSetup.h"
#include "LinkTaken.h"
#include "ProgramFixture.h"

#include "common/forms/Ansi.h"
#include "common/forms/Timer.h"
#include "common/IniFile.h"
#include "construction/DevicePrograms.h"
#include "construction/forms/ConstructorDialogs.h"
#include "construction/forms/GridModel.h"
#include "device/clock/forms/DataRatePage.h"
#include "device/forms/DiagnosticsPage.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/ip/forms/PsiEditorPanel.h"
#include "device/ip/IpProgramTables.h"
#include "device/link/forms/FormRd.h"
#include "device/link/LinkTiming.h"
#include "shell/forms/FormR.h"
#include "state/forms/Confirm.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QBrush>
#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTime>
#include <QTreeWidget>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>

#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <set>
#include <tuple>

namespace {

constexpr int IpProgrammerTab = 4;
constexpr int DataRateTab = 6;
constexpr int DiagnosticsTab = 7;


std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool StartsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

using Entry = std::tuple<uint32_t, uint32_t, uint32_t>; // input PID, output word, port

// A PID filter program's entries as the device keeps them: input PIDs without
// flag bits, output words without the no-entry bit, ports of the window only.
std::multiset<Entry> PidEntries(const TMemoryStream& program, int32_t offset)
{
    std::multiset<Entry> out;
    const int32_t count = PidFilterEntryCount(program);
    for (int32_t k = 0; k < count; ++k) {
        const int64_t at = 256 + 6 * static_cast<int64_t>(k);
        const uint32_t in = program.At(at) | program.At(at + 1) << 8;
        const uint32_t o = program.At(at + 2) | program.At(at + 3) << 8;
        const uint32_t port = program.At(at + 4) | program.At(at + 5) << 8;
        if (static_cast<int32_t>(port) >= offset && static_cast<int32_t>(port) < offset + TsPortWindow &&
            !(o & 0x2000))
            out.insert({in & 0x1FFF, o & 0xDFFF, port});
    }
    return out;
}

using Connection = std::tuple<uint32_t, uint32_t, bool, std::string>; // address, port, IGMP, name

std::set<Connection> Connections(const TMemoryStream& list)
{
    std::set<Connection> out;
    for (int64_t k = 0; k < TIpConnectionList::EntryCount; ++k) {
        const int64_t at = k * 20;
        const uint32_t address = list.At(at) | list.At(at + 1) << 8 | list.At(at + 2) << 16 |
                                 static_cast<uint32_t>(list.At(at + 3)) << 24;
        const uint32_t word = list.At(at + 4) | list.At(at + 5) << 8 | list.At(at + 6) << 16;
        if ((word & 0xFFFF) == 0)
            continue;
        std::string name;
        for (int64_t i = 0; i < 12; ++i)
            name.push_back(static_cast<char>(list.At(at + 8 + i)));
        while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
            name.pop_back();
        out.insert({address, word & 0xFFFF, (word & 0x30000) == 0x20000, name});
    }
    return out;
}

class IpProgrammerProgram : public TProgramFixture {
protected:
    void BeforeStart() override
    {
        ASSERT_TRUE(PrepareIpDevice(dev_, PathOf("Settings/DO7602d.ini")));
        LinkTiming.FastReadTimerMs = 1;
    }

    TIpProgrammerPage* Page() const { return Window()->IpProgrammerPage; }

    // The IP remultiplexer's controller view, the device's address typed in,
    // the programmer page.
    void ReachThePage()
    {
        ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
        ASSERT_TRUE(SelectPage(0));
        ASSERT_TRUE(TypeText("IPCombo", "127.0.0.1"));
        ASSERT_EQ(QZnet.DeviceIp, "127.0.0.1");
        ASSERT_TRUE(SelectPage(IpProgrammerTab));
    }

    // Output 1's tables and programs made in the window: a TS file analysed,
    // both services into output 1, the tables created.
    void CreateOutputPrograms()
    {
        ASSERT_TRUE(SelectPage(0));
        ASSERT_NO_FATAL_FAILURE(LoadTwoServicesIntoOutputOne());
        ASSERT_TRUE(SelectPage(2));
        ASSERT_TRUE(Click("AutoEditor_CreatePGM_Button"));
    }


    // A connection list file of three inputs, loaded through the Load from menu.
    void LoadConnectionListFile()
    {
        const std::string file = PathOf("IP_PGM/IPconPGM/inputs.ini");
        std::ofstream(file) << "[Project]\nProject Name=IP Connection List\n[IP Connection List]\n"
                               "IP Address-1=239.1.1.1\nPort Number-1=1234\nIGMP-1=2\nComment-1=Multicast 1\n"
                               "IP Address-2=10.0.0.5\nPort Number-2=5000\nIGMP-2=0\nComment-2=Studio A\n"
                               "IP Address-3=239.1.1.2\nPort Number-3=1236\nIGMP-3=2\nComment-3=Multicast 2\n";
        ChooseFile(file);
        ASSERT_TRUE(ChooseMenu("Load_from", "LoadIPConnectionListinifrom1"));
        ASSERT_EQ(StatusLine(), file + "  file loaded.");
    }

    // The machines have ended and no exchange is out.
    bool Idle() const
    {
        return !Window()->ProgrammerTimer->Enabled() && !Window()->ReadTimer->Enabled() && FormRd && !FormRd->Busy();
    }
    bool RunToTheEnd(std::chrono::seconds limit = std::chrono::seconds(60))
    {
        return RunUntil([this] { return Idle(); }, limit);
    }

    // Ticks the three boxes of inserter m as a user does.
    void SetInserter(int m, bool on, bool reprogram, bool user)
    {
        const QCheckBox* boxes[] = {Page()->SwitchedOn[static_cast<size_t>(m)],
                                    Page()->Reprogramming[static_cast<size_t>(m)],
                                    Page()->UserDefined[static_cast<size_t>(m)]};
        const bool want[] = {on, reprogram, user};
        for (int i = 0; i < 3; ++i)
            if (boxes[i]->isChecked() != want[i]) {
                ASSERT_TRUE(Click(boxes[i]->objectName().toStdString()));
            }
    }

    emu::DeviceEmulator dev_ {emu::Kind::IpRemultiplexer};
    std::string warning_;
};

} // namespace

// PFgrid edited with Modify and Apply and Close: the typed entry becomes the
// program, and its row is painted as remapped through the grid's model.
TEST_F(IpProgrammerProgram, PidFilterGridEditedBecomesTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(ReachThePage());
    ASSERT_TRUE(Click("SpeedButton36"));
    ASSERT_TRUE(TypeIntoCell("PFgrid", 1, 1, "100"));
    ASSERT_TRUE(TypeIntoCell("PFgrid", 1, 2, "200"));
    ASSERT_TRUE(TypeIntoCell("PFgrid", 1, 3, "57001"));
    ASSERT_TRUE(TypeIntoCell("PFgrid", 2, 1, "300")); // no output PID: left out
    ASSERT_TRUE(Click("SpeedButton37"));
    const TMemoryStream& program = QZnet.PidFilterStream[1];
    ASSERT_EQ(program.Size(), 256 + 6);
    const uint8_t entry[6] = {100, 0, 200, 0, 57001 & 0xFF, 57001 >> 8};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(program.At(256 + i), entry[i]) << i;
    EXPECT_EQ(program.At(188), 1);
    const QAbstractItemModel* model = Page()->PFgrid->model();
    // A row per entry and ten numbered rows for new entries.
    EXPECT_EQ(model->rowCount(), 1 + 11);
    EXPECT_EQ(CellText(Page()->PFgrid, 0, 11), " 11");
    EXPECT_EQ(CellText(Page()->PFgrid, 4, 1), " R");
    EXPECT_EQ(CellText(Page()->PFgrid, 1, 2), "");
    for (int c = 1; c < 5; ++c) {
        const QVariant shown = model->data(model->index(1, c), Qt::BackgroundRole);
        ASSERT_TRUE(shown.isValid()) << c;
        EXPECT_EQ(BgrFromColor(shown.value<QBrush>().color()), 0x00F0F0u) << c;
        EXPECT_FALSE(model->data(model->index(2, c), Qt::BackgroundRole).isValid()) << c;
    }
}

// Text typed into a cell and not confirmed with Enter (the speed buttons take
// no focus) is taken by Apply and Close of both editing grids. Redraw and
// Load show or send the program held: the grid's open editor is closed
// first, so it cannot write its text into the redrawn grid later.
TEST_F(IpProgrammerProgram, UnconfirmedCellTextBeforeTheGridCommands)
{
    ASSERT_NO_FATAL_FAILURE(ReachThePage());
    auto editorOpen = [this](const char* grid) {
        for (const QLineEdit* e : Find(grid)->findChildren<QLineEdit*>())
            if (e->isVisible())
                return true;
        return false;
    };
    auto cell = [this](const char* grid, int row, int col) {
        return ToAnsi(FindAs<QTableView>(grid)->model()->index(row, col).data().toString());
    };

    ASSERT_TRUE(Click("SpeedButton36"));
    ASSERT_TRUE(TypeIntoCell("PFgrid", 1, 1, "100"));
    ASSERT_TRUE(TypeIntoCell("PFgrid", 1, 2, "200"));
    ASSERT_TRUE(TypeIntoCell("PFgrid", 1, 3, "57001", false));
    ASSERT_TRUE(Click("SpeedButton37"));
    ASSERT_EQ(PidFilterEntryCount(QZnet.PidFilterStream[1]), 1);
    EXPECT_EQ(QZnet.PidFilterStream[1].At(256 + 4) | QZnet.PidFilterStream[1].At(256 + 5) << 8, 57001);
    EXPECT_FALSE(editorOpen("PFgrid"));

    ASSERT_TRUE(Click("SpeedButton30"));
    ASSERT_TRUE(TypeIntoCell("CONgrid", 1, 1, "239.1.1.9"));
    ASSERT_TRUE(TypeIntoCell("CONgrid", 1, 2, "1234", false));
    ASSERT_TRUE(Click("SpeedButton39"));
    const std::set<Connection> list = Connections(QZnet.ConnectionListStream);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::get<0>(*list.begin()), 0xEF010109u);
    EXPECT_EQ(std::get<1>(*list.begin()), 1234u);
    EXPECT_FALSE(editorOpen("CONgrid"));

    struct Case {
        const char* Grid;
        const char* Modify;
        const char* Command;
        bool Asks;          // answered No
        const char* Shown;  // cell (2, 1) once another cell is chosen
    };
    const Case cases[] = {
        {"PFgrid", "SpeedButton36", "SpeedButton38", false, ""},
        {"PFgrid", "SpeedButton36", "SpeedButton35", true, "777"}, // the grid is not redrawn
        {"CONgrid", "SpeedButton30", "SpeedButton40", false, ""},
        {"CONgrid", "SpeedButton30", "SpeedButton29", true, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.Grid) + " " + k.Command);
        ASSERT_TRUE(Click(k.Modify));
        ASSERT_TRUE(TypeIntoCell(k.Grid, 2, 1, "777", false));
        if (k.Asks)
            AnswerQuestion(false);
        ASSERT_TRUE(Click(k.Command));
        EXPECT_FALSE(editorOpen(k.Grid));
        ASSERT_TRUE(ClickCell(k.Grid, 3, 1));
        EXPECT_EQ(cell(k.Grid, 2, 1), k.Shown);
    }
    EXPECT_EQ(PidFilterEntryCount(QZnet.PidFilterStream[1]), 1);
    EXPECT_EQ(Connections(QZnet.ConnectionListStream), list);
}

TEST_F(IpProgrammerProgram, OutputProgramsLoadedAndReadBackEqual)
{
    ASSERT_NO_FATAL_FAILURE(CreateOutputPrograms());
    ASSERT_NO_FATAL_FAILURE(ReachThePage());
    ASSERT_NO_FATAL_FAILURE(LoadConnectionListFile());

    // The connection list into the device, and back.
    const std::set<Connection> loaded = Connections(QZnet.ConnectionListStream);
    ASSERT_EQ(loaded.size(), 3u);
    AnswerQuestion(true);
    ASSERT_TRUE(Click("SpeedButton29"));
    ASSERT_TRUE(RunToTheEnd()) << StatusLine();
    EXPECT_EQ(StatusLine(), "IP Connection Manager successfully beprogrammed.");
    EXPECT_EQ(dev_.Ip().Memory.Connections.size(), 3u);
    EXPECT_TRUE(StartsWith(FileBytes(PathOf("IP_PGM/IPconPGM/Connect.ini")), "[Project]"));
    AnswerQuestion(true);
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "ReadIPConnectionList1"));
    ASSERT_TRUE(RunToTheEnd()) << StatusLine();
    EXPECT_EQ(StatusLine(), "IP Connection Manager program successfully red back.");
    EXPECT_EQ(Connections(QZnet.ConnectionListStream), loaded);
    EXPECT_EQ(Page()->CONgrid->item(1, 1)->text().trimmed().isEmpty(), false);

    // The PID filter program of output 1 into the device, and back.
    const TMemoryStream& program = QZnet.PidFilterStream[1];
    const std::multiset<Entry> sent = PidEntries(program, QZnet.TsPortOffset);
    ASSERT_FALSE(sent.empty());
    AnswerQuestion(true);
    ASSERT_TRUE(Click("SpeedButton35"));
    ASSERT_TRUE(RunToTheEnd()) << StatusLine();
    EXPECT_EQ(StatusLine(), "PID Filter - 1 successfully programmed.");
    const std::string dpi = FileBytes(PathOf("IP_PGM/PIDf_PGM/PIDfilt1.dpi"));
    ASSERT_GE(dpi.size(), 256u);
    EXPECT_TRUE(StartsWith(dpi, "TOVERNALIS LTD. PID Filter PGM-1"));
    AnswerQuestion(true);
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "ReadbackPIDFilterprogram1"));
    ASSERT_TRUE(RunToTheEnd(std::chrono::seconds(120))) << StatusLine();
    EXPECT_EQ(StatusLine(), "Read back PID Filter program successfully completed.");
    EXPECT_EQ(PidEntries(QZnet.PidFilterStream[1], QZnet.TsPortOffset), sent);
    EXPECT_GT(Page()->PFgrid->model()->rowCount(), static_cast<int>(sent.size()));

    // The PAT - PMT, SDT and NIT inserters of output 1 into the device; the
    // TDT - TOT inserter only switched off.
    for (int m = 1; m <= 3; ++m)
        ASSERT_NO_FATAL_FAILURE(SetInserter(m, true, true, false));
    ASSERT_NO_FATAL_FAILURE(SetInserter(4, false, false, true));
    EXPECT_TRUE(PsiInserters[1][1].Reprogram);
    AnswerQuestion(true);
    ASSERT_TRUE(Click("Load_PSI_Pgm_SpeedButton"));
    ASSERT_TRUE(RunToTheEnd(std::chrono::seconds(120))) << StatusLine();
    EXPECT_TRUE(StartsWith(StatusLine(), "PSI Inserter programming process successfully completed.")) << StatusLine();
    EXPECT_TRUE(dev_.Ip().Memory.Inserters[0][0].On);

    // Each read back: its companion TS file is the loaded one, byte for byte,
    // and an independent decoder finds the tables in it.
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "Readback_IP_PSI_" + std::to_string(k)));
        ASSERT_TRUE(RunToTheEnd()) << StatusLine();
        EXPECT_NE(StatusLine().find("Read back PSI Inserter program completed. The program is in the PSI Editor."),
                  std::string::npos)
            << StatusLine();
        const std::string loadedTs = FileBytes(PathOf("IP_PGM/PSI_PGM/Oins_10" + std::to_string(k) + ".ts"));
        const std::string readTs = FileBytes(PathOf("IP_PGM/PSI_PGM/RbackPSI/Roin_10" + std::to_string(k) + ".ts"));
        ASSERT_FALSE(loadedTs.empty());
        EXPECT_EQ(readTs, loadedTs);
        // The editor shows the read-back program, one row per slot.
        EXPECT_EQ(Page()->PsiEditor->PSIgrid->model()->rowCount(), QZnet.InserterProgramStream.Size() / 256 + 11);
    }
    const std::string pat = FileBytes(PathOf("IP_PGM/PSI_PGM/RbackPSI/Roin_101.ts"));
    const dvbdec::Bytes patBytes(pat.begin(), pat.end());
    const dvbdec::Pat decoded = dvbdec::DecodePat(patBytes);
    ASSERT_GT(decoded.count, 0);
    std::set<uint16_t> numbers;
    for (const auto& [number, pmtPid] : decoded.programs) {
        numbers.insert(number);
        if (number == 0)
            continue; // the network PID
        const dvbdec::Pmt pmt = dvbdec::DecodePmt(patBytes, number, pmtPid);
        EXPECT_GT(pmt.count, 0) << number;
        EXPECT_FALSE(pmt.streams.empty()) << number;
    }
    EXPECT_EQ(numbers.count(0) + 2, numbers.size());
    const std::string sdt = FileBytes(PathOf("IP_PGM/PSI_PGM/RbackPSI/Roin_102.ts"));
    const dvbdec::Sdt services = dvbdec::DecodeSdt(dvbdec::Bytes(sdt.begin(), sdt.end()));
    ASSERT_GT(services.count, 0);
    std::set<std::string> names;
    for (const auto& s : services.services)
        names.insert(std::get<3>(s));
    EXPECT_EQ(names, (std::set<std::string> {"First", "Second"}));
}

TEST_F(IpProgrammerProgram, EraseAllAndSingleCommandsReachTheDevice)
{
    ASSERT_NO_FATAL_FAILURE(ReachThePage());
    AnswerQuestion(true);
    ASSERT_TRUE(Click("PIDFilter1_4ErasingButton"));
    ASSERT_TRUE(RunToTheEnd()) << StatusLine();
    EXPECT_EQ(StatusLine(), "PID Filter - 1 ... 4 successfully erased");
    AnswerQuestion(true);
    ASSERT_TRUE(Click("PSI1_4_ErasingButton"));
    ASSERT_TRUE(RunToTheEnd()) << StatusLine();
    EXPECT_EQ(StatusLine(), "PSID Inserter - 1 ... 4 successfully erased");

    // A new TS port offset typed and applied; "No" puts the edit back.
    ASSERT_TRUE(TypeText("Edit4", "58 000", false));
    AnswerQuestion(false);
    ASSERT_TRUE(Click("SetTSOffset_Button"));
    EXPECT_EQ(Page()->Edit4->text().toStdString(), "  57000");
    ASSERT_TRUE(TypeText("Edit4", "58000", false));
    AnswerQuestion(true);
    ASSERT_TRUE(Click("SetTSOffset_Button"));
    ASSERT_TRUE(RunUntil([&] { return dev_.Ip().TsPortOffset == 58000; })) << StatusLine();
    EXPECT_EQ(QZnet.TsPortOffset, 58000);
    ASSERT_TRUE(RunToTheEnd());

    // The input filter as ticked.
    if (!Page()->CheckBox31->isChecked()) {
        ASSERT_TRUE(Click("CheckBox31"));
    }
    if (Page()->CheckBox30->isChecked()) {
        ASSERT_TRUE(Click("CheckBox30"));
    }
    AnswerQuestion(true);
    ASSERT_TRUE(Click("SetInputFilterButton"));
    ASSERT_TRUE(RunUntil([&] { return dev_.Ip().InputFilter == 0x04; })) << StatusLine();
    ASSERT_TRUE(RunToTheEnd());
}

// ---- a misbehaving device -----------------------------------------------------------------

namespace {

struct FaultCase {
    const char* name;
    emu::Faults faults;
    bool allFail; // every run must end in failure
};

class IpProgrammerFaults : public IpProgrammerProgram, public ::testing::WithParamInterface<FaultCase> {
protected:
    void BeforeStart() override
    {
        IpProgrammerProgram::BeforeStart();
        // An answer the device gives comes within these waits on any machine;
        // a held answer comes only after the run has ended.
        LinkTiming.SendToWaitMs = LinkTiming.FastSendToWaitMs = LinkTiming.QueryWaitMs = 1500;
    }
};

} // namespace

TEST_P(IpProgrammerFaults, ThePageReportsTheFailureNeverSuccess)
{
    const FaultCase& fc = GetParam();
    ASSERT_NO_FATAL_FAILURE(CreateOutputPrograms());
    ASSERT_NO_FATAL_FAILURE(ReachThePage());
    const std::multiset<Entry> sent = PidEntries(QZnet.PidFilterStream[1], QZnet.TsPortOffset);
    for (int m = 1; m <= 2; ++m)
        ASSERT_NO_FATAL_FAILURE(SetInserter(m, true, true, false));

    struct Run {
        const char* what;
        std::function<void()> start;
        std::string success;                   // the success text (its beginning)
        std::function<bool()> done;            // the device really holds the program
    };
    const Run runs[] = {
        {"PID filter",
         [&] {
             AnswerQuestion(true);
             ASSERT_TRUE(Click("SpeedButton35"));
         },
         "PID Filter - 1 successfully programmed.",
         [&] {
             std::multiset<Entry> held;
             const emu::IpState s = dev_.Ip();
             for (const emu::IpPidEntry& e : s.Memory.PidFilters[0])
                 if (!(e.Out & 0x2000))
                     held.insert({e.In & 0x1FFFu, e.Out & 0xDFFFu, e.Port});
             return held == sent;
         }},
        {"PSI inserters",
         [&] {
             AnswerQuestion(true);
             ASSERT_TRUE(Click("Load_PSI_Pgm_SpeedButton"));
         },
         "PSI Inserter programming process successfully completed.",
         [&] {
             const emu::IpState s = dev_.Ip();
             const auto& inserters = s.Memory.Inserters[0];
             return inserters[0].On && inserters[1].On &&
                    s.Memory.PsiBlocks[0].size() ==
                        static_cast<size_t>(PsiInserters[1][1].BlockCount + PsiInserters[1][2].BlockCount);
         }},
        {"PSI read back",
         [&] { ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "Readback_IP_PSI_1")); },
         "Read back PSI data saved as",
         [&] {
             return FileBytes(PathOf("IP_PGM/PSI_PGM/RbackPSI/Roin_101.ts")) ==
                    FileBytes(PathOf("IP_PGM/PSI_PGM/Oins_101.ts"));
         }},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        dev_.SetFaults(fc.faults);
        ASSERT_NO_FATAL_FAILURE(run.start());
        ASSERT_TRUE(RunToTheEnd(std::chrono::seconds(90))) << "the run did not end: " << StatusLine();
        dev_.SetFaults({});
        dev_.ReleaseHeld(); // late answers, after the run
        RunFor(std::chrono::milliseconds(100));
        const std::string status = StatusLine();
        EXPECT_FALSE(status.empty());
        if (StartsWith(status, run.success)) {
            EXPECT_TRUE(run.done()) << "success reported, but the device does not hold it: " << status;
        }
        if (fc.allFail) {
            EXPECT_FALSE(StartsWith(status, run.success)) << status;
        } else {
            // Copies of answers change nothing: the run succeeds.
            EXPECT_TRUE(StartsWith(status, run.success)) << status;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, IpProgrammerFaults,
    ::testing::Values(FaultCase {"Dropped", {.Silent = true}, true},
                      FaultCase {"DroppedMidRun", {.Silent = true, .FromAnswer = 2}, true},
                      FaultCase {"Delayed", {.Held = true}, true},
                      FaultCase {"DelayedMidRun", {.Held = true, .FromAnswer = 2}, true},
                      FaultCase {"Duplicated", {.Duplicate = true}, false},
                      FaultCase {"Truncated", {.TruncateTo = 20}, true},
                      FaultCase {"TruncatedMidRun", {.TruncateTo = 20, .FromAnswer = 2}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the PSI inserter load's warning, the editor --------------------------------------

namespace {

class MisalignedInserters : public IpProgrammerProgram {
protected:
    void BeforeStart() override
    {
        IpProgrammerProgram::BeforeStart();
        TIniFile ini(PathOf("Settings/DO7602d.ini"));
        ini.WriteString("PSI Inserter-1", "Output Inserter-2 Start Address", "1000");
        ASSERT_TRUE(ini.UpdateFile());
    }
};

} // namespace

TEST_F(MisalignedInserters, ThePsiLoadWarnsOfAnAreaOffItsSector)
{
    ASSERT_NO_FATAL_FAILURE(ReachThePage());
    ASSERT_EQ(PsiInserters[1][2].StartAddress, 1000);
    ASSERT_NO_FATAL_FAILURE(SetInserter(2, true, true, false));
    AnswerQuestion(false);
    ASSERT_TRUE(Click("Load_PSI_Pgm_SpeedButton"));
    ASSERT_FALSE(QuestionsAsked().empty());
    EXPECT_EQ(StatusLine(), "Load PSI Inserter program ...   - Cancel.");
    EXPECT_FALSE(QZnet.UserBreak);
    RunFor(std::chrono::milliseconds(100));
    EXPECT_EQ(dev_.LogCount(), 0u);
    // The warning stood on the status line while the question was asked.
    ConfirmYesNo = [this](const QString&, QPoint) {
        warning_ = StatusLine();
        return false;
    };
    ASSERT_TRUE(Click("Load_PSI_Pgm_SpeedButton"));
    EXPECT_NE(warning_.find("Number of modules to reprogram: 1"), std::string::npos) << warning_;
    EXPECT_NE(warning_.find("memory area of inserter 2 does not begin on a memory sector"), std::string::npos)
        << warning_;
}

TEST_F(IpProgrammerProgram, ThePsiEditorLoadsCompilesAndSavesPrograms)
{
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
    ASSERT_TRUE(SelectPage(6));
    // Three packets of a TS file: three slots with the waiting value 1.
    const std::string ts = PathOf("IP_PGM/PSI_PGM/three.ts");
    {
        using namespace tsfix;
        TsMux mux(1'000'000);
        mux.AddSections(0x0000, 40'000, {Pat({.transportStreamId = 7, .programs = {{1, 0x100}}})});
        const Bytes b = mux.Build(3);
        std::ofstream(ts, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                  static_cast<std::streamsize>(b.size()));
    }
    ChooseFile(ts);
    ASSERT_TRUE(ChooseMenu("Load_from", "LoadPSIInserterProgramToEditor"));
    EXPECT_EQ(StatusLine(), ts + "  file loaded.   File Format: ts packets");
    const QAbstractItemModel* grid = Page()->PsiEditor->PSIgrid->model();
    const auto cell = [grid](int row, int col) { return grid->data(grid->index(row, col)).toString(); };
    ASSERT_EQ(grid->rowCount(), 3 + 11);
    EXPECT_EQ(cell(1, 1), "47");
    EXPECT_TRUE(cell(4, 1).isEmpty());

    // Compiled with the automatic rules (waiting time 1 ms, continuity counter
    // by the device), saved, loaded again.
    ASSERT_TRUE(Click("CompilePSIEditorButton"));
    EXPECT_EQ(cell(1, 206), "00");
    EXPECT_EQ(cell(1, 207), "01");
    EXPECT_EQ(cell(1, 208), "01");
    const std::string doi = PathOf("IP_PGM/PSI_PGM/edited.doi");
    ChooseFile(doi);
    ASSERT_TRUE(ChooseMenu("Saveasmenu1", "SavePSIEditorProgramas1"));
    EXPECT_EQ(StatusLine(), "PSI Inserter Program saved as  " + doi);
    EXPECT_EQ(FileBytes(doi).size(), 3u * 256 + 8448);
    EXPECT_EQ(FileBytes(PathOf("IP_PGM/PSI_PGM/edited.ts")).size(), (3u + 32) * 188);
    ChooseFile(doi);
    ASSERT_TRUE(ChooseMenu("Load_from", "LoadPSIInserterProgramToEditor"));
    EXPECT_EQ(StatusLine(), doi + "  file loaded.   File Format: PSI program");
    EXPECT_EQ(grid->rowCount(), 3 + 11);

    // A file of neither kind is refused; cancel changes nothing.
    std::ofstream(PathOf("IP_PGM/PSI_PGM/junk.ts")) << "junk";
    ChooseFile(PathOf("IP_PGM/PSI_PGM/junk.ts"));
    ASSERT_TRUE(ChooseMenu("Load_from", "LoadPSIInserterProgramToEditor"));
    EXPECT_NE(StatusLine().find("Not found syncron byte (h47) !"), std::string::npos);
    EXPECT_EQ(grid->rowCount(), 3 + 11);
    CancelFileDialog();
    ASSERT_TRUE(ChooseMenu("Load_from", "LoadPSIInserterProgramToEditor"));
    EXPECT_EQ(StatusLine(), "Load PSI Inserter Program to Editor    - Cancel.");

    // The PAT - PMT inserter program of output 1 (an empty table report: no slots).
    ASSERT_TRUE(Click("ViewPAT_PgmButton"));
    EXPECT_EQ(Page()->PsiEditor->Label152->text(), "TS Output - 1  PAT - PMT Inserter Program");
}

TEST_F(IpProgrammerProgram, OneDialogueAtATimeAndTheReadBackStops)
{
    ASSERT_NO_FATAL_FAILURE(ReachThePage());
    // A long read-back runs (2048 ports); a second command is refused.
    AnswerQuestion(true);
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "ReadbackPIDFilterprogram1"));
    ASSERT_TRUE(RunUntil([this] { return StatusLine().find("Reading Port Number") != std::string::npos; }))
        << StatusLine();
    const size_t before = dev_.LogCount();
    const size_t asked = QuestionsAsked().size();
    ASSERT_TRUE(Click("PIDFilter1_4ErasingButton"));
    // The refusal is on the status line at once (no question asked), unless
    // the running read back has already written its next progress line over it.
    const auto refusedOrOverwritten = [this] {
        const std::string s = StatusLine();
        return s == "The device link is busy with the IP read back !     The command was not sent: wait for its end, "
                    "then repeat the command." ||
               s.find("Reading Port Number") != std::string::npos;
    };
    EXPECT_TRUE(refusedOrOverwritten()) << StatusLine();
    // So is a new TS port offset: the edit shows the offset in use again.
    const int32_t offset = QZnet.TsPortOffset;
    ASSERT_TRUE(TypeText("Edit4", "58000", false));
    ASSERT_TRUE(Click("SetTSOffset_Button"));
    EXPECT_TRUE(refusedOrOverwritten()) << StatusLine();
    EXPECT_EQ(QuestionsAsked().size(), asked);
    EXPECT_EQ(QZnet.TsPortOffset, offset);
    EXPECT_EQ(Page()->Edit4->text().toStdString(), "  " + std::to_string(offset));
    // "Stop Read back ..." ends it; no erase command went out.
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "StopReadback1"));
    ASSERT_TRUE(RunToTheEnd()) << StatusLine();
    EXPECT_EQ(StatusLine(), "Stop Read back !  (User break)");
    for (const emu::Datagram& d : dev_.Log())
        EXPECT_FALSE(d.Bytes.size() > 26 && d.Bytes[22] == 0xE0 && (d.Bytes[25] == 0x12 || d.Bytes[25] == 0x15))
            << "an erase or TS port offset command was sent";
    EXPECT_GE(dev_.LogCount(), before);
}

// The View menu: the page's panel is enabled only in the IP remultiplexer's
// view; the page and the PSI editor name the output chosen there, or the ASI
// device of the ASI views.
TEST_F(IpProgrammerProgram, TheControllerViewEnablesThePageAndNamesTheOutput)
{
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
    ASSERT_TRUE(ChooseMenu("View1", "ViewIPRemultiplexerModul3Controller1"));
    ASSERT_TRUE(SelectPage(IpProgrammerTab));
    const struct {
        const char* item;
        bool enabled;
        const char* name;
    } views[] = {
        {"ViewQZ760xIPRemultiplexerandStreamerController1", true, "TS Output - 3"},
        {"ViewMulticastNetworkAnalyzer1", false, "TS Output - 3"},
        {"ViewQZ720xTSRemultiplexerController1", false, "QZ-720x ASI"},
        {"ViewQZ7206TSRemultiplexerController", false, "QZ-7206 ASI+IP"},
        // Back to the IP device: the ticked output is chosen again.
        {"ViewQZ760xIPRemultiplexerandStreamerController1", true, "TS Output - 3"},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.item);
        ASSERT_TRUE(ChooseMenu("View1", v.item));
        EXPECT_EQ(Page()->Panel7->isEnabled(), v.enabled);
        EXPECT_TRUE(Page()->Label132->isVisible());
        EXPECT_EQ(Page()->Label132->text().toStdString(), v.name);
        EXPECT_EQ(Page()->PsiEditor->Label167->text().toStdString(), v.name);
        // A user reaches the page's commands only where the panel is enabled.
        if (v.enabled) {
            AnswerQuestion(false);
            EXPECT_TRUE(Click("SetTSOffset_Button"));
        } else {
            EXPECT_FALSE(Click("SetTSOffset_Button"));
        }
    }
    ASSERT_TRUE(ChooseMenu("View1", "ViewIPRemultiplexerModul2Controller1"));
    EXPECT_EQ(Page()->Label132->text().toStdString(), "TS Output - 2");
    EXPECT_EQ(Page()->Label47->text().toStdString(), "PID Filter - 2  Programmer");
    ASSERT_TRUE(SelectPage(DataRateTab));
    EXPECT_TRUE(Page()->PsiEditor->Label167->isVisible());
    EXPECT_EQ(Page()->PsiEditor->Label167->text().toStdString(), "TS Output - 2");
}

// A PSI read back writes the sector table into the report memo of the
// Diagnostics page, which it shows beside the narrowed rate chart even when the
// last diagnostics run had hidden it.
TEST_F(IpProgrammerProgram, ThePsiReadBackShowsTheSectorTableOnTheDiagnosticsPage)
{
    ASSERT_NO_FATAL_FAILURE(ReachThePage());
    TDiagnosticsPage* diagnostics = Window()->DiagnosticsPage;
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    ASSERT_TRUE(Click("SpeedButton32")); // Run: the memo hidden, the chart widened
    EXPECT_FALSE(diagnostics->Memo6->isVisible());
    EXPECT_EQ(diagnostics->Chart5->minimumWidth(), 848);
    ASSERT_TRUE(SelectPage(IpProgrammerTab)); // stops the run
    ASSERT_TRUE(RunToTheEnd());
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "Readback_IP_PSI_2"));
    ASSERT_TRUE(RunToTheEnd()) << StatusLine();
    EXPECT_NE(StatusLine().find("Read back PSI Inserter program completed."), std::string::npos) << StatusLine();
    EXPECT_FALSE(diagnostics->Memo6->isHidden());
    EXPECT_EQ(diagnostics->Chart5->minimumWidth(), 464);
    const std::string memo = ToAnsi(diagnostics->Memo6->toPlainText());
    EXPECT_NE(memo.find(" PSI Inserter - 1  Flash Memory Sector Table"), std::string::npos) << memo;
    EXPECT_NE(memo.find(" Output Inserter-2 Start Address"), std::string::npos) << memo;
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    EXPECT_TRUE(diagnostics->Memo6->isVisible());
}

// The single commands of the page while the device link waits for another
// answer: not sent, and the status line says so.
TEST_F(IpProgrammerProgram, SingleCommandsOnABusyLinkAreNotDroppedSilently)
{
    ASSERT_NO_FATAL_FAILURE(ReachThePage());
    const int32_t offset = QZnet.TsPortOffset;
    const uint8_t filter = dev_.Ip().InputFilter;
    ASSERT_TRUE(TypeText("Edit4", "58000", false));
    if (!Page()->CheckBox30->isChecked()) {
        ASSERT_TRUE(Click("CheckBox30"));
    }
    // The device's answer to the query is held back: the link stays busy
    // until the test lets it go.
    LinkTiming.QueryWaitMs = 60000;
    dev_.SetFaults({.Held = true});
    ASSERT_TRUE(Click("Button2"));
    ASSERT_TRUE(FormRd->Busy());
    const std::string busy = "The device link is busy with a device command !     The command was not sent: wait for "
                             "its end, then repeat the command.";
    ASSERT_TRUE(Click("SetTSOffset_Button")); // refused before its question
    EXPECT_EQ(StatusLine(), busy);
    EXPECT_EQ(QZnet.TsPortOffset, offset);
    EXPECT_EQ(Page()->Edit4->text().toStdString(), "  " + std::to_string(offset));
    EXPECT_EQ(PanelColor(Page()->Panel49), 0xA0B0B0u);
    ASSERT_TRUE(Click("SetInputFilterButton"));
    EXPECT_EQ(StatusLine(), busy);
    EXPECT_EQ(PanelColor(Page()->Panel50), 0xA0B0B0u);
    dev_.SetFaults({});
    dev_.ReleaseHeld();
    ASSERT_TRUE(RunToTheEnd()) << StatusLine();
    for (const emu::Datagram& d : dev_.Log())
        EXPECT_FALSE(d.Bytes.size() > 26 && d.Bytes[22] == 0xE0 && (d.Bytes[25] == 0x15 || d.Bytes[25] == 0x10))
            << "a command went out on the busy link";
    EXPECT_EQ(dev_.Ip().InputFilter, filter);
    // Once the link is free the same command goes out.
    ASSERT_TRUE(TypeText("Edit4", "58000", false));
    AnswerQuestion(true);
    ASSERT_TRUE(Click("SetTSOffset_Button"));
    ASSERT_TRUE(RunUntil([&] { return dev_.Ip().TsPortOffset == 58000; })) << StatusLine();
    ASSERT_TRUE(RunToTheEnd());
}

// ---- the page refresh, the program file's date, a diagnostics cycle ------------------

namespace {

struct SentPidEntry {
    uint8_t Mask = 0;
    uint16_t Port = 0, In = 0, Out = 0;
};

// The PID filter entries (E0 11) of the command frames the device received,
// decoded from the datagrams' blocks.
std::vector<SentPidEntry> SentPidEntries(const std::vector<emu::Datagram>& log)
{
    std::vector<SentPidEntry> out;
    for (const emu::Datagram& d : log) {
        const std::vector<uint8_t>& b = d.Bytes;
        for (size_t at = 22; at + 3 <= b.size();) {
            const size_t length = static_cast<size_t>(b[at + 1] << 8 | b[at + 2]);
            if (at + 3 + length > b.size())
                break;
            const uint8_t* p = b.data() + at + 3;
            if (b[at] == 0xE0 && length == 8 && p[0] == 0x11)
                out.push_back({p[1], static_cast<uint16_t>(p[2] << 8 | p[3]), static_cast<uint16_t>(p[4] << 8 | p[5]),
                               static_cast<uint16_t>(p[6] << 8 | p[7])});
            at += 3 + length;
        }
    }
    return out;
}

std::string Grouped(int32_t v)
{
    std::string digits = std::to_string(v), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ' ';
        out += digits[i];
    }
    return out;
}

} // namespace

// The page shows the created program arranged: the entries the device gets
// carry input PIDs without flag bits, and the page names their port range.
TEST_F(IpProgrammerProgram, ThePageRefreshArrangesThePidFilterProgram)
{
    ASSERT_NO_FATAL_FAILURE(CreateOutputPrograms());
    ASSERT_NO_FATAL_FAILURE(ReachThePage());
    const size_t before = dev_.LogCount();
    AnswerQuestion(true);
    ASSERT_TRUE(Click("SpeedButton35"));
    ASSERT_TRUE(RunToTheEnd()) << StatusLine();
    ASSERT_EQ(StatusLine(), "PID Filter - 1 successfully programmed.");
    std::vector<emu::Datagram> log = dev_.Log();
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(before));
    int32_t low = 65536, high = -1;
    size_t programmed = 0;
    for (const SentPidEntry& e : SentPidEntries(log)) {
        EXPECT_EQ(e.Mask, 0x01);
        if (e.In == 0x0000 && e.Out == 0xA000)
            continue; // a free port of the window
        ++programmed;
        EXPECT_EQ(e.In & 0xE000, 0) << std::hex << e.In;
        EXPECT_EQ(e.Out & 0x2000, 0) << std::hex << e.Out;
        low = std::min<int32_t>(low, e.Port);
        high = std::max<int32_t>(high, e.Port);
    }
    ASSERT_GT(programmed, 0u);
    EXPECT_EQ(Page()->Label49->text().toStdString(), "TS Port min:    " + Grouped(low));
    EXPECT_EQ(Page()->Label50->text().toStdString(), "TS Port max:   " + Grouped(high));
    EXPECT_EQ(Page()->Panel45->text().toStdString(), "OK");
}

// A program file's saving date is named once, in the locale's short date and
// long time.
TEST_F(IpProgrammerProgram, TheProgramFileLoadNamesItsDateOnce)
{
    ASSERT_NO_FATAL_FAILURE(ReachThePage());
    std::vector<uint8_t> file(256 + 12, 0);
    const std::string ident = "TOVERNALIS LTD. PID Filter PGM-1";
    std::copy(ident.begin(), ident.end(), file.begin());
    const double saved = 45000.5; // 15 March 2023, 12:00 local time
    std::memcpy(file.data() + 192, &saved, sizeof saved);
    const uint8_t entries[] = {0x00, 0x01, 0x00, 0x01, 0xA9, 0xDE, 0x01, 0x01, 0x2C, 0x01, 0xAA, 0xDE};
    std::copy(std::begin(entries), std::end(entries), file.begin() + 256);
    const std::string path = PathOf("IP_PGM/PIDf_PGM/dated.dpi");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    ChooseFile(path);
    ASSERT_TRUE(ChooseMenu("Load_from", "LoadPIDFilterPGM"));
    const QLocale locale;
    const std::string date = ToAnsi(locale.toString(QDate(2023, 3, 15), QLocale::ShortFormat) + "   " +
                                    locale.toString(QTime(12, 0, 0), QLocale::LongFormat));
    EXPECT_EQ(StatusLine(), path + "  file loaded.   File Size: 268 Byte.   Date of last saving:   " + date);
    EXPECT_EQ(PidFilterEntryCount(QZnet.PidFilterStream[1]), 2);
}

// A diagnostics cycle started while a PSI inserter load runs keeps out of the
// load's exchanges: the load ends as it would alone, the cycle runs after it;
// the one-time report is refused with a message.
TEST_F(IpProgrammerProgram, TheDiagnosticsCycleWaitsForARunningLoad)
{
    ASSERT_NO_FATAL_FAILURE(CreateOutputPrograms());
    ASSERT_NO_FATAL_FAILURE(ReachThePage());
    for (int m = 1; m <= 3; ++m)
        ASSERT_NO_FATAL_FAILURE(SetInserter(m, true, true, false));
    AnswerQuestion(true);
    ASSERT_TRUE(Click("Load_PSI_Pgm_SpeedButton"));
    ASSERT_TRUE(Page()->DialogueRunning());
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    TDiagnosticsPage* d = Window()->DiagnosticsPage;
    ASSERT_TRUE(d->OutputBoxes[1]->isChecked());
    // The one-time report is refused between two of the load's exchanges.
    ASSERT_TRUE(RunUntil([&] { return !FormRd->Busy() || !Page()->DialogueRunning(); }));
    ASSERT_TRUE(Page()->DialogueRunning()) << "the load ended too soon";
    ASSERT_TRUE(Click("SpeedButton34"));
    EXPECT_EQ(StatusLine(), "The device link is busy with the IP programmer !     The command was not sent: wait for "
                            "its end, then repeat the command.");
    const int drawn = static_cast<int>(d->LineSeries[1]->count());
    ASSERT_TRUE(Click("SpeedButton32")); // Run
    int drawnWhileLoading = 0;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntil(
        [&] {
            if (!Page()->DialogueRunning())
                return true;
            drawnWhileLoading = static_cast<int>(d->LineSeries[1]->count()) - drawn;
            return false;
        },
        std::chrono::seconds(120)))
        << StatusLine();
    const auto lasted = std::chrono::steady_clock::now() - started;
    ASSERT_GT(lasted, std::chrono::milliseconds(1500)) << "the load ended before a cycle was due";
    EXPECT_EQ(drawnWhileLoading, 0);
    EXPECT_TRUE(StartsWith(StatusLine(), "PSI Inserter programming process successfully completed.")) << StatusLine();
    const emu::IpState held = dev_.Ip();
    for (int m = 0; m < 3; ++m)
        EXPECT_TRUE(held.Memory.Inserters[0][static_cast<size_t>(m)].On) << m;
    EXPECT_EQ(held.Memory.PsiBlocks[0].size(),
              static_cast<size_t>(PsiInserters[1][1].BlockCount + PsiInserters[1][2].BlockCount +
                                  PsiInserters[1][3].BlockCount));
    EXPECT_EQ(held.Memory.WritesUnerased, 0u);
    // The cycle goes on after the load.
    ASSERT_TRUE(RunUntil([&] { return static_cast<int>(d->LineSeries[1]->count()) > drawn; },
                         std::chrono::seconds(10)));
    ASSERT_TRUE(Click("SpeedButton31")); // Stop
    ASSERT_TRUE(RunToTheEnd());
}

// ---- commands that found the link taken ----------------------------------------------------

namespace {

// The refusal while a user's device query holds the link.
const std::string BusyLink = "The device link is busy with a device command !     The command was not sent: wait for "
                             "its end, then repeat the command.";

// Whether the device received a command frame with this command byte.
bool CommandSent(const std::vector<emu::Datagram>& log, uint8_t command)
{
    for (const emu::Datagram& d : log)
        if (d.Bytes.size() > 26 && d.Bytes[22] == 0xE0 && d.Bytes[25] == command)
            return true;
    return false;
}

} // namespace

// The Data Rate page's two commands pressed while a PSI inserter load runs,
// between two of the load's exchanges (the link is free of an exchange then,
// but the load holds it): the command is refused at once with the reason, no
// question is asked, nothing is sent, its lamp stays as it was, and the load takes
// its own answers and ends as it would alone.
TEST_F(IpProgrammerProgram, DataRateCommandsPressedDuringALoadLeaveItsAnswersAlone)
{
    ASSERT_NO_FATAL_FAILURE(CreateOutputPrograms());
    ASSERT_NO_FATAL_FAILURE(ReachThePage());
    for (int m = 1; m <= 3; ++m)
        ASSERT_NO_FATAL_FAILURE(SetInserter(m, true, true, false));
    const struct {
        const char* button;
        uint8_t command;
    } commands[] = {{"LoadDataRatePgmButton", 0x27}, {"PCRcorrButton", 0x30}};
    const std::string busy = "The device link is busy with the IP programmer !     The command was not sent: wait "
                             "for its end, then repeat the command.";
    for (const auto& c : commands) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(SelectPage(IpProgrammerTab));
        AnswerQuestion(true);
        ASSERT_TRUE(Click("Load_PSI_Pgm_SpeedButton"));
        ASSERT_TRUE(Page()->DialogueRunning());
        ASSERT_TRUE(SelectPage(DataRateTab));
        QLabel* lamp = c.command == 0x27 ? Window()->DataRatePage->Panel84 : Window()->DataRatePage->Panel14;
        const size_t asked = QuestionsAsked().size();
        // Between two of the load's exchanges.
        ASSERT_TRUE(RunUntil([&] { return !FormRd->Busy() || !Page()->DialogueRunning(); }));
        ASSERT_TRUE(Page()->DialogueRunning()) << "the load ended too soon";
        QWidget* button = Find(c.button);
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        const uint32_t shown = PanelColor(lamp);
        QTest::mouseClick(button, Qt::LeftButton); // its handler has run when the click returns
        EXPECT_EQ(StatusLine(), busy);
        EXPECT_EQ(QuestionsAsked().size(), asked);
        EXPECT_EQ(PanelColor(lamp), shown);
        ASSERT_TRUE(RunToTheEnd(std::chrono::seconds(120))) << StatusLine();
        EXPECT_TRUE(StartsWith(StatusLine(), "PSI Inserter programming process successfully completed.")) << StatusLine();
        EXPECT_EQ(PanelColor(lamp), shown);
        EXPECT_FALSE(CommandSent(dev_.Log(), c.command));
    }
}

// The page's dialogues confirmed while another exchange holds the link (taken
// while the question was open, or before a read back that asks nothing): each
// is refused with the reason, and the other exchange keeps its request state.
TEST_F(IpProgrammerProgram, DialoguesStartedWhileTheLinkIsTakenAreRefused)
{
    ASSERT_NO_FATAL_FAILURE(ReachThePage());
    ASSERT_NO_FATAL_FAILURE(LoadConnectionListFile());
    const auto fixtureConfirm = ConfirmYesNo;
    const struct {
        const char* menu; // null: a button of the page
        const char* item;
        bool takenBefore; // the link is taken before the click, not while the question is open
    } roads[] = {
        {nullptr, "SpeedButton29", false},
        {nullptr, "SpeedButton35", false},
        {nullptr, "PIDFilter1_4ErasingButton", false},
        {nullptr, "PSI1_4_ErasingButton", false},
        {nullptr, "Load_PSI_Pgm_SpeedButton", false},
        {nullptr, "Load_PSI_Pgm_SpeedButton", true},
        {"ReadbackprogramfromDevice1", "ReadIPConnectionList1", false},
        {"ReadbackprogramfromDevice1", "ReadbackPIDFilterprogram1", false},
        {"ReadbackprogramfromDevice1", "Readback_IP_PSI_1", true},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(std::string(r.item) + (r.takenBefore ? ", taken before" : ", taken in the question"));
        ASSERT_TRUE(RunToTheEnd()) << StatusLine();
        // A dialogue that finds the link taken before its click is refused
        // before its question.
        const bool asks = !r.takenBefore && std::string(r.item) != "Readback_IP_PSI_1";
        if (r.takenBefore) {
            // The answer is held back: the link stays taken through the click.
            LinkTiming.QueryWaitMs = 60000;
            dev_.SetFaults({.Held = true});
            ASSERT_TRUE(TakeTheLink());
            ConfirmYesNo = fixtureConfirm;
        } else {
            ConfirmYesNo = TakingTheLinkInTheQuestion(fixtureConfirm);
        }
        if (asks)
            AnswerQuestion(true);
        ASSERT_TRUE(r.menu ? ChooseMenu(r.menu, r.item) : Click(r.item));
        EXPECT_EQ(StatusLine(), BusyLink);
        EXPECT_EQ(QZnet.RequestState, rsDeviceQuery);
        EXPECT_FALSE(Page()->DialogueRunning());
        EXPECT_FALSE(Window()->ProgrammerTimer->Enabled() || Window()->ReadTimer->Enabled());
        dev_.SetFaults({});
        dev_.ReleaseHeld();
        ASSERT_TRUE(RunToTheEnd()) << StatusLine();
    }
    ConfirmYesNo = fixtureConfirm;
    // Only the queries reached the device.
    for (const emu::Datagram& d : dev_.Log())
        EXPECT_EQ(d.Bytes.size(), 26u) << "a command went out";
}

// After a read back of the PID filter program the page names the port range
// of the program read, also when the device holds no entry: the range of a
// program shown before does not stay.
TEST_F(IpProgrammerProgram, AReadBackShowsThePortsOfTheProgramItRead)
{
    ASSERT_NO_FATAL_FAILURE(ReachThePage());
    // A program of one entry on port 1234, outside the device's port window.
    std::vector<uint8_t> file(256 + 6, 0);
    const std::string ident = "TOVERNALIS LTD. PID Filter PGM-1";
    std::copy(ident.begin(), ident.end(), file.begin());
    const uint8_t entry[] = {0x00, 0x01, 0x00, 0x01, 1234 & 0xFF, 1234 >> 8};
    std::copy(std::begin(entry), std::end(entry), file.begin() + 256);
    const std::string path = PathOf("IP_PGM/PIDf_PGM/port1234.dpi");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    ChooseFile(path);
    ASSERT_TRUE(ChooseMenu("Load_from", "LoadPIDFilterPGM"));
    ASSERT_EQ(Page()->Label49->text().toStdString(), "TS Port min:    1 234");
    ASSERT_EQ(Page()->Panel45->text().toStdString(), "Port Number Error !");

    AnswerQuestion(true);
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "ReadbackPIDFilterprogram1"));
    ASSERT_TRUE(RunToTheEnd(std::chrono::seconds(120))) << StatusLine();
    ASSERT_EQ(StatusLine(), "Read back PID Filter program successfully completed.");
    EXPECT_EQ(PidFilterEntryCount(QZnet.PidFilterStream[1]), 0);
    const std::string offset = Grouped(QZnet.TsPortOffset);
    EXPECT_EQ(Page()->Label49->text().toStdString(), "TS Port min:    " + offset);
    EXPECT_EQ(Page()->Label50->text().toStdString(), "TS Port max:   " + offset);
    EXPECT_EQ(Page()->Panel45->text().toStdString(), "OK");
}
