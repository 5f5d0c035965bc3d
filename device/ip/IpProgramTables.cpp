/*
 * Converts the connection list and the PID filter program between their memory images and the rows
 * of the editor grids, and sorts, counts and checks them. List entries are 20 bytes: address, a
 * word with port and type, and a name; filter entries are three 16-bit words behind a head that
 * stores their count. Reading a grid rebuilds the image from the rows that hold usable numbers.
 * The routines that process the filter program take its length from one bounded count, while the
 * grid display goes by the image's size.
 */
#include "device/ip/IpProgramTables.h"

#include "common/LittleEndian.h"
#include "common/StreamHelpers.h"
#include "construction/DevicePrograms.h"
#include "construction/EditorGrids.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// SortConnectionList indexes all 256 entries without bounds checks and relies on this.
void EnsureListSize(TMemoryStream& List)
{
    if (List.Size() < TIpConnectionList::Size)
        List.SetSize(TIpConnectionList::Size);
}

AnsiString Dotted(uint32_t a)
{
    char b[20];
    std::snprintf(b, sizeof b, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return b;
}

AnsiString PidText(uint32_t v) { return WordCell(v); }

} // namespace

void ConGridToList(const TGridRows& Rows, TMemoryStream& List)
{
    List.SetSize(TIpConnectionList::Size);
    ZeroStream(List);
    // Taken after SetSize, since resizing may move the memory.
    uint8_t* out = List.Memory();
    int kept = 0;
    for (size_t r = 0; r < Rows.size() && r < 256; ++r) {
        const TGridRow& row = Rows[r];
        uint32_t address = 0;
        AnsiString prefix;
        ParseIpAddress(row[1], address, prefix);
        int32_t port = FirstNumberInText(row[2]);
        // Rows without an address or a positive port are dropped, and kept counts only accepted
        // rows, so the list has no gaps.
        if (address == 0 || port <= 0)
            continue;
        // A larger port would carry into the type bits just above it in the same word.
        if (port > 65535)
            port = 65535;
        AnsiString type = row[3] + "   ";
        uint32_t kind = 0;
        for (int i = 0; i < 3; ++i)
            if (type[i] == 'I' || type[i] == 'i')
                kind = TIpConnectionList::Igmp;
        for (int i = 0; i < 3; ++i)
            if (type[i] == 'A' || type[i] == 'a')
                kind = TIpConnectionList::Arp;
        uint8_t* e = out + kept * TIpConnectionList::EntrySize;
        PutLe32(e, address);
        PutLe32(e + 4, static_cast<uint32_t>(port) + kind);
        // A shorter name leaves zero bytes behind it from the clearing above, and the display
        // skips those.
        for (size_t i = 0; i < 12 && i < row[4].size(); ++i)
            e[8 + i] = static_cast<uint8_t>(row[4][i]);
        ++kept;
    }
    List.SetPosition(0);
}

// Gives 256 rows whatever the list holds: entries in use move up, and the blank rows after them
// remain for typing.
TGridRows ShowConnectionList(const TMemoryStream& List)
{
    TGridRows rows(256);
    int r = 0;
    for (int k = 0; k < 256; ++k) {
        const int64_t at = k * TIpConnectionList::EntrySize;
        if (at + TIpConnectionList::EntrySize > List.Size())
            break;
        const uint8_t* e = List.Memory() + at;
        const uint32_t address = GetLe32(e);
        const uint32_t word = GetLe32(e + 4);
        // An entry is passed over only when the address is zero and the word, read as signed, is
        // not positive; an entry with just a port is still shown.
        if (address == 0 && static_cast<int32_t>(word) <= 0)
            continue;
        TGridRow& row = rows[static_cast<size_t>(r++)];
        row[1] = " " + Dotted(address);
        row[2] = " " + std::to_string(word & 0xFFFF);
        const uint32_t type = (word >> 16) & 3;
        row[3] = type == 1 ? " ARP" : type == 2 ? " IGMP" : "";
        for (int i = 0; i < 12; ++i)
            if (e[8 + i] != 0)
                row[4].push_back(static_cast<char>(e[8 + i]));
    }
    return rows;
}

// Key 0 sorts by address, 1 by port and 2 by type; other keys return before the list is even
// resized. Neighbours swap only on a strict difference, so entries with equal keys keep their
// order.
void SortConnectionList(TMemoryStream& List, int32_t Key)
{
    if (Key < 0 || Key > 2)
        return;
    EnsureListSize(List);
    uint8_t* base = List.Memory();
    auto key = [&](int k) -> uint32_t {
        const uint8_t* e = base + k * TIpConnectionList::EntrySize;
        if (Key == 0)
            return GetLe32(e);
        if (Key == 1)
            return GetLe32(e + 4) & 0xFFFF;
        return GetLe32(e + 4) & 0x30000;
    };
    for (int pass = 0; pass < 256; ++pass) {
        bool moved = false;
        for (int k = 1; k < 256; ++k) {
            const uint32_t earlier = key(k - 1), later = key(k);
            // Types run downwards, putting IGMP (0x20000) before ARP (0x10000) and entries without
            // a type last. Address and port run upwards.
            bool swap = Key == 2 ? later > earlier : later < earlier;
            // For address and port a zero key never moves, and nothing passes it: keys 5, 0, 3
            // stay as they are, while 5, 3, 0 becomes 3, 5, 0.
            if (Key != 2 && later == 0)
                swap = false;
            if (Key != 2 && earlier == 0)
                swap = false; // an empty entry stays where it is
            if (swap) {
                uint8_t tmp[20];
                uint8_t* a = base + (k - 1) * 20;
                std::memcpy(tmp, a, 20);
                std::memcpy(a, a + 20, 20);
                std::memcpy(a + 20, tmp, 20);
                moved = true;
            }
        }
        // A pass without a swap means the order is reached; the outer limit bounds the work in any
        // case.
        if (!moved)
            break;
    }
}

int32_t CountIgmpConnections(const TMemoryStream& List)
{
    int32_t n = 0;
    for (int k = 0; k < 256; ++k) {
        const int64_t at = k * 20 + 4;
        // The bounds test per entry lets a short or empty list be counted without resizing it.
        if (at + 4 <= List.Size() && (GetLe32(List.Memory() + at) & 0x30000) == 0x20000)
            ++n;
    }
    return n;
}

// Trusts the stored count only as far as the image has room: with 50 stored in an image of 316
// bytes, (316 - 256) / 6 gives 10. The size test comes first because the count itself lies in the
// head.
int32_t PidFilterEntryCount(const TMemoryStream& Program)
{
    if (Program.Size() < TPidFilterProgram::FirstEntry)
        return 0;
    const int32_t stored = static_cast<int32_t>(GetLe32(Program.Memory() + TPidFilterProgram::Count));
    const int64_t room = (Program.Size() - TPidFilterProgram::FirstEntry) / TPidFilterEntry::Size;
    if (stored < 0)
        return 0;
    return static_cast<int32_t>(std::min<int64_t>(stored, room));
}

// Builds Work as the program's entries followed by a filler entry for each port of the window not
// yet taken; Program is not changed. With offset 1000 and entries on 1000 and 1002, the fillers
// start with 1001 and 1003. LoopCount covers entries and fillers together.
bool CompletePidFilterPorts(const TMemoryStream& Program, int32_t TsPortOffset, TMemoryStream& Work,
                            int32_t& LoopCount)
{
    bool ok = true;
    const int32_t count = PidFilterEntryCount(Program);
    std::vector<uint8_t> list(static_cast<size_t>(count) * 6);
    if (count > 0)
        std::memcpy(list.data(), Program.Memory() + TPidFilterProgram::FirstEntry, list.size());
    std::vector<bool> free(TsPortWindow, true);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t port = GetLe16(&list[static_cast<size_t>(k) * 6 + 4]);
        int32_t index = port - TsPortOffset;
        // A port outside the window makes the result false, but its entry still goes into Work.
        // The index is replaced so that the vector is not accessed out of bounds.
        if (index < 0 || index >= TsPortWindow) {
            ok = false;
            index = 0;
        }
        free[static_cast<size_t>(index)] = false;
    }
    for (int32_t i = 0; i < TsPortWindow; ++i) {
        if (!free[static_cast<size_t>(i)])
            continue;
        uint8_t e[6];
        PutLe16(e, 0x0000);
        PutLe16(e + 2, 0xA000);
        PutLe16(e + 4, static_cast<uint32_t>(TsPortOffset + i));
        list.insert(list.end(), e, e + 6);
    }
    Work.Clear();
    Work.Write(list.data(), static_cast<int64_t>(list.size()));
    Work.SetPosition(0);
    LoopCount = static_cast<int32_t>(list.size() / 6);
    return ok;
}

TPortCheck ArrangePidFilterProgram(TMemoryStream& Program, int32_t Key, int32_t TsPortOffset, bool Multiformat)
{
    // Counted before any resizing, so a program shorter than its head counts as empty.
    const int32_t count = PidFilterEntryCount(Program);
    if (Program.Size() < TPidFilterProgram::FirstEntry)
        Program.SetSize(TPidFilterProgram::FirstEntry);
    struct E {
        uint16_t in, out, port;
    };
    std::vector<E> entries;
    const uint8_t* p = Program.Memory() + TPidFilterProgram::FirstEntry;
    for (int32_t k = 0; k < count; ++k)
        entries.push_back({GetLe16(p + 6 * k), GetLe16(p + 6 * k + 2), GetLe16(p + 6 * k + 4)});
    auto keyOf = [&](const E& e) -> uint32_t {
        if (Key == 0)
            return e.in & 0x1FFF;
        if (Key == 1)
            return e.out & 0x1FFF;
        // 0x10007 is above any 16-bit port, so in multiformat mode ports over 6 gather at the end.
        if (Key == 2)
            return Multiformat && e.port > 6 ? 0x10000u + 7 : e.port; // out of range: after the rest
        return 0;
    };
    // The stable sort keeps the earlier order among equal keys: sorting by input PID and then by
    // port leaves each port's entries ordered by PID. Another key skips sorting, but the rewrite
    // and the check below still run.
    if (Key >= 0 && Key <= 2)
        std::stable_sort(entries.begin(), entries.end(), [&](const E& a, const E& b) { return keyOf(a) < keyOf(b); });
    // Cuts off bytes behind the counted entries; the count is then rewritten to match, and the
    // write pointer is taken anew because the memory may have moved.
    Program.SetSize(TPidFilterProgram::FirstEntry + static_cast<int64_t>(count) * 6);
    PutLe32(Program.Memory() + TPidFilterProgram::Count, static_cast<uint32_t>(count));
    uint8_t* w = Program.Memory() + TPidFilterProgram::FirstEntry;
    TPortCheck c;
    // An empty program takes the offset as both limits, so it passes the check.
    c.PortMin = c.PortMax = count > 0 ? entries[0].port : TsPortOffset;
    for (int32_t k = 0; k < count; ++k) {
        const E& e = entries[static_cast<size_t>(k)];
        PutLe16(w + 6 * k, e.in & 0x1FFF);
        // Unlike the input PID, the output word loses only bit 13 and keeps the two bits above it:
        // 0xA123 becomes 0x8123.
        PutLe16(w + 6 * k + 2, e.out & 0xDFFF);
        PutLe16(w + 6 * k + 4, e.port);
        c.PortMin = std::min<int32_t>(c.PortMin, e.port);
        c.PortMax = std::max<int32_t>(c.PortMax, e.port);
    }
    c.MinText = "TS Port min:    " + IntToStrSpaced(c.PortMin);
    c.MaxText = "TS Port max:   " + IntToStrSpaced(c.PortMax);
    c.OffsetText = "TS Port Offset:  " + IntToStrSpaced(TsPortOffset);
    // Both ends are inclusive; the last port allowed is the offset plus the window less one.
    c.Ok = TsPortOffset <= c.PortMin && c.PortMax <= TsPortOffset + TsPortWindow - 1;
    c.Verdict = c.Ok ? "OK" : "Port Number Error !";
    c.VerdictColor = c.Ok ? 0x6AC4A7 : 0x2060FF;
    return c;
}

int64_t PidFilterShownRows(const TMemoryStream& Program)
{
    // Ten blank rows follow the entries. PidFilterShownRow subtracts the same ten, so the two
    // numbers must change together.
    return (Program.Size() > 256 ? (Program.Size() - 256) / 6 : 0) + 10;
}

TGridRow PidFilterShownRow(const TMemoryStream& Program, int64_t k)
{
    TGridRow row;
    const int64_t count = PidFilterShownRows(Program) - 10;
    if (k < 0 || k >= count + 10)
        return row;
    row[0] = " " + std::to_string(k + 1);
    if (k >= count)
        return row;
    const uint8_t* p = Program.Memory() + 256 + 6 * k;
    const uint32_t in = GetLe16(p) & 0x1FFF, out = GetLe16(p + 2) & 0x1FFF;
    row[1] = PidText(in);
    row[2] = PidText(out);
    row[3] = " " + std::to_string(GetLe16(p + 4));
    // Compares the PIDs after masking to 13 bits, so a difference in the upper bits alone does not
    // set the mark.
    row[4] = out != in ? " R" : "";
    return row;
}

TGridRows ShowPidFilterProgram(const TMemoryStream& Program)
{
    TGridRows rows(static_cast<size_t>(PidFilterShownRows(Program)));
    for (size_t k = 0; k < rows.size(); ++k)
        rows[k] = PidFilterShownRow(Program, static_cast<int64_t>(k));
    return rows;
}

void PfGridToProgram(const TGridRows& Rows, TMemoryStream& Program)
{
    std::vector<uint8_t> entries;
    for (const TGridRow& row : Rows) {
        // PIDs are capped at 13 bits and the port at 16. Zero is accepted in all three columns, so
        // only a negative result drops the row.
        const int32_t in = std::min(FirstNumberInText(row[1]), 8191);
        const int32_t out = std::min(FirstNumberInText(row[2]), 8191);
        const int32_t port = std::min(FirstNumberInText(row[3]), 65535);
        if (in < 0 || out < 0 || port < 0)
            continue;
        uint8_t e[6];
        PutLe16(e, static_cast<uint32_t>(in));
        PutLe16(e + 2, static_cast<uint32_t>(out));
        PutLe16(e + 4, static_cast<uint32_t>(port));
        entries.insert(entries.end(), e, e + 6);
    }
    // Replaces the whole image, head included. Only the count is set in the head here;
    // SavePidFilterProgramFile fills in ident, name and date.
    Program.Clear();
    Program.SetSize(256 + static_cast<int64_t>(entries.size()));
    PutLe32(Program.Memory() + TPidFilterProgram::Count, static_cast<uint32_t>(entries.size() / 6));
    if (!entries.empty())
        std::memcpy(Program.Memory() + 256, entries.data(), entries.size());
    Program.SetPosition(0);
}
