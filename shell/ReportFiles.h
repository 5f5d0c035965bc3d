#pragma once
// The report files that the program loads at start-up (and on Load Settings)
// and saves with the settings, always at their fixed places under the program
// folder:
//   New_TS/OutpTS_1.srp .. OutpTS_4.srp        the output TS reports
//   Sources/Source.srp                         the source report
//   New_TS/Tables/M_Table1.srp .. M_Table4.srp the table reports
// and the IP connection list and PID filter programs, which live inside the
// table reports ("IP Con" area of table report 1, "PID Filter" area of each).
//
// Each group (output reports, source report, table reports) is read into
// temporaries and checked; a group with a damaged file is refused whole with a
// message and its images stay as they were (at start-up: the empty reports).
// A file larger than the largest valid one of its kind is refused so, unread.
// A missing file is no error: its image stays. Loading never throws.
#include "common/MemoryStream.h"
#include "common/Text.h"

#include <cstdint>
#include <string>
#include <vector>

struct TQZnet;

AnsiString OutputReportFile(int n);   // "\New_TS\OutpTS_<n>.srp"
AnsiString SourceReportFile();        // "\Sources\Source.srp"
AnsiString TableReportFile(int n);    // "\New_TS\Tables\M_Table<n>.srp"

// Sizes of the program areas inside a table report.
constexpr int64_t ConnectionListAreaSize = 8192;
constexpr int64_t PidFilterAreaSize = 16384;
constexpr int64_t PidFilterProgramMax = 16380;   // the size dword follows at +16380

// A table report that the program can work with: a sound report container
// whose "IP Con" and "PID Filter" areas lie wholly inside the image. False with
// the reason otherwise.
bool CheckTableReportImage(const TMemoryStream& Report, AnsiString* why = nullptr);

struct TReportFilesResult {
    bool OutputReportsLoaded = false;   // at least one output report file was taken
    bool SourceReportLoaded = false;    // the source report file was taken (rebuild its tree)
    bool TableReportsLoaded = false;
    // One line per refused group or file that could not be handled; the caller
    // shows them (the status line and the report memo).
    std::vector<AnsiString> Messages;
};

// Loads the three groups from under programDir into q's images.
TReportFilesResult LoadReportFiles(const std::string& programDir, TQZnet& q);

// Takes the IP connection list out of table report 1 and the PID filter
// program of each output out of its table report. An area outside its image
// leaves a zero list or an empty (256-byte) program and gives a message.
// A stored program size outside 256..16380 gives the 256-byte head; a PID
// count larger than the entries present is cut to them.
std::vector<AnsiString> TakeProgramsFromTableReports(TQZnet& q);

// The reverse: writes the connection list and the PID filter programs (at most
// 16380 bytes, the size after them) into the table reports. A table report
// whose area lies outside its image is left unchanged (never grown) and gives
// a message.
std::vector<AnsiString> PutProgramsIntoTableReports(TQZnet& q);

// Saves the output TS reports, the source report and (after
// PutProgramsIntoTableReports) the table reports, each whole, creating the
// folders as needed. Messages name every file that could not be written.
TReportFilesResult SaveReportFiles(const std::string& programDir, TQZnet& q);
