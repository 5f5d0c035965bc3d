#pragma once
// The help documents and the outside programs the Help, TS Analyzer, Streamer
// Programmer and About menus open: where they are, and the status texts.
//
// The programs' paths and the maker's web page are settings, kept in the
// settings file under [External Programs]. A path with a '/' names the file
// itself; a bare name is looked up in the folders of PATH, as a shell would.
//
// Typical use:
//   TIniFile ini(settingsFile);
//   ReadExternalPrograms(ini, ExternalPrograms);        // with the settings load
//   const TExternalProgram& p = ExternalProgramOf(TExternalProgramId::Vlc);
//   std::string exe = FindProgram(ExternalPrograms.*p.Path, getenv("PATH"));
//   status = exe.empty() ? p.FailureText : (start(exe) ? p.SuccessText : p.FailureText);
#include "common/Text.h"

class TIniFile;

struct TExternalProgramSettings {
    AnsiString Sw7160b = "sarvik2";
    AnsiString Vlc = "vlc";
    AnsiString TsReaderLite = "tsreaderlite";
    AnsiString Wireshark = "wireshark";
    AnsiString Sw7510 = "drestal5";
    AnsiString Sw7190 = "drestal4";
    AnsiString MakerWebPage = "https://www.tovernalis.com/";
};

// The program's current values (defaults until a settings file is read).
extern TExternalProgramSettings ExternalPrograms;

// Section and keys in the settings file.
extern const char* const ExternalProgramsSection;
// Reads the keys present (a missing or empty key keeps Settings' value).
void ReadExternalPrograms(const TIniFile& Ini, TExternalProgramSettings& Settings);
// Writes every key.
void WriteExternalPrograms(TIniFile& Ini, const TExternalProgramSettings& Settings);

// The six programs of the menus.
enum class TExternalProgramId { Sw7160b, Vlc, TsReaderLite, Wireshark, Sw7510, Sw7190 };
struct TExternalProgram {
    AnsiString TExternalProgramSettings::*Path;
    const char* Key;           // key in the settings file
    const char* SuccessText;   // status line when it started
    const char* FailureText;   // status line when it is missing or did not start
};
const TExternalProgram& ExternalProgramOf(TExternalProgramId Id);

// The full path of the program Path names: Path itself when it holds a '/',
// else the first executable regular file of that name in the folders of
// SearchPath (':'-separated). Empty when there is no such executable file.
AnsiString FindProgram(const AnsiString& Path, const AnsiString& SearchPath);
// The folder of a full path ("/usr/bin/vlc" -> "/usr/bin").
AnsiString FolderOf(const AnsiString& Path);

// The three help documents.
enum class THelpDocument { Remultiplexer7602, Streamer7510, TsOverIp };
// The document's path under the program folder: ProgramDir/Help/<name>, the
// "_a"/"-a" variant when English, else "_m"/"-m".
AnsiString HelpDocumentPath(const AnsiString& ProgramDir, THelpDocument Document, bool English);
// The status line when it cannot be opened.
const char* HelpFailureText(THelpDocument Document);
// True when Path names an existing regular file.
bool RegularFileExists(const AnsiString& Path);
// True when the web page address is an http or https address, the only
// addresses the About menu hands to the desktop.
bool IsWebAddress(const AnsiString& Address);
