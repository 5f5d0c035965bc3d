/*
 * Turns the raw bytes of device answers into structs, report lines and display texts. The struct
 * decoders first check the length and the leading magic, then fill a local struct and copy it to
 * the caller's only at the end, so a refused answer changes nothing. The connection list is read
 * over several calls instead: the position of the list stream is the record of progress, so the
 * caller starts it at 0 and leaves it alone between pages.
 */
#include "device/link/StatusAnswers.h"

#include "common/BigEndian.h"
#include "common/LittleEndian.h"
#include "common/MemoryStream.h"
#include "common/StreamHelpers.h"
#include "device/link/Frames.h"

#include <cstdio>

namespace {

// Both lengths must suffice. The stream alone proves too little, since it can still hold the tail
// of a longer earlier answer behind the current one.
bool Holds(const TMemoryStream& s, int32_t size, int32_t minSize)
{
    return size >= minSize && s.Size() >= minSize;
}

AnsiString Hex2(uint32_t v) { return HexText(v & 0xFF, 2); }
} // namespace

bool DecodeIpStatusAnswer(const TMemoryStream& a, int32_t size, TIpStatusAnswer& out)
{
    // The length test must stay first, because AnswerMagic compares six bytes at the start of the
    // stream's memory.
    if (!Holds(a, size, IpStatusAnswerMinSize) || AnswerMagic(a.Memory(), 6) != TAnswerMagic::HbLink)
        return false;
    TIpStatusAnswer s;
    s.VersionMajor = a.At(25);
    s.VersionMinor = a.At(26);
    s.SerialNumber = BeAt(a, 27, 4);
    s.DeviceType = BeAt(a, 31, 2);
    s.ArpTime = a.At(129);
    s.PortUpperLimit = BeAt(a, 259, 2);
    s.PortLowerLimit = BeAt(a, 261, 2);
    s.IgmpTime = a.At(263);
    // Four words at 389, 393, 397 and 401. Index 0 of the array stays unused so that indexes match
    // output numbers.
    for (int n = 1; n <= 4; ++n)
        s.Nco[n] = BeAt(a, 389 + 4 * (n - 1), 4);
    s.InputFilter = a.At(543);
    s.PidFilterStates = a.At(544);
    s.TsPortOffset = BeAt(a, 545, 2);
    s.IgmpStreams = BeAt(a, 547, 2);
    s.AllStreams = BeAt(a, 549, 2);
    for (int n = 1; n <= 4; ++n) {
        // The output records are 23 bytes apart and begin at 583, 606, 629 and 652.
        int base = 560 + 23 * n;
        s.PsiStates[n] = a.At(base);
        s.OutputFlags[n] = a.At(base + 1);
        s.PllDivider[n] = BeAt(a, base + 2, 2);
        s.PllWord[n] = BeAt(a, base + 4, 4);
    }
    s.PcrBits = a.At(726);
    out = s;
    return true;
}

bool DecodeAsiIdentity(const TMemoryStream& a, int32_t size, TAsiIdentity& out)
{
    if (!Holds(a, size, AsiIdentityMinSize) || AnswerMagic(a.Memory(), 6) != TAnswerMagic::QzNet)
        return false;
    TAsiIdentity s;
    s.DeviceType = BeAt(a, 16, 2);
    s.SerialNumber = BeAt(a, 18, 2);
    s.ArpByte = a.At(20);
    s.IpTvOption = (a.At(22) & 1) != 0;
    s.VersionMajor = a.At(23);
    s.VersionMinor = a.At(24);
    out = s;
    return true;
}

int32_t TAsi6StatusAnswer::ClockSourceItem() const
{
    int32_t item = OutputFlags & 0x0F;
    // 0x23 gives item 3; 0x2B gives 11, which is shown as 8.
    return item > 8 ? 8 : item;
}

bool DecodeAsi6StatusAnswer(const TMemoryStream& a, int32_t size, TAsi6StatusAnswer& out)
{
    if (!Holds(a, size, Asi6StatusAnswerMinSize) || AnswerMagic(a.Memory(), 6) != TAnswerMagic::QzNet)
        return false;
    TAsi6StatusAnswer s;
    s.ControllerKind = a.At(8);
    s.ControllerModel = a.At(9);
    for (int i = 0; i < 15; ++i)
        s.UserText.push_back(static_cast<char>(a.At(17 + i)));
    s.DeviceType = BeAt(a, 32, 2);
    s.SerialNumber = BeAt(a, 34, 4);
    // The top bit is not part of the address: 0x85 gives 0x05.
    s.SdiAddress = a.At(38) & 0x7F;
    s.InstructionCounter = a.At(39);
    s.VersionMajor = a.At(40);
    s.VersionMinor = a.At(41);
    // Unlike the other multi-byte fields of this answer, this one has its low byte first.
    s.GeneralFilter = Le32At(a, 42);
    s.OutputFlags = a.At(46);
    s.Nco = BeAt(a, 48, 4);
    s.PllDivider = BeAt(a, 52, 2);
    s.PllWord = BeAt(a, 54, 4);
    s.PidFilterState = a.At(58);
    s.StatusBits = a.At(61);
    s.PsiInserterState = a.At(62);
    s.PcrCorrector = a.At(63) & 1;
    s.LogicMajor = a.At(66);
    s.LogicMinor = a.At(67);
    for (int i = 1; i <= 6; ++i) {
        // Each input has four bytes, from 104 for input 1 to 124 for input 6: an error count, then
        // a 24-bit word that packs rate and flags.
        int base = 104 + 4 * (i - 1);
        s.Inputs[i].SyncErrors = a.At(base);
        uint32_t f = BeAt(a, base + 1, 3);
        // Bits 0..19 are the rate, bit 22 the overflow and bit 23 the packet format. For example
        // 0x809C40 means 40000 packets/s, 188-byte packets, no overflow.
        s.Inputs[i].PacketRate = f & 0xFFFFF;
        s.Inputs[i].Packets188 = (f & 0x800000) != 0;
        s.Inputs[i].Overflow = (f & 0x400000) != 0;
    }
    s.SdramInputPackets = BeAt(a, 128, 3) & 0xFFFFF;
    s.SdramState = a.At(131);
    s.SdramUsage = BeAt(a, 132, 2);
    s.SdramNullPackets = BeAt(a, 134, 3) & 0xFFFFF;
    s.InsertedPackets = BeAt(a, 137, 3) & 0xFFFFF;
    s.PcrPidCount = BeAt(a, 141, 2);
    out = s;
    return true;
}

// The PLL frequency is passed in because the struct carries only the raw divider and word of the
// PLL registers.
std::vector<AnsiString> Asi6SettingsReport(const TAsi6StatusAnswer& s, int32_t pll)
{
    const AnsiString tab2 = "\t\t";
    std::vector<AnsiString> L;
    L.push_back(" Settings from Device Answer");
    L.push_back(" ");
    L.push_back(" User Text  " + tab2 + s.UserText);
    L.push_back(" Type         " + tab2 + std::to_string(s.DeviceType));
    L.push_back(" Serial Number " + tab2 + std::to_string(s.SerialNumber));
    L.push_back(" SDI Address " + tab2 + "h" + Hex2(s.SdiAddress));
    L.push_back(" Instruction Counter " + tab2 + "h" + Hex2(s.InstructionCounter));
    L.push_back(" Version Number " + tab2 + "V " + VersionText(s.VersionMajor, s.VersionMinor));
    L.push_back(" NCO Frequency " + tab2 + IntToStrSpaced(static_cast<int32_t>(s.Nco)) + " Hz");
    L.push_back(" PLL Frequency " + tab2 + IntToStrSpaced(pll) + " Hz");
    L.push_back(" PID Filter State " + tab2 + "h" + Hex2(s.PidFilterState));
    L.push_back(" Xilinxs Version " + tab2 + "V " + std::to_string(s.LogicMajor) + "\t" + "V " +
                std::to_string(s.LogicMinor));
    L.push_back(" ");
    L.push_back(" PID Filter Settings");
    for (int i = 1; i <= 6; ++i) {
        const TAsi6Input& in = s.Inputs[i];
        const AnsiString n = std::to_string(i);
        L.push_back(" ");
        L.push_back(" Syncron Error-" + n + tab2 + std::to_string(in.SyncErrors));
        L.push_back(" Input-" + n + " Data Rate " + tab2 + std::to_string(in.PacketRate) + " packet/s");
        L.push_back(" Input-" + n + " P Format " + tab2 + (in.Packets188 ? "188" : "204"));
        L.push_back(" Input-" + n + " Overflow " + tab2 + (in.Overflow ? "1" : "0"));
    }
    L.push_back(" SDRAM Input Packets \t" + IntToStrSpaced(static_cast<int32_t>(s.SdramInputPackets)));
    L.push_back(" SDRAM State     " + tab2 + "h" + Hex2(s.SdramState));
    L.push_back(" SDRAM Usage " + tab2 + IntToStrSpaced(static_cast<int32_t>(s.SdramUsage)));
    L.push_back(" SDRAM Output Null \t" + IntToStrSpaced(static_cast<int32_t>(s.SdramNullPackets)));
    L.push_back(" Inserted  Packets " + tab2 + IntToStrSpaced(static_cast<int32_t>(s.InsertedPackets)));
    L.push_back(" Number of PCR PIDs   \t" + IntToStrSpaced(static_cast<int32_t>(s.PcrPidCount)));
    return L;
}

TListPageResult AppendConnectionListPage(const TMemoryStream& a, int32_t size, TMemoryStream& list,
                                         TListPageHead& head)
{
    // 30 bytes are enough for the two counts that end at byte 29; the room for the entries is
    // checked further down, once their number is known.
    if (!Holds(a, size, 30) || a.At(22) != 0xFE || a.At(25) != 0x04)
        return TListPageResult::Error;
    head.IgmpStreams = BeAt(a, 26, 2);
    head.DeviceEntries = BeAt(a, 28, 2);
    head.Entries = static_cast<int32_t>(head.DeviceEntries);
    if (head.Entries > ConnectionListEntries)
        head.Entries = ConnectionListEntries;
    const int64_t end = static_cast<int64_t>(head.Entries) * 20;
    // Entries still missing from the list, of which one page brings at most eight. With 20
    // entries, three pages bring 8, 8 and 4.
    int64_t due = (end - list.Position()) / 20;
    if (due > 8)
        due = 8;
    // Four due entries need 41 + 32 * 4 = 169 bytes, eight need 297. This test comes before the
    // first write, so a short page leaves the list as it was, though head is already filled.
    if (due > 0 && !Holds(a, size, static_cast<int32_t>(41 + 32 * due)))
        return TListPageResult::Error;
    // The bound of 280 ends a full page: the eighth entry starts at 265, and the next would start
    // at 297.
    for (int64_t p = 41; list.Position() < end && p < 280; p += 32) {
        uint8_t rec[20];
        const uint32_t address = BeAt(a, p + 13, 4);
        uint32_t port = BeAt(a, p + 17, 2);
        if (a.At(p) == 1)
            port += 0x20000;
        for (int i = 0; i < 4; ++i) {
            // Shifting the bytes out one by one gives low byte first whatever the byte order of
            // the host.
            rec[i] = static_cast<uint8_t>(address >> (8 * i));
            rec[4 + i] = static_cast<uint8_t>(port >> (8 * i));
        }
        for (int i = 0; i < 12; ++i)
            rec[8 + i] = a.At(p + 19 + i);
        list.Write(rec, 20);
    }
    // A device that reports no entries is Done on the first page.
    return head.Entries <= list.Position() / 20 ? TListPageResult::Done : TListPageResult::More;
}

bool ReadPidFilterStates(const TMemoryStream& a, int32_t size, uint8_t& bits)
{
    if (!Holds(a, size, 545))
        return false;
    bits = a.At(544) & 0x0F;
    return true;
}

bool ReadPsiInserterStates(const TMemoryStream& a, int32_t size, uint8_t& bits)
{
    if (!Holds(a, size, 653))
        return false;
    bits = 0;
    // Bit 0 of each output's state byte moves to bit n - 1, so output 3 alone gives 0x04.
    for (int n = 1; n <= 4; ++n)
        if (a.At(560 + 23 * n) & 1)
            bits |= static_cast<uint8_t>(1 << (n - 1));
    return true;
}

AnsiString VersionText(uint32_t major, uint32_t minor)
{
    return std::to_string(major) + "." + (minor < 10 ? "0" : "") + std::to_string(minor);
}

AnsiString ArpTimeText(int32_t seconds)
{
    if (seconds == 0)
        return "ARP Advertisement Switched Off.";
    return "ARP Repetition Time:  " + std::to_string(seconds) + " s";
}

AnsiString IgmpTimeText(int32_t units)
{
    // One unit is 0.4 s, so v counts tenths of a second and no floating point is needed: 7 units
    // give 28, shown as "2.8 s".
    int32_t v = units * 4;
    if (v == 0)
        return "IGMP Report Switched Off !";
    return "IGMP Report Time:  " + std::to_string(v / 10) + "." + std::to_string(v % 10) + " s";
}
