#pragma once
// A UDP emulator of the three device kinds for the device-link tests. It runs
// on 127.0.0.1 with an ephemeral port and answers as the devices do, to the
// address and port a datagram came from:
//  - the IP remultiplexer answers command frames ("HBLink_Tovernalis-Net",
//    0x01, blocks) that end with block 0x03: payload 0x01 gives its status
//    answer, 0x00 a short acknowledgement; it applies the ARP (0x25), IGMP
//    (0x44) and TS port interval (0x43) blocks to its state, and the output
//    clock (0x40), packet format and clock source (E0 27), PLL registers
//    (E0 28) and PCR corrector (E0 30) blocks of outputs 1..4; the last
//    programming stamp (0x07) is kept and reported;
//  - the ASI remultiplexer family ignores command frames and answers the
//    marker query " Send ACK " with its identity, and the diagnostics steps
//    "Send ACK 1..3" and "Read $0F/$0E/$0C/$0D" with their module answers;
//  - the multiformat remultiplexer answers " Send ACK " with its identity and
//    "Read ASI-6" with its status answer.
// A reset (block 0x01 "01 A0", or the marker " Reset RQZ") is counted and gets
// no answer. Every datagram received is logged.
//
// The answers are built here from the frame and answer layouts, byte by byte;
// nothing of the program's own encoders is used.
#include "ProgramMemories.h"

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace emu {

enum class Kind { IpRemultiplexer, AsiRemultiplexer, Multiformat };

struct Datagram {
    std::vector<uint8_t> Bytes;
    uint32_t FromAddress = 0; // host order
    uint16_t FromPort = 0;
    std::chrono::steady_clock::time_point At;
};

// Misbehaviour for the answers that follow.
struct Faults {
    bool Silent = false;           // answer nothing
    int DelayMs = 0;               // answer this much later
    bool Duplicate = false;        // send every answer twice
    size_t TruncateTo = 0;         // send only the first bytes of an answer (0: whole)
    bool FromOtherAddress = false; // answer from 127.0.0.2
    bool FromOtherPort = false;    // answer from another port of 127.0.0.1
    bool Held = false;             // keep every answer until ReleaseHeld()
    // The faults above hit only the answers from this one on (0: all), counted
    // from the last SetFaults, so a run can be broken in its middle.
    size_t FromAnswer = 0;
};

// The IP remultiplexer's memories, as programmed.
struct IpConnection {
    uint8_t Type = 0;          // 1 IGMP, 2 other
    uint32_t Address = 0;      // first octet in the top byte
    uint16_t Port = 0;
    std::array<uint8_t, 12> Name {};
    uint8_t Number = 0;        // running number within its frame
};
struct IpPidEntry {
    uint16_t Port = 0, In = 0, Out = 0;
};
struct IpInserterArea {
    uint32_t First = 0, Last = 0;
    bool On = false;
};
struct IpMemories {
    std::vector<IpConnection> Connections;
    bool ListClosed = false;
    std::array<std::vector<IpPidEntry>, 4> PidFilters;  // per output, in the order programmed
    std::array<std::array<IpInserterArea, 12>, 4> Inserters {};
    std::array<std::map<uint32_t, std::vector<uint8_t>>, 4> PsiBlocks; // block -> 256 bytes as written
    // The times the device takes, in ms, times TimeScale (tests shorten them).
    int PidEraseMs = 128000;   // E0 12: typical erase of a PID filter
    int EraseAllMs = 128000;   // E0 12 0F / E0 22 0F
    int SectorEraseMs = 300;   // E0 23: one 128 KB sector
    double TimeScale = 1.0;
    std::array<std::chrono::steady_clock::time_point, 4> PidBusyUntil {};
    std::array<std::chrono::steady_clock::time_point, 4> PsiBusyUntil {};
    size_t WritesOutsideArea = 0; // E0 21 blocks outside the inserter's area
    size_t WritesUnerased = 0;    // E0 21 blocks not erased since the last write
};

struct IpState {
    uint16_t Type = 7602;
    uint32_t Serial = 1234567;
    uint8_t VersionMajor = 1, VersionMinor = 5;
    uint8_t ArpTime = 20;
    uint8_t IgmpTime = 25;
    uint16_t PortLower = 57000;
    uint16_t PortUpper = 59047;
    uint16_t TsPortOffset = 57000;
    uint8_t InputFilter = 0x02;
    uint8_t PidFilterStates = 0;
    uint16_t IgmpStreams = 3;
    uint16_t AllStreams = 12;
    std::array<uint32_t, 4> Nco {5000000, 6000000, 7000000, 8000000};
    std::array<uint8_t, 4> OutputFlags {0x80, 0xE0, 0x00, 0x40};
    std::array<uint8_t, 4> PsiStates {0, 0, 0, 0};
    std::array<uint16_t, 4> PllDivider {17, 17, 4, 0};
    std::array<uint32_t, 4> PllWord {0x01100B6C, 0x01100B6C, 0x00400208, 0};
    uint8_t PcrBits = 0x05;
    size_t AnswerSize = 730;
    // Diagnostics fields of the status answer.
    uint8_t LockByte = 0x00;          // 33: bit 0 locked
    uint8_t LinkByte = 0x80;          // 40: bits 7..6 link speed
    uint8_t MacModeByte = 0x00;       // 41: bit 6 manual MAC
    std::array<uint8_t, 6> Mac {0x42, 0x57, 10, 123, 13, 7};
    uint8_t IgmpSwitchByte = 0x01;    // 264: bit 0 switch found
    std::array<uint8_t, 6> SwitchMac {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    std::array<uint8_t, 4> SwitchIp {192, 168, 1, 254};
    uint32_t PortFilterPackets = 10000; // 552: 24 bits
    std::array<uint32_t, 4> SdramInput {1000, 2000, 0, 0};   // packets/s, 20 bits
    std::array<uint32_t, 4> SdramAmount {5000, 100, 0, 0};   // packets, 20 bits
    std::array<uint32_t, 4> SdramSize {200000, 200000, 200000, 200000};
    std::array<uint32_t, 4> FreeSpace {6649, 100, 0, 0};     // packets/s, 20 bits
    std::array<uint32_t, 4> PsiRate {332, 10, 0, 0};         // packets/s, 20 bits
    std::array<uint8_t, 4> Flags0 {0x00, 0x40, 0x00, 0x00}; // bits 6, 7 (top of byte 3)
    std::array<uint16_t, 4> PcrPids {3, 0, 5, 0};
    std::array<uint8_t, 4> PcrRestarts {1, 0, 9, 0};
    std::vector<uint8_t> Stamp;       // payload of the last 0x07 block (33 bytes), empty: none
    IpMemories Memory;                // the programmed memories; an answer of at least
                                      // 1031 bytes carries the inserter table at 730 + 60 n
};

// One input record of an ASI multiplexer module.
struct AsiMuxInput {
    uint16_t Count = 0;   // packets (x 1504 bit/s)
    uint8_t Flags = 0x03; // bit 0 188, bit 1 enabled, bit 2 overflow, bit 3 null packets
    uint8_t Errors = 0, Losses = 0;
};

struct AsiState {
    uint16_t Type = 7204;
    uint16_t Serial = 4321;
    uint8_t ArpByte = 0x03;  // (value and 0x0F) x 16 s
    bool IpTv = true;
    uint8_t VersionMajor = 2, VersionMinor = 7;
    // Diagnostics steps.
    uint8_t SettingsByte = 0xE0;   // step 2, byte 9
    uint8_t MacMode = 0xFF;        // step 2, byte 21
    std::array<uint32_t, 4> Dividers {0, 0, 0, 0}; // step 3: A, B (24 bits), C, D (32 bits) at 8
    std::array<uint8_t, 6> DestMac {0x01, 0x00, 0x5E, 0x01, 0x02, 0x03};
    std::array<uint8_t, 4> DestIp {239, 1, 2, 3};
    uint16_t DestPort = 1234;
    uint8_t SendA = 1, SendB = 1, SendC = 0;
    uint8_t SenderFormat = 0x13;   // step 4, byte 23
    uint8_t PcrModuleId = 0x40;
    uint8_t PcrByte32 = 0x03;
    uint16_t Corrected = 12, Uncorrected = 1, Correct = 300;
    uint8_t PcrErrors = 2, PcrLosses = 1;
    std::array<uint8_t, 8> Stages {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t OutputMuxId = 0x13;
    std::array<AsiMuxInput, 4> OutputInputs {};
    uint8_t InternalMuxId = 0x15;
    std::array<AsiMuxInput, 4> InternalInputs {};
    uint8_t FifoId = 0x18;
    uint16_t FifoRate = 1000;
    uint8_t FifoFlags = 0x00, FifoPackets = 17;
};

struct Asi6State {
    uint16_t Type = 7206;
    uint32_t Serial = 70206;
    std::string UserText = "Headend West   ";
    uint8_t VersionMajor = 2, VersionMinor = 12;
    uint32_t GeneralFilter = 0x2001003F;
    uint8_t OutputFlags = 0x81;
    uint32_t Nco = 5000000;
    uint16_t PllDivider = 21;
    uint32_t PllWord = 0;
    uint8_t StatusBits = 0x02;
    uint8_t PcrCorrector = 1;
    uint32_t Input1Field = 0xC01234;
    // Diagnostics fields.
    uint8_t PidFilterState = 0, PsiInserterState = 0;
    uint16_t PcrTestPid = 0x1FFF;
    uint32_t SdramInput = 5000, SdramNull = 300, Inserted = 40; // 20-bit packet rates
    uint8_t SdramState = 0;
    uint16_t SdramUsage = 1234, PcrPids = 3;
    std::array<uint8_t, 5> InserterRecord1 {0x83, 0xFF, 0xFF, 0x00, 0x10};
    std::vector<uint8_t> Stamp;  // 33 bytes at 71, empty: zeros
};

class DeviceEmulator {
public:
    explicit DeviceEmulator(Kind kind);
    ~DeviceEmulator();
    DeviceEmulator(const DeviceEmulator&) = delete;
    DeviceEmulator& operator=(const DeviceEmulator&) = delete;

    uint16_t Port() const { return port_; }
    Kind DeviceKind() const { return kind_; }

    void SetFaults(const Faults& f);
    IpState Ip();
    void SetIp(const IpState& s);
    AsiState Asi();
    void SetAsi(const AsiState& s);
    Asi6State Asi6();
    void SetAsi6(const Asi6State& s);

    // Programming memories (AsiEmulator.cpp, MultiformatEmulator.cpp).
    AsiMemory AsiProgram();
    void SetAsiProgram(const AsiMemory& m);
    Asi6Memory Asi6Program();
    void SetAsi6Program(const Asi6Memory& m);

    std::vector<Datagram> Log();
    size_t LogCount();
    // Forgets the datagrams received so far (a long run keeps its memory).
    void ClearLog();
    int ResetCount();
    // Datagrams the emulator leaves unanswered, or answers late on purpose (a
    // fault, a silent tag, a frame its kind does not speak, a reset), counted
    // as soon as it knows: a test's link can tell a silent device from a slow
    // machine by it, and wait for an answer as long as it takes.
    size_t Unanswered() const { return unanswered_; }
    // Sends the answers kept by the Held fault, in their order.
    void ReleaseHeld();
    // How many answers the Held fault keeps now.
    size_t HeldCount();
    // Waits until at least n datagrams were received.
    bool WaitForDatagrams(size_t n, int timeoutMs);

    // Sends bytes to a peer from the emulator's own socket (or from 127.0.0.2).
    void SendTo(const std::vector<uint8_t>& bytes, const sockaddr_in& to, bool fromOtherAddress = false);

private:
    void Run();
    void Handle(const std::vector<uint8_t>& d, const sockaddr_in& from);
    void Answer(std::vector<uint8_t> answer, const sockaddr_in& to);
    std::vector<uint8_t> IpStatusAnswer(const std::vector<uint8_t>& request);
    std::vector<uint8_t> AsiIdentity(uint16_t type, uint16_t serial, const AsiState& a);
    std::vector<uint8_t> Asi6StatusAnswer();
    std::vector<uint8_t> AsiStepAnswer(uint8_t command, uint8_t unit, const std::string& tag);
    // Applies one programming-unit command to the memories; a read command
    // leaves its answer in readAnswer.
    void ProgrammingMemory(const std::vector<uint8_t>& p, const std::vector<uint8_t>& request,
                           std::vector<uint8_t>& readAnswer);
    // True when the programming memories took the frame (answered or not).
    bool AsiProgramming(const std::vector<uint8_t>& d, const sockaddr_in& from);
    bool Asi6Programming(const std::vector<uint8_t>& d, const sockaddr_in& from);
    void Asi6ProgramStatus(std::vector<uint8_t>& answer);

    Kind kind_;
    int fd_ = -1, otherPortFd_ = -1, otherAddressFd_ = -1, wake_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    Faults faults_;
    IpState ip_;
    AsiState asi_;
    Asi6State asi6_;
    AsiMemory asiMem_;
    Asi6Memory asi6Mem_;
    std::vector<Datagram> log_;
    int resets_ = 0;
    size_t answers_ = 0; // answers since the last SetFaults
    std::atomic<size_t> unanswered_ {0};
    struct HeldAnswer {
        std::vector<uint8_t> Bytes;
        sockaddr_in To {};
    };
    std::vector<HeldAnswer> held_;
    // The datagram in hand (emulator thread only): answered at once, or
    // counted as unanswered.
    bool answeredThis_ = false, declaredThis_ = false;
    void NotAnsweringInTime();
};

} // namespace emu
