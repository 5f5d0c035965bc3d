/*
 * Moves a table report between a file and the editors' stream as one raw image. Loading reads into
 * a local buffer, has CheckTableReport walk the area pointers, and hands the buffer over once both
 * steps succeed. Saving writes the stream without that check.
 */
#include "construction/EditorCommands.h"

#include "common/StreamHelpers.h"
#include "construction/EsTable.h"
#include "construction/TableReport.h"

namespace TR = TTableReport;

namespace {
uint32_t Dword(const std::vector<uint8_t>& b, int64_t at)
{
    // An offset outside the image reads as 0, which the pointer loop below refuses like a null
    // pointer.
    if (at < 0 || at + 4 > static_cast<int64_t>(b.size()))
        return 0;
    const auto i = static_cast<size_t>(at);
    // The top byte is made unsigned first: as an int, 0x80 or more shifted by 24 would run into
    // the sign bit.
    return b[i] | b[i + 1] << 8 | b[i + 2] << 16 | static_cast<uint32_t>(b[i + 3]) << 24;
}
bool Fail(AnsiString* why, const AnsiString& text)
{
    if (why)
        *why = text;
    return false;
}
} // namespace

bool CheckTableReport(const std::vector<uint8_t>& image, AnsiString* why)
{
    const int64_t size = static_cast<int64_t>(image.size());
    if (size < TEsTable::Records + TEsTable::RecordSize)
        return Fail(why, "too short for a table report");
    if (size > MaxTableReportSize)
        return Fail(why, "too large for a table report");
    // The room each area needs up to the next one (0: none checked).
    static const int64_t room[TR::PointerCount] = {0x800, 0x1000, 0x800, 0x800, 0, 0, 0, 0, 0,
                                                   0,     0,      0,     8192,  16384, 0x2000, 0x1000, 0x1000, 0};
    int64_t previous = TEsTable::Records;
    for (int i = 0; i < TR::PointerCount; ++i) {
        const uint32_t p = Dword(image, TR::FirstPointer + 4 * i);
        const int64_t at = static_cast<int64_t>(p) + TR::BlockStart;
        if (p == 0 || at < previous || at >= size)
            return Fail(why, "area pointer " + std::to_string(i + 1) + " out of place");
        // An area's size is known only once the next pointer is read, so room[i - 1] belongs to
        // the area before this one. Where the room is 0, two areas may share an offset.
        if (i > 0 && at - previous < room[i - 1])
            return Fail(why, "area " + std::to_string(i) + " too small");
        previous = at;
    }
    if (size - previous < 0x1000)
        return Fail(why, "last program area too small");
    const int64_t pat = Dword(image, TR::PatPointer) + TR::BlockStart;
    const int64_t count = Dword(image, TEsTable::Count);
    // Record number count ends count + 1 record sizes after the start, so a count of 2 needs room
    // for three.
    if (TEsTable::Records + TEsTable::RecordSize * (count + 1) > pat)
        return Fail(why, "ES table count does not fit before the PAT area");
    return true;
}

bool LoadTableReportFile(TMemoryStream& Report, const std::string& fileName, AnsiString& comment)
{
    std::vector<uint8_t> bytes;
    AnsiString why;
    if (!ReadWholeFileUpTo(fileName, bytes, MaxTableReportSize) || !CheckTableReport(bytes, &why)) {
        comment = "Cannot open   " + fileName;
        return false;
    }
    // Report is touched only here, after both checks, so a refused file leaves the current report
    // as it was.
    Report.Bytes().swap(bytes);
    Report.SetPosition(0);
    comment = fileName + "   file loaded";
    return true;
}

bool SaveTableReportFile(const TMemoryStream& Report, const std::string& fileName, AnsiString& comment)
{
    if (!Report.SaveToFile(fileName)) {
        comment = "Cannot write  " + fileName;
        return false;
    }
    comment = "Table Report saved as  " + fileName;
    return true;
}

std::string TableReportFolder(const std::string& programDir) { return JoinPath(programDir, "New_TS/Tables"); }
