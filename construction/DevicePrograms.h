#pragma once
// The two programs of the IP remultiplexer that follow from what an output
// carries: the IP connection list (the input streams the device must receive)
// and the PID filter program of an output (which input PID it passes, under
// which output PID, from which port). Both are filled from a table report or
// from an output TS report.
#include "common/MemoryStream.h"
#include "common/Text.h"

#include <cstdint>
#include <functional>

// TIpConnectionList: 8192 bytes; 256 entries of 20 bytes (a TSourceRecord) from
// the front, the first entry with address 0 ends the list.
struct TIpConnectionList {
    static constexpr int64_t Size = 8192;
    static constexpr int EntryCount = 256;
    static constexpr int64_t EntrySize = 20;
    static constexpr int64_t Address = 0;
    static constexpr int64_t PortWord = 4;
    static constexpr int64_t Name = 8;
    static constexpr uint32_t Arp = 0x10000;  // unicast: the device announces the stream by ARP
    static constexpr uint32_t Igmp = 0x20000; // multicast: the device joins the group
    static int64_t EntryOffset(int k) { return (k - 1) * EntrySize; } // k = 1..256
};

// TPidFilterEntry: three 16-bit little-endian words.
struct TPidFilterEntry {
    static constexpr int64_t Size = 6;
    static constexpr int64_t InWord = 0;
    static constexpr int64_t OutWord = 2;
    static constexpr int64_t Port = 4;
    static constexpr uint16_t MadeHere = 0xC000; // flag bits 110 of an entry made from a report
    uint16_t In = 0, Out = 0, PortValue = 0;
};

// TPidFilterProgram: a 256-byte head (count at 188) and its entries from 256.
struct TPidFilterProgram {
    static constexpr int64_t InitSize = 0x40000;
    static constexpr int64_t Count = 188;
    static constexpr int64_t SavedDate = 192;
    static constexpr int64_t FirstEntry = 256;
    static int64_t EntryOffset(int k) { return FirstEntry + (k - 1) * TPidFilterEntry::Size; }
    static TPidFilterEntry Entry(const TMemoryStream& program, int k);
};

enum class TConnectionResult { Added, Empty, Duplicate, Full };

// Offers the first 20 bytes of Entry to List. An empty address or an entry
// already listed (same address, same port) is skipped; otherwise the port word
// gets its ARP or IGMP bit (written back into Entry too) and the entry is
// appended. A full list (256 entries) is left unchanged.
TConnectionResult AddIPConnection(TMemoryStream& Entry, TMemoryStream& List);

// Clear: zero the whole list (8192 bytes). Otherwise offer Report's IP sources:
// records whose connection flag is 0, the PAT, SDT and NIT areas taken from an
// input port, the one-port input of the elementary-stream editor. Scratch holds
// each offered record. Returns the number of sources that did not fit.
int BuildIPConnectionList(const TMemoryStream& Report, bool Clear, TMemoryStream& List, TMemoryStream& Scratch);

// Appends an entry unless one with the same input PID (13 bits) and port
// (16 bits) is there. The program is first cut or lengthened to its entries.
bool AddPIDFilterEntry(uint32_t InWord, uint32_t OutWord, uint32_t Port, TMemoryStream& Program);

// Rebuilds Program (TPidFilterProgram: zero 256-byte head, then 6-byte entries)
// from the elementary-stream table of TableReport: the entry count at 0x1440,
// record k at 0x1800 + 1024 k with input PID (+0x0C), output PID (+0x10) and
// source word (+0x14). Each goes through AddPIDFilterEntry; the count is held
// to the records the report holds.
// (the multiformat remultiplexer's program of output 1)
void BuildAsi6PidFilterProgram(const TMemoryStream& TableReport, TMemoryStream& Program);

// Progress of the one-port fill: called with the PID every 100 PIDs, then with -1 at the end.
using TPidFillProgress = std::function<void(int32_t pid)>;

// Init: an empty 256 KB program. Trim: cut to 256 + 6 × count. Neither: add
// the entries of Report's records, and with the one-port setting every PID
// 0..8190 of that port.
void BuildPIDFilterProgram(const TMemoryStream& Report, TMemoryStream& Program, bool Init, bool Trim,
                           const TPidFillProgress& progress = {});

// Number of entries in use in the list.
int CountIPConnections(const TMemoryStream& List);
