// The source report tree as data: lines, images and item codes.
#include "fixtures/ReportBuilder.h"
#include "fixtures/TsFixtures.h"

#include "analysis/NameTables.h"
#include "analysis/SourceTree.h"

#include <gtest/gtest.h>

using namespace srcfix;
using tsfix::Concat;
using tsfix::Descriptor;
namespace Code = TTreeItemCode;

namespace {

// Searches depth first: a line is tested before its children, and its children before its next
// sibling, so the first match in reading order wins. Returns null when no text starts with the
// prefix. The pointer leads into the caller's tree and is valid only while that tree lives
// unchanged.
const TTreeLine* FindLine(const std::vector<TTreeLine>& lines, const std::string& prefix)
{
    for (const TTreeLine& l : lines) {
        if (l.Text.compare(0, prefix.size(), prefix) == 0)
            return &l;
        if (const TTreeLine* c = FindLine(l.Children, prefix))
            return c;
    }
    return nullptr;
}

// The work stream is gone on return, so the lines must own their text and not point into it. The
// container is a non-const reference, so callers need a named stream and cannot pass the result of
// MakeSourceReport directly.
std::vector<TTreeLine> Tree(TMemoryStream& container, bool multiformat = false)
{
    TMemoryStream work;
    return BuildSourceReportTree(container, work, multiformat);
}

void ExpectLine(const TTreeLine& l, const std::string& text, int image, int selected, uint32_t code)
{
    EXPECT_EQ(l.Text, text);
    EXPECT_EQ(l.Image, image) << text;
    EXPECT_EQ(l.SelectedImage, selected) << text;
    EXPECT_EQ(l.Code, code) << text;
}

} // namespace

TEST(SourceTree, EmptyContainerGivesTheTwoRootLines)
{
    TMemoryStream c = MakeSourceReport({});
    const auto tree = Tree(c);
    // Stops the test on a wrong size, since the indexing below would otherwise read past the
    // vector.
    ASSERT_EQ(tree.size(), 2u);
    ExpectLine(tree[0], "Quaventor Report", 15, 15, 0);
    ExpectLine(tree[1], "Number of Source Transport Streams: 0", 17, 17, 0);
    EXPECT_TRUE(tree[0].Children.empty());
    EXPECT_TRUE(tree[1].Children.empty());
}

TEST(SourceTree, IpReportShowsSourceServicesTablesAndPids)
{
    ReportSpec r = SimpleIpReport(1000, 100);
    // An audio stream with two language descriptors and one of a wrong length.
    r.services[0].es.push_back(
        {3, 0x102,
         Concat({Descriptor(0x0A, {'d', 'e', 'u', 0}), Descriptor(0x0A, {'e', 'n', 'g', 1}),
                 Descriptor(0x0A, {'f', 'r', 'a', 0, 0})})});
    r.nit = {true, 40, 0x3001, {0xF0, 0x00}};
    r.cat = {true, 15, 0xFFFFFFFFu, {}};
    // The tree must show a section length of 5 for 0xB005: the upper four bits of the word are not
    // part of the length.
    r.tdt = {true, 0xB005, 0xFFFFFFFFu, {}};
    r.tot = {true, 26, 0xFFFFFFFFu, {}};
    r.bat = {true, 33, 0x0101, {}};
    // With length 0 the EIT still gets its line, but the detail line below it ends after the PID,
    // without table id or section length.
    r.eit = {true, 0, 0xFFFFFFFFu, {}};
    TMemoryStream c = MakeSourceReport({r});
    const auto tree = Tree(c);

    ASSERT_EQ(tree.size(), 3u);
    ExpectLine(tree[1], "Number of Source Transport Streams: 1", 17, 17, 0);
    const TTreeLine& ts = tree[2];
    ExpectLine(ts, "TS-1   TS Identifier: 1000   Name: News", 20, 37, 0x1001);
    ExpectLine(ts.Children.at(0), "Source: IP     IP Address: 239.1.2.3  Port Number: 57 001", 18, 18, 0x1001);

    const TTreeLine& service = ts.Children.at(1);
    int32_t img = 0;
    AnsiString typeName;
    // Image and name are fetched from the name table, so a new wording there does not break this
    // test; what is checked is that the tree uses the entry for type 1.
    ServiceTypeName(1, img, typeName);
    ExpectLine(service, "Service Id: 100   News One", img, 39, 0x12001);
    // PMT line, PCR line, the stream that SimpleIpReport brings and the audio stream added above,
    // which is therefore at index 3.
    ASSERT_EQ(service.Children.size(), 4u);
    ExpectLine(service.Children[0], "PMT PID: 256   Service Type: 1 - " + typeName, 2, 2, 0x12001);
    ExpectLine(service.Children[1], "PCR PID: 257", 28, 28, 0x12001);
    int32_t esImg = 0;
    AnsiString esName;
    StreamTypeName(3, esImg, esName);
    ExpectLine(service.Children[3], "PID 258   " + esName + "  (deu)  (eng)", esImg, esImg, 0x12001);

    ExpectLine(ts.Children.at(2), "Tables", 16, 16, 0);
    const TTreeLine& pat = ts.Children.at(3);
    ExpectLine(pat, "PAT -  Program Association Table", 1, 38, 0x13001);
    ExpectLine(pat.Children.at(0), "PID: 0   TS Identifier: 1000   h03E8   Number of Services: 1", 16, 16, 0x13001);
    ExpectLine(pat.Children.at(1), "Service Identifier: 100   h0064   PMT PID: 256   h0100", 35, 35, 0x13001);
    const TTreeLine& pmt = ts.Children.at(4);
    ExpectLine(pmt, "PMT -  Program Map Tables", 2, 2, 0x23001);
    // Read from the top, 0x01023001 is PMT entry 1, table 2 (PMT), kind 3 (table) and report 1.
    // The heading above has the same code with entry 0.
    ExpectLine(pmt.Children.at(0), "PMT PID: 256   h0100   Service Id: 100   h0064", 2, 38, 0x01023001);
    const TTreeLine& sdt = ts.Children.at(5);
    ExpectLine(sdt, "SDT -  Service Description Table", 3, 38, 0x33001);
    ExpectLine(sdt.Children.at(0), "PID: 17  h0011   Table Id: h42   TS Id: 1000   h03E8", 16, 16, 0x33001);
    ExpectLine(sdt.Children.at(1), "Original Network Id: 1   h0001", 16, 16, 0x33001);
    ExpectLine(ts.Children.at(6).Children.at(0), "PID: 16  h0010   Table Id: h40   Network Id: 12289   h3001", 16,
               16, 0x43001);
    ExpectLine(ts.Children.at(7), "CAT -  Conditional Access Table", 5, 38, 0x53001);
    EXPECT_EQ(ts.Children.at(7).Children.at(0).Text, "PID: 1  h0001   Table Id: h01   Section Length: 15");
    EXPECT_EQ(ts.Children.at(8).Children.at(0).Text, "PID: 20  h0014   Table Id: h70   Section Length: 5");
    ExpectLine(ts.Children.at(9), "TOT -  Time Offset Table", 7, 38, 0x73001);
    EXPECT_EQ(ts.Children.at(10).Children.at(0).Text, "PID: 17  h0011   Table Id: h4A   Section Length: 33");
    ExpectLine(ts.Children.at(11), "EIT -  Event Information Table", 36, 38, 0x93001);
    EXPECT_EQ(ts.Children.at(11).Children.at(0).Text, "PID: 18  h0012 ");

    const TTreeLine& group = ts.Children.at(12);
    // The group has the top bit set and no PID in its code. Its children carry their PID in the
    // upper half instead, such as 0x01004001 for PID 256.
    ExpectLine(group, "Elementary Streams PID: 0 ... 8191   Number of PIDs: 4", 29, 29, 0x80004001);
    ASSERT_EQ(group.Children.size(), 4u);
    ExpectLine(group.Children[1], "PID: 17  h0011     P: 57001     DR: 1 504 000 bit/s", 41, 40, 0x00114001);
    EXPECT_EQ(group.Children[2].Code, 0x01004001u);
    // One source line, one service, the Tables heading, nine tables and the PID group make 13.
    EXPECT_EQ(ts.Children.size(), 13u);
}

TEST(SourceTree, SourceLinesByKind)
{
    struct Case {
        uint32_t sourceCode, sourceWord;
        bool multiformat;
        const char* tsLine;
        const char* sourceLine;
        int tsSelected, sourceImage;
        uint32_t sourceCodeOfLine;
        const char* pidSource;
    };
    // The low two bits of sourceCode choose the source line: 3 is a file, 2 an ASI or other input,
    // 0 and 1 are IP. The next byte is the input number, so 0x302 gives input 3, and number 0
    // shows as a question mark. The text after each PID follows sourceWord instead: the last two
    // rows share sourceCode 0 and the same source line but end in New and Unknown.
    const Case cases[] = {
        {3, 0x30000000, false, "TS-1   TS Identifier: 7", "Source: TS File", 0, 25, 0x00810000, "from TS File"},
        {2, 0x20000000, false, "TS-1   TS Identifier: 7   Name: Input", "Source: ASI Input - ?", 37, 19, 0x1001,
         "ASI-0"},
        {0x302, 0x20000003, false, "TS-1   TS Identifier: 7   Name: Input", "Source: ASI Input - 3", 37, 19, 0x1001,
         "ASI-3"},
        {0x502, 0x20000005, true, "TS-1   TS Identifier: 7   Name: Input", "Source: Input - 5   ( IP2 )", 37, 19,
         0x1001, "IN-5"},
        {0x501, 0x10010000 + 58000, false, "TS-1   TS Identifier: 7   Name: Input",
         "Source: IP -> D  IP Address: 0.0.0.0  Port Number: 58 000", 37, 18, 0x1001, "P: 58000"},
        {0, 0xF0000000, false, "TS-1   TS Identifier: 7   Name: Input",
         "Source: IP     IP Address: 0.0.0.0  Port Number: 58 000", 37, 18, 0x1001, "Source: New"},
        {0, 0x50000000, false, "TS-1   TS Identifier: 7   Name: Input",
         "Source: IP     IP Address: 0.0.0.0  Port Number: 58 000", 37, 18, 0x1001, "Source: Unknown"},
    };
    for (const Case& k : cases) {
        ReportSpec r;
        r.sourceCode = k.sourceCode;
        r.sourceWord = k.sourceWord;
        // Gives a port to the IP rows alone: 0x501 & 3 is 1, so it gets 58000, while 0x302 & 3 is
        // 2 and gets 0.
        r.inputPort = (k.sourceCode & 3) < 2 ? 58000 : 0;
        r.tsId = 7;
        r.pids = {{0x20, 8000}};
        TMemoryStream c = MakeSourceReport({r});
        const auto tree = Tree(c, k.multiformat);
        const TTreeLine& ts = tree.at(2);
        ExpectLine(ts, k.tsLine, 20, k.tsSelected, 0x1001);
        ExpectLine(ts.Children.at(0), k.sourceLine, k.sourceImage, k.sourceImage, k.sourceCodeOfLine);
        // The PID group is the last child of the report, and with a single PID its first child is
        // the line wanted.
        EXPECT_EQ(ts.Children.back().Children.at(0).Text,
                  std::string("PID: 32  h0020     ") + k.pidSource + "     DR: 8 000 bit/s");
    }
    EXPECT_EQ(Code::Kind(0x00810000), 0u); // the file source line names nothing
}

TEST(SourceTree, ServiceWithoutNameAndWithoutPmt)
{
    ReportSpec r = SimpleIpReport();
    // The two settings act on different lines. The empty name brings the SDT message and image 34,
    // and the PMT that was not collected leaves PCR PID 0 and one stream line with PID 0 and type
    // 0.
    r.services[0].name.clear();
    r.services[0].pmtCollected = false;
    TMemoryStream c = MakeSourceReport({r});
    const auto tree = Tree(c);
    const TTreeLine& service = tree.at(2).Children.at(1);
    ExpectLine(service, "Service Id: 100   Service Description Table (SDT) not found !", 34, 39, 0x12001);
    ASSERT_EQ(service.Children.size(), 3u);
    EXPECT_EQ(service.Children[1].Text, "PCR PID: 0");
    int32_t img = 0;
    AnsiString name;
    StreamTypeName(0, img, name);
    ExpectLine(service.Children[2], "PID 0   " + name, img, img, 0x12001);
}

TEST(SourceTree, PatWithoutEntriesShowsNoServiceNoPatNoPmt)
{
    ReportSpec r = SimpleIpReport();
    r.services.clear();
    r.patPresent = false;
    TMemoryStream c = MakeSourceReport({r});
    const auto tree = Tree(c);
    const TTreeLine& ts = tree.at(2);
    // The source line, the Tables heading, the SDT and the PID group remain. Without PAT entries
    // there is no service line, and neither PAT nor PMT appears among the tables.
    ASSERT_EQ(ts.Children.size(), 4u);
    EXPECT_EQ(ts.Children[1].Text, "Tables");
    EXPECT_EQ(ts.Children[2].Text, "SDT -  Service Description Table");
    EXPECT_EQ(ts.Children[3].Code, 0x80004001u);
}

TEST(SourceTree, ThreeHundredPatEntriesShow250ServicesWithHighPmtCodes)
{
    ReportSpec r = SimpleIpReport();
    r.services.clear();
    // 300 entries go beyond the 250 that the tree shows, so the last 50 must be dropped from the
    // services, the PAT and the PMT alike.
    for (int i = 0; i < 300; ++i) {
        ServiceSpec s;
        s.sid = static_cast<uint16_t>(i + 1);
        s.pmtPid = static_cast<uint16_t>(0x200 + i);
        s.name = "S";
        r.services.push_back(s);
    }
    TMemoryStream c = MakeSourceReport({r});
    const auto tree = Tree(c);
    const TTreeLine& ts = tree.at(2);
    const TTreeLine* pat = FindLine(ts.Children, "PAT -");
    ASSERT_NE(pat, nullptr);
    EXPECT_EQ(pat->Children.at(0).Text, "PID: 0   TS Identifier: 1   h0001   Number of Services: 250");
    // One heading line with the PAT's own data plus 250 entries.
    EXPECT_EQ(pat->Children.size(), 251u);
    const TTreeLine* pmt = FindLine(ts.Children, "PMT -");
    ASSERT_NE(pmt, nullptr);
    ASSERT_EQ(pmt->Children.size(), 250u);
    // Index 129 is entry 130, or 0x82, which sets the top bit of the code just as the PID group
    // 0x80004001 does. IsPidGroup therefore cannot go by that bit alone; the kind digit, 3 here
    // and 4 there, tells them apart.
    const uint32_t code130 = pmt->Children[129].Code;
    EXPECT_EQ(code130, 0x82023001u);
    EXPECT_EQ(Code::PmtIndex(code130), 130u);
    EXPECT_FALSE(Code::IsPidGroup(code130));
    EXPECT_TRUE(Code::IsPidGroup(0x80004001u));
    // Child 0 is the source line, so service n stands at index n and the 250th at 250.
    EXPECT_EQ(ts.Children.at(250).Code, Code::ServiceCode(1, 250));
}

TEST(SourceTree, CodesOfTheSecondReportAndLongNames)
{
    ReportSpec a = SimpleIpReport(1, 10);
    ReportSpec b = SimpleIpReport(2, 20);
    b.name = std::string(60, 'x');
    // Pushing back an element of the same vector is allowed by the standard library, even when the
    // vector has to grow.
    b.services.push_back(b.services[0]);
    b.services.push_back(b.services[0]);
    b.services[2].sid = 30;
    TMemoryStream c = MakeSourceReport({a, b});
    const auto tree = Tree(c);
    ASSERT_EQ(tree.size(), 4u);
    const TTreeLine& ts2 = tree[3];
    EXPECT_EQ(ts2.Code, 0x1002u);
    // The 60 characters of the name are cut to 40 in the tree.
    EXPECT_EQ(ts2.Text, "TS-2   TS Identifier: 2   Name: " + std::string(40, 'x'));
    // Index 3 is the third service, after the source line. In 0x32002 the 3 is the service index,
    // the first 2 the kind and the last 2 the report number.
    EXPECT_EQ(ts2.Children.at(3).Code, 0x32002u);
    EXPECT_EQ(ts2.Children.at(3).Text, "Service Id: 30   News One");
    EXPECT_EQ(Code::ServiceIndex(0x32002), 3u);
    EXPECT_EQ(Code::TsNumber(0x32002), 2u);
}

TEST(SourceTree, DamagedReportFieldsStayBounded)
{
    ReportSpec r = SimpleIpReport();
    TMemoryStream c = MakeSourceReport({r});
    // Garble the block inside the container: huge PID count, name length,
    // service count, section lengths and a pointer far outside.
    TTsReport ts(c, TReportContainer::FirstReport);
    // These setters write through to the container, so the tree built below reads the garbled
    // values. 0xFFFFFFFF also covers a length that turns into -1 when it is taken as signed.
    ts.Set(TTsReport::PidCount, 0x7FFFFFFF);
    ts.Set(TTsReport::NameLength, 0xFFFFFFFF);
    TTableArea pat = ts.Area(TTsReport::PatPointer);
    pat.Set(TTableArea::ServiceCount, 0x10000);
    TServiceSlot slot = ts.Service(1);
    slot.Set(TServiceSlot::ServiceNameLength, 0xFFFFFFFF);
    slot.Set(TServiceSlot::SectionLength, 0x7FFFFFFF);
    ts.Set(TTsReport::SdtPointer, 0x7FFF0000);
    const auto tree = Tree(c);
    // Passes only if the counts are limited before they drive a loop: the PID count alone would
    // ask for over two thousand million lines.
    EXPECT_LT(CountTreeLines(tree), 4000u);
    const TTreeLine& group = tree.at(2).Children.back();
    EXPECT_EQ(group.Code, 0x80004001u);
    EXPECT_LE(group.Children.size(), 8192u);
    // The SDT pointer leads far outside the container, so its table must be left out and not read.
    EXPECT_EQ(FindLine(tree, "SDT -"), nullptr);
}

// Four digits are a minimum width in upper case: small values are padded with zeros, 1000 becomes
// 03E8, and a fifth digit is kept and not cut off.
TEST(SourceTree, Hex4)
{
    EXPECT_EQ(Hex4(0x11), "0011");
    EXPECT_EQ(Hex4(1000), "03E8");
    EXPECT_EQ(Hex4(0x12345), "12345");
}
