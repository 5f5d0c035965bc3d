/*
 * Creates a table report image and moves settings between it, the settings file and the parameter
 * grid. InitTableReport lays out a fresh image and writes the area pointers before an area is
 * looked up through TableAreaOffset. ApplyStreamParameters fills the stream parameter block from
 * one of two sources, and StreamParameterRows and ReadTableModes turn the stored words back into
 * display text and mode values. The image is the state they share, read and written as dwords at
 * fixed offsets or in areas found through its pointers.
 */
#include "construction/TableReport.h"

#include "analysis/ReportStore.h"
#include "common/DateCodec.h"
#include "common/IniFile.h"
#include "common/StreamHelpers.h"
#include "state/MainState.h"
#include "state/QZnet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace TTableReport {
// The last area, at 0x1A800 from the TS block, starts at image offset 0x1B800 and so has 0x1000
// bytes up to the image end at 0x1C800.
const std::array<uint32_t, PointerCount> InitialPointers = {
    0x1000,  0x1800,  0x2800,  0x3000,  0x3800,  0x4000,  0x4800,  0x5000,  0x5800,
    0x6000,  0x6800,  0x7000,  0x8000,  0x12800, 0x16800, 0x18800, 0x19800, 0x1A800,
};
} // namespace TTableReport

using namespace TTableReport;
namespace SP = TStreamParameters;

// Only the start of the area is checked against the image size, so a caller that touches a whole
// area must check its end itself, as WriteEmptyNitTable does.
int64_t TableAreaOffset(const TMemoryStream& Report, int64_t pointerOffset)
{
    uint32_t p = 0;
    if (!DwordAt(Report, pointerOffset, p) || p == 0)
        return -1;
    // Widened to 64 bits before the addition, so a large pointer cannot wrap round to a small
    // offset that would pass the size check.
    const int64_t at = static_cast<int64_t>(p) + BlockStart;
    return at < Report.Size() ? at : -1;
}

void InitTableReport(TMemoryStream& Report, int32_t Output)
{
    InitTableReport(Report, Output, ProjectName, NowDayCount());
}

void InitTableReport(TMemoryStream& Report, int32_t Output, const AnsiString& projectName, double dayCount)
{
    Report.Clear();
    Report.SetSize(ImageSize);
    Report.SetPosition(0);
    SetDwordAt(Report, EndOfData, static_cast<uint32_t>(ImageSize));
    SetDwordAt(Report, Identifier, static_cast<uint32_t>(Output));
    SetDwordAt(Report, ReportCount, 1);
    WriteDayCountAt(CreationTime, dayCount, Report);

    // The clamped length is also the one stored, so it matches the bytes copied and a long name
    // cannot run past its field.
    const size_t nameLength = projectName.size() < ProjectNameMax ? projectName.size() : ProjectNameMax;
    SetDwordAt(Report, ProjectNameLength, static_cast<uint32_t>(nameLength));
    std::copy_n(projectName.data(), nameLength, Report.Memory() + ProjectNameText);

    // The fixed text has 26 characters; with a one-digit output number and 14 blanks the string
    // has 41, so the copy of 36 bytes below stays inside it.
    const AnsiString name = "Tovernalis - Table Report " + std::to_string(Output) + std::string(14, ' ');
    SetDwordAt(Report, NameLength, 36);
    std::copy_n(name.data(), 36, Report.Memory() + NameText);

    SetDwordAt(Report, BlockSize, static_cast<uint32_t>(ImageSize - BlockStart));
    SetDwordAt(Report, BlockValue, 1);
    SetDwordAt(Report, TransportStreamId, static_cast<uint32_t>(Output));
    SetDwordAt(Report, ReportNumber, 1);
    for (int i = 0; i < PointerCount; ++i)
        SetDwordAt(Report, FirstPointer + 4 * i, InitialPointers[static_cast<size_t>(i)]);

    SetDwordAt(Report, UnreadWord, 0x500);
    SetDwordAt(Report, PmtModeWord, InitialPmtModeWord);
    // Must follow the pointer loop, because the NIT area is found through a pointer written there.
    WriteEmptyNitTable(Report, TableAreaOffset(Report, NitPointer));
    Report.SetPosition(0);
}

void WriteEmptyNitTable(TMemoryStream& Report, int64_t Area)
{
    // Also catches the -1 that TableAreaOffset gives for a missing area. The whole body room must
    // fit, else the report stays unchanged.
    if (Area < 0 || Area + AreaBody + TTableArea::BodyRoom > Report.Size())
        return;
    SetDwordAt(Report, Area + HeaderTableId, 0x40);
    SetDwordAt(Report, Area + HeaderPid, 0x10);
    // The 13 bytes counted are the 5 header bytes after the length field, two 2-byte loop lengths
    // and the 4-byte CRC. The area's mode word is left as it was.
    SetDwordAt(Report, Area + HeaderSectionLength, EmptyNitSectionLength);
    // The empty body is shorter than the room, so without this clearing the rest of an earlier,
    // longer table would remain behind it.
    std::memset(Report.Memory() + Area + AreaBody, 0, TTableArea::BodyRoom);
    std::memcpy(Report.Memory() + Area + AreaBody, EmptyNitBody, sizeof EmptyNitBody);
}

AnsiString StreamParametersSection(int32_t output)
{
    return "Stream Parameters Output-" + std::to_string(output);
}

void ApplyStreamParametersFromIni(const TMemoryStream& OutputTs, TMemoryStream& Report, const std::string& settingsFile,
                                  int32_t output)
{
    SetDwordAt(Report, SP::Source, 0);
    {
        // A missing file, section or key gives the defaults.
        TIniFile ini(settingsFile);
        const AnsiString s = StreamParametersSection(output);
        struct Key {
            const char* name;
            int def;
            int64_t field;
        };
        static const Key keys[] = {
            {"PAT-Version Number", 1, SP::PatVersion},
            {"PMT-Version Number", 1, SP::PmtVersion},
            {"SDT-Version Number", 1, SP::SdtVersion},
            {"NIT-Version Number", 1, SP::NitVersion},
            {"PAT-PMT Repetition Time", 100, SP::PatPmtRepetition},
            {"PMT Repetition Time", 100, SP::PmtRepetition},
            {"SDT Repetition Time", 1500, SP::SdtRepetition},
            {"NIT Repetition Time", 2000, SP::NitRepetition},
            {"Start Service Id", 1000, SP::StartServiceId},
            {"Start PMT PID", 103, SP::StartPmtPid},
            {"Original Network Id", 65535, SP::OriginalNetworkId},
            {"Network Id", 1001, SP::NetworkId},
        };
        // Values are stored unmasked; StreamParameterRows cuts them to the field width when it
        // shows them, so a version of 33 is stored as 33 and shown as 1.
        for (const Key& k : keys)
            SetDwordAt(Report, k.field, static_cast<uint32_t>(ini.ReadInteger(s, k.name, k.def)));
    }
    SetDwordAt(Report, SP::TransportStreamId, DwordAt(OutputTs, TTableReport::TransportStreamId) & 0xFFFF);
}

void ApplyStreamParametersFromGrid(TMemoryStream& Report, const std::array<AnsiString, 12>& cells,
                                   int32_t selectedOutput)
{
    SetDwordAt(Report, SP::Source, 1);
    struct Row {
        int64_t field;
        uint32_t mask;
    };
    // Rows 2..12; row 1 (the transport stream id) is range-checked instead.
    static const Row rows[11] = {
        {SP::PatVersion, 0x1F},        {SP::PatPmtRepetition, 0xFFF}, {SP::PmtVersion, 0x1F},
        {SP::StartServiceId, 0xFFFF},  {SP::StartPmtPid, 0xFFFF},     {SP::SdtVersion, 0x1F},
        {SP::SdtRepetition, 0xFFFF},   {SP::NitVersion, 0x1F},        {SP::NitRepetition, 0xFFFF},
        {SP::OriginalNetworkId, 0xFFFF}, {SP::NetworkId, 0xFFFF},
    };
    // Checked rather than masked: 70000 entered for output 2 gives 1002, where a 16-bit mask would
    // have made it 4464.
    int32_t tsId = FirstNumberInText(cells[0]);
    if (tsId < 0 || tsId > 65535)
        tsId = 1000 + selectedOutput;
    SetDwordAt(Report, SP::TransportStreamId, static_cast<uint32_t>(tsId));
    // Row r pairs with cell r + 1 because cell 0 was handled above. The order must stay that of
    // StreamParameterRows. Values too large wrap: a version of 33 is stored as 1.
    for (int r = 0; r < 11; ++r) {
        const int32_t v = FirstNumberInText(cells[static_cast<size_t>(r + 1)]);
        SetDwordAt(Report, rows[r].field, static_cast<uint32_t>(v) & rows[r].mask);
    }
}

AnsiString ApplyStreamParameters(const TMemoryStream& OutputTs, TMemoryStream& Report, bool userDefined,
                                 const std::array<AnsiString, 12>& gridCells)
{
    if (userDefined) {
        ApplyStreamParametersFromGrid(Report, gridCells, SelectedOutput);
        return LanguageTexts[60];
    }
    ApplyStreamParametersFromIni(OutputTs, Report, QZnet.SettingsFile, SelectedOutput);
    return LanguageTexts[59];
}

namespace {
AnsiString DecHex(uint32_t v, int digits) { return "  " + std::to_string(v) + "     h" + HexText(v, digits); }
AnsiString Ms(uint32_t v) { return "  " + std::to_string(v) + " ms"; }
AnsiString Dec(uint32_t v) { return "  " + std::to_string(v); }
} // namespace

std::array<std::pair<AnsiString, AnsiString>, 12> StreamParameterRows(const TMemoryStream& Report)
{
    auto at = [&](int64_t f, uint32_t mask) { return DwordAt(Report, f) & mask; };
    return {{
        {"  Transport Stream Identifier", DecHex(at(SP::TransportStreamId, 0xFFFF), 4)},
        {"  PAT Version Number", DecHex(at(SP::PatVersion, 0x1F), 2)},
        {"  PAT - PMT Repetition Time", Ms(at(SP::PatPmtRepetition, 0xFFFF))},
        {"  PMT Version Number", DecHex(at(SP::PmtVersion, 0x1F), 2)},
        {"  Start Service Identifier", Dec(at(SP::StartServiceId, 0xFFFF))},
        {"  Start PMT PID for auto", Dec(at(SP::StartPmtPid, 0xFFFF))},
        {"  SDT Version Number", DecHex(at(SP::SdtVersion, 0x1F), 2)},
        {"  SDT Repetition Time", Ms(at(SP::SdtRepetition, 0xFFFF))},
        {"  NIT Version Number", DecHex(at(SP::NitVersion, 0x1F), 2)},
        {"  NIT Repetition Time", Ms(at(SP::NitRepetition, 0xFFFF))},
        {"  Original Network Identifier", DecHex(at(SP::OriginalNetworkId, 0xFFFF), 4)},
        {"  Network Identifier", DecHex(at(SP::NetworkId, 0xFFFF), 4)},
    }};
}

TTableModes ReadTableModes(const TMemoryStream& Report)
{
    TTableModes m;
    m.UserDefinedParameters = DwordAt(Report, SP::Source) != 0;
    // A missing area reads as 0, which means automatic mode and port 0; that port is in range, so
    // it does not become 58000.
    auto areaWord = [&](int64_t pointer, int64_t field) -> uint32_t {
        const int64_t a = TableAreaOffset(Report, pointer);
        return a < 0 ? 0 : DwordAt(Report, a + field);
    };
    auto port = [](uint32_t v) {
        // As a signed number, a dword from 0x80000000 up is negative and fails the first test.
        const int32_t p = static_cast<int32_t>(v);
        return (p < 0 || p > 65535) ? 58000 : p;
    };
    m.PatMode = areaWord(PatPointer, HeaderMode) & 0xF;
    // The initial word 0x80000500 gives mode 0 with bits 8 and 10 set: automatic service ids and
    // full remapping on, automatic PMT PIDs off.
    const uint32_t pmt = DwordAt(Report, PmtModeWord);
    m.PmtMode = pmt & 0xF;
    m.AutoServiceIds = (pmt & PmtAutoServiceIds) != 0;
    m.AutoPmtPids = (pmt & PmtAutoPmtPids) != 0;
    m.FullRemapping = (pmt & PmtFullRemapping) != 0;
    m.SdtMode = areaWord(SdtPointer, HeaderMode) & 0xF;
    m.NitMode = areaWord(NitPointer, HeaderMode) & 0xF;
    m.SdtPort = port(areaWord(SdtPointer, HeaderSourcePort));
    m.NitPort = port(areaWord(NitPointer, HeaderSourcePort));
    m.EsMode = DwordAt(Report, EsModeWord) & 0xF;
    const uint32_t asi = DwordAt(Report, SP::AsiFilterModes);
    // A word of 0x21 gives mode 1 for entry 0 and mode 2 for entry 1.
    for (int i = 0; i < 8; ++i)
        m.AsiFilterModes[static_cast<size_t>(i)] = static_cast<int>((asi >> (4 * i)) & 0xF);
    return m;
}
