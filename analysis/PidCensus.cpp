// PID census of the normalised sample and the collection of PSI/SI sections
// into the table areas of the TS report.
#include "analysis/PidIndex.h"
#include "analysis/ReportImages.h"
#include "analysis/TsAnalysis.h"
#include "common/Section.h"
#include "device/QZnet.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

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

// Searches the collected packets from packet First for a section of the
// table with a right CRC (the attempts of the section search). On success
// SectionLength, SectionNumbers and SectionStartPos are set and the section
// is in SectionStream; otherwise SectionLength holds the failure marker.
void SearchSections(int32_t First, int32_t PID, int32_t TableId, int32_t Extension, int32_t Mode)
{
    TQZnet& q = QZnet;
    EnsureSize(q.PidPacketStream, PidPacketRoom + PacketSize);
    EnsureSize(q.SectionStream, SectionRoom);
    const int32_t count = std::clamp<int32_t>(q.PidPacketCount, 0, MaxPidPackets);
    const uint8_t* packets = q.PidPacketStream.Memory();
    uint8_t* section = q.SectionStream.Memory();
    const bool anyExtension = AnyExtensionAsked(Extension);

    std::memset(section, 0, static_cast<size_t>(q.SectionStream.Size()));
    int64_t dirty = 0;
    int64_t failures = 0;
    int32_t current = std::max(First, 0);
    for (;;) {
        if (dirty > 0) {
            std::memset(section, 0, static_cast<size_t>(dirty));
            dirty = 0;
        }
        int32_t match = -1;
        int32_t pointer = 0;
        for (int32_t i = current; i < count; ++i) {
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
            match = i;
            pointer = p;
            break;
        }
        if (match < 0) {
            ++failures;
            q.SectionLength = FailureMarker(failures);
            return;
        }

        // The rest of the matching packet, then the payload of the next five.
        const uint8_t* pk = packets + static_cast<int64_t>(match) * PacketSize;
        int64_t at = 183 - pointer;
        std::memcpy(section, pk + 5 + pointer, static_cast<size_t>(at));
        for (int32_t j = 1; j < SectionsPerSearch; ++j) {
            if (match + j < count) {
                // A packet in which a further section starts carries a
                // pointer_field first: the continuation follows it.
                const uint8_t* next = packets + static_cast<int64_t>(match + j) * PacketSize;
                const int skip = (next[1] & 0x40) ? 1 : 0;
                std::memcpy(section + at, next + 4 + skip, static_cast<size_t>(184 - skip));
                at += 184 - skip;
            } else {
                at += 184;
            }
        }
        int32_t length = static_cast<int32_t>(TSectionHeader::LengthOf(section));
        if (length == 0)
            length = 1;
        const uint32_t stored = GetBe32(section + length - 1);
        const uint32_t crc = length >= 2 ? Crc32Mpeg2(section, static_cast<size_t>(length - 1)) : 0xFFFFFFFFu;
        PutBe32(section + length - 1, crc);
        dirty = std::max<int64_t>(at, length + 3);
        if (stored == crc) {
            q.SectionLength = length;
            q.SectionNumbers = static_cast<int32_t>(TSectionHeader::SectionNumbersOf(section));
            q.SectionStartPos = match * static_cast<int32_t>(PacketSize);
            return;
        }
        ++failures;
        q.SectionLength = FailureMarker(failures);
        if (match >= count - 1)
            return;
        current = match + 1;
    }
}

// Step 6 of the table collection: the body (section from its byte 8 up to
// before the CRC) into the area body, at most the slot's room; errors on Area.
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
    ZeroStream(q.PidPacketStream);
    TTsReport r {q.TsReportStream, 0};
    const int64_t bytes = std::min<int64_t>(r.Get(TTsReport::Bytes188), q.SampleStream.Size());
    const uint8_t* s = q.SampleStream.Memory();
    uint8_t* dst = q.PidPacketStream.Memory();
    const int64_t sampleSize = q.SampleStream.Size();
    int32_t taken = 0;

    auto take = [&](int64_t offset) {
        const int64_t count = std::min<int64_t>(PacketSize, sampleSize - offset);
        std::memcpy(dst + static_cast<int64_t>(taken) * PacketSize, s + offset, static_cast<size_t>(count));
        ++taken;
    };

    if (ActiveIndex && ActiveIndex->Covers(bytes)) {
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
}
