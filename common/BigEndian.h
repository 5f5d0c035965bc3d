#pragma once
// Big-endian (network order) fields: sections, packets and device frames carry
// their numbers most significant byte first. Header-only, so that every library
// of the project may use it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline uint32_t GetBe16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
inline uint32_t GetBe24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
inline uint32_t GetBe32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
// The 13-bit PID of two bytes (three flag bits above it are dropped).
inline uint32_t GetPid13(const uint8_t* p) { return (uint32_t(p[0] & 0x1F) << 8) | p[1]; }
// A 10-bit length of two bytes (program_info_length, ES_info_length).
inline uint32_t GetLength10(const uint8_t* p) { return (uint32_t(p[0] & 0x03) << 8) | p[1]; }
// A 12-bit length of two bytes (section_length, descriptors loop lengths).
inline uint32_t GetLength12(const uint8_t* p) { return (uint32_t(p[0] & 0x0F) << 8) | p[1]; }

// The same fields through anything with a bounds-checked At(offset) (zero
// outside), such as TMemoryStream.
template <class Bytes> uint32_t Be16At(const Bytes& s, int64_t at)
{
    return (uint32_t(s.At(at)) << 8) | s.At(at + 1);
}
// Count bytes (0..8) most significant first from at; bytes outside read as zero.
template <class Bytes> uint64_t BeAt(const Bytes& s, int64_t at, int count)
{
    uint64_t v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | s.At(at + i);
    return v;
}
template <class Bytes> uint32_t Pid13At(const Bytes& s, int64_t at)
{
    return (uint32_t(s.At(at) & 0x1F) << 8) | s.At(at + 1);
}
template <class Bytes> uint32_t Length10At(const Bytes& s, int64_t at)
{
    return (uint32_t(s.At(at) & 0x03) << 8) | s.At(at + 1);
}
template <class Bytes> uint32_t Length12At(const Bytes& s, int64_t at)
{
    return (uint32_t(s.At(at) & 0x0F) << 8) | s.At(at + 1);
}

inline void PutBe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
// Writes into v at index at; nothing when the two bytes are not both inside.
inline void PutBe16(std::vector<uint8_t>& v, size_t at, uint32_t value)
{
    if (at + 1 < v.size())
        PutBe16(v.data() + at, value);
}

inline void AppendBe16(std::string& s, uint32_t v)
{
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
    s.push_back(static_cast<char>(v & 0xFF));
}
inline void AppendBe24(std::string& s, uint32_t v)
{
    s.push_back(static_cast<char>((v >> 16) & 0xFF));
    AppendBe16(s, v);
}
inline void AppendBe32(std::string& s, uint32_t v)
{
    AppendBe16(s, v >> 16);
    AppendBe16(s, v);
}
inline void AppendBe16(std::vector<uint8_t>& s, uint32_t v)
{
    s.push_back(static_cast<uint8_t>(v >> 8));
    s.push_back(static_cast<uint8_t>(v));
}
inline void AppendBe32(std::vector<uint8_t>& s, uint32_t v)
{
    AppendBe16(s, v >> 16);
    AppendBe16(s, v);
}
