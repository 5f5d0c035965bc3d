/*
 * Turns service type and stream type numbers into display names and image indexes, and maps text
 * bytes through a 256-entry table. The long and short service names and the long stream names each
 * go through one lookup helper, whose range tests catch values without an entry, so any number
 * gets a name. Short stream names have a table and ranges of their own, so a change to a stream
 * type may have to be made in both places. The tables are constant and no state is kept between
 * calls.
 */
#include "analysis/NameTables.h"

#include "common/StreamHelpers.h"

#include <array>
#include <utility>

namespace {

struct TServiceTypeEntry {
    const char* Long;
    const char* Short;
    int32_t Image;
};

// The position in the array is the service type, so the order matters: an entry inserted in the
// middle renames all later types. The 17 entries must match the bound of 16 in ServiceEntry.
constexpr TServiceTypeEntry ServiceTypes[] = {
    {"Unknown", "Unknown", 17},
    {"Digital Television Service", "Digital TV", 9},
    {"Digital Radio Sound Service", "Digital R", 10},
    {"Teletext Service", "Teletext", 14},
    {"NVOD Reference Service", "NVOD", 12},
    {"NVOD Time-shifted Service", "NVOD Ts", 12},
    {"Mosaic Service", "Mosaic", 12},
    {"PAL Coded Signal", "PAL", 9},
    {"SECAM Coded Signal", "SECAM", 9},
    {"D/D2-MAC", "D/D2-MAC", 9},
    {"FM Radio", "FM Radio", 10},
    {"NTSC Coded Signal", "NTSC", 9},
    {"Data Broadcast Service", "Data", 11},
    {"Reserved for CI Usage", "Reserved", 17},
    {"RCS Map", "RCS Map", 17},
    {"RCS FLS", "RCS FLS", 17},
    {"DVB MHP Service", "DVB MHP", 17},
};
constexpr TServiceTypeEntry HdtvService = {"HDTV", "Digital TV", 9};
constexpr TServiceTypeEntry UserDefinedService = {"User Defined", "User Def", 17};

// Returns a reference to constant data, valid for the whole program. Negative values, 17 to 24 and
// anything above 25 end at the user-defined entry.
const TServiceTypeEntry& ServiceEntry(int32_t ServiceType)
{
    if (ServiceType >= 0 && ServiceType <= 16)
        return ServiceTypes[ServiceType];
    if (ServiceType == 25)
        return HdtvService;
    return UserDefinedService;
}

// There is no short name here; StreamTypeShortName holds those.
struct TStreamTypeEntry {
    const char* Long;
    int32_t Image;
};

// Fixed long names of 0x00..0x14 (two blanks after the value).
constexpr TStreamTypeEntry FixedStreamTypes[] = {
    {"h00  ITU-T/ISO/IEC Reserved", 16},
    {"h01  ISO/IEC 11172 Video Stream", 12},
    {"h02  ITU-T Rec. H.262 Video Stream", 12},
    {"h03  ISO/IEC 11172 Audio Stream ", 13},
    {"h04  ISO/IEC 13818-3 Audio Stream ", 13},
    {"h05  ITU-T Rec. H.222.0 Private Sections", 32},
    {"h06  ITU-T Rec. H.222.0 Private Data (TXT)", 14},
    {"h07  ISO/IEC 13522 MHEG", 33},
    {"h08  ITU-T Rec. H.222.0", 33},
    {"h09  ITU-T Rec. H.222.1", 33},
    {"h0A  ISO/IEC 13818-6 type A", 33},
    {"h0B  ISO/IEC 13818-6 type B", 33},
    {"h0C  ISO/IEC 13818-6 type C", 33},
    {"h0D  ISO/IEC 13818-6 type D", 33},
    {"h0E  ISO/IEC 13818-1 auxiliary", 33},
    {"h0F  ISO/IEC 13818-7 Audio + ADTS", 13},
    {"h10  ISO/IEC 14496-2 Visual", 12},
    {"h11  ISO/IEC 14496-3 Audio + LATM", 13},
    {"h12  ISO/IEC 14496-1 SL packetized or FlexMux", 12},
    {"h13  ISO/IEC 14496-1 SL packetized or FlexMux", 12},
    {"h14  ISO/IEC 13818-6 Synchronized Download Protocol", 11},
};

// Nothing is put between the digits and Text, so Text has to bring its own leading blank: 0x16
// with " Metadata" gives "h16 Metadata".
AnsiString BuiltStreamTypeName(int32_t Value, const char* Text)
{
    return "h" + HexByteText(static_cast<uint8_t>(Value)) + Text;
}

// The long name of a stream type and its image index.
struct TStreamTypeName {
    // Long is an owned string, not a pointer, because part of the names are put together at run
    // time.
    int32_t Image;
    AnsiString Long;
};

TStreamTypeName StreamTypeEntry(int32_t StreamType)
{
    // The mask keeps the table index within range for any input, negative ones included: 0x11B is
    // treated as 0x1B. The tests below rise in value and each relies on the ones before it, so
    // their order must stay.
    const int32_t v = StreamType & 0xFF;
    if (v <= 0x14)
        return {FixedStreamTypes[v].Image, FixedStreamTypes[v].Long};
    if (v <= 0x19)
        return {33, BuiltStreamTypeName(v, " Metadata")};
    if (v == 0x1A)
        return {33, "h1A IPMP stream"};
    if (v == 0x1B)
        return {12, "h1B AVC video stream H.264"};
    if (v <= 0x7E)
        return {33, BuiltStreamTypeName(v, " ITU-T Rec. H.222.0 Reserved")};
    if (v == 0x7F)
        return {33, "h7F IPMP stream"};
    if (v == 0xFE)
        return {28, BuiltStreamTypeName(v, " Separated PCR")};
    // What is left is 0x80 to 0xFD and 0xFF.
    return {32, BuiltStreamTypeName(v, " User Private")};
}

constexpr std::array<uint8_t, 256> BuildDvbTextMap()
{
    // The map starts with each byte standing for itself, and the lists below overwrite entries, so
    // a byte in neither list passes unchanged: 0x41 stays 0x41, while 0x0A becomes 0x20.
    std::array<uint8_t, 256> m{};
    for (int i = 0; i < 256; ++i)
        m[i] = static_cast<uint8_t>(i);
    // Ranges that become blanks.
    for (const auto& [first, last] : {std::pair {0x00, 0x19}, {0x7F, 0xA0}, {0xD8, 0xDB}})
        for (int i = first; i <= last; ++i)
            m[i] = 0x20;
    // Single bytes and what they become.
    for (const auto& [from, to] : {std::pair {0xA1, 0x69}, {0xA4, 0x80}, {0xA6, 0x20}, {0xA9, 0x27}, {0xB9, 0x27},
                                   {0xAA, 0x22}, {0xBA, 0x22}, {0xC8, 0x22}, {0xCD, 0x22}, {0xB4, 0xD7},
                                   {0xC0, 0x20}, {0xC9, 0x20}, {0xCC, 0x20}, {0xE5, 0x20}, {0xCA, 0xB0},
                                   {0xD2, 0xAE}, {0xD3, 0xA9}, {0xD4, 0x99}})
        m[from] = static_cast<uint8_t>(to);
    return m;
}

// Being constexpr, the map is built at compile time and is ready before any code runs.
constexpr std::array<uint8_t, 256> DvbTextMap = BuildDvbTextMap();

} // namespace

void ServiceTypeName(int32_t ServiceType, int32_t& ImageIndex, AnsiString& Name)
{
    const TServiceTypeEntry& e = ServiceEntry(ServiceType);
    ImageIndex = e.Image;
    Name = e.Long;
}

void ServiceTypeShortName(int32_t ServiceType, int32_t& ImageIndex, AnsiString& Name)
{
    const TServiceTypeEntry& e = ServiceEntry(ServiceType);
    ImageIndex = e.Image;
    Name = e.Short;
}

void StreamTypeName(int32_t StreamType, int32_t& ImageIndex, AnsiString& Name)
{
    TStreamTypeName e = StreamTypeEntry(StreamType);
    ImageIndex = e.Image;
    // The entry is a local copy, so its text can be moved out instead of copied again.
    Name = std::move(e.Long);
}

void StreamTypeShortName(int32_t StreamType, AnsiString& Name)
{
    Name = StreamTypeShortName(StreamType);
}

AnsiString ServiceTypeName(int32_t ServiceType)
{
    return ServiceEntry(ServiceType).Long;
}

AnsiString ServiceTypeShortName(int32_t ServiceType)
{
    return ServiceEntry(ServiceType).Short;
}

AnsiString StreamTypeName(int32_t StreamType)
{
    return StreamTypeEntry(StreamType).Long;
}

AnsiString StreamTypeShortName(int32_t StreamType)
{
    // Indexed by the stream type; the 30 entries cover 0x00 to 0x1D and must match the bound
    // tested below.
    static const char* const Low[] = {
        "Reserved", "Video", "H.262 Video", "Audio", "Audio", "Private", "Private-TXT", "MHEG",
        "H.222.0", "H.222.1", "13818-6A", "13818-6B", "13818-6C", "13818-6D", "13818-1aux",
        "..7 Audio", "14496-2V", "14496-3A", "14496-1SL", "14496-1SL", "Download", "PES Packets",
        "Metadata", "Metadata", "Metadata", "Metadata", "IPMP stream", "H.264", "Audio", "Text",
    };
    const int32_t v = StreamType & 0xFF;
    if (v <= 0x1D)
        return Low[v];
    if (v <= 0x7E)
        return "Reserved";
    if (v == 0x7F)
        return "IPMP stream";
    // Reached by 0x80 to 0xFF. 0xFE has no short name of its own, although its long name differs
    // from its neighbours'.
    return "Private";
}

void DvbTextToAnsiInPlace(char* Text, size_t Count)
{
    // The cast to uint8_t is needed where char is signed: byte 0xA4 would otherwise be a negative
    // index. One byte gives one byte, so the length stays, and a Count of 0 changes nothing.
    for (size_t i = 0; i < Count; ++i)
        Text[i] = static_cast<char>(DvbTextMap[static_cast<uint8_t>(Text[i])]);
}

void DvbTextToAnsi(const AnsiString& S, AnsiString& Result)
{
    // The mapping runs on the copy, so S keeps its bytes unless the caller passes the same string
    // for both.
    Result = S;
    DvbTextToAnsiInPlace(Result.data(), Result.size());
}

AnsiString DvbTextToAnsi(const AnsiString& S)
{
    AnsiString r;
    DvbTextToAnsi(S, r);
    return r;
}
