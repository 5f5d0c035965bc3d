// The analysis of one sample: report header and source fields, format, PID
// census, the table analyzers and the text report; and the Load TS File road.
#include "analysis/TsAnalysis.h"

#include "analysis/PidIndex.h"
#include "analysis/ReportImages.h"
#include "analysis/ReportStore.h"
#include "common/DateCodec.h"
#include "common/Section.h"
#include "state/MainState.h"
#include "state/QZnet.h"
#include "state/RequestStates.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Runs one pass over the captured sample and leaves two results: a binary report image in the
// shared TsReportStream and text lines, LED colours and gauge steps sent to the view. Table areas
// lie one behind another in the image, and an analyzer sets the pointer of the table after it, so
// the order from PAT to EIT is fixed. The PAT gives the service count that sizes the PMT slots,
// and the SDT step later writes names into those slots. The EIT step comes last and sets the
// report's size. Loading a file fills the sample buffer first, then runs the same pass with
// ControllerType held at 3.
const char* TableLedName(TTableLed Led)
{
    // Indexed by the enum's value, so the order must follow TTableLed, where Eit stands before
    // Cat.
    static const char* const Names[TableLedCount] = {"PATLED", "PMTLED", "SDTLED", "NITLED", "EITLED",
                                                     "CATLED", "TDTLED", "TOTLED", "BATLED"};
    return Names[static_cast<int>(Led)];
}

uint32_t TableLedColor(TTableLed Led)
{
    // Same order as TTableLed. The bytes run blue, green, red: 0x20E040 is blue 0x20, green 0xE0,
    // red 0x40.
    static const uint32_t Colors[TableLedCount] = {0x20E040, 0x2080E0, 0xD0B020, 0xE04040, 0x20E0F0,
                                                   0xD040D0, 0x10A080, 0x408080, 0xA06090};
    return Colors[static_cast<int>(Led)];
}

namespace {

AnsiString Num(int64_t v)
{
    return std::to_string(v);
}

// An index outside the table and an empty translation both fall back to Default, so a line never
// loses its text.
AnsiString LanguageText(int Index, const char* Default)
{
    if (Index >= 0 && Index < LanguageTextCount && !LanguageTexts[Index].empty())
        return LanguageTexts[Index];
    return Default;
}

AnsiString NotFoundText() { return LanguageText(42, "Not found"); }
AnsiString NotEnoughDataText() { return LanguageText(43, "Not enought data"); }

// Rows count from 1. Row 0 or a row past the list gives one shared empty row; it is static, so the
// returned reference stays valid.
const TInGrid& InputRow(uint32_t Row)
{
    static const TInGrid Empty;
    return (Row >= 1 && Row <= static_cast<uint32_t>(InputListSize)) ? InGrid[Row] : Empty;
}

AnsiString Banner(const char* Table)
{
    const AnsiString dashes(33, '-');
    return " " + dashes + "    " + Table + " Analyzer    " + dashes;
}

// What FirstSection and ResultLines need to know of a table: the name for the banner and status
// lines, the LED to light and the complete success line.
struct TTableInfo {
    const char* Name;
    TTableLed Led;
    const char* OkLine;
};

const TTableInfo PatInfo {"PAT", TTableLed::Pat, " Result \t\t\t\tPAT Analysis OK"};
const TTableInfo PmtInfo {"PMT", TTableLed::Pmt, " Result \t\t\t\tPMT Analysis OK"};
const TTableInfo SdtInfo {"SDT", TTableLed::Sdt, " Result \t\t\t\tSDT Analyzes OK"};
const TTableInfo NitInfo {"NIT", TTableLed::Nit, " Result \t\t\t\tNIT Analysis OK"};
const TTableInfo CatInfo {"CAT", TTableLed::Cat, " Result \t\t\t\tCAT Analysis OK"};
const TTableInfo TdtInfo {"TDT", TTableLed::Tdt, " Result \t\t\t\tTDT Analysis OK"};
const TTableInfo TotInfo {"TOT", TTableLed::Tot, " Result \t\t\t\tTOT Analysis OK"};
const TTableInfo BatInfo {"BAT", TTableLed::Bat, " Result \t\t\t\tBAT Analysis OK"};
const TTableInfo EitInfo {"EIT", TTableLed::Eit, " Result \t\t\t\tEIT Analysis OK"};

const char* const ErrorFoundLine = " Result \t\t\t\tError found !";
const char* const FatalErrorLine = " Result \t\t\t\tFatal Error !";
const char* const ServiceSeparator =
    " - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -";

// Copies the counted name at `at` of a descriptor that ends at `end` (a length
// byte, then the text, cut to the descriptor and to `max`) into a service
// slot's length and text fields; gives the position after the name as its
// length byte declares it.
int64_t CopyCountedName(const TMemoryStream& rs, int64_t at, int64_t end, const TServiceSlot& svc,
                        int64_t lengthField, int64_t textField, int64_t max)
{
    // Needs at < end, otherwise the length turns negative. With at = 100, end = 110 and a length
    // byte of 20, only the 9 bytes from 101 to 109 are taken.
    const int64_t declared = std::min<int64_t>(rs.At(at), end - at - 1);
    // The local buffer below holds SdtEntryRoom bytes, so a caller's max must not exceed that.
    const int64_t kept = std::min(declared, max);
    svc.Set(lengthField, static_cast<uint32_t>(kept));
    // Copied through a buffer of our own: a write into the same image may
    // move its bytes.
    uint8_t buffer[TServiceSlot::SdtEntryRoom];
    std::memcpy(buffer, rs.Memory() + at + 1, static_cast<size_t>(kept));
    svc.WriteBytes(textField, buffer, kept);
    // Steps by the declared length, not the kept one, so a name shortened to max still leads to
    // the field that follows it.
    return at + 1 + declared;
}

// One analysis pass: the report, the view and the values every table uses.
class TAnalysisRun {
public:
    explicit TAnalysisRun(TAnalysisView& view) : v_(view), q_(QZnet), r_(q_.TsReportStream, 0) {}
    void Run();

private:
    TAnalysisView& v_;
    // Must stay declared before r_: members are initialised in this order, and r_ is built from
    // q_'s stream.
    TQZnet& q_;
    TTsReport r_;
    // Stamped into the table areas by OpenArea and AnalyzePmt. WriteHeader has to set it before
    // the first table is opened.
    uint32_t source_value_ = 0;
    // Handed to CountPIDs for the PID records. It equals source_value_ for controller types 2 and
    // 3; otherwise it is the input port, while source_value_ is the source code.
    uint32_t pid_source_ = 0;
    // Gauge position where this report's span of 100 begins; the steps passed to Gauge are added
    // to it.
    int32_t g_ = 0;

    // Table pointers are byte offsets into the report image, not addresses, so they stay right
    // when the stream moves its memory.
    uint32_t Ptr(int64_t field) const { return r_.Get(field); }
    void SetPtr(int64_t field, uint32_t value) { r_.Set(field, value); }
    void Line(const AnsiString& s) { v_.AddLine(s); }
    void Gauge(int32_t step) { v_.SetGauge(g_ + step); }

    void WriteHeader();
    // The section status lines; true when the section was accepted.
    bool StatusLines(const char* table, uint32_t status, const AnsiString& length);
    void ResultLines(const TTableInfo& info, int64_t area);
    void FatalError(int64_t area);
    // Runs one table's collection and status lines under a guard.
    template <class F> void Guarded(int64_t area, F body)
    {
        // An exception costs only the table at hand. The next table's pointer was already set when
        // the area was opened, so the analyzers after it still find their place.
        try {
            body();
        } catch (...) {
            FatalError(area);
        }
    }
    // A table's banner and its area at the table's pointer, marked with the source.
    TTableArea OpenArea(const char* table, int64_t pointer);
    // The same, and the next table's pointer set one slot past it.
    TTableArea OpenTable(const char* table, int64_t pointer, int64_t nextPointer);
    // Collects a table's first section into its area and writes the packets found at its PID.
    void CollectFirst(int32_t pid, int32_t tableId, int64_t pointer, int32_t mode, const TTableArea& area);
    // A table's first section under a guard: collected, its status written and,
    // when accepted, read by `accepted`; then the table's result.
    template <class F>
    void FirstSection(const TTableInfo& info, int32_t pid, int32_t tableId, int64_t pointer, int32_t mode,
                      const TTableArea& area, F accepted)
    {
        Guarded(area.Base, [&] {
            // Collection leaves the status in the area and the section's bytes, length and numbers
            // in the shared record. They must be read before another collection replaces them.
            CollectFirst(pid, tableId, pointer, mode, area);
            const uint32_t status = area.Get(TTableArea::Status);
            // CAT and TOT lengths keep only their 12 length bits.
            const bool masked = tableId == 0x01 || tableId == 0x73;
            if (StatusLines(info.Name, status, Num(masked ? (q_.SectionLength & 0xFFF) : q_.SectionLength)))
                accepted(q_.SectionStream.Memory());
        });
        // Outside the guard, so a table that ended in a fatal error still gets its result, read
        // from the same counter that FatalError marks.
        ResultLines(info, area.Base);
    }
    int32_t AnalyzePat();
    void AnalyzePmt(int32_t services);
    void AnalyzeSdt(int32_t services);
    void StoreServiceNames(int32_t services, int64_t sdtArea, int32_t lastSection);
    void AnalyzeSimple(const TTableInfo& info, int32_t pid, int32_t tableId, int64_t pointer, int64_t nextPointer,
                       int32_t mode);
    void AnalyzeTdt();
    void AnalyzeEit();
};

// Fills the report's header and the source record from the request state. Bits 16 to 24 hold a row
// number, bit 31 chooses how the report is named, and the low 16 bits are left to Run for the
// gauge.
void TAnalysisRun::WriteHeader()
{
    const uint32_t rs = static_cast<uint32_t>(q_.RequestState);
    WriteDayCountAt(TTsReport::AnalysisDate, NowDayCount(), q_.TsReportStream);
    uint32_t address = 0;
    AnsiString prefix;
    ParseIpAddress(q_.InputGroupIp, address, prefix);
    r_.Set(TTsReport::GroupAddress, address);
    ParseIpAddress(q_.DeviceIp, address, prefix);
    r_.Set(TTsReport::DeviceAddress, address);

    TSourceRecord record;
    // AnalyzerMode 0 analyses the input selected on screen; other modes take the row from the
    // request state.
    const uint32_t row = q_.AnalyzerMode == 0 ? static_cast<uint32_t>(SelectedIp) : (rs & 0x1FF0000u) >> 16;
    if (ControllerType == 2) {
        // Bits 16 to 19 move to bits 8 to 11. A request state of 0x00030001 gives source code
        // 0x302 here and input port 0x20000003 below.
        r_.Set(TTsReport::SourceCode, ((rs & 0xF0000u) >> 8) + 2);
        const uint32_t input = ((rs & 0xF0000u) >> 16) + 0x20000000u;
        r_.Set(TTsReport::InputPort, input);
        source_value_ = pid_source_ = input;
        // This branch and the file branch set only the record's word; its other fields keep the
        // zeros that Run wrote.
        SetDwordAt(q_.SourceRecordStream, TSourceRecord::Word, input);
    } else if (ControllerType == 3) {
        r_.Set(TTsReport::SourceCode, 3);
        source_value_ = pid_source_ = TSourceWord::File;
        SetDwordAt(q_.SourceRecordStream, TSourceRecord::Word, TSourceWord::File);
    } else {
        // Bits 16 to 23 move to bits 8 to 15, and bit 31 marks multicast: 0x00050001 with
        // multicast gives 0x80000500.
        const uint32_t code = ((rs & 0xFF0000u) >> 8) + (q_.InputMulticast ? 0x80000000u : 0);
        r_.Set(TTsReport::SourceCode, code);
        r_.Set(TTsReport::InputPort, static_cast<uint32_t>(q_.InputPort));
        const TInGrid& in = InputRow(row);
        ParseIpAddress(in.Address, record.AddressValue, prefix);
        const uint32_t port = static_cast<uint32_t>(in.Port) & 0xFFFF;
        record.WordValue = ControllerType == 0 ? TSourceWord::IpDirect(port, q_.InputMulticast)
                                               : TSourceWord::IpRemux(port, q_.InputMulticast);
        record.SetInputName(in.Name + AnsiString(13, ' '));
        record.WriteTo(q_.SourceRecordStream, 0);
        source_value_ = code;
        pid_source_ = static_cast<uint32_t>(q_.InputPort);
    }

    const uint32_t nameRow = (rs & 0x1FF0000u) >> 16;
    // A request state of 0x80070001 takes the name of input row 7; 0x00070001 gives the project
    // name followed by " - 7". A row outside the list gives an empty name.
    const AnsiString name = (rs & 0x80000000u) ? InputRow(nameRow).Name : ProjectName + " - " + Num(nameRow);
    r_.SetCountedText(TTsReport::NameLength, TTsReport::Name, name, TTsReport::NameMax);
}

// The two refusals have their own wording. The return value is true for the accepted status alone,
// and it decides whether FirstSection reads the section or AnalyzePmt counts an error.
bool TAnalysisRun::StatusLines(const char* table, uint32_t status, const AnsiString& length)
{
    const AnsiString t = table;
    if (status == TTableArea::StatusNotFound)
        Line(" " + t + " Section \t\t\t" + NotFoundText());
    else if (status == TTableArea::StatusNotEnoughData)
        Line(" " + t + " Section \t\t\t" + NotEnoughDataText() + " !");
    else
        Line(" " + t + " Section Length\t\t" + length + "   Section OK");
    return status == TTableArea::StatusAccepted;
}

// Lights the LED only when the area's error counter is zero. With errors the LED keeps the grey
// that Run gave it.
void TAnalysisRun::ResultLines(const TTableInfo& info, int64_t area)
{
    const uint32_t errors = DwordAt(q_.TsReportStream, area + TTableArea::Errors);
    if (errors == 0) {
        Line(info.OkLine);
        v_.SetLed(info.Led, TableLedColor(info.Led));
    } else {
        Line(ErrorFoundLine);
        Line(" Number of Errors \t\t\t" + Num(errors));
    }
}

// Records the failure in the area's counter as well as in the text, because ResultLines judges a
// table by that counter alone.
void TAnalysisRun::FatalError(int64_t area)
{
    Line(FatalErrorLine);
    CountTableError(area + TTableArea::Errors, q_.TsReportStream);
}

// Leaves the next pointer alone. The PMT and EIT steps use it directly, since the first needs one
// slot per service and the second has no table after it.
TTableArea TAnalysisRun::OpenArea(const char* table, int64_t pointer)
{
    Line(" ");
    Line(Banner(table));
    const TTableArea area {q_.TsReportStream, Ptr(pointer)};
    area.Set(TTableArea::SourceValue, source_value_);
    return area;
}

TTableArea TAnalysisRun::OpenTable(const char* table, int64_t pointer, int64_t nextPointer)
{
    const TTableArea area = OpenArea(table, pointer);
    // Set before anything is collected, so a table that fails or is missing still leaves its
    // successor a valid area.
    SetPtr(nextPointer, static_cast<uint32_t>(area.Base + TTableArea::SlotSize));
    return area;
}

void TAnalysisRun::CollectFirst(int32_t pid, int32_t tableId, int64_t pointer, int32_t mode, const TTableArea& area)
{
    CollectTable(pid, tableId, AnyExtension, pointer, mode);
    Line(" Number of packets at PID = " + Num(pid) + " \t" + Num(area.Get(TTableArea::Packets)));
}

int32_t TAnalysisRun::AnalyzePat()
{
    const TTableArea area = OpenTable(PatInfo.Name, TTsReport::PatPointer, TTsReport::PmtPointer);
    // Stays 0 unless an accepted PAT sets it; the PMT loop and the name search then have nothing
    // to do.
    int32_t services = 0;
    FirstSection(PatInfo, 0, 0x00, TTsReport::PatPointer, ModeCurrentOnly, area, [&](const uint8_t* sec) {
        const uint32_t tsid = TSectionHeader::ExtensionOf(sec);
        area.Set(TTableArea::Extension, tsid);
        r_.Set(TTsReport::TsId, tsid);
        Line(" Transport Stream Identifier \t\t" + Num(tsid));
        const int32_t length = q_.SectionLength;
        // A first entry for program 0 names the network PID (16).
        const uint8_t* entry = sec + TSectionHeader::Size;
        // AnalyzePmt reads service i at body offset (i - 1) * 4, so a leading network entry has to
        // be taken out or every service would be one place off.
        const bool networkEntry = GetBe16(entry) == 0 && GetPid13(entry + 2) == 0x0010;
        if (networkEntry) {
            // The section length counts 5 header bytes and the 4 CRC bytes, and the network entry
            // adds 4, which makes 13. A length of 21 leaves 8 bytes, so 2 services.
            if (length > 13) {
                // The body without the network entry, closed by a zero dword.
                const int64_t count = std::min<int64_t>(length - 13, TTableArea::BodyRoom - 4);
                area.WriteBytes(TTableArea::Body, sec + 12, count);
                // The copy above stops 4 bytes short of the body's room, which keeps space for
                // this closing dword.
                area.Set(TTableArea::Body + count, 0);
                services = (length - 13) / 4;
            } else {
                CountTableError(area.Base + TTableArea::Errors, q_.TsReportStream);
                services = 0;
            }
        } else {
            // Without a network entry only the 9 header and CRC bytes come off: a length of 21
            // gives 3 services. A length below 9 gives 0.
            services = std::max(0, (length - 9) / 4);
        }
        // Entries past the stored body do not exist.
        services = std::min<int32_t>(services, static_cast<int32_t>(TTableArea::BodyRoom / 4));
        area.Set(TTableArea::ServiceCount, static_cast<uint32_t>(services));
        Line(" Number of Services \t\t" + Num(services));
    });
    Line(" ");
    Gauge(66);
    return services;
}

// Collects one PMT per PAT entry, each into its own slot. The first slot's counter also gathers
// the section failures of the later services, so one result line covers them all.
void TAnalysisRun::AnalyzePmt(int32_t services)
{
    const int64_t p = OpenArea(PmtInfo.Name, TTsReport::PmtPointer).Base;
    const int64_t pat = Ptr(TTsReport::PatPointer);
    // One slot more than there are services: 3 services put the SDT 4 slots on. With none, the
    // slot that OpenArea has just written still lies before the SDT.
    SetPtr(TTsReport::SdtPointer, static_cast<uint32_t>(p + (services + 1) * TServiceSlot::ServiceSlotSize));
    for (int32_t i = 1; i <= services; ++i) {
        const int64_t z = p + (i - 1) * TServiceSlot::ServiceSlotSize;
        try {
            const int64_t entry = pat + TTableArea::Body + (i - 1) * 4;
            // A PAT entry is 4 bytes: the 16-bit service number, then 3 reserved bits and the
            // 13-bit PID.
            const uint32_t s = Be16At(q_.TsReportStream, entry);
            const uint32_t pid = Pid13At(q_.TsReportStream, entry + 2);
            TServiceSlot slot {q_.TsReportStream, z};
            slot.Set(TTableArea::Pid, pid);
            slot.Set(TTableArea::TableId, 2);
            slot.Set(TTableArea::SourceValue, source_value_);
            Line(" Service - " + Num(i));
            Line(" Service Identifier\t\t\t" + Num(s) + "\th " + HexText(s, 4));
            Line(" PMT PID \t\t\t" + Num(pid) + "\th " + HexText(pid, 4));
            // CollectTable writes to the area that the report's pointer names, so the PMT pointer
            // is moved to this service's slot for the call.
            SetPtr(TTsReport::PmtPointer, static_cast<uint32_t>(z));
            CollectTable(static_cast<int32_t>(pid), 2, static_cast<int32_t>(s), TTsReport::PmtPointer, ModeCurrentOnly);
            // Written after the collection and whatever its outcome, since StoreServiceNames finds
            // a slot by the low 16 bits of this field. A service without a PMT can therefore still
            // receive its name.
            slot.Set(TTableArea::Extension, s + TServiceSlot::ServiceIdMarker);
            if (!StatusLines("PMT", slot.Get(TTableArea::Status), Num(q_.SectionLength)))
                CountTableError(p + TTableArea::Errors, q_.TsReportStream);
            Line(ServiceSeparator);
        } catch (...) {
            // Caught inside the loop, so one bad service does not stop the rest, and the pointer
            // is put back below in any case.
            FatalError(p);
        }
    }
    // Must point to the first slot again before the SDT step, because StoreServiceNames counts its
    // slots from here.
    SetPtr(TTsReport::PmtPointer, static_cast<uint32_t>(p));
    ResultLines(PmtInfo, p);
    Line(" ");
    Gauge(76);
}

// Collects the SDT's first section, then the numbered ones after it into slots of their own, and
// finally passes their names to the PMT slots. The result line and the LED are settled by the
// first section.
void TAnalysisRun::AnalyzeSdt(int32_t services)
{
    const TTableArea area = OpenTable(SdtInfo.Name, TTsReport::SdtPointer, TTsReport::NitPointer);
    const int64_t d = area.Base;
    int32_t lastSection = 0;
    FirstSection(SdtInfo, 17, 0x42, TTsReport::SdtPointer, ModeCurrentOnly, area, [&](const uint8_t* sec) {
        const uint32_t onid = GetBe16(sec + TSectionHeader::Size); // original_network_id
        Line(" Original Network Id\t\t\t" + Num(onid) + "   h" + HexText(onid, 4));
        area.Set(TTableArea::Extension, TSectionHeader::ExtensionOf(sec));
        // Only an accepted first section tells how many follow.
        lastSection = q_.SectionNumbers & 0xFF;
    });

    if (lastSection > 0) {
        // Moves the NIT behind all SDT slots. With a last section number of 2, sections 0, 1 and 2
        // take three slots and the NIT starts at d + 3 slots.
        SetPtr(TTsReport::NitPointer, static_cast<uint32_t>(d + TTableArea::SlotSize + lastSection * TTableArea::SlotSize));
        for (int32_t k = 1; k <= lastSection; ++k) {
            TTableArea slot = area.Section(k);
            try {
                // Continues from the search position left by the collection before it, so no other
                // table may be collected between the first section and this loop.
                CollectNextSection(TTsReport::SdtPointer, k, ModeCurrentOnly);
                if (slot.Get(TTableArea::Status) == TTableArea::StatusAccepted) {
                    const uint8_t* sec = q_.SectionStream.Memory();
                    slot.Set(TTableArea::Extension, TSectionHeader::ExtensionOf(sec));
                    // SectionNumbers packs two bytes: the section's own number in the high one,
                    // the last section's number in the low one.
                    slot.Set(TTableArea::SectionNumber, (q_.SectionNumbers >> 8) & 0xFF);
                    slot.Set(TTableArea::LastSectionNumber, q_.SectionNumbers & 0xFF);
                }
            } catch (...) {
                // Counted in the failing section's own slot; the remaining sections are still
                // tried.
                CountTableError(slot.Base + TTableArea::Errors, q_.TsReportStream);
            }
        }
    }
    StoreServiceNames(services, d, lastSection);
    Line(" ");
    Gauge(80);
}

// Walks the stored SDT sections and copies each service's entry, type and names into the PMT slots
// with the same service number. It depends on AnalyzePmt having filled those slots and restored
// the PMT pointer.
void TAnalysisRun::StoreServiceNames(int32_t services, int64_t sdtArea, int32_t lastSection)
{
    const TMemoryStream& rs = q_.TsReportStream;
    const int64_t pmt = Ptr(TTsReport::PmtPointer);
    for (int32_t k = 0; k <= lastSection; ++k) {
        TTableArea slot {q_.TsReportStream, sdtArea + k * TTableArea::SlotSize};
        // Also covers a first section that was refused: lastSection is then 0, this one slot is
        // skipped, and no names are stored.
        if (slot.Get(TTableArea::Status) != TTableArea::StatusAccepted)
            continue;
        const int32_t length = static_cast<int32_t>(slot.Get(TTableArea::SectionLength));
        const int64_t body = slot.Base + TTableArea::Body;
        // The walk stays inside the body as stored.
        const int64_t bodyEnd =
            std::min<int64_t>(body + std::min<int64_t>(std::max(length - 9, 0), TTableArea::BodyRoom), rs.Size());
        // A length of 40 leaves 31 body bytes after taking off header and CRC, so bodyEnd is body
        // + 31 and this limit body + 29, if the section fits the stored room.
        const int64_t walkEnd = std::min<int64_t>(body + length - 11, bodyEnd);
        // The service entries start after the 2-byte original network id and one reserved byte.
        int64_t pos = body + 3;
        while (pos < walkEnd) {
            // An entry has 5 fixed bytes: service id (2), flags (1), then running state with the
            // 12-bit descriptor length (2). Without all five, its length cannot be read.
            if (pos + 5 > bodyEnd)
                break;
            const uint32_t sid = Be16At(rs, pos);
            const int64_t loop = Length12At(rs, pos + 3);
            const int64_t entryEnd = pos + 5 + loop;
            // A loop length of 18 ends the entry at pos + 23. If the body stops sooner, copying
            // and the descriptor walk use this shorter end.
            const int64_t entryStored = std::min(entryEnd, bodyEnd);
            // No break after a match: when the PAT lists a service number twice, both slots get
            // the entry.
            for (int32_t j = 1; j <= services; ++j) {
                TServiceSlot svc {q_.TsReportStream, pmt + (j - 1) * TServiceSlot::ServiceSlotSize};
                if ((svc.Get(TTableArea::Extension) & 0xFFFF) != sid)
                    continue;
                // Copied through a buffer of our own: a write into the same
                // image may move its bytes.
                uint8_t buffer[TServiceSlot::SdtEntryRoom];
                const int64_t copy = std::min<int64_t>(entryStored - pos, TServiceSlot::SdtEntryRoom);
                std::memcpy(buffer, rs.Memory() + pos, static_cast<size_t>(copy));
                svc.WriteBytes(TServiceSlot::SdtEntry, buffer, copy);
                // Needs two readable bytes for tag and length. Positions are offsets read through
                // the stream, so they survive the slot writes made inside the loop.
                for (int64_t dp = pos + 5; dp + 2 <= entryStored;) {
                    const uint8_t tag = rs.At(dp);
                    const int64_t dlen = rs.At(dp + 1);
                    const int64_t dEnd = std::min(dp + 2 + dlen, entryStored);
                    // Tag 0x48 is the DVB service descriptor: type, counted provider name, counted
                    // service name. The test makes sure that the type and the first length byte
                    // both exist.
                    if (tag == 0x48 && dp + 4 <= dEnd) {
                        svc.Set(TServiceSlot::ServiceType, rs.At(dp + 2));
                        // For a provider name of 3 and a service name of 5 characters, the
                        // descriptor length is 11: the provider's length byte lies at dp + 3, the
                        // service's at dp + 7, and dEnd is dp + 13.
                        const int64_t at = CopyCountedName(rs, dp + 3, dEnd, svc, TServiceSlot::ProviderNameLength,
                                                           TServiceSlot::ProviderName, TServiceSlot::ProviderNameMax);
                        // False when the provider name uses up the descriptor; the service name
                        // fields are then left untouched.
                        if (at < dEnd)
                            CopyCountedName(rs, at, dEnd, svc, TServiceSlot::ServiceNameLength,
                                            TServiceSlot::ServiceName, TServiceSlot::ServiceNameMax);
                    }
                    dp += 2 + dlen;
                }
            }
            if (entryEnd > bodyEnd)
                break; // an entry that runs past the body ends the walk
            pos = entryEnd;
        }
    }
}

// Serves the NIT, CAT, TOT and BAT, which need one section and no further storage. The table id
// decides whether a descriptor length is shown.
void TAnalysisRun::AnalyzeSimple(const TTableInfo& info, int32_t pid, int32_t tableId, int64_t pointer,
                                 int64_t nextPointer, int32_t mode)
{
    const TTableArea area = OpenTable(info.Name, pointer, nextPointer);
    FirstSection(info, pid, tableId, pointer, mode, area, [&](const uint8_t* sec) {
        const uint32_t d = GetLength12(sec + TSectionHeader::Size); // first descriptors loop
        // Only the NIT and BAT have a descriptors length at this place, so the CAT and TOT get no
        // extra line.
        if (tableId == 0x40)
            Line(" Network Descriptors Length\t\t" + Num(d) + "   h" + HexText(d, 4));
        else if (tableId == 0x4A)
            Line(" Bouquet Descriptors Length\t\t" + Num(d) + "   h" + HexText(d, 4));
    });
    Line(" ");
}

// Does not go through FirstSection, whose status test would turn away a section without a CRC.
// Success is carried in `found` instead of the error counter.
void TAnalysisRun::AnalyzeTdt()
{
    const TTableArea area = OpenTable(TdtInfo.Name, TTsReport::TdtPointer, TTsReport::TotPointer);
    bool found = false;
    Guarded(area.Base, [&] {
        CollectFirst(20, 0x70, TTsReport::TdtPointer, ModeEither, area);
        if (area.Get(TTableArea::Status) == TTableArea::StatusNotFound) {
            Line(" TDT Section \t\t\t" + NotFoundText());
            // Leaves `found` false, so a missing TDT also ends with the error line and its LED
            // stays grey.
            return;
        }
        // The TDT carries no CRC, so the section check always refuses it.
        Line(" TDT Section Length\t\t" + Num(q_.SectionLength & 0xFFF) + "   Section OK");
        area.Set(TTableArea::Status, TTableArea::StatusAccepted);
        // Clears what the failed CRC check may have counted, so the stored area agrees with the
        // accepted status.
        area.Set(TTableArea::Errors, 0);
        // Set last: an exception anywhere before it leaves the table reported as an error.
        found = true;
    });
    if (found) {
        Line(TdtInfo.OkLine);
        v_.SetLed(TTableLed::Tdt, TableLedColor(TTableLed::Tdt));
    } else {
        Line(ErrorFoundLine);
    }
    Line(" ");
}

// Collects no section. The PID census alone decides: packets on PID 18 count as a found EIT, and
// their number is copied from the PID record.
void TAnalysisRun::AnalyzeEit()
{
    const TTableArea area = OpenArea(EitInfo.Name, TTsReport::EitPointer);
    // Records are in ascending PID order, one per PID. At most 19 of them can lie in 0 to 18, so
    // PID 18, if present, is among the first 19.
    const int32_t records = static_cast<int32_t>(std::min<uint32_t>(r_.Get(TTsReport::PidCount), 19));
    for (int32_t k = 1; k <= records; ++k) {
        TPidRecord rec = r_.Pid(k);
        // The census stores PIDs with a marker added, so the marker belongs in the comparison too.
        if (rec.Get(TPidRecord::InputPid) == 18 + TPidRecord::PidMarker) {
            area.Set(TTableArea::Pid, rec.Get(TPidRecord::InputPid));
            area.Set(TTableArea::Status, TTableArea::StatusAccepted);
            area.Set(TTableArea::Packets, rec.Get(TPidRecord::Packets));
            break;
        }
    }
    if (area.Get(TTableArea::Status) == TTableArea::StatusNotFound) {
        Line(" EIT packet \t\t\t" + NotFoundText());
    } else {
        Line(" Number of EIT packets \t\t" + Num(area.Get(TTableArea::Packets)));
        Line(EitInfo.OkLine);
        v_.SetLed(TTableLed::Eit, TableLedColor(TTableLed::Eit));
    }
    Line(" ");
    Gauge(92);
    // The EIT area is the last one, so its end is the length of the whole report.
    r_.Set(TTsReport::Size, static_cast<uint32_t>(area.Base + TTableArea::EitAreaSize));
}

void TAnalysisRun::Run()
{
    const uint32_t rs = static_cast<uint32_t>(q_.RequestState);
    // The stop button ends a run only in a non-zero analyzer mode. A file load, with controller
    // type 3, goes on regardless.
    if (v_.StopRequested() && q_.AnalyzerMode != 0 && ControllerType != 3) {
        v_.StopGaugeTimer();
        return;
    }
    // The low 16 bits number the reports from 1. Report 2 starts at 100, so its first step shows
    // 160.
    g_ = (static_cast<int32_t>(rs & 0xFFFF) - 1) * 100;
    Gauge(60);
    // Grey is the state of a table not confirmed; the analyzers only ever change an LED on
    // success.
    for (int i = 0; i < TableLedCount; ++i)
        v_.SetLed(static_cast<TTableLed>(i), LedGrey);
    v_.SetComment("Analyzing the TS Sample ..... ");
    v_.Repaint();

    if (q_.SourceRecordStream.Size() < TSourceRecord::RecordSize)
        q_.SourceRecordStream.SetSize(TSourceRecord::RecordSize);
    ZeroStream(q_.SourceRecordStream);
    // Must come before the header and the sample format are written, since both store fields in
    // this image. It also removes statuses and error counts of the previous report.
    ZeroStream(q_.TsReportStream);
    WriteHeader();

    Gauge(62);
    AnalyzeSampleFormat();
    const int64_t u = r_.Get(TTsReport::UsableBytes);
    Line(" Sample Size \t\t\t" + Int64ToStrSpaced(u) + " Byte");
    Line(" Time Gate \t\t\t" + Int64ToStrSpaced(r_.Get(TTsReport::DurationUs) / 1000) + " ms");
    // Too little usable data ends the pass here: the page is refreshed, but no tables are read and
    // nothing is added to the source report.
    if (u <= 2000) {
        Line(" Transport Stream  ======  " + NotFoundText() + " ! " + "\t" + "============");
        v_.SourceReportChanged();
        return;
    }
    Line(" Format       \t\t\t" + Num(r_.Get(TTsReport::PacketSize)));
    const uint32_t syncErrors = r_.Get(TTsReport::SyncErrors);
    if (syncErrors == 0) {
        Line(" Synchron Error \t\t\tNot found");
    } else {
        Line(" Synchron Error \t\t\t" + Num(syncErrors));
        // Up to 3 sync errors are shown without touching the total. From 4 on they add one to it,
        // however many there are.
        if (syncErrors > 3)
            r_.Set(TTsReport::ErrorTotal, r_.Get(TTsReport::ErrorTotal) + 1);
    }

    // Static because the local guard's destructor uses it: a local class may name a static
    // variable of its function but not an automatic one.
    static TPidIndex index;
    SetActivePidIndex(&index);
    struct TIndexGuard {
        ~TIndexGuard()
        {
            // Runs on every way out, exceptions included, so no index outlives the sample bytes it
            // was made for.
            index.Invalidate();
            SetActivePidIndex(nullptr);
        }
    } indexGuard;

    // Comes before the census, which is to count the clean 188-byte packets that this writes back
    // to SampleStream.
    NormalizeTo188();
    CountPIDs(pid_source_);
    const uint32_t n = r_.Get(TTsReport::PidCount);
    Line(" Number of PIDs in the TS\t\t" + Num(n));
    // The PID records take a varying amount of room, so the PAT can be placed only once their
    // number is known. The other tables follow from this one pointer.
    r_.Set(TTsReport::PatPointer, static_cast<uint32_t>(AnalysedAreaPlacement(n, 0, 0).Pat));
    r_.Set(TTsReport::AreaDistance, n + 2);

    Gauge(64);
    const int32_t services = AnalyzePat();
    AnalyzePmt(services);
    AnalyzeSdt(services);
    AnalyzeSimple(NitInfo, 16, 0x40, TTsReport::NitPointer, TTsReport::CatPointer, ModeCurrentOnly);
    Gauge(82);
    AnalyzeSimple(CatInfo, 1, 0x01, TTsReport::CatPointer, TTsReport::TdtPointer, ModeCurrentOnly);
    Gauge(84);
    AnalyzeTdt();
    Gauge(86);
    // Shares PID 20 with the TDT and is told apart by its table id. ModeEither, because these
    // short sections have no current/next bit. The TOT does carry a CRC, so the ordinary path
    // fits.
    AnalyzeSimple(TotInfo, 20, 0x73, TTsReport::TotPointer, TTsReport::BatPointer, ModeEither);
    Gauge(88);
    AnalyzeSimple(BatInfo, 17, 0x4A, TTsReport::BatPointer, TTsReport::EitPointer, ModeCurrentOnly);
    Gauge(90);
    AnalyzeEit();

    // A full source report refuses the new entry. The text lines and LEDs already shown remain,
    // and the page is refreshed either way.
    if (!InsertTSReport(q_.SourceReportStream, q_.TsReportStream, AppendPosition)) {
        Line(" Source Report is full (256 Reports) - this Report is not stored !");
        v_.SetComment("Source Report is full - the last Report is not stored.");
    }
    v_.SourceReportChanged();
}

} // namespace

void AnalyzeTsSample(TAnalysisView& View)
{
    TAnalysisRun(View).Run();
}

bool LoadTsFileSample(const std::string& FileName, TAnalysisView& View)
{
    return LoadTsFileSample(FileName, FileName, View);
}

bool LoadTsFileSample(const std::string& FileName, const std::string& ShownName, TAnalysisView& View)
{
    TQZnet& q = QZnet;
    q.TickCount = 0;
    // O_NONBLOCK: a named pipe must not hold the window waiting for a writer;
    // only a regular file is taken.
    struct TFile {
        // Owns the descriptor, so each early return below closes it.
        int Fd;
        ~TFile()
        {
            if (Fd >= 0)
                ::close(Fd);
        }
    } file {::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    // Checks the opened descriptor rather than the name, so the file examined is the one that will
    // be read.
    struct stat st {};
    if (file.Fd < 0 || ::fstat(file.Fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        View.ClearLines();
        View.AddLine(" Cannot open  " + ShownName);
        View.SetGauge(5);
        return false;
    }
    const int64_t size = static_cast<int64_t>(st.st_size);
    // A file of 20,400,000 bytes is taken whole; one of 30,000,000 is cut to its first 20,000,000.
    const int64_t copy = size > TsFileCopyThreshold ? TsFileCopySize : size;
    View.ClearLines();
    View.AddLine(" ");
    View.AddLine(" Load Transport Stream Sample from file");
    View.AddLine(" File Name:");
    View.AddLine(" " + ShownName);
    View.AddLine(" File Size \t\t\t" + Int64ToStrSpaced(size) + " Byte");
    // Leaves before InitSourceReport, so the source report on show survives a rejected file.
    if (size < 2000) {
        View.AddLine(" File Size is very small (<2k), select another TS File ! ");
        return false;
    }
    View.AddLine(" Copy Size \t\t" + Int64ToStrSpaced(copy) + " Byte");
    View.AddLine(" ");
    View.AddLine(" Loading TS File ....");
    View.AddLine(" ");
    View.SetGaugeMaximum(100);
    View.SetGaugeColor(0xF82020);
    View.SetGauge(10);
    // WriteHeader and Run read the row, the report number and the gauge base from this value, so
    // it is set before the analysis.
    q.RequestState = rsTsFileAnalysis;
    View.Repaint();

    // The file's bytes go straight into the sample buffer, which keeps its
    // memory from load to load. WorkStream takes the sample's size; a plain
    // stream is analysed where it lies, so WorkStream only grows for device
    // frames, which are unwrapped into it.
    if (q.SampleStream.ReadFromDescriptor(file.Fd, copy) != copy) {
        // The position stands for the number of bytes captured; after a short read it goes back to
        // 0 so the partial data does not count as a sample.
        q.SampleStream.SetPosition(0);
        View.AddLine(" Cannot open  " + ShownName);
        View.SetGauge(5);
        return false;
    }
    if (q.WorkStream.Size() > copy || SampleHoldsDeviceFrames())
        q.WorkStream.SetSize(copy);
    View.SetComment(ShownName + " file loaded.");
    View.SetGauge(25);
    ::close(file.Fd);
    // Keeps the destructor from closing the number a second time, when it could already belong to
    // another open file.
    file.Fd = -1;

    // A file of exactly 2000 bytes passes the size test above but is not analysed; the call still
    // returns true.
    if (copy > 2000) {
        View.AddLine(" ");
        View.AddLine(" <<<<<<<<<<<<<<<       Report - 1\t>>>>>>>>>>>>>>>");
        View.AddLine(" Transport Stream Name \t\tTS from File");
        // Done only after the whole read has succeeded, so a failed load does not cost the
        // operator the previous reports.
        InitSourceReport(q.SourceReportStream, 1000000);
        struct TControllerGuard {
            // Takes the value when the guard is created, so the guard must come before the
            // assignment below. The old type returns even if the analysis throws.
            int32_t Saved = ControllerType;
            ~TControllerGuard() { ControllerType = Saved; }
        } guard;
        // Makes WriteHeader mark the source as a file and makes Run ignore the stop button.
        ControllerType = 3;
        AnalyzeTsSample(View);
    }
    View.SetGauge(100);
    View.SetGaugeColor(0x20E040);
    View.SetComment("Analyzer Process finished.");
    return true;
}
