// The PSI inserter program editor on the Data Rate page as a user drives it:
// a TS file loaded from the Load from menu, bytes typed into PSIgrid's cells,
// the program compiled with the button; the grid's texts and colours read
// through the view's model. The editor keeps its program while the device
// pages load and read back inserter programs (against the device emulator).
#include "DeviceEmulator.h"
#include "fixtures/TsFixtures.h"
#include "IpDeviceSetup.h"
#include "ProgramFixture.h"

#include "common/forms/Ansi.h"
#include "common/forms/Timer.h"
#include "construction/forms/GridModel.h"
#include "device/forms/DevicePanel.h"
#include "device/ip/forms/IpProgrammerPage.h"
#include "device/ip/forms/PsiEditorPanel.h"
#include "device/link/forms/FormRd.h"
#include "device/link/LinkTiming.h"
#include "device/multiformat/forms/MultiformatPage.h"
#include "shell/forms/FormR.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <tuple>
#include <vector>

namespace {

constexpr int DataRateTab = 6;
constexpr int IpProgrammerTab = 4;
constexpr int AsiProgrammerTab = 5;

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PsiEditorProgram : public TProgramFixture {
protected:
    TPsiEditorPanel* Editor() const { return Window()->IpProgrammerPage->PsiEditor; }
    QAbstractItemView* Grid() const { return Editor()->PSIgrid; }
    QString Cell(int row, int column) const
    {
        return Grid()->model()->data(Grid()->model()->index(row, column), Qt::DisplayRole).toString();
    }

    // The editor's page, and a TS file of `packets` packets loaded from the
    // Load from menu; its bytes.
    std::vector<uint8_t> LoadTsFile(int packets)
    {
        EXPECT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
        EXPECT_TRUE(SelectPage(DataRateTab));
        const std::string ts = PathOf("IP_PGM/PSI_PGM/typed.ts");
        using namespace tsfix;
        TsMux mux(1'000'000);
        mux.AddSections(0x0000, 40'000, {Pat({.transportStreamId = 7, .programs = {{1, 0x100}}})});
        const Bytes b = mux.Build(packets);
        std::ofstream(ts, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        ChooseFile(ts);
        EXPECT_TRUE(ChooseMenu("Load_from", "LoadPSIInserterProgramToEditor"));
        EXPECT_EQ(StatusLine(), ts + "  file loaded.   File Format: ts packets");
        return FileBytes(ts);
    }

    void TypeIntoCell(int row, int column, const std::string& text, bool enter = true)
    {
        ASSERT_TRUE(TProgramFixture::TypeIntoCell("PSIgrid", row, column, text, enter));
    }

    // The program the editor makes of a TS file: each packet in a slot, the
    // waiting value 1; with the automatic rules (the page's start) compiled.
    static std::vector<uint8_t> SlotsOf(const std::vector<uint8_t>& file, bool compiled)
    {
        std::vector<uint8_t> program(file.size() / 188 * 256, 0);
        for (size_t s = 0; s < file.size() / 188; ++s) {
            uint8_t* slot = program.data() + s * 256;
            std::copy(file.begin() + static_cast<std::ptrdiff_t>(s * 188),
                      file.begin() + static_cast<std::ptrdiff_t>((s + 1) * 188), slot);
            slot[206] = 1;
            if (compiled)
                slot[207] = 1;
        }
        return program;
    }

    static std::vector<uint8_t> ProgramBytes(const TMemoryStream& m)
    {
        return std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size());
    }

    // Ticks or unticks a box as a user does: a click when it differs.
    ::testing::AssertionResult SetBox(QCheckBox* box, bool on)
    {
        if (box->isChecked() == on)
            return ::testing::AssertionSuccess();
        return Click(ToAnsi(box->objectName()));
    }

    // Back on the editor's page: the grid shows a program of want's slots and
    // the texts typed, and Compile makes the program want.
    void ExpectTheEditorCompiles(const std::vector<uint8_t>& want,
                                 const std::vector<std::tuple<int, int, std::string>>& typed)
    {
        ASSERT_TRUE(SelectPage(DataRateTab));
        EXPECT_EQ(Grid()->model()->rowCount(), static_cast<int>(want.size() / 256) + 11);
        for (const auto& [row, column, text] : typed)
            EXPECT_EQ(ToAnsi(Cell(row, column)), text) << row << ", " << column;
        ASSERT_TRUE(Click("CompilePSIEditorButton"));
        const std::vector<uint8_t> got = ProgramBytes(QZnet.InserterProgramStream);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << "slot " << i / 256 << " byte " << i % 256;
    }
};

// Typed bytes become the program when the Compile button is pressed: a cell's
// first two characters after appending "FF", read as hexadecimal; the program
// ends at the last row with text in column 1; the automatic rules write the
// waiting time and the continuity flag into every slot.
TEST_F(PsiEditorProgram, TypedBytesCompileIntoTheProgram)
{
    struct Case {
        const char* Name;
        bool Manual;
    };
    for (const Case& k : {Case{"automatic rules", false}, Case{"manual rules", true}}) {
        SCOPED_TRACE(k.Name);
        const std::vector<uint8_t> file = LoadTsFile(3);
        ASSERT_EQ(file.size(), 3u * 188);
        ASSERT_EQ(Grid()->model()->rowCount(), 3 + 11);
        if (k.Manual) {
            ASSERT_TRUE(Click("PacketWTRadioGroup_1"));
            ASSERT_TRUE(Click("CCRadioGroup_1"));
        } else {
            ASSERT_TRUE(Click("PacketWTRadioGroup_0"));
            ASSERT_TRUE(Click("CCRadioGroup_0"));
        }

        // The program as the loader makes it: each packet in a slot, waiting
        // value 1.
        std::vector<uint8_t> want = SlotsOf(file, false);
        want.resize(5 * 256, 0xFF);
        ASSERT_NO_FATAL_FAILURE(TypeIntoCell(2, 10, "ab"));
        EXPECT_EQ(Cell(2, 10), "ab");
        want[256 + 9] = 0xAB;
        ASSERT_NO_FATAL_FAILURE(TypeIntoCell(1, 20, "7"));
        want[19] = 0x7F;
        ASSERT_NO_FATAL_FAILURE(TypeIntoCell(3, 100, "zz"));
        want[2 * 256 + 99] = 0xFF;
        ASSERT_NO_FATAL_FAILURE(TypeIntoCell(3, 101, "1234"));
        want[2 * 256 + 100] = 0x12;
        ASSERT_NO_FATAL_FAILURE(TypeIntoCell(1, 207, "05"));
        want[206] = 0x05;
        ASSERT_NO_FATAL_FAILURE(TypeIntoCell(2, 208, "03"));
        want[256 + 207] = 0x03;
        // A new slot two rows after the program: the row between is all FF.
        ASSERT_NO_FATAL_FAILURE(TypeIntoCell(5, 1, "47"));
        want[4 * 256] = 0x47;
        if (!k.Manual)
            for (int s = 0; s < 5; ++s) {
                uint8_t* slot = want.data() + s * 256;
                slot[204] = 0;
                slot[205] = 0;
                slot[206] = 1; // the up-down's position
                slot[207] = 1;
            }

        ASSERT_TRUE(Click("CompilePSIEditorButton"));
        const std::vector<uint8_t> got = ProgramBytes(QZnet.InserterProgramStream);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << "slot " << i / 256 << " byte " << i % 256;
        // The grid shows the compiled program.
        EXPECT_EQ(Grid()->model()->rowCount(), 5 + 11);
        EXPECT_EQ(Cell(2, 10), "AB");
        EXPECT_EQ(Cell(1, 20), "7F");
        EXPECT_EQ(Cell(3, 100), "FF");
        EXPECT_EQ(Cell(4, 1), "FF");
        EXPECT_EQ(Cell(5, 1), "47");
        EXPECT_EQ(Cell(5, 0), " 5");
        EXPECT_EQ(Cell(0, 256), "256");
        EXPECT_TRUE(Cell(6, 1).isEmpty());
        EXPECT_TRUE(Cell(15, 256).isEmpty());
    }
}

// A TS file of the largest size the loader takes: loaded from the menu while
// the window goes on handling events, shown to its last slot, a byte typed
// there and compiled.
TEST_F(PsiEditorProgram, TheLargestProgramLoadsShowsAndCompiles)
{
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
    ASSERT_TRUE(SelectPage(DataRateTab));
    const std::string ts = PathOf("IP_PGM/PSI_PGM/large.ts");
    const int64_t packets = 0x2000000 / 188;
    {
        std::vector<char> b(static_cast<size_t>(packets * 188));
        for (int64_t i = 0; i < packets; ++i) {
            char* p = b.data() + i * 188;
            p[0] = 0x47;
            p[1] = static_cast<char>(i >> 16);
            p[2] = static_cast<char>(i >> 8);
            p[3] = static_cast<char>(i);
        }
        std::ofstream(ts, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
    }
    ChooseFile(ts);
    ASSERT_TRUE(ChooseMenu("Load_from", "LoadPSIInserterProgramToEditor"));
    const std::string loaded = ts + "  file loaded.   File Format: ts packets";
    ASSERT_TRUE(RunUntil([&] { return StatusLine() == loaded; }, std::chrono::seconds(60))) << StatusLine();
    EXPECT_FALSE(Editor()->Loading());
    EXPECT_FALSE(Editor()->PsiLoadGauge->isVisible());
    const int last = static_cast<int>(packets);
    ASSERT_EQ(Grid()->model()->rowCount(), last + 11);
    EXPECT_EQ(Cell(last, 1), "47");
    EXPECT_EQ(Cell(last, 4), QString::asprintf("%02X", static_cast<unsigned>(packets - 1) & 0xFF));
    EXPECT_EQ(Cell(last, 0), QString::fromStdString(" " + std::to_string(last)));

    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(last, 10, "5a"));
    ASSERT_TRUE(Click("CompilePSIEditorButton"));
    ASSERT_EQ(QZnet.InserterProgramStream.Size(), packets * 256);
    const uint8_t* slot = QZnet.InserterProgramStream.Memory() + (packets - 1) * 256;
    EXPECT_EQ(slot[9], 0x5A);
    EXPECT_EQ(slot[3], static_cast<uint8_t>(packets - 1));
    EXPECT_EQ(slot[207], 1); // the automatic continuity rule
    EXPECT_EQ(Cell(last, 10), "5A");
}

// The background of a slot cell by its column: the packet header in the
// grid's own colour, the packet green, the bytes after the packet grey, the
// waiting time, the continuity flag, the last four bytes grey.
TEST_F(PsiEditorProgram, CellColoursComeFromTheModel)
{
    LoadTsFile(2);
    const std::vector<std::pair<int, uint32_t>> columns = {
        {1, 0},          {4, 0},          {5, 0xD0F0D0},   {188, 0xD0F0D0}, {189, 0x90A0A0}, {204, 0x90A0A0},
        {205, 0xA0D0D0}, {207, 0xA0D0D0}, {208, 0x60C080}, {209, 0xD0F0D0}, {252, 0xD0F0D0}, {253, 0x90A0A0},
        {256, 0x90A0A0}};
    QAbstractItemModel* model = Grid()->model();
    // The empty rows for new slots are coloured alike.
    for (int row : {1, 2, 3, 12}) {
        for (const auto& [column, colour] : columns) {
            SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
            const QVariant v = model->data(model->index(row, column), Qt::BackgroundRole);
            if (colour == 0)
                EXPECT_TRUE(!v.isValid() || v.value<QBrush>().style() == Qt::NoBrush);
            else
                EXPECT_EQ(v.value<QBrush>().color(), ColorFromBgr(colour));
        }
    }
    // The heading row and column are fixed: in the fixed cells' colour of the
    // other grids, neither chosen nor typed into.
    for (const auto& [row, column] : {std::pair{0, 0}, std::pair{0, 100}, std::pair{5, 0}}) {
        const QModelIndex i = model->index(row, column);
        EXPECT_EQ(model->data(i, Qt::BackgroundRole).value<QBrush>().color(), ColorFromBgr(EditorFixedColour));
        EXPECT_FALSE(model->flags(i) & (Qt::ItemIsEditable | Qt::ItemIsSelectable));
    }
    EXPECT_TRUE(model->flags(model->index(1, 1)) & Qt::ItemIsEditable);
}

// Before a program is shown the grid has its heading row and 256 numbered
// rows, so a program can be typed from scratch: a slot typed in row 15
// compiles to a program of 15 slots.
TEST_F(PsiEditorProgram, AProgramTypedFromScratchHasAllItsRows)
{
    ASSERT_TRUE(ChooseMenu("View1", "ViewQZ760xIPRemultiplexerandStreamerController1"));
    ASSERT_TRUE(SelectPage(DataRateTab));
    ASSERT_EQ(Grid()->model()->rowCount(), 257);
    EXPECT_EQ(Cell(256, 0), " 256");
    EXPECT_TRUE(Cell(1, 1).isEmpty());
    EXPECT_TRUE(Cell(256, 256).isEmpty());
    ASSERT_NO_FATAL_FAILURE(TypeIntoCell(15, 1, "47"));
    ASSERT_TRUE(Click("CompilePSIEditorButton"));
    ASSERT_EQ(QZnet.InserterProgramStream.Size(), 15 * 256);
    EXPECT_EQ(QZnet.InserterProgramStream.At(14 * 256), 0x47);
    EXPECT_EQ(QZnet.InserterProgramStream.At(0), 0xFF); // an empty cell
    EXPECT_EQ(Grid()->model()->rowCount(), 15 + 11);
}

// Text typed into a cell and not confirmed with Enter is taken by the
// editor's commands: the Compile button, and Save, which compiles first.
TEST_F(PsiEditorProgram, UnconfirmedTextIsTakenByTheCommands)
{
    const std::string saved = PathOf("IP_PGM/PSI_PGM/typed.doi");
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"Compile PSI program", [&] { ASSERT_TRUE(Click("CompilePSIEditorButton")); }},
        {"Save PSI Inserter Editor Program as ...",
         [&] {
             ChooseFile(saved);
             ASSERT_TRUE(ChooseMenu("Saveasmenu1", "SavePSIEditorProgramas1"));
             EXPECT_EQ(StatusLine(), "PSI Inserter Program saved as  " + saved);
         }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        LoadTsFile(3);
        ASSERT_NO_FATAL_FAILURE(TypeIntoCell(2, 10, "ab", false));
        ASSERT_NO_FATAL_FAILURE(command());
        EXPECT_EQ(QZnet.InserterProgramStream.At(256 + 9), 0xAB);
        EXPECT_EQ(Cell(2, 10), "AB");
        EXPECT_TRUE(Grid()->findChildren<QLineEdit*>().isEmpty() ||
                    !Grid()->findChildren<QLineEdit*>().front()->isVisible());
    }
    // The saved program holds the typed byte: slot 2 after the file's head.
    TMemoryStream file;
    ASSERT_TRUE(file.LoadFromFile(saved, 1 << 20));
    EXPECT_EQ(file.At(256 + 256 + 9), 0xAB);
}

// ---- the editor's program beside the device pages ------------------------------------------

// The device pages build and read back inserter programs through the shared
// record's program stream; the editor's grid keeps what it showed and what
// was typed. Each fixture gives its page's roads.
class PsiEditorBesideADevice : public PsiEditorProgram {
protected:
    // The device's page reached, its inserter 1 alone to be reprogrammed
    // (built from the empty table report), the other inserters only switched.
    virtual void ReachThePage() = 0;
    virtual const char* LoadButton() const = 0;
    virtual bool Idle() const = 0;

    // A program of three packets loaded and AB typed into it; the page's PSI
    // load; CD typed; a read back of inserter 1 that the device stops
    // answering after its inserter table. After each road the grid shows the
    // editor's program with the typed bytes, and Compile makes it the program.
    void TheEditorKeepsItsProgram(emu::DeviceEmulator& dev)
    {
        const std::vector<uint8_t> file = LoadTsFile(3);
        ASSERT_NO_FATAL_FAILURE(TypeIntoCell(2, 10, "AB"));
        std::vector<uint8_t> want = SlotsOf(file, true);
        want[256 + 9] = 0xAB;

        ASSERT_NO_FATAL_FAILURE(ReachThePage());
        AnswerQuestion(true);
        ASSERT_TRUE(Click(LoadButton()));
        ASSERT_TRUE(RunUntil([this] { return Idle(); }, std::chrono::seconds(120))) << StatusLine();
        ASSERT_EQ(StatusLine().rfind("PSI Inserter programming process successfully completed.", 0), 0u)
            << StatusLine();
        ASSERT_EQ(QZnet.InserterProgramStream.Size(), 256); // the empty program went through it
        ASSERT_NO_FATAL_FAILURE(ExpectTheEditorCompiles(want, {{2, 10, "AB"}, {1, 1, "47"}}));

        ASSERT_NO_FATAL_FAILURE(TypeIntoCell(3, 20, "CD"));
        want[2 * 256 + 19] = 0xCD;
        dev.SetFaults({.Silent = true, .FromAnswer = 1});
        ASSERT_TRUE(ChooseMenu("ReadbackprogramfromDevice1", "Readback_IP_PSI_1"));
        ASSERT_TRUE(RunUntil([this] { return Idle(); }, std::chrono::seconds(60))) << StatusLine();
        dev.SetFaults({});
        EXPECT_EQ(StatusLine().find("ompleted"), std::string::npos) << StatusLine();
        ASSERT_NO_FATAL_FAILURE(ExpectTheEditorCompiles(want, {{2, 10, "AB"}, {3, 20, "CD"}}));
    }

    // Types the device's address on the Source Analyzer page, then opens tab.
    void TypeTheDeviceAddress(int tab)
    {
        ASSERT_TRUE(SelectPage(0));
        ASSERT_TRUE(TypeText("IPCombo", "127.0.0.1"));
        ASSERT_TRUE(SelectPage(tab));
    }
};

class PsiEditorBesideIpDevice : public PsiEditorBesideADevice {
protected:
    void BeforeStart() override
    {
        ASSERT_TRUE(PrepareIpDevice(dev_, PathOf("Settings/DO7602d.ini")));
    }
    void ReachThePage() override
    {
        ASSERT_NO_FATAL_FAILURE(TypeTheDeviceAddress(IpProgrammerTab));
        TIpProgrammerPage* page = Window()->IpProgrammerPage;
        ASSERT_TRUE(SetBox(page->SwitchedOn[1], true));
        ASSERT_TRUE(SetBox(page->UserDefined[1], false));
        for (size_t m = 1; m <= 12; ++m)
            ASSERT_TRUE(SetBox(page->Reprogramming[m], m == 1));
    }
    const char* LoadButton() const override { return "Load_PSI_Pgm_SpeedButton"; }
    bool Idle() const override
    {
        return !Window()->ProgrammerTimer->Enabled() && !Window()->ReadTimer->Enabled() && FormRd && !FormRd->Busy();
    }
    emu::DeviceEmulator dev_ {emu::Kind::IpRemultiplexer};
};

class PsiEditorBesideMultiformat : public PsiEditorBesideADevice {
protected:
    void BeforeStart() override
    {
        // The designed ticks of the device's dialogues.
        LinkTiming.StepIntervalPercent = 100;
    }
    void ReachThePage() override
    {
        QZnet.CommandPort = dev_.Port();
        ASSERT_TRUE(ChooseMenu("View1", "ViewQZ7206TSRemultiplexerController"));
        ASSERT_NO_FATAL_FAILURE(TypeTheDeviceAddress(AsiProgrammerTab));
        TMultiformatPage* m = Window()->MultiformatPage;
        ASSERT_TRUE(SetBox(m->CheckBox82to93[0], true));
        ASSERT_TRUE(SetBox(m->CheckBox106to117[0], false));
        for (size_t i = 0; i < 12; ++i)
            ASSERT_TRUE(SetBox(m->CheckBox94to105[i], i == 0));
    }
    const char* LoadButton() const override { return "Load_ASI6_PSIpgm_Button"; }
    bool Idle() const override
    {
        TMultiformatPage* m = Window()->MultiformatPage;
        return m->Machine.Stopped() && FormRd && !FormRd->Busy() && !Window()->ASI6PgmTimer->Enabled() &&
               !Window()->DevicePanel->AnswerTimer->Enabled();
    }
    emu::DeviceEmulator dev_ {emu::Kind::Multiformat};
};

TEST_F(PsiEditorBesideIpDevice, TheEditorKeepsItsProgramWhileInsertersAreLoadedAndReadBack)
{
    TheEditorKeepsItsProgram(dev_);
}

TEST_F(PsiEditorBesideMultiformat, TheEditorKeepsItsProgramWhileInsertersAreLoadedAndReadBack)
{
    TheEditorKeepsItsProgram(dev_);
}

} // namespace
