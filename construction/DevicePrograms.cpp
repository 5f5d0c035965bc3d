#include "construction/DevicePrograms.h"

#include "analysis/StreamHelpers.h"

#include <algorithm>
#include <cstring>

namespace {

using L = TIpConnectionList;
using P = TPidFilterProgram;

uint16_t Word16(const TMemoryStream& s, int64_t off)
{
    return static_cast<uint16_t>(s.At(off) | (s.At(off + 1) << 8));
}

void PutWord16(TMemoryStream& s, int64_t off, uint32_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    const int64_t pos = s.Position();
    s.SetPosition(off);
    s.Write(b, 2);
    s.SetPosition(pos);
}

// Offers the 20 bytes at offset of Report (zero beyond its end).
int Offer(const TMemoryStream& Report, int64_t offset, TMemoryStream& List, TMemoryStream& Scratch)
{
    uint8_t rec[L::EntrySize] = {};
    for (int64_t i = 0; i < L::EntrySize; ++i)
        rec[i] = Report.At(offset + i);
    if (Scratch.Size() < L::EntrySize)
        Scratch.SetSize(L::EntrySize);
    std::memcpy(Scratch.Memory(), rec, L::EntrySize);
    return AddIPConnection(Scratch, List) == TConnectionResult::Full ? 1 : 0;
}

} // namespace

TPidFilterEntry TPidFilterProgram::Entry(const TMemoryStream& program, int k)
{
    const int64_t o = EntryOffset(k);
    TPidFilterEntry e;
    e.In = Word16(program, o + TPidFilterEntry::InWord);
    e.Out = Word16(program, o + TPidFilterEntry::OutWord);
    e.PortValue = Word16(program, o + TPidFilterEntry::Port);
    return e;
}

TConnectionResult AddIPConnection(TMemoryStream& Entry, TMemoryStream& List)
{
    const uint32_t A = DwordAt(Entry, L::Address);
    uint32_t Wd = DwordAt(Entry, L::PortWord);
    if (A == 0)
        return TConnectionResult::Empty;
    if (List.Size() < L::Size)
        List.SetSize(L::Size);
    int place = 0;
    for (int k = 1; k <= L::EntryCount; ++k) {
        const int64_t o = L::EntryOffset(k);
        const uint32_t a = DwordAt(List, o + L::Address);
        if (a == 0) {
            place = k;
            break;
        }
        if (a == A && (DwordAt(List, o + L::PortWord) & 0xFFFF) == (Wd & 0xFFFF))
            return TConnectionResult::Duplicate;
    }
    if (place == 0)
        return TConnectionResult::Full; // every entry in use: nothing is overwritten
    Wd = (Wd & 0xFFFF) + ((A >> 29) == 7 ? L::Igmp : L::Arp);
    SetDwordAt(Entry, L::PortWord, Wd);
    uint8_t rec[L::EntrySize] = {};
    for (int64_t i = 0; i < L::EntrySize; ++i)
        rec[i] = Entry.At(i);
    std::memcpy(List.Memory() + L::EntryOffset(place), rec, L::EntrySize);
    return TConnectionResult::Added;
}

int BuildIPConnectionList(const TMemoryStream& Report, bool Clear, TMemoryStream& List, TMemoryStream& Scratch)
{
    if (Clear) {
        List.SetSize(L::Size);
        ZeroStream(List);
        return 0;
    }
    int full = 0;
    const uint32_t n = DwordAt(Report, 0x1440);
    for (uint32_t k = 1; k <= n && k <= 8192; ++k) {
        const int64_t r = 0x1C00 + static_cast<int64_t>(k - 1) * 0x400;
        if (r + 0x400 > Report.Size())
            break;
        if (DwordAt(Report, r + 0x18) == 0)
            full += Offer(Report, r + 0x3E8, List, Scratch);
    }
    for (int64_t ptrField : {int64_t(0x1014), int64_t(0x101C), int64_t(0x1020)}) {
        const uint32_t ptr = DwordAt(Report, ptrField);
        if (ptr == 0)
            continue;
        const int64_t a = 0x1000 + static_cast<int64_t>(ptr);
        if ((DwordAt(Report, a + 0x100) & 0xF) == 2)
            full += Offer(Report, a + 0x3E8, List, Scratch);
    }
    if ((DwordAt(Report, 0x1D04) & 1) && (DwordAt(Report, 0x1D08) & 1))
        full += Offer(Report, 0x1F84, List, Scratch);
    return full;
}

bool AddPIDFilterEntry(uint32_t InWord, uint32_t OutWord, uint32_t Port, TMemoryStream& Program)
{
    const uint32_t count = DwordAt(Program, P::Count);
    if (count > (P::InitSize - P::FirstEntry) / TPidFilterEntry::Size * 4)
        return false; // a garbled count: nothing is grown from it
    const int64_t used = P::FirstEntry + static_cast<int64_t>(count) * TPidFilterEntry::Size;
    if (Program.Size() != used)
        Program.SetSize(used);
    const uint8_t* m = Program.Memory();
    const uint32_t in13 = InWord & 0x1FFF, port16 = Port & 0xFFFF;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* e = m + P::FirstEntry + k * TPidFilterEntry::Size;
        const uint32_t in = (e[0] | (e[1] << 8)) & 0x1FFF;
        const uint32_t port = e[4] | (e[5] << 8);
        if (in == in13 && port == port16)
            return false;
    }
    Program.SetSize(used + TPidFilterEntry::Size);
    PutWord16(Program, used + TPidFilterEntry::InWord, InWord | TPidFilterEntry::MadeHere);
    PutWord16(Program, used + TPidFilterEntry::OutWord, OutWord | TPidFilterEntry::MadeHere);
    PutWord16(Program, used + TPidFilterEntry::Port, Port);
    SetDwordAt(Program, P::Count, count + 1);
    return true;
}

void BuildPIDFilterProgram(const TMemoryStream& Report, TMemoryStream& Program, bool Init, bool Trim,
                           const TPidFillProgress& progress)
{
    if (Init) {
        Program.SetSize(P::InitSize);
        ZeroStream(Program);
        return;
    }
    if (Trim) {
        const uint32_t count = DwordAt(Program, P::Count);
        const int64_t want = P::FirstEntry + static_cast<int64_t>(count) * TPidFilterEntry::Size;
        Program.SetSize(std::min<int64_t>(want, std::max<int64_t>(Program.Size(), P::FirstEntry)));
        if (Program.Size() < want)
            SetDwordAt(Program, P::Count,
                       static_cast<uint32_t>((Program.Size() - P::FirstEntry) / TPidFilterEntry::Size));
        return;
    }
    const uint32_t n = DwordAt(Report, 0x1440);
    for (uint32_t k = 1; k <= n && k <= 8192; ++k) {
        const int64_t r = 0x1C00 + static_cast<int64_t>(k - 1) * 0x400;
        if (r + 0x400 > Report.Size())
            break;
        AddPIDFilterEntry(DwordAt(Report, r + 0x0C), DwordAt(Report, r + 0x10), DwordAt(Report, r + 0x14), Program);
    }
    if (DwordAt(Report, 0x1D04) & 1) {
        const uint32_t port = DwordAt(Report, 0x1D18);
        for (uint32_t pid = 0; pid <= 8190; ++pid) {
            AddPIDFilterEntry(pid, pid, port, Program);
            if (progress && pid % 100 == 0)
                progress(static_cast<int32_t>(pid));
        }
        if (progress)
            progress(-1);
    }
}

int CountIPConnections(const TMemoryStream& List)
{
    int k = 0;
    while (k < L::EntryCount && DwordAt(List, L::EntryOffset(k + 1)) != 0)
        ++k;
    return k;
}
