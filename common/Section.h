#pragma once
// PSI/SI sections: the CRC-32/MPEG-2, the header of the long section form and
// the walk of a PMT's elementary-stream loop. Header-only; every reader and
// writer of section bytes goes through these.
//
//   byte 0   table_id
//   byte 1-2 section_syntax_indicator, private_indicator, 2 reserved, section_length (12 bits)
//   byte 3-4 table_id_extension (transport_stream_id, program_number, service_id ...)
//   byte 5   2 reserved, version_number (5 bits), current_next_indicator
//   byte 6   section_number
//   byte 7   last_section_number
//   byte 8.. the table's own fields, then CRC_32 (4 bytes)
#include "common/BigEndian.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace SectionCrc {
constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> t {};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
        t[i] = c;
    }
    return t;
}
inline constexpr std::array<uint32_t, 256> Table = MakeTable();
} // namespace SectionCrc

// CRC-32/MPEG-2 (polynomial 0x04C11DB7, initial 0xFFFFFFFF, no reflection, no
// final xor). Pass a previous result as crc to continue over a further range.
// A section whose CRC_32 field is included yields 0.
inline uint32_t Crc32Mpeg2(const uint8_t* data, size_t count, uint32_t crc = 0xFFFFFFFFu)
{
    for (size_t i = 0; i < count; ++i)
        crc = (crc << 8) ^ SectionCrc::Table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

// The header of a section in the long form, decoded.
struct TSectionHeader {
    static constexpr size_t Size = 8;       // table_id .. last_section_number
    static constexpr size_t ShortSize = 3;  // table_id and section_length
    static constexpr size_t CrcSize = 4;
    static constexpr uint32_t MaxLength = 0xFFF;

    uint8_t TableId = 0;
    bool SyntaxIndicator = true;
    bool PrivateIndicator = false;
    uint32_t SectionLength = 0;     // bytes after the length field, CRC included
    uint32_t Extension = 0;         // table_id_extension
    uint32_t Version = 0;           // 0..31
    bool CurrentNext = true;
    uint32_t SectionNumber = 0;
    uint32_t LastSectionNumber = 0;

    // Single fields straight from the bytes (s must hold Size bytes).
    static uint8_t TableIdOf(const uint8_t* s) { return s[0]; }
    static bool SyntaxOf(const uint8_t* s) { return (s[1] & 0x80) != 0; }
    static uint32_t LengthOf(const uint8_t* s) { return GetLength12(s + 1); }
    static uint32_t ExtensionOf(const uint8_t* s) { return GetBe16(s + 3); }
    static uint32_t VersionOf(const uint8_t* s) { return (s[5] >> 1) & 0x1F; }
    static bool CurrentNextOf(const uint8_t* s) { return (s[5] & 1) != 0; }
    // section_number in the high byte, last_section_number in the low byte.
    static uint32_t SectionNumbersOf(const uint8_t* s) { return GetBe16(s + 6); }
    // Whole section size: the three bytes up to the length field and the length.
    static size_t TotalOf(const uint8_t* s) { return ShortSize + LengthOf(s); }

    static TSectionHeader Read(const uint8_t* s)
    {
        TSectionHeader h;
        h.TableId = TableIdOf(s);
        h.SyntaxIndicator = SyntaxOf(s);
        h.PrivateIndicator = (s[1] & 0x40) != 0;
        h.SectionLength = LengthOf(s);
        h.Extension = ExtensionOf(s);
        h.Version = VersionOf(s);
        h.CurrentNext = CurrentNextOf(s);
        h.SectionNumber = s[6];
        h.LastSectionNumber = s[7];
        return h;
    }
    // Writes the eight header bytes; reserved bits are set.
    void Write(uint8_t* s) const
    {
        s[0] = TableId;
        s[1] = static_cast<uint8_t>((SyntaxIndicator ? 0x80 : 0) | (PrivateIndicator ? 0x40 : 0) | 0x30 |
                                    ((SectionLength >> 8) & 0x0F));
        s[2] = static_cast<uint8_t>(SectionLength & 0xFF);
        PutBe16(s + 3, Extension);
        s[5] = static_cast<uint8_t>(0xC0 | ((Version & 0x1F) << 1) | (CurrentNext ? 1 : 0));
        s[6] = static_cast<uint8_t>(SectionNumber);
        s[7] = static_cast<uint8_t>(LastSectionNumber);
    }
};

// CRC of bytes 0 .. count-1 of s, compared with the CRC_32 field that follows them.
inline bool SectionCrcMatches(const uint8_t* s, size_t count) { return Crc32Mpeg2(s, count) == GetBe32(s + count); }
// A whole section (CRC_32 included) whose CRC checks out.
inline bool SectionCrcOk(const uint8_t* s, size_t total) { return Crc32Mpeg2(s, total) == 0; }
// Computes the CRC of bytes 0 .. count-1 of s and writes it at s + count; returns it.
inline uint32_t PutSectionCrc(uint8_t* s, size_t count)
{
    const uint32_t crc = Crc32Mpeg2(s, count);
    PutBe32(s + count, crc);
    return crc;
}

// The PMT's fields behind the header, relative to its byte 8 (where a report
// keeps a table's body).
struct TPmtBody {
    static constexpr int64_t PcrPid = 0;
    static constexpr int64_t ProgramInfoLength = 2;
    static constexpr int64_t ProgramInfo = 4;
    static constexpr int64_t EntrySize = 5;  // stream_type, PID, ES_info_length
};

// One entry of a PMT's elementary-stream loop.
struct TPmtStream {
    int64_t At = 0;           // offset of stream_type
    uint32_t StreamType = 0;
    uint32_t Pid = 0;
    int64_t InfoLength = 0;   // ES_info_length
    int64_t Info() const { return At + TPmtBody::EntrySize; }   // first descriptor
    int64_t Next() const { return Info() + InfoLength; }       // next entry
};

// Bytes is anything with a bounds-checked At(offset) (zero outside), such as
// TMemoryStream or TByteSpan below; body is the offset of the PMT's byte 8.
template <class Bytes> uint32_t PmtPcrPid(const Bytes& s, int64_t body) { return Pid13At(s, body + TPmtBody::PcrPid); }
template <class Bytes> int64_t PmtFirstStream(const Bytes& s, int64_t body)
{
    return body + TPmtBody::ProgramInfo + Length10At(s, body + TPmtBody::ProgramInfoLength);
}
template <class Bytes> TPmtStream PmtStreamAt(const Bytes& s, int64_t at)
{
    TPmtStream e;
    e.At = at;
    e.StreamType = s.At(at);
    e.Pid = Pid13At(s, at + 1);
    e.InfoLength = Length10At(s, at + 3);
    return e;
}

// Walks the elementary-stream loop from the entry at first while an entry
// starts before end; with firstAlways the first entry is visited whatever end
// says. Visit(const TPmtStream&) may return false to stop. Each step advances
// by at least the entry size, so the walk ends.
template <class Bytes, class Visit>
void WalkPmtStreams(const Bytes& s, int64_t first, int64_t end, bool firstAlways, Visit&& visit)
{
    for (int64_t p = first; firstAlways || p < end; firstAlways = false) {
        const TPmtStream e = PmtStreamAt(s, p);
        if constexpr (std::is_same_v<decltype(visit(e)), bool>) {
            if (!visit(e))
                return;
        } else {
            visit(e);
        }
        p = e.Next();
    }
}

// A byte range read through At() like a stream: zero outside.
struct TByteSpan {
    const uint8_t* Data = nullptr;
    size_t Count = 0;
    uint8_t At(int64_t i) const { return (i >= 0 && static_cast<size_t>(i) < Count) ? Data[i] : 0; }
};
