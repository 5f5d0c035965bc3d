/*
 * Moves the source report between memory and disk and writes the memo and status texts that go
 * with it. Load and add share one path: ReadReportFile fills a local image, CheckReportFile walks
 * its blocks, AddHeaderLines describes it, and Source is swapped as the last change. Save works on
 * Source directly and checks the end of data alone, without that walk. Failures come back in
 * TReportFileResult, whose Ok starts false and is set only on the success paths.
 */
#include "analysis/SourceReportFiles.h"

#include "analysis/ReportImages.h"
#include "analysis/ReportStore.h"
#include "common/DateCodec.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {
using C = TReportContainer;

AnsiString Num(int64_t v) { return std::to_string(v); }
// Reads the dword as signed, so 0xFFFFFFFF prints as -1 and not as 4294967295.
AnsiString Int(uint32_t v) { return std::to_string(static_cast<int32_t>(v)); }

// Both bounds are inclusive. NaN and the infinities are turned away too, so DecodeDayCount is
// called only with a finite value inside the range.
bool IsDate(double days) { return std::isfinite(days) && days >= -693593.0 && days <= 2958465.0; }

// Three fields of a stored day count through a format, or `none` where it
// holds no date.
template <class Fields> AnsiString DayCountText(double dayCount, const char* none, const char* format, Fields fields)
{
    if (!IsDate(dayCount))
        return none;
    // The callback picks which three decoded parts to print, in the order the format expects them;
    // this lets the date and time texts share one range check and one buffer.
    const auto [a, b, c] = fields(DecodeDayCount(dayCount));
    char text[32];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Project name of a container as the load commands read it: a length above
// 255 is taken as 100.
AnsiString FileProjectName(const TMemoryStream& image)
{
    uint32_t length = DwordAt(image, C::ProjectNameLength);
    if (length > 255)
        length = 100;
    AnsiString name;
    // The length is at most 255 by now: a stored 255 is used as it is, a stored 256 becomes 100.
    name.reserve(length);
    for (uint32_t i = 0; i < length; ++i)
        name.push_back(static_cast<char>(image.At(C::ProjectName + i)));
    return name;
}

// Reads and checks a report file. On failure the result carries the memo line
// " Cannot open  " + name with the reason, and the status line.
bool ReadReportFile(const std::string& path, const AnsiString& name, TMemoryStream& image, TReportFileResult& r)
{
    std::vector<uint8_t> bytes;
    std::string error;
    AnsiString why;
    bool ok = ReadWholeFileUpTo(path, bytes, MaxReportFileSize, &error);
    if (ok) {
        // The bytes move into the image before the check because CheckReportFile works on a
        // stream. On failure the caller's image may therefore hold a refused file, and callers
        // return without using it.
        image.Bytes() = std::move(bytes);
        image.SetPosition(0);
        ok = CheckReportFile(image, &why);
        if (!ok)
            why = "not a usable report file: " + why;
    } else {
        why = error.empty() ? AnsiString("the file cannot be read") : AnsiString(error);
    }
    if (ok)
        return true;
    // The lines are appended, so the heading lines the caller has already put into MemoLines stay
    // above the reason.
    r.Ok = false;
    r.MemoLines.push_back(" Cannot open  " + name);
    r.MemoLines.push_back(" " + why);
    r.Comment = "Cannot open  " + name + "   (" + why + ")";
    return false;
}

// The lines that describe a report file's header.
void AddHeaderLines(TMemoryStream& image, bool spaced, const char* countLabel, TReportFileResult& r)
{
    const double date = ReadDayCountAt(C::CreationDate, image);
    // The cast keeps the value because the read limit, 0x40000000, is below the int32 maximum.
    // This is the whole file, while the report size below it is directory entry 0, the end of used
    // data.
    const int32_t size = static_cast<int32_t>(image.Size());
    const int32_t end = static_cast<int32_t>(DwordAt(image, C::Directory));
    r.MemoLines.push_back(" File Size \t\t\t\t" + (spaced ? IntToStrSpaced(size) : Num(size)) + " Byte");
    r.MemoLines.push_back(" Report Size \t\t\t" + (spaced ? IntToStrSpaced(end) : Num(end)) + " Byte");
    r.MemoLines.push_back(" Source Report Identifier \t\t" + Int(DwordAt(image, C::Ident)));
    r.MemoLines.push_back(" Date: \t\t\t\t" + ReportDateText(date) + "   " + ReportTimeText(date));
    r.MemoLines.push_back(countLabel + Num(CountTSReports(image)));
}
} // namespace

bool CheckReportFile(const TMemoryStream& Image, AnsiString* why)
{
    if (!CheckReportContainer(Image, why))
        return false;
    // The container type takes a non-const stream, hence the cast; only Entry is called on it
    // here.
    const TReportContainer c(const_cast<TMemoryStream&>(Image), 0);
    const int64_t end = c.Entry(0);
    int64_t start = C::FirstReport;
    // A container without reports ends where the first one would start. Without this exit the loop
    // would read a size field beyond the used data.
    if (end == C::FirstReport)
        return true;
    for (int k = 1; k <= C::MaxReports; ++k) {
        // Entry k is the start of report k + 1, so it also bounds report k. A zero entry, or
        // running out of entries, means report k is the last one and reaches to the end of data.
        const int64_t next = (k < C::DirectoryEntries && c.Entry(k) != 0) ? c.Entry(k) : end;
        // The low ten bits are dropped before comparing: 0x12C5 counts as 0x1000, and 0x3FF
        // becomes 0 and is refused. Directory entries that do not rise give a zero or negative
        // extent, which no accepted size fits, so start moves forward on each pass.
        const int64_t size = static_cast<int64_t>(DwordAt(Image, start + TTsReport::Size)) & ~int64_t(0x3FF);
        if (size < 0x400 || size > next - start || size > MaxTsReportSize) {
            if (why)
                *why = "size field of TS report " + std::to_string(k) + " does not match its block";
            return false;
        }
        if (next == end)
            break;
        start = next;
    }
    return true;
}

AnsiString ReportDateText(double dayCount)
{
    return DayCountText(dayCount, "--.--.----", "%02d.%02d.%04d",
                        [](const TDateParts& p) { return std::array {p.Day, p.Month, p.Year}; });
}

AnsiString ReportTimeText(double dayCount)
{
    return DayCountText(dayCount, "--:--:--", "%02d:%02d:%02d",
                        [](const TDateParts& p) { return std::array {p.Hour, p.Minute, p.Second}; });
}

TReportFileResult SaveSourceReportFile(TMemoryStream& Source, const std::string& Path, const AnsiString& Name)
{
    TReportFileResult r;
    const int64_t end = DwordAt(Source, C::Directory);
    // An end equal to FirstReport passes: a source report with no TS reports can be saved.
    if (end < C::FirstReport || end > Source.Size()) {
        r.Comment = "Cannot write  " + Name + "   (the source report is damaged: end of data outside the image)";
        return r;
    }
    // The cut comes before the write so that the file ends at the used data. It stays in force in
    // memory even if SaveToFile then fails.
    Source.SetSize(end);
    std::string error;
    if (!Source.SaveToFile(Path, &error)) {
        r.Comment = "Cannot write  " + Name + (error.empty() ? AnsiString() : "   (" + error + ")");
        return r;
    }
    r.Ok = true;
    r.Comment = "TS Analyzer Source Report saved into   " + Name + "   file.";
    return r;
}

TReportFileResult LoadSourceReportFile(TMemoryStream& Source, const std::string& Path, const AnsiString& Name)
{
    TReportFileResult r;
    r.MemoLines = {" ", " Load Transport Stream Source Report from file", " ", " File Name:", " " + Name, " "};
    TMemoryStream image;
    if (!ReadReportFile(Path, Name, image, r))
        return r;
    AddHeaderLines(image, false, " Number of Single TS Reports \t\t", r);
    r.Ok = true;
    r.Comment = Name + " file loaded.";
    // Name and identifier must be taken from image before the swap, since afterwards image holds
    // the previous source report.
    r.ProjectName = FileProjectName(image);
    r.Ident = static_cast<int32_t>(DwordAt(image, C::Ident));
    r.MemoLines.push_back(" ");
    r.MemoLines.push_back(" Project Name:   " + r.ProjectName);
    r.MemoLines.push_back(" ");
    image.SetPosition(0);
    std::swap(Source, image);
    return r;
}

TReportFileResult AddReportFileToSource(TMemoryStream& Source, TMemoryStream& Work, const std::string& Path,
                                        const AnsiString& Name)
{
    TReportFileResult r;
    r.MemoLines = {" ", " Add TS Report File to the actual TS Report", " ", " File Name:", " " + Name};
    TMemoryStream file;
    if (!ReadReportFile(Path, Name, file, r))
        return r;
    AddHeaderLines(file, true, " Number of TSs in the Report \t\t", r);
    r.Comment = Name + " file loaded.";
    r.MemoLines.push_back(" Project Name:   " + FileProjectName(file));
    r.MemoLines.push_back(" ");
    r.MemoLines.push_back(" Parameters of actual TS Report:");

    // Work on a copy: the source report changes only when every insert went in.
    TMemoryStream merged = Source;
    const int32_t n = CountTSReports(merged);
    r.MemoLines.push_back(" Number of TSs in actual Report\t" + Num(n));
    r.MemoLines.push_back(" ");
    int32_t m = CountTSReports(file);
    // Only the free places are filled, from the front of the file: with 250 reports present and 10
    // in the file, 6 are inserted. With no place left the loop is skipped and the command still
    // ends with Ok set.
    if (m + n > C::MaxReports)
        m = C::MaxReports - n;
    TMemoryStream block;
    for (int32_t i = 1; i <= m; ++i) {
        r.MemoLines.push_back(" Insert TS Report - " + Num(i));
        // A return value other than i means the report was not extracted. Leaving here drops
        // merged with the inserts made so far, and Work is not touched either.
        if (ExtractTSReport(file, block, i) != i || !InsertTSReport(merged, block, AppendPosition)) {
            r.MemoLines.push_back(" Cannot insert TS Report - " + Num(i) + " : the source report is unchanged");
            r.Comment = "Cannot add  " + Name;
            return r;
        }
    }
    // With nothing inserted, block is empty and Work keeps its earlier content.
    if (m > 0)
        Work = block;
    merged.SetPosition(0);
    std::swap(Source, merged);
    r.Ok = true;
    r.MemoLines.push_back(" ");
    r.MemoLines.push_back(" Number of TSs in new Report \t" + Num(CountTSReports(Source)));
    r.MemoLines.push_back(" Size of new Report \t\t" + Int(DwordAt(Source, C::Directory)) + " Byte");
    return r;
}
