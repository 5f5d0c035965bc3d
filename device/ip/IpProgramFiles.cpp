/*
 * Moves the two IP remultiplexer programs between their memory images and files. The connection
 * list goes through an INI file with numbered keys; loading and adding share one reader that turns
 * those keys back into 20-byte entries. The PID filter program is written as the raw image after
 * its head has been filled in, and on reading its entry count is worked out from the file's
 * length. Files are read into local buffers first, so a refused file leaves the image in memory
 * untouched.
 */
#include "device/ip/IpProgramFiles.h"

#include "common/DateCodec.h"
#include "common/IniFile.h"
#include "common/StreamHelpers.h"
#include "construction/DevicePrograms.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Saving and reading share these names. The project section is written even for an empty list,
// which lets the reader recognise such a file.
const char* const ProjectSection = "Project";
const char* const ListSection = "IP Connection List";

// Shows the moment in the computer's local time zone. localtime_r fills the caller's own
// structure, so no shared static buffer is involved.
AnsiString DateTimeText(double days)
{
    const std::time_t t = TimeFromDayCount(days);
    std::tm tm {};
    localtime_r(&t, &tm);
    char b[64];
    std::strftime(b, sizeof b, "%d.%m.%Y %H:%M:%S", &tm);
    return b;
}

// The top byte becomes the first number: 0x01020304 prints 1, 2, 3, 4 in that order. The longest
// text is 15 characters and its terminator, which fits the buffer.
AnsiString Dotted(uint32_t a)
{
    char b[20];
    std::snprintf(b, sizeof b, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return b;
}

// The entries a list file offers, in position order.
bool ReadListFile(const std::string& FileName, std::vector<std::array<uint8_t, 20>>& entries)
{
    // Read only to find out whether the file can be read; the entries themselves come through
    // TIniFile.
    std::vector<uint8_t> probe;
    if (!ReadWholeFile(FileName, probe, nullptr, 1 << 20))
        return false;
    TIniFile ini(FileName);
    // Either section is enough. A file with the project section alone counts as a valid list with
    // no entries, and loading it empties the list.
    if (!ini.SectionExists(ListSection) && !ini.SectionExists(ProjectSection))
        return false;
    for (int i = 1; i <= TIpConnectionList::EntryCount; ++i) {
        const std::string n = std::to_string(i);
        const std::string address = ini.ReadString(ListSection, "IP Address-" + n, "");
        const int port = ini.ReadInteger(ListSection, "Port Number-" + n, -1);
        const int type = ini.ReadInteger(ListSection, "IGMP-" + n, 0);
        const std::string name = ini.ReadString(ListSection, "Comment-" + n, "");
        // The shortest dotted address has seven characters, and a missing port key reads as -1.
        // Positions absent from the file are skipped this way, so gaps in the numbering are
        // allowed and close up in the result.
        if (address.size() <= 6 || port < 0)
            continue;
        uint32_t a = 0;
        AnsiString prefix;
        ParseIpAddress(address, a, prefix);
        // Port in bits 0 to 15, type in bits 16 and 17: type 2 with port 5000 gives 0x21388. The
        // masks keep an odd value in the file from spilling into the other field.
        const uint32_t word = ((static_cast<uint32_t>(type) & 3) << 16) + (static_cast<uint32_t>(port) & 0xFFFF);
        std::array<uint8_t, 20> e {};
        for (int b = 0; b < 4; ++b) {
            e[static_cast<size_t>(b)] = static_cast<uint8_t>(a >> (8 * b));
            e[static_cast<size_t>(4 + b)] = static_cast<uint8_t>(word >> (8 * b));
        }
        // The 13 added blanks guarantee 12 bytes to copy even for an empty name; "Main" is stored
        // with eight blanks after it.
        const std::string padded = name.substr(0, 12) + std::string(13, ' ');
        std::memcpy(e.data() + 8, padded.data(), 12);
        entries.push_back(e);
    }
    return true;
}

} // namespace

TFileResult SaveIPConnectionList(const std::string& FileName, const TMemoryStream& List, double DayCount,
                                 AnsiString& Comment)
{
    {
        // Opening for writing creates or empties the file and yields the system's reason if that
        // fails. It is closed again before TIniFile works on the same name.
        std::FILE* f = std::fopen(FileName.c_str(), "wb");
        if (!f) {
            Comment = "Cannot create file " + FileName + ". " + std::strerror(errno);
            return TFileResult::CannotCreate;
        }
        std::fclose(f);
    }
    TIniFile ini(FileName);
    ini.WriteString(ProjectSection, "Project Name", "IP Connection List");
    ini.WriteString(ProjectSection, "Date", DateTimeText(DayCount));
    for (int i = 1; i <= TIpConnectionList::EntryCount; ++i) {
        const int64_t at = static_cast<int64_t>(i - 1) * TIpConnectionList::EntrySize;
        const uint32_t address = DwordAt(List, at);
        const uint32_t word = DwordAt(List, at + 4);
        const uint32_t port = word & 0xFFFF;
        // Unused entries write no keys, and the others keep their position number, so the file may
        // hold entry 1 and entry 3 without 2.
        if (port == 0)
            continue;
        std::string name;
        // A stored name has no terminator when it fills all 12 bytes, so both the zero byte and
        // the length end it.
        for (int k = 0; k < 12 && List.At(at + 8 + k) != 0; ++k)
            name.push_back(static_cast<char>(List.At(at + 8 + k)));
        const std::string n = std::to_string(i);
        ini.WriteString(ListSection, "IP Address-" + n, Dotted(address));
        ini.WriteInteger(ListSection, "Port Number-" + n, static_cast<int>(port));
        ini.WriteInteger(ListSection, "IGMP-" + n, static_cast<int>((word & 0x30000) >> 16));
        ini.WriteString(ListSection, "Comment-" + n, name);
    }
    if (!ini.UpdateFile()) {
        Comment = "Cannot write  " + FileName + "  file !";
        return TFileResult::CannotWrite;
    }
    Comment = "IP Connection List saved as:  " + FileName;
    return TFileResult::Done;
}

TFileResult LoadIPConnectionList(const std::string& FileName, TMemoryStream& List, AnsiString& Comment)
{
    std::vector<std::array<uint8_t, 20>> entries;
    if (!ReadListFile(FileName, entries)) {
        Comment = "Cannot open:   " + FileName;
        return TFileResult::CannotOpen;
    }
    // Zeroing comes before the entries are written, so the slots after the last one have port 0
    // and count as unused when the list is saved.
    List.SetSize(TIpConnectionList::Size);
    ZeroStream(List);
    for (const auto& e : entries)
        List.Write(e.data(), 20);
    List.SetPosition(0);
    Comment = FileName + "  file loaded.";
    return TFileResult::Done;
}

const char* const ConnectionListFullText = "The IP Connection List is full (256 connections) !";

TFileResult AddIPConnectionListFile(const std::string& FileName, TMemoryStream& List, AnsiString& Comment)
{
    std::vector<std::array<uint8_t, 20>> entries;
    if (!ReadListFile(FileName, entries)) {
        Comment = "Cannot open:   " + FileName;
        return TFileResult::CannotOpen;
    }
    if (List.Size() < TIpConnectionList::Size)
        List.SetSize(TIpConnectionList::Size);
    int full = 0;
    // AddIPConnection takes its entry as a stream, so each one is wrapped and rewound. The loop
    // goes on after a Full result to count how many did not fit; the function still returns Done,
    // with the number in Comment.
    for (const auto& e : entries) {
        TMemoryStream record;
        record.Write(e.data(), 20);
        record.SetPosition(0);
        if (AddIPConnection(record, List) == TConnectionResult::Full)
            ++full;
    }
    Comment = FileName + "  file loaded.";
    if (full > 0)
        Comment += "     " + std::string(ConnectionListFullText) + "  " + std::to_string(full) +
                   " connection(s) not added.";
    return TFileResult::Done;
}

bool SavePidFilterProgramFile(TMemoryStream& Program, const std::string& FileName, int32_t Output,
                              const AnsiString& ProjectName, double DayCount, AnsiString& Comment)
{
    // Only grows an image shorter than its head; entries behind the head of a longer one stay. The
    // head is changed in memory even if the file then cannot be written.
    if (Program.Size() < TPidFilterFile::HeadSize)
        Program.SetSize(TPidFilterFile::HeadSize);
    const std::string ident = TPidFilterFile::Ident + std::to_string(Output);
    // Ident and a one-digit output fill exactly 32 bytes, up to the name's length byte. The limit
    // keeps a longer number from running into it.
    std::memcpy(Program.Memory(), ident.data(), std::min<size_t>(ident.size(), 32));
    // The length byte alone says where the name ends, since bytes left from a longer earlier name
    // are not cleared. The limit of 144 ends the name at offset 176, before the count at 188.
    const size_t L = std::min<size_t>(ProjectName.size(), TPidFilterFile::NameMax);
    Program.Memory()[TPidFilterFile::NameLength] = static_cast<uint8_t>(L);
    if (L > 0)
        std::memcpy(Program.Memory() + TPidFilterFile::Name, ProjectName.data(), L);
    WriteDayCountAt(TPidFilterProgram::SavedDate, DayCount, Program);
    std::string error;
    if (!Program.SaveToFile(FileName, &error)) {
        Comment = "Cannot save : " + FileName;
        return false;
    }
    Comment = "PID Filter Program saved as " + FileName;
    return true;
}

bool LoadPidFilterProgramFile(const std::string& FileName, TMemoryStream& Program, AnsiString& Comment,
                              double& SavedDate)
{
    std::vector<uint8_t> bytes;
    int64_t fileSize = 0;
    {
        // Takes the real length for the message only, because the read below stops at
        // MaxFileBytes.
        std::FILE* f = std::fopen(FileName.c_str(), "rb");
        if (f) {
            if (std::fseek(f, 0, SEEK_END) == 0)
                fileSize = std::ftell(f);
            std::fclose(f);
        }
    }
    if (!ReadWholeFile(FileName, bytes, nullptr, TPidFilterFile::MaxFileBytes) ||
        static_cast<int64_t>(bytes.size()) < TPidFilterFile::HeadSize) {
        Comment = "Cannot open:   " + FileName;
        return false;
    }
    const int64_t size = static_cast<int64_t>(bytes.size());
    // The division ignores an incomplete last entry: 860 bytes give 604 / 6 = 100 entries. The
    // result replaces the count stored in the file, so the image's count agrees with the bytes
    // present.
    const int64_t count = (size - TPidFilterFile::HeadSize) / TPidFilterEntry::Size;
    Program.Clear();
    Program.Write(bytes.data(), size);
    SetDwordAt(Program, TPidFilterProgram::Count, static_cast<uint32_t>(count));
    Program.SetPosition(0);
    SavedDate = ReadDayCountAt(TPidFilterProgram::SavedDate, Program);
    // The larger figure is shown: a file of 300,000 bytes is reported as such though 262,144 were
    // read, and if its length could not be found the number of bytes read is used.
    Comment = FileName + "  file loaded.   File Size: " + std::to_string(fileSize > size ? fileSize : size) +
              " Byte.";
    return true;
}

// A file can hold any bit pattern here. Comparisons with NaN are false, so it is refused along
// with dates out of range.
bool SavedDateKnown(double DayCount)
{
    return DayCount >= 0 && DayCount < 2958466; // dates up to the year 9999
}

bool AddPidFilterProgramFile(const std::string& FileName, TMemoryStream& Program, AnsiString& Comment)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(FileName, bytes, nullptr, TPidFilterFile::MaxFileBytes) ||
        static_cast<int64_t>(bytes.size()) < TPidFilterFile::HeadSize) {
        Comment = "Cannot open  " + FileName;
        return false;
    }
    Comment = FileName + "  file loaded.   File Size: " + std::to_string(bytes.size()) + " Byte.";
    // Walks the file's own bytes rather than trusting its stored count, and leaves out a tail
    // shorter than six bytes. Each entry is input PID, output PID and port, low byte first.
    for (size_t at = TPidFilterFile::HeadSize; at + 6 <= bytes.size(); at += 6)
        AddPIDFilterEntry(static_cast<uint32_t>(bytes[at] | (bytes[at + 1] << 8)),
                          static_cast<uint32_t>(bytes[at + 2] | (bytes[at + 3] << 8)),
                          static_cast<uint32_t>(bytes[at + 4] | (bytes[at + 5] << 8)), Program);
    return true;
}
