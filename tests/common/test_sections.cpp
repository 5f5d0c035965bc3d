/*
 * Checks how MPEG sections are read and written byte by byte: big-endian fields, the CRC behind a
 * section, the eight header bytes and the stream entries of a PMT. Expected bytes and values are
 * mostly written out by hand, so an error made alike in writing and reading still shows. The tests
 * build their own data and share no state, so they can run in any order; two of the PMT walks
 * start from the same body, made by PmtBody.
 */
#include "common/BigEndian.h"
#include "common/MemoryStream.h"
#include "common/Section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(BigEndian, ReadsAndWritesMostSignificantByteFirst)
{
    uint8_t b[4] = {};
    PutBe32(b, 0x12345678u);
    EXPECT_EQ(b[0], 0x12);
    EXPECT_EQ(b[3], 0x78);
    EXPECT_EQ(GetBe32(b), 0x12345678u);
    EXPECT_EQ(GetBe24(b), 0x123456u);
    EXPECT_EQ(GetBe16(b + 2), 0x5678u);
    // With all bits set, each result shows just the mask of its getter: 13, 12 or 10 low bits of
    // the two bytes are kept.
    const uint8_t f[2] = {0xFF, 0xFF};
    EXPECT_EQ(GetPid13(f), 0x1FFFu);
    EXPECT_EQ(GetLength12(f), 0xFFFu);
    EXPECT_EQ(GetLength10(f), 0x3FFu);

    std::string s;
    AppendBe16(s, 0xABCD);
    AppendBe24(s, 0x010203);
    AppendBe32(s, 0xDEADBEEF);
    EXPECT_EQ(s, std::string("\xAB\xCD\x01\x02\x03\xDE\xAD\xBE\xEF", 9));
}

TEST(BigEndian, VectorPutOutsideChangesNothing)
{
    std::vector<uint8_t> v(3, 0);
    // Offset 1 is the last one where two bytes fit in a vector of three.
    PutBe16(v, 1, 0x0102);
    EXPECT_EQ(v, (std::vector<uint8_t> {0, 1, 2}));
    // The put is all or nothing: v[2] must stay 2, where a put that wrote its first byte before
    // checking would leave 0xFF.
    PutBe16(v, 2, 0xFFFF); // one byte short
    PutBe16(v, 100, 0xFFFF);
    EXPECT_EQ(v, (std::vector<uint8_t> {0, 1, 2}));
}

TEST(BigEndian, StreamReadsOutsideGiveZero)
{
    TMemoryStream s;
    const uint8_t b[3] = {0xE1, 0x23, 0x45};
    s.Write(b, 3);
    EXPECT_EQ(Be16At(s, 0), 0xE123u);
    EXPECT_EQ(Pid13At(s, 0), 0x0123u);
    // A missing byte counts as zero in its own place: at 2 the low byte is missing (0x4500), at -1
    // the high byte (0x00E1).
    EXPECT_EQ(Be16At(s, 2), 0x4500u);
    EXPECT_EQ(Be16At(s, -1), 0x00E1u);
    EXPECT_EQ(Be16At(s, 10), 0u);
}

TEST(SectionCrc, KnownValueAndCheck)
{
    const std::string text = "123456789";
    // 0x0376E6E7 is the well-known check value of CRC-32/MPEG-2 for these nine digits.
    EXPECT_EQ(Crc32Mpeg2(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0x0376E6E7u);
    // Section length 9 counts the five header bytes left and the four of the CRC, so the section
    // is 12 bytes and its CRC starts at 8.
    uint8_t s[12] = {0x00, 0xB0, 0x09, 0x00, 0x01, 0xC1, 0x00, 0x00};
    const uint32_t crc = PutSectionCrc(s, 8);
    EXPECT_EQ(GetBe32(s + 8), crc);
    // The two checks count differently: SectionCrcMatches takes the length before the CRC,
    // SectionCrcOk the length with it.
    EXPECT_TRUE(SectionCrcMatches(s, 8));
    EXPECT_TRUE(SectionCrcOk(s, 12));
    // One flipped bit in the table id extension must fail both checks, as the stored CRC no longer
    // fits.
    s[4] ^= 1;
    EXPECT_FALSE(SectionCrcOk(s, 12));
    EXPECT_FALSE(SectionCrcMatches(s, 8));
}

TEST(SectionHeader, WriteReadRoundTrip)
{
    struct Case {
        TSectionHeader h;
        uint8_t bytes[8];
    };
    // The syntax and private indicators are left as TSectionHeader sets them; the expected 0xB in
    // the second byte shows the first written as 1 and the second as 0.
    auto make = [](uint8_t id, uint32_t len, uint32_t ext, uint32_t ver, bool cn, uint32_t sn, uint32_t last) {
        TSectionHeader h;
        h.TableId = id;
        h.SectionLength = len;
        h.Extension = ext;
        h.Version = ver;
        h.CurrentNext = cn;
        h.SectionNumber = sn;
        h.LastSectionNumber = last;
        return h;
    };
    // The sixth byte packs two reserved ones, the version and the current/next bit: version 5 and
    // current give 0xC0 + (5 << 1) + 1 = 0xCB. The last case fills its fields to their limits, so
    // a value spilling into its neighbour would show.
    const Case cases[] = {
        {make(0x00, 13, 1, 0, true, 0, 0), {0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00}},
        {make(0x42, 0x123, 0xABCD, 5, true, 1, 2), {0x42, 0xB1, 0x23, 0xAB, 0xCD, 0xCB, 0x01, 0x02}},
        {make(0x02, 0xFFF, 0xFFFF, 31, false, 255, 255), {0x02, 0xBF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        uint8_t out[8] = {};
        c.h.Write(out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(c.bytes, c.bytes + 8));
        const TSectionHeader r = TSectionHeader::Read(out);
        EXPECT_EQ(r.TableId, c.h.TableId);
        EXPECT_TRUE(r.SyntaxIndicator);
        EXPECT_FALSE(r.PrivateIndicator);
        EXPECT_EQ(r.SectionLength, c.h.SectionLength);
        EXPECT_EQ(r.Extension, c.h.Extension);
        EXPECT_EQ(r.Version, c.h.Version);
        EXPECT_EQ(r.CurrentNext, c.h.CurrentNext);
        EXPECT_EQ(r.SectionNumber, c.h.SectionNumber);
        EXPECT_EQ(r.LastSectionNumber, c.h.LastSectionNumber);
        EXPECT_EQ(TSectionHeader::SectionNumbersOf(out), (c.h.SectionNumber << 8) | c.h.LastSectionNumber);
        // The section length starts counting behind its own field, hence the 3 bytes added: length
        // 13 makes a section of 16 bytes.
        EXPECT_EQ(TSectionHeader::TotalOf(out), 3 + c.h.SectionLength);
    }
}

namespace {
// A PMT body (from byte 8): PCR PID 0x100, 2 bytes of program info, a video
// stream 0x101 without descriptors and an audio stream 0x102 with a
// language descriptor.
std::vector<uint8_t> PmtBody()
{
    // The entries start at 6 (video, 5 bytes) and 11 (audio, 5 bytes and a descriptor of 6), so
    // the body ends at 22. The walk tests rely on these offsets, and no CRC follows.
    return {0xE1, 0x00, 0xF0, 0x02, 0x09, 0x00,                               // PCR, program info
            0x02, 0xE1, 0x01, 0xF0, 0x00,                                     // video
            0x03, 0xE1, 0x02, 0xF0, 0x06, 0x0A, 0x04, 'd', 'e', 'u', 0x00};   // audio
}
} // namespace

TEST(PmtWalk, VisitsEveryEntryInOrder)
{
    const std::vector<uint8_t> body = PmtBody();
    const TByteSpan s {body.data(), body.size()};
    EXPECT_EQ(PmtPcrPid(s, 0), 0x100u);
    // Four fixed bytes and the 2 bytes of program info put the first stream at 6.
    EXPECT_EQ(PmtFirstStream(s, 0), 6);
    std::vector<TPmtStream> seen;
    // The end, 18, falls inside the audio entry. Only where an entry starts is compared with it,
    // so the entry at 11 is still visited whole and its Next() is 22.
    WalkPmtStreams(s, PmtFirstStream(s, 0), static_cast<int64_t>(body.size()) - 4, false,
                   [&](const TPmtStream& e) { seen.push_back(e); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].StreamType, 2u);
    EXPECT_EQ(seen[0].Pid, 0x101u);
    EXPECT_EQ(seen[0].InfoLength, 0);
    EXPECT_EQ(seen[1].At, 11);
    EXPECT_EQ(seen[1].Pid, 0x102u);
    EXPECT_EQ(seen[1].InfoLength, 6);
    EXPECT_EQ(seen[1].Info(), 16);
    EXPECT_EQ(seen[1].Next(), static_cast<int64_t>(body.size()));
}

TEST(PmtWalk, EndFirstAlwaysAndStop)
{
    const std::vector<uint8_t> body = PmtBody();
    const TByteSpan s {body.data(), body.size()};
    int n = 0;
    WalkPmtStreams(s, 6, 6, false, [&](const TPmtStream&) { ++n; });
    EXPECT_EQ(n, 0); // nothing starts before the end
    WalkPmtStreams(s, 6, 6, true, [&](const TPmtStream&) { ++n; });
    EXPECT_EQ(n, 1); // the first entry is read whatever the end says
    n = 0;
    // A callback may return bool, and false ends the walk: the end of 100 would let the audio
    // entry through, but the count stays 1.
    WalkPmtStreams(s, 6, 100, false, [&](const TPmtStream&) { return ++n < 1; });
    EXPECT_EQ(n, 1);
}

TEST(PmtWalk, ZeroBytesPastTheEndStillAdvance)
{
    // Reads past the span give zeros: each step moves five bytes and the walk ends.
    const std::vector<uint8_t> body(4, 0);
    const TByteSpan s {body.data(), body.size()};
    int n = 0;
    WalkPmtStreams(s, PmtFirstStream(s, 0), 1000, true, [&](const TPmtStream& e) {
        EXPECT_EQ(e.Pid, 0u);
        ++n;
    });
    // Entries start at 4, 9, 14 and so on up to 999; adding 4 before the division rounds 996 / 5
    // up to 200.
    EXPECT_EQ(n, (1000 - 4 + 4) / 5);
}
