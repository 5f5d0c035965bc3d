#pragma once
// What the table editors' grids hold, as plain data (a TGrid, common/Grid.h,
// for each grid). Also the rules every editor shares:
// descriptor texts (hexadecimal digit pairs, one per byte), the split of such a
// text into descriptor editor rows and the join back, the descriptor
// directory file, the source port of a source word, the port text and the
// look-up of an input in the input address list.
#include "common/Grid.h"
#include "common/MemoryStream.h"
#include "common/StreamHelpers.h"
#include "common/Text.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TInGrid;

// The text a grid shows in a cell (column, row): what cell painting rules read.
using TCellReader = std::function<AnsiString(int col, int row)>;

// Status panel, label and edit texts an apply or show step leaves; an empty
// optional leaves the control as it is. Colours are $BBGGRR values.
struct TPanelText {
    AnsiString Text;
    uint32_t Colour = 0;
};

struct TEditorResult {
    bool Ok = true;                          // false: refused, the image unchanged (Messages say why)
    std::optional<AnsiString> PanelText;     // the editor's status panel
    std::optional<uint32_t> PanelColour;
    std::optional<uint32_t> GridColour;      // the editor's table grid
    std::optional<AnsiString> PortText;      // the source port edit box
    std::optional<AnsiString> CountLabel;    // number of PMTs / services label
    std::optional<AnsiString> Comment;       // the status line (CommentLabel1)
    std::vector<AnsiString> Messages;        // why something was refused or mended
};

constexpr uint32_t ColourApplied = 0x10E040;   // green: the table is made
constexpr uint32_t ColourModified = 0x90A0A0;  // grey: settings changed
constexpr uint32_t ColourRefused = 0x2060FF;   // the apply was refused

// An editor's result refused: why is its last message and its panel's text,
// in the refused colour.
template <class Result> Result Refused(Result res, const AnsiString& why)
{
    res.Ok = false;
    res.Messages.push_back(why);
    res.PanelText = why;
    res.PanelColour = ColourRefused;
    return res;
}
constexpr int32_t DefaultSourcePort = 58000;
constexpr int32_t MaxCompiledSection = 1021;   // longest section_length of a PSI/SI section
constexpr int64_t BodyRoom = 1024;             // body bytes of a table area or PMT cell

// ---- numbers and texts (HexText: common/StreamHelpers.h) ----
// " " + decimal + "  h" + two hex digits (tag and length cells).
AnsiString ByteCell(uint32_t value);
// " " + decimal + "   h" + four hex digits (PIDs, ids).
AnsiString WordCell(uint32_t value);

// Port text: p > 8 "  " + p; 1..8 " ASI - " + p; 0 "   none".
AnsiString PortText(int32_t port);
// Source port of a TSourceWord: kinds 0 and 1 the low 16 bits, kind 2 the low
// four bits, anything else 0.
int32_t SourcePortOf(uint32_t sourceWord);
// The input of the input list (entries 1..256) with that port; the first
// when several share it. Writes its 20-byte TSourceRecord.
bool LookupInputSource(int32_t port, const std::array<TInGrid, 257>& list, std::array<uint8_t, 20>& record);
// As above on the program's input list (InGrid).
bool LookupInputSource(int32_t port, std::array<uint8_t, 20>& record);

// ---- descriptor texts ----
// Byte of digit pair j (0-based) of a descriptor text: 0xFF when the pair is no
// hexadecimal number, -1 when the text ends before it.
int HexPairByte(const AnsiString& text, size_t j);
AnsiString DescriptorText(const uint8_t* bytes, size_t count);
AnsiString DescriptorText(const std::vector<uint8_t>& bytes);
// count bytes from a descriptor text; a short text is padded with pad.
std::vector<uint8_t> DescriptorBytes(const AnsiString& text, size_t count, uint8_t pad = 0xFF);

// Descriptor editor grid (StringGrid6 / StringGrid2) reset to rows data rows:
// 4 columns, row labels "  " + r, columns 1..3 empty, the header row.
TGrid DescriptorEditorGrid(int rows, bool pmtPage);
// The editor rows of a descriptor text: one row per descriptor (tag, length,
// body text), row count descriptors + 10. Bytes past the text read as 00.
TGrid SplitDescriptorText(const AnsiString& text, bool pmtPage);
// The descriptor text of editor rows; rows without digits in the tag column are
// skipped, short bodies padded with FF. Total = bytes, Count = descriptors.
void JoinDescriptorRows(const TGrid& editor, AnsiString& text, int32_t& total, int32_t& count);

// Columns 1..3 of a directory row into an editor row (both rows 1-based and
// selected; nothing happens otherwise).
void CopyDirectoryRow(const TGrid& directory, int directoryRow, TGrid& editor, int editorRow);
// The descriptor editor joined into column 3 of the selected PMT grid row; on
// the program info row (4) cell (2, 4) shows the new length. Returns the
// status line text.
AnsiString CopyDescriptorsToPmt(const TGrid& editor, TGrid& pmtGrid, int32_t selected);

// ---- descriptor directory ----
struct TDescriptorDirectory {
    // False when the file exists but could not be read: nothing else is
    // filled but StatusText, and the directory in use must stay.
    bool Readable = true;
    AnsiString NameLabel;                 // "Source: " + Name
    std::optional<AnsiString> StatusText; // empty: the status label stays
    TGrid Grid;                           // directory grid rows (" D-" + i, tag, length, info)
    // Name and comment of each descriptor (index i - 1), from the file that
    // filled the grid, for the selection label.
    std::vector<std::pair<AnsiString, AnsiString>> NameComment;
};
constexpr int MaxDirectoryDescriptors = 4096; // more in one file are not read
// "RemuxDoc/Descriptors/Descript.ini" under the program folder.
std::string DescriptorDirectoryFile(const std::string& programDir);
// Reads a descriptor directory INI file (missing file: 6 empty rows, "Unknown").
TDescriptorDirectory LoadDescriptorDirectory(const std::string& fileName);
// "Comment: " + Name + " <> " + Comment of directory row (1-based) of the
// directory that filled the grid; empty texts for rows without a descriptor.
AnsiString DirectorySelectionText(const TDescriptorDirectory& directory, int row);

// ---- grid layouts (SetupEditorGrids) ----
// Layout of one of the editor grids by its control name: "mPATgrid",
// "StringGrid1", "PMTgrid", "StringGrid3", "StringGrid4", "PFgrid2",
// "StringGrid6", "StringGrid7", "StringGrid2", "StringGrid5", and the grids of
// the other pages laid out by the same routine ("InputGrid", "CONgrid",
// "PSIgrid", "PFgrid", "StringGrid8"). An unknown name gives an empty layout.
TGridLayout EditorGridLayout(const std::string& gridName);

// ---- shared image helpers ----
// Number of PAT entries of a table report (PAT area + 0x11C), 0 when outside 0..256.
int32_t PatEntryCount(const TMemoryStream& report);
// Number of whole 4 KB PMT cells between the PMT area and the SDT area.
int32_t PmtCellCount(const TMemoryStream& report);
// Image offset of PMT cell i (0-based), -1 when it is not a whole cell of the PMT area.
int64_t PmtCellOffset(const TMemoryStream& report, int32_t i);
// True when count bytes from offset lie inside the image.
bool InsideImage(const TMemoryStream& image, int64_t offset, int64_t count);
