#pragma once
// Programs of the IP remultiplexer's PSI inserters (TPsiInserterProgram): a
// whole number of 256-byte program slots, slot i at byte i * 256, played in
// order. One image, InserterProgramStream of the shared record, holds the
// program last built, loaded or compiled; the forms that take the overloads
// without a program stream work on it.
//
// A program is built from the compiled PAT-PMT, SDT or NIT programs of a table
// report, made empty (one null-packet slot), loaded from a program file (.doi)
// or a plain TS file, or compiled from the hexadecimal grid of the PSI inserter
// editor. SavePsiProgramFile writes it as a .doi file and a companion .ts file
// of its packets.
#include "common/MemoryStream.h"
#include "common/Text.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

// TPsiProgramFile (.doi): 256-byte head, the program, 32 null-packet slots.
namespace TPsiProgramFile {
constexpr const char* Ident = "TOVERNALIS LTD. PSI Program-"; // 28 characters, then the inserter number
constexpr int64_t IdentLength = 28;
constexpr int64_t IdentField = 32;     // bytes 0..31
constexpr int64_t CommentLength = 32;
constexpr int64_t CommentText = 33;
constexpr int64_t CommentMax = 144;
constexpr int64_t SaveTime = 192;
constexpr int64_t HeadSize = 256;
constexpr int64_t TrailerSlots = 32;
constexpr int64_t TrailerSize = TrailerSlots * 256;
constexpr int64_t Overhead = HeadSize + TrailerSize; // 8448: the file size is P + 8448
constexpr int64_t MaxFileBytes = 0x2000000;          // a longer file is read only this far
} // namespace TPsiProgramFile

// The null packet slot of an empty program: 47 1F FF 10, control bytes
// 00 10 00 00 (wait 4096 ms, the packet keeps its own continuity counter).
void WriteEmptyProgramSlot(uint8_t* slot256);

// The program := the PAT and PMT packets of the report's PAT-PMT program area:
// the PAT program when its mode word is 0x80000000 or 0x80000001, then each PMT
// program whose source value is 0, 0x80000000 or 0x80000001 (possibly nothing).
void BuildPatPmtInserterProgram(const TMemoryStream& Report, TMemoryStream& Program);
// The program := the packets of the report's SDT (NIT) program when its mode
// word is 0x80000000 or 0x80000001, else empty.
void BuildSdtInserterProgram(const TMemoryStream& Report, TMemoryStream& Program);
void BuildNitInserterProgram(const TMemoryStream& Report, TMemoryStream& Program);
void BuildPatPmtInserterProgram(const TMemoryStream& Report);
void BuildSdtInserterProgram(const TMemoryStream& Report);
void BuildNitInserterProgram(const TMemoryStream& Report);

// The program := one null-packet slot; inserter Inserter (1..12) of the
// selected output is disabled in PsiInserters and its InserterResult (the
// work cell of row 2) := Result (1 program not found, 2 program too large).
// True when an inserter was switched off (Inserter lies in 1..12): the caller
// has the page that shows it untick its "Switched On" box.
bool MakeEmptyInserterProgram(int32_t Inserter, int32_t Result);

// Loads a program file or a TS file into Program. 1 program file, 2 TS file
// (every packet one slot with WaitValue as its waiting time), -1 the file cannot
// be read, -2 neither a program file nor a TS file with at least one whole
// packet. Program is unchanged unless the result is 1 or 2.
int32_t LoadPsiProgramFile(const AnsiString& FileName, int32_t WaitValue, TMemoryStream& Program);
int32_t LoadPsiProgramFile(const AnsiString& FileName, int32_t WaitValue);

// The same load in slices, so that a window can stay responsive over a large
// file: Start opens the file and reads its head, each Step reads at most about
// `bytes` more of it into a program of the loader's own, and Take swaps that
// program into the caller's stream when the load succeeded. The file is read
// once, straight into the program's slots: no copy of the whole file is kept.
class TPsiProgramFileLoader {
public:
    TPsiProgramFileLoader() = default;
    ~TPsiProgramFileLoader();
    TPsiProgramFileLoader(const TPsiProgramFileLoader&) = delete;
    TPsiProgramFileLoader& operator=(const TPsiProgramFileLoader&) = delete;

    // False when the load has already ended (the file cannot be read, or its
    // head is neither kind); Result then says why.
    bool Start(const AnsiString& FileName, int32_t WaitValue);
    // Reads the next slice; true when the load has ended.
    bool Step(int64_t bytes);
    bool Done() const { return result_ != 0; }
    // 1 program file, 2 TS file, -1 cannot be read, -2 neither kind (0 while running).
    int32_t Result() const { return result_; }
    // Bytes of the file read so far and to be read in all.
    int64_t BytesRead() const { return read_; }
    int64_t BytesTotal() const { return total_; }
    // Program := the loaded program when Result is 1 or 2; otherwise nothing changes.
    void Take(TMemoryStream& Program);

private:
    void Close();
    void End(int32_t result);
    bool ReadExactly(uint8_t* to, int64_t count);
    int fd_ = -1;
    int32_t result_ = 0;
    int32_t kind_ = 0;  // 1 program file, 2 TS file
    int32_t wait_ = 1;
    int64_t body_ = 0;  // file offset of the body (the program or the packets)
    int64_t read_ = 0;  // bytes of the body read
    int64_t total_ = 0; // bytes of the body
    std::vector<uint8_t> program_;
};

// Name of the program file: FileBase + Number + ".doi" for Number > 0, else
// FileBase alone.
AnsiString PsiProgramFileName(const AnsiString& FileBase, int32_t Number);
// Name of the companion TS file: a ".doi" ending becomes ".ts"; a name without
// it gets ".ts" appended.
AnsiString CompanionTsFileName(const AnsiString& programFileName);

// Writes Program as a .doi file and its companion .ts file. Result: the .doi
// file's size, -1 when the .doi file could not be written, -2 when the TS file
// could not be written (the other file is written all the same).
int32_t SavePsiProgramFile(const AnsiString& FileBase, int32_t Number, const TMemoryStream& Program,
                           const AnsiString& projectName, double dayCount);
// InserterProgramStream, the project name of Edit1 and the current time.
int32_t SavePsiProgramFile(const AnsiString& FileBase, int32_t Number);

// The PSI inserter editor's grid as the compiler reads it: Cell(row, column)
// with row 0 and column 0 the headings, slots in rows 1.., bytes in columns
// 1..256.
struct TPsiEditorGrid {
    int32_t RowCount = 0;
    std::function<AnsiString(int32_t row, int32_t column)> Cell;
};
struct TPsiEditorOptions {
    bool AutoWaitTime = false;  // PacketWTRadioGroup on "Auto"
    int32_t WaitTime = 1;       // PacketWTimeUD position, 1..10000
    bool AutoContinuity = false; // CCRadioGroup on "Auto"
};
// The program := the bytes typed in the grid, up to its last row whose column
// 1 holds text (at least one slot). Each cell is read from its first two
// characters as hexadecimal after appending "FF"; a non-hexadecimal pair is 0xFF.
void CompilePsiEditor(const TPsiEditorGrid& Grid, const TPsiEditorOptions& Options, TMemoryStream& Program);
// Cells typed into the editor's grid since it last showed the program: texts
// as typed, by (row, column) in the grid's numbering.
using TPsiEditorEdits = std::map<std::pair<int32_t, int32_t>, AnsiString>;
// The text a grid cell shows: row 0 the byte numbers, column 0 " " + the row
// number, rows 1..ShownSlots Program's bytes as two upper-case hexadecimal
// digits (empty past Program's end), a typed text where Edits has one.
AnsiString PsiEditorCellText(const TMemoryStream& Program, int32_t ShownSlots, const TPsiEditorEdits& Edits,
                             int32_t row, int32_t column);
// The same compile of the grid that shows Program's first ShownSlots slots
// with Edits typed over it (RowCount rows with the heading row), made in
// place: no cell text is made for the bytes that were not typed.
void CompilePsiEditor(TMemoryStream& Program, int32_t ShownSlots, int32_t RowCount, const TPsiEditorEdits& Edits,
                      const TPsiEditorOptions& Options);
// The texts the grid shows for a program: one row per slot of 256 two-digit
// upper-case hexadecimal cells, then ten empty rows (RowCount = slots + 11 with
// the heading row).
std::vector<std::vector<AnsiString>> PsiEditorRows(const TMemoryStream& Program);
