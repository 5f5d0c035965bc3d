/*
 * Exercises the container that keeps up to 256 TS report blocks in one memory stream. Its
 * 4096-byte header starts with a directory of 256 dwords: the first is the end of data, the
 * following ones are the starts of report 2, 3 and so on, and a 0 ends the list; report 1 has no
 * entry because it starts at 0x1000. The tests initialise a container, insert tagged blocks and
 * check directory, tags and extracted copies. Operations that fail must return false or 0 and
 * leave the container, the block and the destination as they were. The last two tests cover the
 * views that read fields inside a report and the offsets computed for its areas.
 */
#include "analysis/ReportStore.h"
#include "state/MainState.h"

#include "common/DateCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
using C = TReportContainer;
using R = TTsReport;
using A = TTableArea;

// A TS report block of the given size whose bytes after the header carry a tag,
// so moved blocks can be recognised.
TMemoryStream Block(uint32_t sizeField, uint8_t tag, int64_t realSize = -1)
{
    // Without realSize the stream is as long as its size field says. Passing both lets the size
    // field disagree with the bytes present, as the refusal and growth cases need.
    TMemoryStream b(realSize < 0 ? sizeField : realSize);
    SetDwordAt(b, R::Size, sizeField);
    for (int64_t i = 0x100; i < b.Size(); ++i)
        b.Memory()[i] = tag;
    return b;
}

// Fixed identifier, name and date, so no test that starts from here depends on the clock or on the
// global ProjectName.
TMemoryStream EmptySource()
{
    TMemoryStream s;
    InitSourceReport(s, 7, "Project", 45000.5);
    return s;
}

// Returns the first count dwords of the header: element 0 is the end of data, element k the start
// of report k + 1. Callers ask for one more than they expect, to see the 0 that ends the list.
std::vector<uint32_t> Directory(const TMemoryStream& c, int count)
{
    std::vector<uint32_t> d;
    for (int k = 0; k < count; ++k)
        d.push_back(DwordAt(c, 4 * k));
    return d;
}

// Reads the first tagged byte of a block; blockStart is an offset in the container, so 0x1000
// means the first report.
uint8_t TagAt(const TMemoryStream& c, int64_t blockStart) { return c.At(blockStart + 0x100); }
} // namespace

TEST(ReportStore, InitSourceReportMakesAnEmptyContainer)
{
    // A large stream with a stray byte behind the header shows that initialising cuts an existing
    // stream down and does not merely fill a new one.
    TMemoryStream s(1048576);
    s.Memory()[5000] = 0x55;
    InitSourceReport(s, 123, AnsiString(300, 'p'), 45000.25);
    ASSERT_EQ(s.Size(), 4096);
    EXPECT_EQ(DwordAt(s, 0), 0x1000u);
    EXPECT_EQ(DwordAt(s, 4), 0u);
    EXPECT_EQ(DwordAt(s, C::Ident), 123u);
    EXPECT_DOUBLE_EQ(ReadDayCountAt(C::CreationDate, s), 45000.25);
    EXPECT_EQ(DwordAt(s, C::ProjectNameLength), 256u);
    // The 300 characters are cut to 256: the last kept one is at index 255 and the byte behind it
    // is still 0.
    EXPECT_EQ(s.At(C::ProjectName + 255), 'p');
    EXPECT_EQ(s.At(C::ProjectName + 256), 0);
    EXPECT_TRUE(CheckReportContainer(s));
    EXPECT_EQ(CountTSReports(s), 0);

    // The short form takes the shell's project name and the current time.
    ProjectName = "Headend";
    const double before = NowDayCount();
    InitSourceReport(s, 0);
    EXPECT_EQ(TReportContainer(s, 0).ProjectNameText(), "Headend");
    // The allowance of 1e-6 days, about 0.09 seconds, absorbs rounding in the stored day count.
    EXPECT_GE(ReadDayCountAt(C::CreationDate, s), before - 1e-6);
    // ProjectName is shared by the whole program, so it is emptied again for the tests that run
    // later.
    ProjectName.clear();
}

TEST(ReportStore, EmptyOutputReportLayout)
{
    TMemoryStream r;
    InitOutputTSReport(r, 3, "Output - 3", "P", 45000.0);
    // 30720 is 0x7800: the 0x1000 header plus one block of 0x6800 bytes.
    ASSERT_EQ(r.Size(), 30720);
    EXPECT_EQ(DwordAt(r, 0), 30720u);
    EXPECT_EQ(DwordAt(r, 4), 0u);
    EXPECT_EQ(DwordAt(r, C::Ident), 3u);
    EXPECT_EQ(DwordAt(r, C::ReportCount), 1u);
    EXPECT_EQ(TReportContainer(r, 0).ProjectNameText(), "P");

    TTsReport t(r, 0x1000);
    EXPECT_EQ(t.Get(R::Size), 0x6800u);
    EXPECT_EQ(t.Get(R::Number), 1u);
    EXPECT_EQ(t.Get(R::AreaDistance), 1u);
    EXPECT_EQ(t.Get(R::PidCount), 0u);
    EXPECT_EQ(t.Get(R::TsId), 3u);
    EXPECT_EQ(t.Get(R::NameLength), 10u);
    EXPECT_EQ(t.NameText(), "Output - 3");
    // These offsets count from the start of the block, not of the container. The areas are 0x800
    // apart, except that the second one has 0x1000 bytes before the third.
    const uint32_t areas[9] = {0x1000, 0x1800, 0x2800, 0x3000, 0x3800, 0x4000, 0x4800, 0x5000, 0x5800};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(t.Get(R::AreaPointerField(i)), areas[i]) << R::AreaPointerName(i);
    for (int i = 9; i < R::AreaPointerCount; ++i)
        EXPECT_EQ(t.Get(R::AreaPointerField(i)), 0u) << R::AreaPointerName(i);
    const struct {
        int64_t pointer;
        uint32_t length, status;
    } initial[] = {{R::PatPointer, 9, 2}, {R::PmtPointer, 13, 2}, {R::SdtPointer, 12, 2},
                   {R::NitPointer, 13, 2}, {R::CatPointer, 9, 0}, {R::TdtPointer, 0, 0}};
    // The lengths are those of sections without entries: 5 bytes from the section_length field to
    // the table's own fields, then those fields, then 4 bytes of CRC. For the PAT that is 5 + 0 +
    // 4 = 9, for the SDT 5 + 3 + 4 = 12, for the PMT and NIT 5 + 4 + 4 = 13.
    for (const auto& a : initial) {
        EXPECT_EQ(t.Area(a.pointer).Get(A::SectionLength), a.length) << a.pointer;
        EXPECT_EQ(t.Area(a.pointer).Get(A::Status), a.status) << a.pointer;
    }
    // The empty NIT is whole: network_descriptors_length and
    // transport_stream_loop_length, both 0.
    const int64_t nit = 0x1000 + 0x3000 + A::Body;
    // Each length is a 12-bit field below four reserved bits that are set to 1, so a length of 0
    // reads F0 00.
    EXPECT_EQ((std::vector<uint8_t>(r.Memory() + nit, r.Memory() + nit + 6)),
              (std::vector<uint8_t>{0xF0, 0x00, 0xF0, 0x00, 0x00, 0x00}));
    // Block-relative area at 0x1000 sits at container offset 0x2000.
    EXPECT_EQ(DwordAt(r, 0x2000 + A::SectionLength), 9u);

    TMemoryStream block;
    EXPECT_EQ(ExtractTSReport(r, block, 1), 1);
    EXPECT_EQ(block.Size(), 0x6800);
    EXPECT_EQ(DwordAt(block, R::TsId), 3u);

    InitOutputTSReport(r, 1, AnsiString(400, 'n'), "", 0);
    EXPECT_EQ(TTsReport(r, 0x1000).Get(R::NameLength), 256u);
}

TEST(ReportStore, AppendToEmptyContainerCutsTheBlockToWholeKilobytes)
{
    TMemoryStream s = EmptySource();
    TMemoryStream b = Block(5000, 0xA1);
    ASSERT_TRUE(InsertTSReport(s, b, AppendPosition));
    // The insertion also changes the caller's block: 5000 bytes hold four whole kilobytes, so it
    // is cut to 4096, and its Number field is written.
    EXPECT_EQ(b.Size(), 4096);
    EXPECT_EQ(DwordAt(b, R::Number), 1u);
    EXPECT_EQ(s.Size(), 0x2000);
    EXPECT_EQ(Directory(s, 3), (std::vector<uint32_t> {0x2000, 0, 0}));
    EXPECT_EQ(CountTSReports(s), 1);
    EXPECT_EQ(DwordAt(s, C::ReportCount), 1u);
    EXPECT_EQ(TagAt(s, 0x1000), 0xA1);
    EXPECT_EQ(DwordAt(s, 0x1000 + R::Number), 1u);

    // Position 1 into an empty container is an append as well.
    TMemoryStream s2 = EmptySource();
    TMemoryStream b2 = Block(2048, 0xA2);
    ASSERT_TRUE(InsertTSReport(s2, b2, 1));
    EXPECT_EQ(Directory(s2, 2), (std::vector<uint32_t> {0x1800, 0}));
    EXPECT_EQ(CountTSReports(s2), 1);
}

TEST(ReportStore, InsertInTheMiddleMovesTheTailAndRewritesTheDirectory)
{
    TMemoryStream s = EmptySource();
    TMemoryStream b1 = Block(1024, 1), b2 = Block(2048, 2), b3 = Block(1024, 3), nb = Block(2048, 9);
    ASSERT_TRUE(InsertTSReport(s, b1, AppendPosition));
    ASSERT_TRUE(InsertTSReport(s, b2, AppendPosition));
    ASSERT_TRUE(InsertTSReport(s, b3, 0x7FFFFFFF)); // clamped to n + 1
    // The blocks of 1, 2 and 1 KB start at 0x1000, 0x1400 and 0x1C00, and the data ends at 0x2000.
    EXPECT_EQ(Directory(s, 4), (std::vector<uint32_t> {0x2000, 0x1400, 0x1C00, 0}));

    ASSERT_TRUE(InsertTSReport(s, nb, 2));
    // The new 2 KB block takes over the start 0x1400. What stood there moves up by 0x800: 0x1C00
    // and 0x2400 are the new starts of the former reports 2 and 3, and the end becomes 0x2800.
    EXPECT_EQ(Directory(s, 5), (std::vector<uint32_t> {0x2800, 0x1400, 0x1C00, 0x2400, 0}));
    EXPECT_EQ(s.Size(), 0x2800);
    EXPECT_EQ(CountTSReports(s), 4);
    EXPECT_EQ(TagAt(s, 0x1000), 1);
    EXPECT_EQ(TagAt(s, 0x1400), 9);
    EXPECT_EQ(TagAt(s, 0x1C00), 2);
    EXPECT_EQ(TagAt(s, 0x2400), 3);
    // Number is the count of reports after the insertion, not the position: the block at position
    // 2 gets 4.
    EXPECT_EQ(DwordAt(s, 0x1400 + R::Number), 4u);

    // Extract clamps N into 1..n and copies exactly one block.
    const struct {
        int32_t n;
        int32_t got;
        int64_t size;
        uint8_t tag;
    } cases[] = {{0, 1, 1024, 1}, {-5, 1, 1024, 1}, {2, 2, 2048, 9}, {3, 3, 2048, 2}, {4, 4, 1024, 3}, {99, 4, 1024, 3}};
    for (const auto& c : cases) {
        // The 77 bytes in the destination must be replaced, not appended to, and its read position
        // must be back at 0.
        TMemoryStream d(77);
        EXPECT_EQ(ExtractTSReport(s, d, c.n), c.got) << c.n;
        EXPECT_EQ(d.Size(), c.size) << c.n;
        EXPECT_EQ(d.Position(), 0);
        EXPECT_EQ(d.At(0x100), c.tag) << c.n;
    }
}

TEST(ReportStore, InsertAtPositionOneJoinsTheFirstReport)
{
    // The constructor puts a copied report in front of a fresh output report:
    // the directory still lists one report from 0x1000 to the new end.
    TMemoryStream r;
    InitOutputTSReport(r, 2, "Output - 2", "", 0);
    TMemoryStream b = Block(0x2000, 0x5A);
    ASSERT_TRUE(InsertTSReport(r, b, 1));
    // The end grows by the block's size but no start is entered, so the old report at 0x3000 now
    // belongs to report 1.
    EXPECT_EQ(Directory(r, 2), (std::vector<uint32_t> {30720 + 0x2000, 0}));
    EXPECT_EQ(CountTSReports(r), 1);
    EXPECT_EQ(TagAt(r, 0x1000), 0x5A);
    EXPECT_EQ(DwordAt(r, 0x3000 + R::Size), 0x6800u); // the former report follows

    // With more reports present their starts move up with their data.
    TMemoryStream s = EmptySource();
    TMemoryStream b1 = Block(1024, 1), b2 = Block(2048, 2), nb = Block(1024, 9);
    InsertTSReport(s, b1, AppendPosition);
    InsertTSReport(s, b2, AppendPosition);
    ASSERT_TRUE(InsertTSReport(s, nb, 1));
    // Before the insertion b2 started at 0x1400 and the data ended at 0x1C00; both move up by
    // 0x400. The start of b1, now also 0x1400, is not listed, so nb and b1 together form report 1.
    EXPECT_EQ(Directory(s, 3), (std::vector<uint32_t> {0x2000, 0x1800, 0}));
    EXPECT_EQ(TagAt(s, 0x1800), 2);
    EXPECT_TRUE(CheckReportContainer(s));
}

TEST(ReportStore, FullContainerRefusesAndChangesNothing)
{
    TMemoryStream s = EmptySource();
    for (int i = 1; i <= 255; ++i) {
        TMemoryStream b = Block(1024, static_cast<uint8_t>(i));
        ASSERT_TRUE(InsertTSReport(s, b, AppendPosition)) << i;
    }
    EXPECT_EQ(CountTSReports(s), 255);
    const uint32_t oldEnd = DwordAt(s, 0);
    TMemoryStream last = Block(2048, 0xEE);
    // The 256th report uses the last directory entry, at byte 1020. From then on no 0 ends the
    // list, so counting has to stop at the directory's size.
    ASSERT_TRUE(InsertTSReport(s, last, AppendPosition));
    EXPECT_EQ(CountTSReports(s), 256);
    EXPECT_EQ(DwordAt(s, 4 * 255), oldEnd);
    EXPECT_EQ(DwordAt(s, 0), oldEnd + 2048);
    EXPECT_EQ(DwordAt(s, 0x400), 0u); // nothing written past the directory

    const std::vector<uint8_t> before = s.Bytes();
    // Position 1 would need no new directory entry, yet a full container refuses it like the
    // others.
    for (int32_t pos : {AppendPosition, 1, 100}) {
        TMemoryStream b = Block(1024, 0x77);
        const std::vector<uint8_t> blockBefore = b.Bytes();
        EXPECT_FALSE(InsertTSReport(s, b, pos));
        EXPECT_EQ(s.Bytes(), before);
        EXPECT_EQ(b.Bytes(), blockBefore);
    }
    TMemoryStream d;
    EXPECT_EQ(ExtractTSReport(s, d, 256), 256);
    EXPECT_EQ(d.Size(), 2048);
    EXPECT_EQ(d.At(0x100), 0xEE);
    // Report 255 ends where entry 255 starts report 256, while the last report ends at the end of
    // data in dword 0.
    EXPECT_EQ(ExtractTSReport(s, d, 255), 255);
    EXPECT_EQ(d.Size(), 1024);
    EXPECT_EQ(d.At(0x100), 255);
}

TEST(ReportStore, BadBlocksAreRefused)
{
    TMemoryStream s = EmptySource();
    const std::vector<uint8_t> before = s.Bytes();
    TMemoryStream tiny = Block(1000, 1);           // rounds down to 0
    // This size is a multiple of 1024, so rounding does not alter it; the block has to be refused
    // for its sheer size.
    TMemoryStream huge = Block(0x7FFFFC00u, 1, 2048); // garbled size field
    TMemoryStream none;                            // no size field at all
    for (TMemoryStream* b : {&tiny, &huge, &none}) {
        const std::vector<uint8_t> blockBefore = b->Bytes();
        EXPECT_FALSE(InsertTSReport(s, *b, AppendPosition));
        EXPECT_EQ(s.Bytes(), before);
        EXPECT_EQ(b->Bytes(), blockBefore);
    }
    // A size field beyond the bytes present but within bounds grows the block
    // with zeros, as a report rebuilt in a smaller stream needs.
    TMemoryStream shortBlock = Block(0x3000, 4, 0x1200);
    ASSERT_TRUE(InsertTSReport(s, shortBlock, AppendPosition));
    // The block counts with its full 0x3000 bytes, so the end is 0x1000 + 0x3000 = 0x4000. Offset
    // 0x1100 lies within the 0x1200 bytes that were present, offset 0x2000 in the part that was
    // added.
    EXPECT_EQ(DwordAt(s, 0), 0x4000u);
    EXPECT_EQ(s.At(0x1000 + 0x1100), 4);
    EXPECT_EQ(s.At(0x1000 + 0x2000), 0);
}

TEST(ReportStore, GarbledContainersGiveFailureAndStayUnchanged)
{
    TMemoryStream good = EmptySource();
    TMemoryStream b1 = Block(1024, 1), b2 = Block(2048, 2);
    InsertTSReport(good, b1, AppendPosition);
    InsertTSReport(good, b2, AppendPosition); // e0 = 0x1C00, e1 = 0x1400

    // Applies one change to a fresh copy of the valid image, so a case fails for the damage it
    // names and leaves good untouched.
    auto edited = [&](auto change) {
        TMemoryStream c;
        c.Bytes() = good.Bytes();
        change(c);
        return c;
    };
    struct Case {
        const char* what;
        TMemoryStream image;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", TMemoryStream()});
    cases.push_back({"short header", edited([](TMemoryStream& c) { c.SetSize(0x800); })});
    cases.push_back({"truncated file", edited([](TMemoryStream& c) { c.SetSize(0x1800); })});
    cases.push_back({"never initialised", TMemoryStream(1048576)});
    cases.push_back({"end below header", edited([](TMemoryStream& c) { SetDwordAt(c, 0, 0x800); })});
    cases.push_back({"end past image", edited([](TMemoryStream& c) { SetDwordAt(c, 0, 0x7FFFFFF0u); })});
    // Read as a signed 32-bit number this is -4096, so a signed comparison with the image size
    // alone would let it pass.
    cases.push_back({"negative end", edited([](TMemoryStream& c) { SetDwordAt(c, 0, 0xFFFFF000u); })});
    // The start equals the end of data, which would leave the second report without a byte.
    cases.push_back({"start past end", edited([](TMemoryStream& c) { SetDwordAt(c, 4, 0x1C00); })});
    cases.push_back({"start in header", edited([](TMemoryStream& c) { SetDwordAt(c, 4, 0x400); })});
    // Both starts lie between the header and the end of data, so their descending order is the one
    // thing wrong.
    cases.push_back({"out of order", edited([](TMemoryStream& c) {
                         SetDwordAt(c, 0, 0x1C00);
                         SetDwordAt(c, 4, 0x1800);
                         SetDwordAt(c, 8, 0x1400);
                     })});
    // Offset 12 is the start of report 4, while the entry for report 3 is still 0. Entries behind
    // the first 0 have to be 0 too.
    cases.push_back({"entry after a gap", edited([](TMemoryStream& c) { SetDwordAt(c, 12, 0x1800); })});
    // Finding this one takes a scan of the directory up to its last entry, far behind the 0 that
    // ends the list.
    cases.push_back({"last entry garbage", edited([](TMemoryStream& c) { SetDwordAt(c, 4 * 255, 0x1500); })});

    for (auto& c : cases) {
        AnsiString why;
        EXPECT_FALSE(CheckReportContainer(c.image, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        const std::vector<uint8_t> before = c.image.Bytes();
        EXPECT_EQ(CountTSReports(c.image), 0) << c.what;
        TMemoryStream block = Block(1024, 8);
        EXPECT_FALSE(InsertTSReport(c.image, block, AppendPosition)) << c.what;
        EXPECT_FALSE(InsertTSReport(c.image, block, 1)) << c.what;
        // An odd size and a marker byte reveal whether a failed extraction resized or wrote to the
        // destination.
        TMemoryStream dest(33);
        dest.Memory()[0] = 0x42;
        for (int32_t n : {0, 1, 2, 256})
            EXPECT_EQ(ExtractTSReport(c.image, dest, n), 0) << c.what;
        EXPECT_EQ(dest.Size(), 33) << c.what;
        EXPECT_EQ(dest.At(0), 0x42) << c.what;
        EXPECT_EQ(c.image.Bytes(), before) << c.what;
    }
    // The image that the cases were copied from still passes, so the refusals above come from the
    // edits.
    EXPECT_TRUE(CheckReportContainer(good));
    EXPECT_EQ(CountTSReports(good), 2);
}

TEST(ReportImages, ViewsReadInsideTheImageOnly)
{
    TMemoryStream r(0x1000);
    TTsReport t(r, 0);
    t.Set(R::PatPointer, 0x1400);
    t.Set(R::NameLength, 0xFFFFFFFFu); // garbled: cut to 256 and to the bytes present
    EXPECT_EQ(t.NameText().size(), 256u);
    t.Set(R::NameLength, 5);
    t.WriteBytes(R::Name, "Ab", 2);
    // The name now has two bytes in the image although its length field says 5, so the text stops
    // at the end of the image.
    r.SetSize(R::Name + 2);
    EXPECT_EQ(t.NameText(), "Ab");

    TTableArea pat = t.Area(R::PatPointer); // points past the end
    // Valid tells that the pointer is not 0, not that the area's bytes exist. Reads outside the
    // image are caught per field: the short Get returns 0, the other one returns false and leaves
    // its argument alone.
    EXPECT_TRUE(pat.Valid());
    EXPECT_EQ(pat.Get(A::Status), 0u);
    uint32_t v = 5;
    EXPECT_FALSE(pat.Get(A::Status, v));
    EXPECT_EQ(v, 5u);
    EXPECT_FALSE(t.Area(R::SdtPointer).Valid()); // pointer 0: none
    EXPECT_FALSE(t.Service(1).Valid());
    EXPECT_EQ(TTsReport().Get(R::Size), 0u);

    TSourceRecord rec;
    EXPECT_FALSE(rec.ReadFrom(r, r.Size() - 10));
    rec.AddressValue = 0xEF010203u;
    rec.WordValue = TSourceWord::IpRemux(5000, true);
    rec.SetInputName("A very long input name");
    TMemoryStream img;
    // The target stream is empty, so writing at 0x3E8 has to enlarge it first.
    rec.WriteTo(img, 0x3E8);
    TSourceRecord back;
    ASSERT_TRUE(back.ReadFrom(img, 0x3E8));
    EXPECT_EQ(back.AddressValue, 0xEF010203u);
    // 5000 is 0x1388, and the flag adds 0x10010000. Without the flag, IpRemux below gives the bare
    // port number.
    EXPECT_EQ(back.WordValue, 0x10011388u);
    // The name field holds 12 characters: longer names are cut and shorter ones filled up with
    // spaces.
    EXPECT_EQ(back.InputName(), "A very long ");
    rec.SetInputName("TV");
    EXPECT_EQ(rec.InputName(), "TV          ");

    EXPECT_EQ(TSourceWord::Kind(TSourceWord::Asi(3)), TSourceWord::KindAsi);
    EXPECT_EQ(TSourceWord::AsiInput(TSourceWord::Asi(3)), 3u);
    EXPECT_EQ(TSourceWord::IpDirect(58000, true), 58000u + 0x10000u);
    EXPECT_EQ(TSourceWord::IpRemux(58000, false), 58000u);
    EXPECT_EQ(TSourceWord::Kind(TSourceWord::File), TSourceWord::KindFile);
}

TEST(ReportImages, AnalysedAreaPlacement)
{
    const TAreaPlacement none = AnalysedAreaPlacement(0, 0, 0);
    EXPECT_EQ(none.Pat, 0x1400);
    EXPECT_EQ(none.Pmt, 0x1C00);
    EXPECT_EQ(none.Sdt, 0x2C00);
    EXPECT_EQ(none.Nit, 0x3400);
    EXPECT_EQ(none.Eit, 0x3400 + 5 * 0x800);
    EXPECT_EQ(none.Size, none.Eit + 0x1000);
    // Ten steps of 0x400 move the first area from 0x1400 to 0x3C00. The later areas are checked
    // relative to one another: 3 adds three steps of 0x1000 before Sdt, and 2 adds two steps of
    // 0x800 before Nit.
    const TAreaPlacement p = AnalysedAreaPlacement(10, 3, 2);
    EXPECT_EQ(p.Pat, 0x1400 + 10 * 0x400);
    EXPECT_EQ(p.Sdt, p.Pmt + 4 * 0x1000);
    EXPECT_EQ(p.Nit, p.Sdt + 0x800 + 2 * 0x800);
    // Record numbers start at 1, so record 3 lies two steps behind 0xC00, at 0x1400.
    EXPECT_EQ(TTsReport::PidRecordOffset(3), 0xC00 + 2 * 0x400);
}
