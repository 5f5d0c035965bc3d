/*
 * Pins day counts, where day 0 is 1899-12-30 and the fraction is the time of day (.25 is 06:00),
 * when encoded, decoded, streamed and converted from time_t.
 */
#include "common/DateCodec.h"
#include "common/MemoryStream.h"

#include <gtest/gtest.h>

TEST(DateCodec, KnownDayCounts)
{
    struct Case { TDateParts parts; double days; } cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.0},
        {{1900, 1, 1, 0, 0, 0}, 2.0},
        {{1970, 1, 1, 0, 0, 0}, 25569.0},
        {{2000, 1, 1, 12, 0, 0}, 36526.5},
        {{2026, 12, 17, 6, 0, 0}, 46373.25},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(EncodeDayCount(c.parts), c.days);
        TDateParts back = DecodeDayCount(c.days);
        EXPECT_EQ(back.Year, c.parts.Year);
        EXPECT_EQ(back.Month, c.parts.Month);
        EXPECT_EQ(back.Day, c.parts.Day);
        EXPECT_EQ(back.Hour, c.parts.Hour);
    }
}

TEST(DateCodec, StreamRoundTripAndShortStream)
{
    TMemoryStream s(4);
    WriteDayCountAt(2, 45000.75, s);
    // Eight bytes written at offset 2 grow the 4-byte stream to 2 + 8 = 10, while a read at 5
    // would need 13.
    EXPECT_EQ(s.Size(), 10);
    EXPECT_DOUBLE_EQ(ReadDayCountAt(2, s), 45000.75);
    EXPECT_DOUBLE_EQ(ReadDayCountAt(5, s), 0.0); // would run past the end
    // A count beyond the calendar still decodes, to a date in 1899.
    TDateParts garbage = DecodeDayCount(1e300);
    EXPECT_EQ(garbage.Year, 1899);
}

TEST(DateCodec, LocalTimeRoundTrip)
{
    std::time_t t = 1700000000;
    EXPECT_EQ(TimeFromDayCount(DayCountFromTime(t)), t);
}
