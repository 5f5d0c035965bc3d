/*
 * Converts between calendar fields, time_t and a day count held in a double, and stores that
 * double in a stream. Both time_t directions pass through TDateParts, so the C library deals with
 * the time zone and the arithmetic here knows nothing of it. The two civil-date helpers are
 * inverses that count from 1970-01-01, and kEpochOffset moves their result to the 1899 base.
 */
#include "common/DateCodec.h"

#include "common/MemoryStream.h"

#include <cmath>
#include <cstring>

namespace {
// Days from 1899-12-30 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 here; (153 * month + 2) / 5 gives the days before it. 1 January is month
    // 10, hence day 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468; // days since 1970-01-01
}
constexpr int64_t kEpochOffset = 25569; // 1970-01-01 as a day count

void CivilFromDays(int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing: day 1460 becomes 1459 / 365 = 3, so 29 February
    // still belongs to year 3.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}
} // namespace

double EncodeDayCount(const TDateParts& p)
{
    int64_t days = DaysFromCivil(p.Year, static_cast<unsigned>(p.Month), static_cast<unsigned>(p.Day)) + kEpochOffset;
    // 06:00 on 1970-01-01 gives 25569.25.
    double frac = (p.Hour * 3600.0 + p.Minute * 60.0 + p.Second) / 86400.0;
    return static_cast<double>(days) + frac;
}

TDateParts DecodeDayCount(double days)
{
    TDateParts p;
    // Outside 0001-01-01 to 9999-12-31, or for a NaN, the result is the default 1899-12-30
    // 00:00:00.
    if (!std::isfinite(days) || days > 2958465.0 || days < -693593.0)
        return p;
    // Rounding down keeps the time of day positive before the base date: -1.25 is day -2 plus
    // 0.75, 18:00 on 1899-12-28.
    double whole = std::floor(days);
    int64_t secs = static_cast<int64_t>(std::llround((days - whole) * 86400.0));
    int64_t d = static_cast<int64_t>(whole);
    // Rounding to whole seconds can reach 24:00:00, which becomes midnight of the next day.
    if (secs >= 86400) {
        secs -= 86400;
        ++d;
    }
    CivilFromDays(d - kEpochOffset, p.Year, p.Month, p.Day);
    p.Hour = static_cast<int>(secs / 3600);
    p.Minute = static_cast<int>((secs / 60) % 60);
    p.Second = static_cast<int>(secs % 60);
    return p;
}

double DayCountFromTime(std::time_t t)
{
    std::tm tm {};
    localtime_r(&t, &tm);
    return EncodeDayCount({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

std::time_t TimeFromDayCount(double days)
{
    TDateParts p = DecodeDayCount(days);
    std::tm tm {};
    tm.tm_year = p.Year - 1900;
    tm.tm_mon = p.Month - 1;
    tm.tm_mday = p.Day;
    tm.tm_hour = p.Hour;
    tm.tm_min = p.Minute;
    tm.tm_sec = p.Second;
    // Lets mktime work out whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

double NowDayCount() { return DayCountFromTime(std::time(nullptr)); }

void WriteDayCountAt(int64_t offset, double days, TMemoryStream& stream)
{
    uint8_t b[8];
    std::memcpy(b, &days, 8); // x86-64 and every target here are little-endian
    stream.SetPosition(offset);
    stream.Write(b, 8);
}

double ReadDayCountAt(int64_t offset, const TMemoryStream& stream)
{
    // A field not wholly inside the stream reads as 0.0, the base date.
    if (offset < 0 || offset + 8 > stream.Size())
        return 0.0;
    double d;
    std::memcpy(&d, stream.Memory() + offset, 8);
    return d;
}
