/*
 * Builds the PID filter image and the PSI program image from a compiled report, and turns a PSI
 * program back into an information image. BuildAsiPsiProgram copies the report's table packets
 * into the information image and marks those to be sent; ConvertPsiInfoToPsiPgm then has a
 * TPsiPass collect the marked records and repeat them in cycles. ConvertPsiPgmToPsiInfo goes the
 * other way, telling the tables apart by PID, waiting byte and continuity counter. The information
 * image links these steps, so its Inserted, Wait and Gate bytes must be set before it is
 * converted.
 */
#include "construction/AsiPrograms.h"

#include "common/BigEndian.h"
#include "common/DateCodec.h"
#include "common/StreamHelpers.h"
#include "construction/EsTable.h"
#include "construction/TableCompilers.h"
#include "construction/TableReport.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>

namespace {

namespace A = TAsiPidFilterProgram;
namespace I = TPsiInfoImage;
namespace P = TPsiPgmImage;

// Checks no bounds: the stream must already have its full size, as InitPsiInfoImage gives it.
uint8_t* InfoRecord(TMemoryStream& info, int r) { return info.Memory() + I::Record(r); }

// Number of ES records whose four fields up to the bit rate lie inside Report.
int64_t EsRecordsInside(const TMemoryStream& report)
{
    // The count is read from the report and may promise more records than the stream holds. The
    // walk ends at the first one that does not fit, so the caller can use these fields without
    // checking again.
    const int64_t count = DwordAt(report, TEsTable::Count);
    int64_t k = 0;
    while (k < count && InsideStream(report, TEsTable::Records + k * TEsTable::RecordSize, TEsTable::DataRate + 4))
        ++k;
    return k;
}

// Copies up to six packets of the compiled program at area into records
// first, first + 1, ..; returns the number placed.
int PlacePackets(const TMemoryStream& report, int64_t program, TMemoryStream& info, int first)
{
    if (program < 0)
        return 0;
    // The comparison is unsigned, so a huge count is held at the limit and cannot turn negative.
    const uint32_t count = std::min<uint32_t>(DwordAt(report, program + TTableProgram::PacketCount), I::MaxTablePackets);
    int placed = 0;
    for (uint32_t j = 0; j < count; ++j) {
        const int64_t slot = program + TTableProgram::Slots + int64_t(j) * TProgramSlot::Size;
        if (!InsideStream(report, slot, TProgramSlot::PacketSize))
            break;
        std::memcpy(InfoRecord(info, first + int(j)), report.Memory() + slot, TProgramSlot::PacketSize);
        ++placed;
    }
    return placed;
}

// The PSI program of one ratio: per cycle the PAT, the PMTs, and the SDT, NIT
// and extra packets when the ratio's cycle table says so. The records each
// group sends are collected once; a pass's length follows from their numbers,
// and only the bytes the program image holds are written, so the work is
// bounded by the image whatever the information image marks as inserted.
class TPsiPass {
public:
    explicit TPsiPass(const TMemoryStream& Info) : info_(Info)
    {
        // The first PAT record is the gate of its group: if it is not marked, marked records
        // behind it are not sent either. SDT and NIT work the same way, while the PMTs share one
        // gate byte.
        if (Byte(I::FirstPat, I::Inserted) != 0)
            Collect(pat_, I::FirstPat, I::FirstPat + 5, 0, true);
        if (Byte(I::PmtGateRecord, I::Gate) != 0)
            for (int k = 1; k <= I::MaxPmts; ++k)
                Collect(pmts_, I::PmtRecord(k, 1), I::PmtRecord(k, 6), k, true);
        if (Byte(I::FirstSdt, I::Inserted) != 0)
            Collect(sdt_, I::FirstSdt, I::FirstSdt + 5, 42, true);
        if (Byte(I::FirstNit, I::Inserted) != 0)
            Collect(nit_, I::FirstNit, I::FirstNit + 5, 43, true);
        // Extra packets have no gate, only their own marks; the counter number 0 is not used for
        // them because they are not counted.
        Collect(extra_, I::FirstExtra, I::FirstExtra + I::ExtraCount - 1, 0, false);
    }

    // Bytes of the whole pass of a ratio (1..5).
    int64_t Length(int mode) const
    {
        // With one PAT, three PMT, two SDT and one NIT packet, ratio 1 gives 512 * 4 + 64 * 2 + 16
        // * 1 = 2192 records and ratio 5 gives 64 * 4 + 16 * 2 + 16 * 1 = 304.
        int64_t records = 0;
        for (int i = 1; i <= Cycles(mode); ++i) {
            const TCycle c = Cycle(mode, i);
            records += int64_t(pat_.size() + pmts_.size());
            records += c.Sdt ? int64_t(sdt_.size()) : 0;
            records += c.Nit ? int64_t(nit_.size()) : 0;
            records += c.Extra ? int64_t(extra_.size()) : 0;
        }
        return records * P::RecordSize;
    }

    // Writes the pass of a ratio into Out up to Limit bytes; returns the bytes
    // written. Every continuity counter starts at 0: each counted record goes
    // out a multiple of 16 times per pass, so a pass ends where it started.
    int64_t Write(int mode, uint8_t* Out, int64_t Limit) const
    {
        std::array<uint8_t, 257> counters{};
        int64_t at = 0;
        auto emit = [&](const std::vector<TRecord>& group) {
            for (const TRecord& r : group) {
                if (at >= Limit)
                    return;
                // The last record may be cut at the limit; its counter is touched only if byte 3
                // was copied.
                const int64_t n = std::min<int64_t>(P::RecordSize, Limit - at);
                uint8_t* rec = Out + at;
                std::memcpy(rec, r.Packet.data(), size_t(n));
                if (r.Counted && n > 3) {
                    uint8_t& c = counters[size_t(r.Counter)];
                    // The counter is added to the packet's byte 3, so a counted packet must come
                    // with the low four bits clear, or the sum could carry into the upper four.
                    rec[3] = uint8_t(rec[3] + c);
                    c = uint8_t((c + 1) & 0x0F);
                }
                at += n;
            }
        };
        for (int i = 1; i <= Cycles(mode) && at < Limit; ++i) {
            const TCycle c = Cycle(mode, i);
            emit(pat_);
            emit(pmts_);
            if (c.Sdt)
                emit(sdt_);
            if (c.Nit)
                emit(nit_);
            if (c.Extra)
                emit(extra_);
        }
        return at;
    }

private:
    struct TRecord {
        std::array<uint8_t, 188> Packet{}; // byte 0: the waiting time
        int Counter = 0;
        bool Counted = false;
    };
    struct TCycle {
        bool Sdt = false, Nit = false, Extra = false;
    };

    static int Cycles(int mode)
    {
        // With the cycle rules below, ratio 1 sends PAT and PMTs 512 times, SDT 64 times and NIT
        // 16 times, which is the 32:4:1 that PsiRatioLine prints. A change to either table must
        // keep the two in step and each count a multiple of 16.
        static constexpr int Table[6] = {0, 512, 256, 256, 128, 64};
        return Table[std::clamp(mode, 1, 5)];
    }
    static TCycle Cycle(int mode, int i)
    {
        // The added offsets move the groups to different places in the pass: in ratio 1 the SDT
        // first goes out in cycle 8, the NIT in cycle 12 and the extra packets in cycle 22.
        switch (mode) {
        case 1: return {i % 8 == 0, (i + 20) % 32 == 0, (i + 10) % 32 == 0};
        case 2: return {i % 4 == 0, (i + 8) % 16 == 0, (i + 1) % 16 == 0};
        case 3: return {(i + 4) % 8 == 0, (i + 6) % 16 == 0, (i + 1) % 16 == 0};
        case 4: return {(i + 2) % 4 == 0, (i + 4) % 8 == 0, (i + 3) % 8 == 0};
        default: return {(i + 3) % 4 == 0, (i + 2) % 4 == 0, (i + 1) % 4 == 0};
        }
    }

    uint8_t Byte(int r, int64_t b) const { return info_.At(I::Record(r) + b); }

    // The records first..last marked inserted, with the waiting time in byte 0
    // (extra packets always wait 1 and keep their continuity counter).
    void Collect(std::vector<TRecord>& group, int first, int last, int counter, bool counted) const
    {
        for (int r = first; r <= last; ++r) {
            if (Byte(r, I::Inserted) == 0)
                continue;
            TRecord rec;
            const int64_t from = I::Record(r);
            // A record that runs past the end of the image is read byte by byte through At instead
            // of being copied in one piece.
            if (InsideStream(info_, from, P::RecordSize))
                std::memcpy(rec.Packet.data(), info_.Memory() + from, rec.Packet.size());
            else
                for (size_t b = 0; b < rec.Packet.size(); ++b)
                    rec.Packet[b] = info_.At(from + int64_t(b));
            // In the program the waiting time takes the place of the sync byte;
            // ConvertPsiPgmToPsiInfo puts 0x47 back.
            rec.Packet[0] = counted ? Byte(r, I::Wait) : 1;
            rec.Counter = counter;
            rec.Counted = counted;
            group.push_back(rec);
        }
    }

    const TMemoryStream& info_;
    std::vector<TRecord> pat_, pmts_, sdt_, nit_, extra_;
};

} // namespace

// Callers pass the low four bits of a mode word. Packets of a table in another mode are still
// copied to the information image but stay unmarked.
bool CountsAsInserted(uint32_t mode) { return mode == 0 || mode == 1 || mode == 4; }

// Lists per input the PIDs to pass and the PIDs to renumber, from the report's ES records. The
// report is changed too: a record whose PID is already listed loses its data rate.
void BuildAsiPidFilterProgram(TMemoryStream& Report, TMemoryStream& Program)
{
    Program.SetSize(A::Size);
    ZeroStream(Program);
    uint8_t* img = Program.Memory();
    const uint32_t modes = DwordAt(Report, TStreamParameters::AsiFilterModes);
    // Indexed by input number from 1, so element 0 stays unused. The first pair counts the entries
    // stored, the second the entries wanted.
    std::array<int, 9> pids{}, remaps{};
    std::array<uint32_t, 9> pidTotal{}, remapTotal{};
    for (int i = 1; i <= A::InputCount; ++i) {
        // Input i has the four bits from 4 * (i - 1) up: a word of 0x21 sets input 1 to all, input
        // 2 to off and input 3 to normal.
        const uint32_t m = (modes >> (4 * (i - 1))) & 0x0F;
        img[A::Block(i)] = m == 0 ? A::OperationNormal : m == 1 ? A::OperationAll : A::OperationOff;
    }
    const int64_t count = EsRecordsInside(Report);
    for (int64_t k = 1; k <= count; ++k) {
        const int64_t rec = TEsTable::Records + (k - 1) * TEsTable::RecordSize;
        const uint32_t in = DwordAt(Report, rec + TEsTable::InputPid) & 0x1FFF;
        const uint32_t out = DwordAt(Report, rec + TEsTable::OutputPid) & 0x1FFF;
        const int i = int(DwordAt(Report, rec + TEsTable::SourcePort) & 0x0F);
        if (i < 1 || i > A::InputCount)
            continue;
        const int64_t block = A::Block(i);
        bool listed = false;
        for (int w = 0; w < A::PidWordCount && !listed; ++w)
            listed = GetBe16(img + block + A::PidWords + 2 * w) == in;
        // A PID already in this input's list adds neither an entry nor a count, and its remapping
        // is not looked at.
        if (listed) {
            SetDwordAt(Report, rec + TEsTable::DataRate, 0);
            continue;
        }
        if (pids[size_t(i)] < A::PidWordCount)
            PutBe16(img + block + A::PidWords + 2 * pids[size_t(i)]++, in);
        // Counted even when the list is full, so a total above the list's capacity shows that PIDs
        // were left out. The remapper total works alike.
        ++pidTotal[size_t(i)];
        if (in != out) {
            if (remaps[size_t(i)] < A::RemapperCount) {
                uint8_t* pair = img + block + A::Remappers + 4 * remaps[size_t(i)]++;
                PutBe16(pair, in);
                PutBe16(pair + 2, out);
            }
            ++remapTotal[size_t(i)];
        }
    }
    for (int i = 1; i <= A::InputCount; ++i) {
        const int64_t block = A::Block(i);
        // The free words repeat the last PID, since a word left at 0 would read as PID 0. After
        // 0x100 and 0x101 the rest of the list is 0x101; free remapper pairs repeat the last pair.
        if (pids[size_t(i)] > 0) {
            const uint32_t last = GetBe16(img + block + A::PidWords + 2 * (pids[size_t(i)] - 1));
            for (int w = pids[size_t(i)]; w < A::PidWordCount; ++w)
                PutBe16(img + block + A::PidWords + 2 * w, last);
        }
        if (remaps[size_t(i)] > 0) {
            const uint8_t* last = img + block + A::Remappers + 4 * (remaps[size_t(i)] - 1);
            for (int w = remaps[size_t(i)]; w < A::RemapperCount; ++w)
                std::memcpy(img + block + A::Remappers + 4 * w, last, 4);
        }
        SetDwordAt(Program, A::PidCount(i), pidTotal[size_t(i)]);
        SetDwordAt(Program, A::RemapperTotal(i), remapTotal[size_t(i)]);
        // An input in normal mode with no PID to pass is switched off; the mode that passes all
        // needs no list and stays.
        if (pidTotal[size_t(i)] == 0 && img[block] == A::OperationNormal)
            img[block] = A::OperationOff;
    }
}

AnsiString PsiRatioLine(int32_t mode)
{
    // The clamp keeps the index within 1 to 5, the same range TPsiPass uses.
    static const char* const Ratios[6] = {"", "32:4:1", "16:4:1", "16:2:1", "8:2:1", "4:1:1"};
    return AnsiString(" PAT-PMT:SDT:NIT ratio ") + Ratios[std::clamp(mode, 1, 5)];
}

TPsiConversion ConvertPsiInfoToPsiPgm(const TMemoryStream& Info, TMemoryStream& Program)
{
    TPsiConversion res;
    const TPsiPass pass(Info);
    Program.SetSize(P::Size);
    int64_t length = pass.Length(1);
    int ratio = 1;
    // Ratios are tried from the longest pass to the shortest, and the first that fits is kept. If
    // none fits, the loop ends with ratio 5 and a length still above the limit.
    for (int r = 2; r <= 5 && length > P::MaxProgram; ++r) {
        length = pass.Length(r);
        ratio = r;
    }
    // The image takes the first bytes of the pass; behind a shorter program
    // they are end marks.
    uint8_t* image = Program.Memory();
    const int64_t written = pass.Write(ratio, image, P::Written);
    std::fill(image + written, image + P::Written, P::EndMark);
    res.Ratio = ratio;
    res.Length = length;
    res.Lines = {" PSIinfo.dat file Converter", " ", " PSIinfo.dat format converted into", " PSIpgm.da format.", " ",
                 " Size of PSIpgm " + std::to_string(length) + " Byte", PsiRatioLine(ratio),
                 " (The ratio is selected by auto mode)",
                 " PAT Repetition Time: " + std::to_string(2 * int(Info.At(I::PatRepetition))) + " ms (about)"};
    if (length > P::MaxProgram) {
        // Even the last ratio is too long: the device loops at the end mark
        // behind the cut, so the continuity counters jump there.
        res.Ok = false;
        res.Lines.push_back(" Error ! PSIpgm is longer than " + std::to_string(P::MaxProgram) +
                            " Byte: cut at " + std::to_string(std::min(length, P::Written)) +
                            " Byte, shorten the PSI tables !");
    }
    return res;
}

// Recovers each distinct packet once, in order of first appearance, then sorts the packets into
// the record groups. Info is replaced only on success; on failure it keeps its contents and Why
// holds the reason.
bool ConvertPsiPgmToPsiInfo(const TMemoryStream& Program, TMemoryStream& Info, AnsiString& Why)
{
    struct TSeen {
        std::array<uint8_t, 188> Packet{};
        uint8_t Wait = 0;
        uint8_t FirstByte3 = 0;
        bool ByteVaries = false;
    };
    std::vector<TSeen> seen;
    std::map<std::string, size_t> index;
    // Only whole records count, so a record cut at the end of the written area is ignored.
    const int64_t records = std::min(Program.Size(), P::Written) / P::RecordSize;
    for (int64_t r = 0; r < records; ++r) {
        const uint8_t* rec = Program.Memory() + r * P::RecordSize;
        if (rec[0] == P::EndMark)
            break;
        std::array<uint8_t, 188> pkt{};
        std::memcpy(pkt.data(), rec, 188);
        // Repeats of a packet differ only in waiting byte and continuity counter, so both are
        // evened out before comparing: byte 3 of 0x10 and of 0x11 both become 0x10.
        pkt[0] = 0x47;
        const uint8_t byte3 = pkt[3];
        pkt[3] = uint8_t(byte3 & 0xF0);
        // The length is given explicitly because packets may contain zero bytes.
        const std::string key(reinterpret_cast<const char*>(pkt.data()), pkt.size());
        auto it = index.find(key);
        if (it == index.end()) {
            // The map holds positions and not pointers, because seen moves its elements when it
            // grows.
            index.emplace(key, seen.size());
            TSeen s;
            s.Packet = pkt;
            s.Wait = rec[0];
            s.FirstByte3 = byte3;
            seen.push_back(s);
        } else if (seen[it->second].FirstByte3 != byte3) {
            // A differing byte 3 shows that the counter ran, which marks the packet as a counted
            // table packet.
            seen[it->second].ByteVaries = true;
        }
    }
    if (seen.empty()) {
        Why = "The PSI program holds no record";
        return false;
    }
    TMemoryStream info;
    InitPsiInfoImage(info);
    int pat = 0, sdt = 0, nit = 0, extra = 0, pmt = 0, pmtPackets = 0;
    // Larger than any 13-bit PID, so it matches none.
    uint32_t lastPmtPid = 0xFFFF;
    auto place = [&](int r, const TSeen& s, uint8_t b190, uint8_t b191, bool restoreByte3) {
        uint8_t* rec = InfoRecord(info, r);
        std::memcpy(rec, s.Packet.data(), 188);
        // The stored packet has its counter bits clear, as TPsiPass needs for counted records. An
        // extra packet is sent unchanged, so it gets its first byte 3 back.
        if (!restoreByte3)
            rec[3] = s.FirstByte3;
        rec[I::Inserted] = 1;
        rec[I::Wait] = s.Wait;
        rec[I::Gate] = b190;
        rec[I::PmtFlag] = b191;
    };
    for (const TSeen& s : seen) {
        const uint32_t pid = GetPid13(s.Packet.data() + 1);
        const bool start = (s.Packet[1] & 0x40) != 0;
        // TPsiPass gives extra packets a wait of 1 and leaves their counter alone, so these two
        // signs together tell them from a table. PID 0 is excluded because a PAT may also wait 1.
        if (!s.ByteVaries && s.Wait == 1 && pid != 0) {
            if (extra >= I::ExtraCount) {
                Why = "The PSI program holds more than ten extra packets";
                return false;
            }
            place(I::FirstExtra + extra++, s, 0, 0, false);
        } else if (pid == 0) {
            if (pat >= I::MaxTablePackets) {
                Why = "The PSI program holds more than six PAT packets";
                return false;
            }
            place(I::FirstPat + pat, s, pat == 0 ? 1 : 0, pat == 0 ? 1 : 0, true);
            ++pat;
        } else if (pid == 0x11 || pid == 0x10) {
            int& n = pid == 0x11 ? sdt : nit;
            if (n >= I::MaxTablePackets) {
                Why = pid == 0x11 ? "The PSI program holds more than six SDT packets"
                                  : "The PSI program holds more than six NIT packets";
                return false;
            }
            place((pid == 0x11 ? I::FirstSdt : I::FirstNit) + n++, s, 1, 0, true);
        } else {
            // A new PMT begins at a packet with the payload start bit set or at a change of PID;
            // other packets continue the current PMT, up to six.
            if (pmt == 0 || start || pid != lastPmtPid) {
                ++pmt;
                pmtPackets = 0;
            }
            lastPmtPid = pid;
            if (pmt > I::MaxPmts || pmtPackets >= I::MaxTablePackets) {
                Why = "The PSI program holds more than forty PMTs or a PMT of more than six packets";
                return false;
            }
            place(I::PmtRecord(pmt, ++pmtPackets), s, 1, 1, true);
        }
    }
    if (pat == 0) {
        Why = "The PSI program holds no PAT";
        return false;
    }
    // Without this gate TPsiPass would skip all PMTs, however their own records are marked.
    if (pmt > 0)
        InfoRecord(info, I::PmtGateRecord)[I::Gate] = 1;
    info.Memory()[I::PatRepetition] = InfoRecord(info, I::FirstPat)[I::Wait];
    Info = std::move(info);
    return true;
}

// Fills each record with the header of a null packet, PID 0x1FFF, and leaves all marks at 0, so a
// fresh image sends nothing.
void InitPsiInfoImage(TMemoryStream& Info)
{
    Info.SetSize(I::Size);
    ZeroStream(Info);
    for (int r = 0; r < I::RecordCount; ++r) {
        uint8_t* rec = InfoRecord(Info, r);
        rec[0] = 0x47;
        rec[1] = 0x1F;
        rec[2] = 0xFF;
        rec[3] = 0x00;
    }
}

void StampPsiInfoHead(TMemoryStream& Info, double dayCount)
{
    // An image shorter than the full size is left untouched, since the writes below would not be
    // sure to fit.
    if (Info.Size() < I::Size)
        return;
    WriteDayCountAt(I::HeadTime, dayCount, Info);
    // The text is written without its terminating zero.
    std::memcpy(Info.Memory() + I::MakerWord, I::Maker, std::strlen(I::Maker));
}

TAsiPsiBuild BuildAsiPsiProgram(const TMemoryStream& Report, TMemoryStream& Info, TMemoryStream& Program)
{
    TAsiPsiBuild res;
    Program.SetSize(P::Size);
    std::fill(Program.Bytes().begin(), Program.Bytes().end(), P::EndMark);
    InitPsiInfoImage(Info);

    // The waiting byte of the first PAT record: 0xFF would be the end mark and
    // a larger value would wrap, so the time is held at 254 (508 ms).
    const int32_t rep = int32_t(DwordAt(Report, TStreamParameters::PatPmtRepetition));
    // The waiting byte counts steps of 2 ms: 101 ms becomes 50, which is 100 ms, without a
    // message, while 1000 ms becomes 500 and is held at 254 with one.
    int32_t wait = rep / 2;
    if (wait < 0 || wait > 254) {
        res.WaitClamped = true;
        wait = std::clamp(wait, 0, 254);
        res.Messages.push_back(" PAT-PMT Repetition Time " + std::to_string(rep) + " ms does not fit the PSI program: " +
                               std::to_string(2 * wait) + " ms used");
    }

    const int64_t patPmt = TableAreaOffset(Report, TTableReport::PatPmtProgramPointer);
    if (patPmt >= 0) {
        const bool patIn = CountsAsInserted(DwordAt(Report, patPmt + TTableProgram::ModeWord) & 0x0F);
        const int n = PlacePackets(Report, patPmt, Info, I::FirstPat);
        // The first record's mark decides for the whole PAT, so a PAT that does not count as
        // inserted is kept in the image but not sent.
        for (int j = 0; j < n; ++j)
            InfoRecord(Info, I::FirstPat + j)[I::Inserted] = patIn ? 1 : 0;
        if (patIn) {
            InfoRecord(Info, I::FirstPat)[I::Gate] = 1;
            InfoRecord(Info, I::FirstPat)[I::PmtFlag] = 1;
        }
        const uint32_t pmts = DwordAt(Report, patPmt + TTableProgram::PmtCount);
        bool anyPmt = false;
        for (int k = 1; k <= int(std::min<uint32_t>(pmts, I::MaxPmts)); ++k) {
            // The PMT cells follow the PAT's own cell, so PMT 1 lies one cell size behind the
            // start of the area.
            const int64_t cell = patPmt + int64_t(k) * TTableProgram::CellSize;
            if (!InsideStream(Report, cell, TTableProgram::Slots))
                break;
            if (CarriesPatSection(Report, cell))
                continue; // a cell no PMT was made in: its records stay empty
            const bool in = CountsAsInserted(DwordAt(Report, cell + TTableProgram::PmtSource) & 0x0F);
            const int placed = PlacePackets(Report, cell, Info, I::PmtRecord(k, 1));
            // When the PMT does not count as inserted the loop does not run: its packets are in
            // place, but unmarked.
            for (int j = 1; j <= placed && in; ++j) {
                uint8_t* rec = InfoRecord(Info, I::PmtRecord(k, j));
                rec[I::Inserted] = 1;
                rec[I::Wait] = 0;
                rec[I::Gate] = 1;
                rec[I::PmtFlag] = 1;
                anyPmt = true;
            }
        }
        // The gate of every PMT record opens when any PMT is inserted.
        if (anyPmt)
            InfoRecord(Info, I::PmtGateRecord)[I::Gate] = 1;
    }
    for (const auto& [pointer, first] : {std::pair{TTableReport::SdtProgramPointer, I::FirstSdt},
                                         std::pair{TTableReport::NitProgramPointer, I::FirstNit}}) {
        const int64_t program = TableAreaOffset(Report, pointer);
        // An area that still carries a PAT section holds no SDT or NIT, so its records stay null
        // packets.
        if (program < 0 || CarriesPatSection(Report, program))
            continue;
        const bool in = CountsAsInserted(DwordAt(Report, program + TTableProgram::ModeWord) & 0x0F);
        const int n = PlacePackets(Report, program, Info, first);
        for (int j = 0; j < n && in; ++j) {
            uint8_t* rec = InfoRecord(Info, first + j);
            rec[I::Inserted] = 1;
            rec[I::Wait] = 0;
            rec[I::Gate] = 1;
        }
    }
    // Both bytes must be set before the conversion: Collect puts the first into byte 0 of the PAT
    // record, and the second is doubled for the repetition time in the report lines.
    InfoRecord(Info, I::FirstPat)[I::Wait] = uint8_t(wait);
    Info.Memory()[I::PatRepetition] = uint8_t(wait);
    res.Conversion = ConvertPsiInfoToPsiPgm(Info, Program);
    return res;
}

bool SaveAsiPidFilterFile(const std::string& fileName, TMemoryStream& Program, const AnsiString& projectName,
                          double dayCount)
{
    Program.SetSize(A::Size);
    // Length byte and copied bytes use the same low eight bits of the size, so they agree: a name
    // of 40 characters stores 40, and one of 300 stores 44 and its first 44 characters.
    const size_t n = projectName.size() & 0xFF;
    Program.Memory()[A::ProjectNameLength] = uint8_t(projectName.size() & 0xFF);
    std::memcpy(Program.Memory() + A::ProjectName, projectName.data(), n);
    WriteDayCountAt(A::SaveTime, dayCount, Program);
    return Program.SaveToFile(fileName);
}
