#pragma once
// Command frames that set an output's clock, packet format and PCR corrector
// on the IP remultiplexer: the blocks 0x40 (output clock), E0 0x27 (packet
// format and clock source), E0 0x28 (PLL registers) and E0 0x30 (PCR
// corrector), and the two frames the Data Rate page sends with them.
#include "device/clock/OutputClock.h"

#include <cstdint>
#include <string>

// Format flags of E0 0x27.
enum : uint8_t {
    FormatFlag188 = 0x80,
    FormatFlagPllClock = 0x40,
    FormatFlagHighPsi = 0x20,
};

// Output record flags (bits 23, 22, 21) as the format flags byte.
uint8_t OutputFormatFlags(uint32_t RecordFlags);
// The output mask of output n (1..4): 1 shl (n - 1).
uint8_t OutputMask(int32_t n);

// 40 00 05, output number, clock in Hz (32 bits).
void AppendOutputClockBlock(std::string& frame, uint8_t output, uint32_t hz);
// E0 00 03 27, mask, format flags.
void AppendOutputFormatBlock(std::string& frame, uint8_t mask, uint8_t flags);
// E0 00 08 28, output number, 00, output divider and 0x7F, PLL word (32 bits).
void AppendPllRegistersBlock(std::string& frame, uint8_t output, uint32_t divider, uint32_t word);
// E0 00 02 30, PCR corrector bits (bit k - 1 = output k on).
void AppendPcrCorrectorBlock(std::string& frame, uint8_t bits);

// Module codes of the stamps these frames carry.
inline uint8_t DataRateModuleCode(int32_t n) { return static_cast<uint8_t>(24 + n); }
inline uint8_t PcrCorrectorModuleCode(int32_t n) { return static_cast<uint8_t>(32 + n); }

// The data-rate program of output n: format block, NCO block, the PLL block
// when Pll is given (a setting of FindClockSettings25), then Stamp (the 0x07
// block of BuildProgrammingStamp with module code 24 + n) and the status
// request 03 00 01 01. 87 bytes with the PLL block, 76 without.
std::string DataRateProgramFrame(int32_t n, uint32_t RecordFlags, uint32_t NcoHz, const TClockSettings* Pll,
                                 const std::string& Stamp);
// The PCR corrector command: E0 0x30 with the bits of all four outputs, Stamp
// (module code 32 + n), 03 00 01 01. 67 bytes.
std::string PcrCorrectorFrame(uint8_t Bits, const std::string& Stamp);
