/*
 * Turns the source report container into plain tree lines. BuildSourceReportTree copies one TS
 * report at a time into Work, lays a TTsReport view over it and lets the Add functions append
 * source, services, tables and PIDs in that order, which is also the display order. References
 * returned by TTreeLine::Add point into the parent's child vector, so each must be finished with
 * before the same parent gets another child. The clamped service count is worked out once per TS
 * and shared by the service and table steps.
 */
#include "analysis/SourceTree.h"

#include "analysis/NameTables.h"
#include "analysis/ReportImages.h"
#include "analysis/ReportStore.h"
#include "common/Section.h"

#include <algorithm>
#include <cstdio>

namespace {
namespace Code = TTreeItemCode;
namespace Img = TreeImage;
using R = TTsReport;
using A = TTableArea;
using S = TServiceSlot;

constexpr int32_t MaxTsReports = 256;
// Service numbers fill eight bits of the item code, so the limit must stay below 256 or they would
// run into the neighbouring bits.
constexpr int32_t MaxServices = 250;
constexpr uint32_t MaxNameChars = 40;
constexpr uint32_t MaxServiceNameBytes = 255;
constexpr int64_t MaxPmtBody = 0x400;
// PIDs are 13 bits wide, which makes 8192 the number of different values.
constexpr uint32_t MaxPids = 8192;

AnsiString Dec(int64_t v) { return std::to_string(v); }
// Shows the dword as signed: 0xFFFFFFFF gives -1.
AnsiString Signed(uint32_t v) { return std::to_string(static_cast<int32_t>(v)); }

// The highest byte comes first: 0xEF010203 gives 239.1.2.3.
AnsiString IpText(uint32_t a)
{
    return Dec(a >> 24) + "." + Dec((a >> 16) & 0xFF) + "." + Dec((a >> 8) & 0xFF) + "." + Dec(a & 0xFF);
}

// Number of PAT entries shown: the PAT area's count, at most 250.
int32_t ServiceCount(const TTsReport& ts)
{
    // Read as signed, a count of 0x80000000 or more turns negative and is clamped to 0. The area's
    // status is not looked at here, so services and PMT lines can appear while AddTables leaves
    // the PAT line out.
    const int32_t sc = static_cast<int32_t>(ts.Area(R::PatPointer).Get(A::ServiceCount));
    return std::clamp(sc, 0, MaxServices);
}

// Adds the TS line to root and hands it back through tsLine. That pointer is good only until root
// gets its next child, because the vector may then move its elements.
void AddSourceLines(TTreeLine& root, const TTsReport& ts, uint32_t n, bool multiformat, TTreeLine*& tsLine)
{
    const uint32_t sourceCode = ts.Get(R::SourceCode);
    // The low two bits select the kind of source; for ASI, bits 8-11 hold the input number.
    const uint32_t kind = sourceCode & 3;
    const AnsiString tsText = "TS-" + Dec(n) + "   TS Identifier: " + Signed(ts.Get(R::TsId));
    if (kind == R::SourceCodeFile) {
        tsLine = &root.Add(tsText, Img::Ts, Img::None, Code::TsCode(n));
        // This line gets a code of kind 0, so selecting it names no TS, unlike the source lines
        // below, which repeat the code of their TS.
        tsLine->Add("Source: TS File", Img::SourceFile, Img::SourceFile, Code::FileSourceCode(n));
        return;
    }
    AnsiString name = ts.NameText();
    if (name.size() > MaxNameChars)
        name.resize(MaxNameChars);
    tsLine = &root.Add(tsText + "   Name: " + name, Img::Ts, Img::SelectedTs, Code::TsCode(n));
    if (kind == R::SourceCodeAsi) {
        const uint32_t i = (sourceCode >> 8) & 0xF;
        AnsiString text;
        // On multiformat hardware inputs 4 to 6 are shown as IP1 to IP3: input 5 reads "Input - 5
        // ( IP2 )", and without the flag "ASI Input - 5". Inputs 0 and 9 to 15 fall through to the
        // question mark.
        if (multiformat && i >= 4 && i <= 6)
            text = "Source: Input - " + Dec(i) + "   ( IP" + Dec(i - 3) + " )";
        else if (i >= 1 && i <= 8)
            text = "Source: ASI Input - " + Dec(i);
        else
            text = "Source: ASI Input - ?";
        tsLine->Add(text, Img::SourceAsi, Img::SourceAsi, Code::TsCode(n));
        return;
    }
    // Any kind not handled above ends up here, so the second label also serves as the default.
    const AnsiString label = kind == R::SourceCodeIp ? "Source: IP     IP Address: " : "Source: IP -> D  IP Address: ";
    tsLine->Add(label + IpText(ts.Get(R::GroupAddress)) + "  Port Number: " +
                    IntToStrSpaced(static_cast<int32_t>(ts.Get(R::InputPort))),
                Img::SourceIp, Img::SourceIp, Code::TsCode(n));
}

// The elementary streams of a service's PMT body, each as a child of the
// service line. Reads past the end of the image give zero bytes; the walk
// always advances and ends inside the 1 KB body room.
void AddElementaryStreams(TTreeLine& service, const TMemoryStream& w, const TServiceSlot& slot, uint32_t code)
{
    const int64_t body = slot.Base + S::Body;
    service.Add("PCR PID: " + Dec(PmtPcrPid(w, body)), Img::PcrPid, Img::PcrPid, code);

    // The stored length is capped at the body room: 0x2000 becomes 0x400, which puts end at body +
    // 1013. A length with its top bit set turns negative and puts end before the body.
    const int64_t P = std::min<int64_t>(static_cast<int32_t>(slot.Get(S::SectionLength)), MaxPmtBody);
    const int64_t end = body + P - 11;
    WalkPmtStreams(w, PmtFirstStream(w, body), end, true, [&](const TPmtStream& e) {
        int32_t image = 0;
        AnsiString name;
        StreamTypeName(static_cast<int32_t>(e.StreamType), image, name);
        AnsiString text = "PID " + Dec(e.Pid) + "   " + name;
        // Stream types 3 and 4 are MPEG audio, the ones searched for a language. The shortest
        // entry that can hold it takes six bytes, two of header and four of content, hence more
        // than 5.
        if ((e.StreamType == 3 || e.StreamType == 4) && e.InfoLength > 5) {
            int64_t q = e.Info();
            while (q < e.Next()) {
                const uint8_t tag = w.At(q);
                const uint8_t length = w.At(q + 1);
                // Stepping over tag and length first means that even a descriptor of length 0
                // moves q by two, so the loop ends.
                q += 2;
                // Tag 0x0A is the ISO 639 language descriptor: three letters and an audio type
                // byte. The letters are shown, as in "(eng)", and the step of 4 skips the type as
                // well. Several such descriptors add several groups.
                if (tag == 0x0A && length == 4) {
                    text += "  (";
                    text.push_back(static_cast<char>(w.At(q)));
                    text.push_back(static_cast<char>(w.At(q + 1)));
                    text.push_back(static_cast<char>(w.At(q + 2)));
                    text += ")";
                    q += 4;
                } else {
                    q += length;
                }
            }
        }
        service.Add(text, image, image, code);
    });
}

void AddServices(TTreeLine& tsLine, const TMemoryStream& w, const TTsReport& ts, uint32_t n, int32_t sc)
{
    for (int32_t k = 1; k <= sc; ++k) {
        // Slots are numbered from 1, and the same k goes into the item code, so a selected line
        // leads back to its slot.
        const TServiceSlot slot = ts.Service(k);
        const uint32_t sid = slot.Get(S::Extension) & 0xFFFF;
        const int32_t st = static_cast<int32_t>(slot.Get(S::ServiceType));
        int32_t image = 0;
        AnsiString typeName;
        ServiceTypeName(st, image, typeName);
        const AnsiString typeText = "   Service Type: " + Dec(st) + " - " + typeName;
        AnsiString nameText;
        if (slot.Valid()) {
            const uint32_t length = std::min(slot.Get(S::ServiceNameLength), MaxServiceNameBytes);
            AnsiString raw;
            // The stored length alone is not relied on: the loop also stops where the name would
            // leave the slot's extent.
            for (uint32_t i = 0; i < length && slot.Inside(S::ServiceName + i, 1); ++i)
                raw.push_back(static_cast<char>(w.At(slot.Base + S::ServiceName + i)));
            // The three leading blanks keep nameText non-empty whenever a name length is stored,
            // even if the converted text is empty. The fallback below therefore means an invalid
            // slot or a length of 0.
            if (length != 0)
                nameText = "   " + DvbTextToAnsi(raw);
        }
        if (nameText.empty()) {
            nameText = "   Service Description Table (SDT) not found !";
            // Replaces the image chosen by service type, so a service without a name stands out;
            // the type itself is still given in the PMT PID line.
            image = Img::ServiceNoName;
        }
        // The child lines carry this code too, so selecting one of them means the service. TS 2,
        // service 3 gives 0x32002.
        const uint32_t code = Code::ServiceCode(n, static_cast<uint32_t>(k));
        TTreeLine& service = tsLine.Add("Service Id: " + Dec(sid) + nameText, image, Img::SelectedService, code);
        service.Add("PMT PID: " + Signed(slot.Get(S::Pid)) + typeText, Img::Pmt, Img::Pmt, code);
        if (slot.Valid())
            AddElementaryStreams(service, w, slot, code);
    }
}

void AddTables(TTreeLine& tsLine, const TMemoryStream& w, const TTsReport& ts, uint32_t n, int32_t sc)
{
    // Folds both conditions, area present and status accepted, into a single Valid() test: a table
    // that was not accepted comes back as an empty area.
    auto collected = [&](int64_t pointer) {
        const TTableArea a = ts.Area(pointer);
        return a.Valid() && a.Get(A::Status) == A::StatusAccepted ? a : TTableArea();
    };
    // Detail lines take over the code of their table, so a click on either selects the same table.
    auto info = [](TTreeLine& table, AnsiString text) {
        table.Add(std::move(text), Img::Info, Img::Info, table.Code);
    };

    if (const TTableArea pat = collected(R::PatPointer); pat.Valid()) {
        const uint32_t x = pat.Get(A::Extension);
        TTreeLine& t =
            tsLine.Add("PAT -  Program Association Table", Img::Pat, Img::SelectedTable, Code::TableCode(n, Code::Pat));
        info(t, "PID: 0   TS Identifier: " + Signed(x) + "   h" + Hex4(x) + "   Number of Services: " + Dec(sc));
        for (int32_t i = 0; i < sc; ++i) {
            // A PAT entry is four bytes, a 16-bit program number and then a 13-bit PID after three
            // reserved bits; entry 2 thus starts 8 bytes into the body.
            const int64_t e = pat.Base + A::Body + 4 * i;
            const uint32_t program = Be16At(w, e);
            const uint32_t pmtPid = Pid13At(w, e + 2);
            t.Add("Service Identifier: " + Dec(program) + "   h" + Hex4(program) + "   PMT PID: " + Dec(pmtPid) +
                      "   h" + Hex4(pmtPid),
                  Img::PatEntry, Img::PatEntry, t.Code);
        }
    }
    // PMT lines come from the service slots, not from a table area, so they depend on the service
    // count alone.
    if (sc != 0) {
        TTreeLine& t = tsLine.Add("PMT -  Program Map Tables", Img::Pmt, Img::Pmt, Code::TableCode(n, Code::Pmt));
        for (int32_t k = 1; k <= sc; ++k) {
            const TServiceSlot slot = ts.Service(k);
            const uint32_t pid = slot.Get(S::Pid);
            const uint32_t sid = slot.Get(S::Extension) & 0xFFFF;
            // Each line has a code of its own, with the slot number in the top byte: TS 1, slot 3
            // gives 0x03023001.
            t.Add("PMT PID: " + Signed(pid) + "   h" + Hex4(pid) + "   Service Id: " + Dec(sid) + "   h" + Hex4(sid),
                  Img::Pmt, Img::SelectedTable, Code::PmtCode(n, static_cast<uint32_t>(k)));
        }
    }
    if (const TTableArea sdt = collected(R::SdtPointer); sdt.Valid()) {
        const uint32_t x16 = sdt.Get(A::Extension) & 0xFFFF;
        // In an SDT section the original network id is the first field after the common section
        // header, so it is read from the start of the body.
        const uint32_t on = Be16At(w, sdt.Base + A::Body);
        TTreeLine& t =
            tsLine.Add("SDT -  Service Description Table", Img::Sdt, Img::SelectedTable, Code::TableCode(n, Code::Sdt));
        info(t, "PID: 17  h0011   Table Id: h42   TS Id: " + Dec(x16) + "   h" + Hex4(x16));
        info(t, "Original Network Id: " + Dec(on) + "   h" + Hex4(on));
    }
    if (const TTableArea nit = collected(R::NitPointer); nit.Valid()) {
        const int32_t x = static_cast<int32_t>(nit.Get(A::Extension));
        TTreeLine& t =
            tsLine.Add("NIT -  Network Information Table", Img::Nit, Img::SelectedTable, Code::TableCode(n, Code::Nit));
        AnsiString text = "PID: 16  h0010   Table Id: h40";
        // A value with its top bit set counts as no network id and is left out of the text.
        if (x >= 0)
            text += "   Network Id: " + Dec(x) + "   h" + Hex4(static_cast<uint32_t>(x));
        info(t, text);
    }
    // Describes the tables that differ only in area, code, image and wording; their order in the
    // array below is their order in the tree.
    struct Simple {
        int64_t pointer;
        uint32_t type;
        int32_t image;
        const char* title;
        const char* head;
        bool mask12;
    };
    const Simple simple[] = {
        {R::CatPointer, Code::Cat, Img::Cat, "CAT -  Conditional Access Table",
         "PID: 1  h0001   Table Id: h01   Section Length: ", false},
        {R::TdtPointer, Code::Tdt, Img::Tdt, "TDT -  Time and Date Table",
         "PID: 20  h0014   Table Id: h70   Section Length: ", true},
        {R::TotPointer, Code::Tot, Img::Tot, "TOT -  Time Offset Table",
         "PID: 20  h0014   Table Id: h73   Section Length: ", false},
        {R::BatPointer, Code::Bat, Img::Bat, "BAT -  Bouquet Association Table",
         "PID: 17  h0011   Table Id: h4A   Section Length: ", false},
    };
    for (const Simple& s : simple) {
        if (const TTableArea a = collected(s.pointer); a.Valid()) {
            const uint32_t l = a.Get(A::SectionLength);
            TTreeLine& t = tsLine.Add(s.title, s.image, Img::SelectedTable, Code::TableCode(n, s.type));
            // With mask12 only the 12 bits of a section length are shown, so 0x7005 reads 5. The
            // other tables print the stored dword as a signed number.
            info(t, s.head + (s.mask12 ? Dec(l & 0xFFF) : Signed(l)));
        }
    }
    if (const TTableArea eit = collected(R::EitPointer); eit.Valid()) {
        TTreeLine& t =
            tsLine.Add("EIT -  Event Information Table", Img::Eit, Img::SelectedTable, Code::TableCode(n, Code::Eit));
        info(t, "PID: 18  h0012 ");
    }
}

AnsiString PidSourceText(uint32_t word, bool multiformat)
{
    // The top four bits choose the text and the low bits supply its number: 0x20000005 gives
    // "IN-5" with the multiformat flag and "ASI-5" without it, 0x100004D2 gives "P: 1234".
    switch (word >> 28) {
    case 0:
    case 1:
        return "P: " + Dec(word & 0xFFFF);
    case 2: {
        const uint32_t i = word & 0xF;
        return (multiformat && i >= 4 && i <= 6 ? "IN-" : "ASI-") + Dec(i);
    }
    case 3:
        return "from TS File";
    case 0xF:
        return "Source: New";
    default:
        return "Source: Unknown";
    }
}

void AddPids(TTreeLine& tsLine, const TMemoryStream& w, const TTsReport& ts, uint32_t n, bool multiformat)
{
    const uint32_t count = ts.Get(R::PidCount);
    // The heading shows the stored count as it is, so it can name more PIDs than there are lines
    // below it.
    TTreeLine& group = tsLine.Add("Elementary Streams PID: 0 ... 8191   Number of PIDs: " + Signed(count),
                                  Img::PidGroup, Img::PidGroup, Code::PidGroupCode(n));
    // Taken once from the first record and repeated in each PID line of this TS.
    const AnsiString source =
        PidSourceText(ts.Pid(1).Get(TPidRecord::SourceRecord + TSourceRecord::Word), multiformat);
    // Only the records the image holds, and never more than there are PIDs.
    const int64_t room = std::max<int64_t>(0, (w.Size() - ts.Base - R::FirstPidRecord) / TPidRecord::RecordSize);
    const int64_t shown = std::min<int64_t>({static_cast<int64_t>(count), room, MaxPids});
    for (int64_t j = 1; j <= shown; ++j) {
        const TPidRecord rec = ts.Pid(static_cast<int>(j));
        // The 13-bit mask also keeps the PID inside bits 16-28 of the item code, clear of the
        // output and group flags. TS 1, PID 0x100 gives 0x01004001.
        const uint32_t pid = rec.Get(TPidRecord::InputPid) & 0x1FFF;
        const uint32_t rate = rec.Get(TPidRecord::BitRate);
        group.Add("PID: " + Dec(pid) + "  h" + Hex4(pid) + "     " + source + "     DR: " +
                      IntToStrSpaced(static_cast<int32_t>(rate)) + " bit/s",
                  Img::PidLine, Img::SelectedPid, Code::PidCode(n, pid));
    }
}

// Counts the line itself plus everything below it, so a line without children gives 1.
size_t CountLines(const TTreeLine& line)
{
    size_t n = 1;
    for (const TTreeLine& c : line.Children)
        n += CountLines(c);
    return n;
}
} // namespace

AnsiString Hex4(uint32_t value)
{
    return HexText(value, 4);
}

std::vector<TTreeLine> BuildSourceReportTree(TMemoryStream& Container, TMemoryStream& Work, bool multiformatSelected)
{
    // Only a holder for the top-level lines; its own text and code are never shown, as just its
    // children are returned.
    TTreeLine root;
    root.Add("Quaventor Report", Img::Title, Img::Title, Code::None);
    const int32_t count = std::min(CountTSReports(Container), MaxTsReports);
    root.Add("Number of Source Transport Streams: " + Dec(count), Img::TsCount, Img::TsCount, Code::None);
    for (int32_t n = 1; n <= count; ++n) {
        // Ends the tree at the first report that cannot be extracted. Lines built so far stay, and
        // the number line above still gives the container's count.
        if (ExtractTSReport(Container, Work, n) != n)
            break;
        // The view reads from Work, which the next extraction fills anew, so it is created again
        // in each pass and must not be kept beyond it.
        const TTsReport ts(Work, 0);
        const uint32_t tsNumber = static_cast<uint32_t>(n);
        TTreeLine* tsLine = nullptr;
        AddSourceLines(root, ts, tsNumber, multiformatSelected, tsLine);
        const int32_t sc = ServiceCount(ts);
        AddServices(*tsLine, Work, ts, tsNumber, sc);
        // A heading only: the table lines that follow are its siblings, not its children, and it
        // carries no item code.
        tsLine->Add("Tables", Img::Info, Img::Info, Code::None);
        AddTables(*tsLine, Work, ts, tsNumber, sc);
        AddPids(*tsLine, Work, ts, tsNumber, multiformatSelected);
    }
    // A member of a local is not moved on its own when returned; without std::move the whole tree
    // would be copied.
    return std::move(root.Children);
}

size_t CountTreeLines(const std::vector<TTreeLine>& lines)
{
    // Starts at 0 because the vector has no line of its own; an empty tree gives 0.
    size_t n = 0;
    for (const TTreeLine& l : lines)
        n += CountLines(l);
    return n;
}
