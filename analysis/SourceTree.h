#pragma once
// The source report as a tree: every TS report of the source report container
// with its source, services, tables and PIDs. Built here as plain data; the
// forms turn it into the input tree (TreeView1). Every line carries a
// TTreeItemCode naming what it stands for.
#include "common/MemoryStream.h"
#include "common/Text.h"

#include <cstdint>
#include <vector>

// The code stored in each tree line.
//   bits 0-11  TS number (readers take bits 0-8)
//   bits 12-15 kind: 0 none, 1 TS, 2 service, 3 table, 4 PID
//   bits 16-23 service index (kind 2) or table type (kind 3)
//   bits 24-31 PMT index (kind 3, table type 2)
//   bits 16-28 PID (kind 4); bit 30 output PID flag (output tree)
//   bit 31     group (the PID group line)
namespace TTreeItemCode {
constexpr uint32_t None = 0;
constexpr uint32_t KindMask = 0xF000;
constexpr uint32_t KindTs = 0x1000;
constexpr uint32_t KindService = 0x2000;
constexpr uint32_t KindTable = 0x3000;
constexpr uint32_t KindPid = 0x4000;
constexpr uint32_t GroupBit = 0x80000000u;
constexpr uint32_t OutputPidFlag = 0x40000000u;

// Table types (kind 3).
enum TableType : uint32_t { Tables = 0, Pat = 1, Pmt = 2, Sdt = 3, Nit = 4, Cat = 5, Tdt = 6, Tot = 7, Bat = 8, Eit = 9 };

inline uint32_t TsNumber(uint32_t code) { return code & 0x1FF; }
inline uint32_t Kind(uint32_t code) { return code & KindMask; }
inline uint32_t ServiceIndex(uint32_t code) { return (code & 0xFF0000) >> 16; }
inline uint32_t Table(uint32_t code) { return (code & 0xFF0000) >> 16; }
inline uint32_t PmtIndex(uint32_t code) { return code >> 24; }
inline uint32_t Pid(uint32_t code) { return (code & 0x1FFF0000) >> 16; }
// Bit 31 marks the PID group line only on PID codes: PMT lines of service
// slots 128 and up carry it as part of their PMT index.
inline bool IsPidGroup(uint32_t code) { return Kind(code) == KindPid && (code & GroupBit) != 0; }

inline uint32_t TsCode(uint32_t n) { return n + KindTs; }
inline uint32_t ServiceCode(uint32_t n, uint32_t k) { return n + KindService + k * 0x10000; }
inline uint32_t TableCode(uint32_t n, uint32_t type) { return n + KindTable + type * 0x10000; }
inline uint32_t PmtCode(uint32_t n, uint32_t k) { return TableCode(n, Pmt) + k * 0x1000000; }
inline uint32_t PidCode(uint32_t n, uint32_t pid) { return n + KindPid + pid * 0x10000; }
inline uint32_t PidGroupCode(uint32_t n) { return n + KindPid + GroupBit; }
// Source line of a TS-file source: names nothing (kind 0).
inline uint32_t FileSourceCode(uint32_t n) { return n * 0x800000 + 0x10000; }
} // namespace TTreeItemCode

// Image indexes of ImageList1 the source tree uses.
namespace TreeImage {
constexpr int32_t None = 0;
constexpr int32_t Pat = 1, Pmt = 2, Sdt = 3, Nit = 4, Cat = 5, Tdt = 6, Tot = 7, Bat = 8;
constexpr int32_t Title = 15;
constexpr int32_t Info = 16;
constexpr int32_t TsCount = 17;
constexpr int32_t SourceIp = 18, SourceAsi = 19, SourceFile = 25;
constexpr int32_t Ts = 20;
constexpr int32_t OutputTitle = 21;
constexpr int32_t OutputTs = 27;
constexpr int32_t PcrPid = 28;
constexpr int32_t PidGroup = 29;
constexpr int32_t ServiceNoName = 34;
constexpr int32_t PatEntry = 35;
constexpr int32_t Eit = 36;
constexpr int32_t SelectedTs = 37, SelectedTable = 38, SelectedService = 39, SelectedPid = 40;
constexpr int32_t PidLine = 41;
constexpr int32_t EmptyTable = 42;
constexpr int32_t NoPmt = 44;
constexpr int32_t RemappedPid = 46;
constexpr int32_t Count = 49;
} // namespace TreeImage

// One line of a tree: text, image, the image shown while it is selected, the
// item code and its child lines.
struct TTreeLine {
    AnsiString Text;
    int32_t Image = 0;
    int32_t SelectedImage = 0;
    uint32_t Code = 0;
    std::vector<TTreeLine> Children;

    TTreeLine& Add(AnsiString text, int32_t image, int32_t selected, uint32_t code)
    {
        Children.push_back({std::move(text), image, selected, code, {}});
        return Children.back();
    }
};

// hex4: upper-case hexadecimal, at least four digits.
AnsiString Hex4(uint32_t value);

// The root lines of the source report tree of Container. Each TS report is
// copied into Work in turn; Work is left holding the last one shown. Every
// count, length and offset read from the images is bounded: at most 256 TS
// reports, 250 services, 40 name characters, the PID records present.
std::vector<TTreeLine> BuildSourceReportTree(TMemoryStream& Container, TMemoryStream& Work,
                                             bool multiformatSelected);

// The number of lines of a tree, children included.
size_t CountTreeLines(const std::vector<TTreeLine>& lines);
