/*
 * Moves the PID filter and PSI inserter programs between files and memory streams, with most
 * results returned as a comment text for display. Loading a PSI file tells the two file kinds
 * apart by the maker word and converts an info file into a program. The last two functions
 * overwrite an image in memory with a fixed starting state.
 */
#include "device/asi/AsiProgramFiles.h"

#include "common/DateCodec.h"
#include "common/MemoryStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int64_t PsiImageSize = TPsiPgmImage::Size;
constexpr int64_t PsiInfoSize = TPsiInfoImage::Size;
constexpr int64_t ClearedPsiSize = 1048576;
} // namespace

AnsiString DefaultDayCountText(double days)
{
    const TDateParts d = DecodeDayCount(days);
    char b[64];
    std::snprintf(b, sizeof b, "%02d.%02d.%04d   %02d:%02d:%02d", d.Day, d.Month, d.Year, d.Hour, d.Minute, d.Second);
    return b;
}

AnsiString LoadAsiPidFilterPgm(const std::string& fileName, TMemoryStream& Image)
{
    std::vector<uint8_t> bytes;
    AnsiString comment;
    // Read into a separate buffer, so a failed read leaves Image as it was; the size check below
    // then applies to that older content.
    if (ReadWholeFile(fileName, bytes, nullptr, AsiPidFileLimit)) {
        Image.Bytes() = std::move(bytes);
        Image.SetPosition(0);
        comment = fileName + " file loaded";
    } else {
        comment = "Cannot open  " + fileName;
    }
    if (Image.Size() != TAsiPidFilterProgram::Size)
        comment += "    File Size Error !";
    return comment;
}

AnsiString SaveAsiPidFilterPgm(const std::string& fileName, TMemoryStream& Image, const AnsiString& ProjectName,
                               double SaveTime)
{
    if (!SaveAsiPidFilterFile(fileName, Image, ProjectName, SaveTime))
        return "Cannot write  " + fileName;
    return "ASI PID Filter Program saved as  " + fileName;
}

bool WriteAsiPidFilterImage(const std::string& fileName, TMemoryStream& Image, std::string* error)
{
    Image.SetPosition(0);
    // Cuts or extends the caller's own stream to the exact program size, not just the file.
    Image.SetSize(TAsiPidFilterProgram::Size);
    return Image.SaveToFile(fileName, error);
}

TAsiPsiLoad LoadAsiPsiPgm(const std::string& fileName, TMemoryStream& PsiPgm, TMemoryStream& PsiInfo,
                          const TDayCountText& DateText)
{
    TAsiPsiLoad r;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(fileName, bytes, nullptr, PsiImageSize)) {
        r.Comment = "Cannot open  " + fileName;
        return r;
    }
    r.Loaded = true;
    const int64_t S = static_cast<int64_t>(bytes.size());
    // Padding with 0xFF to the full image size keeps the fixed-offset reads below inside the
    // buffer for a short file. The limit given to ReadWholeFile is what keeps the copy from
    // running past the end.
    std::vector<uint8_t> image(static_cast<size_t>(PsiImageSize), 0xFF);
    std::copy(bytes.begin(), bytes.end(), image.begin());
    AnsiString comment = fileName + " file loaded";
    const bool info = std::memcmp(image.data() + TPsiInfoImage::MakerWord, TPsiInfoImage::Maker, 10) == 0;
    if (info) {
        double saved = 0;
        std::memcpy(&saved, image.data() + TPsiInfoImage::HeadTime, 8);
        comment += "   File Type: PSIinfo file.   File Size: " + std::to_string(S) +
                   " Byte.   Date of last saving: " + (DateText ? DateText(saved) : AnsiString());
        // Compares the size read from the file, since the padded image has the same size every
        // time.
        if (S != PsiInfoSize)
            comment += "    File Size Error !";
        // PsiInfo must be copied before the image is moved into PsiPgm, which leaves the vector
        // without its content.
        PsiInfo.Bytes().assign(image.begin(), image.begin() + PsiInfoSize);
        PsiInfo.SetPosition(0);
        PsiPgm.Bytes() = std::move(image);
        PsiPgm.SetPosition(0);
        r.Conversion = ConvertPsiInfoToPsiPgm(PsiInfo, PsiPgm);
        r.Converted = true;
    } else {
        comment += "   File Type: PSI Program file.   File Size: " + std::to_string(S) + " Byte";
        PsiPgm.Bytes() = std::move(image);
        PsiPgm.SetPosition(0);
    }
    r.Comment = comment;
    return r;
}

AnsiString SaveAsiPsiPgm(const std::string& fileName, const TMemoryStream& PsiPgm)
{
    if (!PsiPgm.SaveToFile(fileName))
        return "Cannot write  " + fileName;
    return "PSI Inserter program saved as  " + fileName;
}

void EnableAllAsiPids(TMemoryStream& Image)
{
    // Grown first so that the eight block writes below stay inside the image; a larger image keeps
    // its size.
    if (Image.Size() < 8 * TAsiPidFilterProgram::BlockSize)
        Image.SetSize(TAsiPidFilterProgram::Size);
    std::fill(Image.Bytes().begin(), Image.Bytes().end(), 0);
    for (int32_t n = 1; n <= 8; ++n)
        Image.Memory()[TAsiPidFilterProgram::Block(n)] = 96;
}

void ClearAsiPsiProgram(TMemoryStream& PsiPgm)
{
    // Replaces both content and length, so a loaded program of another size ends as 1 MiB of 0xFF.
    PsiPgm.Bytes().assign(static_cast<size_t>(ClearedPsiSize), 0xFF);
    PsiPgm.SetPosition(0);
}
