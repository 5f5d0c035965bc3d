// The source report as .srp files: save, load, add, and refusal of damaged files.
#include "fixtures/ReportBuilder.h"

#include "analysis/SourceReportFiles.h"
#include "analysis/SourceTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <unistd.h>

using namespace srcfix;
namespace fs = std::filesystem;

namespace {

// Gives each test a scratch directory of its own. SetUp creates it before the test body and
// TearDown deletes it with its contents, so a .srp file written by one test cannot be read by
// another.
class ReportFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps two simultaneous runs of the test program apart, and the test name
        // keeps the tests of one run apart.
        dir_ = fs::temp_directory_path() /
               ("srp_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Joins the name to the scratch directory without creating anything, so a name with subfolders
    // leads into folders that do not exist.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    static std::vector<uint8_t> FileBytes(const std::string& path)
    {
        // A file that cannot be opened gives an empty vector, not an error, so callers notice it
        // by comparing size or content.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteBytes(const std::string& path, const std::vector<uint8_t>& b)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // Matches a whole line, tabs and spaces included, at any position in the memo.
    static bool HasLine(const TReportFileResult& r, const std::string& line)
    {
        return std::find(r.MemoLines.begin(), r.MemoLines.end(), line) != r.MemoLines.end();
    }

    fs::path dir_;
};

// Flattens the tree depth first into text, image and code joined by "|", so two trees compare as
// two vectors. Each recursion level puts one more space in front, so a line that moved to another
// depth differs too.
std::vector<std::string> Texts(const std::vector<TTreeLine>& lines)
{
    std::vector<std::string> out;
    for (const TTreeLine& l : lines) {
        out.push_back(l.Text + "|" + std::to_string(l.Image) + "|" + std::to_string(l.Code));
        for (const std::string& c : Texts(l.Children))
            out.push_back(" " + c);
    }
    return out;
}

} // namespace

TEST_F(ReportFiles, SaveClearLoadGivesTheSameImageAndTree)
{
    TMemoryStream source = MakeSourceReport({SimpleIpReport(1, 10), SimpleIpReport(2, 20)});
    source.SetSize(source.Size() + 5000); // room behind the end of used data is not saved
    TMemoryStream work;
    const auto before = Texts(BuildSourceReportTree(source, work, false));

    const TReportFileResult saved = SaveSourceReportFile(source, Path("a.srp"), "a.srp");
    ASSERT_TRUE(saved.Ok);
    EXPECT_EQ(saved.Comment, "TS Analyzer Source Report saved into   a.srp   file.");
    const std::vector<uint8_t> file = FileBytes(Path("a.srp"));
    EXPECT_EQ(file.size(), DwordAt(source, 0));
    // The source was enlarged by 5000 bytes above, so equality with the file means that saving
    // also cut the stream in memory back to the end held in its first dword.
    EXPECT_EQ(file, source.Bytes());

    // Replaces the source with an empty one that has another identifier and no project name, so
    // the values checked below must come from the file.
    InitSourceReport(source, 0, "", 45000.0);
    const TReportFileResult loaded = LoadSourceReportFile(source, Path("a.srp"), "a.srp");
    ASSERT_TRUE(loaded.Ok);
    EXPECT_EQ(source.Bytes(), file);
    EXPECT_EQ(Texts(BuildSourceReportTree(source, work, false)), before);
    EXPECT_EQ(loaded.Comment, "a.srp file loaded.");
    EXPECT_EQ(loaded.ProjectName, "Headend");
    EXPECT_EQ(loaded.Ident, 2007001);
    const std::vector<std::string> expectHead = {" ", " Load Transport Stream Source Report from file", " ",
                                                 " File Name:", " a.srp", " "};
    // Pins the order of the first six lines; the lines checked below are looked up with HasLine,
    // whatever their order.
    EXPECT_TRUE(std::equal(expectHead.begin(), expectHead.end(), loaded.MemoLines.begin()));
    EXPECT_TRUE(HasLine(loaded, " File Size \t\t\t\t" + std::to_string(file.size()) + " Byte"));
    EXPECT_TRUE(HasLine(loaded, " Source Report Identifier \t\t2007001"));
    EXPECT_TRUE(HasLine(loaded, " Number of Single TS Reports \t\t2"));
    EXPECT_TRUE(HasLine(loaded, " Project Name:   Headend"));
    EXPECT_TRUE(HasLine(loaded, " Date: \t\t\t\t15.03.2023   12:00:00"));
}

TEST_F(ReportFiles, EmptySourceSavesItsHeaderOnly)
{
    TMemoryStream source = MakeSourceReport({});
    ASSERT_TRUE(SaveSourceReportFile(source, Path("e.srp"), "e.srp").Ok);
    EXPECT_EQ(FileBytes(Path("e.srp")).size(), 4096u);
}

TEST_F(ReportFiles, SaveIntoAMissingFolderSaysCannotWrite)
{
    TMemoryStream source = MakeSourceReport({SimpleIpReport()});
    const std::vector<uint8_t> before = source.Bytes();
    const TReportFileResult r = SaveSourceReportFile(source, Path("no/such/dir/x.srp"), "x.srp");
    EXPECT_FALSE(r.Ok);
    // With start position 0, rfind can match at the beginning alone, so this is a prefix test and
    // the text after the file name may vary.
    EXPECT_EQ(r.Comment.rfind("Cannot write  x.srp", 0), 0u);
    EXPECT_EQ(source.Bytes(), before);
}

TEST_F(ReportFiles, DamagedFilesAreRefusedAndNothingChanges)
{
    TMemoryStream good = MakeSourceReport({SimpleIpReport(1, 10), SimpleIpReport(2, 20)});
    const std::vector<uint8_t> image = good.Bytes();

    // The first dword still holds the old end of data, which now lies 3000 bytes behind the end of
    // the file.
    std::vector<uint8_t> truncated(image.begin(), image.begin() + static_cast<long>(image.size() - 3000));
    std::vector<uint8_t> pastEnd = image;
    const uint32_t bigEnd = static_cast<uint32_t>(image.size() + 0x10000);
    std::memcpy(pastEnd.data(), &bigEnd, 4);
    std::vector<uint8_t> entryPastEnd = image;
    const uint32_t far = 0x7FFFFFF0;
    // Offset 4 is the directory entry with the start of the second report, which now lies far
    // behind the end of data.
    std::memcpy(entryPastEnd.data() + 4, &far, 4);
    std::vector<uint8_t> badBlockSize = image;
    const uint32_t huge = 0x00F00000;
    // The first report block begins at 0x1000, right behind the header. The end of data and the
    // directory stay intact, so the damage shows in the block itself.
    std::memcpy(badBlockSize.data() + 0x1000, &huge, 4);
    std::vector<uint8_t> header(image.begin(), image.begin() + 2000);

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"truncated.srp", truncated}, {"pastend.srp", pastEnd},      {"entry.srp", entryPastEnd},
                 {"blocksize.srp", badBlockSize}, {"short.srp", header},      {"zero.srp", {}}};
    for (const auto& k : cases) {
        WriteBytes(Path(k.name), k.bytes);
        TMemoryStream source = MakeSourceReport({SimpleIpReport(5, 50)});
        const std::vector<uint8_t> before = source.Bytes();
        TMemoryStream work;

        // Load and add run against the same source. A refused load has to leave it untouched, so
        // the bytes in before serve for the add as well.
        const TReportFileResult load = LoadSourceReportFile(source, Path(k.name), k.name);
        EXPECT_FALSE(load.Ok) << k.name;
        EXPECT_TRUE(HasLine(load, std::string(" Cannot open  ") + k.name)) << k.name;
        EXPECT_EQ(load.Comment.rfind(std::string("Cannot open  ") + k.name, 0), 0u) << k.name;
        EXPECT_EQ(source.Bytes(), before) << k.name;

        const TReportFileResult add = AddReportFileToSource(source, work, Path(k.name), k.name);
        EXPECT_FALSE(add.Ok) << k.name;
        EXPECT_TRUE(HasLine(add, std::string(" Cannot open  ") + k.name)) << k.name;
        EXPECT_EQ(source.Bytes(), before) << k.name;
    }
    TMemoryStream source = MakeSourceReport({});
    const std::vector<uint8_t> before = source.Bytes();
    EXPECT_FALSE(LoadSourceReportFile(source, Path("missing.srp"), "missing.srp").Ok);
    EXPECT_EQ(source.Bytes(), before);
}

TEST_F(ReportFiles, AddAppendsReportsUpTo256)
{
    // A file of 10 reports added to a source report of 250: the first 6 go in.
    std::vector<ReportSpec> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(SimpleIpReport(static_cast<uint32_t>(100 + i), 1));
    TMemoryStream file = MakeSourceReport(ten, 77, "Other");
    ASSERT_TRUE(file.SaveToFile(Path("ten.srp")));

    ReportSpec small;
    small.pids = {{0x20, 1}};
    TMemoryStream source = MakeSourceReport({small});
    TMemoryStream block = MakeTsReport(small);
    // Starts at 1 because MakeSourceReport already put one report in. Each round inserts a copy,
    // since InsertTSReport writes into the block it is given.
    for (int i = 1; i < 250; ++i) {
        TMemoryStream b = block;
        ASSERT_TRUE(InsertTSReport(source, b, AppendPosition));
    }
    ASSERT_EQ(CountTSReports(source), 250);
    TMemoryStream work;
    const TReportFileResult r = AddReportFileToSource(source, work, Path("ten.srp"), "ten.srp");
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(CountTSReports(source), 256);
    EXPECT_TRUE(HasLine(r, " Number of TSs in the Report \t\t10"));
    EXPECT_TRUE(HasLine(r, " Number of TSs in actual Report\t250"));
    EXPECT_TRUE(HasLine(r, " Insert TS Report - 6"));
    EXPECT_FALSE(HasLine(r, " Insert TS Report - 7"));
    EXPECT_TRUE(HasLine(r, " Number of TSs in new Report \t256"));
    EXPECT_TRUE(HasLine(r, " Project Name:   Other"));
    TMemoryStream last;
    ExtractTSReport(source, last, 256);
    // There is room for 256 - 250 = 6 reports, so identifiers 100 to 105 go in and 106 to 109 stay
    // out, while the result is still Ok.
    EXPECT_EQ(DwordAt(last, TTsReport::TsId), 105u);
}

TEST_F(ReportFiles, AddToAnExistingReportKeepsItsReportsFirst)
{
    TMemoryStream file = MakeSourceReport({SimpleIpReport(8, 80), SimpleIpReport(9, 90)});
    ASSERT_TRUE(file.SaveToFile(Path("two.srp")));
    TMemoryStream source = MakeSourceReport({SimpleIpReport(1, 10)});
    TMemoryStream work;
    const TReportFileResult r = AddReportFileToSource(source, work, Path("two.srp"), "two.srp");
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Comment, "two.srp file loaded.");
    ASSERT_EQ(CountTSReports(source), 3);
    const auto tree = BuildSourceReportTree(source, work, false);
    // Two lines precede the reports, so 3 reports make 5 lines. The file's reports are numbered on
    // behind the existing one: its first, with identifier 8, becomes TS-2.
    ASSERT_EQ(tree.size(), 5u);
    EXPECT_EQ(tree[2].Text, "TS-1   TS Identifier: 1   Name: News");
    EXPECT_EQ(tree[3].Text, "TS-2   TS Identifier: 8   Name: News");
    EXPECT_EQ(tree[4].Text, "TS-3   TS Identifier: 9   Name: News");
    EXPECT_EQ(tree[4].Children.at(1).Code, 0x12003u);
    // The add memo formats the size with IntToStrSpaced, where the load memo is expected to hold
    // the plain digits of std::to_string.
    EXPECT_TRUE(HasLine(r, " File Size \t\t\t\t" + IntToStrSpaced(static_cast<int32_t>(file.Size())) + " Byte"));
}

TEST_F(ReportFiles, LongProjectNameShowsItsFirstHundredCharacters)
{
    TMemoryStream file = MakeSourceReport({SimpleIpReport()}, 5, std::string(256, 'p'));
    ASSERT_EQ(DwordAt(file, TReportContainer::ProjectNameLength), 256u);
    ASSERT_TRUE(file.SaveToFile(Path("p.srp")));
    TMemoryStream source = MakeSourceReport({});
    const TReportFileResult r = LoadSourceReportFile(source, Path("p.srp"), "p.srp");
    ASSERT_TRUE(r.Ok);
    // The 100-character limit applies to the returned name; the length field in the file holds the
    // full 256.
    EXPECT_EQ(r.ProjectName, std::string(100, 'p'));
}

TEST(ReportDates, TextsOfDayCounts)
{
    // The whole part counts days, 45000 being 15.03.2023, and the fraction is the time of day, so
    // .5 is noon. A count too large for a calendar date gives dashes in place of digits.
    EXPECT_EQ(ReportDateText(45000.5), "15.03.2023");
    EXPECT_EQ(ReportTimeText(45000.5), "12:00:00");
    EXPECT_EQ(ReportDateText(1e300), "--.--.----");
}
