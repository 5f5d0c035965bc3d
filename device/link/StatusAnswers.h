#pragma once
// Decoders of the device answers that the answer dispatcher shows on the device
// panel: the IP remultiplexer's status answer, the ASI remultiplexer family's
// answer to the second query (its identity), and the multiformat
// remultiplexer's status answer. Each reads fixed big-endian offsets of the
// accepted answer and refuses an answer that is too short to hold them, so a
// short answer is never decoded from the bytes an earlier answer left behind.
#include "common/Text.h"

#include <array>
#include <cstdint>
#include <vector>

class TMemoryStream;

// ---- IP remultiplexer status answer ----------------------------------------

constexpr int32_t IpStatusAnswerMinSize = 727; // the last field read is byte 726

struct TIpStatusAnswer {
    uint8_t VersionMajor = 0, VersionMinor = 0;
    uint32_t SerialNumber = 0;
    uint32_t DeviceType = 0;
    uint8_t ArpTime = 0;        // seconds, 0 = off
    uint32_t PortUpperLimit = 0;
    uint32_t PortLowerLimit = 0;
    uint8_t IgmpTime = 0;       // units of 0.4 s, 0 = off
    std::array<uint32_t, 5> Nco {};          // [1..4]
    uint8_t InputFilter = 0;    // bit 1 null packets, bit 2 transport error filter
    uint8_t PidFilterStates = 0; // bits 0..3 erasing
    uint32_t TsPortOffset = 0;
    uint32_t IgmpStreams = 0;
    uint32_t AllStreams = 0;
    std::array<uint8_t, 5> PsiStates {};     // [1..4] bit 0 erasing
    std::array<uint8_t, 5> OutputFlags {};   // [1..4]
    std::array<uint32_t, 5> PllDivider {};   // [1..4]
    std::array<uint32_t, 5> PllWord {};      // [1..4]
    uint8_t PcrBits = 0;        // bits 0..3
};

// False (out untouched) when the answer is not a command-frame answer of at
// least IpStatusAnswerMinSize bytes.
bool DecodeIpStatusAnswer(const TMemoryStream& Answer, int32_t AnswerSize, TIpStatusAnswer& out);

// ---- ASI remultiplexer identity (answer to " Send ACK ") --------------------

constexpr int32_t AsiIdentityMinSize = 25; // the last field read is byte 24

struct TAsiIdentity {
    uint32_t DeviceType = 0;
    uint32_t SerialNumber = 0;
    uint8_t ArpByte = 0;     // (value and 0x0F) x 16 seconds
    bool IpTvOption = false;
    uint8_t VersionMajor = 0, VersionMinor = 0;
    int32_t ArpSeconds() const { return (ArpByte & 0x0F) * 16; }
};

bool DecodeAsiIdentity(const TMemoryStream& Answer, int32_t AnswerSize, TAsiIdentity& out);

// ---- multiformat remultiplexer status answer --------------------------------

constexpr int32_t Asi6StatusAnswerMinSize = 145; // fields read lie in bytes 8..144

struct TAsi6Input {
    uint8_t SyncErrors = 0;
    uint32_t PacketRate = 0;  // packets per second (20 bits)
    bool Packets188 = false;
    bool Overflow = false;
};

struct TAsi6StatusAnswer {
    uint8_t ControllerKind = 0;  // byte 8: 'E' for a multiformat controller
    uint8_t ControllerModel = 0; // byte 9: 26
    AnsiString UserText;         // 15 characters
    uint32_t DeviceType = 0;
    uint32_t SerialNumber = 0;
    uint8_t SdiAddress = 0;
    uint8_t InstructionCounter = 0;
    uint8_t VersionMajor = 0, VersionMinor = 0;
    uint32_t GeneralFilter = 0;  // little-endian word at 42
    uint8_t OutputFlags = 0;
    uint32_t Nco = 0;
    uint32_t PllDivider = 0;
    uint32_t PllWord = 0;
    uint8_t PidFilterState = 0;
    uint8_t StatusBits = 0;
    uint8_t PsiInserterState = 0;
    uint8_t PcrCorrector = 0;
    uint8_t LogicMajor = 0, LogicMinor = 0;
    std::array<TAsi6Input, 7> Inputs {}; // [1..6]
    uint32_t SdramInputPackets = 0;
    uint8_t SdramState = 0;
    uint32_t SdramUsage = 0;
    uint32_t SdramNullPackets = 0;
    uint32_t InsertedPackets = 0;
    uint32_t PcrPidCount = 0;

    bool IsMultiformatController() const { return ControllerKind == 0x45 && ControllerModel == 26; }
    int32_t ClockSourceItem() const; // RadioGroup7 item: bits 0..3, 9..15 shown as Ext (8)
};

bool DecodeAsi6StatusAnswer(const TMemoryStream& Answer, int32_t AnswerSize, TAsi6StatusAnswer& out);
// The lines of the "Settings from Device Answer" report (Memo9); PllFrequency
// is the frequency of the answer's PLL registers.
std::vector<AnsiString> Asi6SettingsReport(const TAsi6StatusAnswer& s, int32_t PllFrequency);

// ---- answers read by the IP remultiplexer's programming machine ------------

// The IP connection list holds at most this many entries.
constexpr int32_t ConnectionListEntries = 256;

enum class TListPageResult { Error, More, Done };

struct TListPageHead {
    uint32_t IgmpStreams = 0;  // bytes 26..27
    uint32_t DeviceEntries = 0; // bytes 28..29: entries the device reports
    int32_t Entries = 0;        // the entries that are read: at most 256
};

// One page of the IP connection list read back (answer to E0 04): checks the
// answer block (byte 22 0xFE, echoed command 0x04 at 25), reads the counts and
// appends the page's entries (from byte 41, 32 bytes each, at most 8 and only
// while the answer position is below 280) at List's position as 20-byte
// records: address LE32, port LE32 (+0x20000 for IGMP), 12 name bytes. An
// answer too short for the entries due on this page is an error, and nothing
// is appended. Done when all entries have been read.
TListPageResult AppendConnectionListPage(const TMemoryStream& Answer, int32_t AnswerSize, TMemoryStream& List,
                                         TListPageHead& head);

// PID filter states (byte 544, bits 0..3) of a status answer; false when the
// answer is too short to hold them.
bool ReadPidFilterStates(const TMemoryStream& Answer, int32_t AnswerSize, uint8_t& bits);
// PSI inserter states of outputs 1..4 (bit 0 of bytes 583, 606, 629, 652) as
// bits 0..3; false when the answer is too short.
bool ReadPsiInserterStates(const TMemoryStream& Answer, int32_t AnswerSize, uint8_t& bits);

// ---- texts shared by the panel and the decoders ----------------------------

// Major "." minor, with "0" before a minor below 10 (1, 5 give "1.05").
AnsiString VersionText(uint32_t major, uint32_t minor);
// "ARP Advertisement Switched Off." or "ARP Repetition Time:  A s".
AnsiString ArpTimeText(int32_t seconds);
// "IGMP Report Switched Off !" or "IGMP Report Time:  V.v s" (units of 0.4 s).
AnsiString IgmpTimeText(int32_t units);
// "Erasing" for a set bit, else "Working".
inline const char* ErasingText(bool erasing) { return erasing ? "Erasing" : "Working"; }
