#pragma once
// The IP remultiplexer's connection list and PID filter programs as the
// programmer page shows and edits them: the contents of CONgrid and PFgrid as
// rows of texts, the conversions between those rows and the program images,
// the sorts, and the load list of a PID filter program (its entries plus one
// placeholder entry for every free port of the device's TS port window).
//
// The images are those of construction/DevicePrograms.h: TIpConnectionList
// (256 entries of 20 bytes) and TPidFilterProgram (256-byte head, the entry
// count at 188, 6-byte entries from 256).
#include "common/MemoryStream.h"
#include "common/Text.h"

#include <array>
#include <cstdint>
#include <vector>

// One grid row: column 0 the row number (or untouched), columns 1..4 the values.
using TGridRow = std::array<AnsiString, 5>;
using TGridRows = std::vector<TGridRow>; // rows 1.. (element 0 is row 1)

// ---- IP connection list (CONgrid) -------------------------------------------

// Rebuilds List (8192 bytes) from the grid rows: address (column 1), port
// (column 2, cut to 65535), type (column 3: "A" in the first three characters
// gives ARP, else "I" IGMP), name (column 4, first 12 characters). Rows without
// an address or a port above 0 are dropped; the kept rows are packed from
// entry 0 on. At most 256 rows are read.
void ConGridToList(const TGridRows& Rows, TMemoryStream& List);
// The 256 grid rows (columns 1..4 filled, column 0 empty) for a list image: one
// row per entry in use, packed from row 1; the rest empty.
TGridRows ShowConnectionList(const TMemoryStream& List);
// Key 0 address ascending, 1 port ascending, 2 type descending (IGMP, ARP,
// none); a stable exchange sort in which, for keys 0 and 1, an entry whose key
// is 0 never moves past its neighbours. Another key leaves the list as it is.
void SortConnectionList(TMemoryStream& List, int32_t Key);
// Entries whose type is IGMP (port word bits 16..17 = 2).
int32_t CountIgmpConnections(const TMemoryStream& List);

// ---- PID filter program (PFgrid) ---------------------------------------------

constexpr int32_t TsPortWindow = 2048; // ports TsPortOffset .. TsPortOffset + 2047

// The entries of a program: the count at 188, bounded by the entries the
// image holds (never negative).
int32_t PidFilterEntryCount(const TMemoryStream& Program);

// The load list: the program's entries in their order, then a placeholder
// (input 0x0000, output 0xA000, the port) for every port of the window that no
// entry uses, ascending. Work holds the list from position 0 (its size is the
// list's), LoopCount its entries. False when an entry's port lies outside the
// window (the entry is sent all the same).
bool CompletePidFilterPorts(const TMemoryStream& Program, int32_t TsPortOffset, TMemoryStream& Work,
                            int32_t& LoopCount);

struct TPortCheck {
    int32_t PortMin = 0, PortMax = 0;
    bool Ok = true;          // every port inside the window
    AnsiString MinText, MaxText, OffsetText, Verdict; // Label49, Label50, Label51, Panel45
    uint32_t VerdictColor = 0;
};
// Stable sort by Key (0 input PID, 1 output PID, 2 port, or with Multiformat
// the input number 0..6; entries of a key outside the scanned range keep their
// order at the end), then input words & 0x1FFF, output words & 0xDFFF; the
// image is cut to its entries. Returns the port range and the page's texts.
TPortCheck ArrangePidFilterProgram(TMemoryStream& Program, int32_t Key, int32_t TsPortOffset,
                                   bool Multiformat = false);
// count + 10 rows: " k", " in   hXXXX", " out   hXXXX", " port", " R" when the
// output PID differs from the input PID; then ten rows with their numbers only.
// The count follows from the image's size.
TGridRows ShowPidFilterProgram(const TMemoryStream& Program);
// The same one row at a time: the number of rows (count + 10) and row k
// (0 for grid row 1); a row outside them is empty.
int64_t PidFilterShownRows(const TMemoryStream& Program);
TGridRow PidFilterShownRow(const TMemoryStream& Program, int64_t k);
// Rebuilds Program from the grid rows: rows whose input, output and port cells
// all hold digits give an entry (PIDs cut to 8191, ports to 65535).
void PfGridToProgram(const TGridRows& Rows, TMemoryStream& Program);
