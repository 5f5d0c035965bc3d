// Files the operator hands the program: PSI inserter programs (.doi and plain
// .ts) and INI files, damaged or pure garbage.
#include "fixtures/IniSnapshot.h"
#include "fixtures/ProgramFileFixtures.h"
#include "fixtures/TableFixture.h"
#include "Mutator.h"

#include "common/IniFile.h"
#include "construction/PsiInserter.h"

using namespace inifix;
using namespace tabfix;
using fuzz::Bytes;

namespace {

// Writes damaged inputs to a temporary folder and hands them to the PSI program loader and the INI
// reader. A refused program must leave the target stream as it was; an accepted one must have a
// size that fits its file and, in sampled cases, survive a save and a reload. The INI test
// compares key values from before and after a write. Each test draws its whole loop from one
// generator, so an added or moved draw changes the cases that follow.
TMemoryStream ThreeSlots() { return progfix::PsiProgramSlots(); }

} // namespace

TEST(FuzzFiles, PsiProgramFiles)
{
    fuzz::TempDir dir;
    ASSERT_EQ(SavePsiProgramFile(dir / "base", 4, ThreeSlots(), "Project", 45000.0), 3 * 256 + 8448);
    const Bytes doi = ReadFile(dir / "base4.doi");
    const Bytes ts = ReadFile(dir / "base4.ts");
    Bytes headedTs = ts;
    headedTs.insert(headedTs.begin(), 256, 0x20);
    headedTs[0] = 'C';
    const std::vector<Bytes> bases = {doi, ts, headedTs};
    // The same offsets serve all three bases. One that lies beyond a shortened file does no harm,
    // as PutHuge skips bytes outside the buffer.
    const std::vector<int64_t> doiFields = {0, 27, 28, 32, 33, 256, 256 + 204};
    fuzz::Mutator m(0x5EED0301);
    fuzz::Watchdog dog(fuzz::CaseLimit());
    const std::string path = dir / "fuzz.doi";
    const TMemoryStream untouched = ThreeSlots();
    for (int i = 0; i < fuzz::Cases / 3; ++i) {
        dog.Case("psi program file", i);
        SCOPED_TRACE("case " + std::to_string(i));
        const Bytes& base = bases[m.Below(bases.size())];
        const Bytes damaged = m.Mutate(base, doiFields);
        ASSERT_TRUE(fuzz::WriteInput(path, damaged));
        TMemoryStream p = untouched;
        const int32_t result = LoadPsiProgramFile(path, static_cast<int32_t>(m.Below(70000)), p);
        ASSERT_TRUE(result == 1 || result == 2 || result == -2) << result;
        if (result == -2) {
            ASSERT_EQ(p.Bytes(), untouched.Bytes());
            continue;
        }
        // The stream holds 256-byte slots, a .ts file 188-byte packets, and an incomplete last
        // packet is dropped: 1000 bytes starting with 'C' give (1000 - 256) / 188 = 3 packets, so
        // 768 bytes.
        ASSERT_EQ(p.Size() % 256, 0);
        if (result == 1)
            ASSERT_LE(p.Size(), static_cast<int64_t>(damaged.size()));
        else
            ASSERT_EQ(p.Size(), (static_cast<int64_t>(damaged.size()) - (damaged[0] == 'C' ? 256 : 0)) / 188 * 256);
        // What was loaded saves and loads back unchanged.
        if (i % 20 != 0)
            continue;
        // Number 1 becomes part of the file name, hence again1.doi below.
        ASSERT_GE(SavePsiProgramFile(dir / "again", 1, p, "P", 45000.0), 0);
        TMemoryStream back;
        ASSERT_EQ(LoadPsiProgramFile(dir / "again1.doi", 1, back), 1);
        ASSERT_EQ(back.Bytes(), p.Bytes());
    }
}

namespace {

const char* const SettingsText =
    "; Varenholt settings\r\n"
    "[General]\r\n"
    "Language=English\r\n"
    "DeviceIp = 192.168.1.20 \r\n"
    "CommandPort=$DDED\r\n"
    "Name=\"Head end\"\r\n"
    "\r\n"
    "[Stream Parameters Output-1]\r\n"
    "PAT-Version Number=1\r\n"
    "Start Service Id=0x3E8\r\n"
    "Network Id=-12\r\n"
    "no key line\r\n"
    "[general]\r\n"
    "Language=shadowed\r\n"
    "[Inputs]\r\n"
    "1=239.1.2.3:57001 News\r\n"
    "2='quoted'";

} // namespace

TEST(FuzzFiles, IniFilesKeepWhatTheyHoldAcrossAWrite)
{
    fuzz::TempDir dir;
    const Bytes base(SettingsText, SettingsText + std::strlen(SettingsText));
    fuzz::Mutator m(0x5EED0302);
    fuzz::Watchdog dog(fuzz::CaseLimit());
    const std::string path = dir / "Settings.ini";
    for (int i = 0; i < fuzz::Cases / 3; ++i) {
        dog.Case("ini file", i);
        SCOPED_TRACE("case " + std::to_string(i));
        Bytes damaged;
        // Garbage replaces the settings text here, and its length may be 0, so the empty file is
        // covered too.
        if (m.Chance(15)) {
            damaged.resize(m.Below(3000));
            for (uint8_t& b : damaged)
                b = static_cast<uint8_t>(m.Below(256));
        } else {
            damaged = m.Mutate(base);
        }
        ASSERT_TRUE(fuzz::WriteInput(path, damaged));
        IniKeys before;
        std::string error;
        ASSERT_TRUE(SnapshotAndWriteBack(path, before, error)) << error;
        TIniFile again(path);
        EXPECT_EQ(again.ReadString("Fuzz", "Written", ""), "value 1");
        EXPECT_EQ(again.ReadInteger("General", "CommandPort", 0), 4711);
        // Every other key reads as it did.
        for (const auto& [key, value] : before) {
            // The write changes these two keys on purpose. They are skipped by folded name in
            // whatever section they stand.
            if (Folded(key.second) == "WRITTEN" || Folded(key.second) == "COMMANDPORT")
                continue;
            // The odd default makes a lost key fail the comparison even when its old value was
            // empty.
            const std::string now = again.ReadString(key.first, key.second, "\x01missing");
            ASSERT_EQ(now, value) << "[" << key.first << "] " << key.second;
        }
    }
}
