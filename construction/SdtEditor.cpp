/*
 * Turns the choices made in the SDT and NIT editors into table bodies and header fields of a table
 * report, and decodes those areas back into grid rows. ApplySDTEditor and ApplyNITEditor first
 * build the body in memory and refuse it if it is too long; only then do they write, so a refused
 * call leaves the report as it was. The grid cells link both directions, because the Show
 * functions lay out numbers so that the Apply functions can read them back. InsertServiceNames
 * patches a single service inside an existing SDT body instead.
 */
#include "construction/SdtEditor.h"

#include "analysis/NameTables.h"
#include "analysis/ReportStore.h"
#include "common/BigEndian.h"
#include "common/StreamHelpers.h"
#include "construction/TableReport.h"
#include "state/MainState.h"

#include <algorithm>
#include <cstring>

namespace TR = TTableReport;
namespace SP = TStreamParameters;

namespace {

constexpr int64_t AreaRoom = 0x800;
// section_length also counts the 5 header bytes that follow it and the 4 CRC bytes, so a body has
// to stay 9 bytes below the section limit.
constexpr int64_t MaxBody = MaxCompiledSection - 9;

using Bytes = std::vector<uint8_t>;

int32_t PortFromEdit(const AnsiString& text)
{
    const int32_t p = FirstNumberInText(text);
    return (p < 0 || p > 65535) ? DefaultSourcePort : p;
}

AnsiString Characters(const TMemoryStream& r, int64_t at, int64_t n)
{
    AnsiString s;
    for (int64_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>(r.At(at + i)));
    return s;
}

// The body of a table area: zeroed room of 1024 bytes, then the bytes built.
void WriteBody(TMemoryStream& r, int64_t area, const Bytes& body)
{
    // Clearing the whole room first keeps the tail of a longer earlier body from staying behind
    // the new one.
    std::memset(r.Memory() + area + TR::AreaBody, 0, BodyRoom);
    std::memcpy(r.Memory() + area + TR::AreaBody, body.data(), body.size());
    // A body of 28 bytes gives section_length 37; the CRC is counted here but not stored.
    SetDwordAt(r, area + TR::HeaderSectionLength, static_cast<uint32_t>(body.size() + 9));
}

// From port, do not use and the panel colour, shared by the SDT and NIT editors.
void PortOrUnused(TMemoryStream& r, int64_t area, uint32_t m, const AnsiString& portText, const char* table,
                  TEditorResult& res)
{
    if (m == TR::ModeFromPort) {
        res.GridColour = 0xA0B0B0;
        const int32_t port = PortFromEdit(portText);
        res.PortText = "  " + std::to_string(port);
        SetDwordAt(r, area + TR::HeaderSourcePort, static_cast<uint32_t>(port));
        std::array<uint8_t, 20> record {};
        // The 20 bytes fill 0x3E8 to 0x3FB of the area. If the lookup finds nothing, the bytes
        // already there stay, although the port number has been written.
        if (LookupInputSource(port, record))
            std::memcpy(r.Memory() + area + 0x3E8, record.data(), record.size());
        res.PanelText = port < 9 ? AnsiString(table) + " from ASI - " + std::to_string(port)
                                 : AnsiString(table) + " Source:  Port  -  " + IntToStrSpaced(port);
    } else if (m == TR::ModeDoNotUse) {
        res.GridColour = 0xA0B0B0;
        res.PanelText = "Mode: Do not use " + AnsiString(table) + " !";
    }
    // Covers the four modes that change the table; both callers return before this point when the
    // mode is do not modify.
    if (m <= TR::ModeDoNotUse)
        res.PanelColour = ColourApplied;
}

// Whether the NIT area at o of the constructed TS holds a whole NIT section:
// its network_descriptors_length and transport_stream_loop_length fill the
// section_length, which is 13 at least (both lengths and the CRC).
bool WholeNit(const TMemoryStream& OutputTs, int64_t o)
{
    const uint32_t L = DwordAt(OutputTs, o + TTableArea::SectionLength);
    // This test also keeps the unsigned L - 9 below from wrapping around.
    if (L < EmptyNitSectionLength)
        return false;
    const int64_t body = o + TR::AreaBody;
    const uint32_t N = Length12At(OutputTs, body);
    // The first test makes sure the second length field lies inside the section before its value
    // counts. An empty NIT has L = 13 and 4 + 0 + 0 = 4; with 10 bytes of network descriptors and
    // a 6 byte stream loop, L must be 29.
    return 4 + N <= L - 9 && 4 + N + Length12At(OutputTs, body + 2 + N) == L - 9;
}

} // namespace

TEditorResult ApplySDTEditor(const TMemoryStream& OutputTs, TMemoryStream& Report, const TSdtEditorState& state)
{
    TEditorResult res;
    res.GridColour = 0xD0E0E0;
    const uint32_t m = state.Mode;
    const int64_t s = TableAreaOffset(Report, TR::SdtPointer);
    if (s < 0 || !InsideImage(Report, s, AreaRoom))
        return Refused(res, "SDT area of the table report not found !");

    // The body is built first: one that does not fit a section is refused whole.
    Bytes body;
    if (m == TR::ModeAutomatic || m == TR::ModeManual) {
        // The body begins with original_network_id and a reserved byte, which is why ShowSDTGrid
        // and InsertServiceNames start their walk over the services at offset 3.
        AppendBe16(body, DwordAt(Report, SP::OriginalNetworkId));
        body.push_back(0xFF);
    }
    const int32_t n = PatEntryCount(Report);
    if (m == TR::ModeAutomatic) {
        for (int32_t i = 0; i < n; ++i) {
            const int64_t c = PmtCellOffset(Report, i);
            if (c < 0)
                break;
            // The table_id_extension of a PMT is its program_number, which is also the service_id
            // in DVB.
            AppendBe16(body, DwordAt(Report, c + TR::HeaderExtension));
            // Sets the six reserved bits and keeps the two EIT flags of the stored byte, so 0x01
            // becomes 0xFD.
            body.push_back(Report.At(c + 0x802) | 0xFC);
            body.push_back(Report.At(c + 0x803));
            body.push_back(Report.At(c + 0x804));
            // The copy ends with the cell, so a length field that reaches further cannot pull in
            // bytes of the next PMT cell.
            const int64_t L = std::min<int64_t>(Length12At(Report, c + 0x803), TR::PmtCellSize - 0x805);
            body.insert(body.end(), Report.Memory() + c + 0x805, Report.Memory() + c + 0x805 + L);
        }
    } else if (m == TR::ModeManual) {
        const TGrid& g = state.Grid;
        // The size test ends the loop once the body is over the limit; the refusal after the loop
        // then reports it.
        for (int r = 1; r < g.RowCount() && static_cast<int64_t>(body.size()) <= MaxBody; ++r) {
            const int32_t v = FirstNumberInText(g.Cell(1, r));
            if (v < 0)
                continue;
            AppendBe16(body, static_cast<uint32_t>(v));
            body.push_back(static_cast<uint8_t>(0xFC + (FirstNumberInText(g.Cell(2, r)) > 0 ? 2 : 0) +
                                                (FirstNumberInText(g.Cell(3, r)) > 0 ? 1 : 0)));
            const AnsiString& text = g.Cell(9, r);
            // Two hex digits make one byte, and descriptors_loop_length has only 12 bits, hence
            // the cap.
            const size_t L = std::min<size_t>(text.size() / 2, 0xFFF);
            const int32_t rs = FirstNumberInText(g.Cell(4, r));
            const uint32_t running = rs < 0 ? 4 : (static_cast<uint32_t>(rs) & 7);
            // running_status goes into bits 7 to 5, free_CA_mode into bit 4 and the top of the
            // length into the rest. With no status given, no scrambling and 18 descriptor bytes,
            // the two bytes are 0x80 and 0x12.
            body.push_back(static_cast<uint8_t>((running << 5) | (FirstNumberInText(g.Cell(5, r)) > 0 ? 0x10 : 0) |
                                                ((L >> 8) & 0xF)));
            body.push_back(static_cast<uint8_t>(L & 0xFF));
            const Bytes d = DescriptorBytes(text, L);
            body.insert(body.end(), d.begin(), d.end());
        }
    }
    // The report has only been read up to here, so a refusal leaves the earlier SDT and its mode
    // in place.
    if (static_cast<int64_t>(body.size()) > MaxBody)
        return Refused(res, "SDT too long: section length above " + std::to_string(MaxCompiledSection) + " !");

    SetDwordAt(Report, s + TR::HeaderMode, TR::ModeFlag + m);
    if (m == TR::ModeDoNotModify)
        return res;
    SetDwordAt(Report, s + TR::HeaderTableId, 0x42);
    SetDwordAt(Report, s + TR::HeaderPid, 0x11);
    if (m == TR::ModeAutomatic) {
        WriteBody(Report, s, body);
        res.CountLabel = LanguageTexts[64] + ":  " + std::to_string(n);
        const int64_t o = TableAreaOffset(OutputTs, TR::SdtPointer);
        // The port is taken over from the constructed TS; a missing SDT area there counts as 0,
        // and 0 turns into the default port.
        int32_t port = o < 0 ? 0 : SourcePortOf(DwordAt(OutputTs, o + 0x3EC));
        if (port == 0)
            port = DefaultSourcePort;
        SetDwordAt(Report, s + TR::HeaderSourcePort, static_cast<uint32_t>(port));
        res.PortText = PortText(port);
        res.PanelText = "SDT is created automatically";
    } else if (m == TR::ModeManual) {
        WriteBody(Report, s, body);
        res.PanelText = "Interpreted SDT from Editor Data";
    }
    PortOrUnused(Report, s, m, state.PortText, "SDT", res);
    return res;
}

namespace {
struct TSdtEntry {
    int64_t At;   // body offset
    uint32_t LoopLength;
};
} // namespace

TSdtGridView ShowSDTGrid(const TMemoryStream& Report)
{
    TSdtGridView v;
    const int32_t n = PatEntryCount(Report);
    v.ServicesLabel = LanguageTexts[64] + ":  " + std::to_string(n);
    v.Grid = EditorGridLayout("StringGrid3").Cells;
    v.Grid.SetRowCount(n + 11);
    for (int r = 1; r <= n + 10; ++r) {
        v.Grid.SetCell(0, r, " " + std::to_string(r));
        v.Grid.ClearRow(r, 1);
    }
    const int64_t s = TableAreaOffset(Report, TR::SdtPointer);
    if (s < 0)
        return v;
    v.PortText = "  " + std::to_string(static_cast<int32_t>(DwordAt(Report, s + TR::HeaderSourcePort)));
    const int64_t body = s + TR::AreaBody;
    v.NetworkLabel = "Original Network Identifier: " + std::to_string(Be16At(Report, body));
    int64_t len = static_cast<int32_t>(DwordAt(Report, s + TR::HeaderSectionLength));
    int64_t pos = 3;
    // len counts down from section_length. An SDT without services has 12, the usual 9 plus 3
    // fixed body bytes, so 13 or less means no entry is left. One service with a 20 byte loop
    // gives 37, and 37 - 25 = 12 ends the walk. The second test stops it at the end of the body
    // room when the lengths claim more.
    for (int r = 1; len > 13 && pos + 5 <= BodyRoom; ++r) {
        const uint32_t sid = Be16At(Report, body + pos);
        const uint8_t flags = Report.At(body + pos + 2);
        const uint32_t word = Be16At(Report, body + pos + 3);
        const int64_t L = Length12At(Report, body + pos + 3);
        const int64_t loopEnd = std::min<int64_t>(pos + 5 + L, BodyRoom);
        v.Grid.SetCell(1, r, " " + std::to_string(sid) + " h" + HexText(sid, 4));
        v.Grid.SetCell(2, r, "     " + std::to_string((flags >> 1) & 1));
        v.Grid.SetCell(3, r, "     " + std::to_string(flags & 1));
        v.Grid.SetCell(4, r, "  " + std::to_string(word >> 13) + "   h" + HexText(word >> 13, 2));
        v.Grid.SetCell(5, r, "      " + std::to_string((word >> 12) & 1));
        v.Grid.SetCell(9, r, DescriptorText(Report.Memory() + body + pos + 5, static_cast<size_t>(loopEnd - pos - 5)));
        for (int64_t d = pos + 5; d + 2 <= loopEnd;) {
            const uint8_t tag = Report.At(body + d), dl = Report.At(body + d + 1);
            // 0x48 is the service_descriptor: service type, provider name with its length, then
            // service name with its length. It is decoded only if it lies whole in the loop, and
            // the break makes the first one count.
            if (tag == 0x48 && d + 2 + dl <= loopEnd) {
                const uint8_t type = Report.At(body + d + 2);
                const int64_t pl = Report.At(body + d + 3);
                const int64_t nlAt = d + 4 + pl;
                const int64_t nl = Report.At(body + nlAt);
                v.Grid.SetCell(6, r, " " + std::to_string(type) + "  " + ServiceTypeShortName(type));
                v.Grid.SetCell(8, r, Characters(Report, body + d + 4, std::min<int64_t>(pl, d + 2 + dl - (d + 4))));
                // The name is cut to what is left of the descriptor. With dl = 10 and pl = 3 its
                // length byte is at d + 7 and at most 4 characters follow. A provider length that
                // overruns the descriptor makes the room negative, which clamps to an empty name.
                v.Grid.SetCell(7, r, Characters(Report, body + nlAt + 1,
                                                std::clamp<int64_t>(d + 2 + dl - (nlAt + 1), 0, nl)));
                break;
            }
            d += 2 + dl;
        }
        len -= 5 + L;
        pos += 5 + L;
    }
    return v;
}

// Replacing a descriptor shifts the rest of the body, so the loop length of the entry and the
// section_length in the header must change by the same delta. The refusals all come before the
// first write to the report.
TEditorResult InsertServiceNames(TMemoryStream& Report, const TGrid& grid, int32_t t)
{
    TEditorResult res;
    auto notFound = [&] {
        res.Ok = false;
        res.Comment = LanguageTexts[66];
        res.PanelText = "";
        res.Messages.push_back(LanguageTexts[66]);
        return res;
    };
    const int64_t s = TableAreaOffset(Report, TR::SdtPointer);
    if (s < 0 || !InsideImage(Report, s, AreaRoom) || t < 1)
        return notFound();
    const int64_t body = s + TR::AreaBody;
    const int64_t bodyLen = std::clamp<int64_t>(static_cast<int32_t>(DwordAt(Report, s + TR::HeaderSectionLength)) - 9,
                                                0, BodyRoom);
    int64_t pos = 3;
    for (int32_t idx = 1;; ++idx) {
        // Entries count from 1 like the grid rows. Running out of room for the 5 fixed bytes of an
        // entry also catches a t beyond the last service.
        if (pos + 5 > bodyLen)
            return notFound();
        if (idx == t)
            break;
        pos += 5 + Length12At(Report, body + pos + 3);
    }
    const uint32_t word = Be16At(Report, body + pos + 3);
    const int64_t loop = pos + 5, L = Length12At(Report, body + pos + 3);
    const int64_t loopEnd = std::min(loop + L, bodyLen);
    // If the loop has no service descriptor, d stays at its start and oldSize at 0, so the new one
    // is inserted in front; otherwise it replaces the first one found.
    int64_t d = loop, oldSize = 0;
    for (int64_t x = loop; x + 2 <= loopEnd; x += 2 + Report.At(body + x + 1))
        if (Report.At(body + x) == 0x48) {
            d = x;
            oldSize = std::min<int64_t>(2 + Report.At(body + x + 1), loopEnd - x);
            break;
        }
    const AnsiString provider = grid.Cell(8, t), name = grid.Cell(7, t);
    // This is the descriptor_length: service type, two length bytes and both names. As a one-byte
    // field it leaves 252 characters for the names together.
    const size_t length = 3 + provider.size() + name.size();
    if (length > 255)
        return Refused(res, "Service and provider name longer than a service descriptor can carry !");
    Bytes desc {0x48, static_cast<uint8_t>(length), static_cast<uint8_t>(FirstNumberInText(grid.Cell(6, t)) & 0xFF),
                static_cast<uint8_t>(provider.size())};
    desc.insert(desc.end(), provider.begin(), provider.end());
    desc.push_back(static_cast<uint8_t>(name.size()));
    desc.insert(desc.end(), name.begin(), name.end());
    const int64_t delta = static_cast<int64_t>(desc.size()) - oldSize;
    // Going from a 20 byte descriptor to one of 26 bytes gives a delta of 6; shorter names make it
    // negative. Holding the loop length within 12 bits keeps it from spilling into the status bits
    // when newWord is put together.
    if (bodyLen + delta > MaxBody || L + delta > 0xFFF)
        return Refused(res, "SDT too long: section length above " + std::to_string(MaxCompiledSection) + " !");
    Bytes b(Report.Memory() + body, Report.Memory() + body + bodyLen);
    b.erase(b.begin() + d, b.begin() + d + oldSize);
    b.insert(b.begin() + d, desc.begin(), desc.end());
    // The upper 4 bits, running_status and free_CA_mode, are kept. The word sits before the
    // descriptor loop, so the insertion above has not moved it.
    const uint32_t newWord = (word & 0xF000) | static_cast<uint32_t>(L + delta);
    PutBe16(b.data() + pos + 3, newWord);
    std::memset(Report.Memory() + body, 0, BodyRoom);
    std::memcpy(Report.Memory() + body, b.data(), b.size());
    SetDwordAt(Report, s + TR::HeaderSectionLength,
               static_cast<uint32_t>(static_cast<int64_t>(DwordAt(Report, s + TR::HeaderSectionLength)) + delta));
    res.Comment = "";
    res.PanelText = LanguageTexts[65];
    res.PanelColour = ColourModified;
    return res;
}

// Takes over only the body and the section_length; the other header fields of the destination keep
// their values. The checks all come before the copy, so a false result means Dest is unchanged.
bool CopyTableProgram(int64_t PointerOffset, int64_t Count, const TMemoryStream& Source, TMemoryStream& Dest)
{
    uint32_t S = 0, D = 0;
    if (!DwordAt(Source, TR::BlockStart + PointerOffset, S) || !DwordAt(Dest, TR::BlockStart + PointerOffset, D))
        return false;
    const int64_t src = static_cast<int64_t>(S) + TR::BlockStart, dst = static_cast<int64_t>(D) + TR::BlockStart;
    if (!InsideImage(Source, src, 0x400 + Count) || !InsideImage(Dest, dst, 0x400 + Count))
        return false;
    if (!(DwordAt(Source, src + 0x08) & 0x80000000u))
        return false;
    std::memcpy(Dest.Memory() + dst + 0x400, Source.Memory() + src + 0x400, static_cast<size_t>(Count));
    SetDwordAt(Dest, dst + TR::HeaderSectionLength, DwordAt(Source, src + 0x20));
    return true;
}

TEditorResult ApplyNITEditor(const TMemoryStream& OutputTs, TMemoryStream& Report, const TNitEditorState& state)
{
    TEditorResult res;
    res.GridColour = 0xD0E0E0;
    const uint32_t m = state.Mode;
    const int64_t t = TableAreaOffset(Report, TR::NitPointer);
    if (t < 0 || !InsideImage(Report, t, AreaRoom))
        return Refused(res, "NIT area of the table report not found !");
    const int64_t o = TableAreaOffset(OutputTs, TR::NitPointer);
    // Only the automatic mode reads the constructed TS, so the other modes work without a NIT area
    // there.
    if (m == TR::ModeAutomatic && (o < 0 || !InsideImage(OutputTs, o, AreaRoom)))
        return Refused(res, "NIT of the constructed TS not found !");

    Bytes body;
    if (m == TR::ModeManual) {
        const TGrid& g = state.Grid;
        int32_t N = FirstNumberInText(g.Cell(1, 1));
        // A negative result counts as no descriptors, and the remainder keeps the length within
        // its 12 bits: 4100 becomes 4.
        N = N < 0 ? 0 : N % 4096;
        AppendBe16(body, static_cast<uint32_t>(N));
        const Bytes nd = DescriptorBytes(g.Cell(2, 1), static_cast<size_t>(N));
        body.insert(body.end(), nd.begin(), nd.end());
        // P marks the place of transport_stream_loop_length, which stays zero until the loop has
        // summed up T.
        const size_t P = body.size();
        AppendBe16(body, 0);
        uint32_t T = 0;
        // Stream k uses row 2k for its length and ids and row 2k + 1 for its descriptors. A row
        // without a length is skipped, so gaps between streams are allowed.
        for (int k = 1; k <= 128 && static_cast<int64_t>(body.size()) <= MaxBody; ++k) {
            int32_t D = FirstNumberInText(g.Cell(1, 2 * k));
            if (D < 0)
                continue;
            const AnsiString& ids = g.Cell(2, 2 * k);
            AppendBe16(body, static_cast<uint32_t>(FirstNumberInText(ids)));
            // The second id is the first number after a capital O, which in the text made by
            // ShowNITGrid is the O of "Original". The appended text makes sure that an O is found:
            // a cell holding just "100" gives transport stream 100 and original network 65535.
            const AnsiString withDefault = ids + "OOO65535";
            AppendBe16(body, static_cast<uint32_t>(FirstNumberInText(withDefault.substr(withDefault.find('O')))));
            D %= 4096;
            AppendBe16(body, static_cast<uint32_t>(D));
            const Bytes td = DescriptorBytes(g.Cell(2, 2 * k + 1), static_cast<size_t>(D));
            body.insert(body.end(), td.begin(), td.end());
            T += 6 + static_cast<uint32_t>(D);
        }
        body[P] = static_cast<uint8_t>((T >> 8) & 0xF);
        body[P + 1] = static_cast<uint8_t>(T & 0xFF);
        if (static_cast<int64_t>(body.size()) > MaxBody)
            return Refused(res, "NIT too long: section length above " + std::to_string(MaxCompiledSection) + " !");
    }

    SetDwordAt(Report, t + TR::HeaderMode, TR::ModeFlag + m);
    if (m == TR::ModeDoNotModify)
        return res;
    SetDwordAt(Report, t + TR::HeaderTableId, 0x40);
    SetDwordAt(Report, t + TR::HeaderPid, 0x10);
    if (m == TR::ModeAutomatic) {
        // A constructed TS without a NIT of its own (or with a broken one)
        // gets the empty NIT, never a section without its loop lengths.
        if (WholeNit(OutputTs, o)) {
            std::memcpy(Report.Memory() + t + TR::AreaBody, OutputTs.Memory() + o + TR::AreaBody, BodyRoom);
            SetDwordAt(Report, t + TR::HeaderSectionLength, DwordAt(OutputTs, o + TTableArea::SectionLength));
        } else {
            WriteEmptyNitTable(Report, t);
        }
        int32_t port = SourcePortOf(DwordAt(OutputTs, o + 0x3EC));
        if (port == 0)
            port = DefaultSourcePort;
        SetDwordAt(Report, t + TR::HeaderSourcePort, static_cast<uint32_t>(port));
        res.PortText = PortText(port);
        res.PanelText = "NIT is created from Constructed TS";
    } else if (m == TR::ModeManual) {
        WriteBody(Report, t, body);
        res.PanelText = "Interpreted NIT from Editor Data";
    }
    PortOrUnused(Report, t, m, state.PortText, "NIT", res);
    return res;
}

TNitGridView ShowNITGrid(const TMemoryStream& Report)
{
    TNitGridView v;
    // The ids come from the stream parameters and not from the NIT area, so the labels are filled
    // even if that area is missing.
    auto id = [&](int64_t field) {
        const uint32_t x = DwordAt(Report, field) & 0xFFFF;
        return std::to_string(x) + "\th" + HexText(x, 4);
    };
    v.Labels = {"Transport Stream Identifier: \t" + id(SP::TransportStreamId),
                "Network Identifier: \t\t" + id(SP::NetworkId),
                "Original Network Identifier: \t" + id(SP::OriginalNetworkId)};
    v.Grid = EditorGridLayout("StringGrid4").Cells;
    const int64_t t = TableAreaOffset(Report, TR::NitPointer);
    if (t < 0)
        return v;
    v.PortText = "  " + std::to_string(static_cast<int32_t>(DwordAt(Report, t + TR::HeaderSourcePort)));
    const int64_t body = t + TR::AreaBody;
    const int64_t len = static_cast<int32_t>(DwordAt(Report, t + TR::HeaderSectionLength));
    if (len <= 13)
        return v;
    const int64_t N = Length12At(Report, body);
    v.Grid.SetCell(1, 1, WordCell(static_cast<uint32_t>(N)));
    v.Grid.SetCell(2, 1, DescriptorText(Report.Memory() + body + 2,
                                        static_cast<size_t>(std::clamp<int64_t>(N, 0, BodyRoom - 2))));
    int64_t L = Length12At(Report, body + 2 + N);
    // Both loops and their length fields must fit the section: len = 35, N = 10 and L = 12 leave
    // exactly 0. If they do not fit, only row 1 is filled.
    if (len - 9 - N - L - 4 < 0 || 4 + N > BodyRoom)
        return v;
    int64_t pos = 4 + N;
    // A stream takes at least 6 bytes, so an L of 5 or less means the loop is used up. The room
    // test also keeps the upper bound of the clamp below from going negative.
    for (int k = 1; L > 5 && k <= 128 && pos + 6 <= BodyRoom; ++k) {
        const uint32_t tsid = Be16At(Report, body + pos), onid = Be16At(Report, body + pos + 2);
        const int64_t D = Length12At(Report, body + pos + 4);
        v.Grid.SetCell(2, 2 * k,
                       " Transport Stream Id: " + std::to_string(tsid) + "   h" + HexText(tsid, 4) +
                           "      Original Network Id: " + std::to_string(onid) + "   h" + HexText(onid, 4));
        v.Grid.SetCell(1, 2 * k, WordCell(static_cast<uint32_t>(D)));
        v.Grid.SetCell(2, 2 * k + 1, DescriptorText(Report.Memory() + body + pos + 6,
                                                    static_cast<size_t>(std::clamp<int64_t>(D, 0, BodyRoom - pos - 6))));
        L -= D + 6;
        pos += 6 + D;
    }
    return v;
}

// No length cell is needed here, because ApplySDTEditor derives the loop length from the text in
// column 9.
AnsiString CopyDescriptorsToSdt(const TGrid& editor, TGrid& sdtGrid, int32_t selected)
{
    AnsiString text;
    int32_t total = 0, count = 0;
    JoinDescriptorRows(editor, text, total, count);
    sdtGrid.SetCell(9, selected, text);
    return LanguageTexts[49] + ": " + std::to_string(count);
}

// ApplyNITEditor reads the length from column 1 and not from the text, so the two cells have to be
// set together.
AnsiString CopyDescriptorsToNit(const TGrid& editor, TGrid& nitGrid, int32_t selected)
{
    AnsiString text;
    int32_t total = 0, count = 0;
    JoinDescriptorRows(editor, text, total, count);
    nitGrid.SetCell(2, selected, text);
    const uint32_t L = static_cast<uint32_t>(text.size() / 2);
    // Row 1 holds its own length, while a stream has it one row higher: selected row 5 puts it in
    // row 4. A text of 24 hex digits shows as 12 and h000C.
    nitGrid.SetCell(1, selected == 1 ? 1 : selected - 1, " " + std::to_string(L) + "   h" + HexText(L, 4));
    return LanguageTexts[49] + ": " + std::to_string(count);
}

TSdtModeControls SdtModeControls(uint32_t mode)
{
    TSdtModeControls c;
    switch (mode) {
    case TR::ModeAutomatic:
        c.PortColour = 0xA0B0B0;
        c.GridColour = 0xD0E0E0;
        break;
    case TR::ModeManual:
        c.InsertNamesEnabled = c.SourceSdtEnabled = true;
        c.PortColour = 0xA0B0B0;
        c.GridColour = 0xD0E0E0;
        break;
    case TR::ModeFromPort:
        c.PortColour = 0xD0E0E0;
        c.GridColour = 0xA0B0B0;
        break;
    case TR::ModeDoNotUse:
        c.PortColour = 0xA0B0B0;
        c.GridColour = 0xA0B0B0;
        break;
    default:
        break;
    }
    return c;
}

TSdtModeControls NitModeControls(uint32_t mode)
{
    TSdtModeControls c = SdtModeControls(mode);
    c.InsertNamesEnabled = c.SourceSdtEnabled = false;
    if (mode == TR::ModeDoNotModify)
        c.PortColour.reset(), c.GridColour.reset();
    return c;
}

// Rows 4 and 5 both give 5, the row CopyDescriptorsToNit needs for the descriptors of stream 2;
// row 1 stays 1.
int32_t NitSelectedRow(int32_t row) { return row % 2 == 0 ? row + 1 : row; }
