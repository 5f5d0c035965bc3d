// The capture-frame road on its own: the format step (packet size, device
// frames, time gate), the unwrapper that takes the 1428-byte payloads out of
// the device's capture frames, and the normalisation to 188-byte packets, on
// samples of any length and any stream position.
//
// Input: position (two bytes), tick count, flags, then the sample.
#include "fixtures/AnalysisTestUtil.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::TInput in(data, size);
    const uint32_t position = (static_cast<uint32_t>(in.Byte()) << 8) | in.Byte();
    const uint32_t tick = in.Word();
    const uint8_t flags = in.Byte();
    atest::ResetRecord();
    atest::PutSample(in.RestBytes());
    if (flags & 1)
        QZnet.SampleStream.SetPosition(static_cast<int64_t>(position) * 8);
    QZnet.TickCount = static_cast<int32_t>(tick);
    AnalyzeSampleFormat();
    if (flags & 2)
        UnwrapDeviceFrames();
    const TTsReport r = atest::Report();
    const uint32_t packetSize = r.Get(TTsReport::PacketSize);
    if (DwordAt(QZnet.TsReportStream, TTsReport::BytesCaptured) > 3000)
        FUZZ_CHECK(packetSize == 188 || packetSize == 204 || packetSize == 256, "a found packet size is a known one");
    NormalizeTo188();
    FUZZ_CHECK(r.Get(TTsReport::Bytes188) <= static_cast<uint64_t>(QZnet.SampleStream.Size()),
               "the normalised bytes lie inside the sample");
    return 0;
}
