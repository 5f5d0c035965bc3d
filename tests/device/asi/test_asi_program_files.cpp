// The ASI remultiplexer's program files through the loads the page runs:
// PIDfilt.dpf, PSIpgm.da and PSIinfo.dat. A file that can be read is taken as
// it stands (a wrong size is named, never refused); a file that cannot be read
// leaves every image as it was; no file grows an image past its cap.
#include "common/DateCodec.h"
#include "common/MemoryStream.h"
#include "construction/AsiPrograms.h"
#include "device/asi/AsiProgramFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace A = TAsiPidFilterProgram;
namespace I = TPsiInfoImage;
namespace P = TPsiPgmImage;
using Bytes = std::vector<uint8_t>;

struct TempDir {
    fs::path path = fs::temp_directory_path() /
                    ("asi_files_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    std::string operator/(const std::string& f) const { return (path / f).string(); }
};

void WriteFile(const std::string& f, const Bytes& b) { ASSERT_TRUE(WriteWholeFile(f, b.data(), b.size())); }

Bytes Padded(Bytes b, size_t size, uint8_t fill)
{
    b.resize(size, fill);
    return b;
}

// An information image holding a PAT, one PMT, an SDT and a NIT of one packet
// each, inserted, the PAT waiting 100 ms; stamped as a PSIinfo.dat file.
TMemoryStream InfoFileImage()
{
    TMemoryStream info;
    InitPsiInfoImage(info);
    auto put = [&](int r, uint16_t pid, std::initializer_list<uint8_t> flags) {
        uint8_t* rec = info.Memory() + I::Record(r);
        std::fill(rec, rec + 188, uint8_t(r));
        rec[0] = 0x47;
        rec[1] = uint8_t(0x40 | (pid >> 8));
        rec[2] = uint8_t(pid);
        rec[3] = 0x10;
        std::copy(flags.begin(), flags.end(), rec + I::Inserted);
    };
    put(I::FirstPat, 0, {1, 50, 1, 1});
    put(I::PmtRecord(1, 1), 0x100, {1, 0, 1, 1});
    info.Memory()[I::Record(I::PmtGateRecord) + I::Gate] = 1;
    put(I::FirstSdt, 0x11, {1, 0, 1});
    put(I::FirstNit, 0x10, {1, 0, 1});
    info.Memory()[I::PatRepetition] = 50;
    StampPsiInfoHead(info, 46000.5);
    return info;
}

} // namespace

TEST(AsiProgramFiles, PsiFilesTakenAsTheyStandAndUnreadableOnesKeepTheImages)
{
    TempDir dir;
    const TMemoryStream info = InfoFileImage();
    TMemoryStream converted;
    converted.Bytes().assign(size_t(P::Size), P::EndMark);
    ConvertPsiInfoToPsiPgm(info, converted);
    const Bytes heldPgm(1000, 0x33), heldInfo(2000, 0x44);
    const AnsiString infoText = " file loaded   File Type: PSIinfo file.   File Size: ";
    const AnsiString pgmText = " file loaded   File Type: PSI Program file.   File Size: ";
    const AnsiString saved = ".   Date of last saving: " + DefaultDayCountText(46000.5);

    // A PSIinfo.dat file loads into the information image byte for byte and
    // converts into the program the converter makes of it.
    ASSERT_NO_FATAL_FAILURE(WriteFile(dir / "PSIinfo.dat", info.Bytes()));
    TMemoryStream pgm, loadedInfo;
    TAsiPsiLoad load = LoadAsiPsiPgm(dir / "PSIinfo.dat", pgm, loadedInfo);
    EXPECT_EQ(load.Comment, dir / "PSIinfo.dat" + infoText + "65280 Byte" + saved);
    EXPECT_TRUE(load.Converted);
    EXPECT_TRUE(load.Conversion.Ok);
    EXPECT_EQ(loadedInfo.Bytes(), info.Bytes());
    EXPECT_EQ(pgm.Bytes(), converted.Bytes());

    // A PSIpgm.da file loads back as it was saved, the information image kept.
    const std::string pgmFile = dir / "PSIpgm.da";
    ASSERT_EQ(SaveAsiPsiPgm(pgmFile, converted), "PSI Inserter program saved as  " + pgmFile);
    pgm.Bytes() = heldPgm;
    loadedInfo.Bytes() = heldInfo;
    load = LoadAsiPsiPgm(pgmFile, pgm, loadedInfo);
    EXPECT_EQ(load.Comment, pgmFile + pgmText + "1050000 Byte");
    EXPECT_FALSE(load.Converted);
    EXPECT_EQ(pgm.Bytes(), converted.Bytes());
    EXPECT_EQ(loadedInfo.Bytes(), heldInfo);

    // Files of the wrong size or make are taken as they stand: in front of
    // 0xFF, a file beyond the image cut at its end, a PSIinfo file of the
    // wrong size converted all the same.
    const Bytes shortInfo(info.Bytes().begin(), info.Bytes().begin() + 1000);
    Bytes noMaker = info.Bytes();
    noMaker[I::MakerWord] = 'X';
    Bytes huge(size_t(P::Size) + 1, 0);
    huge[size_t(P::Size) - 1] = 0x21;
    struct Case {
        const char* File;
        Bytes Content;
        AnsiString Comment;
        bool Converted;
    };
    const std::vector<Case> cases = {
        {"short.dat", shortInfo, infoText + "1000 Byte" + saved + "    File Size Error !", true},
        {"garbled.dat", noMaker, pgmText + "65280 Byte", false},
        {"tiny.da", Bytes(100, 0), pgmText + "100 Byte", false},
        {"endmark.da", Bytes(188, 0xFF), pgmText + "188 Byte", false}, // an empty program, as a cleared one saves
        {"huge.da", huge, pgmText + "1050000 Byte", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        ASSERT_NO_FATAL_FAILURE(WriteFile(dir / c.File, c.Content));
        pgm.Bytes() = heldPgm;
        loadedInfo.Bytes() = heldInfo;
        load = LoadAsiPsiPgm(dir / c.File, pgm, loadedInfo);
        EXPECT_EQ(load.Comment, dir / c.File + c.Comment);
        EXPECT_TRUE(load.Loaded);
        EXPECT_EQ(load.Converted, c.Converted);
        const Bytes image = Padded(c.Content, size_t(P::Size), 0xFF);
        if (c.Converted) {
            EXPECT_EQ(loadedInfo.Bytes(), Bytes(image.begin(), image.begin() + I::Size));
            TMemoryStream expected;
            expected.Bytes() = image;
            ConvertPsiInfoToPsiPgm(loadedInfo, expected);
            EXPECT_EQ(pgm.Bytes(), expected.Bytes());
        } else {
            EXPECT_EQ(loadedInfo.Bytes(), heldInfo);
            EXPECT_EQ(pgm.Bytes(), Bytes(image.begin(), image.begin() + P::Size));
        }
    }

    // A file that cannot be read changes nothing.
    pgm.Bytes() = heldPgm;
    loadedInfo.Bytes() = heldInfo;
    load = LoadAsiPsiPgm(dir / "missing.dat", pgm, loadedInfo);
    EXPECT_EQ(load.Comment, "Cannot open  " + dir / "missing.dat");
    EXPECT_FALSE(load.Loaded);
    EXPECT_EQ(pgm.Bytes(), heldPgm);
    EXPECT_EQ(loadedInfo.Bytes(), heldInfo);
}

TEST(AsiProgramFiles, PidFilterFileSavedWithNameAndTimeAndLoadedAsItStands)
{
    TempDir dir;
    TMemoryStream img;
    EnableAllAsiPids(img);
    img.Memory()[A::Block(2)] = A::OperationNormal;
    img.Memory()[A::Block(2) + A::PidWords] = 0x01;
    img.Memory()[A::Block(2) + A::PidWords + 1] = 0x01;
    img.Memory()[A::PidCount(2)] = 1;
    const std::string file = dir / "a.dpf";
    ASSERT_EQ(SaveAsiPidFilterPgm(file, img, "Project", 46000.25), "ASI PID Filter Program saved as  " + file);
    EXPECT_EQ(img.At(A::ProjectNameLength), 7);
    EXPECT_EQ(Bytes(img.Memory() + A::ProjectName, img.Memory() + A::ProjectName + 7),
              Bytes({'P', 'r', 'o', 'j', 'e', 'c', 't'}));
    EXPECT_EQ(ReadDayCountAt(A::SaveTime, img), 46000.25);
    TMemoryStream loaded;
    EXPECT_EQ(LoadAsiPidFilterPgm(file, loaded), file + " file loaded");
    EXPECT_EQ(loaded.Bytes(), img.Bytes());

    // An operation byte the device does not know is loaded as it stands (the
    // views show it as an input switched off); a file of the wrong size keeps
    // its size and is named so, up to the cap on what a load takes.
    Bytes badOperation = img.Bytes();
    badOperation[size_t(A::Block(5))] = 0x12;
    const Bytes shortFile(img.Bytes().begin(), img.Bytes().begin() + 4000);
    const Bytes beyondCap(size_t(AsiPidFileLimit) + 1, 0x58);
    struct Case {
        const char* File;
        const Bytes& Content;
        const char* Note;
    };
    for (const Case& c : {Case {"bad.dpf", badOperation, ""}, Case {"short.dpf", shortFile, "    File Size Error !"},
                          Case {"beyond.dpf", beyondCap, "    File Size Error !"}}) {
        SCOPED_TRACE(c.File);
        ASSERT_NO_FATAL_FAILURE(WriteFile(dir / c.File, c.Content));
        loaded = img;
        EXPECT_EQ(LoadAsiPidFilterPgm(dir / c.File, loaded), dir / c.File + " file loaded" + c.Note);
        const size_t taken = std::min(c.Content.size(), size_t(AsiPidFileLimit));
        EXPECT_EQ(loaded.Bytes(), Bytes(c.Content.begin(), c.Content.begin() + std::ptrdiff_t(taken)));
    }
}
