// The IP remultiplexer's programming: the connection list and PID filter
// tables, their files, and the programming and read-back machines run against
// the device emulator over real UDP (shortened erase times), with and without
// a misbehaving device.
#include "DeviceEmulator.h"
#include "fixtures/TableFixture.h"
#include "fixtures/TsFixtures.h"
#include "IpProgrammingDriver.h"

#include "common/DateCodec.h"
#include "common/StreamHelpers.h"
#include "construction/DevicePrograms.h"
#include "construction/PsiInserter.h"
#include "construction/TableCompilers.h"
#include "device/ip/IpProgramFiles.h"
#include "device/ip/IpProgrammingMachine.h"
#include "device/ip/IpProgramTables.h"
#include "device/ip/ReadBackMachine.h"

#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/pat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>
#include <tuple>

using namespace tabfix;
namespace TR = TTableReport;

namespace {

// ---- fixtures ------------------------------------------------------------------

std::string Entry(uint32_t address, uint32_t port, const std::string& name)
{
    // Builds one 20-byte list record: the address in bytes 0 to 3 and the port word in bytes 4 to
    // 7, both little-endian, then 12 bytes of name. 0x0A000005 is stored as 05 00 00 0A.
    std::string e(20, '\0');
    for (int i = 0; i < 4; ++i) {
        e[static_cast<size_t>(i)] = static_cast<char>(address >> (8 * i));
        e[static_cast<size_t>(4 + i)] = static_cast<char>(port >> (8 * i));
    }
    // A longer name is cut at 12 characters and a shorter one keeps its zero padding. A name of
    // exactly 12 fills the field with no terminator, so readers must take the length from the
    // field.
    for (size_t i = 0; i < 12 && i < name.size(); ++i)
        e[8 + i] = name[i];
    return e;
}

// A list of unicast and multicast inputs as the creation run makes it.
TMemoryStream ConnectionList()
{
    TMemoryStream list;
    list.SetSize(TIpConnectionList::Size);
    // The port words hold bare port numbers, with nothing in the type bits above bit 15. The last
    // name fills its field exactly.
    const struct {
        uint32_t a, port;
        const char* name;
    } inputs[] = {{0x0A000005, 5000, "Studio A"},    {0xEF010101, 1234, "Multicast 1"}, {0x0A000009, 5002, "Studio B"},
                  {0xEF010102, 1236, "Multicast 2"}, {0xC0A80101, 6000, "Twelve chars"}};
    for (const auto& in : inputs) {
        const std::string e = Entry(in.a, in.port, in.name);
        TMemoryStream s;
        s.Write(e.data(), 20);
        // Writing leaves the position at byte 20, so the stream is rewound to hand the record over
        // from its start.
        s.SetPosition(0);
        AddIPConnection(s, list);
    }
    return list;
}

// A PID filter program of output 2 on three ports of the window, with remaps.
TMemoryStream PidFilterProgram()
{
    TMemoryStream p;
    p.SetSize(256);
    // Each row is input PID, output PID and port. Seven entries share three ports, which gives the
    // load list its length: 7 entries plus 2048 - 3 placeholders. 0x101, 0x200 and 0x1FFE leave
    // under another PID.
    const uint32_t entries[][3] = {{0x100, 0x100, 57000}, {0x101, 0x501, 57000}, {0x102, 0x102, 57000},
                                   {0x200, 0x600, 57003}, {0x201, 0x201, 57003}, {0x11, 0x11, 58100},
                                   {0x1FFE, 0x1FF0, 58100}};
    for (const auto& e : entries)
        AddPIDFilterEntry(e[0], e[1], e[2], p);
    return p;
}

struct Service {
    uint16_t id, pmtPid, pcrPid;
};
// PsiInsertersLoadedAndReadBack expects these ids and PMT PIDs, in this order, when it decodes the
// PAT read back from the device.
const Service Services[] = {{101, 0x100, 0x101}, {102, 0x200, 0x201}};

// The table report of output 2 as the editors leave it, compiled.
TMemoryStream TableReport(const TempDir& dir)
{
    // The report is built in dependent steps: stream parameters first, then the PAT entries, then
    // a PMT area sized for two services before its cells are addressed, and the compilers last,
    // over the finished tables.
    TMemoryStream r;
    InitTableReport(r, 2, "Programming check", 0);
    const std::string ini = "[Stream Parameters Output-2]\r\nPAT-Version Number=5\r\nPMT-Version Number=6\r\n"
                            "SDT-Version Number=7\r\nNIT-Version Number=40\r\nNetwork Id=1001\r\n";
    WriteFile(dir / "DO7602d.ini", Bytes(ini.begin(), ini.end()));
    TMemoryStream outputTs;
    outputTs.SetSize(0x2000);
    SetDwordAt(outputTs, TR::TransportStreamId, 3000);
    ApplyStreamParametersFromIni(outputTs, r, dir / "DO7602d.ini", 2);
    std::vector<std::pair<uint16_t, uint16_t>> pat;
    for (const Service& s : Services)
        pat.emplace_back(s.id, s.pmtPid);
    SetPatEntries(r, 0, pat);
    ResizePmtArea(r, 2);
    for (int i = 0; i < 2; ++i) {
        const Service& s = Services[i];
        // Cells are counted from 1 here, so service 0 goes to cell 1. The cell is looked up after
        // ResizePmtArea, once the area has its final size.
        const int64_t cell = PmtCell(r, i + 1);
        SetTable(r, cell, 0, s.pmtPid,
                 tsfix::Pmt({.programNumber = s.id, .pcrPid = s.pcrPid, .streams = {{0x02, s.pcrPid, {}}}}));
        SetDwordAt(r, cell + TR::HeaderPmtSource, 0x80000000u);
    }
    tsfix::SdtSpec sdt {.transportStreamId = 3000, .originalNetworkId = 0x22};
    for (const Service& s : Services)
        sdt.services.push_back(tsfix::SdtService::Named(s.id, 0x01, "Provider", "Service"));
    SetTable(r, Area(r, TR::SdtPointer), 0, 0x11, tsfix::Sdt(sdt));
    // PAT, PMT and SDT are compiled, but no NIT is entered. The PSI load test relies on that gap
    // to see inserter 3 fall back to the empty program.
    for (auto* compile : {&CompilePATProgram, &CompilePMTPrograms, &CompileSDTProgram})
        EXPECT_TRUE(compile(r).Ok);
    return r;
}

// The emulator with its erase times shortened and its inserter table reported.
void ShortenTimes(emu::DeviceEmulator& dev)
{
    // This is a copy of the emulator's state, so the changes take effect only through SetIp.
    // Starting from the current state keeps the settings not touched here.
    emu::IpState s = dev.Ip();
    s.AnswerSize = 1040;
    s.Memory.TimeScale = 0.0005; // a PID filter erase of 128 s takes 64 ms
    dev.SetIp(s);
}

using Tuple = std::tuple<uint32_t, uint32_t, uint32_t>;
std::multiset<Tuple> Entries(const TMemoryStream& p, uint32_t outMask = 0x1FFF)
{
    // A multiset makes the comparison independent of entry order while still counting duplicates.
    // Entries are numbered from 1. The masks drop the flag bits above the 13-bit PID, so an output
    // word of 0xC100 compares as 0x0100.
    std::multiset<Tuple> out;
    for (int k = 1; k <= PidFilterEntryCount(p); ++k) {
        const TPidFilterEntry e = TPidFilterProgram::Entry(p, k);
        out.insert({e.In & 0x1FFFu, e.Out & outMask, e.PortValue});
    }
    return out;
}

// ---- libdvbpsi -----------------------------------------------------------------

void Quiet(dvbpsi_t*, const dvbpsi_msg_level_t, const char*) {}

std::vector<std::pair<uint16_t, uint16_t>> DecodePat(const Bytes& ts)
{
    // Decodes the PAT with libdvbpsi rather than the project's own reader, so the bytes are judged
    // independently. The callback fills this vector through the pointer given to
    // dvbpsi_pat_attach, and therefore runs while packets are pushed.
    std::vector<std::pair<uint16_t, uint16_t>> programs;
    dvbpsi_t* h = dvbpsi_new(&Quiet, DVBPSI_MSG_ERROR);
    auto onPat = [](void* d, dvbpsi_pat_t* pat) {
        auto* out = static_cast<std::vector<std::pair<uint16_t, uint16_t>>*>(d);
        // Only the first PAT with programs is kept; a later one would otherwise append its
        // programs to the same list.
        if (out->empty())
            for (dvbpsi_pat_program_t* p = pat->p_first_program; p; p = p->p_next)
                out->emplace_back(p->i_number, p->i_pid);
        // The callback owns the decoded table, so it is freed on each call, including calls whose
        // programs are not copied.
        dvbpsi_pat_delete(pat);
    };
    dvbpsi_pat_attach(h, onPat, &programs);
    // The device numbers the packets of a slot with the continuity flag.
    uint8_t cc = 0;
    // Only whole 188-byte packets are pushed; a shorter tail is ignored.
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        uint8_t p[188];
        std::copy_n(ts.begin() + static_cast<std::ptrdiff_t>(at), 188, p);
        // The 13-bit PID is the low five bits of byte 1 followed by byte 2. The PAT is on PID 0,
        // and the decoder attached here must see no other PID.
        if (((p[1] & 0x1F) << 8 | p[2]) != 0)
            continue;
        // The low four bits of byte 3 are the continuity counter. The decoder takes a packet
        // repeating the previous count for a duplicate and drops it, so a running number is put
        // in, wrapping from 15 to 0. The copy in p leaves the input unchanged.
        p[3] = static_cast<uint8_t>((p[3] & 0xF0) | (cc++ & 0x0F));
        dvbpsi_packet_push(h, p);
    }
    // The decoder is detached first, because dvbpsi_delete expects a handle with no decoder
    // attached.
    dvbpsi_pat_detach(h);
    dvbpsi_delete(h);
    return programs;
}

} // namespace

// ---- tables --------------------------------------------------------------------

TEST(IpProgramTables, ConnectionGridRowsToListAndBack)
{
    // The cells used are address (1), port (2), type (3) and name (4). Row 1 stays empty, so the
    // checks below also show that the list is packed: grid row 2 lands in record 1, at byte 20.
    TGridRows rows(256);
    // The type is accepted in lower case. The name has 13 characters and loses its last one.
    rows[0] = {"", "10.1.2.3", "5000", "igmp", "Thirteen char"};
    rows[2] = {"", "10.0.0.9", "70000", "ARP/IGMP", "B"};
    rows[3] = {"", "10.0.0.1", "", "IGMP", "no port"};
    TMemoryStream list;
    ConGridToList(rows, list);
    ASSERT_EQ(list.Size(), 8192);
    EXPECT_EQ(DwordAt(list, 0), 0x0A010203u);
    // Bits 16 and 17 of the port word hold the type: 0x20000 is IGMP and 0x10000 is ARP. The low
    // 16 bits are the port.
    EXPECT_EQ(DwordAt(list, 4), 0x20000u + 5000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.Memory() + 8), 12), "Thirteen cha");
    EXPECT_EQ(DwordAt(list, 24), 0x10000u + 65535); // port cut, ARP wins
    EXPECT_EQ(DwordAt(list, 40), 0u);               // the row without a port is dropped

    const TGridRows shown = ShowConnectionList(list);
    EXPECT_EQ(shown[0][1], " 10.1.2.3");
    EXPECT_EQ(shown[0][3], " IGMP");
    EXPECT_EQ(shown[1][1], " 10.0.0.9");
    EXPECT_EQ(shown[1][3], " ARP");
    EXPECT_EQ(shown[2][1], "");

    SortConnectionList(list, 0);
    EXPECT_EQ(DwordAt(list, 0), 0x0A000009u);
    SortConnectionList(list, 2);
    EXPECT_EQ(DwordAt(list, 0), 0x0A010203u); // IGMP first
    EXPECT_EQ(CountIgmpConnections(list), 1);
}

TEST(IpProgramTables, PidFilterLoadListArrangeAndGrid)
{
    // A program of 256 bytes is a header without entries. All 2048 ports of the window are then
    // free, and the load list is 2048 placeholders of 6 bytes each.
    TMemoryStream empty;
    empty.SetSize(256);
    TMemoryStream work;
    int32_t count = 0;
    EXPECT_TRUE(CompletePidFilterPorts(empty, 57000, work, count));
    EXPECT_EQ(count, 2048);
    EXPECT_EQ(work.Size(), 2048 * 6);

    TMemoryStream p;
    p.SetSize(256);
    // The window from 57000 ends at 59047, so 59048 is the first port past it. Counted as 57000,
    // it occupies one port and 57001 another, leaving 2046 placeholders; the false result reports
    // the bad port.
    AddPIDFilterEntry(0xC100, 0xE100, 57000 + 2048, p); // outside the window: counts as the first port
    AddPIDFilterEntry(0x0005, 0x0005, 57001, p);
    EXPECT_FALSE(CompletePidFilterPorts(p, 57000, work, count));
    EXPECT_EQ(count, 2 + 2046);

    // A count beyond the image is bounded by the entries the image holds.
    SetDwordAt(p, 188, 100000);
    // The image is 256 + 2 * 6 bytes long, so two entries are all it can hold, whatever the count
    // at byte 188 says.
    EXPECT_EQ(PidFilterEntryCount(p), 2);
    const TPortCheck check = ArrangePidFilterProgram(p, 0, 57000);
    // A bad port gives a failing verdict, yet the entries are still put in order, as the next
    // checks show.
    EXPECT_FALSE(check.Ok);
    EXPECT_EQ(check.Verdict, "Port Number Error !");
    EXPECT_EQ(TPidFilterProgram::Entry(p, 1).In, 0x0005);
    // The flag bits of the input word are cleared, so 0xC100 becomes 0x0100. The output word loses
    // only bit 0x2000, from 0xE100 to 0xC100; that bit marks a placeholder in the load list.
    EXPECT_EQ(TPidFilterProgram::Entry(p, 2).In, 0x0100);
    EXPECT_EQ(TPidFilterProgram::Entry(p, 2).Out, 0xC100);

    TMemoryStream image;
    // Behind the header there is room for three whole entries of 6 bytes, plus 4 bytes that do not
    // make a fourth.
    image.SetSize(256 + 18 + 4);
    const TGridRows rows = ShowPidFilterProgram(image);
    EXPECT_EQ(rows.size(), 13u);
    TGridRows typed(2);
    // A PID cell may hold the decimal value followed by its hex form; the decimal number is
    // enough, as 300 and h012C are the same PID. The second row has no port and is dropped.
    typed[0] = {"", " 256   h0100", " 300   h012C", " 57001", ""};
    typed[1] = {"", "1", "2", "", ""};
    PfGridToProgram(typed, p);
    // One entry, where p held two before: the grid replaces the program instead of adding to it.
    ASSERT_EQ(PidFilterEntryCount(p), 1);
    EXPECT_EQ(TPidFilterProgram::Entry(p, 1).Out, 300);
    EXPECT_EQ(ShowPidFilterProgram(p)[0][4], " R");
}

// ---- files ----------------------------------------------------------------------

TEST(IpProgramFiles, PidFilterProgramRoundTripAndDamagedFiles)
{
    TempDir dir;
    TMemoryStream p = PidFilterProgram();
    AnsiString comment;
    ASSERT_TRUE(SavePidFilterProgramFile(p, dir / "PIDfilt2.dpi", 2, std::string(200, 'x'), 46000.5, comment));
    const Bytes file = ReadFile(dir / "PIDfilt2.dpi");
    // The file equals the program in memory after the save. The header, with the output number in
    // its text, is therefore written into p itself and not only into the file.
    EXPECT_EQ(file, Bytes(p.Memory(), p.Memory() + p.Size()));
    EXPECT_EQ(std::string(file.begin(), file.begin() + 32), "TOVERNALIS LTD. PID Filter PGM-2");
    // Byte 32 holds the length of the description. The 200 characters passed in are cut to 144,
    // which keeps the text clear of the entry count at byte 188.
    EXPECT_EQ(file[32], 144);

    TMemoryStream loaded;
    double date = 0;
    ASSERT_TRUE(LoadPidFilterProgramFile(dir / "PIDfilt2.dpi", loaded, comment, date));
    EXPECT_EQ(loaded.Bytes(), p.Bytes()); // byte for byte
    // An exact comparison of doubles works here because 46000.5 has an exact binary form.
    EXPECT_EQ(date, 46000.5);

    // Damaged files are refused and the program in memory is kept.
    for (const Bytes& bad : {Bytes(100, 0x41), Bytes()}) {
        // The first file is shorter than the 256-byte header and the second is empty.
        WriteFile(dir / "bad.dpi", bad);
        EXPECT_FALSE(LoadPidFilterProgramFile(dir / "bad.dpi", loaded, comment, date));
        EXPECT_EQ(comment, "Cannot open:   " + (dir / "bad.dpi"));
        EXPECT_EQ(loaded.Bytes(), p.Bytes());
    }
    EXPECT_FALSE(LoadPidFilterProgramFile(dir / "missing.dpi", loaded, comment, date));
    EXPECT_FALSE(SavePidFilterProgramFile(p, dir / "no/such/folder.dpi", 2, "", 0, comment));
    EXPECT_EQ(comment, "Cannot save : " + (dir / "no/such/folder.dpi"));

    // A long file is read to 262,144 bytes.
    WriteFile(dir / "long.dpi", Bytes(300000, 0));
    ASSERT_TRUE(LoadPidFilterProgramFile(dir / "long.dpi", loaded, comment, date));
    EXPECT_EQ(loaded.Size(), 262144);
    // The zero-filled file carries a count of 0, so the load sets the count from the size: (262144
    // - 256) / 6 = 43648 entries.
    EXPECT_EQ(DwordAt(loaded, 188), 43648u);
    EXPECT_NE(comment.find("File Size: 300000 Byte."), std::string::npos);

    // Adding skips entries already there.
    TMemoryStream q = PidFilterProgram();
    ASSERT_TRUE(AddPidFilterProgramFile(dir / "PIDfilt2.dpi", q, comment));
    // Both programs hold the same seven entries, so the count stays at seven instead of rising to
    // 14.
    EXPECT_EQ(PidFilterEntryCount(q), PidFilterEntryCount(p));
}

TEST(IpProgramFiles, ConnectionListRoundTripAndDamagedFiles)
{
    TempDir dir;
    TMemoryStream list = ConnectionList();
    // A gap at position 2: its keys are left out, the load packs the rest.
    std::memset(list.Memory() + 20, 0, 20);
    AnsiString comment;
    ASSERT_EQ(SaveIPConnectionList(dir / "Connect.ini", list, 46000.25, comment), TFileResult::Done);
    const Bytes saved = ReadFile(dir / "Connect.ini");
    const std::string text(saved.begin(), saved.end());
    EXPECT_EQ(text.find("IP Address-2="), std::string::npos);
    EXPECT_NE(text.find("IP Address-3=10.0.0.9"), std::string::npos);

    TMemoryStream loaded;
    ASSERT_EQ(LoadIPConnectionList(dir / "Connect.ini", loaded, comment), TFileResult::Done);
    EXPECT_EQ(DwordAt(loaded, 20), 0x0A000009u); // packed up by one
    // Loading pads names with spaces where the records made by Entry have zeros. The loaded list
    // thus differs from the original in padding and in the closed gap, and the byte comparisons
    // below start from the loaded list.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(loaded.Memory() + 8), 12), "Studio A    ");
    // Saving what was loaded gives the same file again, byte for byte.
    ASSERT_EQ(SaveIPConnectionList(dir / "Again.ini", loaded, 46000.25, comment), TFileResult::Done);
    TMemoryStream again;
    ASSERT_EQ(LoadIPConnectionList(dir / "Again.ini", again, comment), TFileResult::Done);
    EXPECT_EQ(again.Bytes(), loaded.Bytes());
    ASSERT_EQ(SaveIPConnectionList(dir / "Third.ini", again, 46000.25, comment), TFileResult::Done);
    EXPECT_EQ(ReadFile(dir / "Third.ini"), ReadFile(dir / "Again.ini"));

    // A damaged or missing file is refused, the list kept.
    WriteFile(dir / "bad.ini", Bytes {0x00, 0xFF, 0x13, 0x37});
    EXPECT_EQ(LoadIPConnectionList(dir / "bad.ini", loaded, comment), TFileResult::CannotOpen);
    EXPECT_EQ(LoadIPConnectionList(dir / "missing.ini", loaded, comment), TFileResult::CannotOpen);
    EXPECT_EQ(comment, "Cannot open:   " + (dir / "missing.ini"));
    // The list still equals its saved copy after two refused loads, so a refusal leaves no partial
    // result behind.
    EXPECT_EQ(loaded.Bytes(), again.Bytes());
    EXPECT_EQ(SaveIPConnectionList(dir / "no/folder/Connect.ini", list, 0, comment), TFileResult::CannotCreate);

    // Adding a file to the list it came from adds nothing.
    ASSERT_EQ(AddIPConnectionListFile(dir / "Connect.ini", loaded, comment), TFileResult::Done);
    EXPECT_EQ(CountIPConnections(loaded), 4);
    EXPECT_EQ(comment, (dir / "Connect.ini") + "  file loaded.");

    // A full list takes nothing more, and says how many entries did not fit.
    TMemoryStream full;
    full.SetSize(TIpConnectionList::Size);
    for (uint32_t k = 0; k < 256; ++k) {
        // All 256 addresses are non-zero, so no record counts as free, and they differ from each
        // other and from those in the file. The four connections of the file therefore fail for
        // lack of room and not as duplicates.
        const std::string e = Entry(0x0B000000 + k, 7000 + k, "");
        std::memcpy(full.Memory() + 20 * k, e.data(), 20);
    }
    const Bytes before = full.Bytes();
    ASSERT_EQ(AddIPConnectionListFile(dir / "Connect.ini", full, comment), TFileResult::Done);
    EXPECT_EQ(full.Bytes(), before);
    EXPECT_EQ(comment, (dir / "Connect.ini") + "  file loaded.     " + ConnectionListFullText + "  4 connection(s) not added.");
}

// ---- the machines against the emulator ---------------------------------------------

class IpProgramming : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The times are shortened before any machine runs, as the erase waits would otherwise last
        // minutes.
        ShortenTimes(dev);
        ctx.SelectedOutput = 2;
        ctx.ProgramDir = dir.path.string();
        // The context holds pointers to the fixture's own streams. A test fills or changes a
        // stream directly, and what a run reads back appears in the same member.
        ctx.ConnectionList = &list;
        ctx.InserterProgram = &inserterProgram;
        report = TableReport(dir);
        ctx.TableReport = &report;
        // Inserters are numbered from 1 and slot 0 is left alone. Start addresses count blocks of
        // 256 bytes, so inserter 1 starts at 0, inserter 2 at 1024 and inserter 12 at 11264.
        for (int m = 1; m <= 12; ++m)
            ctx.Inserters[static_cast<size_t>(m)].StartAddress = (m - 1) * 1024;
        rctx.SelectedOutput = 2;
        rctx.ProgramDir = dir.path.string();
        rctx.PidFilterProgram = &readProgram;
        rctx.InserterProgram = &readInserter;
    }

    // Must be declared before driver, which keeps a reference to it and reads its port while being
    // constructed; members are initialised in the order of declaration.
    emu::DeviceEmulator dev {emu::Kind::IpRemultiplexer};
    devtest::MachineDriver driver {dev};
    TempDir dir;
    TMemoryStream list, inserterProgram, report, readProgram, readInserter;
    TIpProgrammerContext ctx;
    TReadBackContext rctx;
};

TEST_F(IpProgramming, PidFilterLoadedAndReadBack)
{
    TIpProgrammingMachine m(ctx);
    const TMemoryStream program = PidFilterProgram();
    // The start call returns the first action, and the driver carries the run on from there
    // through exchanges, hand-offs and timer steps. StatusText then explains a failed assertion.
    ASSERT_EQ(driver.Run(m, m.StartPidFilterLoad(program)), TProgrammerOutcome::Succeeded) << m.StatusText();
    EXPECT_EQ(m.StatusText(), "PID Filter - 2 successfully programmed.");
    // The device holds the load list: the entries, then one placeholder per free port.
    const emu::IpState s = dev.Ip();
    ASSERT_EQ(s.Memory.PidFilters[1].size(), static_cast<size_t>(m.LoopCount()));
    // Seven entries on three different ports leave 2048 - 3 = 2045 free ports, so the device must
    // hold 2052 words.
    EXPECT_EQ(m.LoopCount(), 7 + 2048 - 3);
    // The emulator counts outputs from 0: index 1 is output 2, the selected one. Index 0 shows
    // that the neighbouring output was not written.
    EXPECT_TRUE(s.Memory.PidFilters[0].empty());
    EXPECT_EQ(s.Memory.PidFilters[1][1].Out & 0x1FFF, 0x501);
    // The last word is a placeholder, recognised by bit 0x2000 in 0xA000.
    EXPECT_EQ(s.Memory.PidFilters[1].back().Out, 0xA000);

    TReadBackMachine r(rctx);
    ASSERT_EQ(driver.Run(r, r.StartPidFilterRead()), TReadBackOutcome::Succeeded) << r.StatusText();
    // The same entries after the read-back's arrangement; the device marks the
    // PID-0 word of a port with a program, so output PIDs are compared.
    EXPECT_EQ(Entries(readProgram), Entries(program));
    // The header plus seven entries: the 2045 placeholders of the device are gone from the program
    // read back.
    EXPECT_EQ(readProgram.Size(), 256 + 7 * 6);
}

TEST_F(IpProgramming, ConnectionListLoadedAndReadBack)
{
    // The machine reaches the list through the pointer in ctx, so it has to be filled before the
    // start call.
    list = ConnectionList();
    TIpProgrammingMachine m(ctx);
    ASSERT_EQ(driver.Run(m, m.StartConnectionListLoad(1)), TProgrammerOutcome::Succeeded) << m.StatusText();
    EXPECT_EQ(m.StatusText(), "IP Connection Manager successfully beprogrammed.");
    const emu::IpState s = dev.Ip();
    ASSERT_EQ(s.Memory.Connections.size(), 5u);
    EXPECT_TRUE(s.Memory.ListClosed);
    EXPECT_EQ(s.Memory.Connections[0].Type, 1); // IGMP entries first
    // The device's type numbers differ from those in the list's port word: IGMP is type 1 here but
    // 0x20000 in the list.
    EXPECT_EQ(s.Memory.Connections[2].Type, 2);
    // Connections are numbered from 0, so the fifth one carries 4.
    EXPECT_EQ(s.Memory.Connections[4].Number, 4);

    // What was sent, in the device's order: IGMP entries keep their type, the
    // others come back as plain ports.
    TMemoryStream expected = ConnectionList();
    SortConnectionList(expected, 2);
    for (int k = 0; k < 256; ++k) {
        // The word at byte 4 of a record holds the port in its low 16 bits and the type above.
        // Unused records are zero and stay so, which allows the loop to cover all 256.
        const uint32_t w = DwordAt(expected, k * 20 + 4);
        if ((w & 0x30000) != 0x20000)
            SetDwordAt(expected, k * 20 + 4, w & 0xFFFF);
    }
    TIpProgrammingMachine rb(ctx);
    ASSERT_EQ(driver.Run(rb, rb.StartConnectionListReadBack()), TProgrammerOutcome::Succeeded) << rb.StatusText();
    EXPECT_EQ(rb.StatusText(), "IP Connection Manager program successfully red back.");
    // The read-back has replaced the list the test loaded. Comparing the whole stream also proves
    // that nothing is left in the records behind the fifth.
    EXPECT_EQ(list.Bytes(), expected.Bytes());
}

TEST_F(IpProgramming, PsiInsertersLoadedAndReadBack)
{
    for (int m = 1; m <= 4; ++m)
        ctx.Inserters[static_cast<size_t>(m)] = {true, true, false, (m - 1) * 1024, 0};
    ctx.Inserters[5].Enabled = true; // switched on, not reprogrammed
    ctx.InserterResult[3] = 2;       // an earlier failure's lamp
    TIpProgrammingMachine m(ctx);
    ASSERT_EQ(driver.Run(m, m.StartPsiInserterLoad()), TProgrammerOutcome::Succeeded) << m.StatusText();
    EXPECT_EQ(m.StatusText(), "PSI Inserter programming process successfully completed.    (Green - OK,   Yellow - "
                              "Program not found,   Red - Size of program is to large)");
    EXPECT_EQ(ctx.InserterResult[3], 1); // no NIT in the report: the empty program
    // 0 stands for the loaded program, 1 for one that was not found and 2 for one that is too
    // large.
    EXPECT_EQ(ctx.InserterResult[1], 0);
    EXPECT_FALSE(ctx.Inserters[4].Enabled); // TDT-TOT: empty program, switched off

    const emu::IpState s = dev.Ip();
    EXPECT_TRUE(s.Memory.Inserters[1][0].On);
    EXPECT_TRUE(s.Memory.Inserters[1][1].On);
    EXPECT_FALSE(s.Memory.Inserters[1][3].On);
    // Inserter 5 had only its switch set, so the run must pass the on state to the device without
    // a program having been loaded for it.
    EXPECT_TRUE(s.Memory.Inserters[1][4].On);
    // These two counters catch a wrong address and a block written before its sector was erased,
    // which the final contents alone might not show.
    EXPECT_EQ(s.Memory.WritesOutsideArea, 0u);
    EXPECT_EQ(s.Memory.WritesUnerased, 0u);

    // Read back the PAT-PMT and SDT inserters: the companion TS files are the
    // loaded ones, byte for byte.
    for (int k : {1, 2}) {
        // The file names carry 201 and 202 for inserters 1 and 2 of output 2.
        const std::string number = std::to_string(200 + k);
        TReadBackMachine r(rctx);
        ASSERT_EQ(driver.Run(r, r.StartPsiRead(k)), TReadBackOutcome::Succeeded) << r.StatusText();
        const Bytes loaded = ReadFile(dir / ("IP_PGM/PSI_PGM/Oins_" + number + ".ts"));
        const Bytes readBack = ReadFile(dir / ("IP_PGM/PSI_PGM/RbackPSI/Roin_" + number + ".ts"));
        // Without this check two empty results would compare as equal.
        ASSERT_FALSE(loaded.empty());
        EXPECT_EQ(readBack, loaded);
        // The load stored the number of blocks in the context, so the read-back must give exactly
        // that many blocks of 256 bytes.
        EXPECT_EQ(readInserter.Size(), ctx.Inserters[static_cast<size_t>(k)].ProgramBlocks * 256);
    }
    const auto programs = DecodePat(ReadFile(dir / "IP_PGM/PSI_PGM/RbackPSI/Roin_201.ts"));
    // The network entry is at index 0, so the services start at index 1.
    ASSERT_EQ(programs.size(), 3u); // the network entry and two services
    EXPECT_EQ(programs[1].first, 101);
    EXPECT_EQ(programs[1].second, 0x100);
    EXPECT_EQ(programs[2].first, 102);
    EXPECT_EQ(programs[2].second, 0x200);
}

TEST_F(IpProgramming, EraseAllWaitsForTheDevice)
{
    TIpProgrammingMachine m(ctx);
    ASSERT_EQ(driver.Run(m, m.StartEraseAllPidFilters()), TProgrammerOutcome::Succeeded) << m.StatusText();
    EXPECT_EQ(m.StatusText(), "PID Filter - 1 ... 4 successfully erased");
    // The same machine object is started again after a finished run, so a start must not depend on
    // what the previous run left in it.
    ASSERT_EQ(driver.Run(m, m.StartEraseAllPsiInserters()), TProgrammerOutcome::Succeeded) << m.StatusText();
    EXPECT_EQ(m.StatusText(), "PSID Inserter - 1 ... 4 successfully erased");
}

// ---- a misbehaving device ---------------------------------------------------------------

struct FaultCase {
    const char* name;
    emu::Faults faults;
    bool allFail = false; // every run must fail
};

// Each fault case is a test of its own and gets a newly built emulator, directory and set of
// contexts, so the damage done by one fault does not reach the next case.
class IpProgrammingFaults : public IpProgramming, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(IpProgrammingFaults, NeverReportsSuccessFalsely)
{
    // Every run either fails with a message, or succeeds with the device (or
    // the read-back) holding exactly what the run was to put there.
    const FaultCase& fc = GetParam();
    for (int m = 1; m <= 2; ++m)
        ctx.Inserters[static_cast<size_t>(m)] = {true, true, false, (m - 1) * 1024, 0};
    const TMemoryStream program = PidFilterProgram();
    {
        // A good list is put into the device before any fault is set, so the runs below start from
        // a known state.
        list = ConnectionList();
        TIpProgrammingMachine m(ctx);
        ASSERT_EQ(driver.Run(m, m.StartConnectionListLoad(0)), TProgrammerOutcome::Succeeded);
    }
    TMemoryStream sentList = ConnectionList();
    SortConnectionList(sentList, 2);

    // Reads the emulator's state anew on each call and leaves out the placeholders, marked by bit
    // 0x2000. The result has the same form as Entries(program), so the two can be compared
    // directly.
    auto deviceEntries = [&] {
        std::multiset<Tuple> out;
        const emu::IpState s = dev.Ip();
        for (const emu::IpPidEntry& e : s.Memory.PidFilters[1])
            if (!(e.Out & 0x2000))
                out.insert({e.In & 0x1FFFu, e.Out & 0x1FFFu, e.Port});
        return out;
    };
    // Pairs a job with a check that looks at the emulator or at the list read back, not at what
    // the machine says about itself.
    struct Run {
        const char* what;
        std::function<TProgrammerOutcome(TIpProgrammingMachine&)> go;
        std::function<bool(TIpProgrammingMachine&)> done; // the job is really done
    };
    // The order matters: the runs share the device, the list and ctx, and each finds what the one
    // before it left. The list is loaded before it is read back.
    const Run runs[] = {
        {"PID filter", [&](TIpProgrammingMachine& m) { return driver.Run(m, m.StartPidFilterLoad(program)); },
         [&](TIpProgrammingMachine& m) {
             const auto held = dev.Ip().Memory.PidFilters[1];
             // The expectations repeat the returned condition so that a mismatch shows the actual
             // numbers and entries, not just a false result.
             EXPECT_EQ(static_cast<int32_t>(held.size()), m.LoopCount());
             EXPECT_EQ(deviceEntries(), Entries(program));
             return static_cast<int32_t>(held.size()) == m.LoopCount() && deviceEntries() == Entries(program);
         }},
        {"list",
         [&](TIpProgrammingMachine& m) {
             // The list is filled anew so that the load gets the same five entries whatever
             // happened to the stream before.
             list = ConnectionList();
             return driver.Run(m, m.StartConnectionListLoad(0));
         },
         [&](TIpProgrammingMachine&) {
             const emu::IpState s = dev.Ip();
             return s.Memory.ListClosed && s.Memory.Connections.size() == 5;
         }},
        {"list read-back", [&](TIpProgrammingMachine& m) { return driver.Run(m, m.StartConnectionListReadBack()); },
         [&](TIpProgrammingMachine&) {
             const emu::IpState s = dev.Ip();
             // The counts are compared first, so that the loop below only visits records that both
             // sides have. The addresses must then agree in the device's own order.
             if (CountIPConnections(list) != static_cast<int>(s.Memory.Connections.size()))
                 return false;
             for (size_t k = 0; k < s.Memory.Connections.size(); ++k)
                 if (DwordAt(list, static_cast<int64_t>(k) * 20) != s.Memory.Connections[k].Address)
                     return false;
             return true;
         }},
        {"PSI", [&](TIpProgrammingMachine& m) { return driver.Run(m, m.StartPsiInserterLoad()); },
         [&](TIpProgrammingMachine&) {
             const emu::IpState s = dev.Ip();
             size_t blocks = 0;
             for (int k = 1; k <= 2; ++k)
                 blocks += static_cast<size_t>(ctx.Inserters[static_cast<size_t>(k)].ProgramBlocks);
             // Both programs must be there completely: the blocks held by output 2 have to equal
             // the sum of the two program lengths, and both inserters must be on.
             return s.Memory.PsiBlocks[1].size() == blocks && s.Memory.Inserters[1][0].On && s.Memory.Inserters[1][1].On;
         }},
        {"erase all", [&](TIpProgrammingMachine& m) { return driver.Run(m, m.StartEraseAllPidFilters()); },
         [&](TIpProgrammingMachine&) {
             const emu::IpState s = dev.Ip();
             // An empty filter is not enough. The erase must also have run out its time, so a
             // success reported while the device is still busy is caught.
             return s.Memory.PidFilters[1].empty() && std::chrono::steady_clock::now() >= s.Memory.PidBusyUntil[1];
         }},
    };
    int failed = 0;
    for (const Run& run : runs) {
        dev.SetFaults(fc.faults);
        TIpProgrammingMachine m(ctx);
        const TProgrammerOutcome o = run.go(m);
        // The fault is removed as soon as the run ends, so it does not reach whatever talks to the
        // device next.
        dev.SetFaults({});
        if (fc.faults.DelayMs > 0) // let the late answers pass
            std::this_thread::sleep_for(std::chrono::milliseconds(fc.faults.DelayMs + 200));
        // Running means that the driver used up its ticks without the machine reaching an end. A
        // failed run is acceptable under a fault, a hanging one is not.
        ASSERT_NE(o, TProgrammerOutcome::Running) << run.what;
        EXPECT_FALSE(m.StatusText().empty()) << run.what;
        if (o == TProgrammerOutcome::Succeeded) {
            EXPECT_TRUE(run.done(m)) << run.what << " reported success: " << m.StatusText();
        } else {
            ++failed;
        }
        if (fc.allFail) {
            EXPECT_EQ(o, TProgrammerOutcome::Failed) << run.what << ": " << m.StatusText();
        }
    }

    // The read-back machine likewise: the PID filter (after a correct load) and
    // the PAT-PMT inserter.
    {
        // The runs above may have left the device half programmed. Both loads are repeated without
        // a fault, so what is read below is known to be right and any difference comes from the
        // reading.
        TIpProgrammingMachine m(ctx);
        ASSERT_EQ(driver.Run(m, m.StartPidFilterLoad(program)), TProgrammerOutcome::Succeeded);
        TIpProgrammingMachine p(ctx);
        ASSERT_EQ(driver.Run(p, p.StartPsiInserterLoad()), TProgrammerOutcome::Succeeded);
    }
    for (int k = 0; k < 2; ++k) {
        // The results of earlier work are cleared, so old contents cannot pass for a successful
        // read.
        readProgram.Clear();
        readInserter.Clear();
        dev.SetFaults(fc.faults);
        TReadBackMachine r(rctx);
        // Only the chosen start call is made: the PID filter in the first round, inserter 1 in the
        // second.
        const TReadBackOutcome o = driver.Run(r, k == 0 ? r.StartPidFilterRead() : r.StartPsiRead(1));
        dev.SetFaults({});
        if (fc.faults.DelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(fc.faults.DelayMs + 200));
        const char* what = k == 0 ? "PID read" : "PSI read";
        ASSERT_NE(o, TReadBackOutcome::Running) << what;
        if (o == TReadBackOutcome::Succeeded) {
            if (k == 0) {
                EXPECT_EQ(Entries(readProgram), Entries(program)) << what;
            }
            else {
                EXPECT_EQ(ReadFile(dir / "IP_PGM/PSI_PGM/RbackPSI/Roin_201.ts"),
                          ReadFile(dir / "IP_PGM/PSI_PGM/Oins_201.ts"))
                    << what;
            }
        } else {
            ++failed;
        }
        if (fc.allFail) {
            EXPECT_EQ(o, TReadBackOutcome::Failed) << what << ": " << r.StatusText();
        }
    }
    // The fault is felt: something fails, unless a copy of an answer is all.
    if (!fc.faults.Duplicate) {
        // The count covers the five programming runs and both reads. One failure among the seven
        // is enough, since a short run may end before a fault that begins later can touch it.
        EXPECT_GT(failed, 0);
    }
}

emu::Faults Silent(size_t from) { return {.Silent = true, .FromAnswer = from}; }
// 700 ms is longer than the 400 ms the driver waits by default. The fault test sleeps for this
// delay plus 200 ms after a run.
emu::Faults Delayed(size_t from) { return {.DelayMs = 700, .FromAnswer = from}; }
// Cuts answers to the given number of bytes. The suite uses 20, and 200 for a case not marked
// allFail: there a run may still succeed, and its result is then checked like any other.
emu::Faults Truncated(size_t to, size_t from) { return {.TruncateTo = to, .FromAnswer = from}; }
emu::Faults Duplicated() { return {.Duplicate = true}; }

// The last argument turns the case name into the test name. GoogleTest requires such names to be
// unique and made of letters, digits and underscores, so new cases must follow that.
INSTANTIATE_TEST_SUITE_P(Answers, IpProgrammingFaults,
                         ::testing::Values(FaultCase {"SilentFromTheStart", Silent(0), true},
                                           FaultCase {"SilentMidRun", Silent(3)},
                                           FaultCase {"DelayedFromTheStart", Delayed(0), true},
                                           FaultCase {"DelayedMidRun", Delayed(3)},
                                           FaultCase {"TruncatedToTheHead", Truncated(20, 0), true},
                                           FaultCase {"TruncatedMidRun", Truncated(20, 3)},
                                           FaultCase {"TruncatedStatusAnswers", Truncated(200, 0)},
                                           FaultCase {"Duplicated", Duplicated()}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- frames and limits, seen from the device's side ----------------------------------

namespace {

// The programming-unit blocks (E0) of the frames the emulator received.
std::vector<std::vector<uint8_t>> ProgrammingBlocks(const std::vector<emu::Datagram>& log, uint8_t command)
{
    // A frame is walked from byte 22 as a chain of blocks, each a tag byte, a big-endian 16-bit
    // length and that many bytes of content. E0 00 01 03 is tag E0 with length 1 and content 03,
    // and the next block starts four bytes on.
    std::vector<std::vector<uint8_t>> out;
    for (const emu::Datagram& d : log)
        for (size_t p = 22; p + 3 <= d.Bytes.size();) {
            const size_t len = static_cast<size_t>(d.Bytes[p + 1] << 8 | d.Bytes[p + 2]);
            // The content is copied only if it lies wholly inside the frame and is not empty,
            // because its first byte is the command compared here.
            if (d.Bytes[p] == 0xE0 && len > 0 && p + 3 + len <= d.Bytes.size() && d.Bytes[p + 3] == command)
                out.emplace_back(d.Bytes.begin() + static_cast<std::ptrdiff_t>(p + 3),
                                 d.Bytes.begin() + static_cast<std::ptrdiff_t>(p + 3 + len));
            // The step is at least 3 even for a block of length 0, so the walk always ends.
            p += 3 + len;
        }
    return out;
}

size_t FramesWith(const std::vector<emu::Datagram>& log, uint8_t command)
{
    // Counts frames, not blocks: only the first block is looked at, with its tag at byte 22 and
    // its command at byte 25. A frame with 100 such blocks counts once.
    size_t n = 0;
    for (const emu::Datagram& d : log)
        if (d.Bytes.size() > 25 && d.Bytes[22] == 0xE0 && d.Bytes[25] == command)
            ++n;
    return n;
}

} // namespace

TEST_F(IpProgramming, EmptyProgramsStillReachTheDevice)
{
    // An empty PID filter program: 2048 placeholders in 21 frames of at most 100.
    TMemoryStream empty;
    empty.SetSize(256);
    TIpProgrammingMachine m(ctx);
    ASSERT_EQ(driver.Run(m, m.StartPidFilterLoad(empty)), TProgrammerOutcome::Succeeded) << m.StatusText();
    const auto log = dev.Log();
    EXPECT_EQ(FramesWith(log, 0x11), 21u);
    EXPECT_EQ(ProgrammingBlocks(log, 0x11).size(), 2048u);
    // 2048 = 20 * 100 + 48, so twenty frames have the full size of 1126 bytes and the last one is
    // shorter.
    size_t full = 0;
    for (const emu::Datagram& d : log)
        full += d.Bytes.size() == 1126 ? 1 : 0;
    EXPECT_EQ(full, 20u);

    // An empty connection list: one frame that clears and closes.
    list.SetSize(8192);
    TIpProgrammingMachine l(ctx);
    ASSERT_EQ(driver.Run(l, l.StartConnectionListLoad(0)), TProgrammerOutcome::Succeeded) << l.StatusText();
    const std::vector<emu::Datagram> all = dev.Log();
    // The reference points into the copy of the log held in all, which has to outlive it.
    const std::vector<uint8_t>& last = all.back().Bytes;
    // 22 bytes ahead of the blocks, then two blocks of 4 bytes: tag E0 with content 03 and tag 03
    // with content 01.
    ASSERT_EQ(last.size(), 30u);
    EXPECT_EQ(std::vector<uint8_t>(last.begin() + 22, last.end()),
              (std::vector<uint8_t> {0xE0, 0x00, 0x01, 0x03, 0x03, 0x00, 0x01, 0x01}));
    EXPECT_TRUE(dev.Ip().Memory.ListClosed);
}

TEST_F(IpProgramming, UserProgramSectorsAndAreaLimits)
{
    // A user program of 8 blocks at block 1020 erases sectors 1 and 2.
    TMemoryStream eight;
    eight.SetSize(8 * 256);
    for (int k = 0; k < 8; ++k)
        WriteEmptyProgramSlot(eight.Memory() + 256 * k);
    // The base name and the number 5 make user_5.doi, the file the callback below returns.
    ASSERT_GT(SavePsiProgramFile(dir / "user_", 5, eight, "", 0), 0);
    // Stands in for the file dialog. It also checks that the title asks for the right kind of
    // program.
    ctx.ChooseUserProgram = [&](int32_t, const AnsiString& title) -> std::optional<std::string> {
        EXPECT_EQ(title, "Load user defined PAT-PMT Inserter program from ...");
        return dir / "user_5.doi";
    };
    // Blocks 1020 to 1027 lie on both sides of block 1024, so the eight blocks touch two sectors
    // although they would fit into one.
    ctx.Inserters[1] = {true, true, true, 1020, 0};
    ctx.Inserters[2].StartAddress = 1028; // the area holds exactly 8 blocks
    // The other inserters are moved to 4099 and above, so inserter 2 alone sets the end of the
    // area: 1028 - 1020 = 8 blocks.
    for (int m = 3; m <= 12; ++m)
        ctx.Inserters[static_cast<size_t>(m)].StartAddress = 4096 + m;
    TIpProgrammingMachine m(ctx);
    ASSERT_EQ(driver.Run(m, m.StartPsiInserterLoad()), TProgrammerOutcome::Succeeded) << m.StatusText();
    EXPECT_EQ(ctx.Inserters[1].ProgramBlocks, 8);
    EXPECT_EQ(ctx.InserterResult[1], 0);
    std::vector<int> sectors;
    for (const auto& b : ProgrammingBlocks(dev.Log(), 0x23))
        sectors.push_back(b[2]);
    EXPECT_EQ(sectors, (std::vector<int> {1, 2}));
    // One write per block of the program: all eight went out, the last one right up to the limit.
    EXPECT_EQ(ProgrammingBlocks(dev.Log(), 0x21).size(), 8u);

    // One block more than the area: the empty program, a red lamp.
    ctx.Inserters[2].StartAddress = 1027;
    TIpProgrammingMachine tooLarge(ctx);
    // The area is now 1027 - 1020 = 7 blocks for a program of eight. The run as a whole still
    // succeeds; the refusal shows only in this inserter's result, its length of one block and its
    // switch.
    ASSERT_EQ(driver.Run(tooLarge, tooLarge.StartPsiInserterLoad()), TProgrammerOutcome::Succeeded);
    EXPECT_EQ(ctx.InserterResult[1], 2);
    EXPECT_EQ(ctx.Inserters[1].ProgramBlocks, 1);
    EXPECT_FALSE(ctx.Inserters[1].Enabled);

    // A file of another kind: the empty program, a yellow lamp.
    WriteFile(dir / "other.doi", Bytes(9000, 0x47));
    ctx.ChooseUserProgram = [&](int32_t, const AnsiString&) -> std::optional<std::string> { return dir / "other.doi"; };
    // The run before switched the inserter off, so it has to be switched on again for this one.
    ctx.Inserters[1].Enabled = true;
    TIpProgrammingMachine wrongKind(ctx);
    TProgrammerAction a = wrongKind.StartPsiInserterLoad();
    // The machine is stepped by hand, without the driver and without any exchange. The file is
    // chosen and judged in this first step, so the message can be checked at once.
    a = wrongKind.Step();
    EXPECT_EQ(wrongKind.StatusText(), (dir / "other.doi") + "   - file format error !");
    EXPECT_EQ(ctx.InserterResult[1], 1);
}

TEST_F(IpProgramming, SectorThatStaysBusyEndsTheRun)
{
    // Taken from the emulator's current state, which keeps the time scale set in SetUp; only the
    // sector erase time changes.
    emu::IpState s = dev.Ip();
    s.Memory.SectorEraseMs = 20000000; // busy far beyond the nine polls
    dev.SetIp(s);
    ctx.Inserters[1] = {true, true, false, 0, 0};
    TIpProgrammingMachine m(ctx);
    ASSERT_EQ(driver.Run(m, m.StartPsiInserterLoad()), TProgrammerOutcome::Failed);
    EXPECT_EQ(m.StatusText(), "Block erasing error (Timeout) !   Programming process aborted !");
    // No block may be written while the erase is unfinished, so the device must still hold nothing
    // for this output.
    EXPECT_TRUE(dev.Ip().Memory.PsiBlocks[1].empty());
}

TEST_F(IpProgramming, UserBreakStopsThePsiLoad)
{
    // The break is already set when the run starts, so the machine has to notice it before its
    // first frame.
    ctx.UserBreak = true;
    TIpProgrammingMachine m(ctx);
    // Stopped is an outcome apart from Failed, so a break by the user is not reported as a device
    // error.
    EXPECT_EQ(driver.Run(m, m.StartPsiInserterLoad()), TProgrammerOutcome::Stopped);
    EXPECT_EQ(m.StatusText(), "Stop !     User break !");
    // The emulator has received no frame at all, so the break left the device as it was.
    EXPECT_EQ(dev.LogCount(), 0u);
}
