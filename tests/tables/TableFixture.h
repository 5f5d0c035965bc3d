#pragma once
// Table reports filled the way the table editors fill them, for the compiler,
// inserter and decoder tests.
#include "analysis/StreamHelpers.h"
#include "construction/TableReport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace tabfix {

using Bytes = std::vector<uint8_t>;
namespace TR = TTableReport;

inline int64_t Area(const TMemoryStream& r, int64_t pointer) { return TableAreaOffset(r, pointer); }

inline void PutBytes(TMemoryStream& r, int64_t at, const Bytes& b)
{
    if (!b.empty())
        std::memcpy(r.Memory() + at, b.data(), b.size());
}

inline Bytes GetBytes(const TMemoryStream& r, int64_t at, int64_t n)
{
    return Bytes(r.Memory() + at, r.Memory() + at + n);
}

// Editor header and body of a table area (or PMT cell) at image offset header,
// from a whole section with its CRC: body = section bytes 8 .. before the CRC.
inline void SetTable(TMemoryStream& r, int64_t header, uint32_t mode, uint32_t pid, const Bytes& section)
{
    const uint32_t L = static_cast<uint32_t>(((section[1] & 0x0F) << 8) | section[2]);
    SetDwordAt(r, header + TR::HeaderMode, 0x80000000u + mode);
    SetDwordAt(r, header + TR::HeaderTableId, section[0]);
    SetDwordAt(r, header + TR::HeaderExtension, static_cast<uint32_t>(section[3] << 8 | section[4]));
    SetDwordAt(r, header + TR::HeaderPid, pid);
    SetDwordAt(r, header + TR::HeaderSectionLength, L);
    PutBytes(r, header + TR::AreaBody, Bytes(section.begin() + 8, section.end() - 4));
}

// The PAT area as the PAT editor leaves it: the program loop without the
// network entry (the compiler writes that one) and the entry count.
inline void SetPatEntries(TMemoryStream& r, uint32_t mode, const std::vector<std::pair<uint16_t, uint16_t>>& programs)
{
    const int64_t a = Area(r, TR::PatPointer);
    SetDwordAt(r, a + TR::HeaderMode, 0x80000000u + mode);
    SetDwordAt(r, a + TR::HeaderTableId, 0);
    SetDwordAt(r, a + TR::HeaderPid, 0);
    SetDwordAt(r, a + TR::HeaderPatEntries, static_cast<uint32_t>(programs.size()));
    for (size_t i = 0; i < programs.size(); ++i)
        PutBytes(r, a + TR::AreaBody + 4 * static_cast<int64_t>(i),
                 {static_cast<uint8_t>(programs[i].first >> 8), static_cast<uint8_t>(programs[i].first),
                  static_cast<uint8_t>(0xE0 | (programs[i].second >> 8)), static_cast<uint8_t>(programs[i].second)});
}

// The PMT area resized to n + 1 cells as the PMT editor does: what follows it
// moves, the later pointers move with it.
inline void ResizePmtArea(TMemoryStream& r, int n)
{
    const uint32_t pmt = DwordAt(r, TR::PmtPointer), sdt = DwordAt(r, TR::SdtPointer);
    const int64_t p = pmt + TR::BlockStart;
    const int64_t grow = 4096 * static_cast<int64_t>(n + 1) - (static_cast<int64_t>(sdt) - pmt);
    std::vector<uint8_t>& b = r.Bytes();
    Bytes tail(b.begin() + sdt + TR::BlockStart, b.end());
    b.resize(static_cast<size_t>(p + 4096 * static_cast<int64_t>(n + 1)));
    std::fill(b.begin() + p, b.end(), 0);
    b.insert(b.end(), tail.begin(), tail.end());
    SetDwordAt(r, 0, static_cast<uint32_t>(r.Size()));
    for (int64_t at = TR::SdtPointer; at <= TR::LastPointerSlot; at += 4)
        if (uint32_t v = DwordAt(r, at))
            SetDwordAt(r, at, static_cast<uint32_t>(v + grow));
}

inline int64_t PmtCell(const TMemoryStream& r, int i) { return Area(r, TR::PmtPointer) + 4096 * static_cast<int64_t>(i - 1); }

// A folder of its own under the system's temporary folder, removed at the end.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        std::string t = (std::filesystem::temp_directory_path() / "tables-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline Bytes ReadFile(const std::string& name)
{
    std::vector<uint8_t> b;
    ReadWholeFile(name, b);
    return b;
}
inline void WriteFile(const std::string& name, const Bytes& b) { WriteWholeFile(name, b.data(), b.size()); }

} // namespace tabfix
