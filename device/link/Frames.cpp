/*
 * Builds the byte strings that are sent to the devices and judges which received datagrams count
 * as answers. A command frame starts with the fixed head and grows by blocks of address, length
 * and payload; a marker frame is a short head with a text tail. The programming stamp is laid out
 * as a block itself and takes ProgrammerIdentifier at the moment it is built.
 */
#include "device/link/Frames.h"

#include "common/BigEndian.h"
#include "common/DateCodec.h"
#include "common/MemoryStream.h"

#include <cstring>

const char CommandSetIdentifier[] = "HBLink_Tovernalis-Net";
const char MarkerMagic[] = "QZ-Net";
int32_t ProgrammerIdentifier = 0;

std::string StartCommandFrame()
{
    std::string f(CommandSetIdentifier, 21);
    f.push_back('\x01');
    return f;
}

void AppendBlock(std::string& frame, uint8_t address, const std::string& payload)
{
    frame.push_back(static_cast<char>(address));
    // The length field has 16 bits, so a payload must not exceed 65535 bytes.
    AppendBe16(frame, static_cast<uint32_t>(payload.size()));
    frame += payload;
}

std::string QueryFrame()
{
    std::string f = StartCommandFrame();
    AppendBlock(f, 0x03, std::string(1, '\x01'));
    return f;
}

std::string ResetFrame()
{
    std::string f = StartCommandFrame();
    AppendBlock(f, 0x01, std::string("\x01\xA0", 2));
    return f;
}

std::string ArpIgmpTimeFrame(uint8_t arpSeconds, uint8_t igmpTime)
{
    std::string f = StartCommandFrame();
    AppendBlock(f, 0x25, std::string(1, static_cast<char>(arpSeconds)));
    AppendBlock(f, 0x44, std::string(1, static_cast<char>(igmpTime)));
    std::string stamp;
    BuildProgrammingStamp(ModuleArpIgmpTime, stamp);
    // The stamp brings its own address and length, so it is added raw and not through AppendBlock.
    // Total: 22 + 4 + 4 + 36 + 4 = 70 bytes.
    f += stamp;
    AppendBlock(f, 0x03, std::string(1, '\x01'));
    return f;
}

std::string TsPortIntervalFrame(uint32_t lowerLimit, uint32_t upperLimit)
{
    std::string f = StartCommandFrame();
    std::string p;
    AppendBe16(p, lowerLimit);
    AppendBe16(p, upperLimit);
    AppendBlock(f, 0x43, p);
    AppendBlock(f, 0x03, std::string(1, '\x00'));
    return f;
}

std::string MarkerFrame(uint8_t command, uint8_t unit, const std::string& tail)
{
    std::string f(MarkerMagic, 6);
    f.push_back(static_cast<char>(command));
    f.push_back(static_cast<char>(unit));
    f += tail;
    return f;
}

std::string QueryMarkerFrame() { return MarkerFrame(0x00, 0x00, " Send ACK "); }
std::string ResetMarkerFrame() { return MarkerFrame(0xFF, 0x00, " Reset RQZ"); }
std::string Asi6StatusQueryFrame() { return MarkerFrame(0x09, 0x01, "Read ASI-6"); }

void BuildProgrammingStamp(uint8_t ModuleCode, std::string& Stamp, double dayCount, uint8_t programmerId)
{
    Stamp.clear();
    if (ModuleCode == 0)
        return;
    // Address 07, length 0x0021, then the first payload byte 0x80. The length of 33 covers 1 + 8 +
    // 1 + 10 + 10 + 1 + 2 bytes, so a change to any field below must change it too. The explicit
    // count 4 is needed because the literal contains a zero byte.
    Stamp.append("\x07\x00\x21\x80", 4);
    uint8_t d[8];
    std::memcpy(d, &dayCount, 8); // little-endian host
    Stamp.append(reinterpret_cast<const char*>(d), 8);
    Stamp.push_back(static_cast<char>(ModuleCode));
    Stamp.append(10, '\0');
    Stamp.append("Tovernalis", 10);
    Stamp.push_back(static_cast<char>(programmerId));
    AppendBe16(Stamp, 7602);
}

void BuildProgrammingStamp(uint8_t ModuleCode, std::string& Stamp)
{
    BuildProgrammingStamp(ModuleCode, Stamp, NowDayCount(), static_cast<uint8_t>(ProgrammerIdentifier & 0xFF));
}

TAnswerMagic AnswerMagic(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < 6)
        return TAnswerMagic::None;
    if (std::memcmp(data, "HBLink", 6) == 0)
        return TAnswerMagic::HbLink;
    if (std::memcmp(data, MarkerMagic, 6) == 0)
        return TAnswerMagic::QzNet;
    return TAnswerMagic::None;
}

bool AcceptsAnswer(const uint8_t* data, size_t size, int32_t answerStatus)
{
    switch (AnswerMagic(data, size)) {
    case TAnswerMagic::HbLink: return true;
    // Socket1UDPRead stores the size of a taken answer as the status, so a second "QZ-Net"
    // datagram is refused while a later "HBLink" one replaces the first.
    case TAnswerMagic::QzNet: return answerStatus == 0;
    default: return false;
    }
}

int32_t OutputClockFromDividers(const TMemoryStream& Answer)
{
    // The fields hold the divider minus one, so A and B are at least 1 and can be divided by.
    int64_t A = static_cast<int64_t>(BeAt(Answer, 8, 3)) + 1;
    int64_t B = static_cast<int64_t>(BeAt(Answer, 11, 3)) + 1;
    int64_t C = static_cast<int64_t>(BeAt(Answer, 14, 4));
    int64_t D = static_cast<int64_t>(BeAt(Answer, 18, 4));
    // With D 0 only A counts, and the general formula would divide by zero if C were 0 too. A
    // field value of 9 gives A = 10 and 10,000,000 Hz.
    if (D == 0)
        return static_cast<int32_t>(((100000000000000LL / A) / 125000) / 8);
    int64_t den = C * A + D * B; // at most 2^32 * 2^24 * 2: fits 64 bits
    if (den == 0)
        return -1;
    // 6.4e9 * (C + D) can exceed 64 bits for huge C + D; divide in 128 bits.
    __int128 num = static_cast<__int128>(6400000000LL) * (C + D);
    // With A = B = 10 the shares of C and D cancel out: 6.4e9 / 10 / 64 = 10,000,000 Hz.
    __int128 r = num / den / 8 / 8;
    if (r > INT32_MAX)
        return -1;
    return static_cast<int32_t>(r);
}
