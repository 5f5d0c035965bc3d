/*
 * Checks what the operator gets to see of a report: the tree of an output TS, the useful data rate
 * and the description of a selected item. BuildOutputTSTree turns the report into a flat list of
 * lines with parent links, and the code of a line is what DescribeOutputItemLines takes to
 * describe it. A code packs the kind of item, its number or PID and, for some kinds, the TS or
 * output number into one dword. The last test feeds damaged reports through this path and then
 * through the edits.
 */
#include "construction/Descriptions.h"
#include "construction/OutputEdits.h"
#include "construction/OutputTree.h"
#include "ReportFixtures.h"
#include "state/MainState.h"

#include <gtest/gtest.h>

using namespace repfix;

namespace {

// Collects the texts of the direct children in display order; a parent of -1 gives the top-level
// lines.
std::vector<std::string> Texts(const TOutputTree& t, int32_t parent)
{
    std::vector<std::string> v;
    for (int32_t i : t.Children(parent))
        v.push_back(t.Lines[static_cast<size_t>(i)].Text);
    return v;
}

// Returns the first line that starts with the prefix, or nullptr. The pointer refers into t.Lines,
// so it is valid as long as the tree is neither changed nor destroyed.
const TOutputTreeLine* Find(const TOutputTree& t, const std::string& prefix)
{
    for (const auto& l : t.Lines)
        if (l.Text.rfind(prefix, 0) == 0)
            return &l;
    return nullptr;
}

} // namespace

TEST(OutputTree, FreshOutputReport)
{
    TMemoryStream out = FreshOutput(2), work;
    const TOutputTree t = BuildOutputTSTree(out, work, 2, false);
    EXPECT_EQ(Texts(t, -1), (std::vector<std::string> {"User Defined Transport Stream", "   Remultiplexer Output - 2",
                                                         "TS Identifier: 1002"}));
    EXPECT_EQ(t.TsLine, 2);
    // The low digits carry the output number, here 2.
    EXPECT_EQ(t.Lines[2].Code, 0x1002u);
    EXPECT_EQ(t.Lines[2].Image, 27);
    // The fresh report's PAT, SDT and NIT areas are valid (empty): they are shown.
    EXPECT_EQ(Texts(t, 2), (std::vector<std::string> {"   User Defined Name: Output - 2", "   Number of Services: 0",
                                                       "Service Id: none", "Tables", "PAT -  Program Association Table",
                                                       "SDT -  Service Description Table",
                                                       "NIT -  Network Information Table",
                                                       "Elementary Streams PID: 0 ... 8191   Number of PIDs: 0"}));
    EXPECT_EQ(OutputTreeIndex[0], 7);
    const auto kids = t.Children(2);
    // OutputTreeIndex[0] is a position among the children of the TS line, not an index into Lines,
    // so the child list has to be looked up first. It leads to the heading of the elementary
    // streams.
    EXPECT_EQ(t.Lines[static_cast<size_t>(kids[static_cast<size_t>(OutputTreeIndex[0])])].Code, 0x80004000u);
    EXPECT_EQ(t.Lines[static_cast<size_t>(kids[2])].Code, 0x2000u);
    EXPECT_EQ(Find(t, "PAT -")->Image, 42);
    EXPECT_EQ(Find(t, "SDT -")->Image, 42);
    // The work stream ends up as large as the block of a fresh report, without the 0x1000 bytes of
    // the head: 30720 - 4096 = 0x6800.
    EXPECT_EQ(work.Size(), 0x6800);
}

TEST(OutputTree, ServicesTablesAndRemappedPids)
{
    TMemoryStream src = MakeSource({TwoServices()});
    TMemoryStream block = MakeTsBlock(TwoServices());
    TMemoryStream out = FreshOutput();
    ASSERT_TRUE(InsertTSReport(out, block, 1));
    // A remapped PID, a user-defined table and a stream flagged with 0x4000 in its output field.
    TMemoryStream other = MakeSource({Ts {.extraPids = {257}, .sourceWord = 0x20000003}});
    int32_t np = 0;
    // PID 257 is already in the output from source 5000. This stream comes from another source, so
    // it is remapped instead of being reported as present.
    ASSERT_EQ(InsertElementaryStream(257, 1, 0, np, true, other, out), TInsertResult::Inserted);
    EXPECT_EQ(np, 259); // 257 and 258 are taken
    ASSERT_TRUE(CreateNewTable(500, 0xC0, out));
    TMemoryStream work;
    const TOutputTree t = BuildOutputTSTree(out, work, 1, false);
    const TOutputTreeLine* s1 = Find(t, "Service Id: 101");
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->Text, "Service Id: 101   Alpha");
    EXPECT_EQ(s1->Image, 9);
    EXPECT_EQ(s1->Code, 0x12000u);
    // Children() wants a line index, which the distance from the start of Lines provides.
    const int32_t s1i = static_cast<int32_t>(s1 - t.Lines.data());
    EXPECT_EQ(Texts(t, s1i), (std::vector<std::string> {"PMT PID: 256   Service Type: 1 - Digital Television Service",
                                                         "PCR PID: 257", "PID 257   h02  ITU-T Rec. H.262 Video Stream",
                                                         "PID 258   h04  ISO/IEC 13818-3 Audio Stream   (hun)"}));
    EXPECT_EQ(Find(t, "Service Id: 102")->Text, "Service Id: 102   - empty");
    EXPECT_EQ(Find(t, "Service Id: 102")->Image, 16);
    EXPECT_EQ(Find(t, "PMT -  Program Map Tables")->Code, 0x23000u);
    // The top byte holds the service number, 2 here, added to the code of the PMT heading.
    EXPECT_EQ(Find(t, "PMT PID: 512   h0200")->Code, 0x23000u + 2 * 0x1000000u);
    EXPECT_EQ(Find(t, "Service Identifier: 102")->Text, "Service Identifier: 102   h0066   PMT PID: 512   h0200");
    const TOutputTreeLine* udt = Find(t, "UDT - User Defined Table");
    ASSERT_NE(udt, nullptr);
    // User-defined tables are numbered from 1 in the bits above 0x10000, which gives 0xA3000 for
    // the first.
    EXPECT_EQ(udt->Code, 0x93000u + 1 * 0x10000);
    EXPECT_NE(Find(t, "PID: 500  h01F4   Table Id: hC0"), nullptr);
    const TOutputTreeLine* remapped = Find(t, "New PID: " + std::to_string(np));
    ASSERT_NE(remapped, nullptr);
    EXPECT_EQ(remapped->Text, "New PID: " + std::to_string(np) + "    sPID: 257    ASI-3    DR: 1 000 000 bit/s");
    // Image 46 marks a stream whose output PID differs from its source PID; an unchanged one has
    // 41.
    EXPECT_EQ(remapped->Image, 46);
    const TOutputTreeLine* same = Find(t, "New PID: 257");
    EXPECT_EQ(same->Text, "New PID: 257    sPID: 257    sP-5000    DR: 1 000 000 bit/s");
    EXPECT_EQ(same->Image, 41);
    // The output PID field carries its 0x4000 flag: bit 30 set, the PID under 0x1FFF0000.
    EXPECT_EQ(same->Code, 0x4000u + (257u + 0x4000u) * 0x10000u);
    // 257 + 0x4000 is 0x4101 in the upper half; the mask leaves 0x0101, which is 257 again.
    EXPECT_EQ((same->Code & 0x1FFF0000u) >> 16, 257u);
    const auto kids = t.Children(t.TsLine);
    EXPECT_EQ(t.Lines[static_cast<size_t>(kids[static_cast<size_t>(OutputTreeIndex[0])])].Code, 0x80004000u);
}

TEST(OutputTree, UsefulRate)
{
    TOutputRecord r;
    r.NcoFrequency = 5000000;
    TMemoryStream out = FreshOutput();
    TUsefulRate u = ComputeOutputUsefulRate(1, r, out, "Useful Data Rate");
    EXPECT_EQ(u.Max, 36862664);
    EXPECT_EQ(u.MaxText, "Output - 1  Useful Data Rate:  max 36 862 664 bit/s");
    EXPECT_EQ(u.SumText, "Output - 1  Useful Data Rate:  0 bit/s");
    // An output without streams has the normal colour.
    EXPECT_EQ(u.Color, 0x20C040u);
    // With both flags set the rate comes from PllFrequency and no longer from NcoFrequency:
    // 1000000 * 8 = 8000000.
    r.Flags = (1u << 22) | (1u << 23);
    r.PllFrequency = 1000000; // 8 000 000 bit/s with 188-byte packets
    int32_t np = 0;
    for (int i = 0; i < 8; ++i)
        InsertUserDefinedES(100 + i, 5000, np, out);
    // PIDs 100 to 107 fill the first eight records in order, so the rate at +0x40 can be written
    // by position. The sum is 8 * 950000 = 7600000, enough for the warning colour.
    for (int i = 0; i < 8; ++i)
        SetDwordAt(out, 0x1C00 + i * 0x400 + 0x40, 950000); // 7 600 000: 95 %
    u = ComputeOutputUsefulRate(1, r, out, "Useful Data Rate");
    EXPECT_EQ(u.Max, 8000000);
    EXPECT_EQ(u.Sum, 7600000);
    EXPECT_EQ(u.Color, 0x00F0F0u);
    // The maximum is now zero while the streams still add up to 7600000, so no load can be worked
    // out and the normal colour is expected.
    r.PllFrequency = 0; // nothing read back: no scale, no fault
    u = ComputeOutputUsefulRate(1, r, out, "Useful Data Rate");
    EXPECT_EQ(u.Color, 0x20C040u);
}

TEST(Descriptions, SourceItems)
{
    TDescriptionTexts tx;
    TMemoryStream src = MakeSource({TwoServices()});
    EXPECT_EQ(DescribeSourceItemLines(0, src, tx),
              (std::vector<std::string> {" Source Platform:", " ", " Selected Item: None"}));
    EXPECT_EQ(DescribeSourceItemLines(0x1001, src, tx),
              (std::vector<std::string> {" Source Platform:", " ", " Selected Item:   TS - 1", " ",
                                         " Source: Multicast Str", " Port Number: 5 000", " TS Identifier: 7"}));
    // A service code: service 1 above 0x10000, the kind 0x2000, and TS number 1 in the low digit.
    EXPECT_EQ(DescribeSourceItemLines(0x12001, src, tx),
              (std::vector<std::string> {" Source Platform:", " ", " Selected Item: Service-1", " ", " Alpha",
                                         " Service Id: 101", " TS Identifier: 7"}));
    EXPECT_EQ(DescribeSourceItemLines(0x33001, src, tx),
              (std::vector<std::string> {" Source Platform:", " ", " Selected Item:   SDT", " ", "",
                                         " TS Identifier: 7"}));
    // An elementary stream code: PID 0x101 (257) in the upper half, 0x4000 for the kind and TS
    // number 1. Just the last line, the data rate, is compared.
    EXPECT_EQ(DescribeSourceItemLines(0x1010000u * 1 + 0x4001, src, tx).back(), " DR: 1 000 000 bit/s");
    // A TS-file TS.
    SetDwordAt(src, 0x1000 + 0x6E8, 3);
    EXPECT_EQ(DescribeSourceItemLines(0x1001, src, tx),
              (std::vector<std::string> {" Source Platform:", " ", " Selected Item:   TS - 1", " ",
                                         " Source:   TS from File", " Unusable TS source"}));
}

TEST(Descriptions, OutputItems)
{
    TDescriptionTexts tx;
    TMemoryStream out = FreshOutput(3);
    int32_t np = 0;
    InsertUserDefinedES(512, 5, np, out);
    TOutputDescription d = DescribeOutputItemLines(0, out, 1, 3, tx);
    EXPECT_EQ(d.Lines, (std::vector<std::string> {" Constructed TS - 3", " Selected Item: None"}));
    // With 2 as the third argument the heading leaves out the output number that the call before
    // showed.
    d = DescribeOutputItemLines(0, out, 2, 3, tx);
    EXPECT_EQ(d.Lines.front(), " Constructed TS");
    // The code is put together the way the tree does it, with the 0x4000 flag still in the PID
    // field; the description must strip it to show 512.
    d = DescribeOutputItemLines(0x4000u + (512u + 0x4000u) * 0x10000u, out, 1, 3, tx);
    EXPECT_EQ(d.Lines, (std::vector<std::string> {" Selected Item:", " ", " Elementary Stream", " PID: 512",
                                                  " Source:  ASI - 5", " DR: 0 bit/s", " (to remove it)"}));
    // This is the code of the streams heading. Bit 31 is set and no PID is given, so no stream
    // details follow.
    d = DescribeOutputItemLines(0x80004000u, out, 1, 3, tx);
    EXPECT_EQ(d.Lines, (std::vector<std::string> {" Selected Item:", " ", " Elementary Stream"}));
    EXPECT_FALSE(d.Refresh);
    // A PID the report no longer holds: no lines read from the container head.
    d = DescribeOutputItemLines(0x4000u + 77u * 0x10000u, out, 1, 3, tx);
    EXPECT_EQ(d.Lines, (std::vector<std::string> {" Selected Item:", " ", " Elementary Stream", " PID: 77",
                                                  " (to remove it)"}));
    d = DescribeOutputItemLines(0x73000, out, 1, 3, tx);
    EXPECT_EQ(d.Lines[4], " Time Offsett Table");
}

// Damaged output reports (a garbled pointer, count or length anywhere in the
// head, the areas or the records): every reader and edit stays inside the
// image, and the edits refuse what they cannot place.
TEST(OutputTree, DamagedReportsAreReadSafely)
{
    TMemoryStream src = MakeSource({TwoServices()});
    TMemoryStream base = MakeTsBlock(TwoServices());
    TMemoryStream good = FreshOutput();
    ASSERT_TRUE(InsertTSReport(good, base, 1));
    // A fixed seed makes the damage the same in each run, so a failing round can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are dropped.
        return seed >> 8;
    };
    // Zero, small counts, values around the record size, and extremes that overflow or turn
    // negative when used as offsets.
    const uint32_t values[] = {0, 1, 0x3FF, 0x400, 0x1000, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, 300, 0x10000};
    const TDescriptionTexts tx;
    for (int round = 0; round < 300; ++round) {
        TMemoryStream out = good;
        for (int k = 0; k < 3; ++k) {
            // Odd rounds aim at the first 0x1500 bytes, where sizes, counts and pointers lie; even
            // rounds hit the whole image. Offsets are rounded down to a dword, so 0x14FE becomes
            // 0x14FC.
            const int64_t span = round % 2 ? 0x1500 : out.Size();
            const int64_t off = static_cast<int64_t>(next() % static_cast<uint32_t>(span)) & ~int64_t(3);
            SetDwordAt(out, off, values[next() % 10]);
        }
        TMemoryStream work;
        const TOutputTree t = BuildOutputTSTree(out, work, 1, round % 3 == 0);
        // The three top-level lines must be there however badly the report is damaged.
        EXPECT_GE(t.Lines.size(), 3u);
        // Codes from a damaged tree may name items that the report does not hold; describing them
        // must still work.
        for (const auto& l : t.Lines)
            DescribeOutputItemLines(l.Code, out, 1, 1, tx);
        DescribeSourceItemLines(0x12001, out, tx);
        int32_t np = 0;
        const int64_t size = out.Size();
        // Taken before the insertion, which may change the image. Damage can also hit a dword the
        // check has no objection to, so a refusal is demanded just for reports that fail it.
        const bool sound = CheckOutputReport(out);
        const TInsertResult r = InsertElementaryStream(257, 1, 0, np, true, src, out);
        if (!sound) {
            EXPECT_EQ(r, TInsertResult::Refused);
        }
        if (r != TInsertResult::Inserted) {
            EXPECT_EQ(out.Size(), size);
        }
        // The edits run one after another on the same image, so later ones also meet what earlier
        // ones left. Their results are not compared, as they depend on the damage; the calls must
        // simply return.
        RemoveService(1, out);
        CreateNewTable(0, 2, out);
        CreateNewTable(600, 0xC5, out);
        AddNewServiceSlot(out, 0x10001, 1);
        int32_t off = 0;
        uint32_t w = 0;
        FindPIDRecord(257, 1, off, w, out);
        // If the search found nothing, the offset is 0 and the removal has to refuse it.
        RemovePIDRecord(257, off, out);
        ComputeOutputUsefulRate(1, TOutputRecord(), out, "U");
    }
}
