// The computed TS tree of a table report: its lines for a fresh report, the
// device settings lines, the SDT entries and names copied into the PMT cells
// (held to the room of their fields), services, tables and elementary streams.
#include "fixtures/TableFixture.h"
#include "fixtures/TsFixtures.h"

#include "common/StreamHelpers.h"
#include "construction/ComputedTree.h"
#include "construction/EsTable.h"
#include "construction/TableReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tabfix;

namespace {

// Takes the texts of one level only; the children of a line are not followed.
std::vector<std::string> Texts(const std::vector<TTreeLine>& lines)
{
    std::vector<std::string> t;
    for (const TTreeLine& l : lines)
        t.push_back(l.Text);
    return t;
}

// Searches depth first and returns the first line whose text starts with the prefix, a parent
// before its children. The pointer leads into the given tree and is valid only while that tree
// stays unchanged.
const TTreeLine* Find(const std::vector<TTreeLine>& lines, const std::string& prefix)
{
    for (const TTreeLine& l : lines) {
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix.
        if (l.Text.rfind(prefix, 0) == 0)
            return &l;
        if (const TTreeLine* c = Find(l.Children, prefix))
            return c;
    }
    return nullptr;
}

TMemoryStream Fresh()
{
    TMemoryStream r;
    InitTableReport(r, 2, "Name", 0);
    return r;
}

// Serves both lists of WithServices: the PAT side uses id and pmtPid, the SDT side id, provider
// and name. The remaining fields are ignored and left empty or 0 by the tests.
struct Svc {
    uint16_t id, pmtPid;
    std::string provider, name;
};

// A report with PAT entries, PMT cells (video + audio with a language) and an SDT.
TMemoryStream WithServices(const std::vector<Svc>& services, const std::vector<Svc>& sdtServices)
{
    TMemoryStream r = Fresh();
    std::vector<std::pair<uint16_t, uint16_t>> pat;
    for (const Svc& s : services)
        pat.emplace_back(s.id, s.pmtPid);
    SetPatEntries(r, 0, pat);
    // The PMT area gets its cells before PmtCell is asked for their offsets. Cells count from 1,
    // in the order of the PAT entries.
    ResizePmtArea(r, int(services.size()));
    for (size_t i = 0; i < services.size(); ++i) {
        const Svc& s = services[i];
        const int64_t cell = PmtCell(r, int(i + 1));
        // The video PID follows the PMT PID and also carries the PCR, and the audio PID comes
        // next: a PMT on 0x100 has streams on 257 and 258. The tree test relies on these numbers.
        SetTable(r, cell, 0, s.pmtPid,
                 tsfix::Pmt({.programNumber = s.id,
                             .pcrPid = uint16_t(s.pmtPid + 1),
                             .streams = {{0x02, uint16_t(s.pmtPid + 1), {}},
                                         {0x03, uint16_t(s.pmtPid + 2), tsfix::LanguageDescriptor("hun")}}}));
        SetDwordAt(r, cell + TTableReport::HeaderPmtSource, 0x80000000u);
        // The PID goes into the upper half of this word, so 0x100 is stored as 0x01000000.
        SetDwordAt(r, cell + 0x144, uint32_t(s.pmtPid) << 16);
        SetDwordAt(r, cell + 0x128, 1);
    }
    tsfix::SdtSpec sdt{.transportStreamId = 7, .originalNetworkId = 0x22};
    for (const Svc& s : sdtServices)
        sdt.services.push_back(tsfix::SdtService::Named(s.id, 0x01, s.provider, s.name));
    // The SDT is built from its own list, so a test can leave a PAT service without a name or name
    // a service the PAT does not have.
    SetTable(r, Area(r, TTableReport::SdtPointer), 0, 0x11, tsfix::Sdt(sdt));
    return r;
}

} // namespace

TEST(ComputedTree, FreshReportWithoutDevice)
{
    TMemoryStream r = Fresh();
    const TComputedTree t = ShowComputedTSTree(r, {});
    // Stops the test here if a root is missing, since the lines below index the list.
    ASSERT_EQ(t.Roots.size(), 3u);
    EXPECT_EQ(t.Roots[0].Text, "Computed Transport Stream");
    EXPECT_EQ(t.Roots[0].Image, 21);
    EXPECT_EQ(t.Roots[1].Text.rfind("Remultiplexer Output - 1        ", 0), 0u);
    const TTreeLine& ts = t.Roots[2];
    EXPECT_EQ(ts.Image, 20);
    const std::vector<std::string> expected = {"   Software test with multicast network !",
                                               "   Number of Services: 0",
                                               "Service Id: none",
                                               "Tables",
                                               "PAT  -  Program Association Table    PID:  0     Table Id: h00",
                                               "PMT -  Program Map Tables     Table Id : 2",
                                               "SDT -  Service Description Table      PID: 17    Table Id: h42",
                                               "NIT -  Network Information Table      PID: 16    Table Id: h40",
                                               "Elementary Streams",
                                               "Elementary Streams PID: 0 ... 8191   Number of PIDs: 0",
                                               "Computed Data Rate (about): 0 bit/s"};
    EXPECT_EQ(Texts(ts.Children), expected);
    EXPECT_EQ(ts.Children[4].Image, 42);
    EXPECT_EQ(ts.Children[5].Image, 44);
    EXPECT_EQ(ts.Children[6].Image, 42);
    // The NIT already exists in a fresh report, which is why its picture differs from those of the
    // other tables and it has children to check.
    EXPECT_EQ(ts.Children[7].Image, 4); // a fresh table report holds the empty NIT
    EXPECT_EQ(ts.Children[4].Children[0].Text.rfind("Source: unknown     Repetition Time: ", 0), 0u);
    ASSERT_EQ(ts.Children[7].Children.size(), 4u);
    EXPECT_EQ(ts.Children[7].Children[1].Text.rfind("Network Identifier:  ", 0), 0u);
    // An empty NIT section counts 13 bytes after its length field: 5 for identifier, version and
    // section numbers, 2 for each of the two empty loop lengths, and 4 for the CRC.
    EXPECT_NE(ts.Children[7].Children[1].Text.find("    Section Length: 13"), std::string::npos);
    EXPECT_EQ(ts.Children[7].Children[2].Text, "Network Descriptors Length: 0");
    EXPECT_EQ(ts.Children[7].Children[3].Text, "Transport Stream Loop Length: 0");
    // UnfoldChild is an index into the children of the third root. It moves with the number of
    // service lines, so the text behind it is checked too.
    EXPECT_EQ(t.UnfoldChild, 3);
    EXPECT_EQ(ts.Children[size_t(t.UnfoldChild)].Text, "Tables");
}

TEST(ComputedTree, DeviceSettingsLines)
{
    TMemoryStream r = Fresh();
    // One settings object is changed step by step, so each call also carries the values of the
    // earlier steps.
    TComputedTreeSettings s;
    s.ControllerType = 1;
    s.NcoFrequency = 1000000;
    TComputedTree t = ShowComputedTSTree(r, s);
    EXPECT_EQ(t.Roots[2].Children[0].Text, "   IP Remultiplexer Settings          Packet Format: 204 Byte/Packet"
                                           "          TS Clock Source: NCO");
    // The NCO frequency counts bytes, so 1 000 000 gives 8 000 000 bit/s. The useful rate lies
    // close to the 188/204 share, which would be 7 372 549, but is not equal to it. The expected
    // text therefore holds the factor of the code itself.
    EXPECT_EQ(t.Roots[2].Children[1].Text, "   Data Rate: 8 000 000 bit/s    (Useful Data Rate: 7 372 420 bit/s) ");
    EXPECT_EQ(t.Roots[2].Children[2].Text, "   PCR Corrector: Switched Off");
    EXPECT_EQ(t.Roots[2].Children[size_t(t.UnfoldChild)].Text, "Tables");

    // A frequency of 0 means the settings have not been read from the device, and the line asks
    // for that instead of giving a useful rate.
    s.NcoFrequency = 0;
    s.Flags = 1u << 23;
    t = ShowComputedTSTree(r, s);
    EXPECT_EQ(t.Roots[2].Children[1].Text, "   Data Rate: 0 bit/s    Use Query button to read settings !");

    // Type 2 takes its frequency from AsiNcoFrequency; the NcoFrequency used by type 1 plays no
    // part in the lines expected here.
    s.ControllerType = 2;
    s.AsiGeneralSettings = 0x40;
    s.AsiNcoFrequency = 0;
    t = ShowComputedTSTree(r, s);
    EXPECT_EQ(t.Roots[2].Children[1].Text,
              "   NCO Frequency: ...     Use Read back Settings button to read settings");
    EXPECT_EQ(t.Roots[2].Children[2].Text,
              "   PCR Corrector: ...                     on ASI Remultiplexer Programmer Page !");
    s.AsiNcoFrequency = 1000000;
    s.AsiGeneralSettings = 0xE0;
    t = ShowComputedTSTree(r, s);
    EXPECT_EQ(t.Roots[2].Children[0].Text,
              "   TS Remultiplexer with ASI Inputs      TS Clock Source: NCO     Packet Format: 188");
    EXPECT_EQ(t.Roots[2].Children[1].Text, "   NCO Frequency: 1 000 000 Hz     DataRate: 8 000 000 bit/s");
    EXPECT_EQ(t.Roots[2].Children[2].Text,
              "   PCR Corrector: Switched On     Use Read back Settings button to read settings.");
    EXPECT_EQ(t.Roots[2].Children[size_t(t.UnfoldChild)].Text, "Tables");
}

TEST(ComputedTree, SdtNamesGoIntoEveryCellOfTheServiceAndTheTreeShowsThem)
{
    // Service 11 stands in two cells, 1 and 3, service 12 has no SDT entry, and 99 is in the SDT
    // alone. This covers a name copied twice, a name not found and an entry without a cell.
    TMemoryStream r = WithServices({{11, 0x100, "", ""}, {12, 0x200, "", ""}, {11, 0x300, "", ""}},
                                   {{11, 0, "ProvA", "Alpha"}, {99, 0, "Nobody", "Nowhere"}});
    // The call also writes into the report: it copies names from the SDT into the PMT cells, so
    // the cells are checked after it.
    const TComputedTree t = ShowComputedTSTree(r, {});
    for (int k : {1, 3}) {
        const int64_t cell = PmtCell(r, k);
        // The length of the name stands at 0x2F8 with the text behind it, and the length of the
        // provider at 0x2A8. Alpha and ProvA both have five characters.
        EXPECT_EQ(DwordAt(r, cell + 0x2F8), 5u) << k;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.Memory() + cell + 0x2FC), 5), "Alpha");
        EXPECT_EQ(DwordAt(r, cell + 0x2A8), 5u);
        EXPECT_EQ(DwordAt(r, cell + 0x3C), 1u);
        // The service id is stored in two bytes, high byte first, so 11 appears as 0 and 11.
        EXPECT_EQ(r.At(cell + 0x800), 0);
        EXPECT_EQ(r.At(cell + 0x801), 11);
    }
    // Cell 2 has no SDT entry, so neither a name length nor a service id may be written there.
    EXPECT_EQ(DwordAt(r, PmtCell(r, 2) + 0x2F8), 0u);
    EXPECT_EQ(r.At(PmtCell(r, 2) + 0x801), 0);

    const TTreeLine& ts = t.Roots[2];
    // The PAT entries are counted, so service 11 counts twice.
    EXPECT_EQ(ts.Children[1].Text, "   Number of Services: 3");
    EXPECT_EQ(ts.Children[2].Text, "Service Id: 11   Service Name: Alpha");
    EXPECT_EQ(ts.Children[3].Text, "Service Id: 12   Service Name not found");
    EXPECT_EQ(ts.Children[3].Image, 16);
    const TTreeLine& alpha = ts.Children[2];
    // Four children: the PMT line, the PCR line and one line for each of the two streams.
    ASSERT_EQ(alpha.Children.size(), 4u);
    EXPECT_EQ(alpha.Children[0].Text.rfind("PMT PID: 256   Service Type: 1 - ", 0), 0u);
    EXPECT_EQ(alpha.Children[1].Text, "PCR PID: 257   Program Info Length: 0");
    EXPECT_EQ(alpha.Children[2].Text.rfind("PID 257   ", 0), 0u);
    EXPECT_EQ(alpha.Children[3].Text.rfind("PID 258   ", 0), 0u);
    ASSERT_EQ(alpha.Children[3].Children.size(), 1u);
    // The four bytes are the letters of hun followed by a zero byte, the audio type of the
    // language descriptor.
    EXPECT_EQ(alpha.Children[3].Children[0].Text, "Descriptor-1  Tag: h0A  Length: 4  Info: 68756E00  (hun)");
    // Two general lines and three service lines come before the Tables line, which gives index 5.
    EXPECT_EQ(t.UnfoldChild, 2 + 3);

    const TTreeLine* pat = Find(t.Roots, "PAT  -");
    ASSERT_NE(pat, nullptr);
    EXPECT_EQ(pat->Children[1].Text, "Service Identifier: 11   h000B           PMT PID: 256   h0100");
    // The PAT holds no service 99, so the first line found with this prefix is the SDT entry.
    const TTreeLine* entry = Find(t.Roots, "Service Identifier: 99");
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->Children.size(), 1u);
    EXPECT_EQ(entry->Children[0].Text.rfind("Descriptor Tag: h48   Length: ", 0), 0u);
    const TTreeLine* mode = Find(t.Roots, " Mode:  ");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->Text, " Mode:  Auto Service Identifier + Full PID Remapping");
    EXPECT_NE(Find(t.Roots, " Service Id: 12   h000C     PMT PID: 512   h0200     Source: PSI Inserter     Construstor "
                            "Mode: Man"),
              nullptr);
}

TEST(ComputedTree, LongNamesAreHeldToTheirFields)
{
    // A provider of 80 and a name of 160 bytes fit the descriptor; the cell
    // keeps 75 and, for a name over 236 bytes, 236.
    TMemoryStream r = WithServices({{11, 0x100, "", ""}}, {{11, 0, std::string(80, 'p'), std::string(160, 'n')}});
    const int64_t cell = PmtCell(r, 1);
    const Bytes sourceRecordBefore = GetBytes(r, cell + 0x3E8, 20);
    ShowComputedTSTree(r, {});
    // The provider text starts at 0x2AC and the name length at 0x2F8, which leaves 76 bytes
    // between them. At most 75 are used, so a longer text would run into the name length.
    EXPECT_EQ(DwordAt(r, cell + 0x2A8), 75u);
    EXPECT_EQ(r.At(cell + 0x2AC + 74), 'p');
    EXPECT_EQ(DwordAt(r, cell + 0x2F8), 160u);

    // With an empty provider a name of 250 bytes still fits, since the descriptor holds 253 bytes
    // of at most 255.
    TMemoryStream big = WithServices({{11, 0x100, "", ""}}, {{11, 0, "", std::string(250, 'n')}});
    const int64_t c2 = PmtCell(big, 1);
    const Bytes before = GetBytes(big, c2 + 0x3E8, 24);
    ShowComputedTSTree(big, {});
    // The name runs from 0x2FC up to 0x3E8, which is 236 bytes. The comparison of the 24 bytes
    // from 0x3E8 on shows that nothing was written past the field.
    EXPECT_EQ(DwordAt(big, c2 + 0x2F8), 236u);
    EXPECT_EQ(GetBytes(big, c2 + 0x3E8, 24), before);
    (void)sourceRecordBefore;
}

TEST(ComputedTree, GarbledLengthsStayInsideTheReport)
{
    TMemoryStream r = WithServices({{11, 0x100, "", ""}}, {{11, 0, "P", "N"}});
    const int64_t sdt = Area(r, TTableReport::SdtPointer);
    // Taken as a signed number this length is negative, and added to an offset it wraps around in
    // 32 bits, so a plain end check could be fooled.
    SetDwordAt(r, sdt + TTableReport::HeaderSectionLength, 0xFFFFFFF0u);
    r.Memory()[sdt + 0x400 + 3 + 3] = 0x0F; // descriptors loop length 4095
    r.Memory()[sdt + 0x400 + 3 + 4] = 0xFF;
    // The largest positive signed 32-bit value passes a check for negative lengths and overflows
    // as soon as a 32-bit offset is added.
    SetDwordAt(r, PmtCell(r, 1) + 0x110, 0x7FFFFFFF);
    SetDwordAt(r, PmtCell(r, 1) + 0x2F8, 0x7FFFFFFF);
    // The report holds one PAT entry, yet the header now claims 100000. Following that count would
    // lead far past the end of the area.
    SetDwordAt(r, Area(r, TTableReport::PatPointer) + TTableReport::HeaderPatEntries, 100000);
    SetDwordAt(r, TEsTable::Count, 100000);
    const int64_t size = r.Size();
    const TComputedTree t = ShowComputedTSTree(r, {});
    // The report may be written to while the tree is made, but it must not grow to meet the false
    // lengths.
    EXPECT_EQ(r.Size(), size);
    // The claimed 100000 services are held to 250.
    EXPECT_EQ(t.Roots[2].Children[1].Text, "   Number of Services: 250");
}
