// The multiformat remultiplexer's twelve PSI inserters programmed, switched and
// read back against the device emulator over UDP: the companion .ts file of the
// program given to inserter 1 and that of its read back are byte-identical and
// decodable by libdvbpsi; faults end without success.
#include "../MachineDriver.h"
#include "DeviceEmulator.h"
#include "fixtures/SanitizerBuild.h"
#include "fixtures/TsFixtures.h"

#include "common/MemoryStream.h"
#include "construction/PsiInserter.h"
#include "device/multiformat/MultiformatProgrammingMachine.h"
#include "shell/LanguageTexts.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/psi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

void NoMessage(dvbpsi_t*, const dvbpsi_msg_level_t, const char*) {}

struct DecodedPat {
    int count = 0;
    std::vector<std::pair<uint16_t, uint16_t>> programs;
};
void OnPat(void* data, dvbpsi_pat_t* pat)
{
    auto* d = static_cast<DecodedPat*>(data);
    ++d->count;
    d->programs.clear();
    for (auto* p = pat->p_first_program; p; p = p->p_next)
        d->programs.emplace_back(p->i_number, p->i_pid);
    dvbpsi_pat_delete(pat);
}

DecodedPat DecodePat(const std::vector<uint8_t>& ts)
{
    DecodedPat d;
    dvbpsi_t* h = dvbpsi_new(&NoMessage, DVBPSI_MSG_ERROR);
    dvbpsi_pat_attach(h, &OnPat, &d);
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        uint8_t p[188];
        std::copy(ts.begin() + static_cast<std::ptrdiff_t>(at), ts.begin() + static_cast<std::ptrdiff_t>(at + 188), p);
        if (p[0] == 0x47 && ((p[1] & 0x1F) << 8 | p[2]) == 0)
            dvbpsi_packet_push(h, p);
    }
    dvbpsi_pat_detach(h);
    dvbpsi_delete(h);
    return d;
}

class MultiformatPsi : public ::testing::Test {
protected:
    void SetUp() override
    {
        LanguageTexts = BuiltInLanguageTexts();
        SelectedOutput = 1;
        q.DeviceIp = "127.0.0.1";
        q.UserBreak = false;
        q.TableReportStream[1].Clear();
        dir = fs::temp_directory_path() / ("mfpsi_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "ASI_PGM" / "ASIReadB");
        q.ProgramDir = dir.string();
        for (int n = 1; n <= InserterCount; ++n) {
            TInserterEntry& e = PsiInserters[1][static_cast<size_t>(n)];
            e = TInserterEntry {};
            e.StartAddress = 1024 * (n - 1);
            PsiInserters[2][static_cast<size_t>(n)].Work = 0;
        }
        m = std::make_unique<TAsi6Programmer>(q);
        m->Send = [this](const std::string& f, int32_t answerTimer) {
            q.AnswerStatus = 0; // as the link's starters do
            driver.Send({f, 1000, answerTimer});
        };
        m->ChooseUserProgram = [this](int32_t, const AnsiString&, std::string& file) {
            file = userFile;
            return !userFile.empty();
        };
        // A user program of three slots: a PAT in two sections' worth of packets.
        tsfix::TsWriter w;
        w.Section(0x0000, tsfix::Pat({.transportStreamId = 7, .programs = {{0, 0x10}, {101, 0x100}, {102, 0x200}}}));
        w.Section(0x0000, tsfix::Pat({.transportStreamId = 7, .programs = {{0, 0x10}, {101, 0x100}, {102, 0x200}}}));
        w.Null();
        const tsfix::Bytes ts = w.Take();
        TMemoryStream program;
        program.SetSize(256 * 3);
        for (int s = 0; s < 3; ++s) {
            std::copy(ts.begin() + 188 * s, ts.begin() + 188 * (s + 1), program.Memory() + 256 * s);
            program.Memory()[256 * s + 205] = 0x10; // wait value
        }
        userFile = (dir / "user.doi").string();
        ASSERT_GT(SavePsiProgramFile((dir / "user").string(), 0, program, "User", 45000.0), 0);
        fs::rename(dir / "user", userFile);
    }
    void TearDown() override { fs::remove_all(dir); }
    bool Run() { return driver.Run(*m, q.AnswerStream, q.AnswerStatus, 90000); }

    TQZnet& q = QZnet;
    emu::DeviceEmulator device {emu::Kind::Multiformat};
#if defined(VARENHOLT_ASAN)
    devtest::MachineDriver driver {device, 0.6, 2.0, 0.1}; // the slower build keeps more time
#else
    devtest::MachineDriver driver {device, 0.3, 2.0, 0.1};
#endif
    std::unique_ptr<TAsi6Programmer> m;
    fs::path dir;
    std::string userFile;
};

TEST_F(MultiformatPsi, ProgramAndReadBackGiveTheSameTransportStream)
{
    auto& row = PsiInserters[1];
    row[1].Reprogram = row[1].LoadUserPgm = row[1].Enabled = true;  // the user program
    row[5].Reprogram = true;                                         // no program: empty, off, yellow
    row[6].Reprogram = row[6].LoadUserPgm = true;                   // too large for one block: red
    row[7].StartAddress = row[6].StartAddress + 1;
    row[2].Enabled = true;                                           // only switched
    m->StartPsiLoad();
    ASSERT_TRUE(Run());
    ASSERT_TRUE(m->Succeeded) << m->Comment;
    EXPECT_EQ(m->Comment, "PSI Inserter programming process successfully completed.   (Green - OK,   Yellow - "
                          "Program not found,   Red - Size of program is to large)");
    EXPECT_EQ(m->Lamp[1], 0x20D040u);
    EXPECT_EQ(m->Lamp[5], 0x00FFFFu);
    EXPECT_EQ(m->Lamp[6], 0x0000FFu);
    const emu::Asi6Memory mem = device.Asi6Program();
    EXPECT_TRUE(mem.Inserters[0].On);
    EXPECT_TRUE(mem.Inserters[1].On);
    EXPECT_FALSE(mem.Inserters[4].On);
    EXPECT_FALSE(mem.Inserters[5].On);
    EXPECT_EQ(mem.Inserters[0].Start, 0u);
    EXPECT_EQ(mem.Inserters[0].Stop, 2u);
    EXPECT_EQ(mem.BlockWrites, 3 + 1 + 1);

    m->StartPsiReadBack(1);
    ASSERT_TRUE(Run());
    ASSERT_TRUE(m->Succeeded) << m->Comment;
    const std::string base = (dir / "ASI_PGM" / "ASIReadB" / "Roin_601").string();
    EXPECT_EQ(m->Comment, "Read back PSI data saved as   " + base + "   - Completed.");
    EXPECT_EQ(q.InserterProgramStream.Size(), 3 * 256);
    ASSERT_GE(m->Memo9.size(), 3u);
    EXPECT_EQ(m->Memo9[1], " Inserter-1       \t\tEnabled");

    std::vector<uint8_t> given, back;
    ASSERT_TRUE(ReadWholeFile((dir / "ASI_PGM" / "Oins_1.ts").string(), given));
    ASSERT_TRUE(ReadWholeFile(base + ".ts", back));
    EXPECT_EQ(given.size(), (3u + 32u) * 188); // the program and the 32 null-packet slots of the file
    EXPECT_EQ(given, back);
    const DecodedPat pat = DecodePat(back);
    EXPECT_GE(pat.count, 1);
    EXPECT_EQ(pat.programs, (std::vector<std::pair<uint16_t, uint16_t>> {{0, 0x10}, {101, 0x100}, {102, 0x200}}));
}

// A busy main thread hands an answer to the machine only after the step's
// next tick (the dispatcher's timer runs late): the tick waits for it, and the
// inserter is programmed and read back as with a prompt hand-over.
TEST_F(MultiformatPsi, AnAnswerHandedOverAfterTheNextTickStillCounts)
{
    devtest::MachineDriver late {device, 0.3, 2.0, 8.0}; // every hand-over after the block's tick
    m->Send = [&](const std::string& f, int32_t answerTimer) {
        q.AnswerStatus = 0;
        late.Send({f, 1000, answerTimer});
    };
    auto& row = PsiInserters[1];
    row[1].Reprogram = row[1].LoadUserPgm = row[1].Enabled = true;
    m->StartPsiLoad();
    ASSERT_TRUE(late.Run(*m, q.AnswerStream, q.AnswerStatus, 90000));
    ASSERT_TRUE(m->Succeeded) << m->Comment;
    EXPECT_EQ(device.Asi6Program().BlockWrites, 3);
    m->StartPsiReadBack(1);
    ASSERT_TRUE(late.Run(*m, q.AnswerStream, q.AnswerStatus, 90000));
    ASSERT_TRUE(m->Succeeded) << m->Comment;
    EXPECT_EQ(q.InserterProgramStream.Size(), 3 * 256);
}

TEST_F(MultiformatPsi, LostBlockWriteIsNoSuccess)
{
    emu::Asi6Memory mem;
    mem.SilentBlockWrites = true;
    device.SetAsi6Program(mem);
    PsiInserters[1][1].Reprogram = PsiInserters[1][1].LoadUserPgm = true;
    m->StartPsiLoad();
    ASSERT_TRUE(Run());
    EXPECT_FALSE(m->Succeeded);
    EXPECT_TRUE(m->Failed);
    EXPECT_EQ(m->Comment, "Device answer not received !     Programming process aborted !");
    EXPECT_EQ(device.Asi6Program().BlockWrites, 1);
}

TEST_F(MultiformatPsi, SectorEraseThatNeverEndsIsAnError)
{
    emu::Asi6Memory mem;
    mem.SectorErasePolls = 100;
    device.SetAsi6Program(mem);
    PsiInserters[1][1].Reprogram = true;
    PsiInserters[1][1].LoadUserPgm = true;
    m->StartPsiLoad();
    ASSERT_TRUE(Run());
    EXPECT_TRUE(m->Failed);
    EXPECT_EQ(m->Comment, "Block erasing error (Timeout) !   Programming process aborted !");
    EXPECT_EQ(device.Asi6Program().BlockWrites, 0);
}

TEST_F(MultiformatPsi, SilentDeviceAbortsTheReadBack)
{
    emu::Faults f;
    f.Silent = true;
    device.SetFaults(f);
    m->StartPsiReadBack(3);
    ASSERT_TRUE(Run());
    EXPECT_TRUE(m->Failed);
    EXPECT_EQ(m->Comment, "Device answer not received !     Read back process aborted  !");
}

// A block write that could not even be sent (the link reports a failure)
// is no more a success than an unanswered one.
TEST_F(MultiformatPsi, BlockWriteNotSentIsNoSuccess)
{
    emu::Asi6Memory mem;
    mem.SilentBlockWrites = true;
    device.SetAsi6Program(mem);
    PsiInserters[1][1].Reprogram = PsiInserters[1][1].LoadUserPgm = true;
    m->StartPsiLoad();
    // The link's failure instead of the silence of the block write.
    ASSERT_TRUE(driver.Run(*m, q.AnswerStream, q.AnswerStatus, 90000,
                           [this](int32_t status) { return m->Answered(status == 0 ? -1 : status); }));
    EXPECT_FALSE(m->Succeeded);
    EXPECT_TRUE(m->Failed);
    EXPECT_EQ(m->Comment, "Device answer not received !     Programming process aborted !");
    EXPECT_EQ(device.Asi6Program().BlockWrites, 1);
}

// An inserter that failed once (its program too large: the empty program, the
// inserter switched off and the page told) shows green after a later run that
// fits.
TEST_F(MultiformatPsi, ResultOfAnEarlierRunIsNotKept)
{
    std::vector<int32_t> switchedOff;
    m->InserterSwitchedOff = [&](int32_t n) { switchedOff.push_back(n); };
    auto& row = PsiInserters[1];
    row[1].Reprogram = row[1].LoadUserPgm = row[1].Enabled = true;
    row[2].StartAddress = 1; // one block: the three-slot program is too large
    m->StartPsiLoad();
    ASSERT_TRUE(Run());
    ASSERT_TRUE(m->Succeeded) << m->Comment;
    EXPECT_EQ(m->Lamp[1], 0x0000FFu);
    EXPECT_FALSE(row[1].Enabled);
    EXPECT_EQ(switchedOff, std::vector<int32_t> {1});
    row[2].StartAddress = 1024;
    row[1].Enabled = true;
    m->Lamp = {};
    m->StartPsiLoad();
    ASSERT_TRUE(Run());
    ASSERT_TRUE(m->Succeeded) << m->Comment;
    EXPECT_EQ(m->Lamp[1], 0x20D040u);
    EXPECT_EQ(PsiInserters[2][1].Work, 0);
    EXPECT_TRUE(row[1].Enabled);
    EXPECT_EQ(switchedOff, std::vector<int32_t> {1});
}

} // namespace
