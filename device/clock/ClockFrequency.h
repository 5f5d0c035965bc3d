#pragma once
// Output frequency of the clock synthesiser from an output divider and a packed
// PLL register word (multiplier bits 31..20, remainder 19..11, quotient 10..5,
// scale exponent 4..2), for the 25 MHz reference of the IP remultiplexer and the
// 27 MHz reference of the multiformat remultiplexer. 0 for a word that gives no
// frequency (zero multiplier, quotient or divider, or a reference divider that
// comes out as 0 or below). Used by the status decoders on device bytes.
#include <cstdint>

int32_t ClockFrequency25(uint32_t Divider, uint32_t Word);
int32_t ClockFrequency27(uint32_t Divider, uint32_t Word);
