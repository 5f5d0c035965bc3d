#pragma once
// The table report of an output: the image in which the table editors keep the
// output's PSI/SI tables and settings, and in which the table compilers and the
// device-program builders leave their results.
//
// It is a report container holding one TS report block (at 0x1000), extended by
// the stream parameters (0xC00) and the PMT mode word (0xD24), an editor header
// in every table area and the program areas behind the table areas. Area
// pointers are dwords relative to the TS block: an area whose pointer holds P
// starts at image offset P + 0x1000.
#include "common/MemoryStream.h"
#include "common/Text.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace TTableReport {

constexpr int64_t ImageSize = 116736; // 0x1C800 at creation
constexpr int64_t BlockStart = 0x1000; // the TS report block; pointers are relative to it

// Container head and table-report block.
constexpr int64_t EndOfData = 0x000;
constexpr int64_t Identifier = 0x80C;   // output number 1..4
constexpr int64_t ReportCount = 0x810;
constexpr int64_t CreationTime = 0xAD0;
constexpr int64_t ProjectNameLength = 0xAF8;
constexpr int64_t ProjectNameText = 0xAFC;
constexpr uint32_t ProjectNameMax = 256;
constexpr int64_t PmtModeWord = 0xD24;

// Fields of the TS report block (absolute offsets).
constexpr int64_t BlockSize = 0x1000;
constexpr int64_t ReportNumber = 0x100C;
constexpr int64_t BlockValue = 0x1010;
constexpr int64_t EsRecordCount = 0x1440;
constexpr int64_t TransportStreamId = 0x1444;
constexpr int64_t NameLength = 0x16F8;
constexpr int64_t NameText = 0x16FC;
constexpr int64_t UnreadWord = 0x2124;

// Area pointers.
constexpr int64_t PatPointer = 0x1014;
constexpr int64_t PmtPointer = 0x1018;
constexpr int64_t SdtPointer = 0x101C;
constexpr int64_t NitPointer = 0x1020;
constexpr int64_t CatPointer = 0x1024;
constexpr int64_t TdtPointer = 0x1028;
constexpr int64_t TotPointer = 0x102C;
constexpr int64_t BatPointer = 0x1030;
constexpr int64_t EitPointer = 0x1034;
constexpr int64_t User1Pointer = 0x1038;
constexpr int64_t User2Pointer = 0x103C;
constexpr int64_t User3Pointer = 0x1040;
constexpr int64_t IpConnectionPointer = 0x1044;
constexpr int64_t PidFilterPointer = 0x1048;
constexpr int64_t PatPmtProgramPointer = 0x104C;
constexpr int64_t SdtProgramPointer = 0x1050;
constexpr int64_t NitProgramPointer = 0x1054;
constexpr int64_t NextProgramPointer = 0x1058;
constexpr int64_t FirstPointer = PatPointer;
constexpr int64_t LastPointerSlot = 0x13FC; // pointer dwords run up to here
constexpr int PointerCount = 18;
// Values of the eighteen pointers at creation, 0x1014 .. 0x1058.
extern const std::array<uint32_t, PointerCount> InitialPointers;

// Editor header of a table area and of each 4 KB PMT cell.
constexpr int64_t HeaderMode = 0x100;        // 0x80000000 + m
constexpr int64_t HeaderTableId = 0x104;
constexpr int64_t HeaderExtension = 0x108;   // PMT cells: the service id
constexpr int64_t HeaderPid = 0x10C;
constexpr int64_t HeaderSectionLength = 0x110;
constexpr int64_t HeaderSourcePort = 0x118;
constexpr int64_t HeaderPatEntries = 0x11C;  // PAT area only
constexpr int64_t HeaderPmtSource = 0x12C;   // PMT cells only
constexpr int64_t AreaBody = 0x400;          // section from its byte 8 on
constexpr int64_t PmtCellSize = 0x1000;

// Table modes m (low four bits of a mode word).
constexpr uint32_t ModeFlag = 0x80000000u;
constexpr uint32_t ModeAutomatic = 0;
constexpr uint32_t ModeManual = 1;
constexpr uint32_t ModeFromPort = 2;
constexpr uint32_t ModeDoNotUse = 3;
constexpr uint32_t ModeDoNotModify = 4;

// PMT mode word bits.
constexpr uint32_t PmtAutoServiceIds = 1u << 8;
constexpr uint32_t PmtAutoPmtPids = 1u << 9;
constexpr uint32_t PmtFullRemapping = 1u << 10;
constexpr uint32_t PmtEditorWrote = 1u << 30;
constexpr uint32_t InitialPmtModeWord = 0x80000500u;

// Elementary-stream mode word (in the ES table).
constexpr int64_t EsModeWord = 0x1D00;

} // namespace TTableReport

// TStreamParameters, the block at 0xC00 of a table report.
namespace TStreamParameters {
constexpr int64_t Source = 0xC00;            // 0 the INI section, 1 the grid
constexpr int64_t TransportStreamId = 0xC04;
constexpr int64_t StartServiceId = 0xC10;
constexpr int64_t StartPmtPid = 0xC14;
constexpr int64_t OriginalNetworkId = 0xC18;
constexpr int64_t NetworkId = 0xC1C;
constexpr int64_t AsiFilterModes = 0xC3C;     // nibble i: mode of ASI input i + 1
constexpr int64_t PatVersion = 0xC40;
constexpr int64_t PmtVersion = 0xC44;
constexpr int64_t SdtVersion = 0xC48;
constexpr int64_t NitVersion = 0xC4C;
constexpr int64_t PatPmtRepetition = 0xC84;
constexpr int64_t PmtRepetition = 0xC88;
constexpr int64_t SdtRepetition = 0xC8C;
constexpr int64_t NitRepetition = 0xC90;
} // namespace TStreamParameters

// Image offset of the area whose pointer dword stands at pointerOffset; -1 when
// the pointer lies outside the image or is 0.
int64_t TableAreaOffset(const TMemoryStream& Report, int64_t pointerOffset);

// Makes Report the empty table report of Output (1..4): 116,736 bytes, the
// project name (ProjectName, the text of Edit1) and the current date. Discards
// every table, program and setting of the output.
void InitTableReport(TMemoryStream& Report, int32_t Output);
void InitTableReport(TMemoryStream& Report, int32_t Output, const AnsiString& projectName, double dayCount);

// "Stream Parameters Output-" + the decimal output number.
AnsiString StreamParametersSection(int32_t output);

// Default parameters: Source := 0, the twelve keys of the output's section of
// the settings file (as read, defaults for what is missing), and the transport
// stream id of the output TS report (dword 0x1444, low 16 bits).
void ApplyStreamParametersFromIni(const TMemoryStream& OutputTs, TMemoryStream& Report, const std::string& settingsFile,
                                  int32_t output);

// User-defined parameters: Source := 1, cells[r - 1] is column 2 of grid row r
// (r = 1..12); each is read with FirstNumberInText and masked as its row says. A
// transport stream id below 0 or above 65535 becomes 1000 + selectedOutput. The
// PMT repetition time (0xC88) is never changed.
void ApplyStreamParametersFromGrid(TMemoryStream& Report, const std::array<AnsiString, 12>& cells,
                                   int32_t selectedOutput);

// The whole apply step of a table creation run for the selected output: the
// grid's cells when userDefined ("User Defined Parameters"), else the settings
// file (QZnet.SettingsFile). Returns the text Panel10 shows afterwards
// (LanguageTexts entry 60 or 59); the caller then shows the parameter rows.
AnsiString ApplyStreamParameters(const TMemoryStream& OutputTs, TMemoryStream& Report, bool userDefined,
                                 const std::array<AnsiString, 12>& gridCells);

// The twelve rows of StringGrid1 (column 1 label, column 2 value) as the report
// holds them.
std::array<std::pair<AnsiString, AnsiString>, 12> StreamParameterRows(const TMemoryStream& Report);

// The mode settings of a table report, as the editor pages show them.
struct TTableModes {
    bool UserDefinedParameters = false;
    uint32_t PatMode = 0;      // low four bits of the PAT area's mode word
    uint32_t PmtMode = 0;      // bits 0-3 of the PMT mode word
    bool AutoServiceIds = false;
    bool AutoPmtPids = false;
    bool FullRemapping = false;
    uint32_t SdtMode = 0;
    uint32_t NitMode = 0;
    int32_t SdtPort = 58000;   // 58000 when the stored port is outside 0..65535
    int32_t NitPort = 58000;
    uint32_t EsMode = 0;
    std::array<int, 8> AsiFilterModes{}; // nibble i of 0xC3C
};
TTableModes ReadTableModes(const TMemoryStream& Report);
