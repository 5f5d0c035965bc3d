/*
 * Reads and writes little-endian dwords in memory streams, appends section CRCs to them, and
 * converts between typed text, numbers and display text. ReadDwordAt and WriteDwordAt leave the
 * stream position moved, while DwordAt takes the bytes straight from memory and SetDwordAt puts
 * the position back. The parsers test characters with IsDigit or HexDigitValue and answer bad
 * input with a fallback value instead of throwing.
 */
#include "common/StreamHelpers.h"

#include "common/LittleEndian.h"

#include <algorithm>
#include <array>
#include <cstdio>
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
        // Replaces one byte at a time so that a short read leaves the upper bytes alone: with only
        // 34 12 left in the stream and Value 0xAABBCCDD, the result is 0xAABB1234.
        Value = (Value & ~(0xFFu << shift)) | (static_cast<uint32_t>(b[i]) << shift);
    }
}

void ReadDwordAt(int64_t Offset, int32_t& Value, TMemoryStream& Stream)
{
    // Starts from the caller's value, not from 0, so bytes the stream cannot supply survive here
    // too.
    uint32_t v = static_cast<uint32_t>(Value);
    ReadDwordAt(Offset, v, Stream);
    Value = static_cast<int32_t>(v);
}

void WriteDwordAt(int64_t Offset, uint32_t Value, TMemoryStream& Stream)
{
    if (Offset < 0)
        return;
    uint8_t b[4];
    PutLe32(b, Value);
    Stream.SetPosition(Offset);
    Stream.Write(b, 4);
}

bool InsideStream(const TMemoryStream& Stream, int64_t Offset, int64_t Count)
{
    // Compares Count with the space left because Offset + Count could overflow. A Count of 0 at
    // the very end still counts as inside.
    return Offset >= 0 && Count >= 0 && Offset <= Stream.Size() && Count <= Stream.Size() - Offset;
}

bool DwordAt(const TMemoryStream& Stream, int64_t Offset, uint32_t& Value)
{
    if (!InsideStream(Stream, Offset, 4))
        return false;
    Value = GetLe32(Stream.Memory() + Offset);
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
    // WriteDwordAt moves the position, so it is saved here for callers in the middle of sequential
    // reading or writing.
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
        // Exclusive end of the part that has real bytes. With size 10, First 4 and Last 13, bytes
        // 4..9 come from memory, four zeros follow and the CRC lands at 14.
        const int64_t endInside = Last + 1 < size ? Last + 1 : size;
        if (endInside > First)
            crc = Crc32Mpeg2(Stream.Memory() + First, static_cast<size_t>(endInside - First), crc);
        static const uint8_t zeros[256] = {};
        // The write below fills the gap with zeros, so they must enter the CRC for it to match the
        // stored bytes. If First is itself past the end, the whole range is zeros.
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
} // namespace

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int32_t ReadHex2(const AnsiString& text)
{
    // The padding guarantees two characters, so both index accesses hold even for an empty text.
    const AnsiString t = text + "FF";
    const int hi = HexDigitValue(t[0]), lo = HexDigitValue(t[1]);
    return (hi < 0 || lo < 0) ? 0xFF : hi * 16 + lo;
}

namespace {
const char HexDigits[] = "0123456789ABCDEF";
} // namespace

void AppendHexByte(AnsiString& Text, uint8_t Byte)
{
    Text.push_back(HexDigits[Byte >> 4]);
    Text.push_back(HexDigits[Byte & 0xF]);
}

AnsiString HexByteText(uint8_t Byte)
{
    return AnsiString{HexDigits[Byte >> 4], HexDigits[Byte & 0xF]};
}

AnsiString HexText(uint32_t Value, int Digits)
{
    char b[16];
    // A 32-bit value has at most eight hexadecimal digits, so with the width clamped to 8 the text
    // fits the buffer. Digits only pads: 0x123 with Digits 2 still gives "123".
    std::snprintf(b, sizeof b, "%0*X", std::clamp(Digits, 0, 8), Value);
    return b;
}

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
        // Tested after each digit, so value stays far below the int64_t limit however long the run
        // of digits is.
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
        const int h = HexDigitValue(c);
        if (h < 0)
            continue;
        any = true;
        value = (value << 4) | static_cast<uint64_t>(h);
        // Leading zeros do not count towards the limit: "0FFFFFFFF" is accepted, while "100000000"
        // returns -1.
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
            // Other characters are skipped and do not end the octet: "1a2.3" gives 12, 3, 0, 0.
            if (IsDigit(text[i]))
                digits += text[i];
            ++i;
        }
        ++i; // past the "."
        if (digits.empty())
            digits = "0";
        // Cut before the conversion, so "1234" becomes 123 and not 255, while "999" is clamped to
        // 255 below.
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
    S = Int64ToStrSpaced(Value);
}

AnsiString IntToStrSpaced(int32_t Value)
{
    return Int64ToStrSpaced(Value);
}

AnsiString Int64ToStrSpaced(int64_t Value)
{
    // A blank before each group of three characters counted from the right,
    // the sign counting as a character.
    const AnsiString digits = std::to_string(Value);
    AnsiString out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        // n - i is the number of characters still to come. For "1234567" blanks go in at i = 1 and
        // i = 4; the test i > 0 prevents a leading blank for lengths such as 3 or 6.
        if (i > 0 && (n - i) % 3 == 0)
            out.push_back(' ');
        out.push_back(digits[i]);
    }
    return out;
}
