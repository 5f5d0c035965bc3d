// The multiformat remultiplexer's panel (QZ-7206) as a user drives it, against
// the device emulator over real UDP on the loopback: the controller view chosen
// through the View menu, the device address typed into IPCombo, the PID filter
// program edited in StringGrid8, loaded and read back, the PSI inserters
// programmed, switched and read back, the settings sent and the status query.
#include "ProgramFixture.h"

#include "construction/OutputFixtures.h"
#include "DeviceEmulator.h"
#include "fixtures/DvbpsiDecode.h"
#include "fixtures/TsFixtures.h"
#include "LinkTaken.h"

#include "common/forms/Ansi.h"
#include "common/forms/RadioGroupBox.h"
#include "common/forms/Timer.h"
#include "common/MemoryStream.h"
#include "common/StreamHelpers.h"
#include "construction/forms/ConstructorDialogs.h"
#include "construction/forms/GridModel.h"
#include "construction/PsiInserter.h"
#include "device/forms/DeviceControls.h"
#include "device/forms/DevicePanel.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/ip/forms/PsiEditorPanel.h"
#include "device/link/forms/FormRd.h"
#include "device/link/LinkTiming.h"
#include "device/multiformat/forms/MultiformatPage.h"
#include "device/multiformat/MultiformatProgrammingMachine.h"
#include "shell/forms/FormR.h"
#include "state/forms/Confirm.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <tuple>

namespace {

namespace fs = std::filesystem;

constexpr int AsiProgrammerTab = 5;
constexpr uint32_t Green = 0x20B040;
constexpr uint32_t InserterGreen = 0x20D040;

std::string Text(const QPlainTextEdit* m) { return ToAnsi(m->toPlainText()); }

std::vector<uint8_t> FileBytes(const std::string& name)
{
    std::vector<uint8_t> b;
    ReadWholeFile(name, b);
    return b;
}

using Entry = std::tuple<uint32_t, uint32_t, uint32_t>; // input PID, output PID, input number

// The entries of a PID filter program (PIDs in 13 bits).
std::multiset<Entry> Entries(const TMemoryStream& p)
{
    std::multiset<Entry> e;
    const uint32_t n = static_cast<uint32_t>(std::max<int64_t>(0, (p.Size() - 256) / 6));
    for (uint32_t k = 0; k < n; ++k) {
        const int64_t at = 256 + 6 * int64_t(k);
        const uint32_t in = p.At(at) | (uint32_t(p.At(at + 1)) << 8);
        const uint32_t out = p.At(at + 2) | (uint32_t(p.At(at + 3)) << 8);
        const uint32_t port = p.At(at + 4) | (uint32_t(p.At(at + 5)) << 8);
        e.insert({in & 0x1FFF, out & 0x1FFF, port & 0x0F});
    }
    return e;
}

class MultiformatPanel : public TProgramFixture {
protected:
    void BeforeStart() override
    {
        // The designed ticks of the device's dialogues.
        LinkTiming.StepIntervalPercent = 100;
    }

    // The multiformat view, the device's address typed on the device panel,
    // then the ASI Remultiplexer Programmer page.
    void Use(emu::DeviceEmulator& e)
    {
        QZnet.CommandPort = e.Port();
        ASSERT_TRUE(ChooseMenu("View1", "ViewQZ7206TSRemultiplexerController"));
        ASSERT_TRUE(SelectPage(0));
        ASSERT_TRUE(TypeText("IPCombo", "127.0.0.1"));
        ASSERT_EQ(QZnet.DeviceIp, "127.0.0.1");
        ASSERT_TRUE(SelectPage(AsiProgrammerTab));
        ASSERT_TRUE(Mf()->Panel39->isVisible());
    }

    TMultiformatPage* Mf() const { return Window()->MultiformatPage; }

    // The machine stopped and the link free.
    bool Idle() const
    {
        return Mf()->Machine.Stopped() && FormRd && !FormRd->Busy() && !Window()->ASI6PgmTimer->Enabled() &&
               !Window()->DevicePanel->AnswerTimer->Enabled();
    }
    // Runs until idle; the status line texts shown meanwhile are kept in Seen.
    bool RunUntilIdle(std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        Seen.clear();
        auto look = [this] {
            const std::string s = StatusLine();
            if (Seen.empty() || Seen.back() != s)
                Seen.push_back(s);
        };
        RunFor(std::chrono::milliseconds(50));
        return RunUntil(
            [&] {
                look();
                return Idle();
            },
            limit);
    }
    std::vector<std::string> Seen;
    bool WasShown(const std::string& text) const { return std::find(Seen.begin(), Seen.end(), text) != Seen.end(); }

    // Types into a cell of StringGrid8 as a user does with Modify down.
    void TypeIntoCell(int row, int col, const std::string& text)
    {
        ASSERT_TRUE(TProgramFixture::TypeIntoCell("StringGrid8", row, col, text));
    }

    // Ticks or unticks a box as a user does: a click when it differs.
    ::testing::AssertionResult SetBox(QCheckBox* box, bool on)
    {
        if (box->isChecked() == on)
            return ::testing::AssertionSuccess();
        return Click(ToAnsi(box->objectName()));
    }

    // The creation run's input: the two services of a stream an outside muxer
    // made, put into output 1 on the TS Constructor page.
    void LoadStreamIntoOutputOne()
    {
        const std::string ts = PathOf("Sources/TS_Files/two.ts");
        const std::string cmd = outfix::TwoProgramCommand(ts);
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        ASSERT_TRUE(LoadTsFile(ts, "Service Id: 12"));
        ASSERT_TRUE(AddServicesToOutputOne({"Service Id: 11", "Service Id: 12"}));
    }

    // A user program of three slots: two PAT packets and a PMT packet.
    std::string MakeUserProgram()
    {
        tsfix::TsWriter w;
        w.Section(0x0000, tsfix::Pat({.transportStreamId = 7, .programs = {{0, 0x10}, {101, 0x100}}}));
        w.Section(0x0000, tsfix::Pat({.transportStreamId = 7, .programs = {{0, 0x10}, {101, 0x100}}}));
        w.Section(0x0100, tsfix::Pmt({.programNumber = 101, .pcrPid = 0x101, .streams = {{0x02, 0x101}, {0x04, 0x102}}}));
        const tsfix::Bytes ts = w.Take();
        TMemoryStream program;
        program.SetSize(256 * 3);
        for (int s = 0; s < 3; ++s) {
            std::copy(ts.begin() + 188 * s, ts.begin() + 188 * (s + 1), program.Memory() + 256 * s);
            program.Memory()[256 * s + 205] = 0x10; // wait value
        }
        const std::string base = PathOf("user");
        EXPECT_GT(SavePsiProgramFile(base, 0, program, "User", 45000.0), 0);
        fs::rename(base, base + ".doi");
        return base + ".doi";
    }
};

} // namespace

TEST_F(MultiformatPanel, ViewShowsThePanelOfTheChosenController)
{
    ASSERT_TRUE(SelectPage(AsiProgrammerTab));
    EXPECT_FALSE(Mf()->Panel39->isVisible());
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ7206TSRemultiplexerController"));
    EXPECT_TRUE(Mf()->Panel39->isVisible());
    EXPECT_TRUE(Mf()->Load_ASI6_PSIpgm_Button->isVisible());
    // With the output inserters 4 .. 12 shown every control lies in view.
    ASSERT_TRUE(ChooseMenu("View1", "ViewOutputInserter1121"));
    EXPECT_TRUE(Mf()->CheckBox106to117[11]->isVisible());
    for (QWidget* w : Mf()->Panel39->findChildren<QWidget*>()) {
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) {
            EXPECT_FALSE(w->visibleRegion().isEmpty()) << ToAnsi(w->objectName());
        }
    }
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ720xTSRemultiplexerController1"));
    EXPECT_FALSE(Mf()->Panel39->isVisible());
}

TEST_F(MultiformatPanel, StatusQueryFillsTheStatusControls)
{
    emu::DeviceEmulator dev(emu::Kind::Multiformat);
    emu::Asi6State s = dev.Asi6();
    s.OutputFlags = 0xA1;          // 188 bytes, high PSI priority, PLL
    s.GeneralFilter = 0x2001003F;  // all inputs, remover of input 1, error filter of input 6
    s.PcrCorrector = 0;
    s.Nco = 6000000;
    dev.SetAsi6(s);
    Use(dev);
    ASSERT_TRUE(Click("Query_ASI6_Button"));
    ASSERT_TRUE(RunUntil([&] { return PanelColor(Mf()->Panel87) == Green; })) << StatusLine();
    TMultiformatPage* m = Mf();
    EXPECT_EQ(m->Edit14->text().toStdString(), "  6000000 Hz");
    EXPECT_EQ(m->Edit14->property("Tag").toInt(), 6000000);
    EXPECT_EQ(ToAnsi(m->Edit15->text()), "  " + std::to_string(OutputReadback[1].PllFrequency) + " Hz");
    EXPECT_EQ(m->RadioGroup6->ItemIndex(), 0);
    EXPECT_EQ(m->RadioGroup7->ItemIndex(), 1);
    EXPECT_EQ(m->RadioGroup8->ItemIndex(), 0);
    EXPECT_TRUE(m->PSIpriorityASICheckBox->isChecked());
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(m->CheckBox18to23[static_cast<size_t>(i)]->isChecked()) << i;
        EXPECT_EQ(m->CheckBox24to29[static_cast<size_t>(i)]->isChecked(), i == 0) << i;
        EXPECT_EQ(m->CheckBox76to81[static_cast<size_t>(i)]->isChecked(), i == 5) << i;
    }
    EXPECT_EQ(Asi6GeneralFilter, 0x2001003F);
    const std::string memo = Text(m->Memo9);
    EXPECT_EQ(memo.rfind(" Settings from Device Answer", 0), 0u) << memo;
    EXPECT_NE(memo.find(" NCO Frequency \t\t6 000 000 Hz"), std::string::npos) << memo;
    EXPECT_NE(memo.find(" Version Number \t\tV 2.12"), std::string::npos) << memo;
    EXPECT_EQ(m->Label189->text().toStdString(), "PID Filter State:    Working");
    for (QLabel* l : {m->Panel89, m->Panel90, m->Panel104})
        EXPECT_EQ(PanelColor(l), Green);
}

TEST_F(MultiformatPanel, SettingsSentComeBackInTheStatus)
{
    emu::DeviceEmulator dev(emu::Kind::Multiformat);
    Use(dev);
    TMultiformatPage* m = Mf();
    // NCO and packet format, clock source NCO, no priority.
    ASSERT_TRUE(TypeText("Edit14", "7000000"));
    EXPECT_EQ(m->Edit14->text().toStdString(), "  7000000 Hz");
    ASSERT_TRUE(TypeText("Edit15", "27000000"));
    const std::string pllShown = ToAnsi(m->Edit15->text());
    EXPECT_EQ(pllShown, "  " + std::to_string(m->Edit15->property("Tag").toInt()) + " Hz");
    ASSERT_TRUE(Click("RadioGroup6_1"));
    ASSERT_TRUE(Click("RadioGroup7_0"));
    EXPECT_EQ(PanelColor(m->Panel89), 0xB0D0D0u);
    AnswerQuestion(true);
    ASSERT_TRUE(Click("ASI6LoadNCOFormat_Button"));
    ASSERT_TRUE(RunUntil([&] { return PanelColor(m->Panel89) == Green && Idle(); })) << StatusLine();
    EXPECT_EQ(dev.Asi6().Nco, 7000000u);
    EXPECT_EQ(dev.Asi6().OutputFlags, 0x00);
    EXPECT_EQ(m->Edit14->text().toStdString(), "  7000000 Hz");
    EXPECT_EQ(m->RadioGroup6->ItemIndex(), 1);
    EXPECT_EQ(ToAnsi(m->Edit15->text()), pllShown); // the frequency the device produces

    // The general filter: only input 2 enabled, its remover and error filter.
    for (int i = 0; i < 6; ++i) {
        for (auto* row : {&m->CheckBox18to23, &m->CheckBox24to29, &m->CheckBox76to81}) {
            QCheckBox* box = (*row)[static_cast<size_t>(i)];
            if (box->isChecked() != (i == 1)) {
                ASSERT_TRUE(Click(ToAnsi(box->objectName())));
            }
        }
    }
    AnswerQuestion(true);
    ASSERT_TRUE(Click("SetASIGeneralFilterButton"));
    ASSERT_TRUE(RunUntil([&] { return PanelColor(m->Panel104) == Green && Idle(); })) << StatusLine();
    EXPECT_EQ(dev.Asi6().GeneralFilter, 0x02020002u);

    // The PCR corrector off: sent without a question.
    ASSERT_TRUE(Click("RadioGroup8_0"));
    ASSERT_TRUE(Click("Button18"));
    ASSERT_TRUE(RunUntil([&] { return PanelColor(m->Panel90) == Green && Idle(); })) << StatusLine();
    EXPECT_EQ(dev.Asi6().PcrCorrector, 0);
    EXPECT_EQ(m->RadioGroup8->ItemIndex(), 0);

    // Answered No: nothing sent.
    const size_t sent = dev.LogCount();
    AnswerQuestion(false);
    ASSERT_TRUE(Click("SetASIGeneralFilterButton"));
    RunFor(std::chrono::milliseconds(100));
    EXPECT_EQ(dev.LogCount(), sent);
}

TEST_F(MultiformatPanel, PidFilterProgramLoadedAndReadBackEqual)
{
    emu::DeviceEmulator dev(emu::Kind::Multiformat);
    Use(dev);
    TMultiformatPage* m = Mf();
    // Two entries of input 1 typed into the grid: PID 100 passed, PID 200 as 300.
    ASSERT_TRUE(Click("SpeedButton1"));
    TypeIntoCell(1, 1, "100");
    TypeIntoCell(1, 2, "100");
    TypeIntoCell(1, 3, "1");
    TypeIntoCell(2, 1, "200");
    TypeIntoCell(2, 2, "300");
    TypeIntoCell(2, 3, "1");
    ASSERT_TRUE(Click("SpeedButton2"));
    const std::multiset<Entry> given {{100, 100, 1}, {200, 300, 1}};
    ASSERT_EQ(Entries(QZnet.PidFilterStream[1]), given);
    EXPECT_EQ(CellText(m->StringGrid8, 4, 2), " R");

    AnswerQuestion(true);
    ASSERT_TRUE(Click("LoadASI6_PIDfilterPgmButton"));
    ASSERT_TRUE(RunUntilIdle()) << StatusLine();
    ASSERT_EQ(StatusLine(), "PID Filter programming successfully completed.");
    EXPECT_TRUE(m->Machine.Succeeded);
    EXPECT_EQ(m->Gauge10->value(), m->Gauge10->maximum());
    const emu::Asi6Memory mem = dev.Asi6Program();
    ASSERT_TRUE(mem.HasEntries[0]);
    EXPECT_EQ(mem.PidWords[0][100] & 0x1FFF, 100);
    EXPECT_EQ(mem.PidWords[0][200] & 0x1FFF, 300);
    EXPECT_EQ(mem.Entries, 2 + 5); // the entries and the closing entries of inputs 2 .. 6
    // The program as loaded, kept as the file PIDfilt.dpi.
    TMemoryStream saved;
    ASSERT_TRUE(saved.LoadFromFile(PathOf("ASI_PGM/PIDfilt.dpi"), 1 << 20));
    EXPECT_EQ(Entries(saved), given);

    // Read back from the Read back menu: the same entries.
    QZnet.PidFilterStream[1].Clear();
    AnswerQuestion(true);
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "ReadbackASIPIDFilterprogram1"));
    ASSERT_TRUE(RunUntilIdle(std::chrono::seconds(90))) << StatusLine();
    ASSERT_EQ(StatusLine(), "PID Filter Program successfully read back");
    EXPECT_EQ(Entries(QZnet.PidFilterStream[1]), given);
    EXPECT_EQ(CellText(m->StringGrid8, 1, 1), " 100   h0064");
    EXPECT_EQ(CellText(m->StringGrid8, 2, 2), " 300   h012C");
}

// Text typed into a cell of StringGrid8 and not confirmed with Enter (the
// speed buttons take no focus) is taken by Apply and Close; Redraw and Load
// close the cell's editor first, so it cannot write its text into the
// redrawn grid later.
TEST_F(MultiformatPanel, UnconfirmedCellTextBeforeTheGridCommands)
{
    emu::DeviceEmulator dev(emu::Kind::Multiformat);
    Use(dev);
    TMultiformatPage* m = Mf();
    auto editorOpen = [m] {
        for (const QLineEdit* e : m->StringGrid8->findChildren<QLineEdit*>())
            if (e->isVisible())
                return true;
        return false;
    };
    ASSERT_TRUE(Click("SpeedButton1"));
    TypeIntoCell(1, 1, "100");
    TypeIntoCell(1, 2, "300");
    ASSERT_TRUE(TProgramFixture::TypeIntoCell("StringGrid8", 1, 3, "1", false));
    ASSERT_TRUE(Click("SpeedButton2"));
    const std::multiset<Entry> given {{100, 300, 1}};
    EXPECT_EQ(Entries(QZnet.PidFilterStream[1]), given);
    EXPECT_FALSE(editorOpen());

    for (const char* command : {"SpeedButton3", "LoadASI6_PIDfilterPgmButton"}) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(Click("SpeedButton1"));
        ASSERT_TRUE(TProgramFixture::TypeIntoCell("StringGrid8", 2, 1, "777", false));
        if (std::string(command) == "LoadASI6_PIDfilterPgmButton")
            AnswerQuestion(false);
        ASSERT_TRUE(Click(command));
        EXPECT_FALSE(editorOpen());
        ASSERT_TRUE(ClickCell("StringGrid8", 3, 1));
        EXPECT_EQ(CellText(m->StringGrid8, 1, 2), "");
    }
    EXPECT_EQ(Entries(QZnet.PidFilterStream[1]), given);
}

TEST_F(MultiformatPanel, PsiInsertersProgrammedSwitchedAndReadBack)
{
    emu::DeviceEmulator dev(emu::Kind::Multiformat);
    Use(dev);
    TMultiformatPage* m = Mf();
    const std::string user = MakeUserProgram();
    // Inserter 1: the user program, switched on; inserter 2 only switched on;
    // inserter 5 reprogrammed without a program: empty, off, yellow.
    ASSERT_TRUE(ChooseMenu("View1", "ViewOutputInserter1121")); // inserters 4 .. 12 shown
    for (size_t i = 0; i < 12; ++i) {
        ASSERT_TRUE(SetBox(m->CheckBox82to93[i], i <= 1));
        ASSERT_TRUE(SetBox(m->CheckBox94to105[i], i == 0 || i == 4));
        ASSERT_TRUE(SetBox(m->CheckBox106to117[i], i == 0));
    }
    EXPECT_TRUE(PsiInserters[1][1].LoadUserPgm);
    EXPECT_TRUE(PsiInserters[1][2].Enabled);
    ChooseFile(user);
    AnswerQuestion(true);
    ASSERT_TRUE(Click("Load_ASI6_PSIpgm_Button"));
    EXPECT_EQ(PanelColor(m->Panel107to118[0]), 0xFF6060u);
    // A setting while the inserters are programmed is refused.
    RunFor(std::chrono::milliseconds(100));
    const size_t before = dev.LogCount();
    ASSERT_TRUE(Click("Button18"));
    EXPECT_EQ(StatusLine(), "The device link is busy with the multiformat programmer !     The command was not sent: "
                            "wait for its end, then repeat the command.");
    ASSERT_TRUE(RunUntilIdle()) << StatusLine();
    EXPECT_GT(dev.LogCount(), before);
    ASSERT_EQ(StatusLine(), "PSI Inserter programming process successfully completed.   (Green - OK,   Yellow - Program "
                            "not found,   Red - Size of program is to large)");
    EXPECT_EQ(PanelColor(m->Panel107to118[0]), InserterGreen);
    EXPECT_EQ(PanelColor(m->Panel107to118[4]), 0x00FFFFu);
    const emu::Asi6Memory mem = dev.Asi6Program();
    EXPECT_TRUE(mem.Inserters[0].On);
    EXPECT_TRUE(mem.Inserters[1].On);
    EXPECT_FALSE(mem.Inserters[4].On);
    EXPECT_EQ(mem.Inserters[0].Stop, 2u);
    EXPECT_EQ(mem.BlockWrites, 3 + 1);

    // Read back of inserter 1 from the Read back menu.
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "Readback_IP_PSI_1"));
    ASSERT_TRUE(RunUntilIdle()) << StatusLine();
    const std::string base = JoinPath(QZnet.ProgramDir, "\\ASI_PGM\\ASIReadB\\Roin_601");
    ASSERT_EQ(StatusLine(), "Read back PSI data saved as   " + base + "   - Completed.");
    EXPECT_NE(Text(m->Memo9).find(" Inserter-1       \t\tEnabled"), std::string::npos) << Text(m->Memo9);
    // The program read back is in the PSI editor's grid, one row per slot.
    const int64_t slotCount = QZnet.InserterProgramStream.Size() / 256;
    EXPECT_EQ(slotCount, 3);
    QTableView* psiGrid = Window()->IpProgrammerPage->PsiEditor->PSIgrid;
    const QAbstractItemModel* psiCells = psiGrid->model();
    const auto psiCell = [psiCells](int row, int col) { return psiCells->data(psiCells->index(row, col)).toString(); };
    ASSERT_TRUE(SelectPage(6));
    EXPECT_TRUE(psiGrid->isVisible());
    EXPECT_EQ(psiCells->rowCount(), slotCount + 11);
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(ToAnsi(psiCell(row, 1)), "47") << row;
        EXPECT_EQ(ToAnsi(psiCell(row, 206)), "10") << row; // the wait value
    }
    EXPECT_TRUE(psiCell(4, 1).isEmpty());
    ASSERT_TRUE(SelectPage(AsiProgrammerTab));
    const auto given = FileBytes(PathOf("ASI_PGM/Oins_1.ts"));
    const auto back = FileBytes(base + ".ts");
    ASSERT_EQ(given.size(), (3u + 32u) * 188);
    EXPECT_EQ(given, back);
    dvbdec::DvbpsiErrors().clear();
    const dvbdec::Pat pat = dvbdec::DecodePat(back);
    EXPECT_GE(pat.count, 1);
    EXPECT_EQ(pat.tsId, 7);
    EXPECT_EQ(pat.programs, (std::vector<std::pair<uint16_t, uint16_t>> {{0, 0x10}, {101, 0x100}}));
    const dvbdec::Pmt pmt = dvbdec::DecodePmt(back, 101, 0x100);
    EXPECT_EQ(pmt.count, 1);
    EXPECT_EQ(pmt.streams, (std::vector<std::pair<uint8_t, uint16_t>> {{0x02, 0x101}, {0x04, 0x102}}));
    EXPECT_TRUE(dvbdec::DvbpsiErrors().empty());
}

// An inserter switched on and reprogrammed without a program to load gets the
// empty program and is switched off: its "Switched On" box follows.
TEST_F(MultiformatPanel, AnInserterLeftWithoutAProgramIsUntickedOnThePage)
{
    emu::DeviceEmulator dev(emu::Kind::Multiformat);
    Use(dev);
    TMultiformatPage* m = Mf();
    ASSERT_TRUE(ChooseMenu("View1", "ViewOutputInserter1121"));
    for (size_t i = 0; i < 12; ++i) {
        ASSERT_TRUE(SetBox(m->CheckBox82to93[i], i == 3));
        ASSERT_TRUE(SetBox(m->CheckBox94to105[i], i == 3));
        ASSERT_TRUE(SetBox(m->CheckBox106to117[i], false));
    }
    ASSERT_TRUE(PsiInserters[1][4].Enabled);
    AnswerQuestion(true);
    ASSERT_TRUE(Click("Load_ASI6_PSIpgm_Button"));
    ASSERT_TRUE(RunUntilIdle()) << StatusLine();
    EXPECT_EQ(PanelColor(m->Panel107to118[3]), 0x00FFFFu);
    EXPECT_FALSE(PsiInserters[1][4].Enabled);
    EXPECT_FALSE(m->CheckBox82to93[3]->isChecked());
    EXPECT_FALSE(dev.Asi6Program().Inserters[3].On);
}

// Every fault of the device ends the dialogue without success.
TEST_F(MultiformatPanel, FaultsAreNeverReportedAsSuccess)
{
    enum Road { PidLoad, PsiLoad, PsiReadBack };
    struct Case {
        const char* Name;
        Road Action;
        std::function<void(emu::DeviceEmulator&)> Fault;
        std::string Comment;
    };
    const std::string noAnswer = "Device answer not received !    Check IP address and cable !";
    const std::vector<Case> cases = {
        {"silent device, PID load", PidLoad, [](emu::DeviceEmulator& d) { d.SetFaults({.Silent = true}); }, noAnswer},
        {"PID filter erase never ends", PidLoad,
         [](emu::DeviceEmulator& d) {
             emu::Asi6Memory m;
             m.ErasePolls = 100;
             d.SetAsi6Program(m);
         },
         "Erasing Error !   Device answer not received !   Check IP Address and cable !"},
        {"entry frames unanswered", PidLoad,
         [](emu::DeviceEmulator& d) {
             emu::Asi6Memory m;
             m.SilentEntries = true;
             d.SetAsi6Program(m);
         },
         noAnswer},
        {"block writes unanswered", PsiLoad,
         [](emu::DeviceEmulator& d) {
             emu::Asi6Memory m;
             m.SilentBlockWrites = true;
             d.SetAsi6Program(m);
         },
         "Device answer not received !     Programming process aborted !"},
        {"sector erase never ends", PsiLoad,
         [](emu::DeviceEmulator& d) {
             emu::Asi6Memory m;
             m.SectorErasePolls = 100;
             d.SetAsi6Program(m);
         },
         "Block erasing error (Timeout) !   Programming process aborted !"},
        {"silent device, PSI read back", PsiReadBack, [](emu::DeviceEmulator& d) { d.SetFaults({.Silent = true}); },
         "Device answer not received !     Read back process aborted  !"},
        {"garbled answers, PSI read back", PsiReadBack,
         [](emu::DeviceEmulator& d) { d.SetFaults({.TruncateTo = 600, .FromAnswer = 2}); },
         "Device answer not received !     Read back process aborted  !"},
    };
    const std::string user = MakeUserProgram();
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        emu::DeviceEmulator dev(emu::Kind::Multiformat);
        if (first) {
            Use(dev);
            ASSERT_TRUE(ChooseMenu("View1", "ViewOutputInserter1121"));
            for (size_t i = 0; i < 12; ++i) { // inserter 1 alone reprogrammed, from the user program
                ASSERT_TRUE(SetBox(Mf()->CheckBox94to105[i], i == 0));
                ASSERT_TRUE(SetBox(Mf()->CheckBox106to117[i], i == 0));
            }
            first = false;
        }
        QZnet.CommandPort = dev.Port();
        c.Fault(dev);
        switch (c.Action) {
        case PidLoad:
            AnswerQuestion(true);
            ASSERT_TRUE(Click("LoadASI6_PIDfilterPgmButton"));
            break;
        case PsiLoad:
            ChooseFile(user);
            AnswerQuestion(true);
            ASSERT_TRUE(Click("Load_ASI6_PSIpgm_Button"));
            break;
        case PsiReadBack:
            ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "Readback_IP_PSI_3"));
            break;
        }
        ASSERT_TRUE(RunUntilIdle()) << StatusLine();
        EXPECT_TRUE(Mf()->Machine.Failed);
        EXPECT_FALSE(Mf()->Machine.Succeeded);
        // The machine's own message; the dispatcher may report the lost
        // exchange after it.
        EXPECT_TRUE(WasShown(c.Comment)) << StatusLine();
        for (const std::string& shown : Seen)
            EXPECT_EQ(shown.find("successfully"), std::string::npos) << shown;
    }
}

// The programs the creation run makes for the multiformat device: its PSI
// inserter programs built from table report 1 and its PID filter program,
// loaded and read back.
TEST_F(MultiformatPanel, CreationRunProgramsLoadedAndReadBack)
{
    if (!outfix::HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed: the real-muxer stream needs it";
    emu::DeviceEmulator dev(emu::Kind::Multiformat);
    LoadStreamIntoOutputOne();
    Use(dev);
    ASSERT_TRUE(SelectPage(2));
    ASSERT_TRUE(Click("AutoEditor_CreatePGM_Button"));
    ASSERT_TRUE(SelectPage(AsiProgrammerTab));
    TMultiformatPage* m = Mf();
    const TMemoryStream built = QZnet.PidFilterStream[1];
    ASSERT_GE(built.Size(), 256);

    // PAT-PMT and SDT inserters reprogrammed from table report 1, switched on.
    ASSERT_TRUE(ChooseMenu("View1", "ViewOutputInserter1121"));
    for (size_t i = 0; i < 12; ++i) {
        ASSERT_TRUE(SetBox(m->CheckBox82to93[i], i <= 1));
        ASSERT_TRUE(SetBox(m->CheckBox94to105[i], i <= 1));
        ASSERT_TRUE(SetBox(m->CheckBox106to117[i], false));
    }
    AnswerQuestion(true);
    ASSERT_TRUE(Click("Load_ASI6_PSIpgm_Button"));
    ASSERT_TRUE(RunUntilIdle()) << StatusLine();
    ASSERT_TRUE(m->Machine.Succeeded) << StatusLine();
    EXPECT_EQ(PanelColor(m->Panel107to118[0]), InserterGreen);
    EXPECT_EQ(PanelColor(m->Panel107to118[1]), InserterGreen);

    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "Readback_IP_PSI_" + std::to_string(k)));
        ASSERT_TRUE(RunUntilIdle()) << StatusLine();
        ASSERT_TRUE(m->Machine.Succeeded) << StatusLine();
        const auto given = FileBytes(PathOf("ASI_PGM/Oins_" + std::to_string(k) + ".ts"));
        const auto back = FileBytes(PathOf("ASI_PGM/ASIReadB/Roin_" + std::to_string(600 + k) + ".ts"));
        ASSERT_GT(given.size(), 32u * 188);
        EXPECT_EQ(given, back);
    }
    dvbdec::DvbpsiErrors().clear();
    const dvbdec::Pat pat = dvbdec::DecodePat(FileBytes(PathOf("ASI_PGM/ASIReadB/Roin_601.ts")));
    ASSERT_GE(pat.count, 1);
    EXPECT_EQ(pat.programs.size(), 3u); // the network entry and both services
    const dvbdec::Sdt sdt = dvbdec::DecodeSdt(FileBytes(PathOf("ASI_PGM/ASIReadB/Roin_602.ts")));
    ASSERT_EQ(sdt.services.size(), 2u);
    EXPECT_EQ(std::get<3>(sdt.services[0]), "Alpha");
    EXPECT_EQ(std::get<3>(sdt.services[1]), "Beta");
    EXPECT_TRUE(dvbdec::DvbpsiErrors().empty());

    // The PID filter program: loaded and read back. Entries of no input 1 .. 6
    // are sent with no input index and the device keeps nothing of them.
    AnswerQuestion(true);
    ASSERT_TRUE(Click("LoadASI6_PIDfilterPgmButton"));
    ASSERT_TRUE(RunUntilIdle()) << StatusLine();
    ASSERT_EQ(StatusLine(), "PID Filter programming successfully completed.");
    std::multiset<Entry> expected;
    for (const Entry& e : Entries(built))
        if (std::get<2>(e) >= 1 && std::get<2>(e) <= 6)
            expected.insert(e);
    // The streams of a loaded file come from no input: sent with the index
    // byte FF, besides the closing entries of the six inputs.
    EXPECT_EQ(dev.Asi6Program().Entries, static_cast<int>(Entries(built).size()) + 6);
    AnswerQuestion(true);
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "ReadbackASIPIDFilterprogram1"));
    ASSERT_TRUE(RunUntilIdle(std::chrono::seconds(90))) << StatusLine();
    ASSERT_EQ(StatusLine(), "PID Filter Program successfully read back");
    EXPECT_EQ(Entries(QZnet.PidFilterStream[1]), expected);
}

namespace {

// A device whose PID filter passes PID 100 of input 1 as 100 and PID 200 as
// 300: its read back reads all 64 pages of input 1.
emu::Asi6Memory DeviceWithEntriesOfInputOne()
{
    emu::Asi6Memory mem;
    mem.PidWords[0].assign(8192, 0xA000);
    mem.PidWords[0][100] = 0xC000 | 100;
    mem.PidWords[0][200] = 0xC000 | 300;
    mem.HasEntries[0] = true;
    return mem;
}

} // namespace

// Modify, typing into cells and Apply and Close make the program from the
// grid: the bytes below are what the grid's editing gave before it drew its
// cells on demand. Remapped rows are painted yellow through the grid's model.
TEST_F(MultiformatPanel, GridEditsGiveTheSameProgramBytes)
{
    emu::DeviceEmulator dev(emu::Kind::Multiformat);
    Use(dev);
    // Three entries to start from, shown with Redraw.
    TMemoryStream& program = QZnet.PidFilterStream[1];
    program.Clear();
    program.SetSize(256 + 3 * 6);
    const uint16_t start[3][3] = {{100, 100, 1}, {200, 300, 2}, {4000, 4000, 3}};
    for (int k = 0; k < 3; ++k)
        for (int w = 0; w < 3; ++w) {
            program.Memory()[256 + 6 * k + 2 * w] = static_cast<uint8_t>(start[k][w]);
            program.Memory()[256 + 6 * k + 2 * w + 1] = static_cast<uint8_t>(start[k][w] >> 8);
        }
    ASSERT_TRUE(Click("SpeedButton3"));
    const QAbstractItemModel* model = Mf()->StringGrid8->model();
    auto text = [&](int row, int col) { return ToAnsi(model->data(model->index(row, col)).toString()); };
    auto colour = [&](int row, int col) {
        const QVariant v = model->data(model->index(row, col), Qt::BackgroundRole);
        const QBrush b = v.value<QBrush>();
        return v.isValid() && b.style() != Qt::NoBrush ? static_cast<int64_t>(b.color().rgb() & 0xFFFFFF) : -1;
    };
    const int64_t yellow = static_cast<int64_t>(ColorFromBgr(0x20F0F0).rgb() & 0xFFFFFF);
    ASSERT_EQ(model->rowCount(), 3 + 17);
    EXPECT_EQ(text(2, 1), " 200   h00C8");
    EXPECT_EQ(text(2, 4), " R");
    EXPECT_EQ(text(0, 1), "     Input PID");
    EXPECT_EQ(text(5, 0), " 5");
    for (int c = 1; c < 5; ++c) {
        EXPECT_EQ(colour(2, c), yellow) << c;
        EXPECT_EQ(colour(1, c), -1) << c;
        EXPECT_EQ(colour(3, c), -1) << c;
    }
    EXPECT_EQ(colour(2, 0), colour(1, 0)); // the number column is not painted

    ASSERT_TRUE(Click("SpeedButton1"));
    TypeIntoCell(1, 2, "150");   // entry 1 remapped
    TypeIntoCell(3, 1, "17");    // entry 3's input PID
    TypeIntoCell(4, 1, "77");    // a new entry ...
    TypeIntoCell(4, 2, "9000");  // ... its output PID held to 8191
    TypeIntoCell(4, 3, "5");
    TypeIntoCell(5, 1, "12");    // a row without output and input: left out
    ASSERT_TRUE(Click("SpeedButton2"));

    // The head: zeros but the entry count at 188; then the entries sorted by
    // input PID, each input, output and input number as little-endian words.
    const std::string expected = std::string(2 * 188, '0') + "04000000" + std::string(2 * (256 - 192), '0') +
                                 "1100a00f0300" "4d00ff1f0500" "640096000100" "c8002c010200";
    std::string hex;
    for (int64_t i = 0; i < program.Size(); ++i) {
        char t[3];
        std::snprintf(t, sizeof t, "%02x", program.At(i));
        hex += t;
    }
    EXPECT_EQ(hex, expected);
    EXPECT_EQ(model->rowCount(), 4 + 17);
    for (int c = 1; c < 5; ++c)
        EXPECT_NE(colour(1, c), -1) << c;
}

// The File menu's PID filter program items in the multiformat view: the grid's
// program saved as a .dpi file and loaded again; a damaged file is refused.
TEST_F(MultiformatPanel, PidFilterProgramFileSavedAndLoadedFromTheFileMenu)
{
    emu::DeviceEmulator dev(emu::Kind::Multiformat);
    Use(dev);
    TMultiformatPage* m = Mf();
    ASSERT_TRUE(Click("SpeedButton1"));
    TypeIntoCell(1, 1, "100");
    TypeIntoCell(1, 2, "100");
    TypeIntoCell(1, 3, "1");
    TypeIntoCell(2, 1, "200");
    TypeIntoCell(2, 2, "300");
    TypeIntoCell(2, 3, "2");
    ASSERT_TRUE(Click("SpeedButton2"));
    const std::multiset<Entry> given {{100, 100, 1}, {200, 300, 2}};
    ASSERT_EQ(Entries(QZnet.PidFilterStream[1]), given);

    const std::string file = PathOf("ASI_PGM/Two.dpi");
    ASSERT_TRUE(SelectPage(0));
    ASSERT_TRUE(TypeText("Edit1", "Mf project"));
    ASSERT_TRUE(SelectPage(AsiProgrammerTab));
    ChooseFile(file);
    ASSERT_TRUE(ChooseMenu("Saveasmenu1", "SavePIDFilterpgmasQZ720x1"));
    EXPECT_EQ(StatusLine(), "ASI PID Filter Program saved as  " + file);
    const auto bytes = FileBytes(file);
    ASSERT_EQ(bytes.size(), 256u + 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 32), "TOVERNALIS LTD. PID Filter PGM-6");
    EXPECT_EQ(std::string(bytes.begin() + 33, bytes.begin() + 33 + bytes[32]), "Mf project");

    // Another program in the grid, then the file loaded back into it.
    ASSERT_TRUE(Click("SpeedButton1"));
    TypeIntoCell(1, 1, "555");
    ASSERT_TRUE(Click("SpeedButton2"));
    ASSERT_NE(Entries(QZnet.PidFilterStream[1]), given);
    ChooseFile(file);
    ASSERT_TRUE(ChooseMenu("Load_from", "LoadASIPIDFilterPGM"));
    EXPECT_EQ(StatusLine(), file + " file loaded");
    EXPECT_EQ(Entries(QZnet.PidFilterStream[1]), given);
    EXPECT_EQ(CellText(m->StringGrid8, 1, 1), " 100   h0064");
    EXPECT_EQ(CellText(m->StringGrid8, 2, 2), " 300   h012C");
    EXPECT_EQ(CellText(m->StringGrid8, 3, 2), " 2");
    EXPECT_EQ(m->StringGrid8->model()->rowCount(), 2 + 17);

    // Damaged, missing and cancelled: the program and the grid stay.
    const std::string damaged = PathOf("ASI_PGM/Damaged.dpi");
    const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 100);
    ASSERT_TRUE(WriteWholeFile(damaged, head.data(), head.size()));
    const std::string missing = PathOf("ASI_PGM/Missing.dpi");
    struct Case {
        std::optional<std::string> File;
        std::string Comment;
    };
    for (const Case& c : {Case {damaged, damaged + "   - file format error !"},
                          Case {missing, "Cannot open  " + missing},
                          Case {std::nullopt, "Load ASI PID Filter Program File from ...     Cancel."}}) {
        SCOPED_TRACE(c.Comment);
        if (c.File)
            ChooseFile(*c.File);
        else
            CancelFileDialog();
        ASSERT_TRUE(ChooseMenu("Load_from", "LoadASIPIDFilterPGM"));
        EXPECT_EQ(StatusLine(), c.Comment);
        EXPECT_EQ(Entries(QZnet.PidFilterStream[1]), given);
        EXPECT_EQ(CellText(m->StringGrid8, 1, 1), " 100   h0064");
        EXPECT_EQ(m->StringGrid8->model()->rowCount(), 2 + 17);
    }
    CancelFileDialog();
    ASSERT_TRUE(ChooseMenu("Saveasmenu1", "SavePIDFilterpgmasQZ720x1"));
    EXPECT_EQ(StatusLine(), "Save ASI PID Filter Program as ...     Cancel.");

    // In the QZ-720x view the same items are the ASI page's: the multiformat
    // program is left alone.
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ720xTSRemultiplexerController1"));
    ChooseFile(file);
    ASSERT_TRUE(ChooseMenu("Load_from", "LoadASIPIDFilterPGM"));
    EXPECT_EQ(StatusLine(), file + " file loaded    File Size Error !");
    EXPECT_EQ(Entries(QZnet.PidFilterStream[1]), given);
}

// "Stop Read back ..." during the PID filter read back: the machine stops at
// its next page and the pages read so far become the program.
TEST_F(MultiformatPanel, StopReadBackEndsThePidFilterReadBack)
{
    emu::DeviceEmulator dev(emu::Kind::Multiformat);
    dev.SetAsi6Program(DeviceWithEntriesOfInputOne());
    Use(dev);
    TMultiformatPage* m = Mf();
    QZnet.PidFilterStream[1].Clear();
    AnswerQuestion(true);
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "ReadbackASIPIDFilterprogram1"));
    ASSERT_TRUE(RunUntil([&] { return QZnet.LoopIndex >= 3; })) << StatusLine();
    ASSERT_FALSE(m->Machine.Stopped());
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "StopReadback1"));
    ASSERT_TRUE(RunUntilIdle()) << StatusLine();
    EXPECT_EQ(StatusLine(), "Read back PID Filter Program ...  User Stop !");
    EXPECT_LT(QZnet.LoopIndex, Asi6PidReadPages);
    EXPECT_FALSE(m->Machine.Succeeded);
    const std::multiset<Entry> read {{100, 100, 1}, {200, 300, 1}};
    EXPECT_EQ(Entries(QZnet.PidFilterStream[1]), read);
    EXPECT_EQ(CellText(m->StringGrid8, 2, 2), " 300   h012C");
}

// The Diagnostics page's status cycle keeps away from a running read back:
// its ticks are skipped until the dialogue ends, and then it goes on.
TEST_F(MultiformatPanel, StatusCycleSkipsItsTicksWhileADialogueRuns)
{
    emu::DeviceEmulator dev(emu::Kind::Multiformat);
    dev.SetAsi6Program(DeviceWithEntriesOfInputOne());
    Use(dev);
    QZnet.PidFilterStream[1].Clear();
    AnswerQuestion(true);
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "ReadbackASIPIDFilterprogram1"));
    const auto started = std::chrono::steady_clock::now();

    // The status cycle started on the Diagnostics page while the read back runs.
    constexpr int DiagnosticsTab = 7;
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    ASSERT_FALSE(Mf()->Machine.Stopped());
    QWidget* chart = Find("Chart10");
    ASSERT_NE(chart, nullptr);
    auto cycles = [chart] { return TagOf(chart); };
    const int atStart = cycles();
    ASSERT_TRUE(Click("ASI6_Run_SpeedButton"));
    int whileRunning = atStart;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (!Mf()->Machine.Stopped()) {
                whileRunning = cycles();
                return false;
            }
            return true;
        },
        std::chrono::seconds(90)))
        << StatusLine();
    const auto lasted = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(Mf()->Machine.Succeeded) << StatusLine();
    const std::multiset<Entry> read {{100, 100, 1}, {200, 300, 1}};
    EXPECT_EQ(Entries(QZnet.PidFilterStream[1]), read);
    EXPECT_EQ(whileRunning, atStart);
    // The read back outlasted the first ticks of the cycle.
    EXPECT_GT(lasted, std::chrono::milliseconds(1500));
    // The cycle goes on.
    ASSERT_TRUE(RunUntil([&] { return cycles() > atStart; }, std::chrono::seconds(10)));
    ASSERT_TRUE(Click("ASI6_Stop_SpeedButton"));
}

// The Diagnostics page's report command refuses while a dialogue runs: its
// request state would take the answer the dialogue waits for.
TEST_F(MultiformatPanel, DiagnosticsReportRefusedWhileADialogueRuns)
{
    emu::DeviceEmulator dev(emu::Kind::Multiformat);
    dev.SetAsi6Program(DeviceWithEntriesOfInputOne());
    Use(dev);
    QZnet.PidFilterStream[1].Clear();
    AnswerQuestion(true);
    ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "ReadbackASIPIDFilterprogram1"));
    constexpr int DiagnosticsTab = 7;
    ASSERT_TRUE(SelectPage(DiagnosticsTab));
    // Between two exchanges of the read back.
    ASSERT_TRUE(RunUntil([&] { return !FormRd->Busy() || Mf()->Machine.Stopped(); }));
    ASSERT_FALSE(Mf()->Machine.Stopped()) << "the read back ended too soon";
    ASSERT_TRUE(Click("ASI6_Diagnostics_SpeedButton"));
    EXPECT_EQ(StatusLine(), "The device link is busy with the multiformat programmer !     The command was not sent: "
                            "wait for its end, then repeat the command.");
    ASSERT_TRUE(RunUntil([&] { return Mf()->Machine.Stopped(); }, std::chrono::seconds(90))) << StatusLine();
    EXPECT_TRUE(Mf()->Machine.Succeeded) << StatusLine();
    const std::multiset<Entry> read {{100, 100, 1}, {200, 300, 1}};
    EXPECT_EQ(Entries(QZnet.PidFilterStream[1]), read);
}

// The panel's commands confirmed while another exchange took the link during
// their question (a device query, as a timer of another page starts one):
// refused with the reason, the other exchange keeps its request state, no lamp
// shows a command sent, and no dialogue starts.
TEST_F(MultiformatPanel, CommandsConfirmedWhileTheLinkWasTakenAreRefused)
{
    emu::DeviceEmulator dev(emu::Kind::Multiformat);
    Use(dev);
    const auto fixtureConfirm = ConfirmYesNo;
    ConfirmYesNo = TakingTheLinkInTheQuestion(fixtureConfirm);
    const struct {
        const char* button;
        QLabel* lamp;
    } commands[] = {{"ASI6LoadNCOFormat_Button", Mf()->Panel89},
                    {"SetASIGeneralFilterButton", Mf()->Panel104},
                    {"LoadASI6_PIDfilterPgmButton", nullptr},
                    {"Load_ASI6_PSIpgm_Button", nullptr}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(RunUntilIdle()) << StatusLine();
        const uint32_t lamp = c.lamp ? PanelColor(c.lamp) : 0;
        AnswerQuestion(true);
        ASSERT_TRUE(Click(c.button));
        EXPECT_EQ(StatusLine(), "The device link is busy with a device command !     The command was not sent: wait "
                                "for its end, then repeat the command.");
        EXPECT_EQ(QZnet.RequestState, rsDeviceQuery);
        EXPECT_TRUE(Mf()->Machine.Stopped());
        if (c.lamp) {
            EXPECT_EQ(PanelColor(c.lamp), lamp);
        }
    }
    ASSERT_TRUE(RunUntilIdle()) << StatusLine();
    ConfirmYesNo = fixtureConfirm;
}
