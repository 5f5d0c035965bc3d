#pragma once
// Small routines nearly every unit calls: dword access to report, table and
// program images, zero-fill, the section CRC, the parsers of numbers and
// addresses the operator types and grouped number display.
//
// Images are little-endian dwords at fixed byte offsets of a TMemoryStream.
// ReadDwordAt/WriteDwordAt keep the stream's position rules (a read near the
// end reads only the bytes that exist, a write past the end grows the image);
// DwordAt/SetDwordAt are the bounds-checked forms for code that reads images
// it did not build itself.
#include "common/MemoryStream.h"
#include "common/Section.h"
#include "common/Text.h"

#include <cstddef>
#include <cstdint>

// Positions Stream at Offset and reads four little-endian bytes into Value.
// Near or past the end only the bytes that exist are read; the bytes of Value
// that were not read keep what they held. A negative offset reads nothing.
// The position afterwards is Offset + 4 or the end.
void ReadDwordAt(int64_t Offset, uint32_t& Value, TMemoryStream& Stream);
void ReadDwordAt(int64_t Offset, int32_t& Value, TMemoryStream& Stream);
// Writes Value as four little-endian bytes at Offset, growing the stream (zero
// gap) when Offset + 4 lies past its end. A negative offset writes nothing.
void WriteDwordAt(int64_t Offset, uint32_t Value, TMemoryStream& Stream);

// The dword at Offset, or 0 when the four bytes are not all inside the stream.
// The position is not moved.
uint32_t DwordAt(const TMemoryStream& Stream, int64_t Offset);
// As above, false (Value untouched) when the dword is not inside the stream.
bool DwordAt(const TMemoryStream& Stream, int64_t Offset, uint32_t& Value);
// Writes a dword without moving the position; grows the stream like WriteDwordAt.
void SetDwordAt(TMemoryStream& Stream, int64_t Offset, uint32_t Value);
// True when the byte range Offset .. Offset+Count-1 lies inside the stream.
bool InsideStream(const TMemoryStream& Stream, int64_t Offset, int64_t Count);

// Zero-fills every byte; the size is kept, the position is 0 afterwards.
void ZeroStream(TMemoryStream& Stream);

// Crc32Mpeg2 (the section CRC) is in common/Section.h.
// Computes the CRC over bytes First..Last of Stream (bytes past the end count
// as zero) and writes it most significant byte first at Last + 1, overwriting
// or growing the stream. Last < First writes FF FF FF FF at First. A negative
// First changes nothing.
void AppendCrc32(TMemoryStream& Stream, int64_t First, int64_t Last);

// The first run of decimal digits in S as a number; -1 when there is none or
// it exceeds 2147483647. Never negative otherwise.
int32_t FirstNumberInText(const AnsiString& S);
// Every hexadecimal digit of S, wherever it stands, read as one hexadecimal
// number; -1 when S has none or they exceed 32 bits. Eight digits with the top
// bit set give a negative value ("FFFFFFFF" gives -1).
int32_t HexTextToInt(const AnsiString& S);
// Dotted IPv4 text to a number with the first octet in the top byte; Prefix
// gets the first three octets as normalised decimal text, each followed by ".".
// Digits only, at most three per octet, a missing octet is 0, each octet is
// clamped to 0..255. Never fails.
void ParseIpAddress(const AnsiString& S, uint32_t& Address, AnsiString& Prefix);
// Decimal text of Value with a blank before each group of three characters
// counted from the right ("1 234 567"; a minus sign counts: "- 123 456").
void IntToStrSpaced(int32_t Value, AnsiString& S);
AnsiString IntToStrSpaced(int32_t Value);
// The same grouping for any 64-bit value.
AnsiString Int64ToStrSpaced(int64_t Value);

// The value of a hexadecimal digit (0..9, A..F, a..f); -1 for any other character.
int HexDigitValue(char c);
// The byte a typed cell or dialog text gives: its first two characters after
// appending "FF", read as hexadecimal ("42" 0x42, "4" 0x4F, "" 0xFF); 255 when
// they are not both hexadecimal digits.
int32_t ReadHex2(const AnsiString& text);
// Value in upper-case hexadecimal, at least Digits digits (zeros in front).
AnsiString HexText(uint32_t Value, int Digits);
// A byte's two upper-case hexadecimal digits (as HexText(Byte, 2), for the
// grids that show many).
AnsiString HexByteText(uint8_t Byte);
// Appends them to Text.
void AppendHexByte(AnsiString& Text, uint8_t Byte);
