/*
 * Builds the tree of text lines that shows a computed transport stream from table report 1 and the
 * device settings. The SDT entries are first merged into the PMT cells, because the service lines
 * take their names from those cells. After that the tree is filled top down: device settings, one
 * branch per service, the four tables, then the elementary streams with their data rates. One
 * zeroed work buffer is refilled for the descriptor loops, and a running count of children tells
 * the caller which branch to unfold. Lengths found in the tables steer the walks, so the loop
 * limits and clamps carry the bounds.
 */
#include "construction/ComputedTree.h"

#include "analysis/NameTables.h"
#include "common/StreamHelpers.h"
#include "construction/EsTable.h"
#include "construction/TableReport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace {

namespace TR = TTableReport;
namespace SP = TStreamParameters;

// Fields of a PMT cell of a table report.
namespace Cell {
// Byte offsets from the start of one PMT cell. Numbers are kept as dwords, while the section bytes
// at Body and SdtEntry keep their big-endian table layout.
constexpr int64_t ServiceType = 0x3C;
constexpr int64_t ServiceId = 0x108;
constexpr int64_t PmtPid = 0x10C;
constexpr int64_t SectionLength = 0x110;
constexpr int64_t SourcePort = 0x118;
constexpr int64_t ShownServiceType = 0x128;
constexpr int64_t PmtSource = 0x12C;
constexpr int64_t PidPair = 0x144;
constexpr int64_t ProviderLength = 0x2A8;
constexpr int64_t Provider = 0x2AC;
// 0x2AC + 75 = 0x2F7, so the longest provider text ends just before NameLength at 0x2F8. Raising
// this limit would let a long provider overwrite the name length.
constexpr int64_t ProviderMax = 75;
constexpr int64_t NameLength = 0x2F8;
constexpr int64_t Name = 0x2FC;
// 0x2FC + 236 = 0x3E8, which stays below the PMT body at 0x400.
constexpr int64_t NameMax = 236;
constexpr int64_t Body = 0x400;
constexpr int64_t SdtEntry = 0x800;
// A copied SDT entry fills at most 0x800 to 0xFFF of the cell; MergeSdtIntoPmtCells cuts longer
// ones.
constexpr int64_t SdtEntryMax = 0x800;
} // namespace Cell

// Large enough for any loop with a 12-bit length field, whose maximum is 4095 bytes.
constexpr int64_t WorkSize = 4096;
// PatEntries limits the stored count to this, so a damaged count cannot drive the service loops
// further.
constexpr int32_t MaxServices = 250;

AnsiString Dec(int64_t v) { return std::to_string(v); }

// Reads the dword as signed: a stored value of 0x80000000 or more becomes negative, which the
// clamps and loop conditions of the callers turn into zero passes.
int32_t Int(const TMemoryStream& s, int64_t at) { return static_cast<int32_t>(DwordAt(s, at)); }

// The zeroed work buffer: bytes read past what was copied into it read 0.
struct TWork {
    std::array<uint8_t, WorkSize> Bytes{};
    // Clears the whole buffer before copying, so nothing of the previous table is left behind the
    // new bytes. A negative count copies nothing and a count above 4096 is cut.
    void Fill(const TMemoryStream& s, int64_t from, int64_t count)
    {
        Bytes.fill(0);
        count = std::clamp<int64_t>(count, 0, WorkSize);
        for (int64_t i = 0; i < count; ++i)
            Bytes[size_t(i)] = s.At(from + i);
    }
    // An index outside the buffer reads 0 as well, so a descriptor whose length runs past the
    // copied bytes shows zeros instead of foreign data.
    uint8_t operator[](int64_t i) const { return i >= 0 && i < WorkSize ? Bytes[size_t(i)] : 0; }
};

// Two hex digits per byte without separators: the bytes 01 and 2F give 012F.
AnsiString HexBytes(const TWork& w, int64_t from, int64_t count)
{
    AnsiString s;
    for (int64_t i = 0; i < count; ++i)
        s += HexText(w[from + i], 2);
    return s;
}

// Words the source of a PAT, SDT or NIT from the mode word in its area header. The table name is
// used in the user-defined text alone.
AnsiString SourceText(const TMemoryStream& r, int64_t area, const char* table)
{
    const uint32_t w = DwordAt(r, area + TR::HeaderMode);
    if ((w & TR::ModeFlag) == 0)
        return "Source: unknown";
    // The whole difference is compared, not just its low bits, so a word with further bits set
    // ends in the default case.
    switch (w - TR::ModeFlag) {
    case 0: return "Source: PSI Inserter     Constructor Mode: Auto";
    case 1: return AnsiString("Source: PSI Inserter     Constructor Mode: User Defined ") + table + " (Man)";
    case 2: return "Source: Input Stream     Port Number: " + Dec(Int(r, area + TR::HeaderSourcePort));
    case 3: return "Source: Switched Off";
    case 4: return "Source: PSI Inserter     Constructor Mode: Manual (Do not modify)";
    default: return "Source: unknown";
    }
}

// Number of PAT entries, 0 to 250, and 0 when the report has no PAT area. The merge, the service
// lines and the PAT and PMT branches all share this count, so they agree on how many PMT cells to
// visit.
int32_t PatEntries(const TMemoryStream& r)
{
    const int64_t pat = TableAreaOffset(r, TR::PatPointer);
    return pat < 0 ? 0 : std::clamp(Int(r, pat + TR::HeaderPatEntries), 0, MaxServices);
}

// Descriptor lines of Count bytes in the work buffer under Parent.
void DescriptorLines(const TWork& w, int64_t count, TTreeLine& parent, int32_t streamType)
{
    // Each pass moves on by the 2 head bytes plus the length, so even a descriptor of length 0
    // advances the loop. The bytes 0A 04 64 65 75 00 with a count of 6 give one line, and pos goes
    // from 0 to 6.
    int64_t pos = 0;
    int d = 0;
    while (pos < count) {
        const uint8_t tag = w[pos];
        const uint8_t len = w[pos + 1];
        AnsiString text = "Descriptor-" + Dec(++d) + "  Tag: h" + HexText(tag, 2) + "  Length: " + Dec(len) +
                          "  Info: " + HexBytes(w, pos + 2, len);
        // Tag 0x0A is the ISO 639 language descriptor; its first three bytes are the language
        // code, so 64 65 75 shows as (deu). Stream types 3 and 4 are MPEG audio. The program info
        // loop passes -1 and so never gets this suffix.
        if (tag == 0x0A && len == 4 && (streamType == 3 || streamType == 4))
            text += AnsiString("  (") + char(w[pos + 2]) + char(w[pos + 3]) + char(w[pos + 4]) + ")";
        parent.Add(text, 45, 0, 0);
        pos += 2 + len;
    }
}

// Adds the lines of the selected controller and starts the child count c. For types 0 to 2 the
// count already includes the "Number of Services" line that the caller adds next: one line here
// gives 2, three lines give 4. Adding or removing a line here means changing c with it.
void SettingsLines(const TComputedTreeSettings& s, TTreeLine& ts, int32_t& c)
{
    if (s.ControllerType == 0) {
        ts.Add("   Software test with multicast network !", 16, 0, 0);
        c = 2;
    } else if (s.ControllerType == 1) {
        const bool p188 = (s.Flags & (1u << 23)) != 0;
        const bool pll = (s.Flags & (1u << 22)) != 0;
        const int64_t clock = pll ? s.PllFrequency : s.NcoFrequency;
        ts.Add(AnsiString("   IP Remultiplexer Settings          Packet Format: ") + (p188 ? "188" : "204") +
                   " Byte/Packet          TS Clock Source: " + (pll ? "PLL" : "NCO"),
               16, 0, 0);
        const AnsiString q = clock == 0 ? "   Use Query button to read settings !" : "";
        // The clock counts bytes, hence the factor 8: 4,750,000 Hz gives 38,000,000 bit/s.
        const int32_t rate = static_cast<int32_t>(clock * 8);
        if (p188)
            ts.Add("   Data Rate: " + Int64ToStrSpaced(rate) + " bit/s " + q, 16, 0, 0);
        else
            ts.Add("   Data Rate: " + Int64ToStrSpaced(rate) + " bit/s " + "   (Useful Data Rate: " + Int64ToStrSpaced(rate / 204 * 188) +
                       " bit/s) " + q,
                   16, 0, 0);
        ts.Add(s.PcrCorrector == 0 ? "   PCR Corrector: Switched Off" : "   PCR Corrector: Switched On", 16, 0, 0);
        c = 4;
    } else if (s.ControllerType == 2) {
        // Bits 6 and 5 select clock source and packet format; bit 7, tested further down, is the
        // PCR corrector.
        const int32_t g = s.AsiGeneralSettings & 0x60;
        const int64_t f = s.AsiNcoFrequency;
        const int32_t rate = static_cast<int32_t>(f * 8);
        AnsiString first = g == 0 && s.MultiformatSelected ? "   TS Remultiplexer with ASI and IP Inputs      "
                                                           : "   TS Remultiplexer with ASI Inputs      ";
        AnsiString second;
        AnsiString third;
        // A frequency of 0 is taken as settings not yet read back, so the lines ask the operator
        // to read them instead of showing values.
        if (f == 0) {
            second = "   NCO Frequency: ...     Use Read back Settings button to read settings";
            third = "   PCR Corrector: ...                     on ASI Remultiplexer Programmer Page !";
        } else {
            if (g == 0x00) {
                first += "TS Clock Source: Primary Input     Packet Format: Format of ASI Input - 1";
                second = "   NCO Frequency: " + Int64ToStrSpaced(f) + " Hz";
            } else if (g == 0x40) {
                first += "TS Clock Source: NCO     Packet Format: 204";
                second = "   NCO Frequency: " + Int64ToStrSpaced(f) + " Hz     DataRate: " + Int64ToStrSpaced(rate) +
                         " bit/s     Useful Data Rate: " + Int64ToStrSpaced(rate / 204 * 188) + " bit/s";
            } else if (g == 0x60) {
                first += "TS Clock Source: NCO     Packet Format: 188";
                second = "   NCO Frequency: " + Int64ToStrSpaced(f) + " Hz     DataRate: " + Int64ToStrSpaced(rate) + " bit/s";
            } else {
                // Bits 6..5 = 01 name no clock and packet format of the device.
                first += "TS Clock Source: unknown setting";
                second = "   NCO Frequency: " + Int64ToStrSpaced(f) + " Hz";
            }
            third = (s.AsiGeneralSettings & 0x80) != 0
                        ? "   PCR Corrector: Switched On     Use Read back Settings button to read settings."
                        : "   PCR Corrector: Switched Off     Use Read back Settings button to read settings.";
        }
        ts.Add(first, 16, 16, 0);
        ts.Add(second, 16, 16, 0);
        ts.Add(third, 16, 16, 0);
        c = 4;
    } else {
        c = 0;
    }
}

// Adds one branch per service from its PMT cell and raises c by one for each. Without services or
// a PMT area a single placeholder line is added, and c is raised for that too, so it stays in step
// with the children of ts. The caller's buffer w is overwritten.
void ServiceLines(const TMemoryStream& r, int32_t n, TTreeLine& ts, int32_t& c, TWork& w)
{
    const int64_t pmtArea = TableAreaOffset(r, TR::PmtPointer);
    if (n == 0 || pmtArea < 0) {
        ts.Add("Service Id: none", 0, 0, 0);
        ++c;
        return;
    }
    for (int32_t k = 1; k <= n; ++k) {
        ++c;
        const int64_t cell = pmtArea + int64_t(k - 1) * TR::PmtCellSize;
        const int32_t st = Int(r, cell + Cell::ShownServiceType);
        int32_t img = 0;
        AnsiString typeName;
        ServiceTypeName(st, img, typeName);
        const AnsiString typeText = "   Service Type: " + Dec(st) + " - " + typeName;
        const int32_t nl = Int(r, cell + Cell::NameLength);
        AnsiString nameText;
        if (nl != 0) {
            AnsiString name;
            // The stored length is limited again here, so a larger value in the report cannot read
            // on into the PMT body.
            for (int64_t i = 0; i < std::min<int64_t>(nl, Cell::NameMax); ++i)
                name.push_back(char(r.At(cell + Cell::Name + i)));
            nameText = "   Service Name: " + DvbTextToAnsi(name);
        } else {
            nameText = "   Service Name not found";
            // Replaces the icon chosen by ServiceTypeName, so a service without a name stands out
            // whatever its type.
            img = 16;
        }
        TTreeLine service{"Service Id: " + Dec(DwordAt(r, cell + Cell::ServiceId) & 0xFFFF) + nameText, img, img, 0, {}};
        const int64_t pl = std::clamp<int64_t>(Int(r, cell + Cell::SectionLength), 0, 0x400);
        service.Add("PMT PID: " + Dec((DwordAt(r, cell + Cell::PidPair) >> 16) & 0x1FFF) + typeText, pl == 0 ? 44 : 2,
                    0, 0);
        // The body starts at the PCR PID, behind the section head: two bytes of PCR PID, two of
        // program info length, then the program descriptors and the stream entries. PIDs use the
        // low 13 bits, and the lengths here the low 10.
        const int64_t body = cell + Cell::Body;
        const uint32_t pcr = (uint32_t(r.At(body) & 0x1F) << 8) | r.At(body + 1);
        const int64_t pil = (int64_t(r.At(body + 2) & 3) << 8) | r.At(body + 3);
        TTreeLine& pcrLine = service.Add("PCR PID: " + Dec(pcr) + "   Program Info Length: " + Dec(pil), 28, 0, 0);
        w.Fill(r, body + 4, pil);
        DescriptorLines(w, pil, pcrLine, -1);
        int64_t pos = body + 4 + pil;
        // Runs at least once, even for a section length of 0.
        do {
            const uint8_t streamType = r.At(pos);
            const uint32_t pid = (uint32_t(r.At(pos + 1) & 0x1F) << 8) | r.At(pos + 2);
            const int64_t es = (int64_t(r.At(pos + 3) & 3) << 8) | r.At(pos + 4);
            int32_t im = 0;
            AnsiString name;
            StreamTypeName(streamType, im, name);
            w.Fill(r, pos + 5, es);
            // pos moves to the next entry before the PID test, so an entry that adds no line is
            // still stepped over.
            pos += 5 + es;
            // PID 0 belongs to the PAT and is no elementary stream; the test also keeps a zeroed
            // cell from producing a stream line.
            if (pid > 0) {
                TTreeLine& line = service.Add("PID " + Dec(pid) + "   " + name + "   ES Info Length: " + Dec(es), im, im, 0);
                DescriptorLines(w, es, line, streamType);
            }
        } while (pos < body + pl - 11);
        ts.Children.push_back(std::move(service));
    }
}

} // namespace

// Copies each SDT entry into the PMT cells with the same service id and unpacks its service
// descriptor into the type, provider and name fields. Returns the section length as stored, not
// limited to 0x1000, or 0 when there is no SDT area. The report is changed in place.
uint32_t MergeSdtIntoPmtCells(TMemoryStream& Report)
{
    const int64_t s = TableAreaOffset(Report, TR::SdtPointer);
    if (s < 0)
        return 0;
    const uint32_t l = DwordAt(Report, s + TR::HeaderSectionLength);
    const int32_t n = PatEntries(Report);
    const int64_t pmtArea = TableAreaOffset(Report, TR::PmtPointer);
    const int64_t end = s + TR::AreaBody + int64_t(std::min<uint32_t>(l, 0x1000));
    // Only cells of the PMT area receive entries (the SDT area follows it).
    const int64_t pmtEnd = pmtArea >= 0 && s > pmtArea ? s : Report.Size();
    TWork e;
    // Entries are read only while a whole entry head fits before the CRC.
    for (int64_t p = s + TR::AreaBody + 3; p < end - 13;) {
        const uint32_t sid = (uint32_t(Report.At(p)) << 8) | Report.At(p + 1);
        const int64_t dl = (int64_t(Report.At(p + 3) & 0x0F) << 8) | Report.At(p + 4);
        // Cut to the room in the cell and to the end of the section; bytes lost this way read 0
        // from the work buffer.
        const int64_t size = std::min<int64_t>({5 + dl, Cell::SdtEntryMax, std::max<int64_t>(end - p, 0)});
        e.Fill(Report, p, size);
        // The search goes on after a match, so cells that share a service id all get the entry. If
        // the SDT repeats an id, the later entry overwrites the earlier one.
        for (int32_t k = 1; k <= n && pmtArea >= 0; ++k) {
            const int64_t cell = pmtArea + int64_t(k - 1) * TR::PmtCellSize;
            if ((DwordAt(Report, cell + Cell::ServiceId) & 0xFFFF) != sid || cell + TR::PmtCellSize > pmtEnd ||
                !InsideStream(Report, cell, TR::PmtCellSize))
                continue;
            uint8_t* c = Report.Memory() + cell;
            std::copy_n(e.Bytes.begin(), size, c + Cell::SdtEntry);
            int64_t j = 5;
            do {
                const uint8_t tag = e[j];
                const uint8_t len = e[j + 1];
                // Tag 0x48 is the DVB service descriptor: service type, provider length, provider,
                // name length, name.
                if (tag == 0x48) {
                    SetDwordAt(Report, cell + Cell::ServiceType, e[j + 2]);
                    const int64_t pl = e[j + 3];
                    const int64_t plKept = std::min(pl, Cell::ProviderMax);
                    SetDwordAt(Report, cell + Cell::ProviderLength, uint32_t(plKept));
                    for (int64_t i = 0; i < plKept; ++i)
                        c[Cell::Provider + i] = e[j + 4 + i];
                    // The name is located with the full provider length, not the kept one, or a
                    // shortened provider would shift it. With j = 5 and pl = 3 the name length is
                    // at byte 12 and the name starts at 13.
                    const int64_t nl = e[j + 4 + pl];
                    const int64_t nlKept = std::min(nl, Cell::NameMax);
                    SetDwordAt(Report, cell + Cell::NameLength, uint32_t(nlKept));
                    for (int64_t i = 0; i < nlKept; ++i)
                        c[Cell::Name + i] = e[j + 5 + pl + i];
                }
                j += 2 + len;
            } while (j < 5 + dl - 1);
        }
        p += 5 + dl;
    }
    return l;
}

// Builds the whole tree with three roots: the title, the output line and the transport stream that
// holds everything else. The report is not left untouched, since the merge writes into its PMT
// cells.
TComputedTree ShowComputedTSTree(TMemoryStream& TableReport, const TComputedTreeSettings& Settings)
{
    TComputedTree tree;
    TMemoryStream& r = TableReport;
    // Must come before ServiceLines, which reads the name fields filled here. The returned length
    // also sets the icon and the loop end of the SDT branch.
    tree.SdtSectionLength = MergeSdtIntoPmtCells(r);
    TWork w;

    const int32_t o = Settings.SelectedOutput;
    AnsiString name;
    const int32_t nameLength = Int(r, TR::NameLength);
    // At most 40 characters are taken; a negative length gives an empty name.
    for (int32_t i = 0; i < std::min(nameLength, 40); ++i)
        name.push_back(char(r.At(TR::NameText + i)));
    const uint32_t tsid = DwordAt(r, SP::TransportStreamId);
    tree.Roots.push_back({"Computed Transport Stream", 21, 21, 0, {}});
    tree.Roots.push_back(
        {"Remultiplexer Output - " + Dec(o) + "        " + "   User Defined Name: " + name, 16, 0, 0, {}});
    TTreeLine ts{"TS Identifier: " + Dec(tsid), 20, 0, 0, {}};

    int32_t c = 0;
    SettingsLines(Settings, ts, c);
    const int32_t n = PatEntries(r);
    ts.Add("   Number of Services: " + Dec(n), 16, 16, 0);
    ServiceLines(r, n, ts, c, w);
    ts.Add("Tables", 16, 16, 0);

    // PAT
    const int64_t pat = TableAreaOffset(r, TR::PatPointer);
    {
        TTreeLine line{"PAT  -  Program Association Table    PID:  0     Table Id: h00", n == 0 ? 42 : 1, 0, 0, {}};
        if (pat >= 0) {
            line.Add(SourceText(r, pat, "PAT") + "     Repetition Time: " + Int64ToStrSpaced(Int(r, SP::PatPmtRepetition)) + " ms",
                     16, 0, 0);
            for (int32_t i = 1; i <= n; ++i) {
                // Four bytes per entry: service id, then the PMT PID in the low 13 bits. The bytes
                // 00 01 E1 00 give service 1 and PID 256.
                const int64_t e = pat + TR::AreaBody + int64_t(i - 1) * 4;
                const uint32_t sid = (uint32_t(r.At(e)) << 8) | r.At(e + 1);
                const uint32_t pid = (uint32_t(r.At(e + 2) & 0x1F) << 8) | r.At(e + 3);
                line.Add("Service Identifier: " + Dec(sid) + "   h" + HexText(sid, 4) + "           PMT PID: " + Dec(pid) +
                             "   h" + HexText(pid, 4),
                         35, 0, 0);
            }
        }
        ts.Children.push_back(std::move(line));
    }
    // PMT
    const int64_t pmtArea = TableAreaOffset(r, TR::PmtPointer);
    if (n > 0 && pmtArea >= 0) {
        TTreeLine line{"PMT -  Program Map Tables              PID: ...     Table Id : h02", 2, 0, 0, {}};
        static const char* const Modes[8] = {
            " Mode:  Auto Functions: Switched Off",
            " Mode:  Auto Service Identifier",
            " Mode:  Auto PMT PID",
            " Mode:  Auto Service Identifier + Auto PMT PID",
            " Mode:  Full PID Remapping",
            " Mode:  Auto Service Identifier + Full PID Remapping",
            " Mode:  Auto PMT PID + Full PID Remapping",
            " Mode:  Auto Service Identifier + Auto PMT PID + Full PID Remapping"};
        // Bits 8 to 10 are independent switches: 1 for auto service identifier, 2 for auto PMT
        // PID, 4 for full PID remapping. A word of 0x500 gives mode 5, the first and the last
        // together. The order of Modes depends on this; values 8 to 15 show an empty line.
        const uint32_t mode = (DwordAt(r, TR::PmtModeWord) & 0xF00) >> 8;
        line.Add(mode < 8 ? Modes[mode] : "", 16, 16, 0);
        for (int32_t k = 1; k <= n; ++k) {
            const int64_t cell = pmtArea + int64_t(k - 1) * TR::PmtCellSize;
            const uint32_t sid = DwordAt(r, cell + Cell::ServiceId) & 0xFFFF;
            const uint32_t p = DwordAt(r, cell + Cell::PmtPid);
            AnsiString text = " Service Id: " + Dec(sid) + "   h" + HexText(sid, 4) + "     PMT PID: " + Dec(p) + "   h" +
                              HexText(p, 4);
            const uint32_t src = DwordAt(r, cell + Cell::PmtSource);
            if (src == 0)
                text += "     Source: PSI Inserter     Construstor Mode: Auto";
            else if (src == 0x80000000u || src == 0x80000001u)
                text += "     Source: PSI Inserter     Construstor Mode: Man";
            else if (src == 0x80000002u)
                text += "     Source: Input Stream     Port Number: " + Dec(Int(r, cell + Cell::SourcePort));
            else if (src == 0x80000003u)
                text += "     Source: Switched Off";
            // Service ids 0 and 0xFFFF get the icon that also marks a missing PMT.
            const int32_t img = sid == 0 || sid == 0xFFFF ? 44 : 2;
            line.Add(text, img, img, 0);
        }
        ts.Children.push_back(std::move(line));
    } else {
        ts.Add("PMT -  Program Map Tables     Table Id : 2", 44, 0, 0);
    }
    // SDT
    const int64_t sdt = TableAreaOffset(r, TR::SdtPointer);
    {
        const uint32_t l = tree.SdtSectionLength;
        TTreeLine line{"SDT -  Service Description Table      PID: 17    Table Id: h42", l == 0 ? 42 : 3, 0, 0, {}};
        if (sdt >= 0) {
            line.Add(SourceText(r, sdt, "SDT") + "     Repetition Time: " + Int64ToStrSpaced(Int(r, SP::SdtRepetition)) + " ms",
                     16, 0, 0);
            const int64_t body = sdt + TR::AreaBody;
            const uint32_t on = (uint32_t(r.At(body)) << 8) | r.At(body + 1);
            line.Add("Transport Stream Identifier: " + Dec(tsid) + "   h" + HexText(tsid, 4) + "     Original Network Id: " +
                         Dec(on) + "   h" + HexText(on, 4),
                     16, 0, 0);
            // The length is limited as in the merge, so a wrong value cannot send the walk far
            // past the area. With l = 27 the end is 16: the entry at 3 is shown and the walk stops
            // at 18.
            const int64_t end = body + int64_t(std::min<uint32_t>(l, 0x1000)) - 11;
            for (int64_t p = body + 3; p < end;) {
                const uint32_t sid = (uint32_t(r.At(p)) << 8) | r.At(p + 1);
                const int64_t dl = (int64_t(r.At(p + 3) & 0x0F) << 8) | r.At(p + 4);
                TTreeLine& entry = line.Add("Service Identifier: " + Dec(sid) + "   h" + HexText(sid, 4) +
                                                "     Descriptors Loop Length: " + Dec(dl),
                                            33, 0, 0);
                if (dl > 0) {
                    w.Fill(r, p + 5, dl);
                    for (int64_t q = 0; q < dl - 1;) {
                        const uint8_t tag = w[q];
                        const uint8_t len = w[q + 1];
                        q += 2 + len;
                        entry.Add("Descriptor Tag: h" + HexText(tag, 2) + "   Length: " + Dec(len), 45, 45, 0);
                    }
                }
                p += 5 + dl;
            }
        }
        ts.Children.push_back(std::move(line));
    }
    // NIT
    const int64_t nit = TableAreaOffset(r, TR::NitPointer);
    {
        const uint32_t l = nit >= 0 ? DwordAt(r, nit + TR::HeaderSectionLength) : 0;
        TTreeLine line{"NIT -  Network Information Table      PID: 16    Table Id: h40", l == 0 ? 42 : 4, 0, 0, {}};
        if (nit >= 0) {
            const uint32_t nid = DwordAt(r, SP::NetworkId);
            line.Add(SourceText(r, nit, "NIT") + "     Repetition Time: " + Int64ToStrSpaced(Int(r, SP::NitRepetition)) + " ms",
                     16, 16, 0);
            line.Add("Network Identifier:  " + Dec(nid) + "   h" + HexText(nid, 4) + "    Section Length: " + Dec(l), 16, 16, 0);
            // With 10 bytes or fewer there is no room for the section head, both loop length
            // fields and the CRC, so the loops are not read.
            if (l > 10) {
                const int64_t body = nit + TR::AreaBody;
                const int64_t nd = (int64_t(r.At(body) & 0x0F) << 8) | r.At(body + 1);
                TTreeLine& ndLine = line.Add("Network Descriptors Length: " + Dec(nd), 24, 0, 0);
                for (int64_t p = body + 2; p < body + 2 + nd - 1;) {
                    const uint8_t tag = r.At(p);
                    const uint8_t len = r.At(p + 1);
                    w.Fill(r, p + 2, len);
                    ndLine.Add("Descriptor Tag: h" + HexText(tag, 2) + "   Length: " + Dec(len) + "   Info: " +
                                   HexBytes(w, 0, len),
                               45, 45, 0);
                    p += 2 + len;
                }
                int64_t p = body + 2 + nd;
                const int64_t tl = (int64_t(r.At(p) & 0x0F) << 8) | r.At(p + 1);
                p += 2;
                TTreeLine& tlLine = line.Add("Transport Stream Loop Length: " + Dec(tl), 24, 0, 0);
                // p already stands behind the length field here, so this equals p + tl - 1; an
                // empty loop gives a value below p and no pass.
                const int64_t loopEnd = body + 2 + nd + 2 + tl - 1;
                while (p < loopEnd) {
                    const uint32_t t = (uint32_t(r.At(p)) << 8) | r.At(p + 1);
                    const uint32_t onid = (uint32_t(r.At(p + 2)) << 8) | r.At(p + 3);
                    const int64_t td = (int64_t(r.At(p + 4) & 0x0F) << 8) | r.At(p + 5);
                    p += 6;
                    TTreeLine& tsLine = tlLine.Add("Transport Stream Id: " + Dec(t) + "     Original Network Id: " +
                                                       Dec(onid) + "     Transport Descriptors Length: " + Dec(td),
                                                   47, 0, 0);
                    for (int64_t j = 0; j < td;) {
                        const uint8_t tag = r.At(p);
                        const uint8_t len = r.At(p + 1);
                        w.Fill(r, p + 2, len);
                        tsLine.Add("D-Tag: h" + HexText(tag, 2) + "   Length: " + Dec(len) + "   Info: " + HexBytes(w, 0, len),
                                   45, 45, 0);
                        j += 2 + len;
                        // p moves together with j, so once td bytes are used up it stands on the
                        // next transport stream entry.
                        p += 2 + len;
                    }
                }
            }
        }
        ts.Children.push_back(std::move(line));
    }
    // Elementary streams
    ts.Add("Elementary Streams", 16, 16, 0);
    const int32_t m = Int(r, TEsTable::Count);
    TTreeLine group{"Elementary Streams PID: 0 ... 8191   Number of PIDs: " + Dec(m), 29, 0, 0, {}};
    uint32_t sum = 0;
    for (int32_t k = 1; k <= m; ++k) {
        const int64_t rec = TEsTable::Records + int64_t(k - 1) * TEsTable::RecordSize;
        // The first record that does not fit in the report up to its data rate ends the list, so a
        // count that is too large does no harm. The group title still shows the stored count.
        if (!InsideStream(r, rec, TEsTable::DataRate + 4))
            break;
        const uint32_t in = DwordAt(r, rec + TEsTable::InputPid) & 0x1FFF;
        const uint32_t out = DwordAt(r, rec + TEsTable::OutputPid) & 0x1FFF;
        const uint32_t word = DwordAt(r, rec + TEsTable::SourcePort);
        const uint32_t rate = DwordAt(r, rec + TEsTable::DataRate);
        sum += rate;
        AnsiString source;
        // The top four bits give the kind of source, the low bits its number. With the multiformat
        // device selected, inputs 4 to 6 are named IN: 0x20000005 shows as IN-5 there and as ASI -
        // 5 otherwise.
        switch (word >> 28) {
        case 0:
        case 1: source = "Source: Port - " + Dec(word & 0xFFFF); break;
        case 2: {
            const uint32_t in4 = word & 0xF;
            source = Settings.MultiformatSelected && in4 >= 4 && in4 <= 6 ? "IN-" + Dec(in4) : "Source: ASI - " + Dec(in4);
            break;
        }
        case 3: source = "Source: TS File"; break;
        case 0xF: source = "Source: New"; break;
        default: source = "Source: Unknown"; break;
        }
        // The icon tells PIDs that pass unchanged from remapped ones.
        const int32_t img = in == out ? 41 : 46;
        group.Add("PID: " + Dec(out) + "        Source PID: " + Dec(in) + "    " + source + "       DataRate: " +
                      Int64ToStrSpaced(static_cast<int32_t>(rate)) + " bit/s",
                  img, img, 0);
    }
    ts.Children.push_back(std::move(group));
    ts.Add("Computed Data Rate (about): " + Int64ToStrSpaced(static_cast<int32_t>(sum)) + " bit/s", 30, 30, 0);
    tree.Roots.push_back(std::move(ts));
    // For controller types 0 to 2 this is the zero-based index of the "Tables" line: type 1 with
    // three services gives 4 + 3 = 7, and seven children precede it. A new line above "Tables" has
    // to be counted in c.
    tree.UnfoldChild = c;
    return tree;
}
