// The PAT, PMT, SDT and NIT compilers: golden sections, packet cutting, control
// bytes, sizing of the PAT-PMT program area and refusal of oversized sections.
#include "fixtures/TableFixture.h"

#include "construction/PsiInserter.h"
#include "construction/TableCompilers.h"
#include "construction/TableReport.h"

#include <gtest/gtest.h>

using namespace tabfix;
namespace SP = TStreamParameters;
namespace TP = TTableProgram;

namespace {

// A report with the values the golden bytes below rest on: id 1001 appears as 03 E9, version 1 as
// C3 (two reserved bits, the version, current_next_indicator), and the repetitions 100, 1500 and
// 2000 as the waits 00 64, 05 DC and 07 D0.
TMemoryStream FreshReport()
{
    TMemoryStream r;
    InitTableReport(r, 1, "", 0);
    SetDwordAt(r, SP::TransportStreamId, 1001);
    for (int64_t f : {SP::PatVersion, SP::PmtVersion, SP::SdtVersion, SP::NitVersion})
        SetDwordAt(r, f, 1);
    SetDwordAt(r, SP::PatPmtRepetition, 100);
    SetDwordAt(r, SP::SdtRepetition, 1500);
    SetDwordAt(r, SP::NitRepetition, 2000);
    SetDwordAt(r, SP::NetworkId, 1001);
    return r;
}

int64_t Program(const TMemoryStream& r, int64_t pointer) { return Area(r, pointer); }
// A program area opens with a header of 0x400 bytes; its slots of 0x100 bytes follow, with k
// counted from 0.
Bytes Slot(const TMemoryStream& r, int64_t program, int k) { return GetBytes(r, program + 0x400 + 0x100 * k, 256); }
// The control bytes behind the packet: 0, the wait with its high byte first, and the flag for
// automatic continuity.
Bytes Control(const Bytes& slot) { return Bytes(slot.begin() + 204, slot.begin() + 208); }

// Writes L as given, without checking it, so a test can ask for a length that is too short or too
// long.
void SetHeader(TMemoryStream& r, int64_t pointer, uint32_t tableId, uint32_t pid, uint32_t L)
{
    const int64_t a = Area(r, pointer);
    SetDwordAt(r, a + TTableReport::HeaderMode, 0x80000000u);
    SetDwordAt(r, a + TTableReport::HeaderTableId, tableId);
    SetDwordAt(r, a + TTableReport::HeaderPid, pid);
    SetDwordAt(r, a + TTableReport::HeaderSectionLength, L);
}

} // namespace

TEST(TableCompilers, EmptyPatGoldenPacket)
{
    TMemoryStream r = FreshReport();
    const TCompileResult res = CompilePATProgram(r);
    EXPECT_TRUE(res.Ok);
    const int64_t q = Program(r, TTableReport::PatPmtProgramPointer);
    EXPECT_EQ(DwordAt(r, q + TP::PacketCount), 1u);
    const Bytes s = Slot(r, q, 0);
    // After the packet header and the pointer_field 00 comes the section: table_id 00,
    // section_length 0x0D, id, version and section numbers, then the entry for program 0 with PID
    // 0x10, and the CRC. The length 13 is 5 bytes of header, 4 of entry and 4 of CRC, so the
    // section ends at byte 21 and stuffing follows.
    const Bytes head = {0x47, 0x40, 0x00, 0x10, 0x00, 0x00, 0xB0, 0x0D, 0x03, 0xE9, 0xC3, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x10, 0x54, 0x32, 0x27, 0xF5};
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 21), head);
    for (int i = 21; i < 188; ++i)
        ASSERT_EQ(s[i], 0xFF) << i;
    for (int i = 188; i < 204; ++i)
        ASSERT_EQ(s[i], 0) << i;
    EXPECT_EQ(Control(s), (Bytes{0x00, 0x00, 0x64, 0x01}));
    // Continuation slots are written all the same.
    const Bytes s1 = Slot(r, q, 1);
    // Slot 1 has no start bit and no pointer_field, so its stuffing begins at byte 4. The packet
    // count of 1 keeps it out of the program.
    EXPECT_EQ(Bytes(s1.begin(), s1.begin() + 5), (Bytes{0x47, 0x00, 0x00, 0x10, 0xFF}));
    EXPECT_EQ(Control(s1), (Bytes{0, 0, 0, 1}));
}

// Both headers ask for length 0, and the sections come out with 9, the least that holds 5 bytes of
// header and the 4 of the CRC.
TEST(TableCompilers, SdtAndNitGoldenSections)
{
    TMemoryStream r = FreshReport();
    SetHeader(r, TTableReport::SdtPointer, 0x42, 17, 0);
    SetHeader(r, TTableReport::NitPointer, 0x40, 16, 0);
    SetDwordAt(r, Area(r, TTableReport::SdtPointer) + TTableReport::HeaderSourcePort, 58000);
    EXPECT_TRUE(CompileSDTProgram(r).Ok);
    EXPECT_TRUE(CompileNITProgram(r).Ok);
    const int64_t sdt = Program(r, TTableReport::SdtProgramPointer);
    const Bytes s = Slot(r, sdt, 0);
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 17),
              (Bytes{0x47, 0x40, 0x11, 0x10, 0x00, 0x42, 0xB0, 0x09, 0x03, 0xE9, 0xC3, 0x00, 0x00, 0x5A, 0xD1, 0xFD, 0xEB}));
    EXPECT_EQ(Control(s), (Bytes{0x00, 0x05, 0xDC, 0x01}));
    EXPECT_EQ(DwordAt(r, sdt + TP::ModeWord), 0x80000000u);
    EXPECT_EQ(DwordAt(r, sdt + TP::SourcePort), 58000u);
    const Bytes n = Slot(r, Program(r, TTableReport::NitProgramPointer), 0);
    EXPECT_EQ(Bytes(n.begin() + 5, n.begin() + 17),
              (Bytes{0x40, 0xB0, 0x09, 0x03, 0xE9, 0xC3, 0x00, 0x00, 0xED, 0x92, 0x44, 0x7F}));
    EXPECT_EQ(Control(n), (Bytes{0x00, 0x07, 0xD0, 0x01}));
}

TEST(TableCompilers, PacketCountsAndContinuationSlots)
{
    // The first packet has 183 bytes for the section after its pointer_field, 3 of which go to the
    // bytes before section_length's count begins, so it holds lengths up to 180. Further packets
    // add 184 each, which puts the limits at 364, 548, 732, 916 and 1100.
    const std::pair<int32_t, int32_t> table[] = {{0, 1},   {180, 1}, {181, 2}, {364, 2}, {365, 3},  {548, 3},
                                                 {549, 4}, {732, 4}, {733, 5}, {916, 5}, {917, 6}, {1100, 6}};
    for (auto [L, n] : table)
        EXPECT_EQ(PacketCountForSectionLength(L), n) << L;

    TMemoryStream r = FreshReport();
    // 1021 is the longest section_length accepted, a section of 1024 bytes in all. Taking off 5
    // bytes of header and 4 of CRC leaves the 1012 body bytes used here.
    SetHeader(r, TTableReport::SdtPointer, 0x42, 17, 1021);
    const int64_t area = Area(r, TTableReport::SdtPointer);
    Bytes body(1012);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>(i);
    PutBytes(r, area + 0x400, body);
    ASSERT_TRUE(CompileSDTProgram(r).Ok);
    const int64_t p = Program(r, TTableReport::SdtProgramPointer);
    EXPECT_EQ(DwordAt(r, p + TP::PacketCount), 6u);
    // The section runs on through the slots: slot k carries section bytes after
    // 183 + 184 (k - 1); its header has no payload_unit_start_indicator.
    Bytes section;
    for (int k = 0; k < 6; ++k) {
        const Bytes s = Slot(r, p, k);
        EXPECT_EQ(Bytes(s.begin(), s.begin() + 4), (Bytes{0x47, static_cast<uint8_t>(k ? 0x00 : 0x40), 0x11, 0x10}));
        // The wait of 1500 stands in the first packet alone; the packets that continue the section
        // follow with wait 0.
        EXPECT_EQ(Control(s), (Bytes{0, static_cast<uint8_t>(k ? 0 : 0x05), static_cast<uint8_t>(k ? 0 : 0xDC), 1}));
        // Joins the payloads again, leaving out 5 bytes in slot 0, where the pointer_field stands,
        // and 4 in the others.
        section.insert(section.end(), s.begin() + (k ? 4 : 5), s.begin() + 188);
    }
    // Cuts off the stuffing of the last packet, which would spoil the CRC check.
    section.resize(3 + 1021);
    EXPECT_EQ(Bytes(section.begin() + 8, section.begin() + 8 + 1012), body);
    // The CRC of a section taken together with its own CRC bytes is 0, so the check needs no
    // expected value.
    EXPECT_EQ(Crc32Mpeg2(section.data(), section.size()), 0u);
}

TEST(TableCompilers, ShortLengthsVersionAndPatMode)
{
    TMemoryStream r = FreshReport();
    // The version field has five bits, so 33 becomes 1 and the section below shows C3.
    SetDwordAt(r, SP::PmtVersion, 33);
    SetDwordAt(r, Area(r, TTableReport::PatPointer) + TTableReport::HeaderMode, 0x80000004u);
    SetDwordAt(r, Area(r, TTableReport::PatPointer) + TTableReport::HeaderPatEntries, 1);
    PutBytes(r, Area(r, TTableReport::PatPointer) + 0x400, {0x03, 0xE8, 0xE0, 0x67});
    const int64_t cell = PmtCell(r, 1);
    SetDwordAt(r, cell + TTableReport::HeaderMode, 0x80000000u);
    SetDwordAt(r, cell + TTableReport::HeaderTableId, 2);
    SetDwordAt(r, cell + TTableReport::HeaderExtension, 1000);
    SetDwordAt(r, cell + TTableReport::HeaderPid, 103);
    SetDwordAt(r, cell + TTableReport::HeaderSectionLength, 0);
    SetDwordAt(r, cell + TTableReport::HeaderPmtSource, 0x80000002u);
    // The header's length of 0 is raised to 13, which leaves room for four body bytes. The fifth,
    // AA, lies beyond them and must not get into the section.
    PutBytes(r, cell + 0x400, {0xE1, 0x00, 0xF0, 0x00, 0xAA});
    ASSERT_TRUE(CompilePATProgram(r).Ok);
    const TCompileResult res = CompilePMTPrograms(r);
    ASSERT_TRUE(res.Ok);
    EXPECT_EQ(res.Sections, 1);
    const int64_t q = Program(r, TTableReport::PatPmtProgramPointer);
    EXPECT_EQ(DwordAt(r, q + TP::ModeWord), 0x80000001u); // mode 4 is stored as manual
    EXPECT_EQ(DwordAt(r, q + TP::PmtCount), 1u);
    const Bytes pat = Slot(r, q, 0);
    EXPECT_EQ(pat[7], 17); // 13 + 4
    // The entry for program 1000 with PID 103 follows the one for program 0, which takes bytes 13
    // to 16.
    EXPECT_EQ(Bytes(pat.begin() + 17, pat.begin() + 21), (Bytes{0x03, 0xE8, 0xE0, 0x67}));
    // Cell 0 of the area, 0x1000 bytes long, holds the PAT; PMT 1 has the cell after it.
    const Bytes pmt = Slot(r, q + 0x1000, 0);
    // Byte 17 is compared with itself because it is the first byte of the CRC, which the next
    // check covers.
    EXPECT_EQ(Bytes(pmt.begin(), pmt.begin() + 18),
              (Bytes{0x47, 0x40, 0x67, 0x10, 0x00, 0x02, 0xB0, 0x0D, 0x03, 0xE8, 0xC3, 0x00, 0x00, 0xE1, 0x00, 0xF0, 0x00,
                     pmt[17]}));
    EXPECT_EQ(Crc32Mpeg2(pmt.data() + 5, 16), 0u); // 4 body bytes, then the CRC
    EXPECT_EQ(Control(pmt), (Bytes{0, 0, 0, 1}));  // PMT packets wait 0
    EXPECT_EQ(DwordAt(r, q + 0x1000 + TP::PmtSource), 0x80000002u);
}

// The area for the PAT and PMT programs follows the number of PAT entries: 0x2000 bytes for none,
// 0x5000 for three. What lies behind it has to move along, and the pointers and the size stored at
// offset 0 have to agree with the move.
TEST(TableCompilers, PatPmtProgramAreaSizing)
{
    TMemoryStream r = FreshReport();
    const Bytes before = r.Bytes();
    CompilePATProgram(r);
    CompilePMTPrograms(r);
    EXPECT_EQ(r.Size(), 116736);
    EXPECT_EQ(DwordAt(r, 0x1050), 0x18800u);
    EXPECT_EQ(DwordAt(r, 0x1054), 0x19800u);
    EXPECT_EQ(DwordAt(r, 0x1058), 0x1A800u);

    r = FreshReport();
    // 0x19800 is the pointer's value; 0x1000 is added because pointers count from there, and 0x400
    // leads past the program's header. The mark shows whether the content moved together with its
    // pointer.
    const int64_t tailMark = 0x19800 + 0x1000 + 0x400; // a byte of the NIT program area
    r.Memory()[tailMark] = 0x5A;
    SetDwordAt(r, Area(r, TTableReport::PatPointer) + TTableReport::HeaderPatEntries, 3);
    ResizePmtArea(r, 3);
    // The PMT area lies in front of the programs, so its growth moves them as well and is kept
    // apart from the 0x3000 that the compile adds.
    const int64_t grownByPmt = r.Size() - 116736;
    CompilePATProgram(r);
    const TCompileResult res = CompilePMTPrograms(r);
    EXPECT_EQ(res.Sections, 3);
    EXPECT_EQ(r.Size(), 116736 + grownByPmt + 0x3000);
    EXPECT_EQ(DwordAt(r, 0), static_cast<uint32_t>(r.Size()));
    // The area grows at its end, so its own start moves by the PMT area's growth alone, while the
    // three pointers after it also take the 0x3000.
    EXPECT_EQ(DwordAt(r, 0x104C), 0x16800u + grownByPmt);
    EXPECT_EQ(DwordAt(r, 0x1050), 0x18800u + grownByPmt + 0x3000);
    EXPECT_EQ(DwordAt(r, 0x1054), 0x19800u + grownByPmt + 0x3000);
    EXPECT_EQ(DwordAt(r, 0x1058), 0x1A800u + grownByPmt + 0x3000);
    EXPECT_EQ(r.Memory()[tailMark + grownByPmt + 0x3000], 0x5A);
    EXPECT_EQ(DwordAt(r, Area(r, 0x104C) + TP::PmtCount), 3u);
    EXPECT_EQ(DwordAt(r, Area(r, 0x104C) + TP::PacketCount), 1u); // cell 0 kept the PAT
    // Compiling again with fewer PMTs shrinks the area back.
    SetDwordAt(r, Area(r, TTableReport::PatPointer) + TTableReport::HeaderPatEntries, 0);
    CompilePMTPrograms(r);
    // The compile gives back its 0x3000 but leaves the PMT area at three cells, so that growth
    // remains.
    EXPECT_EQ(r.Size(), 116736 + grownByPmt);
    EXPECT_EQ(r.Memory()[tailMark + grownByPmt], 0x5A);
    (void)before;
}

TEST(TableCompilers, OversizedSectionsAreRefusedAndReported)
{
    // 1022 is the first length refused, and 0x7FFFFFFF would overflow a 32-bit sum if the 3
    // leading bytes were added before the check.
    for (uint32_t L : {1022u, 1100u, 4000u, 0x7FFFFFFFu}) {
        TMemoryStream r = FreshReport();
        SetHeader(r, TTableReport::SdtPointer, 0x42, 17, 9);
        // Compiles a valid program first, so that there is something for the refused compile to
        // wipe.
        ASSERT_TRUE(CompileSDTProgram(r).Ok);
        SetHeader(r, TTableReport::SdtPointer, 0x42, 17, L);
        const int64_t size = r.Size();
        const TCompileResult res = CompileSDTProgram(r);
        EXPECT_FALSE(res.Ok) << L;
        ASSERT_EQ(res.Messages.size(), 1u);
        EXPECT_NE(res.Messages[0].find("SDT: section too long"), std::string::npos) << res.Messages[0];
        const int64_t p = Program(r, TTableReport::SdtProgramPointer);
        EXPECT_EQ(DwordAt(r, p + TP::PacketCount), 0u);
        EXPECT_EQ(Slot(r, p, 0), Bytes(256, 0)); // no stale program stays behind
        EXPECT_EQ(r.Size(), size);
    }
    // A PMT that claims more than a section may hold.
    TMemoryStream r = FreshReport();
    SetDwordAt(r, Area(r, TTableReport::PatPointer) + TTableReport::HeaderPatEntries, 1);
    // 0xFFF is the largest value that the 12 bits of section_length can express, yet it is far
    // above the 1021 accepted here.
    SetDwordAt(r, PmtCell(r, 1) + TTableReport::HeaderSectionLength, 0xFFF);
    CompilePATProgram(r);
    const TCompileResult res = CompilePMTPrograms(r);
    EXPECT_FALSE(res.Ok);
    ASSERT_EQ(res.Messages.size(), 1u);
    EXPECT_EQ(res.Messages[0].rfind("PMT 1: section too long", 0), 0u);

    // 300 PAT entries clamp to 271, a section_length of 1097: refused.
    SetDwordAt(r, Area(r, TTableReport::PatPointer) + TTableReport::HeaderPatEntries, 300);
    const TCompileResult pat = CompilePATProgram(r);
    EXPECT_FALSE(pat.Ok);
    // The length is 13 + 4 * 271 = 1097. With 252 entries it is 13 + 4 * 252 = 1021, exactly the
    // limit, and 253 would already give 1025.
    EXPECT_NE(pat.Messages.at(0).find("1097"), std::string::npos);
    // 252 entries are the most a PAT section holds.
    SetDwordAt(r, Area(r, TTableReport::PatPointer) + TTableReport::HeaderPatEntries, 252);
    EXPECT_TRUE(CompilePATProgram(r).Ok);
    EXPECT_EQ(DwordAt(r, Area(r, 0x104C) + TP::PacketCount), 6u);
}

TEST(TableCompilers, PmtsWithoutCellsAndGarbledLayoutsAreRefused)
{
    // Three PAT entries but the PMT area has one cell: PMTs 2 and 3 would be
    // read from the SDT area.
    TMemoryStream r = FreshReport();
    SetDwordAt(r, Area(r, TTableReport::PatPointer) + TTableReport::HeaderPatEntries, 3);
    CompilePATProgram(r);
    const TCompileResult res = CompilePMTPrograms(r);
    EXPECT_FALSE(res.Ok);
    // PMT 1 has its cell and is still compiled; the other two are refused one by one, with a
    // message each.
    EXPECT_EQ(res.Sections, 1);
    ASSERT_EQ(res.Messages.size(), 2u);
    EXPECT_EQ(res.Messages[0], "PMT 2: no PMT cell in the table report - not compiled !");
    EXPECT_EQ(DwordAt(r, Area(r, 0x104C) + 0x2000 + TP::PacketCount), 0u);

    // Pointers out of the image: each compiler that needs the pointer refuses,
    // the image keeps its size and the pointer, nothing is read out of range.
    struct {
        const char* name;
        int64_t pointer;
        // One damaged pointer can stop several compilers. The PMT compile needs the PAT area for
        // the number of entries, and the SDT program's pointer too, as that area begins where the
        // PAT and PMT programs end.
        bool pat, pmt, sdt, nit; // compiled
    } garbled[] = {
        {"PAT and PMT programs", TTableReport::PatPmtProgramPointer, false, false, true, true},
        {"SDT program", TTableReport::SdtProgramPointer, true, false, false, true},
        {"PAT area", TTableReport::PatPointer, false, false, true, true},
        {"SDT area", TTableReport::SdtPointer, true, true, false, true},
        {"NIT program", TTableReport::NitProgramPointer, true, true, true, false},
    };
    for (const auto& c : garbled) {
        SCOPED_TRACE(c.name);
        // A new report for each row, so that the damage of one case does not carry over to the
        // next.
        TMemoryStream g = FreshReport();
        SetDwordAt(g, c.pointer, 0x7FFFFF00u);
        const int64_t size = g.Size();
        EXPECT_EQ(CompilePATProgram(g).Ok, c.pat);
        EXPECT_EQ(CompilePMTPrograms(g).Ok, c.pmt);
        EXPECT_EQ(CompileSDTProgram(g).Ok, c.sdt);
        EXPECT_EQ(CompileNITProgram(g).Ok, c.nit);
        EXPECT_EQ(g.Size(), size);
        EXPECT_EQ(DwordAt(g, c.pointer), 0x7FFFFF00u);
    }
    TMemoryStream tiny;
    // Long enough for the pointer words after 0x1014, but without room for the areas they should
    // lead to.
    tiny.SetSize(0x1100);
    EXPECT_FALSE(CompilePATProgram(tiny).Ok);
    EXPECT_FALSE(CompilePMTPrograms(tiny).Ok);
    EXPECT_FALSE(CompileSDTProgram(tiny).Ok);
    EXPECT_FALSE(CompileNITProgram(tiny).Ok);
    EXPECT_EQ(tiny.Size(), 0x1100);
}

// Table reports with garbled pointers, counts and lengths (as a damaged file
// could hold them) go through every compiler and builder: whatever they make,
// nothing is read or written outside the image (the sanitizer build checks).
TEST(TableCompilers, GarbledReportsStayInsideTheImage)
{
    uint32_t seed = 12345;
    // A small generator with a fixed start value, so that a failing round can be repeated by its
    // number. Unsigned arithmetic wraps by definition, and the shift drops the low bits, which
    // vary least in generators of this kind.
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 80; ++round) {
        TMemoryStream r = FreshReport();
        const int changes = 1 + static_cast<int>(next() % 6);
        for (int c = 0; c < changes; ++c) {
            // Picks one of the 18 pointer words from 0x1014 to 0x1058.
            const int64_t pointer = 0x1014 + 4 * static_cast<int64_t>(next() % 18);
            const uint32_t kind = next() % 4;
            // The four kinds are a value up to 24 bits wide, one below 0x20000 that often falls
            // inside the image, zero, and 0xFFFFF000, which wraps to 0 in 32 bits once 0x1000 is
            // added.
            const uint32_t value = kind == 0 ? next() : kind == 1 ? next() % 0x20000u : kind == 2 ? 0u : 0xFFFFF000u;
            SetDwordAt(r, pointer, value);
        }
        for (int64_t pointer : {TTableReport::PatPointer, TTableReport::PmtPointer, TTableReport::SdtPointer,
                                TTableReport::NitPointer}) {
            const int64_t a = TableAreaOffset(r, pointer);
            // A negative offset means that the pointer leads to no usable area, so there is no
            // header to garble.
            if (a >= 0) {
                // Half of the lengths stay below 1200, close around the limit of 1021, so that
                // accepted and refused sections both occur; the others may be far too large. The
                // entry counts run up to 399, past the clamp at 271.
                SetDwordAt(r, a + TTableReport::HeaderSectionLength, next() % 2 ? next() % 1200 : next());
                SetDwordAt(r, a + TTableReport::HeaderPatEntries, next() % 400);
            }
        }
        CompilePATProgram(r);
        CompilePMTPrograms(r);
        CompileSDTProgram(r);
        CompileNITProgram(r);
        // Keeps a garbled count or pointer from blowing up the image when the program area is
        // sized anew.
        ASSERT_LT(r.Size(), 8 << 20) << round;
        TMemoryStream p;
        BuildPatPmtInserterProgram(r, p);
        // The most a valid build can give: the PAT and 271 PMTs, with six slots for a section of
        // the greatest length.
        EXPECT_LE(p.Size(), 272 * 6 * 256);
        BuildSdtInserterProgram(r, p);
        EXPECT_LE(p.Size(), 6 * 256);
        BuildNitInserterProgram(r, p);
        EXPECT_LE(p.Size(), 6 * 256);
    }
}
