// The multiformat remultiplexer's PID filter load and read back end to end
// against the device emulator over UDP, and the faults that stop them.
#include "../MachineDriver.h"
#include "DeviceEmulator.h"

#include "common/MemoryStream.h"
#include "construction/DevicePrograms.h"
#include "device/clock/ClockFrequency.h"
#include "device/link/Frames.h"
#include "device/multiformat/MultiformatProgrammingMachine.h"
#include "device/multiformat/MultiformatPrograms.h"
#include "fixtures/TableFixture.h"
#include "shell/LanguageTexts.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using Entry = std::tuple<uint32_t, uint32_t, uint32_t>; // input (port), input PID, output word

// Writes the lowest n bytes of the value, low byte first: 1000000 with n = 4 gives 40 42 0F 00.
// The caller must provide the room.
void PutLe(uint8_t* p, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A program of output 1: head, count at 188, 6-byte entries from 256.
void MakeProgram(TMemoryStream& p, const std::vector<Entry>& entries)
{
    // The order in the stream is input PID, output word, input, unlike the order in Entry. The
    // entry {2, 8000, 33} becomes 40 1F 21 00 02 00.
    p.Clear();
    p.SetSize(256 + 6 * static_cast<int64_t>(entries.size()));
    PutLe(p.Memory() + 188, static_cast<uint32_t>(entries.size()), 4);
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t* e = p.Memory() + 256 + 6 * i;
        PutLe(e, std::get<1>(entries[i]), 2);
        PutLe(e + 2, std::get<2>(entries[i]), 2);
        PutLe(e + 4, std::get<0>(entries[i]), 2);
    }
}

// Reads a program back into the tuples MakeProgram takes. The input is cut to 4 bits and both PIDs
// to 13, so flag bits above them do not disturb a comparison. The result is sorted, so callers
// must sort what they compare it with.
std::vector<Entry> Entries(const TMemoryStream& p)
{
    std::vector<Entry> v;
    const uint32_t n = uint32_t(p.At(188)) | (uint32_t(p.At(189)) << 8);
    for (uint32_t i = 0; i < n; ++i) {
        const int64_t e = 256 + 6 * int64_t(i);
        v.emplace_back((p.At(e + 4) | (p.At(e + 5) << 8)) & 0x0F, (p.At(e) | (p.At(e + 1) << 8)) & 0x1FFF,
                       (p.At(e + 2) | (p.At(e + 3) << 8)) & 0x1FFF);
    }
    std::sort(v.begin(), v.end());
    return v;
}

// Runs the programming machine without the main window. What the machine sends goes to the driver,
// the driver exchanges it with the emulator, and the answer comes back through the QZnet object
// that both sides use.
class MultiformatProgramming : public ::testing::Test {
protected:
    void SetUp() override
    {
        LanguageTexts = BuiltInLanguageTexts();
        q = std::make_unique<TQZnet>();
        q->DeviceIp = "127.0.0.1";
        q->TableReportStream[1].SetSize(0x4000);
        m = std::make_unique<TAsi6Programmer>(*q);
        m->Send = [this](const std::string& f, int32_t answerTimer) {
            ++frames;
            // Cleared before sending, so that the length of the previous answer is not taken for a
            // new one when the device stays silent.
            q->AnswerStatus = 0; // as the link's starters do
            driver.Send({f, 1000, answerTimer});
        };
    }
    // True means only that the machine came to an end in time. Whether it did its work has to be
    // read from Succeeded, Failed and Comment.
    bool Run() { return driver.Run(*m, q->AnswerStream, q->AnswerStatus, 60000); }
    void Load()
    {
        // The first argument is the module code, found again at index 9 of the stamp the device
        // received.
        std::string stamp;
        BuildProgrammingStamp(4, stamp, 45000.0, 7);
        m->StartPidFilterLoad(stamp);
    }

    // Declared before the driver, which is built with a reference to it. In the same way q stands
    // before m, so the machine is destroyed before the data it works on.
    emu::DeviceEmulator device {emu::Kind::Multiformat};
    devtest::MachineDriver driver {device, 0.05, 10.0}; // a twentieth of the ticks; silence judged at half the wait
    std::unique_ptr<TQZnet> q;
    std::unique_ptr<TAsi6Programmer> m;
    int frames = 0;
};

TEST_F(MultiformatProgramming, PidFilterLoadAndReadBackEqual)
{
    std::vector<Entry> program;
    for (uint32_t k = 1; k <= 4; ++k) // inputs 5 and 6 without entries
        for (uint32_t i = 0; i < 30 * k; ++i)
            program.emplace_back(k, 100 * k + 3 * i, 4000 + 10 * k + i);
    program.emplace_back(2, 8000, 33); // the last page of input 2
    MakeProgram(q->PidFilterStream[1], program);
    Load();
    ASSERT_TRUE(Run());
    ASSERT_TRUE(m->Succeeded) << m->Comment;
    EXPECT_EQ(m->Comment, "PID Filter programming successfully completed.");
    const emu::Asi6Memory mem = device.Asi6Program();
    EXPECT_EQ(mem.PidLoads, 1);
    // 301 entries and two closing ones make 303. Inputs 1 to 4 need no closing entry, because they
    // have entries of their own.
    EXPECT_EQ(mem.Entries, static_cast<int>(program.size()) + 2); // closing entries of inputs 5 and 6
    ASSERT_EQ(mem.LastStamp.size(), 33u);
    EXPECT_EQ(mem.LastStamp[9], 4); // module code after 80 and the day count

    // Overwrites the program with a filler, so that the equality below and the zero head can only
    // come from the read back.
    q->PidFilterStream[1].Bytes().assign(300, 0x33);
    int arranged = 0, shown = 0;
    // Both hooks just count. Each must run once, after the whole program is in and not once per
    // page.
    m->Arrange = [&](TMemoryStream&, int32_t) { ++arranged; };
    m->ShowPidFilter = [&](TMemoryStream&) { ++shown; };
    m->StartPidFilterReadBack();
    ASSERT_TRUE(Run());
    ASSERT_TRUE(m->Succeeded) << m->Comment;
    EXPECT_EQ(m->Comment, "PID Filter Program successfully read back");
    EXPECT_EQ(arranged, 1);
    EXPECT_EQ(shown, 1);
    // Entries returns a sorted list, so the expected one is sorted too.
    std::sort(program.begin(), program.end());
    EXPECT_EQ(Entries(q->PidFilterStream[1]), program);
    // The head of the read-back program is zero but for the count.
    EXPECT_TRUE(std::all_of(q->PidFilterStream[1].Memory(), q->PidFilterStream[1].Memory() + 188,
                            [](uint8_t b) { return b == 0; }));
}

TEST_F(MultiformatProgramming, EmptyProgramSendsSixClosingEntriesInOneFrame)
{
    MakeProgram(q->PidFilterStream[1], {});
    Load();
    ASSERT_TRUE(Run());
    EXPECT_TRUE(m->Succeeded);
    // Six inputs without entries still get one closing entry each.
    EXPECT_EQ(device.Asi6Program().Entries, 6);
    // Start, the status queries of the erase wait, one entry frame.
    int entryFrames = 0;
    for (const emu::Datagram& d : device.Log())
        if (d.Bytes.size() > 43 && d.Bytes[43] == 0x11)
            ++entryFrames;
    EXPECT_EQ(entryFrames, 1);
}

TEST(MultiformatPidEntries, AllPidsBitsAndEntryBlocks)
{
    TMemoryStream p, w;
    MakeProgram(p, {Entry {0, 5, 6}});
    // Bit 0 of the mask marks input 1 as passing all PIDs. Its entries replace the closing one, so
    // five closing entries remain instead of six.
    BuildAsi6PidLoadEntries(p, 0x01, w);
    // The program's entry, 8191 pass-all entries of input 1, closing entries of inputs 2..6.
    EXPECT_EQ(w.Size(), 6 * (1 + 8191 + 5));
    EXPECT_EQ(w.At(3), 0xC0);
    // The low word comes first with E000 added, then the high word: C0060005 gives E0 05 C0 06.
    // The byte before them is the second argument less one, so 0 wraps to FF and 3 gives 02.
    EXPECT_EQ(Asi6PidEntryBlock(0xC0060005u, 0).substr(6), std::string("\xFF\xE0\x05\xC0\x06", 5));
    EXPECT_EQ(Asi6PidEntryBlock(0x7FFF0000u, 3).substr(6), std::string("\x02\xE0\x00\x7F\xFF", 5));
    // A count beyond the entries present is clamped.
    PutLe(p.Memory() + 188, 1000000, 4);
    BuildAsi6PidLoadEntries(p, 0, w);
    EXPECT_EQ(w.Size(), 6 * (1 + 6)); // port 0 marks no input
    EXPECT_EQ(Asi6FrameHead().size(), 40u);
    EXPECT_EQ(Asi6PidPageSelectFrame(64 * 2 + 3).substr(40), std::string("\xE0\x00\x06\x14\x01\x00\x02\x01\x80", 9));
}

TEST_F(MultiformatProgramming, ErasingThatNeverEndsIsAnError)
{
    emu::Asi6Memory mem;
    // More status queries than the machine is willing to send while it waits, so the erase never
    // appears finished.
    mem.ErasePolls = 100;
    device.SetAsi6Program(mem);
    MakeProgram(q->PidFilterStream[1], {Entry {1, 5, 6}});
    Load();
    ASSERT_TRUE(Run());
    EXPECT_FALSE(m->Succeeded);
    EXPECT_TRUE(m->Failed);
    EXPECT_EQ(m->Comment, "Erasing Error !   Device answer not received !   Check IP Address and cable !");
    // Loading must not begin before the erase has ended, so the device holds no entries.
    EXPECT_EQ(device.Asi6Program().Entries, 0);
}

TEST_F(MultiformatProgramming, SilenceDuringTheLoadIsNoSuccess)
{
    emu::Asi6Memory mem;
    // The device takes the entry frames but does not acknowledge them.
    mem.SilentEntries = true;
    device.SetAsi6Program(mem);
    std::vector<Entry> program;
    // More entries than one frame carries, so the load would need a further frame if the silence
    // went unnoticed.
    for (uint32_t i = 0; i < 200; ++i)
        program.emplace_back(1, i, i);
    MakeProgram(q->PidFilterStream[1], program);
    Load();
    ASSERT_TRUE(Run());
    EXPECT_FALSE(m->Succeeded);
    EXPECT_TRUE(m->Failed);
    EXPECT_EQ(m->Comment, "Device answer not received !    Check IP address and cable !");
    EXPECT_EQ(device.Asi6Program().Entries, 80); // the first frame only
}

TEST_F(MultiformatProgramming, SilentDeviceStopsTheReadBack)
{
    emu::Faults f;
    f.Silent = true;
    device.SetFaults(f);
    m->StartPidFilterReadBack();
    ASSERT_TRUE(Run());
    EXPECT_FALSE(m->Succeeded);
    EXPECT_TRUE(m->Failed);
    // A late answer after the stop changes nothing.
    EXPECT_FALSE(m->Answered(1032));
    EXPECT_FALSE(m->TimerEnabled);
}

} // namespace

namespace {

TEST(MultiformatPrograms, BuildFromTheEsTableAndShow)
{
    TMemoryStream report;
    // Room for records 1 to 3, which start at 0x1800 + 1024 * k. The space for record 0 is not
    // used.
    report.SetSize(0x1800 + 1024 * 4);
    auto put32 = [&](int64_t at, uint32_t v) { PutLe(report.Memory() + at, v, 4); };
    put32(0x1440, 3);
    // Each row is input PID, output PID and input. The third row repeats PID 100 on input 1, so
    // only the first of the two is taken.
    const uint32_t rows[3][3] = {{100, 100, 0x80000001}, {200, 300, 0x80000002}, {100, 500, 0x80000001}};
    for (int k = 1; k <= 3; ++k) {
        put32(0x1800 + 1024 * k + 0x0C, rows[k - 1][0]);
        put32(0x1800 + 1024 * k + 0x10, rows[k - 1][1]);
        put32(0x1800 + 1024 * k + 0x14, rows[k - 1][2]);
    }
    TMemoryStream program;
    BuildAsi6PidFilterProgram(report, program);
    EXPECT_EQ(program.Size(), 256 + 2 * 6); // the repeated input PID of input 1 is left out
    const TGrid g = Asi6PidFilterGrid(program);
    // One header row, two entries and 16 empty rows. The columns are the first argument of Cell,
    // the rows the second.
    EXPECT_EQ(g.RowCount(), 2 + 17);
    EXPECT_EQ(g.Cell(1, 2), " 200   h00C8");
    EXPECT_EQ(g.Cell(4, 1), "");
    // The entry in row 2 maps 200 to 300 and is marked; the entry in row 1 keeps its PID 100 and
    // stays blank.
    EXPECT_EQ(g.Cell(4, 2), " R");
    EXPECT_TRUE(Asi6PidFilterCellRemapped(g, 1, 2));
    EXPECT_EQ(g.Cell(0, 18), " 18");
    // A count beyond the report is held to its records.
    put32(0x1440, 1000000);
    BuildAsi6PidFilterProgram(report, program);
    EXPECT_EQ(program.Size(), 256 + 2 * 6);
    // A program shorter than its head shows 16 empty rows.
    TMemoryStream tiny;
    // Ten bytes do not even reach the count at offset 188, so the grid must check the size before
    // it reads there.
    tiny.SetSize(10);
    EXPECT_EQ(Asi6PidFilterGrid(tiny).RowCount(), 17);
}

} // namespace

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The bytes from index from to the end; from must not exceed the frame's length.
std::vector<uint8_t> After(const std::string& frame, size_t from)
{
    return std::vector<uint8_t>(frame.begin() + static_cast<std::ptrdiff_t>(from), frame.end());
}

// The panel's three settings commands, byte for byte after the 40-byte head.
TEST(MultiformatSettingsFrames, GeneralSettingsPcrAndFilter)
{
    // A filler of the stamp's 36 bytes, easy to find again at its place in each of the three
    // frames.
    const std::string stamp(36, '\x07');
    // Ext, 188 bytes, high priority: F = A8.
    EXPECT_EQ(Asi6OutputFlags(8, true, true), 0xA8);
    EXPECT_EQ(Asi6OutputFlags(1, false, false), 0x01);

    TAsi6Clock c = Asi6NcoPll(6000000, 27000000);
    ASSERT_TRUE(c.PllFound);
    EXPECT_EQ(c.Nco, 6000000);
    // The frequency reported is the one the divider and the word really produce, which need not be
    // exactly the one asked for.
    EXPECT_EQ(c.Pll, ClockFrequency27(c.Divider, c.Word));
    std::string f = Asi6GeneralSettingsFrame(0x81, stamp, c);
    // 40 bytes of head, 6 of flags, 36 of stamp, 11 of PLL block and 8 of NCO block make 101.
    ASSERT_EQ(f.size(), 101u);
    EXPECT_EQ(f.substr(0, 40), Asi6FrameHead());
    EXPECT_EQ(Bytes(f.substr(40, 6)), (std::vector<uint8_t> {0xE0, 0x00, 0x03, 0x27, 0x01, 0x81}));
    EXPECT_EQ(f.substr(46, 36), stamp);
    // The divider is split into its upper two bits and its lower eight. The 00 08 in front counts
    // the bytes that follow it in the block.
    EXPECT_EQ(Bytes(f.substr(82, 7)), (std::vector<uint8_t> {0xE0, 0x00, 0x08, 0x28, 0x01,
                                                              static_cast<uint8_t>((c.Divider >> 8) & 3),
                                                              static_cast<uint8_t>(c.Divider & 0xFF)}));
    // The last four bytes are 6000000 = 0x005B8D80, high byte first.
    EXPECT_EQ(After(f, 93), (std::vector<uint8_t> {0x40, 0x00, 0x05, 0x01, 0x00, 0x5B, 0x8D, 0x80}));

    // Without a synthesiser setting no PLL block: 90 bytes.
    c.PllFound = false;
    EXPECT_EQ(Asi6GeneralSettingsFrame(0x81, stamp, c).size(), 90u);

    // Limits of the edits: no digits gives the lower limits.
    EXPECT_EQ(Asi6NcoPll(-1, 5000000).Nco, 1000);
    EXPECT_EQ(Asi6NcoPll(30000000, 5000000).Nco, 27000000);

    f = Asi6PcrCorrectorFrame(true, stamp);
    ASSERT_EQ(f.size(), 81u);
    EXPECT_EQ(Bytes(f.substr(40, 5)), (std::vector<uint8_t> {0xE0, 0x00, 0x02, 0x30, 0x01}));
    EXPECT_EQ(f.substr(45), stamp);

    f = Asi6GeneralFilterFrame(0x3F3F003F, stamp);
    ASSERT_EQ(f.size(), 84u);
    // The filter word goes out low byte first, so 0x3F3F003F becomes 3F 00 3F 3F, unlike the NCO
    // value above.
    EXPECT_EQ(Bytes(f.substr(40, 8)), (std::vector<uint8_t> {0xE0, 0x00, 0x05, 0x10, 0x3F, 0x00, 0x3F, 0x3F}));
    EXPECT_EQ(f.substr(48), stamp);
}


// ---- the PID filter program file (.dpi) of output 1 ----

TMemoryStream Asi6Program(const std::vector<std::array<uint16_t, 3>>& entries)
{
    // Takes the three words of an entry in stream order: input PID, output PID, input. Word w of
    // entry k starts at 256 + 6 * k + 2 * w, so the input of the second entry is at 266.
    TMemoryStream p;
    p.SetSize(256 + 6 * static_cast<int64_t>(entries.size()));
    SetDwordAt(p, 188, static_cast<uint32_t>(entries.size()));
    for (size_t k = 0; k < entries.size(); ++k)
        for (size_t w = 0; w < 3; ++w) {
            p.Memory()[256 + 6 * k + 2 * w] = static_cast<uint8_t>(entries[k][w]);
            p.Memory()[257 + 6 * k + 2 * w] = static_cast<uint8_t>(entries[k][w] >> 8);
        }
    return p;
}

TEST(Asi6PidFilterFile, SavedWithItsHeadAndLoadedBack)
{
    tabfix::TempDir dir;
    TMemoryStream p = Asi6Program({{100, 100, 1}, {200, 300, 2}});
    AnsiString comment;
    const std::string file = dir / "Mf.dpi";
    ASSERT_TRUE(SaveAsi6PidFilterFile(p, file, "Project X", 45000.5, comment));
    EXPECT_EQ(comment, "ASI PID Filter Program saved as  " + file);
    const std::vector<uint8_t> b = tabfix::ReadFile(file);
    ASSERT_EQ(b.size(), 256u + 12u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 32), "TOVERNALIS LTD. PID Filter PGM-6");
    // The comment text is stored with its length in front, 9 for "Project X".
    EXPECT_EQ(b[32], 9);
    EXPECT_EQ(std::string(b.begin() + 33, b.begin() + 42), "Project X");

    TMemoryStream back;
    ASSERT_TRUE(LoadAsi6PidFilterFile(file, back, comment));
    EXPECT_EQ(comment, file + " file loaded");
    // Loading keeps the head as it stands in the file, so the program equals the saved bytes.
    EXPECT_EQ(back.Bytes(), b);
    EXPECT_EQ(DwordAt(back, 188), 2u);

    EXPECT_FALSE(SaveAsi6PidFilterFile(p, dir / "no/such/folder/x.dpi", "", 0, comment));
    EXPECT_EQ(comment, "Cannot write:  " + dir / "no/such/folder/x.dpi");
}

// A file the program cannot come from leaves the program as it was; a long
// one is read only as far as the program may reach.
TEST(Asi6PidFilterFile, LoadTakesWhatFitsAndRefusesTheRest)
{
    tabfix::TempDir dir;
    struct Case {
        const char* Name;
        int64_t Size; // -1: no file
        bool Loaded;
        int64_t ProgramSize;
        uint32_t Count;
        const char* Comment; // after the file name; "Cannot open  " before it when empty
    };
    // The count follows from the bytes behind the 256-byte head. Nine bytes there hold one whole
    // entry, so the count is 1 although all 265 bytes are kept.
    const Case cases[] = {
        {"missing", -1, false, 0, 0, ""},
        {"empty", 0, false, 0, 0, "   - file format error !"},
        {"short of its head", 255, false, 0, 0, "   - file format error !"},
        {"head only", 256, true, 256, 0, " file loaded"},
        {"entry and a half", 256 + 9, true, 256 + 9, 1, " file loaded"},
        {"too long", Asi6PidFileLimit + 1000, true, Asi6PidFileLimit, (Asi6PidFileLimit - 256) / 6, " file loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = dir / (std::string(c.Name) + ".dpi");
        if (c.Size >= 0) {
            // The filler also covers the count at 188, so the expected counts are met only if
            // loading works them out from the size.
            std::vector<uint8_t> b(static_cast<size_t>(c.Size), 0x5A);
            ASSERT_TRUE(WriteWholeFile(file, b.data(), b.size()));
        }
        // A program with one entry, so that a refused file can be seen to leave it unchanged.
        TMemoryStream program = Asi6Program({{7, 8, 3}});
        const std::vector<uint8_t> before = program.Bytes();
        AnsiString comment;
        EXPECT_EQ(LoadAsi6PidFilterFile(file, program, comment), c.Loaded);
        EXPECT_EQ(comment, std::string(c.Comment).empty() ? "Cannot open  " + file : file + c.Comment);
        if (!c.Loaded) {
            EXPECT_EQ(program.Bytes(), before);
            continue;
        }
        EXPECT_EQ(program.Size(), c.ProgramSize);
        EXPECT_EQ(DwordAt(program, 188), c.Count);
        // The stream is left at its start for whoever reads it next.
        EXPECT_EQ(program.Position(), 0);
    }
}

} // namespace
