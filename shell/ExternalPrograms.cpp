/*
 * Ties each menu program to its settings member, file key and status texts through one table, so
 * reading, writing and looking up settings all walk the same rows. FindProgram then turns a
 * configured path or bare name into an executable file, and the caller does the starting and picks
 * the status text. Help documents use a second table of the same kind, indexed by their enum. The
 * remaining functions are small file and address tests that keep no state.
 */
#include "shell/ExternalPrograms.h"

#include "common/IniFile.h"

#include <cctype>
#include <sys/stat.h>
#include <unistd.h>

TExternalProgramSettings ExternalPrograms;

// The extern declaration in the header gives this const pointer external linkage; without it the
// name would be local to this file.
const char* const ExternalProgramsSection = "External Programs";

namespace {

const char* const WebPageKey = "Maker Web Page";

// The rows must stay in the order of TExternalProgramId, because ExternalProgramOf uses the enum
// value as the index: Vlc is 1 and takes the second row. The member pointer lets one loop reach a
// different settings field per row.
const TExternalProgram Programs[] = {
    {&TExternalProgramSettings::Sw7160b, "SW-7160B", "SW-7160B Quaventor software is running.",
     "SW-7160B Quaventor software not found !"},
    {&TExternalProgramSettings::Vlc, "VLC Media Player", "VLC Media Player software is running.",
     "VLC Media Player (vlc.exe) software not found !"},
    {&TExternalProgramSettings::TsReaderLite, "TS Reader Lite", "TS Reader Lite software is running.",
     "TS Reader Lite (TSReaderLite.exe) software not found !"},
    {&TExternalProgramSettings::Wireshark, "Wireshark", "Wireshark software is running.",
     "Wireshark (Wireshark.exe) software not found !"},
    {&TExternalProgramSettings::Sw7510, "SW-7510", "SW-7510 Gigabit Ethernet Controller software is running.",
     "SW-7510 Gigabit Ethernet Controller software not found !"},
    {&TExternalProgramSettings::Sw7190, "SW-7190",
     "SW-7190 ASI to IP and IP to ASI Converter Controller software is running.",
     "SW-7190 ASI to IP and IP to ASI Converter Controller software not found !"},
};

struct THelpDocumentDef {
    const char* English;
    const char* Other;
    const char* FailureText;
};
// Same rule as above: the rows follow the order of THelpDocument.
const THelpDocumentDef HelpDocuments[] = {
    {"\\Help\\7602Help_a.pdf", "\\Help\\7602Help_m.pdf", "Cannot open: 7602Help_ .pdf !"},
    {"\\Help\\7510Help_a.pdf", "\\Help\\7510Help_m.pdf", "Cannot open: 7510Help_ .pdf !"},
    {"\\Help\\Flumox-a.pdf", "\\Help\\Flumox-m.pdf", "Cannot open: Flumox- .pdf !"},
};

bool ExecutableFile(const AnsiString& Path)
{
    // stat follows symbolic links, so a link to a program counts. The regular-file test is needed
    // because folders usually carry the execute bit too and would pass access alone.
    struct stat st {};
    return !Path.empty() && ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(Path.c_str(), X_OK) == 0;
}

} // namespace

void ReadExternalPrograms(const TIniFile& Ini, TExternalProgramSettings& Settings)
{
    for (const TExternalProgram& p : Programs) {
        // With an empty default, a missing key and an empty one look alike, and one test covers
        // both.
        AnsiString v = Ini.ReadString(ExternalProgramsSection, p.Key, "");
        if (!v.empty())
            Settings.*p.Path = v;
    }
    AnsiString web = Ini.ReadString(ExternalProgramsSection, WebPageKey, "");
    if (!web.empty())
        Settings.MakerWebPage = web;
}

void WriteExternalPrograms(TIniFile& Ini, const TExternalProgramSettings& Settings)
{
    for (const TExternalProgram& p : Programs)
        Ini.WriteString(ExternalProgramsSection, p.Key, Settings.*p.Path);
    Ini.WriteString(ExternalProgramsSection, WebPageKey, Settings.MakerWebPage);
}

const TExternalProgram& ExternalProgramOf(TExternalProgramId Id)
{
    // There is no range check, so Id must be one of the enumerators. The reference points into a
    // static table and stays valid for the whole run.
    return Programs[static_cast<int>(Id)];
}

AnsiString FindProgram(const AnsiString& Path, const AnsiString& SearchPath)
{
    if (Path.empty())
        return {};
    // A slash anywhere turns the search off, so "bin/vlc" is taken relative to the current folder
    // and SearchPath is ignored.
    if (Path.find('/') != AnsiString::npos)
        return ExecutableFile(Path) ? Path : AnsiString();
    size_t start = 0;
    // The test is <= so that an empty last entry gets its turn: in "/usr/bin:" the second round
    // starts at 9, equal to the size, and yields the current folder. An empty SearchPath gets one
    // such round as well.
    while (start <= SearchPath.size()) {
        size_t end = SearchPath.find(':', start);
        if (end == AnsiString::npos)
            end = SearchPath.size();
        AnsiString folder = SearchPath.substr(start, end - start);
        // An empty entry is the current folder, as the shells take it.
        AnsiString candidate = folder.empty() ? "./" + Path : JoinPath(folder, Path);
        if (ExecutableFile(candidate))
            return candidate;
        // Steps over the colon. After the last entry this is size + 1, which ends the loop.
        start = end + 1;
    }
    return {};
}

AnsiString FolderOf(const AnsiString& Path)
{
    const size_t slash = Path.rfind('/');
    // A bare name has no folder part and gives the current folder. "/vlc" is handled apart below,
    // since cutting at position 0 would leave an empty text instead of the root.
    if (slash == AnsiString::npos)
        return ".";
    if (slash == 0)
        return "/";
    return Path.substr(0, slash);
}

AnsiString HelpDocumentPath(const AnsiString& ProgramDir, THelpDocument Document, bool English)
{
    const THelpDocumentDef& d = HelpDocuments[static_cast<int>(Document)];
    return JoinPath(ProgramDir, English ? d.English : d.Other);
}

const char* HelpFailureText(THelpDocument Document)
{
    return HelpDocuments[static_cast<int>(Document)].FailureText;
}

bool RegularFileExists(const AnsiString& Path)
{
    struct stat st {};
    return !Path.empty() && ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsWebAddress(const AnsiString& Address)
{
    auto startsWith = [&](const char* prefix) {
        AnsiString p = prefix;
        if (Address.size() <= p.size())
            return false;
        // The prefixes are in lower case, so lowering the address alone makes the comparison
        // ignore case. The cast matters because tolower is undefined for negative char values.
        for (size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(Address[i])) != p[i])
                return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}
