/*
 * Checks the lookups that turn service and stream type numbers into names and tree images, and the
 * conversion of DVB text to the ANSI character set. Long names are returned together with an image
 * through reference arguments, while the short stream names come back as a plain result.
 */
#include "analysis/NameTables.h"

#include <gtest/gtest.h>

TEST(NameTables, ServiceTypes)
{
    struct Case {
        int32_t Type;
        const char* Long;
        const char* Short;
        int32_t Image;
    };
    // Numbers outside the named types, -1 included, fall to "User Defined" with image 17. Type 25
    // has a long name of its own but shares its short name and image with type 1.
    const Case cases[] = {
        {0, "Unknown", "Unknown", 17},
        {1, "Digital Television Service", "Digital TV", 9},
        {2, "Digital Radio Sound Service", "Digital R", 10},
        {12, "Data Broadcast Service", "Data", 11},
        {16, "DVB MHP Service", "DVB MHP", 17},
        {17, "User Defined", "User Def", 17},
        {24, "User Defined", "User Def", 17},
        {25, "HDTV", "Digital TV", 9},
        {26, "User Defined", "User Def", 17},
        {-1, "User Defined", "User Def", 17},
    };
    for (const Case& c : cases) {
        // No case expects -5, so an image the call fails to set is noticed.
        int32_t image = -5;
        AnsiString name;
        ServiceTypeName(c.Type, image, name);
        EXPECT_EQ(name, c.Long) << c.Type;
        EXPECT_EQ(image, c.Image) << c.Type;
        image = -5;
        ServiceTypeShortName(c.Type, image, name);
        EXPECT_EQ(name, c.Short) << c.Type;
        EXPECT_EQ(image, c.Image) << c.Type;
    }
}

TEST(NameTables, StreamTypeLongNames)
{
    struct Case {
        int32_t Type;
        const char* Name;
        int32_t Image;
    };
    // Only the low byte counts: 0x102 is named like 0x02.
    const Case cases[] = {
        {0x00, "h00  ITU-T/ISO/IEC Reserved", 16},
        {0x03, "h03  ISO/IEC 11172 Audio Stream ", 13},
        {0x102, "h02  ITU-T Rec. H.262 Video Stream", 12},
        {0x14, "h14  ISO/IEC 13818-6 Synchronized Download Protocol", 11},
        {0x15, "h15 Metadata", 33},
        {0x1A, "h1A IPMP stream", 33},
        {0x1B, "h1B AVC video stream H.264", 12},
        {0x1C, "h1C ITU-T Rec. H.222.0 Reserved", 33},
        {0x7F, "h7F IPMP stream", 33},
        {0x80, "h80 User Private", 32},
        {0xFE, "hFE Separated PCR", 28},
        {0xFF, "hFF User Private", 32},
    };
    for (const Case& c : cases) {
        int32_t image = -5;
        AnsiString name;
        StreamTypeName(c.Type, image, name);
        EXPECT_EQ(name, c.Name) << c.Type;
        EXPECT_EQ(image, c.Image) << c.Type;
    }
}

TEST(NameTables, StreamTypeShortNames)
{
    EXPECT_EQ(StreamTypeShortName(0x02), "H.262 Video");
    EXPECT_EQ(StreamTypeShortName(0x0F), "..7 Audio");
    EXPECT_EQ(StreamTypeShortName(0x15), "PES Packets");
    EXPECT_EQ(StreamTypeShortName(0x19), "Metadata");
    EXPECT_EQ(StreamTypeShortName(0x1B), "H.264");
    EXPECT_EQ(StreamTypeShortName(0x1C), "Audio");
    EXPECT_EQ(StreamTypeShortName(0x1D), "Text");
    EXPECT_EQ(StreamTypeShortName(0x1E), "Reserved");
    EXPECT_EQ(StreamTypeShortName(0x7F), "IPMP stream");
    EXPECT_EQ(StreamTypeShortName(0x80), "Private");
    EXPECT_EQ(StreamTypeShortName(0x1FF), "Private");
}

TEST(NameTables, DvbTextToAnsi)
{
    EXPECT_EQ(DvbTextToAnsi(""), "");
    // The length is given explicitly. Each byte turns into one byte: A4 becomes 80, the euro sign,
    // while 0A, 7F and A0 become blanks and 41 and E9 stay.
    const AnsiString in("\xA4\xD4\xB4\xD2\xA9\x0A\x7F\xA0\x41\xCA\xD3\xE5\xE9", 13);
    const AnsiString out("\x80\x99\xD7\xAE\x27\x20\x20\x20\x41\xB0\xA9\x20\xE9", 13);
    AnsiString r;
    DvbTextToAnsi(in, r);
    EXPECT_EQ(r, out);
    // A line feed becomes a blank. The literal is split because the "E" would otherwise be read as
    // part of the hex escape.
    EXPECT_EQ(DvbTextToAnsi(AnsiString("Das\x0A" "Erste", 9)), "Das Erste");
}
