// The number texts and byte readers every layer shares (common/).
#include "common/BigEndian.h"
#include "common/LittleEndian.h"
#include "common/MemoryStream.h"
#include "common/StreamHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(NumberTexts, HexDigitsReadAndWritten)
{
    // The last six digits repeat 10 to 15 in lower case, so from index 16 on the value is the
    // index less 6: 'a' at 16 gives 10.
    const std::string digits = "0123456789ABCDEFabcdef";
    for (size_t i = 0; i < digits.size(); ++i)
        EXPECT_EQ(HexDigitValue(digits[i]), static_cast<int>(i < 16 ? i : i - 6)) << digits[i];
    // Most of these lie right beside a valid range in ASCII: '/' before '0', ':' after '9', '@'
    // before 'A', '`' before 'a'. \xFF is a negative char where char is signed, so it must not be
    // used as a table index unconverted.
    for (char c : std::string("gG/:@`x \xFF"))
        EXPECT_EQ(HexDigitValue(c), -1) << int(c);

    // The digit count is a least width: 0x11 is padded to 0011, while 0x12345 keeps its five
    // digits when four are asked for.
    const struct { uint32_t value; int digits; const char* text; } cases[] = {
        {0x11, 4, "0011"}, {0x12345, 4, "12345"}, {0, 2, "00"}, {0xAB, 2, "AB"},
        {0xFFFFFFFFu, 8, "FFFFFFFF"}, {7, 0, "7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexText(c.value, c.digits), c.text);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(HexByteText(static_cast<uint8_t>(b)), HexText(static_cast<uint32_t>(b), 2));
    std::string s = "h";
    AppendHexByte(s, 0x0F);
    AppendHexByte(s, 0xE0);
    EXPECT_EQ(s, "h0FE0");
}

// Beyond 32 bits the grouping goes on as below: a blank before each group of
// three characters from the right, the sign counting as one.
TEST(NumberTexts, SpacedNumbersOfAnySize)
{
    const struct { int64_t value; const char* text; } cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1 000"}, {-123456, "- 123 456"}, {-12345, "-12 345"},
        {2147483647, "2 147 483 647"}, {-2147483648LL, "-2 147 483 648"},
        {3000000000LL, "3 000 000 000"}, {-3000000000LL, "-3 000 000 000"},
        {INT64_MAX, "9 223 372 036 854 775 807"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Int64ToStrSpaced(c.value), c.text) << c.value;
        // The 32 bit version is compared only where the cast keeps the value; 3000000000 would
        // wrap to a negative number.
        if (c.value >= INT32_MIN && c.value <= INT32_MAX) {
            EXPECT_EQ(IntToStrSpaced(static_cast<int32_t>(c.value)), c.text) << c.value;
        }
    }
}

TEST(ByteOrder, LittleAndBigEndianFields)
{
    uint8_t b[6] = {};
    PutLe32(b, 0x12345678u);
    PutLe16(b + 4, 0xBEEF);
    EXPECT_EQ(b[0], 0x78);
    EXPECT_EQ(b[3], 0x12);
    EXPECT_EQ(GetLe32(b), 0x12345678u);
    EXPECT_EQ(GetLe16(b + 4), 0xBEEF);

    TMemoryStream s;
    s.Write(b, 6);
    EXPECT_EQ(Le32At(s, 0), 0x12345678u);
    EXPECT_EQ(Le32At(s, 4), 0xBEEFu);         // bytes past the end read as zero
    // The bytes in the stream are 78 56 34 12 EF BE, so the same field read high byte first comes
    // out reversed.
    EXPECT_EQ(BeAt(s, 0, 4), 0x78563412u);
    EXPECT_EQ(BeAt(s, 4, 3), 0xEFBE00u);
    EXPECT_EQ(BeAt(s, 0, 6), 0x78563412EFBEull);
    // Positions -2 and -1 both lie before the start and count as zero, just like bytes past the
    // end.
    EXPECT_EQ(BeAt(s, -2, 2), 0u);
}
