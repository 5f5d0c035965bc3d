/*
 * Turns the first TS report of an output container into a flat list of tree lines, and works out
 * how much of the output's useful bit rate its PIDs take. The tree is built from a copy of the
 * block in Work, read at offsets from 0, while the rate is summed straight from the container
 * image at its OutputReport offsets. Each line names its parent by index, so a parent has to be
 * added before its children. Building a tree also rewrites the shared OutputTreeIndex, so its
 * positions belong to the tree built last.
 */
#include "construction/OutputTree.h"

#include "analysis/NameTables.h"
#include "analysis/ReportImages.h"
#include "analysis/ReportStore.h"
#include "analysis/SourceTree.h"
#include "common/Section.h"
#include "construction/OutputEdits.h"
#include "state/MainState.h"

#include <algorithm>
#include <cstdio>

// Element 0 is the running position, counted from 0, of the newest child of the TS Identifier
// line. Elements 1 to 8 hold the positions of the PAT, PMT, SDT, NIT, CAT, TDT, TOT and BAT lines,
// and are written only when that table gets a line.
std::array<int32_t, 9> OutputTreeIndex {};

// Scans the whole list, so the children come back in the order they were added. A parent of -1
// gives the top-level lines.
std::vector<int32_t> TOutputTree::Children(int32_t parent) const
{
    std::vector<int32_t> out;
    for (size_t i = 0; i < Lines.size(); ++i)
        if (Lines[i].Parent == parent)
            out.push_back(static_cast<int32_t>(i));
    return out;
}

namespace {

namespace Code = TTreeItemCode;

AnsiString Dec(int64_t v) { return std::to_string(v); }

// Collects the lines. Add returns the new line's index, which callers pass on as the parent of the
// lines below it.
class TBuilder {
public:
    TOutputTree Tree;
    int32_t Add(int32_t parent, const AnsiString& text, int32_t img, int32_t sel, uint32_t code)
    {
        Tree.Lines.push_back({text, img, sel, code, parent});
        return static_cast<int32_t>(Tree.Lines.size() - 1);
    }
};

// The PCR PID line and the elementary-stream lines of a service slot.
void AddStreamLines(TBuilder& b, int32_t parent, const TMemoryStream& w, int64_t slot, uint32_t code)
{
    const int64_t body = slot + TTableArea::Body;
    b.Add(parent, "PCR PID: " + Dec(PmtPcrPid(w, body)), 28, 28, code);
    // The stored length is capped at the room of the body, so a damaged value cannot carry the
    // walk beyond this slot. A length of 0 puts the limit in front of the body.
    const int64_t P = std::min<int64_t>(DwordAt(w, slot + TTableArea::SectionLength), TTableArea::BodyRoom);
    const int64_t limit = body + P - 11;
    const int64_t bodyEnd = body + TTableArea::BodyRoom;
    WalkPmtStreams(w, PmtFirstStream(w, body), std::min(limit, bodyEnd), true, [&](const TPmtStream& e) {
        int32_t img = 0;
        AnsiString name;
        StreamTypeName(static_cast<int32_t>(e.StreamType), img, name);
        AnsiString text = "PID " + Dec(e.Pid) + "   " + name;
        // Types 3 and 4 are MPEG audio. A language descriptor with one entry takes 6 bytes, two of
        // header and four of data, so shorter info is not searched.
        if ((e.StreamType == 3 || e.StreamType == 4) && e.InfoLength > 5) {
            int64_t pos = e.Info();
            // Steps from descriptor to descriptor. The position moves on by at least the two
            // header bytes, so a descriptor of length 0 cannot stall the loop.
            while (pos < e.Next()) {
                const uint32_t tag = w.At(pos);
                const uint32_t len = w.At(pos + 1);
                pos += 2;
                // Tag 0x0A is the ISO 639 language descriptor: three letters and an audio type
                // byte. The bytes 0A 04 65 6E 67 00 add "  (eng)" to the line.
                if (tag == 0x0A && len == 4) {
                    AnsiString lang;
                    for (int i = 0; i < 3; ++i)
                        lang += static_cast<char>(w.At(pos + i));
                    pos += 4;
                    text += "  (" + lang + ")";
                } else {
                    pos += len;
                }
            }
        }
        // PID 0 is reserved for the PAT, so an entry that carries it gets no line.
        if (e.Pid != 0)
            b.Add(parent, text, img, img, code);
    });
}

} // namespace

// Work is scratch space whose former content is lost. Output is used for the caption and the code
// of the TS lines; the block read is the first one whatever its value.
TOutputTree BuildOutputTSTree(TMemoryStream& Report, TMemoryStream& Work, int32_t Output, bool Multiformat)
{
    TBuilder b;
    const int32_t o = Output;
    const uint32_t tsCode = Code::TsCode(static_cast<uint32_t>(o));
    b.Add(-1, "User Defined Transport Stream", 21, 21, 0);
    b.Add(-1, "   Remultiplexer Output - " + Dec(o), 16, 16, 0);
    // When nothing could be extracted, Work is emptied so that remains of an earlier report are
    // not shown as this output.
    if (ExtractTSReport(Report, Work, 1) == 0)
        Work.Clear();
    const TMemoryStream& w = Work;
    TTsReport r(Work, 0);
    const uint32_t T = r.Get(TTsReport::TsId);
    const TTableArea pat = r.Area(TTsReport::PatPointer);
    // The stored count is shown as it is, but the loops use the capped one: a stored 300 reads
    // "Number of Services: 300" while 250 services are listed.
    const uint32_t ScStored = pat.Get(TTableArea::ServiceCount);
    const uint32_t Sc = std::min<uint32_t>(ScStored, 250);

    const int32_t ts = b.Add(-1, "TS Identifier: " + Dec(T), 27, 37, tsCode);
    b.Tree.TsLine = ts;
    AnsiString name = r.NameText();
    if (name.size() > 40)
        name.resize(40);
    b.Add(ts, "   User Defined Name: " + name, 16, 16, tsCode);
    b.Add(ts, "   Number of Services: " + Dec(ScStored), 16, 16, tsCode);
    auto& X = OutputTreeIndex;
    // The name and service-count lines are children 0 and 1 of the TS line, so counting resumes
    // from 1. Each further direct child must raise X[0] by one, or the positions recorded after it
    // no longer match the tree.
    X[0] = 1;

    // Services.
    if (Sc == 0) {
        // Real services are numbered from 1, so index 0 in the code is free for this placeholder.
        b.Add(ts, "Service Id: none", 0, 39, Code::ServiceCode(0, 0));
        X[0] += 1;
    } else {
        for (uint32_t k = 1; k <= Sc; ++k) {
            X[0] += 1;
            const TServiceSlot slot = r.Service(static_cast<int>(k));
            const uint32_t code = Code::ServiceCode(0, k);
            // The low 16 bits are the service id. ServiceIdMarker tells a slot with an id set from
            // an unused one, which is shown as empty whatever its name and type say.
            const uint32_t W = slot.Get(TTableArea::Extension);
            const uint32_t st = slot.Get(TServiceSlot::ServiceType);
            int32_t img = 0;
            AnsiString typeName;
            ServiceTypeName(static_cast<int32_t>(st), img, typeName);
            const AnsiString typeText = "   Service Type: " + Dec(st) + " - " + typeName;
            AnsiString nameText;
            // A slot without a name also loses the image of its service type, which
            // ServiceTypeName has just set.
            if (slot.Get(TServiceSlot::ServiceNameLength) == 0) {
                nameText = "   - empty";
                img = 16;
            } else {
                nameText = "   " + DvbTextToAnsi(slot.ServiceNameText());
            }
            int32_t line;
            if ((W & TServiceSlot::ServiceIdMarker) == 0)
                line = b.Add(ts, "Service Id: " + Dec(W & 0xFFFF) + "   - empty", 16, 39, code);
            else
                line = b.Add(ts, "Service Id: " + Dec(W & 0xFFFF) + nameText, img, 39, code);
            const int32_t pmtImg = slot.Get(TTableArea::SectionLength) == 0 ? 44 : 2;
            b.Add(line, "PMT PID: " + Dec(slot.Get(TTableArea::Pid)) + typeText, pmtImg, pmtImg, code);
            // The stream lines carry the code of their service, so any line below a service leads
            // back to the same slot.
            AddStreamLines(b, line, w, slot.Base, code);
        }
    }

    // Tables.
    b.Add(ts, "Tables", 16, 16, Code::TableCode(0, Code::Tables));
    X[0] += 1;
    // Fills area as a side effect, and the callers go on reading it after a true result. The
    // status is read only once the area is known to be valid.
    auto shown = [&](int64_t ptrField, TTableArea& area) {
        area = r.Area(ptrField);
        return area.Valid() && area.Get(TTableArea::Status) == TTableArea::StatusAccepted;
    };
    TTableArea a;
    if (shown(TTsReport::PatPointer, a)) {
        X[0] += 1;
        X[1] = X[0];
        const uint32_t code = Code::TableCode(0, Code::Pat);
        const int32_t ext = static_cast<int32_t>(a.Get(TTableArea::Extension));
        const int32_t line = b.Add(ts, "PAT -  Program Association Table", Sc == 0 ? 42 : 1, 38, code);
        b.Add(line,
              "PID: 0   TS Identifier: " + Dec(ext) + "   h" + HexText(static_cast<uint32_t>(ext), 4) +
                  "   Number of Services: " + Dec(Sc),
              16, 16, code);
        b.Add(line, "Source: New - Generated by PSI Inserter", 0, 0, code);
        // A PAT entry is four bytes: a 16-bit service id, then a PID in the low 13 bits of the
        // next word. The bytes 00 01 E0 64 give service 1 with PMT PID 100.
        for (uint32_t i = 0; i < Sc; ++i) {
            const int64_t e = a.Base + TTableArea::Body + i * 4;
            const uint32_t pn = Be16At(w, e);
            const uint32_t pid = Pid13At(w, e + 2);
            b.Add(line,
                  "Service Identifier: " + Dec(pn) + "   h" + HexText(pn, 4) + "   PMT PID: " + Dec(pid) + "   h" +
                      HexText(pid, 4),
                  35, 35, code);
        }
    }
    {
        const int64_t pmtPtr = r.Get(TTsReport::PmtPointer);
        const int64_t sdtPtr = r.Get(TTsReport::SdtPointer);
        // The slot count follows from the distance between the PMT and SDT pointers, so the SDT
        // must lie behind the PMT area. The 1 taken off leaves out the spare last slot. With
        // pointers three slots apart and BodyRoom smaller than a slot, the division gives 3 and M
        // is 2. A reversed pair of pointers ends at 0 through the clamp.
        int64_t M = (sdtPtr - pmtPtr + TTableArea::BodyRoom) / TServiceSlot::ServiceSlotSize - 1;
        M = std::clamp<int64_t>(M, 0, 250);
        // Without a PMT area the whole SDT offset would be counted as slots.
        if (pmtPtr == 0)
            M = 0;
        if (M != 0) {
            X[0] += 1;
            X[2] = X[0];
            const int32_t line = b.Add(ts, "PMT -  Program Map Tables", 2, 2, Code::TableCode(0, Code::Pmt));
            for (int64_t k = 1; k <= M; ++k) {
                const TServiceSlot slot = r.Service(static_cast<int>(k));
                const uint32_t pid = slot.Get(TTableArea::Pid);
                const uint32_t sid = slot.Get(TTableArea::Extension) & 0xFFFF;
                b.Add(line,
                      "PMT PID: " + Dec(pid) + "   h" + HexText(pid, 4) + "   Service Id: " + Dec(sid) + "   h" +
                          HexText(sid, 4),
                      sid == 0 ? 44 : 2, 38, Code::PmtCode(0, static_cast<uint32_t>(k)));
            }
        }
    }
    // element selects the case in the switch below and is also the index into OutputTreeIndex, so
    // both have to change together. The order of the array is the order of the lines.
    struct Simple {
        int64_t ptr;
        int element;
        const char* title;
        int image;
        uint32_t code;
    };
    const Simple simple[] = {
        {TTsReport::SdtPointer, 3, "SDT -  Service Description Table", 3, Code::TableCode(0, Code::Sdt)},
        {TTsReport::NitPointer, 4, "NIT -  Network Information Table", 4, Code::TableCode(0, Code::Nit)},
        {TTsReport::CatPointer, 5, "CAT -  Conditional Access Table", 5, Code::TableCode(0, Code::Cat)},
        {TTsReport::TdtPointer, 6, "TDT -  Time and Date Table", 6, Code::TableCode(0, Code::Tdt)},
        {TTsReport::TotPointer, 7, "TOT -  Time Offset Table", 7, Code::TableCode(0, Code::Tot)},
        {TTsReport::BatPointer, 8, "BAT -  Bouquet Association Table", 8, Code::TableCode(0, Code::Bat)},
    };
    for (const Simple& s : simple) {
        if (!shown(s.ptr, a))
            continue;
        X[0] += 1;
        X[static_cast<size_t>(s.element)] = X[0];
        const uint32_t L = a.Get(TTableArea::SectionLength);
        const int32_t ext = static_cast<int32_t>(a.Get(TTableArea::Extension));
        // Image 42 replaces the table's own image when the section is too short to hold anything
        // to show; the SDT and NIT have their own thresholds, the others test for 0.
        int32_t img = s.image;
        AnsiString child;
        switch (s.element) {
        // The SDT has two child lines, so it adds its lines itself and continues with the next
        // table instead of reaching the shared code behind the switch.
        case 3: {
            const uint32_t x16 = static_cast<uint32_t>(ext) & 0xFFFF;
            const uint32_t on = Be16At(w, a.Base + TTableArea::Body);
            img = L < 14 ? 42 : img;
            const int32_t line = b.Add(ts, s.title, img, 38, s.code);
            b.Add(line, "PID: 17  h0011   Table Id: h42   TS Id: " + Dec(x16) + "   h" + HexText(x16, 4), 16, 16,
                  s.code);
            b.Add(line, "Original Network Id: " + Dec(on) + "   h" + HexText(on, 4), 16, 16, s.code);
            continue;
        }
        case 4:
            img = L < 12 ? 42 : img;
            child = "PID: 16  h0010   Table Id: h40";
            // The extension was converted to a signed number, so a word with its top bit set, such
            // as 0xFFFFFFFF, is negative and leaves the network id out.
            if (ext >= 0)
                child += "   Network Id: " + Dec(ext) + "   h" + HexText(static_cast<uint32_t>(ext), 4);
            break;
        case 5:
            img = L == 0 ? 42 : img;
            child = "PID: 1  h0001   Table Id: h01   Section Length: " + Dec(L);
            break;
        case 6:
            img = L == 0 ? 42 : img;
            // A section length has 12 bits; flag bits above them are masked off, so a stored
            // 0x7005 is shown as 5.
            child = "PID: 20  h0014   Table Id: h70   Section Length: " + Dec(L & 0xFFF);
            break;
        case 7:
            img = L == 0 ? 42 : img;
            child = "PID: 20  h0014   Table Id: h73   Section Length: " + Dec(L);
            break;
        default:
            img = L == 0 ? 42 : img;
            child = "PID: 17  h0011   Table Id: h4A   Section Length: " + Dec(L);
            break;
        }
        const int32_t line = b.Add(ts, s.title, img, 38, s.code);
        b.Add(line, child, 16, 16, s.code);
    }
    if (shown(TTsReport::EitPointer, a)) {
        // The position of the EIT line is not recorded, as OutputTreeIndex ends with the BAT at
        // element 8.
        X[0] += 1;
        const int32_t line = b.Add(ts, "EIT -  Event Information Table", 36, 38, Code::TableCode(0, Code::Eit));
        b.Add(line, "PID: 18  h0012 ", 16, 16, Code::TableCode(0, Code::Eit));
    }
    // User-defined tables.
    for (uint32_t j = 1; j <= 242; ++j) {
        const int64_t field = TTsReport::AreaPointerField(8 + static_cast<int>(j)); // user table j behind the EIT
        // The first zero pointer ends the list, so user tables must fill their pointer slots
        // without gaps. A table that is not accepted is only skipped: j still counts it, and the
        // codes of later tables stay tied to their slots.
        if (r.Get(field) == 0)
            break;
        TTableArea u = r.Area(field);
        if (u.Get(TTableArea::Status) != TTableArea::StatusAccepted)
            continue;
        X[0] += 1;
        const uint32_t code = Code::TableCode(0, Code::Eit + j);
        const uint32_t pid = u.Get(TTableArea::Pid) & 0x1FFF;
        const uint32_t tid = u.Get(TTableArea::TableId);
        const int32_t line = b.Add(ts, "UDT - User Defined Table", 42, 38, code);
        b.Add(line, "PID: " + Dec(pid) + "  h" + HexText(pid, 4) + "   Table Id: h" + HexText(tid, 2), 16, 16,
              code);
    }
    // PIDs.
    const uint32_t C = r.Get(TTsReport::PidCount);
    const int32_t group =
        b.Add(ts, "Elementary Streams PID: 0 ... 8191   Number of PIDs: " + Dec(C), 29, 29, Code::PidGroupCode(0));
    X[0] += 1;
    // The stored count is not relied on alone: the loop also ends at 8192, the number of possible
    // PIDs, and at the first record that does not fit in the image.
    for (uint32_t j = 0; j < C && j < 8192; ++j) {
        const TPidRecord rec = r.Pid(static_cast<int>(j + 1));
        if (!rec.Inside(0, TPidRecord::RecordSize))
            break;
        const uint32_t in = rec.Get(TPidRecord::InputPid) & 0x1FFF;
        // The field holds flags above the 13-bit PID. With 0x4064 the line shows PID 100, while
        // the tree code receives the whole word.
        const uint32_t F = rec.Get(TPidRecord::OutputPid);
        const uint32_t out = F & 0x1FFF;
        const uint32_t W = rec.Get(TPidRecord::Source);
        const uint32_t rate = rec.Get(TPidRecord::BitRate);
        AnsiString src;
        // The top four bits of the source word give its kind, the low bits its number. 0x100004D2
        // becomes "sP-1234"; 0x20000005 becomes "ASI-5", or "IN-5" on a multiformat device, where
        // inputs 4 to 6 are named differently.
        switch (W >> 28) {
        case 0:
        case 1:
            src = "sP-" + Dec(W & 0xFFFF);
            break;
        case 2:
            src = (Multiformat && (W & 0xF) >= 4 && (W & 0xF) <= 6 ? "IN-" : "ASI-") + Dec(W & 0xF);
            break;
        case 3:
            src = "from TS File";
            break;
        case 0xF:
            src = "Source: New";
            break;
        default:
            src = "Source: Unknown";
        }
        // The image tells a PID passed through unchanged (41) from a remapped one (46).
        b.Add(group,
              "New PID: " + Dec(out) + "    sPID: " + Dec(in) + "    " + src +
                  "    DR: " + IntToStrSpaced(static_cast<int32_t>(rate)) + " bit/s",
              in == out ? 41 : 46, 40, Code::PidCode(0, F));
    }
    // Tree is a member of a local object, so without the move the return would copy the whole
    // list.
    return std::move(b.Tree);
}

// Compares the sum of the PID bit rates with the highest useful rate of the output clock. Report
// is the container itself, so no extracted copy is needed.
TUsefulRate ComputeOutputUsefulRate(int32_t n, const TOutputRecord& R, const TMemoryStream& Report,
                                    const AnsiString& UsefulText)
{
    TUsefulRate u;
    const int64_t clock = (R.Flags & (1u << 22)) ? R.PllFrequency : R.NcoFrequency;
    // Flag bit 23 means that all bytes count; otherwise 188 of every 204 are useful. The division
    // comes first and drops its remainder: a clock of 10,000,000 gives 80,000,000 / 204 = 392,156,
    // times 188 = 73,725,328 bit/s.
    int64_t max = (R.Flags & (1u << 23)) ? clock * 8 : ((clock * 8) / 204) * 188;
    // The 64-bit results are limited before they are narrowed, here and for the sum, because a
    // plain cast could wrap to a wrong rate.
    max = std::clamp<int64_t>(max, INT32_MIN, INT32_MAX);
    int64_t sum = 0;
    const uint32_t count = DwordAt(Report, OutputReport::PidCount);
    for (uint32_t k = 0; k < count && k < 8192; ++k) {
        const int64_t r = OutputReport::FirstRecord + static_cast<int64_t>(k) * TPidRecord::RecordSize;
        // A count larger than the image holds ends the sum at the last complete record.
        if (r + TPidRecord::RecordSize > Report.Size())
            break;
        sum += DwordAt(Report, r + TPidRecord::BitRate);
    }
    sum = std::min<int64_t>(sum, INT32_MAX);
    u.Max = static_cast<int32_t>(max);
    u.Sum = static_cast<int32_t>(sum);
    u.MaxText = "Output - " + Dec(n) + "  " + UsefulText + ":  max " + IntToStrSpaced(u.Max) + " bit/s";
    u.SumText = "Output - " + Dec(n) + "  " + UsefulText + ":  " + IntToStrSpaced(u.Sum) + " bit/s";
    // P is the load in percent, rounded down. With Max 73,725,328 the divisor is 737,253, so a sum
    // of 70,000,000 gives 94 and the third colour. Dividing Max first avoids sum * 100, which
    // could overflow 32 bits.
    const uint32_t div = static_cast<uint32_t>(u.Max) / 100;
    // A clock below 13 Hz (nothing read back yet) gives no scale: the gauge stays green.
    const uint32_t P = div == 0 ? 0 : static_cast<uint32_t>(u.Sum) / div;
    if (P < 91)
        u.Color = 0x20C040;
    else if (P <= 93)
        u.Color = 0x00C0A0;
    else if (P <= 96)
        u.Color = 0x00F0F0;
    else if (P <= 99)
        u.Color = 0x0080FF;
    else
        u.Color = 0x0000FF;
    return u;
}
