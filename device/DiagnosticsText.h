#pragma once
// What the diagnostics reports share: the report's context (project name, the
// time the report was made, the device address, the settings file that names
// device types), the date of a device's programming stamp, colours given as
// red, green, blue, and small text helpers.
#include "common/Text.h"

#include <cstdint>
#include <functional>

struct TDiagnosticsContext {
    AnsiString ProjectName;  // the text of Edit1
    AnsiString NowText;      // current date (short format) + "   " + time (long format)
    AnsiString DeviceIp;
    AnsiString SettingsFile; // device names: section "Device Name" of this INI file
    // Date (short format) + "   " + time (long format) of a day count from
    // 30 December 1899; empty: DayCountText's own form.
    std::function<AnsiString(double)> DateTimeText;
};

// "dd.mm.yyyy   hh:mm:ss" of a day count.
AnsiString DayCountText(double days);
// The text of a day count read from a device: "unknown" unless it is a finite
// value within 1 January 1 .. 31 December 9999; otherwise the context's
// formatter (or DayCountText).
AnsiString DeviceDateText(double days, const TDiagnosticsContext& ctx);

// A colour $BBGGRR from red, green and blue.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (b << 16) | (g << 8) | r; }

// A blank followed by 100 '-' characters.
AnsiString DashLine();
// Two upper-case hexadecimal digits.
AnsiString Hex2(uint32_t value);
// The six bytes of a MAC address in hex2 joined by ":" + "  (hexa)".
AnsiString MacText(const uint8_t (&mac)[6]);

// Packets (188 bytes) per second as kbit/s: count x 1504 div 1000, in 64 bits.
int32_t PacketsToKbit(int64_t count);
