#pragma once
// The source report as a report file (.srp): save, load and add the TS reports
// of another file. A report file is the container image from offset 0 up to
// the end of used data (directory entry 0).
//
// Loads read the file into a buffer of their own, check it and only then touch
// the source report: a file that fails the check is refused with a message and
// the source report stays exactly as it was.
#include "common/MemoryStream.h"
#include "common/Text.h"

#include <cstdint>
#include <string>
#include <vector>

// Largest report file read (256 reports of several MB each stay far below it).
constexpr int64_t MaxReportFileSize = 0x40000000;

// What a command wants shown: lines for the report memo and the status line.
struct TReportFileResult {
    bool Ok = false;
    std::vector<AnsiString> MemoLines;
    AnsiString Comment;          // status line text (empty: leave it)
    AnsiString ProjectName;      // load: the project name of the file
    int32_t Ident = 0;           // load: the source report identifier of the file
};

// Checks a report file image: the container header and directory, and every
// report block's size field (at least 1 KB, at most the block's extent). False
// with a reason when it does not hold.
bool CheckReportFile(const TMemoryStream& Image, AnsiString* why = nullptr);

// The date and time of a day count as shown in report texts:
// "dd.mm.yyyy" and "hh:mm:ss"; "--.--.----" / "--:--:--" for a value that is no date.
AnsiString ReportDateText(double dayCount);
AnsiString ReportTimeText(double dayCount);

// Cuts Source to its end of used data and writes it to Path. Comment: saved
// text, or "Cannot write  " + name. Source is cut only when the write can go
// ahead (its end of data lies inside the image).
TReportFileResult SaveSourceReportFile(TMemoryStream& Source, const std::string& Path, const AnsiString& Name);

// Reads Path as a report file and, when it passes the check, makes it the
// source report (replaced whole). Memo lines and comment as the load command
// shows them after its header lines; on failure " Cannot open  " + name and
// the reason, and Source unchanged.
TReportFileResult LoadSourceReportFile(TMemoryStream& Source, const std::string& Path, const AnsiString& Name);

// Reads Path as a report file and appends its TS reports to Source, as many as
// fit into 256. Work receives each report in transit (the last one stays).
// Nothing of Source changes when the file fails the check.
TReportFileResult AddReportFileToSource(TMemoryStream& Source, TMemoryStream& Work, const std::string& Path,
                                        const AnsiString& Name);
