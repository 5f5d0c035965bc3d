/*
 * Turns the PAT editor's settings into the PAT area of a table report, and reads that area back as
 * grid text. ApplyPATEditor finds the area, records the mode, and then fills the area from the
 * constructed TS, from the grid rows or from an input port, or leaves the entries alone.
 * ShowPATGrid works from the stored bytes, so it shows what the last apply left there. The two
 * mark functions keep the PMT source columns and pack a click into one selection word, whose row,
 * source and column the PMT editor takes apart again.
 */
#include "construction/PatEditor.h"

#include "common/BigEndian.h"
#include "common/StreamHelpers.h"
#include "construction/TableReport.h"
#include "state/MainState.h"

#include <algorithm>
#include <cstring>

namespace TR = TTableReport;

namespace {
constexpr int64_t PatAreaRoom = 0x800;
constexpr int MaxPatEntries = 256;

// A negative number counts as 0, and the mask comes before the test for 0, so a parsed 65536 also
// ends up at a default: port 1 with asiDefault, otherwise DefaultSourcePort.
int32_t PortFromText(const AnsiString& text, bool asiDefault)
{
    int32_t port = FirstNumberInText(text);
    if (port < 0)
        port = 0;
    port &= 0xFFFF;
    if (port == 0 && asiDefault)
        port = 1;
    return port == 0 ? DefaultSourcePort : port;
}
} // namespace

TEditorResult ApplyPATEditor(const TMemoryStream& OutputTs, TMemoryStream& Report, const TPatEditorState& state)
{
    TEditorResult res;
    const uint32_t m = state.Mode;
    const int64_t a = TableAreaOffset(Report, TR::PatPointer);
    // The whole area has to lie inside the report, because the automatic mode clears all
    // PatAreaRoom bytes in one go.
    if (a < 0 || !InsideImage(Report, a, PatAreaRoom)) {
        res.Ok = false;
        res.Messages.push_back("PAT area of the table report not found !");
        return res;
    }
    // The automatic PAT reads the output TS report: check it before anything is written.
    int64_t o = -1;
    uint32_t n = 0;
    if (m == TR::ModeAutomatic) {
        o = TableAreaOffset(OutputTs, TR::PatPointer);
        if (o < 0 || !InsideImage(OutputTs, o, 0x800)) {
            res.Ok = false;
            res.Messages.push_back("PAT of the constructed TS not found !");
            return res;
        }
        n = DwordAt(OutputTs, o + 0x40);
        // The limit keeps the later copy of 4 * n bytes within 1024. A larger count is cut with a
        // message, and the apply goes on.
        if (n > MaxPatEntries) {
            res.Messages.push_back("PAT of the constructed TS holds " + std::to_string(n) + " entries; " +
                                   std::to_string(MaxPatEntries) + " are taken.");
            n = MaxPatEntries;
        }
    }
    // Written ahead of the early return, so "do not modify" still records itself as the mode while
    // the rest of the area stays as it was.
    SetDwordAt(Report, a + TR::HeaderMode, TR::ModeFlag + m);
    if (m == TR::ModeDoNotModify)
        return res;
    SetDwordAt(Report, a + TR::HeaderTableId, 0);
    SetDwordAt(Report, a + TR::HeaderPid, 0);

    if (m == TR::ModeAutomatic) {
        // This also wipes the mode dword written above, hence the second write below; table id and
        // PID are meant to be 0 anyway.
        std::memset(Report.Memory() + a, 0, PatAreaRoom);
        SetDwordAt(Report, a + TR::HeaderMode, TR::ModeFlag);
        res.CountLabel = LanguageTexts[47] + ":  " + std::to_string(n);
        SetDwordAt(Report, a + TR::HeaderPatEntries, n);
        SetDwordAt(Report, a + TR::HeaderPatServices, n);
        int32_t port = SourcePortOf(DwordAt(OutputTs, o + 0x3EC));
        if (port == 0 && state.ControllerType == 2)
            port = 1;
        if (port == 0)
            port = DefaultSourcePort;
        SetDwordAt(Report, a + TR::HeaderSourcePort, static_cast<uint32_t>(port));
        res.PortText = PortText(port);
        std::memcpy(Report.Memory() + a + TR::AreaBody, OutputTs.Memory() + o + TR::AreaBody, 4 * n);
        // The TS name of the output TS report: its length dword and 256 characters.
        if (InsideImage(OutputTs, TR::NameLength, 260) && InsideImage(Report, TR::NameLength, 260))
            std::memcpy(Report.Memory() + TR::NameLength, OutputTs.Memory() + TR::NameLength, 260);
        res.PanelText = LanguageTexts[50];
    } else if (m == TR::ModeManual) {
        const int32_t port = PortFromText(state.PortText, state.ControllerType == 2);
        SetDwordAt(Report, a + TR::HeaderSourcePort, static_cast<uint32_t>(port));
        res.PortText = PortText(port);
        std::vector<uint32_t> entries;
        for (int r = 1; r <= MaxPatEntries; ++r) {
            auto read = [&](int c) {
                return state.Hexa ? HexTextToInt(state.Grid.Cell(c, r)) : FirstNumberInText(state.Grid.Cell(c, r));
            };
            int32_t sid = read(1), pid = read(2);
            // Negative results become 0 and larger ones are masked to field width, so a row
            // without usable numbers yields entry 0 and is skipped. A row with just one of the two
            // values is kept.
            sid = sid < 0 ? 0 : (sid & 0xFFFF);
            pid = pid < 0 ? 0 : (pid & 0x1FFF);
            const uint32_t e = static_cast<uint32_t>(sid) << 16 | static_cast<uint32_t>(pid);
            if (e != 0)
                entries.push_back(e);
        }
        // Non-empty entries first, in grid order; the rest zero.
        std::memset(Report.Memory() + a + TR::AreaBody, 0, 4 * MaxPatEntries);
        for (size_t k = 0; k < entries.size(); ++k) {
            // Entry k takes four bytes, service id first: id 0x1234 with PID 0x100 is stored as 12
            // 34 01 00.
            PutBe16(Report.Bytes(), static_cast<size_t>(a + TR::AreaBody + 4 * static_cast<int64_t>(k)), entries[k] >> 16);
            PutBe16(Report.Bytes(), static_cast<size_t>(a + TR::AreaBody + 4 * static_cast<int64_t>(k) + 2), entries[k] & 0xFFFF);
        }
        SetDwordAt(Report, a + TR::HeaderPatEntries, static_cast<uint32_t>(entries.size()));
        res.CountLabel = LanguageTexts[47] + ":  " + std::to_string(entries.size());
        res.PanelText = LanguageTexts[51];
    } else if (m == TR::ModeFromPort) {
        const int32_t port = PortFromText(state.PortText, false);
        SetDwordAt(Report, a + TR::HeaderSourcePort, static_cast<uint32_t>(port));
        res.PortText = PortText(port);
        std::array<uint8_t, 20> record {};
        // If the lookup fails, the source record already in the area stays. The PAT entries are
        // not touched in this mode.
        if (LookupInputSource(port, record))
            std::memcpy(Report.Memory() + a + 0x3E8, record.data(), record.size());
        res.PanelText = port < 9 ? "PAT from ASI - " + std::to_string(port)
                                 : "PAT Source:  Port  -  " + IntToStrSpaced(port);
    } else if (m == TR::ModeDoNotUse) {
        res.PanelText = LanguageTexts[52];
    }
    // A mode value outside the known ones gets this far too, and leaves the panel colour unset.
    if (m <= TR::ModeDoNotUse)
        res.PanelColour = ColourApplied;
    return res;
}

TPatGridView ShowPATGrid(const TMemoryStream& Report, bool hexa)
{
    TPatGridView v;
    const int64_t a = TableAreaOffset(Report, TR::PatPointer);
    for (int r = 1; r <= MaxPatEntries; ++r) {
        // Grid row r shows entry r - 1, so row 3 starts 8 bytes into the body. Without a PAT area
        // all 256 rows are still produced, filled with zeros.
        const int64_t e = a < 0 ? -1 : a + TR::AreaBody + 4 * static_cast<int64_t>(r - 1);
        const uint32_t sid = e < 0 ? 0 : Be16At(Report, e);
        const uint32_t pid = e < 0 ? 0 : Pid13At(Report, e + 2);
        if (hexa)
            v.Rows.emplace_back("      " + HexText(sid, 4), "      " + HexText(pid, 4));
        else
            v.Rows.emplace_back("  " + std::to_string(sid) + "  h" + HexText(sid, 4),
                                "  " + std::to_string(pid) + "  h" + HexText(pid, 4));
    }
    // 0xF matches none of the modes below, so a missing area leaves the grid colour unset.
    const uint32_t m = a < 0 ? 0xF : DwordAt(Report, a + TR::HeaderMode) & 0xF;
    if (m == 0)
        v.GridColour = 0xB3E1BD;
    else if (m == 1)
        v.GridColour = 0x80F0D0;
    else if (m == 2 || m == 3)
        v.GridColour = 0x90A0A0;
    return v;
}

// Writing all three columns keeps the marks exclusive; a source value other than the three
// constants blanks the row's marks.
void SetPatMarks(TGrid& g, int r, uint32_t source)
{
    g.SetCell(3, r, source == PmtSourcePsi ? " PSI" : "");
    g.SetCell(4, r, source == PmtSourcePort ? " Port" : "");
    g.SetCell(5, r, source == PmtSourceOff ? "  Off" : "");
}

uint32_t SelectPatCell(TGrid& g, int c, int r)
{
    if (c == 3)
        SetPatMarks(g, r, PmtSourcePsi);
    else if (c == 4)
        SetPatMarks(g, r, PmtSourcePort);
    else if (c == 5)
        SetPatMarks(g, r, PmtSourceOff);
    // The source is read back from the marks, so a click outside columns 3..5 reports the mark the
    // row already has; no mark counts as PSI. A click on column 4 of row 7 gives 0x04020007.
    uint32_t source = 0;
    if (!g.Cell(5, r).empty())
        source = 3;
    else if (!g.Cell(4, r).empty())
        source = 2;
    return (static_cast<uint32_t>(c) << 24) + (source << 16) + static_cast<uint32_t>(r);
}
