// The ASI remultiplexer's program files: PIDfilt.dpf, PSIpgm.da and
// PSIinfo.dat (converted to a program on load), through the page's loads and
// the checked loaders, and the converter both ways over the raw bytes.
//
// Properties: a refused file leaves the image exactly as it was and says why;
// a file taken gives an image of its fixed size; the converter writes only
// inside the program image and a program it made converts back.
//
// Input: one option byte (modulo 3: 0 the .dpf loads, 1 the PSI loads, 2 the
// converters over the raw bytes), then the file.
#include "FuzzSupport.h"

#include "construction/AsiPrograms.h"
#include "device/asi/AsiProgramFiles.h"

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

void PidFilterFile(const std::string& path, size_t size)
{
    TMemoryStream image = HeldPidImage();
    const AnsiString comment = LoadAsiPidFilterPgm(path, image);
    FUZZ_CHECK(!comment.empty(), "the .dpf load says what it did");
    FUZZ_CHECK(image.Size() == static_cast<int64_t>(std::min<size_t>(size, AsiPidFileLimit)),
               "the .dpf load keeps the file's bytes");
    FUZZ_CHECK((comment.find("File Size Error") != AnsiString::npos) == (image.Size() != TAsiPidFilterProgram::Size),
               "a wrongly sized .dpf file is named so");

    TMemoryStream checked = HeldPidImage();
    AnsiString why;
    if (!LoadAsiPidFilterFile(path, checked, why)) {
        FUZZ_CHECK(checked.Bytes() == HeldPidImage().Bytes(), "a refused .dpf file keeps the image");
        FUZZ_CHECK(!why.empty(), "a refused .dpf file says why");
        return;
    }
    FUZZ_CHECK(checked.Size() == TAsiPidFilterProgram::Size, "a .dpf file taken has the image's size");
    const std::string again = fuzzing::TempFile("again.dpf");
    FUZZ_CHECK(SaveAsiPidFilterFile(again, checked, "Project", 45000.5), "a .dpf image saves");
    TMemoryStream back = HeldPidImage();
    FUZZ_CHECK(LoadAsiPidFilterFile(again, back, why), "a saved .dpf file loads");
    FUZZ_CHECK(back.Bytes() == checked.Bytes(), "a saved .dpf file loads back byte for byte");
}

void PsiFiles(const std::string& path, size_t size)
{
    TMemoryStream pgm = HeldPsiImage(), info = HeldInfoImage();
    const TAsiPsiLoad load = LoadAsiPsiPgm(path, pgm, info);
    FUZZ_CHECK(load.Loaded, "a regular file loads");
    FUZZ_CHECK(pgm.Size() == TPsiPgmImage::Size, "the PSI program image has its size");
    if (load.Converted) {
        FUZZ_CHECK(info.Size() == TPsiInfoImage::Size, "the PSI info image has its size");
        FUZZ_CHECK(!load.Conversion.Lines.empty(), "the converter reports");
    } else {
        FUZZ_CHECK(info.Bytes() == HeldInfoImage().Bytes(), "a program file leaves the info image");
    }

    TMemoryStream checkedInfo = HeldInfoImage();
    AnsiString why;
    if (LoadPsiInfoFile(path, checkedInfo, why))
        FUZZ_CHECK(size == static_cast<size_t>(TPsiInfoImage::Size), "a PSIinfo.dat file taken has its size");
    else
        FUZZ_CHECK(checkedInfo.Bytes() == HeldInfoImage().Bytes() && !why.empty(),
                   "a refused PSIinfo.dat file keeps the image and says why");

    TMemoryStream checkedPgm = HeldPsiImage();
    if (LoadPsiPgmFile(path, checkedPgm, why))
        FUZZ_CHECK(checkedPgm.Size() == TPsiPgmImage::Size, "a PSIpgm.da file taken has the image's size");
    else
        FUZZ_CHECK(checkedPgm.Bytes() == HeldPsiImage().Bytes() && !why.empty(),
                   "a refused PSIpgm.da file keeps the image and says why");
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
    case 0: PidFilterFile(path, in.RestSize()); break;
    case 1: PsiFiles(path, in.RestSize()); break;
    default: Converters(in.RestBytes()); break;
    }
    return 0;
}
