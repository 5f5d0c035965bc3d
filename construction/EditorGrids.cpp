/*
 * Converts between the bytes of a table report and the texts the editor grids show, and builds the
 * empty grids themselves. A descriptor text is split into one row per descriptor, edited or filled
 * from the directory grid, then joined again and put into the PMT grid. The join reads the decimal
 * number at the front of a tag or length cell, so the cell texts made here and the parsing must
 * keep the same form. The image helpers at the end turn area pointers into counts and offsets,
 * giving 0 or -1 where an area cannot be used. Apart from the input list and the language texts,
 * the functions work on what the caller passes in.
 */
#include "construction/EditorGrids.h"

#include "analysis/AnalyzerSequencing.h"
#include "analysis/ReportImages.h"
#include "common/IniFile.h"
#include "common/StreamHelpers.h"
#include "construction/TableReport.h"
#include "state/MainState.h"

#include <algorithm>
#include <cstdio>

namespace TR = TTableReport;

// ---- numbers and texts ----
AnsiString ByteCell(uint32_t value) { return " " + std::to_string(value) + "  h" + HexText(value, 2); }
// The decimal number comes first: 256 gives " 256   h0100".
AnsiString WordCell(uint32_t value) { return " " + std::to_string(value) + "   h" + HexText(value, 4); }

// Ports 1 to 8 are the ASI inputs; 0 and negative values both read as none.
AnsiString PortText(int32_t port)
{
    if (port > 8)
        return "  " + std::to_string(port);
    if (port >= 1)
        return " ASI - " + std::to_string(port);
    return "   none";
}

// The top four bits hold the kind and decide how many low bits are the port: 0x0000E290 gives
// 58000, 0x20000003 gives ASI port 3.
int32_t SourcePortOf(uint32_t sourceWord)
{
    switch (sourceWord >> 28) {
    case TSourceWord::KindIp:
    case TSourceWord::KindIpRemux:
        return static_cast<int32_t>(sourceWord & 0xFFFF);
    case TSourceWord::KindAsi:
        return static_cast<int32_t>(sourceWord & 0xF);
    default:
        return 0;
    }
}

bool LookupInputSource(int32_t port, const std::array<TInGrid, 257>& list, std::array<uint8_t, 20>& record)
{
    // Cleared before the search, so a port that is not in the list leaves a record of zeros along
    // with the false result.
    record.fill(0);
    for (int i = 1; i <= 256; ++i) {
        const TInGrid& e = list[static_cast<size_t>(i)];
        if (e.Port != port)
            continue;
        uint32_t address = 0;
        AnsiString prefix;
        ParseIpAddress(e.Address, address, prefix);
        // The record is composed in a 20-byte stream so that its byte layout stays with
        // TSourceRecord. The word receives the bare port, without any ARP or IGMP bit.
        TSourceRecord r;
        r.AddressValue = address;
        r.WordValue = static_cast<uint32_t>(port);
        r.SetInputName(e.Name);
        TMemoryStream s(20);
        r.WriteTo(s, 0);
        std::copy_n(s.Memory(), 20, record.begin());
        return true;
    }
    return false;
}

bool LookupInputSource(int32_t port, std::array<uint8_t, 20>& record)
{
    return LookupInputSource(port, InGrid, record);
}

// ---- descriptor texts ----
int HexPairByte(const AnsiString& text, size_t j)
{
    // The text ends where a whole pair no longer fits, so a single digit left over is ignored:
    // "4D0" has pair 0 (4D) and no pair 1. A pair with a bad digit still takes up its place as FF,
    // which keeps the bytes after it in position.
    if (2 * j + 1 >= text.size())
        return -1;
    const int hi = HexDigitValue(text[2 * j]), lo = HexDigitValue(text[2 * j + 1]);
    return (hi < 0 || lo < 0) ? 0xFF : hi * 16 + lo;
}

AnsiString DescriptorText(const uint8_t* bytes, size_t count)
{
    AnsiString s;
    s.reserve(2 * count);
    for (size_t i = 0; i < count; ++i)
        AppendHexByte(s, bytes[i]);
    return s;
}

AnsiString DescriptorText(const std::vector<uint8_t>& bytes) { return DescriptorText(bytes.data(), bytes.size()); }

// The result has exactly count bytes whatever the text holds: "4801" with count 4 gives 48 01 FF
// FF under the default pad, and a longer text is cut.
std::vector<uint8_t> DescriptorBytes(const AnsiString& text, size_t count, uint8_t pad)
{
    std::vector<uint8_t> b(count, pad);
    for (size_t j = 0; j < count; ++j) {
        const int v = HexPairByte(text, j);
        if (v < 0)
            break;
        b[j] = static_cast<uint8_t>(v);
    }
    return b;
}

namespace {
// Heading of the body column when the descriptor editor belongs to the PMT page.
const char* const EditorBodyHeaderPmt =
    "                  Program and Elementary Stream Descriptor Editor   -   Descriptor Info";
}

TGrid DescriptorEditorGrid(int rows, bool pmtPage)
{
    // One row more than asked for, as row 0 is the header.
    TGrid g(4, rows + 1);
    g.SetCell(1, 0, "    Tag");
    g.SetCell(2, 0, " Length");
    if (pmtPage)
        g.SetCell(3, 0, EditorBodyHeaderPmt);
    for (int r = 1; r <= rows; ++r)
        g.SetCell(0, r, "  " + std::to_string(r));
    // The prompt sits in an ordinary data cell, so code that fills the grid has to clear or
    // overwrite it.
    if (pmtPage && rows >= 1)
        g.SetCell(3, 1, "     Click an Elementary Stream Descriptor(s) on the PMT Grid !");
    return g;
}

// Walks the bytes as tag, length, body. "5205AA" gives tag 52, length 5 and the body AA00000000:
// the declared length is kept and the missing bytes become 00, so joining the row again yields
// seven bytes instead of three.
TGrid SplitDescriptorText(const AnsiString& text, bool pmtPage)
{
    const size_t n = text.size() / 2;
    // The zero fill beyond n lets a tag that is the last byte of a short text read a length of 0.
    // From 1024 bytes on there is no spare byte, hence the bounds test on the length below.
    std::vector<uint8_t> buf(std::max<size_t>(n, 1024), 0);
    for (size_t j = 0; j < n; ++j)
        buf[j] = static_cast<uint8_t>(HexPairByte(text, j));
    // Each descriptor is at least two bytes: at most n / 2 + 1 rows.
    std::vector<std::array<AnsiString, 3>> rows;
    size_t pos = 0;
    while (pos < n) {
        const uint8_t tag = buf[pos];
        const uint8_t len = pos + 1 < buf.size() ? buf[pos + 1] : 0;
        pos += 2;
        std::vector<uint8_t> body(len, 0);
        for (size_t i = 0; i < len; ++i)
            body[i] = (pos + i < n) ? buf[pos + i] : 0;
        // May step past n when the last body is cut short; the loop then ends.
        pos += len;
        rows.push_back({ByteCell(tag), ByteCell(len), DescriptorText(body)});
    }
    const int count = static_cast<int>(rows.size());
    // Built with at least count + 9 data rows, so the rows that remain after the cut to count + 10
    // (header included) already have their labels. That leaves nine blank rows for new
    // descriptors.
    TGrid g = DescriptorEditorGrid(std::max(256, count + 9), pmtPage);
    // Removes the click prompt, which would otherwise stay in row 1 when the text holds no
    // descriptor.
    g.SetCell(3, 1, "");
    for (int k = 1; k <= count; ++k)
        for (int c = 1; c <= 3; ++c)
            g.SetCell(c, k, rows[static_cast<size_t>(k - 1)][static_cast<size_t>(c - 1)]);
    g.SetRowCount(count + 10);
    return g;
}

// The length cell, not the body text, decides how many bytes a descriptor gets. Tag " 82  h52",
// length " 1  h01" and body "07" give "520107", total 3, count 1. With the length changed to 2 the
// same body gives "520207FF".
void JoinDescriptorRows(const TGrid& editor, AnsiString& text, int32_t& total, int32_t& count)
{
    text.clear();
    total = 0;
    count = 0;
    for (int r = 1; r < editor.RowCount(); ++r) {
        int32_t tag = FirstNumberInText(editor.Cell(1, r));
        if (tag < 0)
            continue;
        int32_t length = FirstNumberInText(editor.Cell(2, r));
        // A row with a tag but no length becomes a descriptor without a body, even if its body
        // cell has text.
        if (length < 0)
            length = 0;
        // Tag and length are one byte each in the descriptor, so larger numbers wrap: 300 becomes
        // 44.
        length %= 256;
        tag %= 256;
        const std::vector<uint8_t> body = DescriptorBytes(editor.Cell(3, r), static_cast<size_t>(length));
        text += HexText(static_cast<uint32_t>(tag), 2) + HexText(static_cast<uint32_t>(length), 2) +
                DescriptorText(body);
        // The two extra bytes are the tag and the length byte.
        total += length + 2;
        count += 1;
    }
}

void CopyDirectoryRow(const TGrid& directory, int directoryRow, TGrid& editor, int editorRow)
{
    // Row 0 is the header and a negative row means no selection; neither may be copied or
    // overwritten. Column 0 is left out below so the editor keeps its own row label.
    if (directoryRow < 1 || editorRow < 1)
        return;
    for (int c = 1; c <= 3; ++c)
        editor.SetCell(c, editorRow, directory.Cell(c, directoryRow));
}

AnsiString CopyDescriptorsToPmt(const TGrid& editor, TGrid& pmtGrid, int32_t selected)
{
    AnsiString text;
    int32_t total = 0, count = 0;
    JoinDescriptorRows(editor, text, total, count);
    // Without a selected row the PMT grid stays as it is, but the returned text still reports the
    // number of descriptors joined.
    if (selected >= 1) {
        pmtGrid.SetCell(3, selected, text);
        if (selected == 4)
            pmtGrid.SetCell(2, 4, "New Length:" + std::to_string(total));
    }
    return LanguageTexts[49] + ": " + std::to_string(count);
}

// ---- descriptor directory ----
std::string DescriptorDirectoryFile(const std::string& programDir)
{
    return JoinPath(programDir, "RemuxDoc/Descriptors/Descript.ini");
}

namespace {
// The platform reads a byte value of an INI file as hexadecimal digit pairs;
// the bytes end at the first pair that is not one.
std::vector<uint8_t> IniBytes(const AnsiString& value, size_t max)
{
    // Unlike HexPairByte, a bad pair ends the value here instead of becoming FF.
    std::vector<uint8_t> b;
    for (size_t j = 0; b.size() < max; ++j) {
        if (2 * j + 1 >= value.size())
            break;
        const int hi = HexDigitValue(value[2 * j]), lo = HexDigitValue(value[2 * j + 1]);
        if (hi < 0 || lo < 0)
            break;
        b.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return b;
}
} // namespace

// Fills a new directory and returns it, so the caller still has the old one and can keep it when
// Readable comes back false.
TDescriptorDirectory LoadDescriptorDirectory(const std::string& fileName)
{
    TDescriptorDirectory d;
    TIniFile ini(fileName);
    if (!ini.Readable()) {
        d.Readable = false;
        d.StatusText = fileName + "  file cannot be read (" + ini.ReadError() + ") !   The descriptor directory is unchanged.";
        return d;
    }
    d.NameLabel = "Source: " + ini.ReadString("File Name", "Name", "Unknown");
    int n = ini.ReadInteger("File Name", "Number of Descriptors", 0);
    // With no descriptors the grid is five labelled blank rows, and StatusText stays unset.
    if (n <= 0) {
        d.Grid = TGrid(4, 6);
        for (int i = 1; i <= 5; ++i)
            d.Grid.SetCell(0, i, " D-" + std::to_string(i));
        return d;
    }
    if (n > MaxDirectoryDescriptors) {
        d.StatusText = fileName + "  not found !";
        // Bounds the grid size and the number of sections read, whatever count the file claims.
        n = MaxDirectoryDescriptors;
    }
    // Header, n descriptors and ten blank rows, which are labelled as well.
    d.Grid = TGrid(4, n + 11);
    for (int i = 1; i <= n + 10; ++i)
        d.Grid.SetCell(0, i, " D-" + std::to_string(i));
    for (int i = 1; i <= n; ++i) {
        const std::string s = "Descriptor-" + std::to_string(i);
        const int tag = ini.ReadInteger(s, "Tag", 0);
        const int length = ini.ReadInteger(s, "Length", 0);
        // The decimal part shows the number as read, the hex part its low byte: 300 gives " 300
        // h2C". JoinDescriptorRows reduces the 300 to the same byte.
        d.Grid.SetCell(1, i, " " + std::to_string(tag) + "  h" + HexText(static_cast<uint32_t>(tag) & 0xFF, 2));
        d.Grid.SetCell(2, i, " " + std::to_string(length) + "  h" + HexText(static_cast<uint32_t>(length) & 0xFF, 2));
        d.Grid.SetCell(3, i, DescriptorText(IniBytes(ini.ReadString(s, "Info", ""), 256)));
        // Added once per descriptor, empty texts included, so that index i - 1 stays in step with
        // grid row i.
        d.NameComment.emplace_back(ini.ReadString(s, "Name", ""), ini.ReadString(s, "Comment", ""));
    }
    // A text set when the count was cut is kept.
    if (!d.StatusText)
        d.StatusText = fileName + "  file loaded.";
    return d;
}

AnsiString DirectorySelectionText(const TDescriptorDirectory& directory, int row)
{
    AnsiString name, comment;
    // Grid rows beyond the descriptors have no entry here, and the header row is excluded as well,
    // so both give empty texts.
    if (row >= 1 && row <= static_cast<int>(directory.NameComment.size())) {
        name = directory.NameComment[static_cast<size_t>(row - 1)].first;
        comment = directory.NameComment[static_cast<size_t>(row - 1)].second;
    }
    return "Comment: " + name + " <> " + comment;
}

// ---- grid layouts ----

TGridLayout EditorGridLayout(const std::string& g)
{
    if (g == "InputGrid")
        return InputGridLayout();
    if (g == "CONgrid")
        return GridLayout({35, 92, 40, 38, 92}, 257,
                      {{0, " No"}, {1, "       IP Address"}, {2, "  Port"}, {3, " IGMP"}, {4, "      Comment"}}, " ");
    if (g == "PSIgrid") {
        // Widths for all 257 columns are handed to GridLayout, then cut back to the first, so the
        // finished layout carries an explicit width for column 0 alone.
        std::vector<int> w(257, 0);
        w[0] = 35;
        TGridLayout l = GridLayout(w, 257, {{0, " No"}}, " ");
        for (int c = 1; c <= 256; ++c)
            l.Cells.SetCell(c, 0, std::to_string(c));
        l.ColumnWidths.resize(1);
        return l;
    }
    if (g == "mPATgrid") {
        TGridLayout l = GridLayout({32, 80, 80, 30, 30, 30}, 257,
                               {{1, "    Service Id"}, {2, "      PMT PID"}, {3, " PSI"}, {4, " Port"}, {5, "  Off"}},
                               " ");
        for (int r = 1; r <= 256; ++r)
            l.Cells.SetCell(3, r, " PSI");
        return l;
    }
    if (g == "StringGrid1") {
        TGridLayout l = GridLayout({30, 160, 95}, 130, {{1, "            Parameter "}, {2, "          Value"}}, "  ");
        return l;
    }
    if (g == "PMTgrid") {
        TGridLayout l = GridLayout(
            {32, 84, 84, 390}, 257,
            {{0, " No"},
             {1, "  Stream Type"},
             {2, "      ES PID"},
             {3, "       Elementary Stream Information    -    Elementary Stream Descriprors"}},
            " ");
        l.Cells.SetCell(3, 7, "      Click a PMT PID on the PAT Editor !");
        return l;
    }
    if (g == "StringGrid3") {
        TGridLayout l = GridLayout({32, 80, 45, 45, 50, 52, 80, 200, 125, 430}, 257,
                               {{1, "   Service Id"},
                                {2, " EIT SF"},
                                {3, " EIT PfF"},
                                {4, " Running"},
                                {5, " CA mode"},
                                {6, "  Service Type"},
                                {7, "            Service Name"},
                                {8, " Service Provider Name"},
                                {9, "                    Other Descriptors"}},
                               " ");
        l.Cells.SetCell(7, 1, " Click a Service to see Descriptors !");
        return l;
    }
    if (g == "StringGrid4") {
        TGridLayout l;
        l.ColumnWidths = {105, 70, 410};
        // 258 rows: the header, the network row and two for each of 128 transport streams. Stream
        // t takes rows 2t and 2t + 1, so stream 128 ends on row 257.
        l.Cells = TGrid(3, 258);
        l.Cells.SetCell(0, 0, " ");
        l.Cells.SetCell(1, 0, "     Length");
        l.Cells.SetCell(2, 0, "                         Descriptors");
        l.Cells.SetCell(0, 1, " Network Descriptors");
        for (int t = 1; t <= 128; ++t) {
            l.Cells.SetCell(0, 2 * t, " TS-" + std::to_string(t) + " Parameters");
            l.Cells.SetCell(0, 2 * t + 1, " TS-" + std::to_string(t) + " Descriptors");
        }
        return l;
    }
    if (g == "PFgrid")
        return GridLayout({35, 74, 74, 40, 18}, 257,
                      {{0, " No"}, {1, "  Input PID"}, {2, " Output PID"}, {3, "   Port"}, {4, " M"}}, " ");
    if (g == "PFgrid2")
        return GridLayout({35, 84, 84, 84, 20, 92}, 257,
                      {{0, " No"},
                       {1, "    Output PID"},
                       {2, "      Input PID"},
                       {3, "          Port"},
                       {4, " M"},
                       {5, " Data Rate (bps)"}},
                      " ");
    if (g == "StringGrid8")
        return GridLayout({38, 80, 80, 34, 20}, 257,
                      {{0, " No"}, {1, "     Input PID"}, {2, "     Output PID"}, {3, " Input"}, {4, "  R"}}, " ");
    // Both descriptor editors share one layout; StringGrid6 is the PMT page's and also gets the
    // body heading and the prompt.
    if (g == "StringGrid6" || g == "StringGrid2") {
        TGridLayout l;
        l.ColumnWidths = {44, 48, 48, 446};
        l.Cells = DescriptorEditorGrid(10, g == "StringGrid6");
        return l;
    }
    if (g == "StringGrid7" || g == "StringGrid5") {
        TGridLayout l;
        l.ColumnWidths = {44, 48, 48, 446};
        // The same size as the grid of a directory without descriptors.
        l.Cells = TGrid(4, 6);
        l.Cells.SetCell(1, 0, "    Tag");
        l.Cells.SetCell(2, 0, " Length");
        if (g == "StringGrid7")
            l.Cells.SetCell(
                3, 0, "                   Descriptor Directory to insert or replace Descriptors   -   Descriptor Info");
        return l;
    }
    return {};
}

// ---- shared image helpers ----
bool InsideImage(const TMemoryStream& image, int64_t offset, int64_t count)
{
    // The end is exclusive: a range that stops exactly at the image size is inside, and so is an
    // empty range there.
    return offset >= 0 && count >= 0 && offset + count <= image.Size();
}

int32_t PatEntryCount(const TMemoryStream& report)
{
    const int64_t a = TableAreaOffset(report, TR::PatPointer);
    if (a < 0)
        return 0;
    const uint32_t n = DwordAt(report, a + TR::HeaderPatEntries);
    // A count above 256 is treated as no entries rather than cut to 256. As the value is unsigned,
    // this also covers a stored -1.
    return n > 256 ? 0 : static_cast<int32_t>(n);
}

int32_t PmtCellCount(const TMemoryStream& report)
{
    const int64_t p = TableAreaOffset(report, TR::PmtPointer);
    const int64_t s = TableAreaOffset(report, TR::SdtPointer);
    // Also catches a missing SDT area, whose negative offset is below p.
    if (p < 0 || s < p)
        return 0;
    // The division drops a partial cell at the end: with 4 KB cells, 0x2800 bytes between the
    // areas count as two.
    return static_cast<int32_t>((s - p) / TR::PmtCellSize);
}

int64_t PmtCellOffset(const TMemoryStream& report, int32_t i)
{
    if (i < 0 || i >= PmtCellCount(report))
        return -1;
    const int64_t c = TableAreaOffset(report, TR::PmtPointer) + TR::PmtCellSize * i;
    // The cell count comes from the two pointers alone, so the cell must still be checked against
    // the real size of the image.
    return InsideImage(report, c, TR::PmtCellSize) ? c : -1;
}
