/*
 * Exercises TIniFile against real files: how values are looked up and converted, and which bytes
 * of the file a rewrite may touch. A typical test puts raw bytes on disk, opens a TIniFile on
 * them, reads or writes keys, calls UpdateFile and then compares the whole file byte for byte or
 * opens it again with a second TIniFile. Writes stay pending in the object until UpdateFile or the
 * destructor, so a test has to flush before it looks at the disk. The last tests cover paths that
 * cannot be read or written.
 */
#include "common/IniFile.h"
#include "common/MemoryStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives each test a temporary directory of its own, so file names such as settings.ini can be
// reused between tests without one seeing the other's data.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable copy that ends in
        // a null byte; the result is then read back from the same buffer.
        std::string tmpl = (fs::temp_directory_path() / "ini_test_XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
    }
    void TearDown() override
    {
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
    static void Put(const std::string& file, const std::string& bytes)
    {
        // A failed ASSERT returns from Put only; the calling test is marked failed but runs on.
        ASSERT_TRUE(WriteWholeFile(file, bytes.data(), bytes.size()));
    }
    static std::string Get(const std::string& file)
    {
        std::vector<uint8_t> b;
        // EXPECT is used here because ASSERT needs a function returning void; after a failed read
        // the string holds whatever b contains.
        EXPECT_TRUE(ReadWholeFile(file, b));
        return std::string(b.begin(), b.end());
    }
    std::string dir_;
};

// A settings file as an operator's editor leaves it: comments, mixed case,
// blanks around '=', commas, hex, Windows-1252 bytes, a duplicate section, a
// line without '=' and no line ending at the end.
const std::string kSample =
    "; Settings of the headend controller\r\n"
    "[Project]\r\n"
    "Project Name=  Proj, x  \r\n"
    "TS Report Id=$1F\r\n"
    "Help=0\r\n"
    "\r\n"
    "[IP Address]\r\n"
    "use qz-net=1\r\n"
    "portCom = 0x1000\r\n"
    "Quoted=\"  quoted, value  \"\r\n"
    "Single='x'\r\n"
    "Half=\"x\r\n"
    "NoEquals line\r\n"
    "; Device names\r\n"
    "[ Device Name ]\r\n"
    "QZ-7602=Ger\xE4t caf\xE9\r\n"
    "N\xC9V=\xFF\x80\r\n"
    "[project]\r\n"
    "Project Name=Second\r\n"
    "Extra=1\r\n"
    "[Output-1]\r\n"
    "Packet Format=204\r\n"
    "Packet Format=188\r\n"
    "Blank=\r\n"
    "Unknown Key=keep me";

TEST_F(IniFileTest, ReadsAsThePlatform)
{
    std::string file = Path("settings.ini");
    Put(file, kSample);
    TIniFile ini(file);

    EXPECT_EQ(ini.ReadString("PROJECT", "project name", "d"), "Proj, x");
    // A leading $ marks hexadecimal: $1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(ini.ReadInteger("Project", "TS Report Id", 0), 31);
    EXPECT_FALSE(ini.ReadBool("Project", "Help", true));
    EXPECT_TRUE(ini.ReadBool("ip address", "USE QZ-NET", false));
    EXPECT_EQ(ini.ReadInteger("ip address", "PORTCOM", 0), 4096);
    // One matching pair of quotes is removed and the blanks inside it survive, whereas the
    // unquoted Project Name lost its outer blanks. Half has only an opening quote, so that quote
    // stays part of the value.
    EXPECT_EQ(ini.ReadString("IP Address", "Quoted", "d"), "  quoted, value  ");
    EXPECT_EQ(ini.ReadString("IP Address", "Single", "d"), "x");
    EXPECT_EQ(ini.ReadString("IP Address", "Half", "d"), "\"x");
    // Without '=' a line defines no key, so looking it up gives the default, as does the comment
    // line below.
    EXPECT_EQ(ini.ReadString("IP Address", "NoEquals line", "d"), "d");
    EXPECT_EQ(ini.ReadString("IP Address", "; Device names", "d"), "d");
    EXPECT_EQ(ini.ReadString("Device Name", "QZ-7602", "d"), "Ger\xE4t caf\xE9");
    // Windows-1252 letters compare without regard to case as well.
    EXPECT_EQ(ini.ReadString("device name", "n\xE9v", "d"), "\xFF\x80");
    // First section and first key win.
    EXPECT_EQ(ini.ReadString("Project", "Extra", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("Output-1", "Packet Format", 0), 204);
    // A key with nothing after '=' exists, so as a string it reads as empty and not as the
    // default. An empty text is no number, though, so ReadInteger falls back to its default 7.
    EXPECT_EQ(ini.ReadString("Output-1", "Blank", "d"), "");
    EXPECT_EQ(ini.ReadInteger("Output-1", "Blank", 7), 7);
    EXPECT_EQ(ini.ReadString("Output-1", "Unknown Key", "d"), "keep me");
    EXPECT_EQ(ini.ReadString("Missing", "Key", "def"), "def");
    EXPECT_EQ(ini.ReadString("Project", "", "def"), "def");

    // The second [project] is not listed again, the first spelling is the one reported, and the
    // blanks inside "[ Device Name ]" are trimmed.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Project", "IP Address", "Device Name", "Output-1"}));
    // Duplicate keys are both listed here, although a read by name returns only the first one's
    // value, 204.
    EXPECT_EQ(ini.ReadSection("output-1"),
              (std::vector<std::string>{"Packet Format", "Packet Format", "Blank", "Unknown Key"}));
    EXPECT_TRUE(ini.SectionExists("DEVICE NAME"));
    EXPECT_FALSE(ini.SectionExists("Settings"));
    EXPECT_TRUE(ini.ValueExists("output-1", "blank"));
    EXPECT_FALSE(ini.ValueExists("IP Address", "NoEquals line"));
    // Reading alone must not mark the object as changed, or closing it would rewrite the
    // operator's file.
    EXPECT_FALSE(ini.Modified());
}

TEST_F(IniFileTest, IntegersAsThePlatformReadsThem)
{
    struct Case {
        const char* text;
        int expected;
    };
    // 77 is the default passed to ReadInteger below, so a case expecting 77 means the text is
    // rejected as a whole: "12abc" does not give 12. Hexadecimal may fill all 32 bits, so
    // $FFFFFFFF is -1, while decimal 2147483648 is one above the largest int and is refused. The
    // lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
    const Case cases[] = {
        {"10", 10},          {"  10  ", 10},      {"+5", 5},           {"-5", -5},
        {"$1F", 31},         {"$1f", 31},         {"0x1F", 31},        {"0X1f", 31},
        {"x1F", 31},         {"-$10", -16},       {"$FFFFFFFF", -1},   {"'12'", 12},
        {"2147483647", 2147483647},               {"-2147483648", -2147483647 - 1},
        {"2147483648", 77},  {"4294967296", 77},  {"$100000000", 77},  {"12abc", 77},
        {"1.5", 77},         {"1 2", 77},         {"", 77},            {"$", 77},
        {"0x", 77},          {"-", 77},           {"True", 77},        {"$G1", 77},
    };
    std::string text = "[S]\n";
    // Each case gets a key of its own, K0, K1 and so on, so one file serves the whole table.
    for (size_t i = 0; i < std::size(cases); ++i)
        text += "K" + std::to_string(i) + "=" + cases[i].text + "\n";
    std::string file = Path("int.ini");
    Put(file, text);
    TIniFile ini(file);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ini.ReadInteger("S", "K" + std::to_string(i), 77), cases[i].expected) << cases[i].text;
}

TEST_F(IniFileTest, RewriteChangesOnlyWrittenKeys)
{
    std::string file = Path("settings.ini");
    Put(file, kSample);
    {
        TIniFile ini(file);
        ini.WriteInteger("project", "TS REPORT ID", 2007001); // in place, the file's spelling of the key kept
        ini.WriteInteger("IP Address", "portCom", 56941);     // blanks around '=' kept
        ini.WriteBool("Project", "Help", false);              // same value: nothing changes
        ini.WriteString("Output-1", "TS Clock Source", "PLL"); // appended to a section ending the file
        ini.WriteString("Project", "Date", "2026-12-17 10:00:00"); // appended after the last key, before the blank
        // This section does not exist yet, so it is created at the end of the file. The blanks
        // around the value reach the file as given and are dropped on reading, which the last
        // checks show as "a, b".
        ini.WriteString("Stream Parameters Output-1", "Net Id", " a, b ");
        ASSERT_TRUE(ini.Modified());
        std::string error;
        ASSERT_TRUE(ini.UpdateFile(&error)) << error;
        EXPECT_FALSE(ini.Modified());
    }
    // The expected text is the sample with just the intended edits applied, so a change to any
    // other byte makes the comparison fail.
    std::string expected = kSample;
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t p = expected.find(from);
        // Stops a misspelt search text from silently leaving the expectation unedited.
        ASSERT_NE(p, std::string::npos) << from;
        expected.replace(p, from.size(), to);
    };
    replace("TS Report Id=$1F\r\n", "TS Report Id=2007001\r\n");
    replace("portCom = 0x1000\r\n", "portCom = 56941\r\n");
    // The search text includes the blank line, which pins the new key between Help and that blank
    // line.
    replace("Help=0\r\n\r\n", "Help=0\r\nDate=2026-12-17 10:00:00\r\n\r\n");
    // The sample's last line has no ending, so the first line break here completes "Unknown
    // Key=keep me". The later pair ends the new key's line and leaves one blank line before the
    // new header.
    expected += "\r\nTS Clock Source=PLL\r\n\r\n[Stream Parameters Output-1]\r\nNet Id= a, b \r\n";
    EXPECT_EQ(Get(file), expected);

    TIniFile again(file);
    EXPECT_EQ(again.ReadInteger("Project", "TS Report Id", 0), 2007001);
    EXPECT_EQ(again.ReadString("stream parameters output-1", "net id", ""), "a, b");
    EXPECT_EQ(again.ReadString("Output-1", "Unknown Key", ""), "keep me");
}

TEST_F(IniFileTest, EraseAndDeleteKeepTheRest)
{
    std::string file = Path("settings.ini");
    Put(file, kSample);
    TIniFile ini(file);
    ini.EraseSection("PROJECT"); // both sections of that name go
    ini.DeleteKey("IP Address", "Quoted");
    // Deleting a key that is not there changes nothing and does no harm to the update.
    ini.DeleteKey("IP Address", "Absent");
    ASSERT_TRUE(ini.UpdateFile());
    // The comment above the first header belongs to no section and stays, while the blank line
    // after Help=0 was inside [Project] and goes with it. "; Device names" stays too, as it stands
    // in [IP Address].
    std::string expected =
        "; Settings of the headend controller\r\n"
        "[IP Address]\r\n"
        "use qz-net=1\r\n"
        "portCom = 0x1000\r\n"
        "Single='x'\r\n"
        "Half=\"x\r\n"
        "NoEquals line\r\n"
        "; Device names\r\n"
        "[ Device Name ]\r\n"
        "QZ-7602=Ger\xE4t caf\xE9\r\n"
        "N\xC9V=\xFF\x80\r\n"
        "[Output-1]\r\n"
        "Packet Format=204\r\n"
        "Packet Format=188\r\n"
        "Blank=\r\n"
        "Unknown Key=keep me";
    EXPECT_EQ(Get(file), expected);
}

TEST_F(IniFileTest, LineEndingsOfTheFileAreKept)
{
    std::string lf = Path("lf.ini");
    Put(lf, "[A]\nx=1\n");
    {
        TIniFile ini(lf);
        ini.WriteInteger("A", "y", 2);
        ini.WriteInteger("B", "z", 3);
    } // the destructor writes what is pending
    // The added lines end in \n like the existing ones, and a blank line separates the new section
    // from the one before.
    EXPECT_EQ(Get(lf), "[A]\nx=1\ny=2\n\n[B]\nz=3\n");

    std::string fresh = Path("new.ini");
    {
        TIniFile ini(fresh);
        EXPECT_EQ(ini.ReadString("S", "K", "def"), "def");
        EXPECT_EQ(ini.ReadInteger("S", "K", -3), -3);
        EXPECT_TRUE(ini.UpdateFile()); // nothing written: no file made
        EXPECT_FALSE(fs::exists(fresh));
        ini.WriteString("Input IP Address List", "IP Address-1", "239.1.2.3");
        ini.WriteInteger("Input IP Address List", "Port-1", 57000);
        ASSERT_TRUE(ini.UpdateFile());
    }
    // With no earlier file to copy the style from, lines end in \r\n, and the first section has no
    // blank line above it.
    EXPECT_EQ(Get(fresh), "[Input IP Address List]\r\nIP Address-1=239.1.2.3\r\nPort-1=57000\r\n");
}

TEST_F(IniFileTest, WrittenLineBreaksCannotForgeKeys)
{
    std::string file = Path("s.ini");
    TIniFile ini(file);
    // The length 19 is passed because the text holds a null byte: 14 bytes before it, the null
    // itself and the 4 of "tail". A plain literal would end at the null and leave that case
    // untested.
    ini.WriteString("S", "Name", std::string("a\r\n[Evil]\r\nx=1\0tail", 19));
    ASSERT_TRUE(ini.UpdateFile());
    TIniFile again(file);
    EXPECT_EQ(again.ReadSections(), std::vector<std::string>{"S"});
    // Each \r and each \n became one blank, hence the double blanks, and the value stops at the
    // null byte. The would-be header and key stay inside the one line of Name.
    EXPECT_EQ(again.ReadString("S", "Name", ""), "a  [Evil]  x=1");
}

TEST_F(IniFileTest, GarbageNeverCrashesAndIsKept)
{
    // A fixed seed gives the same garbage in each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::string garbage;
    const char special[] = {'[', ']', '=', ';', '\r', '\n', '"', '\'', ' ', '\0'};
    for (int i = 0; i < 200000; ++i) {
        unsigned r = rng();
        // About one byte in four comes from the characters that matter to the parser. The choice
        // uses the lowest two bits, while the byte itself comes from higher ones, so the two do
        // not influence each other.
        garbage += (r & 3) == 0 ? special[(r >> 8) % sizeof special] : static_cast<char>(r >> 16);
    }
    garbage += std::string(1 << 20, 'x'); // a huge line without an ending
    // Turns the huge line into a key whose name is over a million characters long.
    garbage += "=\xFE";
    std::string file = Path("garbage.ini");
    Put(file, garbage);

    TIniFile ini(file);
    // The values do not matter here; the loops drive both reading paths over whatever names the
    // parser found.
    for (const std::string& s : ini.ReadSections()) {
        for (const std::string& k : ini.ReadSection(s)) {
            (void)ini.ReadString(s, k, "");
            (void)ini.ReadInteger(s, k, 0);
        }
    }
    ini.WriteString("Garbage Test", "Key", "Value");
    ASSERT_TRUE(ini.UpdateFile());
    std::string written = Get(file);
    ASSERT_GE(written.size(), garbage.size());
    // The old bytes must still be the start of the file, with the new section added after them.
    EXPECT_EQ(written.compare(0, garbage.size(), garbage), 0);
    TIniFile again(file);
    EXPECT_EQ(again.ReadString("garbage test", "key", ""), "Value");

    // Only blanks, only line ends, a lone '[': empty INI files.
    for (const char* text : {"", "   ", "\r\n\r\n", "\r", "[", "[]", "=", "[a", "]=x"}) {
        Put(file, text);
        TIniFile small(file);
        EXPECT_EQ(small.ReadString("a", "x", "d"), "d") << text;
    }
}

// Look-ups after writes, deletes and erasures find what a fresh read of the
// written file finds: keys added in the middle of the file, keys of a duplicate
// section, a value that turns its line into a header.
TEST_F(IniFileTest, LookUpsAfterChangesMatchAFreshRead)
{
    // "a=x" is the section that appears when a key line becomes "[a=x]"; "[a" is used both as a
    // section and as a key name. PROJECT and Project must behave as one section.
    const std::vector<std::string> sections = {"Project", "PROJECT", "IP Address", "Device Name", "Output-1", "New",
                                               "[a", "a=x", "Extra"};
    const std::vector<std::string> keys = {"Project Name", "Extra", "Help", "Packet Format", "Blank", "portCom",
                                           "Added", "N\xE9V", "[a", "Date", "Unknown Key"};
    std::string file = Path("changes.ini");
    // The first line break ends the sample's open last line. "[a=1" then follows as a key line
    // named "[a", since it has no closing bracket.
    Put(file, kSample + "\r\n[a=1\r\n");
    TIniFile ini(file);
    // Flushes the pending changes, then checks that the long-lived object answers like one that
    // has just parsed the file. A failed ASSERT leaves only this lambda, which is why the loop
    // below also asks HasFailure.
    auto compare = [&](int step) {
        ASSERT_TRUE(ini.UpdateFile());
        TIniFile fresh(file);
        ASSERT_EQ(ini.ReadSections(), fresh.ReadSections()) << step;
        for (const std::string& sec : sections) {
            EXPECT_EQ(ini.ReadSection(sec), fresh.ReadSection(sec)) << step << " " << sec;
            for (const std::string& key : keys)
                EXPECT_EQ(ini.ReadString(sec, key, "<none>"), fresh.ReadString(sec, key, "<none>"))
                    << step << " [" << sec << "] " << key;
        }
    };
    std::mt19937 rng(7602);
    // Compares once before any change, so a difference in plain parsing is reported as step -1.
    compare(-1);
    for (int step = 0; step < 300 && !HasFailure(); ++step) {
        const std::string& sec = sections[rng() % sections.size()];
        const std::string& key = keys[rng() % keys.size()];
        // Of 8 equally likely draws, 5 write a value, and an erasure needs a second draw of 1 in
        // 4, so it comes about once in 32 steps and sections have time to gather keys.
        switch (rng() % 8) {
        case 0: ini.DeleteKey(sec, key); break;
        case 1:
            if (rng() % 4 == 0)
                ini.EraseSection(sec);
            break;
        case 2: ini.WriteString(sec, "[a", "x]"); break; // "[a=x]": the key line becomes a header
        // The step number makes each written value differ, so a stale value from an earlier step
        // cannot pass for the current one.
        default: ini.WriteString(sec, key, "v" + std::to_string(step)); break;
        }
        compare(step);
    }
}

TEST_F(IniFileTest, UnreadableFileIsNotOverwritten)
{
    // A directory under the file's name exists but cannot be read as a file, and this does not
    // depend on the user's permissions.
    std::string folder = Path("folder.ini");
    fs::create_directory(folder);
    TIniFile ini(folder);
    EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
    ini.WriteString("S", "K", "v");
    std::string error;
    EXPECT_FALSE(ini.UpdateFile(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(folder));

    // UpdateFile does not create missing parent folders; it fails and reports why.
    TIniFile nowhere(Path("no/such/folder/x.ini"));
    nowhere.WriteString("S", "K", "v");
    EXPECT_FALSE(nowhere.UpdateFile(&error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
}

// An existing file that could not be read says so, so that a loader refuses it
// instead of taking every key's default; a missing file is no such file.
TEST_F(IniFileTest, AFileThatCannotBeReadSaysWhy)
{
    const std::string folder = Path("folder.ini");
    fs::create_directory(folder);
    const std::string big = Path("big.ini");
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // resize_file extends the file.
    std::ofstream(big, std::ios::binary) << "[S]\r\nK=v\r\n";
    // One byte over the limit is the smallest size that must be refused.
    fs::resize_file(big, static_cast<uintmax_t>(TIniFile::MaxIniBytes) + 1); // a sparse tail
    const std::string small = Path("small.ini");
    std::ofstream(small, std::ios::binary) << "[S]\r\nK=v\r\n";
    // An empty why means that the wording of the reason is not checked.
    const struct {
        std::string file;
        bool readable;
        const char* why;
    } cases[] = {{folder, false, ""}, {big, false, "larger than 64 MiB"}, {small, true, ""}, {Path("none.ini"), true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TIniFile ini(c.file);
        EXPECT_EQ(ini.Readable(), c.readable);
        EXPECT_EQ(ini.ReadError().empty(), c.readable);
        if (*c.why) {
            EXPECT_EQ(ini.ReadError(), c.why);
        }
        // Only small.ini gives "v". The big file starts with the same key, but nothing of a
        // refused file is used, and the missing file counts as readable yet has no keys.
        EXPECT_EQ(ini.ReadString("S", "K", "d"), c.readable && c.file == small ? "v" : "d");
    }
}

} // namespace
