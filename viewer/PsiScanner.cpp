/*
 * Cuts a byte stream into 188-byte packets, gathers sections from them and turns the valid ones
 * into a map from PID to program. Feed passes whole packets to Packet, which collects bytes per
 * PID in Open and hands complete sections to Section; the news that the map changed travels back
 * the same way. A program map counts only after the association table has named its PID, because
 * Packet drops other PIDs. There is no lock here: TVistelleGraph calls Feed, Restart and Clear
 * while holding its own.
 */
#include "viewer/PsiScanner.h"

#include "common/Section.h"

#include <algorithm>

namespace {

constexpr size_t PacketSize = 188;
constexpr uint8_t SyncByte = 0x47;
constexpr size_t MaxSection = 1024; // a PAT or PMT section is at most 1024 bytes

} // namespace

bool TPsiScanner::Feed(const uint8_t* Data, size_t Size)
{
    bool Changed = false;
    size_t i = 0;
    // Partial starts with a sync byte. With 12 bytes kept from the last piece, the next 176
    // complete the packet.
    if (!Partial.empty()) {
        size_t Take = std::min(PacketSize - Partial.size(), Size);
        Partial.insert(Partial.end(), Data, Data + Take);
        i = Take;
        if (Partial.size() < PacketSize)
            return false;
        Changed |= Packet(Partial.data());
        Partial.clear();
    }
    while (i < Size) {
        if (Data[i] != SyncByte) {
            ++i; // find the next packet start
            continue;
        }
        if (Size - i < PacketSize) {
            Partial.assign(Data + i, Data + Size);
            break;
        }
        // A sync byte inside a payload is not a packet start: the next packet
        // must start right behind it.
        if (Size - i > PacketSize && Data[i + PacketSize] != SyncByte) {
            ++i;
            continue;
        }
        Changed |= Packet(Data + i);
        i += PacketSize;
    }
    return Changed;
}

void TPsiScanner::Restart()
{
    Partial.clear();
    Open.clear();
}

void TPsiScanner::Clear()
{
    Restart();
    PmtPids.clear();
    PidProgram.clear();
    // Must go together with PidProgram: Section returns early for a list equal to the remembered
    // one and would not refill the map.
    ProgramPids.clear();
}

int TPsiScanner::ProgramOf(uint16_t Pid) const
{
    auto It = PidProgram.find(Pid);
    return It == PidProgram.end() ? -1 : It->second;
}

bool TPsiScanner::Packet(const uint8_t* P)
{
    if (P[1] & 0x80)
        return false; // transport error
    uint16_t Pid = uint16_t(((P[1] & 0x1F) << 8) | P[2]);
    if (Pid != 0 && PmtPids.find(Pid) == PmtPids.end())
        return false;
    bool Start = (P[1] & 0x40) != 0;
    int Control = (P[3] >> 4) & 3;
    if (!(Control & 1))
        return false; // no payload
    size_t Offset = 4;
    // The adaptation field's length byte does not count itself: P[4] = 7 moves the payload to
    // offset 12, and 183 leaves none.
    if (Control == 3)
        Offset += 1 + size_t(P[4]);
    if (Offset >= PacketSize)
        return false;
    const uint8_t* Payload = P + Offset;
    size_t Length = PacketSize - Offset;

    TAssembly& A = Open[Pid];
    bool Changed = false;
    auto Drain = [&] {
        // A packet can complete several sections, so this goes on until the rest is incomplete.
        // The length is in the first 3 bytes; fewer wait for the next packet.
        while (A.Active && A.Bytes.size() >= 3) {
            if (A.Bytes[0] == 0xFF) { // stuffing: no further section in this packet
                A.Active = false;
                A.Bytes.clear();
                break;
            }
            size_t Total = TSectionHeader::TotalOf(A.Bytes.data());
            if (Total > MaxSection) {
                A.Active = false;
                A.Bytes.clear();
                break;
            }
            if (A.Bytes.size() < Total)
                break;
            Changed |= Section(Pid, A.Bytes.data(), Total);
            A.Bytes.erase(A.Bytes.begin(), A.Bytes.begin() + long(Total));
        }
        if (A.Bytes.size() > MaxSection) {
            A.Active = false;
            A.Bytes.clear();
        }
    };
    if (Start) {
        // Counts the bytes that still belong to the previous section: with 5, bytes 1 to 5 finish
        // it and the new one starts at byte 6.
        size_t Pointer = Payload[0];
        if (1 + Pointer > Length) {
            A.Active = false;
            A.Bytes.clear();
            return false;
        }
        if (A.Active) { // the end of the section begun before
            A.Bytes.insert(A.Bytes.end(), Payload + 1, Payload + 1 + Pointer);
            Drain();
        }
        A.Bytes.assign(Payload + 1 + Pointer, Payload + Length);
        A.Active = true;
        Drain();
    } else if (A.Active) {
        A.Bytes.insert(A.Bytes.end(), Payload, Payload + Length);
        Drain();
    }
    return Changed;
}

bool TPsiScanner::Section(uint16_t Pid, const uint8_t* S, size_t Length)
{
    if (Length < 12 || !TSectionHeader::SyntaxOf(S) || !TSectionHeader::CurrentNextOf(S))
        return false; // too short, no long form, or not yet valid
    if (!SectionCrcOk(S, Length))
        return false;
    size_t End = Length - 4;
    if (Pid == 0 && TSectionHeader::TableIdOf(S) == 0x00) {
        // A 16-byte section has End at 12 and so one entry, at 8. Program 0 names the network PID,
        // not a program map.
        for (size_t k = TSectionHeader::Size; k + 4 <= End; k += 4) {
            int Program = static_cast<int>(GetBe16(S + k));
            uint16_t PmtPid = static_cast<uint16_t>(GetPid13(S + k + 2));
            if (Program != 0)
                PmtPids[PmtPid] = Program;
        }
        return false;
    }
    if (Pid == 0 || TSectionHeader::TableIdOf(S) != 0x02)
        return false;
    int Program = static_cast<int>(TSectionHeader::ExtensionOf(S));
    const TByteSpan Bytes {S, End};
    const int64_t Body = TSectionHeader::Size;
    std::vector<uint16_t> Pids;
    WalkPmtStreams(Bytes, PmtFirstStream(Bytes, Body), static_cast<int64_t>(End) - 4, false,
                   [&](const TPmtStream& E) { Pids.push_back(static_cast<uint16_t>(E.Pid)); });
    // Sorted, so that the same streams in another order do not count as a change.
    std::sort(Pids.begin(), Pids.end());
    std::vector<uint16_t>& Old = ProgramPids[Program];
    if (Old == Pids)
        return false;
    for (uint16_t P : Old) {
        auto It = PidProgram.find(P);
        // Another program may have claimed the PID since; its entry stays.
        if (It != PidProgram.end() && It->second == Program)
            PidProgram.erase(It);
    }
    for (uint16_t P : Pids)
        PidProgram[P] = Program;
    Old = Pids;
    return true;
}
