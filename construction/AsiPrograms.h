#pragma once
// The two programs of the ASI TS remultiplexer (eight ASI inputs, one output)
// and the converter of its PSI program:
//  - the PID filter program TAsiPidFilterProgram (.dpf): per input an operation
//    byte, the PIDs that pass and the PID remappers;
//  - the PSI information image TPsiInfoImage (PSIinfo.dat): the PAT, PMT, SDT,
//    NIT and extra packets with their flags, one 204-byte record each;
//  - the PSI program image TPsiPgmImage (PSIpgm.da): the flat list of packets
//    the device's PSI inserter plays, each preceded by a waiting byte, looped
//    at the 0xFF end mark.
// Both programs are built from table report 1. The converter turns an
// information image into a program image and, for a program it made, back.
#include "common/MemoryStream.h"
#include "common/Text.h"

#include <cstdint>
#include <vector>

namespace TAsiPidFilterProgram {
constexpr int64_t Size = 10000;
constexpr int InputCount = 8;
constexpr int64_t BlockSize = 1024;                 // block of input i at (i - 1) * 1024
constexpr int64_t Operation = 0;                    // in the block
constexpr int64_t PidWords = 4;                     // 254 big-endian PID words
constexpr int PidWordCount = 254;
constexpr int64_t Remappers = 512;                  // 128 pairs: input PID, output PID
constexpr int RemapperCount = 128;
constexpr uint8_t OperationNormal = 0x58;           // only the listed PIDs pass
constexpr uint8_t OperationAll = 0x60;              // every PID passes
constexpr uint8_t OperationOff = 0x00;              // input switched off
constexpr int64_t ProjectNameLength = 8500;         // byte, written when saved as .dpf
constexpr int64_t ProjectName = 8501;
constexpr int64_t SaveTime = 8800;                  // 8-byte day count
inline int64_t Block(int input) { return (input - 1) * BlockSize; }
inline int64_t PidCount(int input) { return 8200 + 10 * input; }      // dword
inline int64_t RemapperTotal(int input) { return 8204 + 10 * input; } // dword
} // namespace TAsiPidFilterProgram

namespace TPsiInfoImage {
constexpr int64_t RecordSize = 204;
constexpr int RecordCount = 320;
constexpr int64_t Size = RecordSize * RecordCount; // 65,280
// Bytes of a record.
constexpr int64_t Packet = 0;     // 188 bytes; an empty record starts 47 1F FF 00
constexpr int64_t Inserted = 188; // 1: the record is inserted
constexpr int64_t Wait = 189;     // waiting time before the packet, 2 ms units
constexpr int64_t Gate = 190;     // record 9: the gate of every PMT record
constexpr int64_t PmtFlag = 191;
// Records.
constexpr int FirstPat = 3;     // PAT packets 1..6 in records 3..8
constexpr int PmtRecordBase = 2; // packet j of PMT k in record 6k + 2 + j
constexpr int PmtGateRecord = 9;
constexpr int MaxPmts = 40;
constexpr int FirstSdt = 261;
constexpr int FirstNit = 267;
constexpr int FirstExtra = 279; // ten extra records, only in loaded files
constexpr int ExtraCount = 10;
constexpr int MaxTablePackets = 6;
// Image bytes of the head records.
constexpr int64_t HeadTime = 208;     // date-time of a PSIinfo.dat file
constexpr int64_t MakerWord = 219;    // "Tovernalis"
constexpr const char* Maker = "Tovernalis";
constexpr int64_t PatRepetition = 596; // PAT repetition time, 2 ms units
inline int64_t Record(int r) { return r * RecordSize; }
inline int PmtRecord(int k, int j) { return 6 * k + PmtRecordBase + j; }
} // namespace TPsiInfoImage

namespace TPsiPgmImage {
constexpr int64_t Size = 1050000;
constexpr int64_t RecordSize = 188;  // byte 0 waiting time, bytes 1..187 of the packet
constexpr uint8_t EndMark = 0xFF;
constexpr int64_t Written = 1048476; // bytes the converter writes (5,577 records)
constexpr int64_t MaxProgram = 1048000; // the longest program the device takes
} // namespace TPsiPgmImage

// A mode m of a table counts as inserted for 0 (automatic), 1 (manual) and 4
// (do not modify).
bool CountsAsInserted(uint32_t mode);

// Rebuilds Program (TAsiPidFilterProgram) from the ES table of Report (table
// report 1) and the per-input filter modes; the bit rate of an ES record whose
// input PID is already listed for its input becomes 0.
void BuildAsiPidFilterProgram(TMemoryStream& Report, TMemoryStream& Program);

// What a conversion did; Lines are the converter report (Memo5).
struct TPsiConversion {
    bool Ok = true;        // false: the program did not fit and was cut
    int32_t Ratio = 0;     // 1..5
    int64_t Length = 0;    // bytes of the chosen (uncut) pass
    std::vector<AnsiString> Lines;
};

// Converts Info (TPsiInfoImage) into Program (TPsiPgmImage, sized to 1,050,000
// bytes; bytes behind the written program keep what they held). A program that
// does not fit at the last ratio is cut at the image's limit and the report
// says so in its last line (Ok false).
TPsiConversion ConvertPsiInfoToPsiPgm(const TMemoryStream& Info, TMemoryStream& Program);

// The ratio line of a mode 1..5.
AnsiString PsiRatioLine(int32_t mode);

// Rebuilds Info from a program the converter made: each distinct packet once,
// in the records of its group (PID 0 the PAT, 17 the SDT, 16 the NIT, packets
// that keep their byte 3 the extra records, the rest the PMTs, a new PMT at
// each packet that starts a section), with its waiting byte and insert flags.
// False, with Info unchanged and Why set, when Program holds no record, holds
// no PAT or holds more than a group's records take.
bool ConvertPsiPgmToPsiInfo(const TMemoryStream& Program, TMemoryStream& Info, AnsiString& Why);

struct TAsiPsiBuild {
    TPsiConversion Conversion;
    bool WaitClamped = false;   // the PAT-PMT repetition did not fit the waiting byte
    std::vector<AnsiString> Messages;
};

// Rebuilds Info from the compiled programs of Report (table report 1), fills
// Program with 0xFF and converts. The waiting byte of the PAT is the PAT-PMT
// repetition time in 2 ms units, at most 254 (0xFF is the end mark): a longer
// time is clamped and reported in Messages.
TAsiPsiBuild BuildAsiPsiProgram(const TMemoryStream& Report, TMemoryStream& Info, TMemoryStream& Program);

// Makes Info an empty information image: 320 records starting 47 1F FF 00.
void InitPsiInfoImage(TMemoryStream& Info);
// Stamps the head of a PSIinfo.dat file: the date-time and the maker word.
void StampPsiInfoHead(TMemoryStream& Info, double dayCount);

// Writes Program as a .dpf file with the project name and the save time. The
// program files are read by the ASI programmer page's loads, which take a file
// of any size as the operator chose it and say when its size is wrong.
bool SaveAsiPidFilterFile(const std::string& fileName, TMemoryStream& Program, const AnsiString& projectName,
                          double dayCount);
