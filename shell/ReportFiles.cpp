/*
 * Carries report images between disk and the streams of TQZnet, and the programs embedded in the
 * table reports between those images and their own streams. Loading goes through ReadGroup, which
 * fills temporaries that are swapped in after the whole group has passed.
 * TakeProgramsFromTableReports then works on the table images in memory, so it belongs after a
 * load; PutProgramsIntoTableReports is its reverse and runs within a save, before the table files
 * are written. Areas are found through AreaInside, which keeps the fixed-size copies within the
 * image.
 */
#include "shell/ReportFiles.h"

#include "analysis/ReportStore.h"
#include "analysis/SourceReportFiles.h"
#include "common/StreamHelpers.h"
#include "construction/DevicePrograms.h"
#include "construction/EditorCommands.h"
#include "construction/OutputEdits.h"
#include "construction/TableReport.h"
#include "state/QZnet.h"

#include <array>
#include <exception>
#include <filesystem>
#include <system_error>

namespace {

// Size of the fixed head in front of the PID entries; a program of exactly this size has no
// entries.
constexpr int64_t PidFilterHead = 256;

// Image offset of an area whose pointer dword stands at pointerOffset, when
// size bytes from there lie inside the image; -1 otherwise.
int64_t AreaInside(const TMemoryStream& report, int64_t pointerOffset, int64_t size)
{
    // The pointer itself must lie inside the image before its four bytes are read.
    if (pointerOffset + 4 > report.Size())
        return -1;
    uint32_t p = 0;
    // The dword is stored low byte first, so it is built from the last byte down: bytes 10 02 00
    // 00 (hex) give 0x210, which is 528.
    for (int i = 3; i >= 0; --i)
        p = (p << 8) | report.At(pointerOffset + i);
    // Widening to 64 bits before the addition keeps a pointer near the 32-bit limit from wrapping
    // round to a small offset that would pass the next test.
    const int64_t at = static_cast<int64_t>(p) + TTableReport::BlockStart;
    return at + size <= report.Size() ? at : -1;
}

// Does no range check: the caller must know that four bytes are present at this offset.
uint32_t DwordOf(const TMemoryStream& s, int64_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | s.At(at + i);
    return v;
}

void PutDword(TMemoryStream& s, int64_t at, uint32_t v)
{
    // Shifts of 0, 8, 16 and 24 write the low byte first, matching DwordOf. The four bytes must
    // already exist, as the stream is not grown.
    for (int i = 0; i < 4; ++i)
        s.Memory()[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool FileThere(const std::string& path)
{
    // With the error code, a path that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// The flag tells a missing file, whose current image must stay, from a file that was read.
struct TCandidate {
    bool present = false;
    TMemoryStream image;
};

// Reads every file of a group, each of at most maxSize bytes (a larger one is
// refused unread); on the first file that cannot be read or fails its check,
// returns false with a message and takes nothing. Never throws.
template <typename Check>
bool ReadGroup(const std::string& programDir, const std::vector<AnsiString>& files, int64_t maxSize,
               std::vector<TCandidate>& out, Check check, AnsiString& message)
{
    // Declared outside the try block so that the handler can name the file being worked on.
    std::string path;
    try {
        // Fresh candidates are needed because LoadReportFiles passes the same vector for each
        // group; leftovers must not pass for files of this one.
        out.assign(files.size(), TCandidate{});
        for (size_t i = 0; i < files.size(); ++i) {
            path = JoinPath(programDir, files[i]);
            if (!FileThere(path))
                continue;
            std::string error;
            if (!out[i].image.LoadFromFile(path, maxSize, &error)) {
                message = path + "  cannot be read (" + error + "): the reports of its group are kept.";
                // Candidates read earlier may still be in out at this point, so the caller must go
                // by the return value and not look at out after a failure.
                return false;
            }
            AnsiString why;
            if (!check(out[i].image, &why)) {
                message = path + "  is damaged (" + why + "): the reports of its group are kept.";
                return false;
            }
            // Set last, after both loading and checking have succeeded.
            out[i].present = true;
        }
        return true;
    } catch (const std::exception& e) {
        out.clear();
        message = path + "  cannot be read (" + e.what() + "): the reports of its group are kept.";
        return false;
    }
}

bool SaveImage(const std::string& programDir, const AnsiString& file, const TMemoryStream& image,
               std::vector<AnsiString>& messages)
{
    std::string path = JoinPath(programDir, file);
    std::error_code ec;
    // The error code is not looked at: if the folder could not be made, the save below fails and
    // gives the message.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string error;
    if (image.SaveToFile(path, &error))
        return true;
    messages.push_back("Cannot write  " + path + (error.empty() ? "" : "  (" + error + ")"));
    return false;
}

} // namespace

AnsiString OutputReportFile(int n) { return "\\New_TS\\OutpTS_" + std::to_string(n) + ".srp"; }
AnsiString SourceReportFile() { return "\\Sources\\Source.srp"; }
AnsiString TableReportFile(int n) { return "\\New_TS\\Tables\\M_Table" + std::to_string(n) + ".srp"; }

bool CheckTableReportImage(const TMemoryStream& Report, AnsiString* why)
{
    // The container check comes first and fills in its own reason; the area pointers are looked at
    // once it has passed.
    if (!CheckReportContainer(Report, why))
        return false;
    // The area is tested at its full size, 8192 bytes here and 16384 for the PID filter, because
    // the programs are later copied out and in on that basis.
    if (AreaInside(Report, TTableReport::IpConnectionPointer, ConnectionListAreaSize) < 0) {
        if (why)
            *why = "IP Con area outside the image";
        return false;
    }
    if (AreaInside(Report, TTableReport::PidFilterPointer, PidFilterAreaSize) < 0) {
        if (why)
            *why = "PID Filter area outside the image";
        return false;
    }
    return true;
}

TReportFilesResult LoadReportFiles(const std::string& programDir, TQZnet& q)
{
    TReportFilesResult r;
    std::vector<TCandidate> got;
    AnsiString message;

    std::vector<AnsiString> outputs;
    for (int n = 1; n <= 4; ++n)
        outputs.push_back(OutputReportFile(n));
    auto checkOutput = [](const TMemoryStream& s, AnsiString* why) { return CheckOutputReport(s, why); };
    // The three groups are independent: a refused one adds its message and the next is still
    // tried.
    if (ReadGroup(programDir, outputs, OutputReport::MaxFileSize, got, checkOutput, message)) {
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i].present) {
                // Candidates count from 0 and outputs from 1, so the first file goes to stream 1.
                // Swapping hands the bytes over without a copy, and the position is reset because
                // it belonged to the former image.
                q.OutputTsStream[i + 1].Bytes().swap(got[i].image.Bytes());
                q.OutputTsStream[i + 1].SetPosition(0);
                r.OutputReportsLoaded = true;
            }
    } else {
        r.Messages.push_back(message);
    }

    auto checkSource = [](const TMemoryStream& s, AnsiString* why) { return CheckReportFile(s, why); };
    // A group of one file, so on success got has exactly one element, present or not.
    if (ReadGroup(programDir, {SourceReportFile()}, MaxReportFileSize, got, checkSource, message)) {
        if (got[0].present) {
            q.SourceReportStream.Bytes().swap(got[0].image.Bytes());
            q.SourceReportStream.SetPosition(0);
            r.SourceReportLoaded = true;
        }
    } else {
        r.Messages.push_back(message);
    }

    std::vector<AnsiString> tables;
    for (int n = 1; n <= 4; ++n)
        tables.push_back(TableReportFile(n));
    auto checkTable = [](const TMemoryStream& s, AnsiString* why) { return CheckTableReportImage(s, why); };
    if (ReadGroup(programDir, tables, MaxTableReportSize, got, checkTable, message)) {
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i].present) {
                q.TableReportStream[i + 1].Bytes().swap(got[i].image.Bytes());
                q.TableReportStream[i + 1].SetPosition(0);
                r.TableReportsLoaded = true;
            }
    } else {
        r.Messages.push_back(message);
    }
    return r;
}

std::vector<AnsiString> TakeProgramsFromTableReports(TQZnet& q)
{
    std::vector<AnsiString> messages;
    TMemoryStream& list = q.ConnectionListStream;
    list.SetSize(ConnectionListAreaSize);
    // Cleared before the area is looked for, so a report without it leaves a list of full size
    // filled with zeros.
    std::fill(list.Bytes().begin(), list.Bytes().end(), 0);
    list.SetPosition(0);
    const TMemoryStream& first = q.TableReportStream[1];
    int64_t p = AreaInside(first, TTableReport::IpConnectionPointer, ConnectionListAreaSize);
    if (p >= 0)
        std::copy_n(first.Memory() + p, ConnectionListAreaSize, list.Memory());
    else
        messages.push_back("Table report 1 has no IP Con area: the IP connection list is empty.");

    for (int n = 1; n <= 4; ++n) {
        const TMemoryStream& report = q.TableReportStream[static_cast<size_t>(n)];
        TMemoryStream& program = q.PidFilterStream[static_cast<size_t>(n)];
        program.SetSize(0);
        program.SetSize(PidFilterAreaSize);
        program.SetPosition(0);
        int64_t at = AreaInside(report, TTableReport::PidFilterPointer, PidFilterAreaSize);
        if (at < 0) {
            // Cuts the stream to the head alone, which is the form of a program without entries.
            program.SetSize(PidFilterHead);
            messages.push_back("Table report " + std::to_string(n) +
                               " has no PID Filter area: the PID filter program is empty.");
            continue;
        }
        std::copy_n(report.Memory() + at, PidFilterProgramMax, program.Memory());
        // Read as signed, so a stored 0xFFFFFFFF becomes -1 and fails the lower limit below. The
        // read stays inside the area: 16380 + 4 is its full 16384 bytes.
        int64_t s = static_cast<int32_t>(DwordOf(report, at + PidFilterProgramMax));
        if (s < PidFilterHead || s > PidFilterProgramMax)
            s = PidFilterHead;
        // The copy above took the largest possible program; this drops what lies beyond the stored
        // size.
        program.SetSize(s);
        // The entry count of the head may not name more entries than are present.
        const int64_t present = (s - PidFilterHead) / TPidFilterEntry::Size;
        // The count is lowered where needed and never raised. The division drops a partial entry
        // at the end, and with s = 256 present is 0, so any larger count becomes 0.
        if (static_cast<int64_t>(DwordOf(program, TPidFilterProgram::Count)) > present)
            PutDword(program, TPidFilterProgram::Count, static_cast<uint32_t>(present));
    }
    return messages;
}

std::vector<AnsiString> PutProgramsIntoTableReports(TQZnet& q)
{
    std::vector<AnsiString> messages;
    TMemoryStream& first = q.TableReportStream[1];
    int64_t p = AreaInside(first, TTableReport::IpConnectionPointer, ConnectionListAreaSize);
    if (p >= 0) {
        // Zeros first, so that a list shorter than the area leaves no tail of an earlier one
        // behind it.
        std::fill_n(first.Memory() + p, ConnectionListAreaSize, 0);
        const TMemoryStream& list = q.ConnectionListStream;
        std::copy_n(list.Memory(), std::min<int64_t>(list.Size(), ConnectionListAreaSize), first.Memory() + p);
    } else {
        messages.push_back("Table report 1 has no IP Con area: the IP connection list is not kept in it.");
    }
    for (int n = 1; n <= 4; ++n) {
        TMemoryStream& report = q.TableReportStream[static_cast<size_t>(n)];
        const TMemoryStream& program = q.PidFilterStream[static_cast<size_t>(n)];
        int64_t at = AreaInside(report, TTableReport::PidFilterPointer, PidFilterAreaSize);
        if (at < 0) {
            messages.push_back("Table report " + std::to_string(n) +
                               " has no PID Filter area: its PID filter program is not kept in it.");
            continue;
        }
        int64_t s = std::min<int64_t>(program.Size(), PidFilterProgramMax);
        if (program.Size() > PidFilterProgramMax)
            messages.push_back("PID filter program " + std::to_string(n) + " is longer than " +
                               std::to_string(PidFilterProgramMax) + " bytes: only its first " +
                               std::to_string(PidFilterProgramMax) + " bytes are kept.");
        // Bytes between s and the size dword keep their former content; the size written next
        // tells the reader where the program ends.
        if (s > 0)
            std::copy_n(program.Memory(), s, report.Memory() + at);
        // A size below 256 is stored as it is, but TakeProgramsFromTableReports will read it back
        // as the 256-byte head.
        PutDword(report, at + PidFilterProgramMax, static_cast<uint32_t>(s));
    }
    return messages;
}

TReportFilesResult SaveReportFiles(const std::string& programDir, TQZnet& q)
{
    TReportFilesResult r;
    for (int n = 1; n <= 4; ++n)
        SaveImage(programDir, OutputReportFile(n), q.OutputTsStream[static_cast<size_t>(n)], r.Messages);
    SaveImage(programDir, SourceReportFile(), q.SourceReportStream, r.Messages);
    // This must come before the table reports are saved, because the list and programs reach the
    // disk as part of those images.
    for (const AnsiString& m : PutProgramsIntoTableReports(q))
        r.Messages.push_back(m);
    for (int n = 1; n <= 4; ++n)
        SaveImage(programDir, TableReportFile(n), q.TableReportStream[static_cast<size_t>(n)], r.Messages);
    // A failed file adds a message and the rest are still saved. The loaded flags keep their false
    // defaults, so Messages carries the whole outcome.
    return r;
}
