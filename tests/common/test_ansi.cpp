/*
 * Pins the conversion between Windows-1252 bytes and QString, in which bytes 1 to 255 survive a
 * round trip, and colour integers with blue in the high byte.
 */
#include "common/forms/Ansi.h"

#include <gtest/gtest.h>

TEST(Ansi, Windows1252RoundTrip)
{
    std::string all;
    for (int c = 1; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    EXPECT_EQ(ToAnsi(FromAnsi(all)), all);
    EXPECT_EQ(FromAnsi("\x80\xD7\xE9"), QString::fromUtf8("€×é"));
    EXPECT_EQ(ToAnsi(QString::fromUtf8("Ω")), "?");
}

TEST(Ansi, ColourIsBlueHighRedLow)
{
    QColor c = ColorFromBgr(0x10E040);
    EXPECT_EQ(c.red(), 0x40);
    EXPECT_EQ(c.green(), 0xE0);
    EXPECT_EQ(c.blue(), 0x10);
    EXPECT_EQ(BgrFromColor(c), 0x10E040u);
}
