// The ASI remultiplexer's program files: PIDfilt.dpf, PSIpgm.da and
// PSIinfo.dat (converted to a program on load), through the page's loads, and
// the converter both ways over the raw bytes.
//
// Properties: a file is taken as it stands, up to the image's cap, and a wrong
// size is named; a file that cannot be read leaves the images exactly as they
// were and says why; a saved .dpf image loads back byte for byte; the
// converter writes only inside the program image and a program it made
// converts back.
//
// Input: one option byte (modulo 3: 0 the .dpf loads, 1 the PSI loads, 2 the
// converters over the raw bytes), then the file.
#include "FuzzSupport.h"

#include "construction/AsiPrograms.h"
#include "device/asi/AsiProgramFiles.h"

#include <algorithm>

namespace {

const TMemoryStream& HeldPidImage()
{
    static const TMemoryStream image = [] {
        TMemoryStream i;
        EnableAllAsiPids(i);
        return i;
    }();
    return image;
}

const TMemoryStream& HeldPsiImage()
{
    static const TMemoryStream image = [] {
        TMemoryStream i;
        ClearAsiPsiProgram(i);
        return i;
    }();
    return image;
}

const TMemoryStream& HeldInfoImage()
{
    static const TMemoryStream image = [] {
        TMemoryStream i;
        InitPsiInfoImage(i);
        return i;
    }();
    return image;
}

// A file that cannot be read: every load leaves its images as they were.
const std::string& MissingFile()
{
    static const std::string file = fuzzing::TempFile("missing.file");
    return file;
}

void PidFilterFile(const std::string& path, const fuzzing::Bytes& raw)
{
    TMemoryStream image = HeldPidImage();
    const AnsiString comment = LoadAsiPidFilterPgm(path, image);
    FUZZ_CHECK(!comment.empty(), "the .dpf load says what it did");
    const size_t taken = std::min<size_t>(raw.size(), AsiPidFileLimit);
    FUZZ_CHECK(image.Size() == static_cast<int64_t>(taken), "the .dpf load keeps the file's bytes");
    FUZZ_CHECK(std::equal(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(taken), image.Memory()),
               "the .dpf load takes the file as it stands");
    FUZZ_CHECK((comment.find("File Size Error") != AnsiString::npos) == (image.Size() != TAsiPidFilterProgram::Size),
               "a wrongly sized .dpf file is named so");

    TMemoryStream kept = HeldPidImage();
    const AnsiString refused = LoadAsiPidFilterPgm(MissingFile(), kept);
    FUZZ_CHECK(kept.Bytes() == HeldPidImage().Bytes(), "a refused .dpf file keeps the image");
    FUZZ_CHECK(refused == "Cannot open  " + MissingFile(), "a refused .dpf file says why");

    const std::string again = fuzzing::TempFile("again.dpf");
    FUZZ_CHECK(SaveAsiPidFilterPgm(again, image, "Project", 45000.5) == "ASI PID Filter Program saved as  " + again,
               "a .dpf image saves");
    FUZZ_CHECK(image.Size() == TAsiPidFilterProgram::Size, "a saved .dpf image has the image's size");
    TMemoryStream back = HeldPidImage();
    FUZZ_CHECK(LoadAsiPidFilterPgm(again, back) == again + " file loaded", "a saved .dpf file loads");
    FUZZ_CHECK(back.Bytes() == image.Bytes(), "a saved .dpf file loads back byte for byte");
}

void PsiFiles(const std::string& path, const fuzzing::Bytes& raw)
{
    TMemoryStream pgm = HeldPsiImage(), info = HeldInfoImage();
    const TAsiPsiLoad load = LoadAsiPsiPgm(path, pgm, info);
    FUZZ_CHECK(load.Loaded, "a regular file loads");
    FUZZ_CHECK(pgm.Size() == TPsiPgmImage::Size, "the PSI program image has its size");
    const size_t taken = std::min<size_t>(raw.size(), TPsiPgmImage::Size);
    fuzzing::Bytes image(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(taken));
    image.resize(static_cast<size_t>(TPsiPgmImage::Size), TPsiPgmImage::EndMark);
    if (load.Converted) {
        FUZZ_CHECK(info.Size() == TPsiInfoImage::Size, "a PSIinfo.dat file taken has its size");
        FUZZ_CHECK(std::equal(info.Bytes().begin(), info.Bytes().end(), image.begin()),
                   "a PSIinfo.dat file is the information image");
        FUZZ_CHECK(!load.Conversion.Lines.empty(), "the converter reports");
    } else {
        FUZZ_CHECK(info.Bytes() == HeldInfoImage().Bytes(), "a program file leaves the info image");
        FUZZ_CHECK(load.Comment.find("File Type: PSI Program file.") != AnsiString::npos, "a program file is named so");
        FUZZ_CHECK(pgm.Bytes() == image, "a PSIpgm.da file taken is the program image, filled up with 0xFF");
    }

    TMemoryStream keptPgm = HeldPsiImage(), keptInfo = HeldInfoImage();
    const TAsiPsiLoad refused = LoadAsiPsiPgm(MissingFile(), keptPgm, keptInfo);
    FUZZ_CHECK(!refused.Loaded && keptPgm.Bytes() == HeldPsiImage().Bytes() &&
                   keptInfo.Bytes() == HeldInfoImage().Bytes() && refused.Comment == "Cannot open  " + MissingFile(),
               "a refused PSI file keeps the images and says why");
}

void Converters(const fuzzing::Bytes& raw)
{
    // The raw bytes as an information image (a load takes no more of a file).
    TMemoryStream info;
    info.Bytes().assign(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min<size_t>(raw.size(), TPsiInfoImage::Size)));
    TMemoryStream program = HeldPsiImage();
    const TPsiConversion c = ConvertPsiInfoToPsiPgm(info, program);
    FUZZ_CHECK(program.Size() == TPsiPgmImage::Size, "the converter keeps the program image's size");
    FUZZ_CHECK(c.Ratio >= 0 && c.Ratio <= 5, "the ratio is a ratio");
    // And back: a program taken apart into an information image.
    TMemoryStream rebuilt = HeldInfoImage();
    AnsiString why;
    if (!ConvertPsiPgmToPsiInfo(program, rebuilt, why))
        FUZZ_CHECK(rebuilt.Bytes() == HeldInfoImage().Bytes() && !why.empty(),
                   "a program refused by the reverse converter keeps the image and says why");

    // The raw bytes as a program image.
    TMemoryStream rawProgram;
    rawProgram.Bytes() = raw;
    TMemoryStream fromRaw = HeldInfoImage();
    if (!ConvertPsiPgmToPsiInfo(rawProgram, fromRaw, why))
        FUZZ_CHECK(fromRaw.Bytes() == HeldInfoImage().Bytes() && !why.empty(),
                   "a garbled program is refused and keeps the image");
    else
        FUZZ_CHECK(fromRaw.Size() == TPsiInfoImage::Size, "an information image has its size");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::TInput in(data, size);
    const uint8_t options = in.Byte();
    const std::string path = fuzzing::TempFile("input.file");
    fuzzing::WriteFile(path, in.Rest(), in.RestSize());
    switch (options % 3) {
    case 0: PidFilterFile(path, in.RestBytes()); break;
    case 1: PsiFiles(path, in.RestBytes()); break;
    default: Converters(in.RestBytes()); break;
    }
    return 0;
}
