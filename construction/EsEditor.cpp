/*
 * Turns the editor's choices into the ES table of a table report and reads such a table back for
 * display. ApplyESEditor gathers 1024-byte records in a TWorkList, either from the table areas and
 * the output's PID records or from the operator's grid, then Store adds a spare record and hands
 * the list to StoreEsTable. Report's areas have to be read before Store, which moves them; words
 * inside record 0 that are set directly on Report have to come after it, or the new records
 * overwrite them. ShowESEditor goes the other way and leaves the report as it is.
 */
#include "construction/EsEditor.h"

#include "common/BigEndian.h"
#include "common/StreamHelpers.h"
#include "construction/EsTable.h"
#include "construction/OutputEdits.h"
#include "construction/PmtEditor.h"
#include "construction/TableReport.h"
#include "state/MainState.h"

#include <algorithm>
#include <cstring>

namespace TR = TTableReport;
namespace SP = TStreamParameters;
namespace ES = TEsTable;

namespace {

constexpr int64_t RecordSize = ES::RecordSize;
constexpr int MaxRecords = 2048;

int64_t OutputRecord(uint32_t j) { return ES::Records + RecordSize * static_cast<int64_t>(j); }

uint32_t OutputRecordCount(const TMemoryStream& OutputTs)
{
    return std::min<uint32_t>(DwordAt(OutputTs, TR::EsRecordCount), 8192);
}

// Input PID word of the output TS record whose output PID is pid, when there is one.
bool InputWordOf(const TMemoryStream& OutputTs, uint32_t pid, uint32_t& word)
{
    int32_t offset = 0;
    uint32_t source = 0;
    // TS 1 is the report's own block. A PID without a record leaves offset at 0 and word as the
    // caller set it, so callers put their fallback into word first.
    FindPIDRecord(static_cast<int32_t>(pid & 0x1FFF), 1, offset, source, OutputTs);
    if (offset <= 0)
        return false;
    word = DwordAt(OutputTs, offset + ES::InputPid);
    return true;
}

// Growing list of zero-filled records in which k counts those handed out. Once MaxRecords are out,
// Next gives -1, which Set and Copy ignore, so callers can go on filling fields without checking.
struct TWorkList {
    std::vector<uint8_t> Bytes;
    int k = 0;
    bool Full = false;
    int64_t Next()
    {
        if (k >= MaxRecords) {
            Full = true;
            return -1;
        }
        // The first call gives offset 0, so the first PID shares record 0 with the editor settings
        // already written there.
        const int64_t at = RecordSize * k++;
        if (static_cast<int64_t>(Bytes.size()) < at + RecordSize)
            Bytes.resize(static_cast<size_t>(at + RecordSize), 0);
        return at;
    }
    void Set(int64_t at, int64_t field, uint32_t v)
    {
        if (at < 0)
            return;
        std::memcpy(Bytes.data() + at + field, &v, 4);
    }
    void Copy(int64_t at, int64_t field, const uint8_t* from, size_t n)
    {
        if (at >= 0)
            std::memcpy(Bytes.data() + at + field, from, n);
    }
};

bool Store(TMemoryStream& Report, TWorkList& w)
{
    // The extra record is the spare that StoreEsTable leaves out of the count: three PIDs give
    // four records, 4096 bytes, and a count of 3. With no PID at all, record 0 stays with its
    // settings and the count is 0.
    w.Bytes.resize(static_cast<size_t>(RecordSize * (w.k + 1)), 0);
    TMemoryStream list(static_cast<int64_t>(w.Bytes.size()));
    std::memcpy(list.Memory(), w.Bytes.data(), w.Bytes.size());
    return StoreEsTable(Report, list);
}

} // namespace

TEditorResult ApplyESEditor(const TMemoryStream& OutputTs, TMemoryStream& Report, const TEsEditorState& state,
                            TMemoryStream* ReportOne)
{
    TEditorResult res;
    const uint32_t m = state.Mode == 1 ? 1u : state.Mode == 4 ? 4u : 0u;
    // The PAT area has to lie at least one full record behind the start of the table, so that
    // record 0 with its settings words is there to be written. Failing here leaves Report
    // untouched.
    if (!InsideImage(Report, ES::PortRecord, 20) || TableAreaOffset(Report, TR::PatPointer) < ES::Records + RecordSize) {
        res.Ok = false;
        res.Messages.push_back("ES table of the table report not found !");
        return res;
    }
    // Mode 4 changes this word and nothing else; the records and filter modes stay.
    SetDwordAt(Report, ES::ModeWord, TR::ModeFlag + m);
    if (m == 4)
        return res;

    TWorkList w;
    w.Bytes.assign(RecordSize, 0);
    // Store replaces record 0 as well, so the mode has to be repeated in the list. Offset 0x100 in
    // the record stands for ModeWord, and 0x104, 0x108, 0x118 and 0x384 below for the settings at
    // ModeWord + 4, + 8, + 0x18 and + 0x284.
    w.Set(0, 0x100, TR::ModeFlag + m);
    if (m == 0) {
        // Tables the device takes from an input port pass through.
        const int64_t tables[3][2] = {{TR::PatPointer, 0}, {TR::SdtPointer, 0x11}, {TR::NitPointer, 0x10}};
        for (const auto& t : tables) {
            const int64_t a = TableAreaOffset(Report, t[0]);
            if (a < 0 || (DwordAt(Report, a + TR::HeaderMode) & 0xF) != TR::ModeFromPort)
                continue;
            const int64_t at = w.Next();
            const uint32_t port = DwordAt(Report, a + TR::HeaderSourcePort);
            w.Set(at, ES::InputPid, 0x4000 + static_cast<uint32_t>(t[1]));
            w.Set(at, ES::OutputPid, 0x4000 + static_cast<uint32_t>(t[1]));
            w.Set(at, ES::SourcePort, port);
            std::array<uint8_t, 20> record {};
            if (LookupInputSource(static_cast<int32_t>(port), record))
                w.Copy(at, ES::SourceRecord, record.data(), record.size());
        }
        const bool full = (DwordAt(Report, TR::PmtModeWord) & TR::PmtFullRemapping) != 0;
        const uint32_t records = OutputRecordCount(OutputTs);
        const int32_t n = PatEntryCount(Report);
        for (int32_t i = 0; i < n; ++i) {
            const int64_t c = PmtCellOffset(Report, i);
            if (c < 0)
                break;
            const uint32_t port = DwordAt(Report, c + TR::HeaderSourcePort);
            if ((DwordAt(Report, c + TR::HeaderPmtSource) & 0xF) == TR::ModeFromPort) {
                const int64_t at = w.Next();
                uint32_t in = DwordAt(Report, c + TPmtCell::PmtPidCopy);
                InputWordOf(OutputTs, in, in);
                w.Set(at, ES::InputPid, in);
                w.Set(at, ES::OutputPid, DwordAt(Report, c + TR::HeaderPid));
                w.Set(at, ES::SourcePort, port);
                w.Copy(at, ES::SourceRecord, Report.Memory() + c + TPmtCell::SourceRecord, 20);
            }
            // The elementary streams of the PMT body, in loop order.
            const int64_t body = c + TR::AreaBody;
            // The section length also counts 5 header bytes before the body and the 4-byte CRC,
            // hence the 9. A length of 23 without program descriptors gives end = 14, and the
            // streams start at 4 and 9. The signed cast lets a length below 9 turn negative and
            // clamp to 0, which skips the loop.
            const int64_t end = std::clamp<int64_t>(static_cast<int32_t>(DwordAt(Report, c + TR::HeaderSectionLength)) - 9,
                                                    0, BodyRoom);
            int64_t pos = 4 + Length10At(Report, body + 2);
            // The second test keeps the 5 fixed bytes of an entry inside the body even when the
            // stored lengths run past it.
            for (int j = 1; pos < end && pos + 5 <= BodyRoom; ++j) {
                const uint32_t out = Pid13At(Report, body + pos + 1);
                uint32_t in = out;
                if (full) {
                    // With full remapping the PID comes from the cell's pair list by position in
                    // the loop, so j has to advance with each entry.
                    const uint32_t pair = j <= TPmtCell::MaxPairs
                                              ? DwordAt(Report, c + TPmtCell::FirstEsPair + 4 * static_cast<int64_t>(j - 1))
                                              : 0;
                    in = (pair & 0x1FFF) + 0x4000;
                    InputWordOf(OutputTs, pair & 0x1FFF, in);
                } else {
                    InputWordOf(OutputTs, out, in);
                }
                const int64_t at = w.Next();
                w.Set(at, ES::InputPid, in);
                w.Set(at, ES::OutputPid, out);
                w.Set(at, ES::SourcePort, port);
                // The rate and source come from the first output record with the same input PID
                // and the same port; without a match both stay zero.
                for (uint32_t r = 0; r < records && InsideImage(OutputTs, OutputRecord(r), RecordSize); ++r) {
                    const int64_t o = OutputRecord(r);
                    if ((DwordAt(OutputTs, o + ES::InputPid) & 0x1FFF) == (in & 0x1FFF) &&
                        (DwordAt(OutputTs, o + ES::SourcePort) & 0xFFFF) == (port & 0xFFFF)) {
                        w.Set(at, ES::DataRate, DwordAt(OutputTs, o + ES::DataRate));
                        w.Copy(at, ES::SourceRecord, OutputTs.Memory() + o + ES::SourceRecord, 20);
                        break;
                    }
                }
                pos += 5 + Length10At(Report, body + pos + 3);
            }
        }
        // PIDs added to the output on their own.
        for (uint32_t r = 0; r < records && InsideImage(OutputTs, OutputRecord(r), RecordSize); ++r) {
            const int64_t o = OutputRecord(r);
            if (!(DwordAt(OutputTs, o + 0x08) & 0x80000000u))
                continue;
            const int64_t at = w.Next();
            for (int64_t f : {ES::InputPid, ES::OutputPid, ES::SourcePort, ES::DataRate})
                w.Set(at, f, DwordAt(OutputTs, o + f));
            w.Copy(at, ES::SourceRecord, OutputTs.Memory() + o + ES::SourceRecord, 20);
        }
        // The first 2048 records are still stored and the result stays Ok.
        if (w.Full)
            res.Messages.push_back("More than " + std::to_string(MaxRecords) + " PIDs: the rest is not forwarded !");
        if (!Store(Report, w)) {
            res.Ok = false;
            res.Messages.push_back("ES table of the table report not found !");
            return res;
        }
        SetDwordAt(Report, ES::PortWord, static_cast<uint32_t>(FirstNumberInText(state.PortText)) & 0xFFFF);
        SetDwordAt(Report, SP::AsiFilterModes, 0);
        return res;
    }

    // Manual.
    const uint32_t port = static_cast<uint32_t>(FirstNumberInText(state.PortText)) & 0xFFFF;
    if (state.AllPidsFromPort) {
        // Bit 16 is set above the port: 58100 is stored as 0x1E2F4. ShowESEditor masks it off
        // again.
        w.Set(0, 0x118, port + 0x10000);
        w.Set(0, 0x104, 1);
    }
    std::array<uint8_t, 20> record {};
    // The lookup fills record before the next line copies it; on failure the flag is 0 and the
    // bytes are copied all the same.
    w.Set(0, 0x108, LookupInputSource(static_cast<int32_t>(port), record) ? 1 : 0);
    w.Copy(0, 0x384, record.data(), record.size());
    const TGrid& g = state.Grid;
    for (int r = 1; r < g.RowCount(); ++r) {
        const int32_t out = FirstNumberInText(g.Cell(1, r)), in = FirstNumberInText(g.Cell(2, r)),
                      p = FirstNumberInText(g.Cell(3, r));
        // Rows without both PIDs and a port above 0 are passed over, which covers the blank rows
        // that ShowESEditor appends. Column 4 is display text and is not read.
        if (out < 0 || in < 0 || p <= 0)
            continue;
        const int64_t at = w.Next();
        w.Set(at, ES::InputPid, (static_cast<uint32_t>(in) & 0x1FFF) + 0x4000);
        w.Set(at, ES::OutputPid, (static_cast<uint32_t>(out) & 0x1FFF) + 0x4000);
        w.Set(at, ES::SourcePort, static_cast<uint32_t>(p) & 0xFFFF);
        const int32_t rate = FirstNumberInText(g.Cell(5, r));
        w.Set(at, ES::DataRate, rate < 0 ? 0 : static_cast<uint32_t>(rate));
    }
    if (!Store(Report, w)) {
        res.Ok = false;
        res.Messages.push_back("ES table of the table report not found !");
        return res;
    }
    uint32_t modes = 0;
    // Four bits per input, the first input lowest: modes 1 and 2 for the first two inputs give
    // 0x21.
    for (int i = 0; i < 8; ++i)
        modes |= (static_cast<uint32_t>(state.FilterModes[static_cast<size_t>(i)]) & 0xF) << (4 * i);
    SetDwordAt(Report, SP::AsiFilterModes, modes);
    // In the second report the same offset holds one bit per input, so passing all on the first
    // and third gives 5.
    if (state.Multiformat && ReportOne) {
        uint32_t bits = 0;
        for (int i = 0; i < 6; ++i)
            if (state.PassAll[static_cast<size_t>(i)])
                bits |= 1u << i;
        SetDwordAt(*ReportOne, SP::AsiFilterModes, bits);
    }
    return res;
}

TEsEditorView ShowESEditor(const TMemoryStream& Report)
{
    TEsEditorView v;
    if (DwordAt(Report, ES::AllPidsFromPort) & 1) {
        v.PortText = " " + std::to_string(DwordAt(Report, ES::PortWord) & 0xFFFF);
        v.AllPidsFromPort = true;
        if (DwordAt(Report, ES::PortRecordValid) & 1) {
            const uint32_t a = DwordAt(Report, ES::PortRecord);
            v.AddressLabel = "IP Address: \t" + std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
                             std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
            AnsiString name;
            for (int i = 0; i < 12; ++i)
                name.push_back(static_cast<char>(Report.At(ES::PortRecord + 8 + i)));
            v.NameLabel = "Stream Name: \t" + name;
            v.Comment = "";
        } else {
            v.AddressLabel = "IP Address: \tnot found !";
            v.NameLabel = "Stream Name: \tnot found !";
        }
    } else {
        v.AddressLabel = "IP Address: ";
        v.NameLabel = "Stream Name: ";
    }
    // Only the records that stand before the PAT area are shown.
    const int64_t pat = TableAreaOffset(Report, TR::PatPointer);
    const int64_t room = pat < 0 ? 0 : std::max<int64_t>(0, (pat - ES::Records) / RecordSize);
    // A count larger than the space before the PAT area is cut to it, so an inconsistent report
    // cannot make the loop read table areas as records.
    const int64_t count = std::min<int64_t>(DwordAt(Report, ES::Count), room);
    v.Grid = EditorGridLayout("PFgrid2").Cells;
    v.Grid.SetRowCount(static_cast<int>(count + 21));
    int64_t sum = 0;
    for (int64_t r = 1; r <= count + 20; ++r) {
        const int row = static_cast<int>(r);
        v.Grid.SetCell(0, row, " " + std::to_string(r));
        v.Grid.ClearRow(row, 1);
        if (r > count)
            continue;
        const int64_t o = ES::Records + RecordSize * (r - 1);
        // The remainder drops the 0x4000 marker: 0x4100 shows as 256.
        const uint32_t out = DwordAt(Report, o + ES::OutputPid) % 8192, in = DwordAt(Report, o + ES::InputPid) % 8192;
        const uint32_t port = DwordAt(Report, o + ES::SourcePort) % 65536, rate = DwordAt(Report, o + ES::DataRate);
        v.Grid.SetCell(1, row, " " + std::to_string(out) + "   h" + HexText(out, 4));
        v.Grid.SetCell(2, row, " " + std::to_string(in) + "   h" + HexText(in, 4));
        v.Grid.SetCell(3, row, " " + std::to_string(port) + "   h" + HexText(port, 4));
        v.Grid.SetCell(4, row, in != out ? " R" : " ");
        v.Grid.SetCell(5, row, "  " + std::to_string(rate));
        sum += rate;
    }
    // The sum is kept in 64 bits and capped before the cast, so large totals show as INT32_MAX
    // instead of going negative.
    v.RateLabel = LanguageTexts[67] + ": " + IntToStrSpaced(static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX))) +
                  " bit/s";
    return v;
}
