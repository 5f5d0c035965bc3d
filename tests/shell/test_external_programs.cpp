// Help documents and outside programs: paths, settings and look-up.
#include "common/IniFile.h"
#include "shell/ExternalPrograms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, removed with all its contents when the object goes out of
// scope.
class TempFolder {
public:
    TempFolder()
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char name[] = "/tmp/varenholt_extprog_XXXXXX";
        path_ = mkdtemp(name);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const std::string& Path() const { return path_; }
    // Creates a small script at the given relative path, with its parent folders, and returns the
    // full path. The flag decides between mode 0755 and 0644.
    std::string File(const std::string& name, bool executable) const
    {
        std::string p = path_ + "/" + name;
        fs::create_directories(fs::path(p).parent_path());
        // The unnamed stream is closed at the end of this statement, so the content is on file
        // before the mode is set.
        std::ofstream(p) << "#!/bin/sh\n";
        ::chmod(p.c_str(), executable ? 0755 : 0644);
        return p;
    }

private:
    std::string path_;
};

} // namespace

TEST(HelpDocuments, PathsFollowTheLanguageTick)
{
    // The true flag picks the file ending in a, false the one ending in m. The failure text serves
    // both, with a blank in place of the letter.
    const struct {
        THelpDocument Doc;
        const char* English;
        const char* Other;
        const char* Failure;
    } cases[] = {
        {THelpDocument::Remultiplexer7602, "/p/Help/7602Help_a.pdf", "/p/Help/7602Help_m.pdf",
         "Cannot open: 7602Help_ .pdf !"},
        {THelpDocument::Streamer7510, "/p/Help/7510Help_a.pdf", "/p/Help/7510Help_m.pdf",
         "Cannot open: 7510Help_ .pdf !"},
        {THelpDocument::TsOverIp, "/p/Help/Flumox-a.pdf", "/p/Help/Flumox-m.pdf", "Cannot open: Flumox- .pdf !"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HelpDocumentPath("/p", c.Doc, true), c.English);
        EXPECT_EQ(HelpDocumentPath("/p", c.Doc, false), c.Other);
        EXPECT_STREQ(HelpFailureText(c.Doc), c.Failure);
    }
}

TEST(ExternalProgramLookup, PathsAndSearchFolders)
{
    TempFolder t;
    // Two tools of the same name, so that the result shows which folder was searched first.
    const std::string a = t.File("a/tool", true);
    const std::string b = t.File("b/tool", true);
    const std::string plain = t.File("a/notes", false);
    EXPECT_EQ(FindProgram(a, ""), a);
    EXPECT_EQ(FindProgram(plain, ""), "");                         // not executable
    // A folder normally carries execute bits too, so looking at the mode alone would not be enough
    // to refuse it.
    EXPECT_EQ(FindProgram(t.Path() + "/a", ""), "");               // a folder
    EXPECT_EQ(FindProgram(t.Path() + "/none/tool", ""), "");
    EXPECT_EQ(FindProgram("tool", t.Path() + "/a:" + t.Path() + "/b"), a);   // first folder wins
    // A folder that does not exist is passed over and the search goes on with the next.
    EXPECT_EQ(FindProgram("tool", t.Path() + "/none:" + t.Path() + "/b"), b);
    EXPECT_EQ(FindProgram("notes", t.Path() + "/a"), "");
    EXPECT_EQ(FindProgram("tool", ""), "");
    EXPECT_EQ(FindProgram("", t.Path() + "/a"), "");
    EXPECT_EQ(FolderOf(a), t.Path() + "/a");
    // A file directly under the root keeps the slash, and a bare name gives the current folder.
    EXPECT_EQ(FolderOf("/vlc"), "/");
    EXPECT_EQ(FolderOf("vlc"), ".");
}

TEST(ExternalProgramSettings, ReadWriteAndDefaults)
{
    TempFolder t;
    const std::string file = t.Path() + "/s.ini";
    {
        // Lower-case names, blanks around the equals sign and a blank at the line end: the value
        // must still be found and come back trimmed.
        std::ofstream(file) << "[IP Address]\r\nDevice=1\r\n[external programs]\r\nvlc media player = /opt/vlc/vlc \r\n"
                               "Wireshark=\r\n";
    }
    TExternalProgramSettings s;
    ReadExternalPrograms(TIniFile(file), s);
    EXPECT_EQ(s.Vlc, "/opt/vlc/vlc");
    EXPECT_EQ(s.Wireshark, "wireshark");   // empty: the default stays
    EXPECT_EQ(s.MakerWebPage, TExternalProgramSettings().MakerWebPage);

    // Two fields change, while Vlc keeps the value read from the file. All three must survive the
    // round trip.
    s.Sw7190 = "/opt/tovernalis/drestal4";
    s.MakerWebPage = "https://example.org/";
    {
        TIniFile ini(file);
        WriteExternalPrograms(ini, s);
        ASSERT_TRUE(ini.UpdateFile());
    }
    // A new object reads the file again, and the settings below start from the defaults, so the
    // expected values can only come from what was written.
    TIniFile back(file);
    EXPECT_EQ(back.ReadString("IP Address", "Device", ""), "1");   // other sections kept
    TExternalProgramSettings r;
    ReadExternalPrograms(back, r);
    EXPECT_EQ(r.Sw7190, "/opt/tovernalis/drestal4");
    EXPECT_EQ(r.Vlc, "/opt/vlc/vlc");
    EXPECT_EQ(r.MakerWebPage, "https://example.org/");
}

TEST(ExternalProgramSettings, OnlyWebAddressesOpenAsTheMakersPage)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://www.tovernalis.com/", true}, {"HTTP://x.org", true}, {"http://", false},
        {"file:///bin/sh", false},             {"/usr/bin/xterm", false}, {"", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& [a, ok] : cases)
        EXPECT_EQ(IsWebAddress(a), ok) << a;
}

TEST(ExternalProgramTexts, SixProgramsWithTheirMessages)
{
    EXPECT_STREQ(ExternalProgramOf(TExternalProgramId::Vlc).SuccessText, "VLC Media Player software is running.");
    EXPECT_STREQ(ExternalProgramOf(TExternalProgramId::Vlc).FailureText,
                 "VLC Media Player (vlc.exe) software not found !");
    EXPECT_STREQ(ExternalProgramOf(TExternalProgramId::Sw7190).FailureText,
                 "SW-7190 ASI to IP and IP to ASI Converter Controller software not found !");
    // The defaults are bare names without a folder, the form that FindProgram looks up in its list
    // of folders.
    EXPECT_EQ(TExternalProgramSettings().Vlc, "vlc");
    EXPECT_EQ(TExternalProgramSettings().Wireshark, "wireshark");
}
