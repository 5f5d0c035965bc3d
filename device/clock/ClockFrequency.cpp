/*
 * Unpacks a PLL register word into an output frequency in Hz, sharing one integer routine between
 * both reference clocks.
 */
#include "device/clock/ClockFrequency.h"

namespace {
int32_t ClockFrequency(int64_t reference, uint32_t divider, uint32_t word)
{
    int64_t d = divider & 0x3FF;
    int64_t scale = (word >> 2) & 0x7;
    int64_t quotient = (word >> 5) & 0x3F;
    int64_t remainder = (word >> 11) & 0x1FF;
    int64_t multiplier = (word >> 20) & 0xFFF;
    // Both quotient and d divide below, so a zero must leave here first.
    if (multiplier == 0 || quotient == 0 || d == 0)
        return 0;
    int64_t refDivider = (multiplier * (int64_t {1} << scale) - remainder) / quotient;
    if (refDivider <= 0)
        return 0; // device bytes that name no reference divider
    // The product needs 64 bits: 27000000 * 4095 overflows 32; larger results are capped.
    int64_t f = (reference * multiplier) / (refDivider * d);
    return f > INT32_MAX ? INT32_MAX : static_cast<int32_t>(f);
}
} // namespace

int32_t ClockFrequency25(uint32_t Divider, uint32_t Word) { return ClockFrequency(25000000, Divider, Word); }
int32_t ClockFrequency27(uint32_t Divider, uint32_t Word) { return ClockFrequency(27000000, Divider, Word); }
