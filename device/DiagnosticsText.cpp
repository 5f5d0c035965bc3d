/*
 * Formats dates, hexadecimal bytes and data rates for the diagnostics reports. Dates from a device
 * pass a range check before they are decoded, since the bytes read may hold any bit pattern.
 */
#include "device/DiagnosticsText.h"

#include "common/DateCodec.h"
#include "common/StreamHelpers.h"

#include <cmath>
#include <cstdio>

AnsiString DayCountText(double days)
{
    TDateParts p = DecodeDayCount(days);
    char b[64];
    std::snprintf(b, sizeof b, "%02d.%02d.%04d   %02d:%02d:%02d", p.Day, p.Month, p.Year, p.Hour, p.Minute,
                  p.Second);
    return b;
}

AnsiString DeviceDateText(double days, const TDiagnosticsContext& ctx)
{
    // 1 January 1 is day -693593, 31 December 9999 day 2958465.
    if (!std::isfinite(days) || days < -693593.0 || days >= 2958466.0)
        return "unknown";
    // An empty std::function tests false here; calling it would throw.
    return ctx.DateTimeText ? ctx.DateTimeText(days) : DayCountText(days);
}

AnsiString DashLine() { return " " + AnsiString(100, '-'); }

AnsiString Hex2(uint32_t v) { return HexText(v & 0xFF, 2); }

AnsiString MacText(const uint8_t (&mac)[6])
{
    AnsiString s;
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            s += ":";
        s += Hex2(mac[i]);
    }
    return s + "  (hexa)";
}

int32_t PacketsToKbit(int64_t count)
{
    // 1504 is 188 bytes x 8 bits. 1000 packets give 1504 kbit/s, 1 packet gives 1, as the division
    // truncates. Results beyond 32 bits are clamped.
    int64_t v = count * 1504 / 1000;
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}
