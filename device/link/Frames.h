#pragma once
// The datagrams of the device protocol: command frames of the IP device family
// ("HBLink_Tovernalis-Net", 0x01, then register blocks), marker frames of the
// ASI device family ("QZ-Net", command, unit, tail), the programming stamp, the
// answer-status codes (request states: RequestStates.h), and the acceptance rule for answers.
//
// Frames are byte strings (std::string holding raw bytes), as CommandFrame is.
// Multi-byte fields are big-endian.
#include "common/BigEndian.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "state/RequestStates.h"

class TMemoryStream;

// ---- command frames ---------------------------------------------------------

extern const char CommandSetIdentifier[];   // "HBLink_Tovernalis-Net" (21 bytes)
constexpr size_t CommandFrameHeadSize = 22; // identifier + 0x01

// The identifier followed by 0x01: the start of every command frame.
std::string StartCommandFrame();
// Appends one block: address, big-endian 16-bit payload length, payload.
void AppendBlock(std::string& frame, uint8_t address, const std::string& payload);
// Payload fields are big-endian: common/BigEndian.h.

// The fixed frames of the device link.
std::string QueryFrame();   // 26 bytes: head, 03 00 01 01
std::string ResetFrame();   // 27 bytes: head, 01 00 02 01 A0
// 70 bytes: head, 25 00 01 A, 44 00 01 G, stamp (module code 40), 03 00 01 01.
std::string ArpIgmpTimeFrame(uint8_t arpSeconds, uint8_t igmpTime);
// 33 bytes: head, 43 00 04 lower upper, 03 00 01 00 (no stamp).
std::string TsPortIntervalFrame(uint32_t lowerLimit, uint32_t upperLimit);

// ---- marker frames ----------------------------------------------------------

extern const char MarkerMagic[]; // "QZ-Net"
constexpr size_t MarkerHeadSize = 8;

// "QZ-Net", command, unit, tail.
std::string MarkerFrame(uint8_t command, uint8_t unit, const std::string& tail);
std::string QueryMarkerFrame();      // 00 00 " Send ACK "
std::string ResetMarkerFrame();      // FF 00 " Reset RQZ"
std::string Asi6StatusQueryFrame();  // 09 01 "Read ASI-6"

// ---- programming stamp ------------------------------------------------------

// The programmer identifier carried in every stamp: the tag of the service
// page's programmer edit (0..255), kept current by that page.
extern int32_t ProgrammerIdentifier;

enum : uint8_t {
    ModuleAllPidFiltersErased = 8,
    ModuleAllPsiInsertersErased = 16,
    ModuleTsPortOffset = 24,
    ModuleIpConnectionList = 32,
    ModuleArpIgmpTime = 40,
    ModuleInputFilter = 48,
};

// The 36-byte block 07 00 21 80, day count (8 bytes LE), module code, 10 zero
// bytes, "Tovernalis", programmer identifier, 1D B2. Empty for module code 0.
void BuildProgrammingStamp(uint8_t ModuleCode, std::string& Stamp);
void BuildProgrammingStamp(uint8_t ModuleCode, std::string& Stamp, double dayCount, uint8_t programmerId);

// ---- answer status ------------------------------------------------------------

enum TAnswerStatus : int32_t {
    asNoAnswer = 0,
    asNotSent = -1,
    asAsiNoSendTs = -2,
    asCaptureFailed = -3,
    asCaptureStopNotSent = -4,
    asMulticastCaptureFailed = -13,
};

// ---- answer acceptance ------------------------------------------------------

enum class TAnswerMagic { None, HbLink, QzNet };
TAnswerMagic AnswerMagic(const uint8_t* data, size_t size);
// A datagram beginning "HBLink" is always taken; one beginning "QZ-Net" only
// while no answer was taken yet (answerStatus 0); anything else is ignored.
bool AcceptsAnswer(const uint8_t* data, size_t size, int32_t answerStatus);

// ---- clock registers of an ASI remultiplexer answer --------------------------

// Output clock in Hz from the divider fields at offset 8 (A, B 24 bits; C, D 32
// bits, big-endian), computed in 64 bits; -1 when the fields give no frequency.
int32_t OutputClockFromDividers(const TMemoryStream& Answer);
