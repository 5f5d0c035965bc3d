#pragma once
// The table compilers: PAT, PMT, SDT and NIT of a table report compiled into
// device-ready programs of 256-byte slots.
//
// Each compiler builds the complete section from the table area's body, its
// editor header and the stream parameters, closes it with CRC-32/MPEG-2, cuts
// it into 188-byte transport packets and stores them, with the control bytes a
// PSI inserter reads, in a TTableProgram in the report's program areas.
//
// A section whose section_length exceeds 1021 (the most a PSI/SI section of
// these tables may carry) is refused: its program gets a packet count of 0 and
// empty slots, so no inserter program is built from it, and the compiler says
// why in its result.
#include "common/MemoryStream.h"
#include "common/Text.h"

#include <cstdint>
#include <vector>

// TProgramSlot: one transport packet and the control bytes of a PSI inserter.
namespace TProgramSlot {
constexpr int64_t Size = 256;
constexpr int64_t PacketSize = 188;
constexpr int64_t Control = 204;  // 0, waiting time in ms (big-endian 16 bits), continuity flag
constexpr int64_t WaitHigh = 205;
constexpr int64_t WaitLow = 206;
constexpr int64_t Continuity = 207; // 1: the device writes the continuity counter
} // namespace TProgramSlot

// TTableProgram: the compiled program of one table, at a program area.
namespace TTableProgram {
constexpr int64_t PacketCount = 0x04;
constexpr int64_t ModeWord = 0x08;
constexpr int64_t SourcePort = 0x0C;
constexpr int64_t PmtCount = 0x10;   // PAT program only: N
constexpr int64_t PmtSource = 0x14;  // PMT programs only
constexpr int64_t Slots = 0x400;     // slot k at +0x400 + k * 0x100
constexpr int MaxSlots = 6;
constexpr int64_t CellSize = 0x1000;
} // namespace TTableProgram

constexpr int32_t MaxSectionLength = 1021; // longest section_length compiled
constexpr int32_t MaxPatEntries = 271;     // the PAT entry count is clamped to 0..271 first

// Packets a section of section_length L takes: 1 for 0..180, one more for each
// further 184 bytes (6 for 917..1100).
int32_t PacketCountForSectionLength(int32_t L);

// What one compile did. Ok false: the section was refused (Message says why)
// or the report's layout does not allow the compile (nothing changed).
struct TCompileResult {
    bool Ok = true;
    int32_t Sections = 0;            // sections compiled
    std::vector<AnsiString> Messages; // one line per refused section
};

// PAT program into cell 0 of the PAT-PMT program area.
TCompileResult CompilePATProgram(TMemoryStream& Report);
// Resizes the PAT-PMT program area to N + 2 cells (N: the PAT's entry count,
// clamped to 0..271), moves the later program areas, then compiles PMT 1..N
// into cells 1..N. A PMT whose 4 KB cell lies outside the PMT area is not
// compiled (count 0) and reported.
TCompileResult CompilePMTPrograms(TMemoryStream& Report);
TCompileResult CompileSDTProgram(TMemoryStream& Report);
TCompileResult CompileNITProgram(TMemoryStream& Report);

// Whether the first packet of the table program at image offset program starts
// a section with table_id 0 on PID 0: a PAT. A PMT cell, SDT or NIT area that
// its editor never wrote is all zeros and compiles to one; played beside the
// real PAT it would be a second PAT, so the inserter program builders take no
// such program but the PAT's own.
bool CarriesPatSection(const TMemoryStream& Report, int64_t program);
