#pragma once
// The files of the IP remultiplexer's input and filter programs: the IP
// connection list (an INI file, by default IP_PGM/IPconPGM/Connect.ini) and the
// PID filter program (.dpi: a 256-byte head, then the program's entries; by
// default IP_PGM/PIDf_PGM/PIDfilt<n>.dpi).
//
// Readers check what they read: a file that cannot be read, or is too short to
// be what it claims, is refused with a message and the program in memory is
// kept. Counts are bounded by what the image can hold.
#include "common/MemoryStream.h"
#include "common/Text.h"

#include <cstdint>
#include <string>

// ---- IP connection list file ---------------------------------------------------

enum class TFileResult { Done, CannotCreate, CannotWrite, CannotOpen };

// Writes the list's entries in use (port non-zero) under their positions
// 1..256. DayCount is the moment of saving. Comment gets the status line:
// "IP Connection List saved as:  " + FileName, "Cannot write  " + FileName +
// "  file !", or the reason the file cannot be created.
TFileResult SaveIPConnectionList(const std::string& FileName, const TMemoryStream& List, double DayCount,
                                 AnsiString& Comment);
// Replaces List with the file's entries, packed from entry 0 (names padded
// with blanks to 12 characters). A file that cannot be read, or holds neither
// of the list file's sections, is refused: "Cannot open:   " + FileName, List
// unchanged. Otherwise Comment is FileName + "  file loaded.".
TFileResult LoadIPConnectionList(const std::string& FileName, TMemoryStream& List, AnsiString& Comment);
// Adds the file's entries to List unless one with the same address and port
// is there (AddIPConnection); the list is not cleared. Entries that no longer
// fit (256 in use) are counted in Comment after ConnectionListFullText.
// Returns CannotOpen as the load does.
extern const char* const ConnectionListFullText;
TFileResult AddIPConnectionListFile(const std::string& FileName, TMemoryStream& List, AnsiString& Comment);

// ---- PID filter program file (.dpi) ----------------------------------------------

namespace TPidFilterFile {
constexpr const char* Ident = "TOVERNALIS LTD. PID Filter PGM-"; // 31 characters, then the output digit
constexpr int64_t NameLength = 32;
constexpr int64_t Name = 33;
constexpr int64_t NameMax = 144;
constexpr int64_t HeadSize = 256;
constexpr int64_t MaxFileBytes = 262144; // a longer file is read only this far
} // namespace TPidFilterFile

// Fills the head of Program in place (ident with Output, the project name, the
// moment) and writes the whole image. False with Comment "Cannot save : " +
// FileName when the file cannot be written; a failed save is never reported as
// saved.
bool SavePidFilterProgramFile(TMemoryStream& Program, const std::string& FileName, int32_t Output,
                              const AnsiString& ProjectName, double DayCount, AnsiString& Comment);
// Program := the file's first bytes (at most 262,144), the count at 188 :=
// (size - 256) div 6. A file shorter than its head, or one that cannot be
// read, is refused: "Cannot open:   " + FileName, Program unchanged. Otherwise
// Comment: FileName + "  file loaded.   File Size: " + size + " Byte.", and
// SavedDate the day count at 192 (the caller names it in the locale's formats).
bool LoadPidFilterProgramFile(const std::string& FileName, TMemoryStream& Program, AnsiString& Comment,
                              double& SavedDate);
// Whether a saving date read from a file is a date at all (day 0 to the year 9999).
bool SavedDateKnown(double DayCount);
// Adds the file's entries to Program (AddPIDFilterEntry: an entry with the
// same input PID and port is not added again). "Cannot open  " + FileName and
// nothing added when the file cannot be read or is shorter than its head.
bool AddPidFilterProgramFile(const std::string& FileName, TMemoryStream& Program, AnsiString& Comment);
