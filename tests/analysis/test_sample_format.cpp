// Sample format: plain streams of 188 and 204-byte packets, sync errors, the
// rounding of large samples, and device capture frames (run choice, loss, bit
// rate from the time stamps).
#include "fixtures/AnalysisTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace atest;
using tsfix::Bytes;

namespace {

// count packets of PID 0x100 whose third byte after the header is the packet index.
Bytes NumberedPackets(int size, size_t count)
{
    tsfix::TsWriter w(size, 0xAA);
    for (size_t i = 0; i < count; ++i) {
        Bytes payload(184, static_cast<uint8_t>(i));
        w.Packet(0x100, payload);
    }
    return w.Take();
}

void RunFormat(const Bytes& b, int32_t ticks = 0)
{
    ResetRecord();
    PutSample(b);
    QZnet.TickCount = ticks;
    AnalyzeSampleFormat();
}

// A frame whose payload is 1428 bytes of value fill.
Bytes Frame(uint8_t fill, uint32_t stamp, uint8_t counter)
{
    Bytes payload(tsfix::CapturePayloadSize, fill);
    return tsfix::CaptureFrame(payload.data(), stamp, counter);
}

Bytes FramesWithCounters(const std::vector<uint8_t>& counters, uint32_t stampStep = 1000)
{
    Bytes out;
    for (size_t i = 0; i < counters.size(); ++i) {
        Bytes f = Frame(static_cast<uint8_t>(i), static_cast<uint32_t>(i * stampStep), counters[i]);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

std::vector<uint8_t> Counters(size_t n, uint8_t first = 0)
{
    std::vector<uint8_t> c(n);
    for (size_t i = 0; i < n; ++i)
        c[i] = static_cast<uint8_t>(first + i);
    return c;
}

} // namespace

TEST(SampleFormat, SmallSampleSetsOnlyCaptureFields)
{
    RunFormat(NumberedPackets(188, 15)); // 2820 bytes
    EXPECT_EQ(ReportField(TTsReport::BytesCaptured), 2820u);
    EXPECT_EQ(ReportField(TTsReport::TickDurationUs), 2820u * 8);
    EXPECT_EQ(ReportField(TTsReport::UsableBytes), 0u);
    EXPECT_EQ(ReportField(TTsReport::PacketSize), 0u);
    EXPECT_EQ(ReportField(TTsReport::PlainCapture), 0u);
}

TEST(SampleFormat, PlainStreamStartingInsideAPacket)
{
    Bytes ts = NumberedPackets(188, 100);
    Bytes b(ts.begin() + 183, ts.end()); // 5 bytes before the next sync
    RunFormat(b, 102);                    // 1 s of ticks
    EXPECT_EQ(ReportField(TTsReport::FirstSync), 5u);
    EXPECT_EQ(ReportField(TTsReport::PacketSize), 188u);
    EXPECT_EQ(ReportField(TTsReport::UsableBytes), b.size());
    EXPECT_EQ(ReportField(TTsReport::PlainCapture), 1u);
    EXPECT_EQ(ReportField(TTsReport::DurationUs), 1000000u);
    EXPECT_EQ(ReportField(TTsReport::TickDurationUs), 1000000u);
    // The positions p + k*188 below U: the last one lies past the data and counts.
    EXPECT_EQ(ReportField(TTsReport::SyncErrors), 0u);
    NormalizeTo188();
    EXPECT_EQ(QZnet.SampleStream.At(0), 0x47);
    EXPECT_EQ(QZnet.SampleStream.At(4), 1); // packet 1's payload
    EXPECT_EQ(ReportField(TTsReport::Bytes188), b.size() - 5);
}

TEST(SampleFormat, PacketsOf204KeepTheFirst188Bytes)
{
    Bytes b = NumberedPackets(204, 100);
    b.erase(b.begin(), b.begin() + 199); // starts 5 bytes before a sync
    RunFormat(b);
    EXPECT_EQ(ReportField(TTsReport::PacketSize), 204u);
    EXPECT_EQ(ReportField(TTsReport::FirstSync), 5u);
    EXPECT_EQ(ReportField(TTsReport::PacketCount), b.size() / 204);
    NormalizeTo188();
    const int64_t bytes = ReportField(TTsReport::Bytes188);
    ASSERT_GT(bytes, 188 * 90);
    EXPECT_EQ(bytes % 188, 0);
    for (int64_t k = 0; k * 188 < bytes; ++k) {
        EXPECT_EQ(QZnet.SampleStream.At(k * 188), 0x47) << k;
        EXPECT_EQ(QZnet.SampleStream.At(k * 188 + 4), static_cast<uint8_t>(k + 1)) << k;
        EXPECT_EQ(QZnet.SampleStream.At(k * 188 + 187), static_cast<uint8_t>(k + 1)) << k;
    }
}

TEST(SampleFormat, SyncErrorsAreCounted)
{
    Bytes b = NumberedPackets(188, 100);
    for (int k : {10, 20, 30, 40})
        b[static_cast<size_t>(k) * 188] = 0x00;
    RunFormat(b);
    EXPECT_EQ(ReportField(TTsReport::PacketSize), 188u);
    EXPECT_EQ(ReportField(TTsReport::SyncErrors), 4u);
}

TEST(SampleFormat, NoPacketSizeFound)
{
    Bytes b(10000, 0x55);
    RunFormat(b);
    EXPECT_EQ(ReportField(TTsReport::PacketSize), 256u);
    EXPECT_EQ(ReportField(TTsReport::SyncErrors), 0u);
    EXPECT_EQ(ReportField(TTsReport::UsableBytes), 10000u);
    NormalizeTo188(); // copies what follows the stop position, never past the data
    EXPECT_LE(ReportField(TTsReport::Bytes188), 10000u);
}

TEST(SampleFormat, LargeSamplesAreRounded)
{
    struct Case {
        size_t Bytes;
        int Size;
        uint32_t U;
    } cases[] = {{1500000, 188, 1000160}, {1500000, 204, 1000008}, {20000000, 188, 20000004}};
    for (const Case& c : cases) {
        Bytes b(c.Bytes, 0);
        for (size_t o = 0; o < b.size(); o += static_cast<size_t>(c.Size))
            b[o] = 0x47;
        RunFormat(b);
        EXPECT_EQ(ReportField(TTsReport::UsableBytes), c.U) << c.Bytes;
        EXPECT_EQ(ReportField(TTsReport::PacketSize), static_cast<uint32_t>(c.Size));
        EXPECT_EQ(ReportField(TTsReport::PacketCount), c.U / static_cast<uint32_t>(c.Size));
        EXPECT_EQ(ReportField(TTsReport::SyncErrors), 0u);
        if (c.Bytes == 20000000) {
            EXPECT_EQ(ReportField(TTsReport::DurationUs), 160000000u);
            NormalizeTo188(); // only the bytes that exist
            EXPECT_EQ(ReportField(TTsReport::Bytes188), 20000000u);
        }
    }
}

TEST(SampleFormat, DeviceFramesWithoutLoss)
{
    Bytes f = FramesWithCounters(Counters(10), 0);
    // time stamps: frame 0 at 0, frame 9 at 60000 (D = 30000 units of 80 ns)
    std::memset(f.data() + 9 * 1460 + 1429, 0, 4);
    const uint32_t t1 = 60000;
    std::memcpy(f.data() + 9 * 1460 + 1429, &t1, 4);
    RunFormat(f);
    EXPECT_EQ(ReportField(TTsReport::UsableBytes), 14280u);
    EXPECT_EQ(ReportField(TTsReport::DeviceBitRate), 42840000u);
    EXPECT_EQ(ReportField(TTsReport::DeviceByteRate), 5355000u);
    EXPECT_EQ(ReportField(TTsReport::DurationUs), 2400u);
    EXPECT_EQ(ReportField(TTsReport::LossMeasure), 0u);
    EXPECT_EQ(ReportField(TTsReport::PlainCapture), 0u);
    // payloads back to back, trailers in the scratch stream
    EXPECT_EQ(QZnet.WorkStream.At(1428 * 3), 3);
    EXPECT_EQ(QZnet.WorkStream.At(14280), 0);
    EXPECT_EQ(QZnet.ScratchStream.At(32 * 4 + 7), 4);
}

TEST(SampleFormat, DeviceFrameRunChoice)
{
    struct Case {
        const char* Name;
        std::vector<uint8_t> Counters;
        uint8_t FirstPayload; // fill of the first frame used
        uint32_t Used;
        uint32_t Loss;
    };
    auto gapAfter = [](size_t first, size_t second) {
        std::vector<uint8_t> c = Counters(first);
        std::vector<uint8_t> d = Counters(second, static_cast<uint8_t>(first + 1));
        c.insert(c.end(), d.begin(), d.end());
        return c;
    };
    std::vector<uint8_t> wrap = Counters(10, 250); // 250..255, 0..3: no gap
    std::vector<uint8_t> repeated = Counters(20);
    for (size_t i = 5; i < 20; ++i)
        repeated[i] = static_cast<uint8_t>(i - 1); // frame 5 repeats frame 4's counter
    const Case cases[] = {
        {"halves of 10", gapAfter(10, 10), 0, 14280, 50000},
        {"last run of 11", gapAfter(10, 11), 0, 14280, 52300},
        {"last run of 12", gapAfter(10, 12), 10, 17136, 45400},
        {"longer first half", gapAfter(12, 8), 0, 17136, 40000},
        {"longer second half", gapAfter(4, 16), 4, 22848, 20000},
        {"counter wrap", wrap, 0, 14280, 0},
        {"repeated counter", repeated, 5, 21420, 25000},
    };
    for (const Case& c : cases) {
        RunFormat(FramesWithCounters(c.Counters));
        EXPECT_EQ(ReportField(TTsReport::UsableBytes), c.Used) << c.Name;
        EXPECT_EQ(ReportField(TTsReport::LossMeasure), c.Loss) << c.Name;
        EXPECT_EQ(QZnet.WorkStream.At(0), c.FirstPayload) << c.Name;
    }
}

TEST(SampleFormat, DeviceFramesTimeStampWrapAndStrayDatagram)
{
    // Time stamps that wrap the 32-bit clock still give a positive duration.
    Bytes ts = NumberedPackets(188, 200);
    Bytes f = tsfix::CaptureFrames(ts, {.bitRate = 10'000'000, .firstTimeStamp = 0xFFFFF000u});
    RunFormat(f);
    const uint32_t rate = ReportField(TTsReport::DeviceBitRate);
    EXPECT_NEAR(rate, 10'000'000.0, 10'000'000 * 0.001);
    EXPECT_EQ(ReportField(TTsReport::PacketSize), 188u);
    EXPECT_GT(ReportField(TTsReport::DurationUs), 1000u);

    // A frame without the marker (a stray datagram's bytes) ends the run.
    Bytes g = FramesWithCounters(Counters(20));
    std::memset(g.data() + 3 * 1460 + 1428 + 26, 'x', 6);
    RunFormat(g);
    EXPECT_EQ(ReportField(TTsReport::UsableBytes), 16u * 1428);
    EXPECT_EQ(QZnet.WorkStream.At(0), 4);
}

TEST(SampleFormat, TooFewDeviceFramesUsed)
{
    // Every frame follows a lost one: the best run is frame 0 alone.
    std::vector<uint8_t> c;
    for (int i = 0; i < 5; ++i)
        c.push_back(static_cast<uint8_t>(2 * i));
    RunFormat(FramesWithCounters(c));
    EXPECT_EQ(ReportField(TTsReport::UsableBytes), 0u);
    EXPECT_EQ(ReportField(TTsReport::DeviceBitRate), 0u);
    EXPECT_EQ(ReportField(TTsReport::LossMeasure), 80000u);
}

// A capture buffer larger than the sample: where the rounded usable size
// reaches past the captured bytes, the normalised sample goes on with the
// bytes that follow in WorkStream, as a copy of the sample into it leaves them.
TEST(SampleFormat, RoundedSizePastTheSampleReadsOnInWorkStream)
{
    for (const size_t first : {size_t(0), size_t(5)}) {
        SCOPED_TRACE(first);
        Bytes b(2000100 + first, 0x11);
        for (size_t o = first; o < b.size(); o += 188)
            b[o] = 0x47;
        ResetRecord();
        QZnet.WorkStream.Bytes().assign(2100000, 0xAB);
        PutSample(b);
        AnalyzeSampleFormat();
        EXPECT_EQ(ReportField(TTsReport::FirstSync), first);
        EXPECT_EQ(ReportField(TTsReport::UsableBytes), 2000132u);
        NormalizeTo188();
        EXPECT_EQ(ReportField(TTsReport::Bytes188), 2000132u);
        ASSERT_EQ(QZnet.SampleStream.Size(), 2000132);
        EXPECT_EQ(QZnet.SampleStream.At(0), 0x47);
        EXPECT_EQ(QZnet.SampleStream.At(188 * 5000), 0x47);
        EXPECT_EQ(QZnet.SampleStream.At(2000099), 0x11);
        for (int64_t o = 2000100; o < 2000132; ++o)
            ASSERT_EQ(QZnet.SampleStream.At(o), 0xAB) << o;
    }
}
