#pragma once
// Names and tree icons of DVB service types and MPEG-2 stream types, and the
// conversion of DVB SI text bytes into displayable Windows-1252 text.
#include "common/Text.h"

#include <cstdint>

// Long name of a DVB service_type and its image index in the tree image list.
void ServiceTypeName(int32_t ServiceType, int32_t& ImageIndex, AnsiString& Name);
// Short name of a DVB service_type and its image index.
void ServiceTypeShortName(int32_t ServiceType, int32_t& ImageIndex, AnsiString& Name);
// Long name of an MPEG-2 stream_type ("h" + two hex digits + text) and its
// image index. Only the low 8 bits of StreamType count.
void StreamTypeName(int32_t StreamType, int32_t& ImageIndex, AnsiString& Name);
// Short name of an MPEG-2 stream_type. Only the low 8 bits count.
void StreamTypeShortName(int32_t StreamType, AnsiString& Name);

// Convenience forms returning the name.
AnsiString ServiceTypeName(int32_t ServiceType);
AnsiString ServiceTypeShortName(int32_t ServiceType);
AnsiString StreamTypeName(int32_t StreamType);
AnsiString StreamTypeShortName(int32_t StreamType);

// DVB text bytes mapped byte by byte into Windows-1252 (control bytes and the
// unprintable range become blanks); the result has the length of S.
void DvbTextToAnsi(const AnsiString& S, AnsiString& Result);
AnsiString DvbTextToAnsi(const AnsiString& S);
// The same mapping in place over Count bytes.
void DvbTextToAnsiInPlace(char* Text, size_t Count);
