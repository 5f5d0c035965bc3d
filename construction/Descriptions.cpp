/*
 * Turns the code number of a tree line into short text lines by reading fields of a report image.
 * Both public functions work alike: the kind taken from the code picks a branch, other bits give
 * the service, table or PID number, and that number leads to an offset in the report. The input
 * side must first find the block of the chosen transport stream, while the output side uses the
 * one block of its report. PID lines get their source and bit rate from a shared helper. Nothing
 * is kept between calls and no report is changed.
 */
#include "construction/Descriptions.h"

#include "analysis/NameTables.h"
#include "analysis/SourceTree.h"
#include "common/StreamHelpers.h"
#include "construction/OutputEdits.h"
#include "construction/OutputTree.h"

#include <algorithm>

namespace {

AnsiString Dec(int64_t v) { return std::to_string(v); }

// Finds where the report of stream n starts, counting from 1. The first sits at a fixed place,
// stream 2 uses directory entry 1, stream 3 entry 2, and so on up to 256. Other numbers give -1,
// and an empty entry comes back as 0, so callers must refuse every result that is not positive.
int64_t BlockStart(const TMemoryStream& s, uint32_t n)
{
    if (n == 1)
        return TReportContainer::FirstReport;
    if (n < 2 || n > 256)
        return -1;
    return DwordAt(s, TReportContainer::EntryOffset(static_cast<int>(n) - 1));
}

// At most the first 23 bytes of the slot's name, zero bytes skipped.
AnsiString SlotName(const TMemoryStream& s, int64_t slot)
{
    // The limit also keeps a damaged length field from driving the loop far past the name. Skipped
    // zero bytes count towards it, so the text can be shorter.
    const uint32_t len = std::min<uint32_t>(DwordAt(s, slot + TServiceSlot::ServiceNameLength), 23);
    AnsiString raw;
    for (uint32_t i = 0; i < len; ++i) {
        const uint8_t c = s.At(slot + TServiceSlot::ServiceName + i);
        if (c != 0)
            raw += static_cast<char>(c);
    }
    return DvbTextToAnsi(raw);
}

// The source line of a PID record from its source record's word.
AnsiString SourceLine(uint32_t W)
{
    // The top four bits choose the source kind and decide how the rest is read: 0x100004D2 gives
    // port 1234, 0x20000003 gives ASI input 3.
    switch (W >> 28) {
    case 0:
    case 1:
        return " Source Port: " + Dec(W & 0xFFFF);
    case 2:
        return " Source:  ASI - " + Dec(W & 0xF);
    case 3:
        return " Source:  File";
    default:
        return " Source:  unknown";
    }
}

// Source and data-rate lines of the record of PID p in TS n of s; nothing when
// the report holds no such record (a tree older than the report).
void AddPidLines(std::vector<AnsiString>& out, const TMemoryStream& s, int32_t p, int32_t n)
{
    int32_t off = 0;
    uint32_t w = 0;
    // The search reports its hit through off, which starts at 0, so a value that is still not
    // positive means no record. w is passed because the call requires it.
    FindPIDRecord(p, n, off, w, s);
    if (off <= 0)
        return;
    out.push_back(SourceLine(DwordAt(s, off + TPidRecord::SourceRecord + TSourceRecord::Word)));
    out.push_back(" DR: " + IntToStrSpaced(static_cast<int32_t>(DwordAt(s, off + TPidRecord::BitRate))) + " bit/s");
}

// Indexed by the table type of the item code, so the order must match those numbers; the empty
// first string keeps PAT at 1.
const char* const TableShort[] = {"", "PAT", "PMT", "SDT", "NIT", "CAT", "TDT", "TOT", "BAT", "EIT"};

} // namespace

std::vector<AnsiString> DescribeSourceItemLines(uint32_t c, const TMemoryStream& s, const TDescriptionTexts& t)
{
    // The heading goes in before any check, so even an unknown kind or a stream without a report
    // returns these two lines.
    std::vector<AnsiString> out {" Source Platform:", " "};
    const AnsiString Sel = " " + t.Selected;
    // Nine bits can hold up to 511; BlockStart turns away 0 and anything above 256.
    const uint32_t n = c & 0x1FF;
    const uint32_t kind = TTreeItemCode::Kind(c);
    if (kind == 0) {
        out.push_back(Sel + ": " + t.None);
        return out;
    }
    if (kind > TTreeItemCode::KindPid)
        return out;
    const int64_t base = BlockStart(s, n);
    if (base <= 0)
        return out;
    const uint32_t T = DwordAt(s, base + TTsReport::TsId);
    const AnsiString TsText = " TS Identifier: " + Dec(T);
    const uint32_t SC = DwordAt(s, base + TTsReport::SourceCode);
    // The pointer counts from the start of this stream's block, so base has to be added.
    const int64_t pmt = base + DwordAt(s, base + TTsReport::PmtPointer);
    // Slots count from 1. k = 0 would land one slot before the first, which is why the branches
    // below deal with zero before calling this.
    auto slot = [&](uint32_t k) { return pmt + static_cast<int64_t>(k - 1) * TServiceSlot::ServiceSlotSize; };
    if (kind == TTreeItemCode::KindTs) {
        out.push_back(Sel + ":   TS - " + Dec(n));
        out.push_back(" ");
        // The low four bits give the source type. Bit 31 tells multicast from unicast for the port
        // types, and bits 8 to 11 hold the ASI input, so 0x302 reads as ASI input 3.
        switch (SC & 0xF) {
        case 0:
        case 1:
            out.push_back((SC & 0x80000000u) ? " Source: Multicast Str" : " Source: Unicast Str");
            out.push_back(" Port Number: " + IntToStrSpaced(static_cast<int32_t>(DwordAt(s, base + TTsReport::InputPort))));
            out.push_back(TsText);
            break;
        case 2:
            out.push_back(" Source:   ASI Input - " + Dec((SC & 0xF00) >> 8));
            out.push_back(TsText);
            break;
        case 3:
            out.push_back(" Source:   TS from File");
            out.push_back(" Unusable TS source");
            break;
        default:
            break;
        }
    } else if (kind == TTreeItemCode::KindService) {
        const uint32_t k = c >> 16;
        out.push_back(Sel + ": Service-" + Dec(k));
        out.push_back(" ");
        if (k >= 1) {
            out.push_back(" " + SlotName(s, slot(k)));
            out.push_back(" Service Id: " + Dec(DwordAt(s, slot(k) + TTableArea::Extension) & 0xFFFF));
        }
        out.push_back(TsText);
    } else if (kind == TTreeItemCode::KindTable) {
        // The code carries the table type in bits 16 to 23 and a service number in bits 24 to 31.
        // An upper half of 0x0302 is type 2 for service 3, the PMT of that service; with service 0
        // the same type stands for the whole group.
        const uint32_t type = (c & 0xFF0000) >> 16;
        const uint32_t m = c >> 24;
        if (type == 1) {
            out.push_back(Sel + ":   PAT");
            out.push_back(" ");
            out.push_back(TsText);
            const int64_t pat = base + DwordAt(s, base + TTsReport::PatPointer);
            out.push_back(" Number of Serv: " + Dec(DwordAt(s, pat + TTableArea::ServiceCount)));
        } else if (type == 2 && m == 0) {
            for (const char* line :
                 {" Selected:   PMT Group", " ", " Please select one of", " the group to construct", " the output TS !"})
                out.push_back(line);
        } else if (type == 2) {
            out.push_back(Sel + ":   PMT");
            out.push_back(" ");
            out.push_back(TsText);
            out.push_back(" Service Id: " + Dec(DwordAt(s, slot(m) + TTableArea::Extension) & 0xFFFF));
            out.push_back(" PMT PID:   " + Dec(DwordAt(s, slot(m) + TTableArea::Pid)));
        } else if (type >= 3 && type <= 8) {
            out.push_back(Sel + ":   " + TableShort[type]);
            out.push_back(" ");
            out.push_back("");
            out.push_back(TsText);
        } else if (type == 9) {
            for (const AnsiString& line : {Sel + ":   EIT", AnsiString(" "), AnsiString(" Please select EIT as"),
                                           AnsiString(" Elementary Stream on"), AnsiString(" PID = 18  h0012")})
                out.push_back(line);
        }
    } else { // PID
        // Bit 31 marks the group line. It must be tested first, because the mask that cuts out the
        // PID drops it.
        if (c & 0x80000000u) {
            for (const AnsiString& line :
                 {Sel + ":   All", AnsiString(" Elementary Streams"), AnsiString(" "), AnsiString(" Select one of the"),
                  AnsiString(" Elementary Stream"), AnsiString(" group !"), AnsiString("")})
                out.push_back(line);
        } else {
            // Thirteen bits are the full width of a transport stream PID; an upper half of 0x0064
            // gives PID 100.
            const int32_t p = static_cast<int32_t>((c & 0x1FFF0000) >> 16);
            out.push_back(Sel + ": ");
            out.push_back(" Elementary Stream");
            out.push_back(" ");
            out.push_back(" PID: " + Dec(p) + "   h" + HexText(static_cast<uint32_t>(p), 4));
            AddPidLines(out, s, p, static_cast<int32_t>(n));
        }
    }
    return out;
}

TOutputDescription DescribeOutputItemLines(uint32_t c, const TMemoryStream& r, int32_t ControllerType,
                                           int32_t SelectedOutput, const TDescriptionTexts& t)
{
    TOutputDescription d;
    auto& out = d.Lines;
    const AnsiString Sel = " " + t.Selected;
    out.push_back(ControllerType == 2 ? AnsiString(" Constructed TS") : " Constructed TS - " + Dec(SelectedOutput));
    const uint32_t kind = TTreeItemCode::Kind(c);
    // An output report keeps its block at a fixed place, so no directory lookup is needed; the PMT
    // pointer counts from that block.
    const int64_t P = DwordAt(r, OutputReport::PmtPointer);
    auto slot = [&](uint32_t k) { return OutputReport::Block + P + static_cast<int64_t>(k - 1) * OutputReport::SlotSize; };
    auto add = [&](std::initializer_list<AnsiString> lines) {
        for (const AnsiString& l : lines)
            out.push_back(l);
    };
    if (kind == 0) {
        out.push_back(Sel + ": " + t.None);
    } else if (kind == TTreeItemCode::KindTs) {
        add({" ", Sel + ": ", " ", " Output - " + Dec(SelectedOutput), " Transport Stream", " (to remove it)"});
    } else if (kind == TTreeItemCode::KindService) {
        // Eight bits are read here, so service numbers end at 255, while the input side reads
        // sixteen.
        const uint32_t k = (c & 0xFF0000) >> 16;
        if (k == 0)
            add({" ", Sel + ":", " Service Id: none"});
        else
            add({" ", Sel + ":", " Service - " + Dec(k), " ", " Service Id: " + Dec(DwordAt(r, slot(k) + TTableArea::Extension) & 0xFFFF),
                 " ", " " + SlotName(r, slot(k))});
    } else if (kind == TTreeItemCode::KindTable) {
        const uint32_t type = (c & 0xFF0000) >> 16;
        const uint32_t m = c >> 24;
        switch (type) {
        case 0:
            add({" ", Sel + ":   Tables", " ", " Please select one of", " the Tables !"});
            break;
        case 1:
            add({" ", Sel + ":   PAT", " ", " Program Association", " Table", " (to remove it)"});
            break;
        case 2:
            if (m == 0)
                add({" ", Sel + ": PMT Group", " ", " Please select one of", " the Program Map", " Tables !"});
            else
                add({" ", Sel + ":   PMT", " Program Map Table", " ",
                     " Service Id: " + Dec(DwordAt(r, slot(m) + TTableArea::Extension) & 0xFFFF), " ",
                     " PMT PID:   " + Dec(DwordAt(r, slot(m) + TTableArea::Pid))});
            break;
        case 3:
            add({" ", Sel + ":   SDT", " ", " Service Description ", " Table", " (to remove it)"});
            break;
        case 4:
            add({" ", Sel + ":   NIT", " ", " Network Information ", " Table", " (to remove it)"});
            break;
        case 5:
            add({" ", Sel + ":   CAT", " ", " Conditional Access", " Table", " (to remove it)"});
            break;
        case 6:
            add({" ", Sel + ":   TDT", " ", " Time Date Table", " (to remove it)"});
            break;
        case 7:
            add({" ", Sel + ":   TOT", " ", " Time Offsett Table", " (to remove it)"});
            break;
        case 8:
            add({" ", Sel + ":   BAT", " ", " Bouquet Association", " Table", " (to remove it)"});
            break;
        case 9:
            add({Sel + ":   EIT", " ", " Please select EIT as", " Elementary Stream on", " PID = 18  h0012"});
            break;
        // Types from 10 up land here. Type t uses area pointer t - 1, so type 10 reads pointer 9.
        // A zero pointer means there is no area, and the id and PID are then shown as 0 instead of
        // being read from the start of the block.
        default: {
            const int64_t A = DwordAt(r, OutputReport::Block + TTsReport::AreaPointerField(static_cast<int>(type) - 1));
            const int64_t area = OutputReport::Block + A;
            add({" ", Sel + ": ", " ", " User Defined Table",
                 " Table Id: h" + HexText(A ? DwordAt(r, area + TTableArea::TableId) : 0, 2),
                 " PID: " + Dec(A ? DwordAt(r, area + TTableArea::Pid) : 0), " (to remove it)"});
        }
        }
    } else if (kind == TTreeItemCode::KindPid) {
        // Drops the "Constructed TS" heading, so the text of a PID starts with the selection line.
        out.clear();
        add({Sel + ":", " ", " Elementary Stream"});
        const int32_t p = static_cast<int32_t>((c & 0x1FFF0000) >> 16);
        // PID 0 is taken as the group line. The lines gathered so far stay in the result, so the
        // caller has to look at Refresh before showing them.
        if (p == 0) {
            d.Refresh = false;
        } else {
            out.push_back(" PID: " + Dec(p));
            // The output report describes a single stream, hence the fixed stream number 1.
            AddPidLines(out, r, p, 1);
            out.push_back(" (to remove it)");
        }
    }
    return d;
}
