// The ASI remultiplexer's programming dialogue end to end against the device
// emulator over UDP: PID filter and PSI inserter programs loaded and read back,
// the program files, and the faults (silence mid-run, a late answer after an
// abort) that must never end as a success.
#include "../MachineDriver.h"
#include "DeviceEmulator.h"

#include "common/DateCodec.h"
#include "common/MemoryStream.h"
#include "device/asi/AsiOutputSettings.h"
#include "device/asi/AsiProgramFiles.h"
#include "device/asi/AsiProgramGrids.h"
#include "device/asi/AsiProgrammingMachine.h"
#include "shell/LanguageTexts.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Runs whole programming dialogues of a TAsiProgrammer and compares what they leave behind: device
// memory, images, memo lines and comment. A test prepares the emulator and the images in q, calls
// one of the Start methods and then Run. The machine's Send hook passes a frame to the driver,
// which writes the answer into q's AnswerStream and AnswerStatus and then calls Answered, with the
// machine's ticks in between. A PSI load also needs its chunk count in q->LoopIndex before it
// starts. The tests without the fixture check program files, output settings and grids without a
// device.
class AsiProgramming : public ::testing::Test {
protected:
    void SetUp() override
    {
        LanguageTexts = BuiltInLanguageTexts();
        q = std::make_unique<TQZnet>();
        q->DeviceIp = "127.0.0.1";
        q->AsiPidFilterStream.SetSize(AsiPidFilterImageSize);
        // The process id keeps test processes running at the same time apart, and the test name
        // does so for tests within one process.
        dir = fs::temp_directory_path() / ("asiprog_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // The state is copied, changed and written back, so the emulator keeps its other values.
        // With type 7208 all four filter pairs are loaded.
        emu::AsiState s = device.Asi();
        s.Type = 7208;
        device.SetAsi(s);
        m = std::make_unique<TAsiProgrammer>(*q);
        // The status has to be zero before the frame goes out: a length left over from the
        // previous exchange would pass for an answer to this one.
        m->Send = [this](const TAsiExchange& e) {
            q->AnswerStatus = 0; // as the link's starters do
            // The braces fill TDriverExchange by position, so the order must stay frame, wait,
            // answer timer.
            driver.Send({e.Frame, e.WaitMs, e.AnswerTimerInterval});
        };
    }
    void TearDown() override { fs::remove_all(dir); }

    // False means the time limit was hit with the dialogue still going. Tests assert the result,
    // since later checks would otherwise look at a half-finished run.
    bool Run(int limitMs = 60000) { return driver.Run(*m, q->AnswerStream, q->AnswerStatus, limitMs); }

    // A PID filter image with a different program on every input.
    static void FillPidImage(TMemoryStream& img)
    {
        // Some tests fill the same stream repeatedly, so the zeroing removes the earlier program
        // along with everything behind the eight blocks.
        img.SetSize(AsiPidFilterImageSize);
        std::fill(img.Bytes().begin(), img.Bytes().end(), 0);
        uint8_t* b = img.Memory();
        for (int n = 1; n <= 8; ++n) {
            uint8_t* blk = b + TAsiPidFilterProgram::Block(n);
            // Input 5 gets a different operation byte, so a block that ends up at the wrong input
            // shows in the comparison.
            blk[0] = n == 5 ? 0x60 : 0x58;
            const int count = 3 + n;
            for (int i = 0; i < TAsiPidFilterProgram::PidWordCount; ++i) {
                // Past the last real entry the index is clamped, so the rest of the table repeats
                // the final PID. Input 3 has 6 PIDs, 332 to 337, and then 337 up to the end. Words
                // are stored high byte first.
                const int pid = 32 + 100 * n + std::min(i, count - 1);
                blk[4 + 2 * i] = static_cast<uint8_t>(pid >> 8);
                blk[5 + 2 * i] = static_cast<uint8_t>(pid);
            }
            for (int i = 0; i < TAsiPidFilterProgram::RemapperCount; ++i) {
                // An entry is four bytes, the incoming PID and then the outgoing one. Input 3 maps
                // 332 to 4003 and 333 to 4004; the remaining entries repeat the second pair.
                const int in = 32 + 100 * n + std::min(i, 1), out = 4000 + n + std::min(i, 1);
                blk[512 + 4 * i] = static_cast<uint8_t>(in >> 8);
                blk[513 + 4 * i] = static_cast<uint8_t>(in);
                blk[514 + 4 * i] = static_cast<uint8_t>(out >> 8);
                blk[515 + 4 * i] = static_cast<uint8_t>(out);
            }
            // Since both tables are padded by repetition, the numbers of real entries are stored
            // apart from them.
            b[TAsiPidFilterProgram::PidCount(n)] = static_cast<uint8_t>(count);
            b[TAsiPidFilterProgram::RemapperTotal(n)] = 2;
        }
    }

    // A PSI program of `records` 188-byte records in front of 0xFF.
    static void FillPsiImage(TMemoryStream& img, int records)
    {
        // The image has its full size whatever the record count. The caller must keep 188 *
        // records within it, as the loop does not check.
        img.Bytes().assign(static_cast<size_t>(PsiPgmImageSize), 0xFF);
        for (int r = 0; r < records; ++r) {
            uint8_t* rec = img.Memory() + 188 * r;
            // The remainder keeps the first byte at 49 or below, so a record cannot be taken for
            // the 0xFF that follows the program.
            rec[0] = static_cast<uint8_t>(r % 50);
            rec[1] = 0x40;
            rec[2] = static_cast<uint8_t>(r % 3 == 0 ? 0 : 0x11);
            rec[3] = 0x10;
            // The payload depends on the record number, so swapped or shifted chunks do not
            // compare equal. With 14 records the highest byte is 13 + 187 = 200.
            for (int i = 4; i < 188; ++i)
                rec[i] = static_cast<uint8_t>(r + i);
        }
    }

    // Compares whole lines, leading blank and tab included, at any position in the memo. Lines of
    // an earlier run match too, so tests with several runs clear the memo first.
    bool MemoHas(const std::string& line) const
    {
        return std::find(m->Memo.begin(), m->Memo.end(), line) != m->Memo.end();
    }

    // Declaration order matters: members are destroyed in reverse, so the driver goes before the
    // device it refers to, and the machine before q.
    emu::DeviceEmulator device {emu::Kind::AsiRemultiplexer};
    // A designed 1000 ms tick takes 200 ms, while an exchange designed to wait 1000 ms stays open
    // for 400 ms. The machine therefore judges an answer missing before the link gives up. An
    // answer timer of 100 ms shrinks to 4 ms.
    devtest::MachineDriver driver {device, 0.2, 2.0, 0.2};
    std::unique_ptr<TQZnet> q;
    std::unique_ptr<TAsiProgrammer> m;
    fs::path dir;
};

TEST_F(AsiProgramming, PidFilterLoadAndReadBackGiveTheFileBack)
{
    FillPidImage(q->AsiPidFilterStream);
    const std::string file = (dir / "PIDfilt.dpf").string();
    // Saving also stamps the project name and the time into the image, so the file serves as the
    // reference for the later comparison.
    ASSERT_EQ(SaveAsiPidFilterPgm(file, q->AsiPidFilterStream, "Headend", 45000.5),
              "ASI PID Filter Program saved as  " + file);
    // The load takes the image as the file holds it.
    TMemoryStream loaded;
    EXPECT_EQ(LoadAsiPidFilterPgm(file, loaded), file + " file loaded");
    q->AsiPidFilterStream = loaded;
    ASSERT_TRUE(WriteAsiPidFilterImage((dir / "before_load.dpf").string(), q->AsiPidFilterStream));

    m->StartPidFilterLoad();
    ASSERT_TRUE(Run());
    EXPECT_TRUE(m->Succeeded);
    EXPECT_EQ(m->Comment, "PID Filter programming successfully completed.");
    EXPECT_EQ(m->GaugeColour, AsiGaugeDone);
    EXPECT_EQ(m->DeviceType, 7208);
    EXPECT_TRUE(MemoHas(" Device Type: \tQZ-7208"));
    EXPECT_TRUE(MemoHas(" PID Filter - 8 programming completed."));
    EXPECT_EQ(device.AsiProgram().ProgramResets, 2);

    // Read back into an image that holds something else.
    q->AsiPidFilterStream.Bytes().assign(10000, 0x5A);
    // Counts from here on, so it covers the read back alone: the view is refreshed once for the
    // whole process, not once per block.
    int shown = 0;
    m->ShowPidFilter = [&] { ++shown; };
    m->StartPidFilterReadBack();
    ASSERT_TRUE(Run());
    EXPECT_TRUE(m->Succeeded);
    EXPECT_EQ(m->Comment, "PID Filter read back process successfully completed.");
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(MemoHas(" PID Filter - 8 read back completed."));

    std::vector<uint8_t> file8192;
    ASSERT_TRUE(ReadWholeFile(file, file8192));
    // The exact size is asserted first because the comparisons below read through raw pointers up
    // to byte 10000.
    ASSERT_EQ(q->AsiPidFilterStream.Size(), 10000);
    // The vector holds the whole file, but just its eight blocks of 1024 bytes are compared; the
    // bytes behind them are not restored by a read back.
    EXPECT_TRUE(std::equal(file8192.begin(), file8192.begin() + 8192, q->AsiPidFilterStream.Memory()));
    // The read back clears name, counters and date.
    EXPECT_TRUE(std::all_of(q->AsiPidFilterStream.Memory() + 8192, q->AsiPidFilterStream.Memory() + 10000,
                            [](uint8_t b) { return b == 0; }));
}

TEST_F(AsiProgramming, DeviceTypeLimitsThePairsLoaded)
{
    struct Case {
        uint16_t Type;
        std::array<bool, 4> Loaded;
    };
    for (const Case& c : {Case {7201, {true, false, false, false}}, Case {7204, {true, true, false, false}},
                          Case {7208, {true, true, true, true}}}) {
        SCOPED_TRACE(c.Type);
        emu::AsiState s = device.Asi();
        s.Type = c.Type;
        device.SetAsi(s);
        // Empty device memory for each type; blocks written in the previous round would otherwise
        // count as loaded.
        device.SetAsiProgram(emu::AsiMemory {});
        FillPidImage(q->AsiPidFilterStream);
        // With every pair ticked, the device type alone decides what is loaded.
        m->PairTicked = {true, true, true, true};
        m->Memo.clear();
        m->StartPidFilterLoad();
        ASSERT_TRUE(Run());
        EXPECT_TRUE(m->Succeeded);
        const emu::AsiMemory mem = device.AsiProgram();
        for (int p = 0; p < 4; ++p) {
            // Looks at the first input of the pair: p = 1 checks block index 2, which is input 3.
            EXPECT_EQ(!mem.PidBlocks[2 * p].empty(), c.Loaded[p]) << "pair " << p + 1;
            if (!c.Loaded[p]) {
                EXPECT_TRUE(MemoHas(" PID Filter " + std::to_string(2 * p + 1) + "-" + std::to_string(2 * p + 2) +
                                    " program unchanged."));
            }
        }
    }
}

TEST_F(AsiProgramming, PsiLoadAndReadBackEqualThePsiPgmFile)
{
    FillPsiImage(q->PsiPgmStream, 14); // 2632 bytes: three chunks and the empty one
    const std::string file = (dir / "PSIpgm.da").string();
    ASSERT_EQ(SaveAsiPsiPgm(file, q->PsiPgmStream), "PSI Inserter program saved as  " + file);
    TMemoryStream info;
    EXPECT_EQ(LoadAsiPsiPgm(file, q->PsiPgmStream, info).Comment,
              file + " file loaded   File Type: PSI Program file.   File Size: 1050000 Byte");

    const TPsiMeasure measure = MeasurePsiProgram(q->PsiPgmStream);
    EXPECT_EQ(measure.Chunks, 4);
    EXPECT_EQ(measure.MemoLine, " Size of PSI Inserter program 4096 Byte");
    // The load takes its number of chunks from here, so the program has to be measured after its
    // last change and before the start.
    q->LoopIndex = measure.Chunks;
    m->StartPsiLoad();
    ASSERT_TRUE(Run());
    EXPECT_TRUE(m->Succeeded);
    EXPECT_EQ(m->Comment, "PSI Inserter programming process successfully completed.");
    EXPECT_EQ(m->GaugeMax, 12);
    const emu::AsiMemory mem = device.AsiProgram();
    EXPECT_EQ(mem.Erases, 1);
    EXPECT_EQ(mem.PsiWriteChunk, 4u);
    EXPECT_EQ(std::count(mem.Tags.begin(), mem.Tags.end(), "Load_Data_"), 4);

    // Leaves a short image of zeros, so the read back must restore the full size and the 0xFF
    // behind the program as well as the records.
    q->PsiPgmStream.Bytes().assign(100, 0);
    m->StartPsiReadBack();
    ASSERT_TRUE(Run());
    EXPECT_TRUE(m->Succeeded);
    EXPECT_EQ(m->Comment,
              "PSI Inserter program read back process successfully completed.   Size of Read back Data 4096 Byte");
    std::vector<uint8_t> saved;
    ASSERT_TRUE(ReadWholeFile(file, saved));
    EXPECT_EQ(q->PsiPgmStream.Bytes(), saved);
}

// A device that never sends the empty chunk: the read back stops when the
// image is full instead of growing it without end.
TEST_F(AsiProgramming, EndlessPsiReadBackStopsAtTheEndOfTheImage)
{
    emu::AsiMemory mem = device.AsiProgram();
    // Fills 1024 chunks of 1024 bytes. The image has room for 1025 whole chunks (1049600 bytes)
    // and 400 bytes more, so the read runs past this memory before the image is full.
    mem.Psi.assign(1024 * 1024, 0x11);
    mem.EndlessRead = true;
    device.SetAsiProgram(mem);
    devtest::MachineDriver fast {device, 0.05, 10.0, 0.2}; // a twentieth of the ticks: 1025 exchanges
    // Frames must leave through the driver whose Run is working. Sent through the fixture's
    // driver, they would open no exchange in this one. The hook refers to a local driver and so
    // serves this test body alone.
    m->Send = [&](const TAsiExchange& e) {
        q->AnswerStatus = 0;
        fast.Send({e.Frame, e.WaitMs, e.AnswerTimerInterval});
    };
    m->StartPsiReadBack();
    ASSERT_TRUE(fast.Run(*m, q->AnswerStream, q->AnswerStatus, 120000));
    EXPECT_TRUE(m->Succeeded);
    // The stop comes from the machine's own limit and is not recorded as a break by the user.
    EXPECT_FALSE(q->UserBreak);
    EXPECT_EQ(q->PsiPgmStream.Size(), PsiPgmImageSize);
    EXPECT_EQ(q->PsiPgmStream.At(1024 * 1024), 0x22);            // chunk 1025, past the flash
    EXPECT_EQ(q->PsiPgmStream.At(PsiPgmImageSize - 1), 0xFF);   // behind it, as the image started
    EXPECT_TRUE(MemoHas(" Read back - Stop !  The image is full."));
    EXPECT_TRUE(MemoHas(" stopped (image full !)."));
    // 1050624 is 1026 * 1024, one chunk more than the 1025 read frames counted below.
    EXPECT_EQ(m->Comment, "PSI Inserter program read back process stopped.   Size of Read back Data 1050624 Byte");
    // One copy is taken so that begin and end belong to the same vector.
    const std::vector<std::string> tags = device.AsiProgram().Tags;
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "Readback_A"), 1025);
}

// A busy main thread hands an answer to the machine only after the tick that
// would judge it missing: an answer that came before the tick still counts.
TEST_F(AsiProgramming, AnAnswerHandedOverAfterTheTickStillCounts)
{
    // A 300 ms hand-over takes 300 * 0.2 * 5 = 300 ms of real time, while a 1000 ms tick comes
    // after 200 ms. The driver sets AnswerStatus on arrival, so the tick finds the answer before
    // Answered is called.
    devtest::MachineDriver late {device, 0.2, 2.0, 5.0}; // the 300 ms hand-overs after the 1 s ticks
    m->Send = [&](const TAsiExchange& e) {
        q->AnswerStatus = 0;
        late.Send({e.Frame, e.WaitMs, e.AnswerTimerInterval});
    };
    FillPidImage(q->AsiPidFilterStream);
    m->StartPidFilterLoad();
    ASSERT_TRUE(late.Run(*m, q->AnswerStream, q->AnswerStatus, 60000));
    EXPECT_TRUE(m->Succeeded) << m->Comment;
    m->StartPidFilterReadBack();
    ASSERT_TRUE(late.Run(*m, q->AnswerStream, q->AnswerStatus, 60000));
    EXPECT_TRUE(m->Succeeded) << m->Comment;
}

TEST_F(AsiProgramming, EmptyPsiProgramSwitchesTheInserterOff)
{
    ClearAsiPsiProgram(q->PsiPgmStream);
    // Measuring also changes the stream: it extends the cleared image to full size and reports
    // that in Enlarged.
    const TPsiMeasure measure = MeasurePsiProgram(q->PsiPgmStream);
    EXPECT_TRUE(measure.Enlarged);
    EXPECT_EQ(q->PsiPgmStream.Size(), PsiPgmImageSize);
    // The count includes the closing empty chunk, so an empty program gives 1 where the 14 records
    // of the earlier test give 4. With 1, no Load_Data_ frame is sent.
    EXPECT_EQ(measure.Chunks, 1);
    EXPECT_EQ(measure.MemoLine, " Size of PSI Inserter program 0 Byte");
    q->LoopIndex = measure.Chunks;
    m->StartPsiLoad();
    ASSERT_TRUE(Run());
    EXPECT_TRUE(m->Succeeded);
    EXPECT_TRUE(MemoHas(" PSI Inserter Switched Off."));
    const emu::AsiMemory mem = device.AsiProgram();
    EXPECT_EQ(std::count(mem.Tags.begin(), mem.Tags.end(), "Load_Data_"), 0);
    EXPECT_EQ(mem.Tags.back(), "_Reset_RQZ");
}

// Silence in the middle of each process ends with its abort report.
TEST_F(AsiProgramming, SilenceMidRunEndsWithTheAbortReport)
{
    // SilentFrom is the frame tag at which the emulator stops answering. Line is the last memo
    // line and Comment the machine's comment; for read backs the two texts differ.
    struct Case {
        const char* SilentFrom;
        int Process; // 1..4
        const char* Line;
        const char* Comment;
    };
    // Tags must match to the character, blanks included: "Read  PF_4" has two.
    const Case cases[] = {
        {"Load Data3", 1, " PID Filter programming process aborted !", "PID Filter programming process aborted !"},
        {"Enable_Off", 1, " PID Filter programming process aborted !", "PID Filter programming process aborted !"},
        {"Read  PF_4", 2, " PID Filter read back process aborted !", "PID Filter program read back process aborted !"},
        {"Load_Data_", 3, " PSI Inserter programming process aborted !", "PSI Inserter programming process aborted !"},
        {"Readback_A", 4, " PSI Inserter read back process aborted !",
         "PSI Inserter program read back process aborted !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.SilentFrom);
        // A fresh memory per case drops the previous silence as well as the data and tags
        // collected so far.
        emu::AsiMemory mem;
        mem.SilentFromTag = c.SilentFrom;
        device.SetAsiProgram(mem);
        FillPidImage(q->AsiPidFilterStream);
        FillPsiImage(q->PsiPgmStream, 10);
        m->Memo.clear();
        switch (c.Process) {
        case 1: m->StartPidFilterLoad(); break;
        case 2: m->StartPidFilterReadBack(); break;
        case 3:
            // Ten records are 1880 bytes, which fill two chunks; with the empty one the count is
            // 3.
            q->LoopIndex = MeasurePsiProgram(q->PsiPgmStream).Chunks;
            m->StartPsiLoad();
            break;
        default: m->StartPsiReadBack(); break;
        }
        ASSERT_TRUE(Run());
        EXPECT_FALSE(m->Succeeded);
        EXPECT_TRUE(m->Aborted);
        EXPECT_EQ(m->GaugeColour, AsiGaugeAborted);
        // An abort also runs the gauge to its end, so the colour, not the position, tells it from
        // a success.
        EXPECT_EQ(m->GaugeProgress, m->GaugeMax);
        // Asserted before the line last but one is read, since the index would wrap on a shorter
        // memo.
        ASSERT_GE(m->Memo.size(), 2u);
        EXPECT_EQ(m->Memo[m->Memo.size() - 2], " Device answer not received !");
        EXPECT_EQ(m->Memo.back(), c.Line);
        EXPECT_EQ(m->Comment, c.Comment);
        EXPECT_FALSE(m->TimerEnabled);
    }
}

// A cut answer carries no block: the read backs stop, never with success.
TEST_F(AsiProgramming, TruncatedReadAnswersAbort)
{
    emu::Faults f;
    // 500 bytes are less than one 1024-byte block or chunk, so no read answer can carry a complete
    // one.
    f.TruncateTo = 500;
    for (int process : {2, 4}) {
        SCOPED_TRACE(process);
        device.SetFaults(f);
        m->Memo.clear();
        if (process == 2)
            m->StartPidFilterReadBack();
        else
            m->StartPsiReadBack();
        ASSERT_TRUE(Run());
        EXPECT_TRUE(m->Aborted);
        EXPECT_FALSE(m->Succeeded);
        EXPECT_EQ(m->Memo.back(), process == 2 ? " PID Filter read back process aborted !"
                                               : " PSI Inserter read back process aborted !");
    }
}

TEST_F(AsiProgramming, NoDeviceIsReportedAsNotFound)
{
    emu::Faults f;
    f.Silent = true;
    device.SetFaults(f);
    m->StartPidFilterReadBack();
    ASSERT_TRUE(Run());
    EXPECT_TRUE(m->Aborted);
    // The exact count also shows that nothing is reported after the abort line.
    ASSERT_EQ(m->Memo.size(), 3u);
    EXPECT_EQ(m->Memo[0], " Device not found !");
    EXPECT_EQ(m->Memo[2], " PID Filter read back process aborted !");
}

// An answer that comes after the abort step has run never resumes the dialogue.
TEST_F(AsiProgramming, LateAnswerAfterAbortNeverResumes)
{
    emu::AsiMemory mem;
    mem.LateTag = "Enable_On1";
    mem.LateMs = 300; // the tick comes after 200 ms, the link waits 400 ms
    device.SetAsiProgram(mem);
    FillPidImage(q->AsiPidFilterStream);
    m->StartPidFilterLoad();
    // The driver keeps the exchange open after the machine has switched its timer off, so Run
    // returns after the answer sent at 300 ms has been passed to Answered.
    ASSERT_TRUE(Run());
    EXPECT_TRUE(m->Aborted);
    EXPECT_FALSE(m->Succeeded);
    // The step is still the timeout step of the first pair: the late answer did not move the
    // dialogue on.
    EXPECT_EQ(m->Tag, AsiPairBase(1) + psEnableTimeout);
    EXPECT_EQ(m->Memo.back(), " PID Filter programming process aborted !");
    // The late answer was received and dispatched, but no frame followed it.
    EXPECT_GT(driver.LastStatus(), 0);
    const int sent = driver.Sent();
    devtest::RunAfter(400);
    EXPECT_EQ(driver.Sent(), sent);
    const emu::AsiMemory after = device.AsiProgram();
    EXPECT_EQ(after.Tags.back(), "Enable_On1");
    // Input 1 was never written, as the dialogue ended before its data was sent.
    EXPECT_TRUE(after.PidBlocks[0].empty());
}

TEST_F(AsiProgramming, MachineTakesNoAnswerItDidNotAskFor)
{
    // No dialogue running: an answer changes nothing.
    m->Tag = apPidLoadConnect;
    // No Start method has been called, so no exchange is open and the status is refused, although
    // the tag names a step of a dialogue.
    EXPECT_FALSE(m->Answered(32));
    EXPECT_EQ(m->Tag, apPidLoadConnect);
    // Tags without a step do nothing and leave the timer off.
    for (int32_t t : {0, 39, 49, 69, 200, 212, 300, 310, -10}) {
        m->Tag = t;
        m->Step();
        EXPECT_FALSE(m->TimerEnabled) << t;
        // The driver counts from the start of the test, so zero covers all the tags tried so far.
        EXPECT_EQ(driver.Sent(), 0) << t;
    }
}

TEST(AsiProgramFiles, PidFileSizeErrorsAndUnreadableFiles)
{
    const fs::path dir = fs::temp_directory_path() / ("asiprog_files_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    TMemoryStream img;
    img.Bytes().assign(10000, 7);
    const std::string missing = (dir / "missing.dpf").string();
    EXPECT_EQ(LoadAsiPidFilterPgm(missing, img), "Cannot open  " + missing);
    EXPECT_EQ(img.Bytes(), std::vector<uint8_t>(10000, 7)); // kept

    const std::string shortFile = (dir / "short.dpf").string();
    // The length is passed explicitly because the content ends in a zero byte.
    ASSERT_TRUE(WriteWholeFile(shortFile, "\x58\x00", 2));
    EXPECT_EQ(LoadAsiPidFilterPgm(shortFile, img), shortFile + " file loaded    File Size Error !");
    // The load replaces the image and does not pad it, so 10000 bytes shrink to 2.
    EXPECT_EQ(img.Size(), 2);

    // Enable All PIDs then save: eight blocks 60 00 00 00, otherwise zero.
    EnableAllAsiPids(img);
    // The full size is restored even from the 2-byte image left by the load above.
    EXPECT_EQ(img.Size(), 10000);
    const std::string saved = (dir / "all.dpf").string();
    SaveAsiPidFilterPgm(saved, img, "", 0.0);
    std::vector<uint8_t> b;
    ASSERT_TRUE(ReadWholeFile(saved, b));
    ASSERT_EQ(b.size(), 10000u);
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(b[1024 * n], 0x60);
    // Each of the eight blocks has one byte that is not zero, its operation byte. The name and
    // time behind the blocks are left out of the count.
    EXPECT_EQ(std::count(b.begin(), b.begin() + 8192, 0), 8192 - 8);
    fs::remove_all(dir);
}

TEST(AsiProgramFiles, PsiFilesShortInfoAndUnreadable)
{
    const fs::path dir = fs::temp_directory_path() / ("asiprog_psi_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    TMemoryStream pgm, info;
    pgm.Bytes().assign(50, 1);
    const std::string missing = (dir / "none.da").string();
    EXPECT_EQ(LoadAsiPsiPgm(missing, pgm, info).Comment, "Cannot open  " + missing);
    EXPECT_EQ(pgm.Bytes(), std::vector<uint8_t>(50, 1));

    // Filled with one value, the file has no maker word at 219 and is therefore taken as a PSI
    // program.
    std::vector<uint8_t> part(500000, 0x12);
    const std::string partFile = (dir / "part.da").string();
    ASSERT_TRUE(WriteWholeFile(partFile, part.data(), part.size()));
    EXPECT_EQ(LoadAsiPsiPgm(partFile, pgm, info).Comment,
              partFile + " file loaded   File Type: PSI Program file.   File Size: 500000 Byte");
    // The full size is asserted before the bytes up to the end are read; a program file, unlike a
    // PID filter file, is padded.
    ASSERT_EQ(pgm.Size(), PsiPgmImageSize);
    EXPECT_EQ(pgm.At(499999), 0x12);
    EXPECT_TRUE(std::all_of(pgm.Memory() + 500000, pgm.Memory() + PsiPgmImageSize, [](uint8_t b) { return b == 0xFF; }));

    // A PSIinfo file: the maker word at 219, the save time at 208.
    std::vector<uint8_t> inf(1000, 0);
    std::memcpy(inf.data() + 219, "Tovernalis", 10);
    const double when = EncodeDayCount({2024, 3, 5, 6, 7, 8});
    // The time is stored as the raw eight bytes of the double. It ends at 216, in front of the
    // maker word.
    std::memcpy(inf.data() + 208, &when, 8);
    const std::string infFile = (dir / "PSIinfo.dat").string();
    ASSERT_TRUE(WriteWholeFile(infFile, inf.data(), inf.size()));
    const TAsiPsiLoad load = LoadAsiPsiPgm(infFile, pgm, info);
    EXPECT_EQ(load.Comment,
              infFile + " file loaded   File Type: PSIinfo file.   File Size: 1000 Byte.   Date of last saving: "
                        "05.03.2024   06:07:08    File Size Error !");
    EXPECT_TRUE(load.Converted);
    EXPECT_EQ(pgm.Size(), PsiPgmImageSize);
    EXPECT_EQ(info.Size(), PsiInfoImageSize);
    fs::remove_all(dir);
}

TEST(AsiOutputSettings, NcoDividersAndFrames)
{
    // The rate is divided by 8: 38014000 / 8 = 4751750.
    EXPECT_EQ(AsiNcoFromRate(38014000), 4751750);
    // 100000000 / 4751750 is about 21.045, so dividers 21 and 22 are mixed. The remainder 213250
    // and its complement 4538500 share the factor 250, which gives D = 853 and C = 18154. Check:
    // (18154 * 21 + 853 * 22) / 19007 = 400000 / 19007, again about 21.045. E is the whole part of
    // 18154 / 853.
    const TAsiNcoDividers d = AsiNcoDividers(4751750);
    EXPECT_EQ(d.D1, 21u);
    EXPECT_EQ(d.D2, 22u);
    EXPECT_EQ(d.C, 18154u);
    EXPECT_EQ(d.D, 853u);
    EXPECT_EQ(d.E, 21u);
    const std::string f = AsiNcoFrame(d);
    ASSERT_EQ(f.size(), 28u);
    EXPECT_EQ(f.substr(0, 8), std::string("QZ-Net\x12\x00", 8));
    // The frame carries the dividers less one: 0x14 is 20 for D1 = 21, and 0x15 is 21 for D2 = 22.
    // The explicit length keeps the zero bytes in the expected string.
    EXPECT_EQ(f.substr(8, 9), std::string("\x00\x00\x00\x00\x00\x14\x00\x00\x15", 9));

    // 100000000 / 10000000 is exactly 10, so nothing is left to mix: D is 0, and D2, C and E are
    // 1.
    const TAsiNcoDividers exact = AsiNcoDividers(AsiNcoFromRate(80000000));
    EXPECT_EQ(exact.D1, 10u);
    EXPECT_EQ(exact.D2, 1u);
    EXPECT_EQ(exact.C, 1u);
    EXPECT_EQ(exact.D, 0u);
    EXPECT_EQ(exact.E, 1u);
    // Rates are held within limits: below, the value stops at 100, shown as 100 * 8 = 800; above,
    // 200000000 comes back as 80000000.
    EXPECT_EQ(AsiNcoFromRate(-1), 100);
    EXPECT_EQ(AsiRateEditText(AsiNcoFromRate(-1)), "  800");
    EXPECT_EQ(AsiRateEditText(AsiNcoFromRate(200000000)), "  80000000");
    EXPECT_EQ(AsiNcoDividers(200).D1, 500000u);

    EXPECT_EQ(AsiSetBitsFrame(0x60), std::string("QZ-Net\x11\x02\x00\x60\x00SetO_OR", 18));
    // A set frame carries the bits to switch on, a clear frame an AND mask with zeros at the bits
    // to switch off: 0x9F is the complement of 0x60.
    EXPECT_EQ(AsiClearBitsFrame(AsiFormatAndByte(AsiFormatPrimary)), std::string("QZ-Net\x11\x81\xFF\x9F\xFFSet_And", 18));
    EXPECT_EQ(AsiPcrAndByte(0), 0x7F);
    EXPECT_EQ(AsiFormatRecordFlags(AsiFormatPrimary), 0x800000u);
    EXPECT_EQ(AsiFormatRecordFlags(AsiFormatNco204), 0u);
}

} // namespace

namespace {

TEST(AsiProgramGrids, PidFilterViewOfAnInput)
{
    TMemoryStream img;
    img.SetSize(10000);
    // Blocks are 1024 bytes, so input 3 starts at 2 * 1024. The grid call below counts inputs from
    // 0 and takes 2 for the same one.
    uint8_t* b = img.Memory() + 2048; // input 3
    b[0] = 0x58;
    const int pids[] = {100, 200, 300};
    for (int i = 0; i < 254; ++i) {
        const int p = pids[std::min(i, 2)];
        // Sets the three bits above the 13-bit PID, which the view has to mask out: 300 is stored
        // as E1 2C and still shows as 300.
        b[4 + 2 * i] = static_cast<uint8_t>(p >> 8 | 0xE0);
        b[5 + 2 * i] = static_cast<uint8_t>(p);
    }
    b[512] = 0x00; b[513] = 100; b[514] = 0x01; b[515] = 0x00; // 100 -> 256
    const TGrid g = AsiPidFilterGrid(img, 2);
    // Three rows on top, 254 PID rows and 128 remapper rows make 385, so the first remapper is in
    // row 257.
    EXPECT_EQ(g.RowCount(), 385);
    EXPECT_EQ(g.Cell(0, 0), "  ASI Input-1");
    EXPECT_EQ(g.Cell(1, 1), "   88");
    EXPECT_EQ(g.Cell(1, 5), "   300");
    EXPECT_EQ(g.Cell(3, 5), " Ena");
    // Cells are addressed by column, then row. Row 6 is the fourth PID entry, which merely repeats
    // 300, so it shows as unused.
    EXPECT_EQ(g.Cell(2, 6), "    none");
    EXPECT_EQ(g.Cell(3, 6), " ---");
    EXPECT_EQ(g.Cell(3, 257), " Rem");
    EXPECT_EQ(AsiPdfCellColour(g, 1, 3), std::optional<uint32_t>(0x20F040));
    EXPECT_EQ(AsiPdfCellColour(g, 0, 3), std::nullopt);
    // An input switched off shows "  Off" everywhere; all-pass paints green.
    const TGrid off = AsiPidFilterGrid(img, 0);
    EXPECT_EQ(off.Cell(3, 100), "  Off");
    EnableAllAsiPids(img);
    EXPECT_EQ(AsiPdfCellColour(AsiPidFilterGrid(img, 4), 2, 300), std::optional<uint32_t>(0x20C040));
}

TEST(AsiProgramGrids, PsiProgramRecords)
{
    TMemoryStream psi;
    psi.Bytes().assign(PsiPgmImageSize, 0xFF);
    psi.Memory()[0] = 50;
    psi.Memory()[1] = 0x40;
    psi.Memory()[2] = 0x00;
    psi.Memory()[3] = 0x10;
    // Byte 0 of the second record stays 0xFF, which the grid shows as Return instead of a time.
    psi.Memory()[188 + 1] = 0x40;
    psi.Memory()[188 + 2] = 0x11;
    const TGrid g = AsiPsiProgramGrid(psi);
    // One heading row and 5577 records, the whole 188-byte records that fit into 1048576 bytes.
    EXPECT_EQ(g.RowCount(), 5578);
    // The first byte counts in steps of 2 ms: 50 gives 100 ms.
    EXPECT_EQ(g.Cell(1, 1), " 100 ms");
    EXPECT_EQ(g.Cell(1, 2), " Return");
    EXPECT_EQ(g.Cell(3, 1), " 40");
    EXPECT_EQ(g.Cell(7, 1), " 0");
    EXPECT_EQ(g.Cell(7, 2), " 17");
    EXPECT_EQ(g.Cell(6, 1), " FF_FF_FF_FF_FF_FF_FF_FF_FF_FF_FF_FF_");
    EXPECT_EQ(AsiPsiCellColour(g, 2, 1), std::optional<uint32_t>(0x52F38A));
    EXPECT_EQ(AsiPsiCellColour(g, 2, 2), std::optional<uint32_t>(0xFEFAA0));
    EXPECT_EQ(g.Cell(7, 3), " 8191"); // an erased record: PID 8191, no colour
    EXPECT_EQ(AsiPsiCellColour(g, 2, 3), std::nullopt);
}

} // namespace
