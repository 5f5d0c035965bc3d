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
#include "analysis/ReportImages.h"
#include "common/MemoryStream.h"
#include "common/Text.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace TTableReport {

constexpr int64_t ImageSize = 116736; // 0x1C800 at creation
constexpr int64_t BlockStart = TReportContainer::FirstReport; // the TS report block; pointers are relative to it

// Container head and table-report block.
constexpr int64_t EndOfData = TReportContainer::Directory;
constexpr int64_t Identifier = TReportContainer::Ident;   // output number 1..4
constexpr int64_t ReportCount = TReportContainer::ReportCount;
constexpr int64_t CreationTime = TReportContainer::CreationDate;
constexpr int64_t ProjectNameLength = TReportContainer::ProjectNameLength;
constexpr int64_t ProjectNameText = TReportContainer::ProjectName;
constexpr uint32_t ProjectNameMax = TReportContainer::ProjectNameMax;
constexpr int64_t PmtModeWord = TReportContainer::TableReportHeader + 0x124;

// Fields of the TS report block (image offsets).
constexpr int64_t BlockSize = BlockStart + TTsReport::Size;
constexpr int64_t ReportNumber = BlockStart + TTsReport::Number;
constexpr int64_t BlockValue = BlockStart + TTsReport::AreaDistance;
constexpr int64_t EsRecordCount = BlockStart + TTsReport::PidCount;
constexpr int64_t TransportStreamId = BlockStart + TTsReport::TsId;
constexpr int64_t NameLength = BlockStart + TTsReport::NameLength;
constexpr int64_t NameText = BlockStart + TTsReport::Name;
constexpr int64_t UnreadWord = BlockStart + TTsReport::FirstPidRecord + 0x524; // spare word of the first ES record

// Area pointers.
constexpr int64_t PatPointer = BlockStart + TTsReport::PatPointer;
constexpr int64_t PmtPointer = BlockStart + TTsReport::PmtPointer;
constexpr int64_t SdtPointer = BlockStart + TTsReport::SdtPointer;
constexpr int64_t NitPointer = BlockStart + TTsReport::NitPointer;
constexpr int64_t CatPointer = BlockStart + TTsReport::CatPointer;
constexpr int64_t TdtPointer = BlockStart + TTsReport::TdtPointer;
constexpr int64_t TotPointer = BlockStart + TTsReport::TotPointer;
constexpr int64_t BatPointer = BlockStart + TTsReport::BatPointer;
constexpr int64_t EitPointer = BlockStart + TTsReport::EitPointer;
constexpr int64_t User1Pointer = BlockStart + TTsReport::UserDefPointer;
constexpr int64_t User2Pointer = BlockStart + TTsReport::User2Pointer;
constexpr int64_t User3Pointer = BlockStart + TTsReport::User3Pointer;
constexpr int64_t IpConnectionPointer = BlockStart + TTsReport::IpConPointer;
constexpr int64_t PidFilterPointer = BlockStart + TTsReport::PidFilterPointer;
constexpr int64_t PatPmtProgramPointer = BlockStart + TTsReport::PatPmtPointer;
constexpr int64_t SdtProgramPointer = BlockStart + TTsReport::SdtPgmPointer;
constexpr int64_t NitProgramPointer = BlockStart + TTsReport::NitPgmPointer;
constexpr int64_t NextProgramPointer = BlockStart + TTsReport::NextPgmPointer;
constexpr int64_t FirstPointer = PatPointer;
constexpr int64_t LastPointerSlot = BlockStart + TTsReport::LastPointerSlot; // pointer dwords run up to here
constexpr int PointerCount = TTsReport::AreaPointerCount;
constexpr int64_t LastProgramPointerSlot = BlockStart + 0xFC; // program pointers behind the SDT's move up to here
// Values of the eighteen pointers at creation, 0x1014 .. 0x1058.
extern const std::array<uint32_t, PointerCount> InitialPointers;

// Editor header of a table area and of each 4 KB PMT cell.
// Offsets from the area start (TTableArea::EditorHeader on).
constexpr int64_t HeaderMode = TTableArea::EditorHeader + 0x00; // 0x80000000 + m
constexpr int64_t HeaderTableId = TTableArea::EditorHeader + 0x04;
constexpr int64_t HeaderExtension = TTableArea::EditorHeader + 0x08; // PMT cells: the service id
constexpr int64_t HeaderPid = TTableArea::EditorHeader + 0x0C;
constexpr int64_t HeaderSectionLength = TTableArea::EditorHeader + 0x10;
constexpr int64_t HeaderSourcePort = TTableArea::EditorHeader + 0x18;
constexpr int64_t HeaderPatEntries = TTableArea::EditorHeader + 0x1C; // PAT area only
constexpr int64_t HeaderPatServices = TTableArea::EditorHeader + 0x20; // PAT area only: automatic mode's count
constexpr int64_t HeaderPmtSource = TTableArea::EditorHeader + 0x2C;  // PMT cells only
constexpr int64_t AreaBody = TTableArea::Body;                         // section from its byte 8 on
constexpr int64_t PmtCellSize = TServiceSlot::ServiceSlotSize;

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

// Elementary-stream mode word (in the ES table, TEsTable::ModeWord).
constexpr int64_t EsModeWord = BlockStart + TTsReport::FirstPidRecord + 0x100;

} // namespace TTableReport

// TStreamParameters, the block at 0xC00 of a table report.
namespace TStreamParameters {
constexpr int64_t Start = TReportContainer::TableReportHeader;
constexpr int64_t Source = Start + 0x00;            // 0 the INI section, 1 the grid
constexpr int64_t TransportStreamId = Start + 0x04;
constexpr int64_t StartServiceId = Start + 0x10;
constexpr int64_t StartPmtPid = Start + 0x14;
constexpr int64_t OriginalNetworkId = Start + 0x18;
constexpr int64_t NetworkId = Start + 0x1C;
constexpr int64_t AsiFilterModes = Start + 0x3C;     // nibble i: mode of ASI input i + 1
constexpr int64_t PatVersion = Start + 0x40;
constexpr int64_t PmtVersion = Start + 0x44;
constexpr int64_t SdtVersion = Start + 0x48;
constexpr int64_t NitVersion = Start + 0x4C;
constexpr int64_t PatPmtRepetition = Start + 0x84;
constexpr int64_t PmtRepetition = Start + 0x88;
constexpr int64_t SdtRepetition = Start + 0x8C;
constexpr int64_t NitRepetition = Start + 0x90;
} // namespace TStreamParameters

// Image offset of the area whose pointer dword stands at pointerOffset; -1 when
// the pointer lies outside the image or is 0.
int64_t TableAreaOffset(const TMemoryStream& Report, int64_t pointerOffset);

// Makes Report the empty table report of Output (1..4): 116,736 bytes, the
// project name (ProjectName, the text of Edit1) and the current date. Discards
// every table, program and setting of the output.
void InitTableReport(TMemoryStream& Report, int32_t Output);
void InitTableReport(TMemoryStream& Report, int32_t Output, const AnsiString& projectName, double dayCount);

// The well-formed empty NIT in the table area at image offset Area: table_id
// 0x40 on PID 16, section_length 13, a body of the two loop lengths, each 0.
// A fresh table report holds it, and the automatic NIT editor makes it for a
// constructed TS that has no NIT of its own.
void WriteEmptyNitTable(TMemoryStream& Report, int64_t Area);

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
