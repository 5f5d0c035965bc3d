/*
 * Writes the PMT cells of a table report according to the editor's mode, and turns a stored cell
 * back into grid text. ApplyPMTEditor stores the mode, trims PAT rows that have no cell, and then
 * either compiles the grid into one cell or rebuilds the PMT area from the constructed TS. The
 * automatic path can go on to number service ids, number PMT PIDs and remap, in that order; the
 * remap also yields the PID filter program and the ES table. PAT row i and PMT cell i belong
 * together throughout, so a change to one side has to keep the other in step.
 */
#include "construction/PmtEditor.h"

#include "analysis/NameTables.h"
#include "common/BigEndian.h"
#include "common/Section.h"
#include "common/StreamHelpers.h"
#include "construction/DevicePrograms.h"
#include "construction/EsTable.h"
#include "construction/OutputEdits.h"
#include "construction/TableReport.h"
#include "state/MainState.h"

#include <algorithm>
#include <cstring>

namespace TR = TTableReport;
namespace SP = TStreamParameters;
using namespace TPmtCell;

namespace {

constexpr int64_t MaxBody = MaxCompiledSection - 9; // body bytes of the longest section
constexpr uint32_t HighestPid = 0x1FFE;
constexpr uint32_t LowestRemappedPid = 0x20;        // 0..0x1F are the PSI/SI PIDs
// Service i owns the PIDs from start + 50 * i: the PMT on the first one, its streams on those that
// follow.
constexpr uint32_t PidsPerService = 50;

// A PMT cell's body decoded: the stream offsets are relative to the body.
struct TPmtCellBody {
    uint32_t Pcr = 0;
    uint32_t ProgramInfoLength = 0;
    std::vector<TPmtStream> Streams;
};

// The section length also counts the 5 bytes between the length field and the PCR PID and the 4
// CRC bytes, which are not part of the body. A length of 18 leaves 9 body bytes, and anything
// below 9, such as the 0 of an empty cell, gives 0.
int64_t BodyLength(const TMemoryStream& r, int64_t cell)
{
    const int64_t L = DwordAt(r, cell + TR::HeaderSectionLength);
    return std::clamp<int64_t>(L - 9, 0, BodyRoom);
}

// The PMT body of a cell, walked as far as its section length says and never
// beyond the 1024 bytes of the body.
TPmtCellBody ReadBody(const TMemoryStream& r, int64_t cell)
{
    TPmtCellBody b;
    const int64_t body = cell + TR::AreaBody;
    // The span runs to the end of the report rather than of the cell, so it is the end value below
    // that keeps the walk inside this cell's body.
    const bool inside = body >= 0 && body < r.Size();
    const TByteSpan s {inside ? r.Memory() + body : nullptr, inside ? static_cast<size_t>(r.Size() - body) : 0};
    // The second limit is one past the last offset at which EntrySize bytes still fit into the
    // body room.
    const int64_t end = std::min(BodyLength(r, cell), BodyRoom - TPmtBody::EntrySize + 1);
    b.Pcr = PmtPcrPid(s, 0);
    b.ProgramInfoLength = Length10At(s, TPmtBody::ProgramInfoLength);
    WalkPmtStreams(s, PmtFirstStream(s, 0), end, false, [&](const TPmtStream& e) { b.Streams.push_back(e); });
    return b;
}

// Pairs hold the input PID in the low half and the PID given by the remap in the high half:
// 0x01000050 stands for input PID 0x50 sent as 0x100. A high half of 0 means no new PID was given.
uint32_t Low13(uint32_t pair) { return pair & 0x1FFF; }
uint32_t High(uint32_t pair) { return pair >> 16; }
uint32_t WithHigh(uint32_t pair, uint32_t high) { return (pair & 0xFFFF) | (high << 16); }

// Returning false lets a caller report and leave in one statement; why may be null when the reason
// is not wanted.
bool Fail(AnsiString* why, const AnsiString& text)
{
    if (why)
        *why = text;
    return false;
}

// Resizes the PMT area to cells 4 KB cells, moving what follows it.
bool ResizePmtArea(TMemoryStream& r, int32_t cells)
{
    // The area has no size field: it reaches from the PMT pointer to the SDT pointer, both counted
    // from BlockStart.
    const uint32_t pmt = DwordAt(r, TR::PmtPointer), sdt = DwordAt(r, TR::SdtPointer);
    const int64_t p = static_cast<int64_t>(pmt) + TR::BlockStart;
    const int64_t s = static_cast<int64_t>(sdt) + TR::BlockStart;
    // Checked before the first change, so a refusal leaves the report as it was.
    if (pmt == 0 || sdt < pmt || s > r.Size())
        return false;
    const int64_t want = TR::PmtCellSize * cells;
    const int64_t grow = want - (s - p);
    std::vector<uint8_t>& b = r.Bytes();
    // Everything from the SDT on is set aside, because the report is now cut at the start of the
    // PMT area. The cells are then grown anew from zeros, so no old PMT content survives a resize,
    // even at an unchanged size.
    std::vector<uint8_t> tail(b.begin() + s, b.end());
    b.resize(static_cast<size_t>(p));
    b.resize(static_cast<size_t>(p + want), 0);
    b.insert(b.end(), tail.begin(), tail.end());
    r.SetPosition(0);
    SetDwordAt(r, TR::EndOfData, static_cast<uint32_t>(r.Size()));
    // Pointers from the SDT slot on move with their tables. A pointer of 0 marks an absent table
    // and has to stay 0. Going from 3 to 5 cells of 4 KB adds 8192; shrinking makes grow negative,
    // hence the signed sum.
    for (int64_t at = TR::SdtPointer; at <= TR::LastPointerSlot; at += 4)
        if (const uint32_t v = DwordAt(r, at))
            SetDwordAt(r, at, static_cast<uint32_t>(static_cast<int64_t>(v) + grow));
    return true;
}

// Cuts the PAT entries of the table report down to the first slots rows, the
// rows that have a PMT slot behind them; one line for each entry left out.
std::vector<AnsiString> DropPatRowsWithoutPmtSlot(TMemoryStream& r, int32_t slots)
{
    std::vector<AnsiString> lines;
    const int32_t n = PatEntryCount(r);
    const int64_t a = TableAreaOffset(r, TR::PatPointer);
    if (a < 0 || n <= slots)
        return lines;
    // With 3 slots and 5 entries, rows 4 and 5 are reported and cleared. Their values are read
    // before the clear, as the message needs them.
    for (int32_t i = slots; i < n; ++i) {
        const int64_t e = a + TR::AreaBody + 4 * static_cast<int64_t>(i);
        const uint32_t sid = static_cast<uint32_t>(r.At(e)) << 8 | r.At(e + 1);
        const uint32_t pid = (static_cast<uint32_t>(r.At(e + 2)) << 8 | r.At(e + 3)) & 0x1FFF;
        lines.push_back("PAT row " + std::to_string(i + 1) + " (Service Id " + std::to_string(sid) + ", PMT PID " +
                        std::to_string(pid) + ") has no service in the constructed TS: left out, no PMT made !");
        if (InsideImage(r, e, 4))
            std::memset(r.Memory() + e, 0, 4);
    }
    // The entry count drops to the slot count, while the service count is lowered just when it is
    // above that, since it may already be smaller.
    SetDwordAt(r, a + TR::HeaderPatEntries, static_cast<uint32_t>(slots));
    if (DwordAt(r, a + TR::HeaderPatServices) > static_cast<uint32_t>(slots))
        SetDwordAt(r, a + TR::HeaderPatServices, static_cast<uint32_t>(slots));
    return lines;
}

// The PAT rows left out lead the editor's messages, the apply fails and its
// panel names the last refusal.
TPmtEditorResult Refusing(TPmtEditorResult res, const std::vector<AnsiString>& rows)
{
    // Inserted at the front so that back() below still names the latest refusal of the apply
    // itself; with no such refusal it names the last row left out.
    res.Messages.insert(res.Messages.begin(), rows.begin(), rows.end());
    if (res.Ok && rows.empty())
        return res;
    // A row left out counts as a failed apply even if the remaining work went through, and the
    // refusal replaces the panel text and colour set earlier.
    res.Ok = false;
    if (!res.Messages.empty()) {
        res.PanelText = res.Messages.back();
        res.PanelColour = ColourRefused;
    }
    return res;
}

} // namespace

bool AutoServiceIds(TMemoryStream& Report, AnsiString* why)
{
    // PAT rows and cells are handled in pairs, so the smaller count decides how many services get
    // an id.
    const int32_t n = std::min(PatEntryCount(Report), PmtCellCount(Report));
    const uint32_t start = DwordAt(Report, SP::StartServiceId);
    // The last id is tested before anything is written, in 64 bits so that the sum cannot wrap.
    // Start 65000 with 3 services would reach 66000 and is refused as a whole.
    if (n > 0 && static_cast<uint64_t>(start) + 500ull * static_cast<uint64_t>(n - 1) > 0xFFFF)
        return Fail(why, "Automatic service ids from " + std::to_string(start) + " exceed 65535 for " +
                             std::to_string(n) + " services !");
    const int64_t a = TableAreaOffset(Report, TR::PatPointer);
    uint32_t sid = start;
    // The id advances for a skipped cell too, which ties it to the row: row i gets start + 500 *
    // i.
    for (int32_t i = 0; i < n; ++i, sid += 500) {
        const int64_t c = PmtCellOffset(Report, i);
        if (c < 0)
            continue;
        // The id lives in four places, the PAT entry and three spots of the cell, and they have to
        // agree. ServiceIdWord shares its dword with other data, so its upper half is kept.
        PutBe16(Report.Bytes(), static_cast<size_t>(a + TR::AreaBody + 4 * static_cast<int64_t>(i)), sid);
        SetDwordAt(Report, c + ServiceIdWord, (DwordAt(Report, c + ServiceIdWord) & 0xFFFF0000u) | sid);
        PutBe16(Report.Bytes(), static_cast<size_t>(c + SdtEntry), sid);
        SetDwordAt(Report, c + TR::HeaderExtension, sid);
    }
    return true;
}

bool AutoPMTPIDs(TMemoryStream& Report, bool fullRemapping, AnsiString* why)
{
    // RemapPMTSections hands out PMT PIDs from the same start value and with the same spacing, so
    // numbering them here would be done twice.
    if (fullRemapping)
        return true;
    const int32_t n = std::min(PatEntryCount(Report), PmtCellCount(Report));
    const uint32_t start = DwordAt(Report, SP::StartPmtPid);
    // Covers the PMT PIDs alone; room for the streams is checked by the remap. Start 8000 with 5
    // services reaches 8200, above 8190, and is refused before any write.
    if (n > 0 && (start < LowestRemappedPid ||
                  static_cast<uint64_t>(start) + PidsPerService * static_cast<uint64_t>(n - 1) > HighestPid))
        return Fail(why, "Automatic PMT PIDs from " + std::to_string(start) + " leave the PID range for " +
                             std::to_string(n) + " services !");
    const int64_t a = TableAreaOffset(Report, TR::PatPointer);
    uint32_t pid = start;
    for (int32_t i = 0; i < n; ++i, pid += PidsPerService) {
        const int64_t c = PmtCellOffset(Report, i);
        if (c < 0)
            continue;
        // The + 2 skips the service id of the PAT entry. The PID goes into the entry and both cell
        // fields, so that PAT and PMT name the same one.
        PutBe16(Report.Bytes(), static_cast<size_t>(a + TR::AreaBody + 4 * static_cast<int64_t>(i) + 2), pid);
        SetDwordAt(Report, c + PmtPidCopy, pid);
        SetDwordAt(Report, c + TR::HeaderPid, pid);
    }
    return true;
}

void SortPidFilterEntries(TMemoryStream& Program, int key)
{
    // The stored count is not relied on alone: a program of 274 bytes has room for 3 entries after
    // its 256-byte head, so a count of 10 is read as 3.
    const int64_t present = std::max<int64_t>(0, (Program.Size() - 256) / 6);
    const int64_t count = std::min<int64_t>(DwordAt(Program, 188), present);
    struct E {
        uint16_t in, out, port;
    };
    std::vector<E> e;
    for (int64_t k = 0; k < count; ++k) {
        const int64_t o = 256 + 6 * k;
        e.push_back({static_cast<uint16_t>(Program.At(o) | Program.At(o + 1) << 8),
                     static_cast<uint16_t>(Program.At(o + 2) | Program.At(o + 3) << 8),
                     static_cast<uint16_t>(Program.At(o + 4) | Program.At(o + 5) << 8)});
    }
    // Flag bits above the 13 PID bits do not take part in the comparison. The sort is stable, so
    // entries with equal keys keep their order. Key 0 is the input PID, 1 the output PID, any
    // other value the port.
    std::stable_sort(e.begin(), e.end(), [key](const E& x, const E& y) {
        if (key == 0)
            return (x.in & 0x1FFF) < (y.in & 0x1FFF);
        if (key == 1)
            return (x.out & 0x1FFF) < (y.out & 0x1FFF);
        return x.port < y.port;
    });
    // Cuts off whatever followed the last entry that was sorted.
    Program.SetSize(256 + 6 * count);
    for (int64_t k = 0; k < count; ++k) {
        uint8_t* p = Program.Memory() + 256 + 6 * k;
        const E& x = e[static_cast<size_t>(k)];
        // The input PID loses all three flag bits, the output PID just bit 13. Flags that are
        // wanted on the input PID therefore have to be set after sorting, as step 7 of the remap
        // does.
        const uint16_t in = x.in & 0x1FFF, out = x.out & 0xDFFF;
        p[0] = static_cast<uint8_t>(in);
        p[1] = static_cast<uint8_t>(in >> 8);
        p[2] = static_cast<uint8_t>(out);
        p[3] = static_cast<uint8_t>(out >> 8);
        p[4] = static_cast<uint8_t>(x.port);
        p[5] = static_cast<uint8_t>(x.port >> 8);
    }
}

bool RemapPMTSections(const TMemoryStream& OutputTs, TMemoryStream& Report, TMemoryStream& PidFilter, AnsiString* why)
{
    // Work on a copy: a refused remap leaves the report as it was.
    TMemoryStream r = Report;
    const int32_t n = std::min(PatEntryCount(r), PmtCellCount(r));
    const int64_t pat = TableAreaOffset(r, TR::PatPointer);
    const uint32_t start = DwordAt(r, SP::StartPmtPid);

    // One service during the remap. Cell is an offset into the working copy, and Remapped stays
    // false for a cell whose mode is not automatic: its tables keep their PIDs, though its pair
    // list is still stored.
    struct TService {
        int64_t Cell;
        uint32_t PmtPair, PcrPair;
        std::vector<uint32_t> Pairs; // stream k at [k - 1]
        bool Remapped;
    };
    std::vector<TService> services;
    // 1. PID lists.
    for (int32_t i = 0; i < n; ++i) {
        const int64_t c = PmtCellOffset(r, i);
        if (c < 0)
            return Fail(why, "PMT area of the table report not found: no remapping !");
        const TPmtCellBody body = ReadBody(r, c);
        // The pair list has a fixed place in the cell that ends at PairListEnd, so a longer list
        // cannot be stored there.
        if (static_cast<int>(body.Streams.size()) > MaxPairs)
            return Fail(why, "PMT " + std::to_string(i + 1) + " holds more than " + std::to_string(MaxPairs) +
                                 " elementary streams: no remapping !");
        // The pairs start out with the old PID in the low half and 0 in the high half.
        TService s {c, DwordAt(r, c + TR::HeaderPid) & 0xFFFF, body.Pcr, {}, false};
        for (const TPmtStream& e : body.Streams)
            s.Pairs.push_back(e.Pid);
        services.push_back(std::move(s));
    }
    // 2. New PIDs.
    std::vector<std::pair<uint32_t, uint16_t>> triples;
    for (int32_t i = 0; i < n; ++i) {
        TService& s = services[static_cast<size_t>(i)];
        if ((DwordAt(r, s.Cell + TR::HeaderMode) & 0xF) != TR::ModeAutomatic)
            continue;
        s.Remapped = true;
        // With a start of 256 the third service gets its PMT on 356 and its streams on 357, 358
        // and so on.
        const uint32_t base = start + PidsPerService * static_cast<uint32_t>(i);
        const uint16_t port = static_cast<uint16_t>(DwordAt(r, s.Cell + TR::HeaderSourcePort));
        s.PmtPair = WithHigh(s.PmtPair, base);
        bool pcrMapped = false;
        for (size_t k = 1; k <= s.Pairs.size(); ++k) {
            uint32_t& pair = s.Pairs[k - 1];
            pair = WithHigh(pair, base + static_cast<uint32_t>(k));
            // A PCR carried in one of the streams has to follow that stream to its new PID, so it
            // takes over the whole pair.
            if (Low13(pair) == Low13(s.PcrPair)) {
                s.PcrPair = pair;
                pcrMapped = true;
            }
            triples.emplace_back(pair, port);
        }
        // PID 0x1FFF in the PCR field says that the service has no PCR. It is kept as it is, and
        // no PID is spent on it.
        if (!pcrMapped && Low13(s.PcrPair) == 0x1FFF) {
            s.PcrPair = WithHigh(s.PcrPair, 0x1FFF);
            pcrMapped = true;
        }
        uint32_t highest = base + static_cast<uint32_t>(s.Pairs.size());
        if (!pcrMapped) {
            // The PCR travels on a PID of its own: a loop entry of stream type
            // 0xFE carries it, so the device forwards it.
            const int64_t bodyLen = BodyLength(r, s.Cell);
            // Tested ahead of the write, since the new entry is 5 bytes long and the section must
            // stay within the compiled maximum.
            if (bodyLen + 5 > MaxBody)
                return Fail(why, "PMT " + std::to_string(i + 1) + ": no room for the PCR entry: no remapping !");
            if (static_cast<int>(s.Pairs.size()) + 1 > MaxPairs)
                return Fail(why, "PMT " + std::to_string(i + 1) + " holds more than " + std::to_string(MaxPairs) +
                                     " elementary streams: no remapping !");
            // The first PID behind the streams: with base 300 and 3 streams on 301..303 the PCR
            // goes to 304.
            const uint32_t np = base + static_cast<uint32_t>(s.Pairs.size()) + 1;
            s.PcrPair = WithHigh(s.PcrPair, np);
            s.Pairs.push_back(s.PcrPair);
            uint8_t* e = r.Memory() + s.Cell + TR::AreaBody + bodyLen;
            e[0] = 0xFE;
            PutBe16(e + 1, np);
            e[3] = 0xF0; // ES_info_length 0: bytes left behind the old body are no descriptors
            e[4] = 0x00;
            // With the length raised, the walk in step 5 also meets the new entry. It comes last
            // there, matching the last pair pushed above.
            SetDwordAt(r, s.Cell + TR::HeaderSectionLength, DwordAt(r, s.Cell + TR::HeaderSectionLength) + 5);
            highest = np;
        }
        // Checked once the PCR has its PID, as that may be the highest one. A service may use base
        // up to base + 49; one more would be the PMT PID of the next service.
        if (base < LowestRemappedPid || highest > HighestPid || highest - base >= PidsPerService)
            return Fail(why, "PMT " + std::to_string(i + 1) + ": new PIDs " + std::to_string(base) + ".." +
                                 std::to_string(highest) + " leave the PID range of the service: no remapping !");
    }
    // 3. Services of one source port share the PIDs they have in common.
    for (int32_t j = 1; j < n; ++j) {
        // Services are compared with those before them, so the earlier one sets the PID. With
        // start 256, input PID 0x50 as first stream of two services on one port is first given 257
        // and 307; the second service then takes 257.
        TService& sj = services[static_cast<size_t>(j)];
        const uint32_t portJ = DwordAt(r, sj.Cell + TR::HeaderSourcePort);
        for (int32_t i = 0; i < j; ++i) {
            const TService& si = services[static_cast<size_t>(i)];
            if (DwordAt(r, si.Cell + TR::HeaderSourcePort) != portJ)
                continue;
            // The low half stays the same when a pair is replaced, so a pair can still be matched
            // against the next earlier service.
            auto shared = [&](uint32_t& pair) {
                if (Low13(si.PcrPair) == Low13(pair)) {
                    pair = si.PcrPair;
                    return;
                }
                for (uint32_t q : si.Pairs)
                    if (Low13(q) == Low13(pair)) {
                        pair = q;
                        return;
                    }
            };
            shared(sj.PcrPair);
            for (uint32_t& p : sj.Pairs)
                shared(p);
        }
    }
    // Pair lists into the cells.
    for (const TService& s : services) {
        // The whole stretch is cleared first, so a list shorter than the previous one leaves no
        // old pairs behind.
        std::memset(r.Memory() + s.Cell + PairCount, 0, static_cast<size_t>(PairListEnd - PairCount));
        SetDwordAt(r, s.Cell + PairCount, static_cast<uint32_t>(s.Pairs.size()));
        SetDwordAt(r, s.Cell + PmtPair, s.PmtPair);
        SetDwordAt(r, s.Cell + PcrPair, s.PcrPair);
        for (size_t k = 0; k < s.Pairs.size(); ++k)
            SetDwordAt(r, s.Cell + FirstEsPair + 4 * static_cast<int64_t>(k), s.Pairs[k]);
    }
    // 4. PID filter program.
    TMemoryStream filter(256 + 6 * static_cast<int64_t>(triples.size()));
    SetDwordAt(filter, 188, static_cast<uint32_t>(triples.size()));
    for (size_t k = 0; k < triples.size(); ++k) {
        // Storing the pair as one dword puts the input PID in bytes 0..1 and the output PID in
        // bytes 2..3; the port follows in bytes 4..5. That is the layout SortPidFilterEntries
        // reads.
        SetDwordAt(filter, 256 + 6 * static_cast<int64_t>(k), triples[k].first);
        filter.Memory()[256 + 6 * k + 4] = static_cast<uint8_t>(triples[k].second);
        filter.Memory()[256 + 6 * k + 5] = static_cast<uint8_t>(triples[k].second >> 8);
    }
    // 5. The tables take the new PIDs.
    for (int32_t i = 0; i < n; ++i) {
        const TService& s = services[static_cast<size_t>(i)];
        if (!s.Remapped)
            continue;
        // The PMT PID changes in the cell header and in the PAT entry together; otherwise the PAT
        // would point to a PID without this PMT.
        SetDwordAt(r, s.Cell + TR::HeaderPid, High(s.PmtPair));
        PutBe16(r.Bytes(), static_cast<size_t>(pat + TR::AreaBody + 4 * static_cast<int64_t>(i) + 2), High(s.PmtPair));
        const int64_t body = s.Cell + TR::AreaBody;
        PutBe16(r.Bytes(), static_cast<size_t>(body), High(s.PcrPair));
        // Read again rather than reused from step 1, because step 2 may have appended a PCR entry.
        // Streams come in the order in which the pairs were built, so stream k takes pair k; the +
        // 1 skips the stream type byte.
        const TPmtCellBody b = ReadBody(r, s.Cell);
        for (size_t k = 0; k < b.Streams.size() && k < s.Pairs.size(); ++k)
            PutBe16(r.Bytes(), static_cast<size_t>(body + b.Streams[k].At + 1), High(s.Pairs[k]));
    }
    // 6. Sorted by output PID.
    SortPidFilterEntries(filter, 1);
    // 7. Streams the constructor remapped are taken from the device's input under their input PID.
    const uint32_t records = std::min<uint32_t>(DwordAt(OutputTs, TR::EsRecordCount), 8192);
    auto record = [&](uint32_t j) { return TEsTable::Records + TEsTable::RecordSize * static_cast<int64_t>(j); };
    const int64_t m = (filter.Size() - 256) / 6;
    for (int64_t k = 0; k < m; ++k) {
        const int64_t e = 256 + 6 * k;
        const uint32_t oldPid = (filter.At(e) | filter.At(e + 1) << 8) & 0x1FFFu;
        const uint32_t q = filter.At(e + 4) | filter.At(e + 5) << 8;
        for (uint32_t j = 0; j < records && InsideImage(OutputTs, record(j), TEsTable::RecordSize); ++j) {
            const uint32_t in = DwordAt(OutputTs, record(j) + TEsTable::InputPid) & 0x1FFF;
            const uint32_t out = DwordAt(OutputTs, record(j) + TEsTable::OutputPid) & 0x1FFF;
            // The tables were read from the constructed TS, so a filter entry's input PID is what
            // the constructor put out. If a record shows it came from another PID on the same
            // port, that PID is put back: with 0x50 remapped to 0x150, an entry for 0x150 becomes
            // 0xC050.
            if (in != out && out == oldPid && (DwordAt(OutputTs, record(j) + TEsTable::SourcePort) & 0xFFFF) == q) {
                filter.Memory()[e] = static_cast<uint8_t>(in + 0xC000);
                filter.Memory()[e + 1] = static_cast<uint8_t>((in + 0xC000) >> 8);
                // The first matching record decides. Going on would compare the remaining records
                // with a PID that has already been replaced.
                break;
            }
        }
    }
    // 8. ES table: one record per filter entry and the spare.
    TMemoryStream list(TEsTable::RecordSize * (m + 1));
    for (int64_t k = 0; k < m; ++k) {
        const int64_t e = 256 + 6 * k, w = TEsTable::RecordSize * k;
        // Taken after step 7, so this is the PID at the device's input, and it is compared with
        // the input PID of the records below.
        const uint32_t oldPid = (filter.At(e) | filter.At(e + 1) << 8) & 0x1FFFu;
        const uint32_t newPid = (filter.At(e + 2) | filter.At(e + 3) << 8) & 0x1FFFu;
        const uint32_t port = filter.At(e + 4) | filter.At(e + 5) << 8;
        SetDwordAt(list, w + TEsTable::InputPid, oldPid | 0x4000);
        SetDwordAt(list, w + TEsTable::OutputPid, newPid | 0x4000);
        SetDwordAt(list, w + TEsTable::SourcePort, port);
        // There is no break here: if several records match, the last one supplies the data rate
        // and source record.
        for (uint32_t j = 0; j < records && InsideImage(OutputTs, record(j), TEsTable::RecordSize); ++j) {
            if ((DwordAt(OutputTs, record(j) + TEsTable::InputPid) & 0x1FFF) != oldPid ||
                (DwordAt(OutputTs, record(j) + TEsTable::SourcePort) & 0xFFFF) != port)
                continue;
            SetDwordAt(list, w + TEsTable::DataRate, DwordAt(OutputTs, record(j) + TEsTable::DataRate));
            std::memcpy(list.Memory() + w + TEsTable::SourceRecord,
                        OutputTs.Memory() + record(j) + TEsTable::SourceRecord, 20);
        }
    }
    if (!StoreEsTable(r, list))
        return Fail(why, "ES table of the table report not found: no remapping !");
    // Reached when every step has succeeded, so the caller sees the report and the filter change
    // together or not at all.
    Report = std::move(r);
    PidFilter = std::move(filter);
    return true;
}

namespace {

// Automatic: one cell per PAT row from the services of the constructed TS,
// then the automatic ids, PIDs and remapping. w is the PMT mode word so far.
TPmtEditorResult ApplyAutomaticPmts(const TMemoryStream& OutputTs, TMemoryStream& Report, TMemoryStream& PidFilter,
                                    const TPmtEditorState& state, uint32_t w)
{
    TPmtEditorResult res;
    // The second byte is rebuilt from the current settings, so a box that is now unchecked loses
    // its old flag.
    w = (w & ~0xFF00u) | TR::PmtEditorWrote;
    if (state.AutoServiceIds)
        w |= TR::PmtAutoServiceIds;
    if (state.AutoPmtPids)
        w |= TR::PmtAutoPmtPids;
    if (state.FullRemapping)
        w |= TR::PmtFullRemapping;
    SetDwordAt(Report, TR::PmtModeWord, w);
    // The service slots of the constructed TS, the spare last one not counted.
    const int64_t op = TableAreaOffset(OutputTs, TR::PmtPointer);
    const int64_t os = TableAreaOffset(OutputTs, TR::SdtPointer);
    // A distance of 0x5000 between the two tables is 5 cells, thus 4 services. If either table is
    // missing there are 0 slots, and all PAT rows are dropped below.
    const int32_t slots = (op < 0 || os < op) ? 0 : std::max(0, static_cast<int32_t>((os - op) / TR::PmtCellSize) - 1);
    // A PAT row with no service behind it would get an invented PMT: it is
    // left out of the PAT, and the run says so.
    const std::vector<AnsiString> refusedRows = DropPatRowsWithoutPmtSlot(Report, slots);
    // Counted after the drop, so it covers the rows that remain. The area gets one cell more than
    // that as its spare, and the resize hands back zeroed cells, which is why all needed fields
    // are copied below.
    const int32_t n = PatEntryCount(Report);
    if (!ResizePmtArea(Report, n + 1))
        return Refused(res, "PMT area of the table report not found !");
    for (int32_t i = 0; i < n; ++i) {
        const int64_t c = PmtCellOffset(Report, i);
        const int64_t s = op + TR::PmtCellSize * i;
        // The cell of a service that cannot be read stays zeroed, and a message names it.
        if (i >= slots || !InsideImage(OutputTs, s, TR::PmtCellSize)) {
            res.Messages.push_back("Service " + std::to_string(i + 1) + " of the PAT is not in the constructed TS.");
            continue;
        }
        SetDwordAt(Report, c + TR::HeaderTableId, 2);
        SetDwordAt(Report, c + TR::HeaderExtension, DwordAt(OutputTs, s + 0x18));
        SetDwordAt(Report, c + TR::HeaderPid, DwordAt(OutputTs, s + 0x10));
        SetDwordAt(Report, c + PmtPidCopy, DwordAt(OutputTs, s + 0x10));
        SetDwordAt(Report, c + ServiceType, DwordAt(OutputTs, s + 0x3C));
        int32_t port = SourcePortOf(DwordAt(OutputTs, s + 0x3EC));
        // Port 0 means the constructed TS names no source port, so the default is stored instead.
        SetDwordAt(Report, c + TR::HeaderSourcePort, static_cast<uint32_t>(port == 0 ? DefaultSourcePort : port));
        // The flag without a mode number means automatic, which is what RemapPMTSections looks for
        // when it picks the cells to remap.
        SetDwordAt(Report, c + TR::HeaderMode, TR::ModeFlag);
        SetDwordAt(Report, c + TR::HeaderSectionLength, DwordAt(OutputTs, s + 0x20));
        SetDwordAt(Report, c + Status, DwordAt(OutputTs, s + 0x24));
        std::memcpy(Report.Memory() + c + NamesAndSource, OutputTs.Memory() + s + NamesAndSource, 0xBFE - 0x2A8);
    }
    AnsiString why;
    bool refused = false;
    // A refused step is noted and the next one still runs, so one apply can report several
    // refusals.
    auto step = [&](bool ok) {
        if (!ok) {
            res.Messages.push_back(why);
            refused = true;
        }
    };
    // The remap has to come last, as it reads the PMT PIDs and ports that the cells hold by then
    // and builds the filter and ES table from them.
    if (w & TR::PmtAutoServiceIds)
        step(AutoServiceIds(Report, &why));
    if (w & TR::PmtAutoPmtPids)
        step(AutoPMTPIDs(Report, state.FullRemapping, &why));
    if (w & TR::PmtFullRemapping)
        step(RemapPMTSections(OutputTs, Report, PidFilter, &why));
    if (refused)
        res.Ok = false;
    // This is the text for success; Refusing replaces it if a step failed or rows were left out.
    res.PanelText = LanguageTexts[53];
    res.PanelColour = ColourApplied;
    return Refusing(res, refusedRows);
}

// Manual: the cell of the service selected in the PAT grid from the PMT grid.
TPmtEditorResult ApplyManualPmt(TMemoryStream& Report, const TPmtEditorState& state)
{
    TPmtEditorResult res;
    const uint32_t mw = DwordAt(Report, TR::PmtModeWord);
    // The boxes show what the report has stored, not the state passed in, since a manual apply
    // leaves those flags unchanged.
    res.CheckBoxes = std::array<bool, 3> {(mw & TR::PmtAutoServiceIds) != 0, (mw & TR::PmtAutoPmtPids) != 0,
                                          (mw & TR::PmtFullRemapping) != 0};
    // The low half of the selection word is the PAT grid row, counted from 1. Row 0 means nothing
    // is selected, so the operator gets a prompt and no cell is written.
    const int32_t s = static_cast<int32_t>(state.PatSelection & 0xFFFF);
    if (s == 0) {
        res.SelectedLabel = LanguageTexts[46] + ": " + LanguageTexts[29];
        res.PanelText = "Select a Service !";
        res.PanelColour = 0xA0B0B0;
        return res;
    }
    // Row s belongs to cell s - 1. A row beyond the PAT entries is refused even if a cell exists
    // there.
    const int64_t c = s <= PatEntryCount(Report) ? PmtCellOffset(Report, s - 1) : -1;
    if (c < 0)
        return Refused(res, "PMT not found !");
    const TGrid& g = state.Grid;
    std::vector<uint8_t> body;
    const int32_t v = FirstNumberInText(g.Cell(2, 3));
    // PID 256 becomes 01 00. A parse result of -1 comes out as 1F FF, the PID that stands for "no
    // PCR".
    body.push_back(static_cast<uint8_t>((v >> 8) & 0x1F));
    body.push_back(static_cast<uint8_t>(v & 0xFF));
    int32_t L = FirstNumberInText(g.Cell(2, 4));
    if (L < 0)
        L = 0;
    // The upper four bits are reserved and set to 1: a length of 300 becomes F1 2C.
    body.push_back(static_cast<uint8_t>(0xF0 | ((L >> 8) & 0xF)));
    body.push_back(static_cast<uint8_t>(L & 0xFF));
    // The cap keeps an absurd length typed into the grid from asking for a huge block; the size
    // check further down then refuses what is still too long.
    const std::vector<uint8_t> info = DescriptorBytes(g.Cell(3, 4), static_cast<size_t>(std::min(L, 4096)));
    body.insert(body.end(), info.begin(), info.end());
    std::vector<int> removed;
    for (int r = 5; r < g.RowCount(); ++r) {
        const int32_t t = FirstNumberInText(g.Cell(1, r)), q = FirstNumberInText(g.Cell(2, r));
        if (t >= 0 && q >= 0) {
            const AnsiString& text = g.Cell(3, r);
            // Two characters of descriptor text make one byte, so a text of 6 characters gives an
            // ES info length of 3.
            const size_t E = text.size() / 2;
            body.push_back(static_cast<uint8_t>(t & 0xFF));
            body.push_back(static_cast<uint8_t>((q >> 8) & 0x1F));
            body.push_back(static_cast<uint8_t>(q & 0xFF));
            body.push_back(static_cast<uint8_t>(0xF0 | ((E >> 8) & 0xF)));
            body.push_back(static_cast<uint8_t>(E & 0xFF));
            const std::vector<uint8_t> d = DescriptorBytes(text, E);
            body.insert(body.end(), d.begin(), d.end());
        } else if (r <= 85) {
            // Row 5 holds stream 1, so row r stands for stream r - 4. Rows without both a type and
            // a PID are remembered here, and their pairs are removed later.
            removed.push_back(r - 4);
        }
        // Stops collecting as soon as the body is too long; the test after the loop turns that
        // into a refusal while the cell is still untouched.
        if (static_cast<int64_t>(body.size()) > MaxBody)
            break;
    }
    if (static_cast<int64_t>(body.size()) > MaxBody)
        return Refused(res, "PMT too long: section length " + std::to_string(body.size() + 9) + " above " +
                                std::to_string(MaxCompiledSection) + " !");
    SetDwordAt(Report, c + TR::HeaderSourcePort, static_cast<uint32_t>(FirstNumberInText(state.PortText)) & 0xFFFF);
    SetDwordAt(Report, c + TR::HeaderMode, TR::ModeFlag + TR::ModeManual);
    // Bits 16..19 of the selection word carry the PMT source that SelectPatCell put there.
    SetDwordAt(Report, c + TR::HeaderPmtSource, TR::ModeFlag + ((state.PatSelection >> 16) & 0xF));
    SetDwordAt(Report, c + TR::HeaderPid, static_cast<uint32_t>(FirstNumberInText(g.Cell(2, 2))) & 0x1FFF);
    SetDwordAt(Report, c + TR::HeaderExtension, static_cast<uint32_t>(FirstNumberInText(g.Cell(2, 1))) & 0xFFFF);
    // Rows without a stream leave the PID list, the last first so the others keep their place.
    std::sort(removed.rbegin(), removed.rend());
    for (int k : removed) {
        const int64_t at = c + FirstEsPair + 4 * static_cast<int64_t>(k - 1);
        uint8_t* p = Report.Memory();
        // Closes the gap by moving the later pairs down one place, which frees the last place of
        // the list; it is zeroed next.
        std::memmove(p + at, p + at + 4, static_cast<size_t>(c + PairListEnd - at - 4));
        SetDwordAt(Report, c + PairListEnd - 4, 0);
        const uint32_t count = DwordAt(Report, c + PairCount);
        // Empty rows past the end of the list are in removed as well and must not lower the count.
        // With 3 pairs and row 6 emptied, k = 2 lowers the count to 2, while k = 4..81 leave it
        // alone.
        if (static_cast<uint32_t>(k) <= count)
            SetDwordAt(Report, c + PairCount, count - 1);
    }
    // Cleared to its full size, so a PMT shorter than the one before leaves no old bytes behind
    // it.
    std::memset(Report.Memory() + c + TR::AreaBody, 0, BodyRoom);
    std::memcpy(Report.Memory() + c + TR::AreaBody, body.data(), body.size());
    // Adds back the 9 bytes that BodyLength takes off, so the next read finds exactly this body.
    SetDwordAt(Report, c + TR::HeaderSectionLength, static_cast<uint32_t>(body.size() + 9));
    res.PanelText = LanguageTexts[54];
    res.PanelColour = ColourApplied;
    return res;
}

} // namespace

TPmtEditorResult ApplyPMTEditor(const TMemoryStream& OutputTs, TMemoryStream& Report, TMemoryStream& PidFilter,
                                const TPmtEditorState& state)
{
    TPmtEditorResult res;
    if (TableAreaOffset(Report, TR::PatPointer) < 0 || PmtCellCount(Report) < 1)
        return Refused(res, "PMT area of the table report not found !");

    // Clears the mode in the low byte and keeps the bits above it, among them the flags of the
    // last automatic apply. Automatic needs no value of its own here, as its mode is 0.
    uint32_t w = DwordAt(Report, TR::PmtModeWord) & ~0xFFu;
    if (state.Mode == TR::ModeManual)
        w |= 0x40000001u;
    else if (state.Mode == TR::ModeDoNotUse)
        w |= 0x40000003u;
    SetDwordAt(Report, TR::PmtModeWord, w);
    if (state.Mode != TR::ModeAutomatic) {
        // The PMTs stay as they are: a PAT row beyond the PMT cells (the last
        // cell is the spare) would be compiled from the spare's zeros, a second
        // PAT on PID 0. It is left out of the PAT, and the run says so.
        const std::vector<AnsiString> rows = DropPatRowsWithoutPmtSlot(Report, std::max(0, PmtCellCount(Report) - 1));
        // Nothing beyond the mode word and the trimmed PAT changes in this mode; the PMT cells
        // stay for a later switch back.
        if (state.Mode == TR::ModeDoNotUse)
            return Refusing(res, rows);
        return Refusing(ApplyManualPmt(Report, state), rows);
    }
    // This is the one path that gets PidFilter; the other modes leave the caller's filter program
    // as it is.
    return ApplyAutomaticPmts(OutputTs, Report, PidFilter, state, w);
}

TPmtGridView ShowPMTGrid(const TMemoryStream& Report, uint32_t patSelection)
{
    TPmtGridView v;
    v.Grid = EditorGridLayout("PMTgrid").Cells;
    for (int r = 1; r <= 256; ++r)
        v.Grid.ClearRow(r, 1);
    v.Grid.SetCell(1, 1, " Service Id");
    v.Grid.SetCell(1, 2, " PMT PID");
    v.Grid.SetCell(1, 3, " PCR PID");
    v.Grid.SetCell(1, 4, " PGM Info");
    const int32_t s = static_cast<int32_t>(patSelection & 0xFFFF);
    const int32_t n = PatEntryCount(Report);
    // A selection of 0 and one beyond the PAT both give -1 here, and the two tests below tell them
    // apart: the second shows an error, the first just the empty grid with its captions.
    const int64_t c = (s >= 1 && s <= n) ? PmtCellOffset(Report, s - 1) : -1;
    if (s > n || (s >= 1 && c < 0)) {
        v.PanelText = "PMT not found !";
        v.PanelColour = 0x00F0FF;
        return v;
    }
    if (s == 0)
        return v;
    v.PortText = PortText(static_cast<int32_t>(DwordAt(Report, c + TR::HeaderSourcePort) & 0xFFFF));
    const uint32_t source = DwordAt(Report, c + TR::HeaderPmtSource) & 0xF;
    if (source == 2) {
        v.GridColour = 0xB0C0C0;
        v.Grid.SetCell(3, 2, std::string(11, ' ') + LanguageTexts[55] + " !");
    } else if (source == 3) {
        v.GridColour = 0x90A0B0;
        v.Grid.SetCell(3, 2, std::string(11, ' ') + LanguageTexts[56] + " !");
    } else {
        v.GridColour = 0xD0E0E0;
        v.Grid.SetCell(3, 2, std::string(7, ' ') + LanguageTexts[57] + " !");
    }
    // Marks are handed back when the click was left of column 3. A click on columns 3..5 has just
    // set them through SelectPatCell, and the stored source would undo that choice.
    if (((patSelection >> 24) & 0xF) < 3)
        v.PatMarks = (source == 2 || source == 3) ? source : 0u;
    const uint32_t sid = DwordAt(Report, c + TR::HeaderExtension) & 0xFFFF;
    v.Grid.SetCell(2, 1, WordCell(sid));
    v.ServiceLabel = "Service Identifier:   " + std::to_string(sid) + "     h" + HexText(sid, 4);
    v.PanelColour = ColourApplied;
    const uint32_t pid = DwordAt(Report, c + TR::HeaderPid);
    // The decimal number is the 13-bit PID, while the hex shows all 16 stored bits: 0xE100 appears
    // as 256 and hE100.
    v.Grid.SetCell(2, 2, " " + std::to_string(pid & 0x1FFF) + "   h" + HexText(pid & 0xFFFF, 4));
    const TPmtCellBody b = ReadBody(Report, c);
    const int64_t body = c + TR::AreaBody;
    v.Grid.SetCell(2, 3, WordCell(b.Pcr));
    v.Grid.SetCell(2, 4, " Length: " + std::to_string(b.ProgramInfoLength));
    // The PCR PID and the length field take the first 4 bytes of the body, so a wrong length
    // cannot carry the text past the body room.
    const int64_t infoLen = std::min<int64_t>(b.ProgramInfoLength, BodyRoom - 4);
    v.Grid.SetCell(3, 4, DescriptorText(Report.Memory() + body + TPmtBody::ProgramInfo, static_cast<size_t>(infoLen)));
    int row = 5;
    for (const TPmtStream& e : b.Streams) {
        // The grid ends at row 256, so with streams starting at row 5 at most 252 are shown. Type,
        // PID and descriptors go to columns 1, 2 and 3, where ApplyManualPmt reads them.
        if (row > 256)
            break;
        v.Grid.SetCell(1, row, " " + std::to_string(e.StreamType) + " " + StreamTypeShortName(e.StreamType));
        v.Grid.SetCell(2, row, WordCell(e.Pid));
        // Cuts the descriptors at the end of the body room, and gives 0 if they would start behind
        // it.
        const int64_t len = std::clamp<int64_t>(BodyRoom - e.Info(), 0, e.InfoLength);
        v.Grid.SetCell(3, row, DescriptorText(Report.Memory() + body + e.Info(), static_cast<size_t>(len)));
        ++row;
    }
    return v;
}
