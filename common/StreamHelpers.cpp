#include "common/StreamHelpers.h"

#include <array>
#include <cstring>

void ReadDwordAt(int64_t Offset, uint32_t& Value, TMemoryStream& Stream)
{
    if (Offset < 0)
        return;
    Stream.SetPosition(Offset);
    uint8_t b[4];
    const int64_t got = Stream.Read(b, 4);
    for (int64_t i = 0; i < got; ++i) {
        const unsigned shift = static_cast<unsigned>(i) * 8;
        Value = (Value & ~(0xFFu << shift)) | (static_cast<uint32_t>(b[i]) << shift);
    }
}

void ReadDwordAt(int64_t Offset, int32_t& Value, TMemoryStream& Stream)
{
    uint32_t v = static_cast<uint32_t>(Value);
    ReadDwordAt(Offset, v, Stream);
    Value = static_cast<int32_t>(v);
}

void WriteDwordAt(int64_t Offset, uint32_t Value, TMemoryStream& Stream)
{
    if (Offset < 0)
        return;
    const uint8_t b[4] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8),
                          static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 24)};
    Stream.SetPosition(Offset);
    Stream.Write(b, 4);
}

bool InsideStream(const TMemoryStream& Stream, int64_t Offset, int64_t Count)
{
    return Offset >= 0 && Count >= 0 && Offset <= Stream.Size() && Count <= Stream.Size() - Offset;
}

bool DwordAt(const TMemoryStream& Stream, int64_t Offset, uint32_t& Value)
{
    if (!InsideStream(Stream, Offset, 4))
        return false;
    const uint8_t* p = Stream.Memory() + Offset;
    Value = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
            (static_cast<uint32_t>(p[3]) << 24);
    return true;
}

uint32_t DwordAt(const TMemoryStream& Stream, int64_t Offset)
{
    uint32_t v = 0;
    DwordAt(Stream, Offset, v);
    return v;
}

void SetDwordAt(TMemoryStream& Stream, int64_t Offset, uint32_t Value)
{
    const int64_t pos = Stream.Position();
    WriteDwordAt(Offset, Value, Stream);
    Stream.SetPosition(pos);
}

void ZeroStream(TMemoryStream& Stream)
{
    if (Stream.Size() > 0)
        std::memset(Stream.Memory(), 0, static_cast<size_t>(Stream.Size()));
    Stream.SetPosition(0);
}

void AppendCrc32(TMemoryStream& Stream, int64_t First, int64_t Last)
{
    if (First < 0)
        return;
    uint32_t crc = 0xFFFFFFFFu;
    int64_t at = First;
    if (Last >= First) {
        const int64_t size = Stream.Size();
        const int64_t endInside = Last + 1 < size ? Last + 1 : size;
        if (endInside > First)
            crc = Crc32Mpeg2(Stream.Memory() + First, static_cast<size_t>(endInside - First), crc);
        static const uint8_t zeros[256] = {};
        for (int64_t left = Last + 1 - (endInside > First ? endInside : First); left > 0;) {
            const int64_t n = left < 256 ? left : 256;
            crc = Crc32Mpeg2(zeros, static_cast<size_t>(n), crc);
            left -= n;
        }
        at = Last + 1;
    }
    uint8_t b[4];
    PutBe32(b, crc);
    Stream.SetPosition(at);
    Stream.Write(b, 4);
}

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

int32_t FirstNumberInText(const AnsiString& S)
{
    size_t i = 0;
    while (i < S.size() && !IsDigit(S[i]))
        ++i;
    if (i == S.size())
        return -1;
    int64_t value = 0;
    for (; i < S.size() && IsDigit(S[i]); ++i) {
        value = value * 10 + (S[i] - '0');
        if (value > 2147483647)
            return -1;
    }
    return static_cast<int32_t>(value);
}

int32_t HexTextToInt(const AnsiString& S)
{
    bool any = false;
    uint64_t value = 0;
    for (char c : S) {
        const int h = HexValue(c);
        if (h < 0)
            continue;
        any = true;
        value = (value << 4) | static_cast<uint64_t>(h);
        if (value > 0xFFFFFFFFu)
            return -1;
    }
    if (!any)
        return -1;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

void ParseIpAddress(const AnsiString& S, uint32_t& Address, AnsiString& Prefix)
{
    const AnsiString text = S + AnsiString(18, '.');
    uint32_t octets[4] = {0, 0, 0, 0};
    size_t i = 0;
    for (int k = 0; k < 4; ++k) {
        AnsiString digits;
        while (i < text.size() && text[i] != '.') {
            if (IsDigit(text[i]))
                digits += text[i];
            ++i;
        }
        ++i; // past the "."
        if (digits.empty())
            digits = "0";
        if (digits.size() > 3)
            digits.resize(3);
        int32_t v = FirstNumberInText(digits);
        if (v < 0)
            v = 0;
        if (v > 255)
            v = 255;
        octets[k] = static_cast<uint32_t>(v);
    }
    Address = (octets[0] << 24) | (octets[1] << 16) | (octets[2] << 8) | octets[3];
    Prefix = std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." + std::to_string(octets[2]) + ".";
}

void IntToStrSpaced(int32_t Value, AnsiString& S)
{
    const AnsiString t = std::to_string(Value);
    S.clear();
    for (size_t i = t.size(); i-- > 0;) {
        S.insert(S.begin(), t[i]);
        if ((S.size() == 3 || S.size() == 7 || S.size() == 11) && i != 0)
            S.insert(S.begin(), ' ');
    }
}

AnsiString IntToStrSpaced(int32_t Value)
{
    AnsiString s;
    IntToStrSpaced(Value, s);
    return s;
}
