// PID census of the normalised sample and the collection of PSI/SI sections
// into the table areas of the TS report.
#include "analysis/PidIndex.h"
#include "analysis/ReportImages.h"
#include "analysis/TsAnalysis.h"
#include "common/Section.h"
#include "state/QZnet.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr int64_t PacketSize = 188;
constexpr int32_t MaxPidPackets = 1024;
constexpr int64_t PidPacketRoom = MaxPidPackets * PacketSize;
// Room the section search needs: the longest section a 12-bit length can
// describe, its CRC included.
constexpr int64_t SectionRoom = 0x1000 + 8;
constexpr int32_t SectionsPerSearch = 6;

TPidIndex* ActiveIndex = nullptr;

void EnsureSize(TMemoryStream& s, int64_t size)
{
    if (s.Size() < size)
        s.SetSize(size);
}

// The failure marker of a search: 0xFF000000 added per failed attempt, held
// at the most negative value so that any number of failures stays negative.
int32_t FailureMarker(int64_t failures)
{
    const int64_t v = -0x1000000LL * failures;
    return static_cast<int32_t>(std::max<int64_t>(v, INT32_MIN));
}

bool AnyExtensionAsked(int32_t extension)
{
    return (static_cast<uint32_t>(extension) >> 24) != 0;
}

// CRC-32/MPEG-2 arithmetic for runs of zero bytes. The register over a run of
// n zero bytes is the register times x^(8n) modulo the generator, so a
// section whose length runs past the bytes copied (the buffer is zero there)
// costs a CRC over the copied bytes and a few multiplications, not 4 KB.
uint32_t CrcMultiply(uint32_t a, uint32_t b)
{
    uint32_t product = 0;
    for (uint32_t bit = 0x80000000u; bit; bit >>= 1) {
        product = (product & 0x80000000u) ? (product << 1) ^ 0x04C11DB7u : (product << 1);
        if (b & bit)
            product ^= a;
    }
    return product;
}

uint32_t CrcOverZeros(uint32_t crc, int64_t zeros)
{
    uint32_t power = 0x100; // x^8: one zero byte
    for (; zeros > 0; zeros >>= 1) {
        if (zeros & 1)
            crc = CrcMultiply(crc, power);
        power = CrcMultiply(power, power);
    }
    return crc;
}

// What the section search knows about the packets collected for one PID.
// Whether a candidate (a packet where a matching section starts) carries a
// right CRC depends only on the collected packets, so each candidate is
// checked once per collection: a later search of the same packets, for the
// same table or another, reads the verdict instead of copying and checking
// up to 4 KB again. An analysis that collects the same PID again (PAT entries
// naming one PMT PID) keeps the packets and the verdicts, so the work stays
// linear in the packets of a PID however often the tables ask for it.
struct TSearchMemory {
    enum : uint8_t { Unknown = 0, WrongCrc = 1, RightCrc = 2 };
    // The collection the verdicts belong to.
    bool Valid = false;
    const TPidIndex* Index = nullptr;
    uint64_t Generation = 0;
    int32_t Pid = -1;
    int32_t Count = 0;
    const uint8_t* Packets = nullptr;
    std::vector<uint8_t> Verdicts;
    std::vector<uint32_t> Crcs; // the computed CRC of each candidate tried
    // The bytes of SectionStream that may be non-zero since it was last
    // cleared whole (for the same buffer).
    const uint8_t* Section = nullptr;
    int64_t SectionSize = 0;
    int64_t SectionDirty = -1; // -1: not known, clear the whole stream

    // Starts a collection of Count packets of PID; the index names the sample
    // when the collection came from it.
    void Start(int32_t PID, int32_t count, const TPidIndex* index)
    {
        Valid = true;
        Index = index;
        Generation = index ? index->Generation() : 0;
        Pid = PID;
        Count = count;
        Packets = QZnet.PidPacketStream.Memory();
        Verdicts.assign(static_cast<size_t>(std::max(count, 0)), Unknown);
        Crcs.resize(Verdicts.size());
    }
    // True when the packets of PID collected last are still those of the
    // sample the index was built over.
    bool Holds(int32_t PID, const TPidIndex* index) const
    {
        return Valid && index && Index == index && Generation == index->Generation() && Pid == PID &&
               Packets == QZnet.PidPacketStream.Memory();
    }
    // The verdicts for a search over count packets of PID; forgotten when the
    // packets are not those of the last collection.
    void Use(int32_t PID, int32_t count)
    {
        if (!Valid || Pid != PID || Count != count || Packets != QZnet.PidPacketStream.Memory())
            Start(PID, count, nullptr);
    }
    void Forget() { Valid = false; }
};

TSearchMemory Memory;

// Copies the candidate section that starts in packet i with the given
// pointer_field into the cleared section buffer and writes its computed CRC in
// place of the stored one (as the search leaves it); Crc is the computed CRC
// when Known, else it is computed here. Returns whether the stored CRC was
// right; Length is the length field (at least 1), Extent what was written.
bool AssembleCandidate(const uint8_t* packets, int32_t count, int32_t i, int32_t pointer, uint8_t* section,
                       bool Known, uint32_t& Crc, int32_t& Length, int64_t& Extent)
{
    // The rest of the matching packet, then the payload of the next five.
    const uint8_t* pk = packets + static_cast<int64_t>(i) * PacketSize;
    int64_t at = 183 - pointer;
    std::memcpy(section, pk + 5 + pointer, static_cast<size_t>(at));
    int64_t copied = at;
    for (int32_t j = 1; j < SectionsPerSearch; ++j) {
        if (i + j < count) {
            // A packet in which a further section starts carries a
            // pointer_field first: the continuation follows it.
            const uint8_t* next = packets + static_cast<int64_t>(i + j) * PacketSize;
            const int skip = (next[1] & 0x40) ? 1 : 0;
            std::memcpy(section + at, next + 4 + skip, static_cast<size_t>(184 - skip));
            at += 184 - skip;
            copied = at;
        } else {
            at += 184;
        }
    }
    int32_t length = static_cast<int32_t>(TSectionHeader::LengthOf(section));
    if (length == 0)
        length = 1;
    const uint32_t stored = GetBe32(section + length - 1);
    if (!Known) {
        if (length < 2) {
            Crc = 0xFFFFFFFFu;
        } else {
            // Past the copied bytes the buffer holds zeros.
            const int64_t covered = length - 1;
            const int64_t direct = std::min(covered, copied);
            Crc = CrcOverZeros(Crc32Mpeg2(section, static_cast<size_t>(direct)), covered - direct);
        }
    }
    const uint32_t crc = Crc;
    PutBe32(section + length - 1, crc);
    Length = length;
    Extent = std::max<int64_t>(at, length + 3);
    return stored == crc;
}

// Searches the collected packets from packet First for a section of the
// table with a right CRC (the attempts of the section search). On success
// SectionLength, SectionNumbers and SectionStartPos are set and the section
// is in SectionStream; otherwise SectionLength holds the failure marker and
// SectionStream the last candidate tried, its CRC replaced by the computed one.
void SearchSections(int32_t First, int32_t PID, int32_t TableId, int32_t Extension, int32_t Mode)
{
    TQZnet& q = QZnet;
    EnsureSize(q.PidPacketStream, PidPacketRoom + PacketSize);
    EnsureSize(q.SectionStream, SectionRoom);
    const int32_t count = std::clamp<int32_t>(q.PidPacketCount, 0, MaxPidPackets);
    const uint8_t* packets = q.PidPacketStream.Memory();
    uint8_t* section = q.SectionStream.Memory();
    const bool anyExtension = AnyExtensionAsked(Extension);
    TSearchMemory& m = Memory;
    m.Use(PID, count);

    // The section buffer starts cleared; only what a search wrote since the
    // last whole clear needs clearing again.
    if (!ActiveIndex || m.SectionDirty < 0 || m.Section != section || m.SectionSize != q.SectionStream.Size()) {
        std::memset(section, 0, static_cast<size_t>(q.SectionStream.Size()));
        m.Section = section;
        m.SectionSize = q.SectionStream.Size();
    } else if (m.SectionDirty > 0) {
        std::memset(section, 0, static_cast<size_t>(m.SectionDirty));
    }
    m.SectionDirty = 0;
    int32_t inBuffer = -1;
    auto assemble = [&](int32_t i, int32_t pointer, int32_t& length) {
        if (m.SectionDirty > 0)
            std::memset(section, 0, static_cast<size_t>(m.SectionDirty));
        int64_t extent = 0;
        const size_t k = static_cast<size_t>(i);
        const bool right = AssembleCandidate(packets, count, i, pointer, section,
                                             m.Verdicts[k] != TSearchMemory::Unknown, m.Crcs[k], length, extent);
        m.SectionDirty = extent;
        inBuffer = i;
        return right;
    };

    int64_t failures = 0;
    int32_t last = -1;
    int32_t lastPointer = 0;
    bool found = false;
    for (int32_t i = std::max(First, 0); i < count; ++i) {
        const uint8_t* pk = packets + static_cast<int64_t>(i) * PacketSize;
        const int32_t p = pk[4];
        // A pointer_field past the packet's payload cannot start a section here.
        if (p > 182 || !(pk[1] & 0x40))
            continue;
        const int32_t pid = static_cast<int32_t>(GetPid13(pk + 1));
        // The header of a section that starts late may run into the next
        // collected packet (or the zeros after the last one).
        const uint8_t* s = pk + 5 + p;
        if (pid != PID || TSectionHeader::TableIdOf(s) != TableId)
            continue;
        const int32_t extension = static_cast<int32_t>(TSectionHeader::ExtensionOf(s));
        if (!anyExtension && extension != Extension)
            continue;
        const int32_t cni = TSectionHeader::CurrentNextOf(s) ? 1 : 0;
        if ((Mode == ModeNextOnly && cni != 0) || (Mode == ModeCurrentOnly && cni != 1))
            continue;
        last = i;
        lastPointer = p;
        uint8_t& verdict = m.Verdicts[static_cast<size_t>(i)];
        if (verdict == TSearchMemory::Unknown) {
            int32_t length = 0;
            verdict = assemble(i, p, length) ? TSearchMemory::RightCrc : TSearchMemory::WrongCrc;
        }
        if (verdict == TSearchMemory::RightCrc) {
            found = true;
            break;
        }
        ++failures;
    }
    // A search that tried its last candidate in the last packet leaves that
    // candidate in the buffer; one that went on and found no further
    // candidate counts that attempt and leaves the buffer cleared.
    if (!found && (last < 0 || last < count - 1)) {
        ++failures;
        if (m.SectionDirty > 0)
            std::memset(section, 0, static_cast<size_t>(m.SectionDirty));
        m.SectionDirty = 0;
        q.SectionLength = FailureMarker(failures);
        return;
    }
    // The buffer holds the candidate the search ended on, as a search that
    // checks every candidate again would leave it.
    int32_t length = 0;
    if (inBuffer != last)
        assemble(last, lastPointer, length);
    else
        length = std::max<int32_t>(static_cast<int32_t>(TSectionHeader::LengthOf(section)), 1);
    if (found) {
        q.SectionLength = length;
        q.SectionNumbers = static_cast<int32_t>(TSectionHeader::SectionNumbersOf(section));
        q.SectionStartPos = last * static_cast<int32_t>(PacketSize);
        return;
    }
    q.SectionLength = FailureMarker(failures);
}

// Step 6 of the table collection: the body (section from its byte 8 up to
// before the CRC) into Area + 0x400, at most the slot's room; errors on Area.
void StoreSectionBody(int64_t Area)
{
    TQZnet& q = QZnet;
    const int32_t length = q.SectionLength;
    if (length >= 0 && length <= 0xFFFFFF && (length & 0xFFF) >= 9) {
        int64_t count = length - 9;
        if (count > TTableArea::BodyRoom) {
            // Longer than a DVB section may be: keep what fits the slot.
            count = TTableArea::BodyRoom;
            CountTableError(Area + TTableArea::Errors, q.TsReportStream);
        }
        TTableArea a {q.TsReportStream, Area};
        if (count > 0)
            a.WriteBytes(TTableArea::Body, q.SectionStream.Memory() + 8, count);
    } else {
        CountTableError(Area + TTableArea::Errors, q.TsReportStream);
    }
}

} // namespace

void CountPIDs(uint32_t SourceValue)
{
    TQZnet& q = QZnet;
    TTsReport r {q.TsReportStream, 0};
    const int64_t durationUs = r.Get(TTsReport::DurationUs);
    const int64_t ms = durationUs / 1000;
    const int64_t bytes = std::min<int64_t>(r.Get(TTsReport::Bytes188), q.SampleStream.Size());
    const int64_t packets = bytes / PacketSize;

    std::array<uint32_t, 8192> counts {};
    const uint8_t* s = q.SampleStream.Memory();
    uint32_t valid = 0;
    if (ActiveIndex) {
        // A last partial packet is indexed (the collection looks at it) but
        // not counted.
        ActiveIndex->Begin((bytes + PacketSize - 1) / PacketSize);
        for (int64_t i = 0; i < packets; ++i) {
            const uint8_t* pk = s + i * PacketSize;
            if (pk[0] == 0x47 && !(pk[1] & 0x80)) {
                const uint32_t pid = GetPid13(pk + 1);
                ++counts[pid];
                ++valid;
                ActiveIndex->Add(pid, static_cast<int32_t>(i));
            }
        }
        const int64_t o = packets * PacketSize;
        if (o < bytes && o + 3 <= q.SampleStream.Size() && s[o] == 0x47 && !(s[o + 1] & 0x80))
            ActiveIndex->Add(GetPid13(s + o + 1), static_cast<int32_t>(packets));
    } else {
        for (int64_t i = 0; i < packets; ++i) {
            const uint8_t* pk = s + i * PacketSize;
            if (pk[0] == 0x47 && !(pk[1] & 0x80)) {
                ++counts[GetPid13(pk + 1)];
                ++valid;
            }
        }
    }
    r.Set(TTsReport::CensusPackets, valid);

    int32_t k = 0;
    for (int32_t pid = 0; pid < 8192; ++pid) {
        if (counts[pid] == 0)
            continue;
        ++k;
        TPidRecord rec = r.Pid(k);
        rec.Set(TPidRecord::Number, static_cast<uint32_t>(k));
        rec.Set(TPidRecord::InputPid, static_cast<uint32_t>(pid) + TPidRecord::PidMarker);
        rec.Set(TPidRecord::OutputPid, static_cast<uint32_t>(pid) + TPidRecord::PidMarker);
        rec.Set(TPidRecord::Source, SourceValue);
        rec.Set(TPidRecord::Packets, counts[pid]);
        // 188 bytes * 8 bits per packet over the duration; a duration below a
        // millisecond is taken in microseconds, and the rate is held at the
        // largest positive value instead of wrapping.
        int64_t rate = 0;
        if (ms > 0)
            rate = static_cast<int64_t>(counts[pid]) * 1504000 / ms;
        else
            rate = static_cast<int64_t>(counts[pid]) * 1504000000LL / std::max<int64_t>(durationUs, 1);
        rec.Set(TPidRecord::BitRate, static_cast<uint32_t>(std::min<int64_t>(rate, 0x7FFFFFFF)));
        rec.WriteBytes(TPidRecord::SourceRecord, q.SourceRecordStream.Memory(),
                       std::min<int64_t>(q.SourceRecordStream.Size(), TSourceRecord::RecordSize));
    }
    r.Set(TTsReport::PidCount, static_cast<uint32_t>(k));
}

void CollectPIDPackets(int32_t PID)
{
    TQZnet& q = QZnet;
    q.PidPacketCount = 0;
    EnsureSize(q.PidPacketStream, PidPacketRoom + PacketSize);
    TTsReport r {q.TsReportStream, 0};
    const int64_t bytes = std::min<int64_t>(r.Get(TTsReport::Bytes188), q.SampleStream.Size());
    const bool indexed = ActiveIndex && ActiveIndex->Covers(bytes);
    if (indexed && Memory.Holds(PID, ActiveIndex)) {
        // The same PID of the same sample again: its packets are in place.
        q.PidPacketCount = Memory.Count;
        return;
    }
    ZeroStream(q.PidPacketStream);
    const uint8_t* s = q.SampleStream.Memory();
    uint8_t* dst = q.PidPacketStream.Memory();
    const int64_t sampleSize = q.SampleStream.Size();
    int32_t taken = 0;

    auto take = [&](int64_t offset) {
        const int64_t count = std::min<int64_t>(PacketSize, sampleSize - offset);
        std::memcpy(dst + static_cast<int64_t>(taken) * PacketSize, s + offset, static_cast<size_t>(count));
        ++taken;
    };

    if (indexed) {
        // The census already knows where the PID's packets are.
        for (int32_t i = ActiveIndex->First(PID); i >= 0 && taken < MaxPidPackets; i = ActiveIndex->Next(i))
            take(static_cast<int64_t>(i) * PacketSize);
    } else {
        const uint8_t b1 = static_cast<uint8_t>((PID >> 8) & 0x1F);
        const uint8_t b2 = static_cast<uint8_t>(PID & 0xFF);
        for (int64_t o = 0; o < bytes && taken < MaxPidPackets; o += PacketSize) {
            if (o + 3 > sampleSize)
                break;
            const uint8_t* pk = s + o;
            if (pk[0] == 0x47 && (pk[1] & 0x9F) == b1 && pk[2] == b2)
                take(o);
        }
    }
    q.PidPacketCount = taken;
    Memory.Start(PID, taken, indexed ? ActiveIndex : nullptr);
}

void FindFirstSection(int32_t PID, int32_t TableId, int32_t Extension, int32_t Mode)
{
    QZnet.SectionLength = 0;
    if (QZnet.PidPacketCount <= 0)
        return;
    SearchSections(0, PID, TableId, Extension, Mode);
}

void CollectTable(int32_t PID, int32_t TableId, int32_t Extension, int32_t PointerOffset, int32_t Mode)
{
    TQZnet& q = QZnet;
    q.PidPacketCount = 0;
    q.SectionLength = 0;
    CollectPIDPackets(PID);
    const int64_t a = DwordAt(q.TsReportStream, PointerOffset);
    TTableArea area {q.TsReportStream, a};
    if (q.PidPacketCount == 0)
        CountTableError(a + TTableArea::Errors, q.TsReportStream);
    FindFirstSection(PID, TableId, Extension, Mode);
    area.Set(TTableArea::Pid, static_cast<uint32_t>(PID));
    area.Set(TTableArea::TableId, static_cast<uint32_t>(TableId));
    area.Set(TTableArea::Extension, static_cast<uint32_t>(Extension));
    area.Set(TTableArea::Packets, static_cast<uint32_t>(q.PidPacketCount));
    area.Set(TTableArea::SectionLength, static_cast<uint32_t>(q.SectionLength));
    if (q.SectionLength == 0) {
        area.Set(TTableArea::Status, TTableArea::StatusNotFound);
        CountTableError(a + TTableArea::Errors, q.TsReportStream);
    } else if (q.SectionLength < 0) {
        area.Set(TTableArea::Status, TTableArea::StatusNotEnoughData);
        CountTableError(a + TTableArea::Errors, q.TsReportStream);
    } else {
        area.Set(TTableArea::Status, TTableArea::StatusAccepted);
    }
    StoreSectionBody(a);
    area.WriteBytes(TTableArea::SourceRecord, q.SourceRecordStream.Memory(),
                    std::min<int64_t>(q.SourceRecordStream.Size(), TSourceRecord::RecordSize));
}

void CollectNextSection(int32_t PointerOffset, int32_t K, int32_t Mode)
{
    TQZnet& q = QZnet;
    q.SectionLength = 0;
    const int64_t a = DwordAt(q.TsReportStream, PointerOffset);
    TTableArea area {q.TsReportStream, a};
    const int32_t pid = static_cast<int32_t>(area.Get(TTableArea::Pid));
    const int32_t tableId = static_cast<int32_t>(area.Get(TTableArea::TableId));
    const int32_t extension = static_cast<int32_t>(area.Get(TTableArea::Extension));
    if (q.SectionStartPos / 188 > q.PidPacketCount)
        return;
    const int64_t slot = a + static_cast<int64_t>(K) * TTableArea::SlotSize;
    TTableArea s {q.TsReportStream, slot};
    SearchSections(q.SectionStartPos / 188 + 1, pid, tableId, extension, Mode);
    if (q.SectionLength > 0)
        s.Set(TTableArea::SectionLength, static_cast<uint32_t>(q.SectionLength));
    if (q.SectionLength == 0) {
        s.Set(TTableArea::Status, TTableArea::StatusNotFound);
        CountTableError(slot + TTableArea::Errors, q.TsReportStream);
    }
    if (q.SectionLength < 9) {
        s.Set(TTableArea::Status, TTableArea::StatusNotEnoughData);
        CountTableError(slot + TTableArea::Errors, q.TsReportStream);
    } else {
        s.Set(TTableArea::Status, TTableArea::StatusAccepted);
    }
    StoreSectionBody(slot);
}

void SetActivePidIndex(TPidIndex* Index)
{
    ActiveIndex = Index;
    Memory.Forget();
}
