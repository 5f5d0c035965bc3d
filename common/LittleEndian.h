#pragma once
// Little-endian fields: report, table and program images and the device
// programs keep their numbers least significant byte first. Header-only, as
// common/BigEndian.h is for the network-order fields.
#include <cstdint>

inline uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The same fields through anything with a bounds-checked At(offset) (zero
// outside), such as TMemoryStream: bytes outside read as zero.
template <class Bytes> uint32_t Le32At(const Bytes& s, int64_t at)
{
    return uint32_t(s.At(at)) | (uint32_t(s.At(at + 1)) << 8) | (uint32_t(s.At(at + 2)) << 16) |
           (uint32_t(s.At(at + 3)) << 24);
}
