/*
 * Checks two tables built from an output report: the list of IP connections and the PID filter
 * program. The tests fill a report through the insert functions or by writing dwords at fixed
 * offsets, then run the builder in passes. The first pass, with the start flag true, sets up an
 * empty table and the next one collects from the report; the PID filter takes a third pass that
 * trims it. The passes share the table, so their order matters. Results are compared as raw
 * little-endian bytes and dwords.
 */
#include "construction/DevicePrograms.h"
#include "construction/OutputEdits.h"
#include "ReportFixtures.h"

#include <gtest/gtest.h>

using namespace repfix;

namespace {

using L = TIpConnectionList;
using P = TPidFilterProgram;

// Makes a 20-byte list entry with the address at 0 and the port at 4. Bits 16 and up of the port
// dword hold a kind flag that AddIPConnection fills in.
TMemoryStream EntryOf(uint32_t address, uint32_t port)
{
    TMemoryStream e(20);
    SetDwordAt(e, 0, address);
    SetDwordAt(e, 4, port);
    return e;
}

// The range off to off + n must lie inside the stream, as nothing is checked here.
std::vector<uint8_t> Bytes(const TMemoryStream& s, int64_t off, int64_t n)
{
    return std::vector<uint8_t>(s.Memory() + off, s.Memory() + off + n);
}

} // namespace

TEST(IpConnectionList, EntriesDuplicatesAndAFullList)
{
    TMemoryStream list, scratch;
    // There is no report in this test, so the list stands in as its own source; only the size left
    // by the start pass matters.
    BuildIPConnectionList(list, true, list, scratch);
    ASSERT_EQ(list.Size(), L::Size);
    TMemoryStream m = EntryOf(0xEF010101, 5000);
    EXPECT_EQ(AddIPConnection(m, list), TConnectionResult::Added);
    // Port 5000 is 0x1388, stored as 88 13; the 02 after it marks the multicast address EF010101.
    EXPECT_EQ(Bytes(list, 0, 8), (std::vector<uint8_t> {0x01, 0x01, 0x01, 0xEF, 0x88, 0x13, 0x02, 0x00}));
    EXPECT_EQ(DwordAt(m, 4), 0x21388u); // written back into the entry
    TMemoryStream again = EntryOf(0xEF010101, 0x21388);
    EXPECT_EQ(AddIPConnection(again, list), TConnectionResult::Duplicate);
    TMemoryStream u = EntryOf(0x0A000005, 5000);
    EXPECT_EQ(AddIPConnection(u, list), TConnectionResult::Added);
    // A unicast address such as 0A000005 gets 0x10000 instead of 0x20000: 0x10000 + 0x1388 =
    // 0x11388. Entry 2 starts at byte 20.
    EXPECT_EQ(DwordAt(list, 20 + 4), 0x11388u);
    TMemoryStream other = EntryOf(0xEF010101, 5001);
    EXPECT_EQ(AddIPConnection(other, list), TConnectionResult::Added);
    TMemoryStream empty = EntryOf(0, 5000);
    EXPECT_EQ(AddIPConnection(empty, list), TConnectionResult::Empty);
    EXPECT_EQ(CountIPConnections(list), 3);
    // Three entries are in, so 4 to 256 adds 253 more and fills the list to exactly 256.
    for (uint32_t i = 4; i <= 256; ++i) {
        TMemoryStream e = EntryOf(0x0A010000 + i, 6000);
        ASSERT_EQ(AddIPConnection(e, list), TConnectionResult::Added);
    }
    // The 257th distinct source is refused; entry 256 keeps its input.
    const TMemoryStream full = list;
    TMemoryStream extra = EntryOf(0x0A020000, 6000);
    EXPECT_EQ(AddIPConnection(extra, list), TConnectionResult::Full);
    EXPECT_EQ(list.Bytes(), full.Bytes());
}

TEST(IpConnectionList, SourcesOfAReport)
{
    // Two PIDs of one multicast input and a user-defined port record (address 0, not listed).
    TMemoryStream src = MakeSource({Ts {.extraPids = {100, 101}, .sourceWord = 5000, .address = 0xEF010101}});
    TMemoryStream out = FreshOutput();
    int32_t np = 0;
    InsertElementaryStream(100, 1, 0, np, true, src, out);
    InsertElementaryStream(101, 1, 0, np, true, src, out);
    InsertUserDefinedES(200, 7000, np, out);
    // A record with its connection flag set is not offered.
    TMemoryStream src2 = MakeSource({Ts {.extraPids = {300}, .sourceWord = 5002, .address = 0xEF010102}});
    InsertElementaryStream(300, 1, 0, np, true, src2, out);
    int32_t off = 0;
    uint32_t w = 0;
    FindPIDRecord(300, 1, off, w, out);
    SetDwordAt(out, off + 0x18, 1);
    // A PAT taken from an input port (mode 2) adds that port's input.
    const int64_t pat = 0x1000 + DwordAt(out, 0x1014);
    SetDwordAt(out, pat + 0x100, 0x80000002);
    TSourceRecord r;
    r.AddressValue = 0xC0A80001;
    r.WordValue = 58000;
    r.WriteTo(out, pat + 0x3E8);
    TMemoryStream list, scratch;
    BuildIPConnectionList(out, true, list, scratch);
    EXPECT_EQ(BuildIPConnectionList(out, false, list, scratch), 0);
    // PIDs 100 and 101 share one input and count once, PID 200 has no address and PID 300 is
    // flagged, so only the multicast input and the PAT's input remain.
    ASSERT_EQ(CountIPConnections(list), 2);
    EXPECT_EQ(DwordAt(list, 0), 0xEF010101u);
    EXPECT_EQ(DwordAt(list, 4), 0x20000u + 5000);
    EXPECT_EQ(DwordAt(list, 20), 0xC0A80001u);
    EXPECT_EQ(DwordAt(list, 24), 0x10000u + 58000);
}

TEST(PidFilterProgram, BuildTrimAndEntries)
{
    TMemoryStream out = FreshOutput();
    int32_t np = 0;
    InsertUserDefinedES(0x101, 5000, np, out);
    InsertUserDefinedES(0x102, 5000, np, out);
    InsertUserDefinedES(0x103, 5000, np, out);
    SetDwordAt(out, 0x1C00 + 0x10, 0x4201); // output PID 0x201 for the first
    SetDwordAt(out, 0x1C00 + 0x14, 5000);
    TMemoryStream prog;
    BuildPIDFilterProgram(out, prog, true, false);
    EXPECT_EQ(prog.Size(), P::InitSize);
    BuildPIDFilterProgram(out, prog, false, false);
    BuildPIDFilterProgram(out, prog, false, true);
    // A 256-byte head plus three entries of 6 bytes: 256 + 18 = 274.
    EXPECT_EQ(prog.Size(), 274);
    EXPECT_EQ(DwordAt(prog, P::Count), 3u);
    // Each entry is input PID, output PID and port, 16 bits each. The PIDs carry 0xC000, so 0x101
    // becomes 0xC101 and 0x201 becomes 0xC201; the 0x4000 of the report's 0x4201 does not show
    // separately.
    EXPECT_EQ(Bytes(prog, 256, 6), (std::vector<uint8_t> {0x01, 0xC1, 0x01, 0xC2, 0x88, 0x13}));
    // Same input PID and port: not added again, whatever the output PID.
    EXPECT_FALSE(AddPIDFilterEntry(0x101, 0x300, 5000, prog));
    EXPECT_EQ(prog.Size(), 274);
    // Ports are told apart in all 16 bits (1234 and 9426 differ by 8192).
    EXPECT_TRUE(AddPIDFilterEntry(0x101, 0x101, 9426, prog));
    EXPECT_TRUE(AddPIDFilterEntry(0x101, 0x101, 1234, prog));
    EXPECT_FALSE(AddPIDFilterEntry(0x101, 0x101, 1234, prog));
    EXPECT_EQ(DwordAt(prog, P::Count), 5u);
}

TEST(PidFilterProgram, OnePortFillAddsPids0To8190Once)
{
    TMemoryStream report = FreshOutput();
    int32_t np = 0;
    InsertUserDefinedES(0x100, 5000, np, report);
    SetDwordAt(report, 0x1C00 + 0x14, 5000);
    SetDwordAt(report, 0x1D04, 1);
    SetDwordAt(report, 0x1D18, 5000);
    TMemoryStream prog;
    int calls = 0, last = 0;
    BuildPIDFilterProgram(report, prog, true, false);
    BuildPIDFilterProgram(report, prog, false, false, [&](int32_t pid) {
        ++calls;
        last = pid;
    });
    BuildPIDFilterProgram(report, prog, false, true);
    // PIDs 0 to 8190 make 8191 entries. PID 0x100, also named by the report's own record, is not
    // counted twice, and 8191, the null packet PID, is left out.
    EXPECT_EQ(DwordAt(prog, P::Count), 8191u);
    EXPECT_EQ(prog.Size(), 256 + 6 * 8191);
    EXPECT_EQ(calls, 82 + 1);
    // The last progress call passes -1 instead of a PID.
    EXPECT_EQ(last, -1);
    // Entries are numbered from 1, so entry 8191 holds PID 8190.
    const TPidFilterEntry e = P::Entry(prog, 8191);
    EXPECT_EQ(e.In, 0xC000 | 8190);
    EXPECT_EQ(e.PortValue, 5000);
}
