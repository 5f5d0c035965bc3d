/*
 * Exercises the stream helpers and small text converters against exact byte values. The stream
 * tests fill a TMemoryStream, call a helper, then compare contents, size and position, because
 * some helpers move the position while others must leave it alone. The text tests push a table of
 * inputs through one function and print the failing input.
 */
#include "analysis/ReportImages.h"
#include "common/StreamHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Write leaves the position behind the last byte, so the stream is rewound before it is handed
// out.
TMemoryStream StreamOf(std::vector<uint8_t> bytes)
{
    TMemoryStream s;
    s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    return s;
}
} // namespace

TEST(StreamHelpers, DwordReadWriteLittleEndianAndPartialReads)
{
    TMemoryStream s;
    WriteDwordAt(6, 0x11223344u, s); // grows with a zero gap
    ASSERT_EQ(s.Size(), 10);
    EXPECT_EQ(s.Position(), 10);
    EXPECT_EQ(s.At(0), 0);
    EXPECT_EQ(s.At(6), 0x44);
    EXPECT_EQ(s.At(9), 0x11);

    uint32_t v = 0;
    ReadDwordAt(6, v, s);
    EXPECT_EQ(v, 0x11223344u);
    EXPECT_EQ(s.Position(), 10);

    // Two bytes left: only the low two bytes of Value change.
    v = 0xAABBCCDDu;
    // Bytes 8 and 9 hold 22 11, so the low half becomes 0x1122 and the old 0xAABB stays above it.
    ReadDwordAt(8, v, s);
    EXPECT_EQ(v, 0xAABB1122u);
    EXPECT_EQ(s.Position(), 10);
    // Past the end and negative offsets read nothing.
    v = 0xAABBCCDDu;
    ReadDwordAt(100, v, s);
    ReadDwordAt(-2, v, s);
    EXPECT_EQ(v, 0xAABBCCDDu);
    int32_t i = 7;
    ReadDwordAt(6, i, s);
    EXPECT_EQ(i, 0x11223344);

    // Checked forms: never read out of range, never move the position.
    EXPECT_EQ(DwordAt(s, 6), 0x11223344u);
    // A dword at 7 would need bytes 7 to 10, but the last index is 9. Unlike ReadDwordAt, the
    // checked form refuses the whole read and gives 0.
    EXPECT_EQ(DwordAt(s, 7), 0u);
    EXPECT_EQ(DwordAt(s, -1), 0u);
    EXPECT_FALSE(DwordAt(s, 8, v));
    s.SetPosition(3);
    SetDwordAt(s, 0, 0xFFFFFFFFu);
    EXPECT_EQ(s.Position(), 3);
    EXPECT_EQ(DwordAt(s, 0), 0xFFFFFFFFu);
    WriteDwordAt(-4, 1, s);
    EXPECT_EQ(s.Size(), 10);
}

TEST(StreamHelpers, ZeroStreamKeepsSizeAndRewinds)
{
    TMemoryStream s = StreamOf({1, 2, 3, 4, 5});
    s.SetPosition(4);
    ZeroStream(s);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 0);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(s.At(k), 0);
    TMemoryStream empty;
    ZeroStream(empty);
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_EQ(empty.Position(), 0);
}

TEST(StreamHelpers, CountTableErrorMovesAreaAndTotalTogether)
{
    TMemoryStream report(0x3000);
    const int64_t area = 0x1400;
    // The argument is the offset of an area's own counter. Each call raises that counter and the
    // total at 0x6F4, so two errors here and one at 0x2028 make 3.
    CountTableError(area + 0x28, report);
    EXPECT_EQ(DwordAt(report, area + 0x28), 1u);
    EXPECT_EQ(DwordAt(report, 0x6F4), 1u);
    CountTableError(area + 0x28, report);
    CountTableError(0x2000 + 0x28, report);
    EXPECT_EQ(DwordAt(report, area + 0x28), 2u);
    EXPECT_EQ(DwordAt(report, 0x2028), 1u);
    EXPECT_EQ(DwordAt(report, 0x6F4), 3u);
}

TEST(StreamHelpers, Crc32Mpeg2)
{
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc32Mpeg2(check, sizeof check), 0x0376E6E7u);
    EXPECT_EQ(Crc32Mpeg2(check, 0), 0xFFFFFFFFu);
    // Continuing over a split range gives the same value.
    EXPECT_EQ(Crc32Mpeg2(check + 4, 5, Crc32Mpeg2(check, 4)), 0x0376E6E7u);

    // A PAT section: the CRC is written big-endian after Last, and a run over
    // the section including its CRC yields 0.
    TMemoryStream s = StreamOf({0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xE0, 0x20});
    // Last is inclusive: 0 to 11 covers 12 bytes, and the four CRC bytes land at 12 to 15.
    AppendCrc32(s, 0, 11);
    ASSERT_EQ(s.Size(), 16);
    EXPECT_EQ(s.At(12), 0xA2);
    EXPECT_EQ(s.At(13), 0xC3);
    EXPECT_EQ(s.At(14), 0x29);
    EXPECT_EQ(s.At(15), 0x41);
    EXPECT_EQ(Crc32Mpeg2(s.Memory(), 16), 0u);
    AppendCrc32(s, 0, 15);
    EXPECT_EQ(DwordAt(s, 16), 0u);

    // An inner range overwrites in place; Last < First writes FF FF FF FF at First.
    TMemoryStream t = StreamOf({9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    AppendCrc32(t, 3, 1);
    EXPECT_EQ(t.Size(), 10);
    EXPECT_EQ(DwordAt(t, 3), 0xFFFFFFFFu);
    EXPECT_EQ(t.At(7), 9);
    // A range reaching past the end counts the missing bytes as zero.
    TMemoryStream u = StreamOf({1, 2});
    // Only two of the four bytes exist. The CRC still goes to Last + 1 = 4, which makes the size
    // 8.
    AppendCrc32(u, 0, 3);
    const uint8_t padded[] = {1, 2, 0, 0};
    const uint32_t want = Crc32Mpeg2(padded, 4);
    ASSERT_EQ(u.Size(), 8);
    EXPECT_EQ(u.At(4), want >> 24);
    EXPECT_EQ(u.At(7), want & 0xFF);
}

// Takes the first run of digits and ignores a sign before it. Values above 2147483647 give -1 like
// missing digits, but leading zeros do not count towards the limit.
TEST(StreamHelpers, FirstNumberInText)
{
    const struct {
        const char* text;
        int32_t want;
    } cases[] = {{"", -1},           {"abc", -1},         {"  42 dB", 42}, {"12a34", 12},
                 {"x-5", 5},         {"007", 7},          {"99999999999", -1}, {"2147483647", 2147483647},
                 {"2147483648", -1}, {"000000000000042", 42}, {"port 58000", 58000}};
    for (const auto& c : cases)
        EXPECT_EQ(FirstNumberInText(c.text), c.want) << '"' << c.text << '"';
}

// Prefixes, inner spaces and leading zeros are skipped, and more than eight significant digits
// give -1. FFFFFFFF also gives -1 because the 32 bits are taken as signed, so -1 alone does not
// tell a caller that the text was unusable.
TEST(StreamHelpers, HexTextToInt)
{
    const struct {
        const char* text;
        int32_t want;
    } cases[] = {{"", -1},          {"zz", -1},           {"1fff", 8191},      {"$1FFF", 8191},
                 {"0x1F", 31},      {"1 F", 31},          {"FFFFFFFF", -1},    {"80000000", INT32_MIN},
                 {"7FFFFFFF", 2147483647}, {"123456789", -1}, {"0000000001F", 31}};
    for (const auto& c : cases)
        EXPECT_EQ(HexTextToInt(c.text), c.want) << '"' << c.text << '"';
}

// An octet takes at most three digits and is capped at 255: "1234" counts as 123 and "999" as 255.
// Missing octets are 0 and a fifth is ignored. The prefix is rebuilt from the parsed numbers, so
// leading zeros vanish.
TEST(StreamHelpers, ParseIpAddress)
{
    const struct {
        const char* text;
        uint32_t address;
        const char* prefix;
    } cases[] = {{"192.168.001.020", 0xC0A80114u, "192.168.1."},
                 {"239.123.13.5", 0xEF7B0D05u, "239.123.13."},
                 {"10.1", 0x0A010000u, "10.1.0."},
                 {"", 0u, "0.0.0."},
                 {"300.2.3.4", 0xFF020304u, "255.2.3."},
                 {"1.2.3.4.5", 0x01020304u, "1.2.3."},
                 {"12345", 0x7B000000u, "123.0.0."},
                 {" 10 .x2. 999.1234", 0x0A02FF7Bu, "10.2.255."}};
    for (const auto& c : cases) {
        // Both outputs start with junk, so even empty text must overwrite them.
        uint32_t a = 0xDEADBEEFu;
        AnsiString p = "junk";
        ParseIpAddress(c.text, a, p);
        EXPECT_EQ(a, c.address) << '"' << c.text << '"';
        EXPECT_EQ(p, c.prefix) << '"' << c.text << '"';
    }
}

// Groups of three are counted from the right with the sign as an ordinary character, so "-123"
// becomes "- 123" while "-1234" becomes "-1 234".
TEST(StreamHelpers, IntToStrSpaced)
{
    const struct {
        int32_t value;
        const char* want;
    } cases[] = {{0, "0"},           {123, "123"},         {1000, "1 000"},          {57000, "57 000"},
                 {1234567, "1 234 567"}, {-1234, "-1 234"}, {-123, "- 123"},         {-123456, "- 123 456"},
                 {2147483647, "2 147 483 647"}, {INT32_MIN, "-2 147 483 648"}};
    for (const auto& c : cases) {
        AnsiString s = "old";
        IntToStrSpaced(c.value, s);
        EXPECT_EQ(s, c.want) << c.value;
        EXPECT_EQ(IntToStrSpaced(c.value), c.want);
    }
}
