#pragma once
// The ASI remultiplexer's output settings: the NCO that divides the 100 MHz
// reference with a fractional divider for the output data rate, the clock
// source and packet format bits and the PCR corrector bit of its output
// register, and the marker frames that set them.
#include "common/Text.h"

#include <cstdint>
#include <string>

constexpr int64_t AsiNcoReference = 100000000;
constexpr int32_t AsiNcoMin = 100;
constexpr int32_t AsiNcoMax = 10000000;

// Control byte of the output register.
enum : uint8_t {
    AsiPcrCorrectorOn = 0x80,
    AsiClockFromNco = 0x40,
    AsiPackets188 = 0x20,
    AsiFormatPrimary = 0x00,
    AsiFormatNco188 = 0x60,
    AsiFormatNco204 = 0x40,
};

// The rate entry of Edit6: the first number of the text divided by 8 (toward
// zero; no number gives 0), held to 100 .. 10,000,000 Hz. FirstNumber is the
// text's first number (-1 without digits).
int32_t AsiNcoFromRate(int32_t FirstNumber);
// Edit6's text after the entry: two blanks and 8 N.
AnsiString AsiRateEditText(int32_t Nco);

// The fractional divider of R / N: D1 the divider nearer to R / N, D2 the other
// one, C periods of D1 and D periods of D2 with (D1 C + D2 D) / (C + D) = R / N;
// E = C / D rounded.
struct TAsiNcoDividers {
    uint32_t D1 = 1, D2 = 1, C = 1, D = 0, E = 1;
};
TAsiNcoDividers AsiNcoDividers(int32_t Nco);

// 28 bytes: "QZ-Net", 12 00, 00 00 00, D1 - 1 (3), D2 - 1 (3), C (4), D (4), E (3).
std::string AsiNcoFrame(const TAsiNcoDividers& d);
// 18 bytes: "QZ-Net", 11 02, 00 b 00 "SetO_OR".
std::string AsiSetBitsFrame(uint8_t orByte);
// 18 bytes: "QZ-Net", 11 81, FF b FF "Set_And".
std::string AsiClearBitsFrame(uint8_t andByte);

// The bytes of the format chain for the chosen format byte (0x00, 0x60, 0x40):
// OR the format, then AND (format and 0xF0) or 0x9F; of the PCR chain for its
// byte (0x80 on, 0): OR it, then AND (byte and 0xF0) or 0x7F.
inline uint8_t AsiFormatAndByte(uint8_t format) { return static_cast<uint8_t>((format & 0xF0) | 0x9F); }
inline uint8_t AsiPcrAndByte(uint8_t pcr) { return static_cast<uint8_t>((pcr & 0xF0) | 0x7F); }
// Flags of OutputSettings[1] for a format: 0x800000 (188-byte packets) unless
// the NCO with 204-byte packets is chosen.
inline uint32_t AsiFormatRecordFlags(uint8_t format) { return format == AsiFormatNco204 ? 0u : 0x800000u; }
