// Sample format: device capture frames or a plain stream, packet size, first
// sync, sync errors, duration, and the rewrite into clean 188-byte packets.
#include "analysis/ReportImages.h"
#include "analysis/TsAnalysis.h"
#include "state/QZnet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int64_t FrameSize = 1460;
constexpr int64_t FramePayload = 1428;
constexpr int64_t FrameTrailer = 32;
constexpr int64_t TrailerTimeStamp = 1;
constexpr int64_t TrailerCounter = 7;
constexpr int64_t TrailerMarker = 26;
constexpr char FrameMarker[] = "QZ-Net";
constexpr int64_t SizeSearchLimit = 21000;
constexpr int64_t SmallSample = 3000;

// Bytes of the sample: the position of SampleStream, never more than it holds.
int64_t CapturedBytes(const TMemoryStream& s)
{
    return std::clamp<int64_t>(s.Position(), 0, s.Size());
}

bool FrameHasMarker(const uint8_t* sample, int64_t frame)
{
    return std::memcmp(sample + frame * FrameSize + FramePayload + TrailerMarker, FrameMarker, 6) == 0;
}

uint8_t FrameCounter(const uint8_t* sample, int64_t frame)
{
    return sample[frame * FrameSize + FramePayload + TrailerCounter];
}

// Duration of the capture from the 10-ms ticks; a file (no ticks) counts
// 8 microseconds per byte.
int64_t TickDuration(int64_t n)
{
    int64_t d = (static_cast<int64_t>(QZnet.TickCount) - 2) * 10000;
    if (d < 10000)
        d = n * 8;
    return d;
}

// Bytes of transport stream the last AnalyzeSampleFormat put into WorkStream.
int64_t WorkDataBytes = 0;

// A plain sample is not copied into WorkStream: its bytes are read where they
// lie, in SampleStream. WorkStream then stands for the sample's first Bytes
// bytes followed by WorkStream's own bytes up to Size, exactly what the copy
// would have left there; NormalizeTo188 makes the copy after all in the rare
// case that it reads past the sample's bytes.
struct TPlainSample {
    bool InSample = false;
    int64_t Bytes = 0; // the sample's bytes (N)
    int64_t Size = 0;  // the size of WorkStream after the copy
};
TPlainSample Plain;

// The copy into WorkStream that the analysis of a plain sample left out.
void CopyPlainSampleToWork()
{
    TMemoryStream& w = QZnet.WorkStream;
    const TMemoryStream& s = QZnet.SampleStream;
    if (w.Size() < Plain.Bytes)
        w.SetSize(Plain.Bytes);
    const int64_t n = std::min(Plain.Bytes, s.Size());
    if (n > 0)
        std::memcpy(w.Memory(), s.Memory(), static_cast<size_t>(n));
    w.SetPosition(Plain.Bytes);
    Plain = {};
}

// Scans for a byte 0x47 at p with five more at p + size*j. Bytes at or past
// end count as other than 0x47. Returns the offset or -1; stop receives where
// the scan ended.
int64_t FindPacketStart(const uint8_t* w, int64_t end, int64_t size, int64_t last, int64_t& stop)
{
    auto sync = [&](int64_t o) { return o < end && w[o] == 0x47; };
    int64_t p = 0;
    for (; p <= last; ++p) {
        if (!sync(p))
            continue;
        bool ok = true;
        for (int j = 1; j <= 5 && ok; ++j)
            ok = sync(p + size * j);
        if (ok) {
            stop = p;
            return p;
        }
    }
    stop = p;
    return -1;
}

} // namespace

bool SampleHoldsDeviceFrames()
{
    const TMemoryStream& s = QZnet.SampleStream;
    return CapturedBytes(s) > SmallSample &&
           std::memcmp(s.Memory() + FramePayload + TrailerMarker, FrameMarker, 6) == 0;
}

void UnwrapDeviceFrames()
{
    TQZnet& q = QZnet;
    Plain = {};
    TTsReport r {q.TsReportStream, 0};
    const int64_t n = CapturedBytes(q.SampleStream);
    const int64_t frames = n / FrameSize;
    const uint8_t* s = q.SampleStream.Memory();

    // Longest run of frames without a counter gap. A frame without the marker
    // in its trailer (a stray datagram shifted the frames) stands alone.
    int64_t bestStart = 0, bestLength = frames > 0 ? 1 : 0;
    int64_t runStart = 0;
    if (frames > 0) {
        uint8_t c = FrameCounter(s, 0);
        bool previousValid = FrameHasMarker(s, 0);
        for (int64_t i = 1; i < frames; ++i) {
            const uint8_t counter = FrameCounter(s, i);
            int gap = static_cast<int>(counter) - c - 1;
            if (gap < 0)
                gap += 256;
            c = counter;
            const bool valid = FrameHasMarker(s, i);
            if (gap > 0 || !valid || !previousValid) {
                if (i - runStart > bestLength) {
                    bestStart = runStart;
                    bestLength = i - runStart;
                }
                runStart = i;
            }
            previousValid = valid;
        }
        if (frames - runStart >= bestLength + 2) {
            bestStart = runStart;
            bestLength = frames - runStart;
        }
    }

    // Payloads to WorkStream, trailers to ScratchStream, then 1000 zero bytes
    // behind each so a read a little past the data finds zeros.
    TMemoryStream& w = q.WorkStream;
    TMemoryStream& t = q.ScratchStream;
    const int64_t used = bestLength * FramePayload;
    if (w.Size() < used + 1000)
        w.SetSize(used + 1000);
    if (t.Size() < bestLength * FrameTrailer + 1000)
        t.SetSize(bestLength * FrameTrailer + 1000);
    uint8_t* wp = w.Memory();
    uint8_t* tp = t.Memory();
    for (int64_t k = 0; k < bestLength; ++k) {
        const uint8_t* f = s + (bestStart + k) * FrameSize;
        std::memcpy(wp + k * FramePayload, f, FramePayload);
        std::memcpy(tp + k * FrameTrailer, f + FramePayload, FrameTrailer);
    }
    std::memset(wp + used, 0, 1000);
    std::memset(tp + bestLength * FrameTrailer, 0, 1000);
    w.SetPosition(used + 1000);
    t.SetPosition(bestLength * FrameTrailer + 1000);
    WorkDataBytes = used;
    r.Set(TTsReport::UsableBytes, static_cast<uint32_t>(used));

    const int64_t framesUsed = used / FramePayload;
    const int64_t loss = frames > 0 ? ((frames - framesUsed) * 1000 / frames) * 100 : 0;
    r.Set(TTsReport::LossMeasure, static_cast<uint32_t>(loss));

    if (bestLength > 0) {
        uint32_t t0 = 0, t1 = 0;
        std::memcpy(&t0, tp + TrailerTimeStamp, 4);
        std::memcpy(&t1, tp + (bestLength - 1) * FrameTrailer + TrailerTimeStamp, 4);
        // 80-ns units; a difference that wraps the 32-bit clock stays positive.
        int64_t d = static_cast<int64_t>(t1 >> 1) - static_cast<int64_t>(t0 >> 1);
        if (d < 0)
            d += 0x80000000LL;
        if (d == 0)
            d = 1;
        const double rate = std::nearbyint((static_cast<double>(used - FramePayload) / static_cast<double>(d)) * 100.0 *
                                           1000000.0);
        int32_t bitRate = 1000;
        if (rate >= -2147483648.0 && rate <= 2147483647.0)
            bitRate = static_cast<int32_t>(rate);
        r.Set(TTsReport::DeviceBitRate, static_cast<uint32_t>(bitRate));
        r.Set(TTsReport::DeviceByteRate, static_cast<uint32_t>(bitRate / 8));
        r.Set(TTsReport::DurationUs, static_cast<uint32_t>(std::max<int64_t>((d / 100) * 8, 1)));
    }
    if (used < 1500) {
        r.Set(TTsReport::UsableBytes, 0);
        r.Set(TTsReport::DurationUs, 0);
        r.Set(TTsReport::DeviceBitRate, 0);
        r.Set(TTsReport::DeviceByteRate, 0);
    }
}

void AnalyzeSampleFormat()
{
    TQZnet& q = QZnet;
    TTsReport r {q.TsReportStream, 0};
    const int64_t n = CapturedBytes(q.SampleStream);
    r.Set(TTsReport::BytesCaptured, static_cast<uint32_t>(n));
    const int64_t duration = TickDuration(n);
    r.Set(TTsReport::TickDurationUs, static_cast<uint32_t>(duration));
    const int64_t limit = std::min(n, SizeSearchLimit);
    WorkDataBytes = 0;
    Plain = {};
    if (n <= SmallSample)
        return;

    int64_t u = 0;
    if (SampleHoldsDeviceFrames()) {
        UnwrapDeviceFrames();
        u = r.Get(TTsReport::UsableBytes);
    } else {
        // The transport stream is the sample itself: analysed where it lies.
        Plain = {true, n, std::max(q.WorkStream.Size(), n)};
        WorkDataBytes = n;
        r.Set(TTsReport::PlainCapture, 1);
        r.Set(TTsReport::DurationUs, static_cast<uint32_t>(duration));
        u = n;
    }

    const uint8_t* w = Plain.InSample ? q.SampleStream.Memory() : q.WorkStream.Memory();
    const int64_t end = Plain.InSample ? n : std::min(WorkDataBytes, q.WorkStream.Size());
    int64_t stop = 0;
    int64_t size = 188;
    int64_t p = FindPacketStart(w, end, 188, limit - 1, stop);
    if (p < 0) {
        size = 204;
        p = FindPacketStart(w, end, 204, limit, stop);
        if (p < 0) {
            size = 256;
            p = stop;
        }
    }
    if (u > 1000256) {
        u = (u / 1000000) * 1000000;
        u = (u / size + 1) * size;
    }
    r.Set(TTsReport::UsableBytes, static_cast<uint32_t>(u));
    r.Set(TTsReport::FirstSync, static_cast<uint32_t>(p));
    r.Set(TTsReport::PacketSize, static_cast<uint32_t>(size));

    uint32_t syncErrors = 0;
    if (size != 256) {
        for (int64_t o = p; o < u; o += size)
            if (o >= end || w[o] != 0x47)
                ++syncErrors;
    }
    r.Set(TTsReport::SyncErrors, syncErrors);
    r.Set(TTsReport::PacketCount, static_cast<uint32_t>(u / size));
}

void NormalizeTo188()
{
    TQZnet& q = QZnet;
    TTsReport r {q.TsReportStream, 0};
    const int64_t u = r.Get(TTsReport::UsableBytes);
    const int64_t p = r.Get(TTsReport::FirstSync);
    const int64_t size = r.Get(TTsReport::PacketSize);
    TMemoryStream& s = q.SampleStream;
    const int64_t workSize = Plain.InSample ? Plain.Size : q.WorkStream.Size();
    const int64_t available = std::max<int64_t>(workSize - p, 0);
    const int64_t packets = std::max<int64_t>(1, (u - 256 - p + 203) / 204);
    const int64_t count = std::clamp<int64_t>(u, 0, available);

    // A plain sample is rewritten where it lies when every byte to be read is
    // one of its own; each packet moves towards the start, never over bytes
    // still to be read.
    if (Plain.InSample) {
        const int64_t readEnd = size == 204 ? p + (packets - 1) * 204 + 188 : p + count;
        if (readEnd > Plain.Bytes)
            CopyPlainSampleToWork();
    }
    if (Plain.InSample) {
        uint8_t* b = s.Memory();
        int64_t written = 0;
        if (size == 204) {
            for (int64_t k = 0; k < packets; ++k)
                std::memmove(b + k * 188, b + p + k * 204, 188);
            written = packets * 188;
        } else {
            if (p > 0 && count > 0)
                std::memmove(b, b + p, static_cast<size_t>(count));
            written = count;
        }
        // Once moved, the sample no longer holds what WorkStream stands for.
        if (p > 0 || size == 204)
            Plain = {};
        s.SetPosition(written);
        r.Set(TTsReport::Bytes188, static_cast<uint32_t>(written));
        return;
    }

    const TMemoryStream& w = q.WorkStream;
    int64_t written = 0;
    if (size == 204) {
        const int64_t want = packets * 188;
        if (s.Size() < want)
            s.SetSize(want);
        uint8_t* dst = s.Memory();
        const uint8_t* src = w.Memory();
        for (int64_t k = 0; k < packets; ++k) {
            const int64_t from = p + k * 204;
            if (from >= w.Size())
                break;
            const int64_t n = std::min<int64_t>(188, w.Size() - from);
            std::memcpy(dst + written, src + from, static_cast<size_t>(n));
            written += n;
        }
    } else {
        if (s.Size() < count)
            s.SetSize(count);
        if (count > 0)
            std::memcpy(s.Memory(), w.Memory() + p, static_cast<size_t>(count));
        written = count;
    }
    s.SetPosition(written);
    r.Set(TTsReport::Bytes188, static_cast<uint32_t>(written));
}
